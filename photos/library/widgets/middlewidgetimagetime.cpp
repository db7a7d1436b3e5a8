/*
 * Lays out a control bar above a scrolling column of time points and keeps that column in date
 * order. The vertical layout is the only record of which blocks are shown and in what order:
 * lookup, insertion and export all walk it through shownTimePoints() instead of keeping a list of
 * their own. The control bar and the thumbnail cache are created once, with the page as their
 * parent.
 */
#include "photos/library/widgets/middlewidgetimagetime.h"

#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "shell/filehelpers.h"

#include <QScrollArea>
#include <QVBoxLayout>

middleWidgetImageTime::middleWidgetImageTime(loadedPatient &patient, QWidget *parent)
    : baseWidget(parent), m_thumbnails(new thumbnailCache(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("middleWidgetImageTime"));
    initForm(patient);
}

void middleWidgetImageTime::initForm(loadedPatient &patient)
{
    // A second call is a no-op; without this test it would build another bar and column.
    if (m_timeLineCtrl)
        return;
    // The bar is built before the column, so m_layoutThumb is still null while its constructor
    // runs.
    m_timeLineCtrl = new imageTimeLineCtrl(patient, this);

    m_ImageThumb = new QScrollArea(this);
    m_ImageThumb->setObjectName(QStringLiteral("m_ImageThumb"));
    m_ImageThumb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ImageThumb->setWidgetResizable(true);

    m_widgetScroll = new QWidget(m_ImageThumb);
    m_widgetScroll->setObjectName(QStringLiteral("m_widgetScroll"));
    m_layoutThumb = new QVBoxLayout(m_widgetScroll);
    // Holds the column at no less than the blocks' combined minimum height, so the area scrolls
    // instead of squeezing them.
    m_layoutThumb->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_layoutThumb->setSpacing(0);
    m_layoutThumb->setContentsMargins(0, 0, 0, 0);
    m_ImageThumb->setWidget(m_widgetScroll);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_timeLineCtrl);
    layout->addWidget(m_ImageThumb);
}

void middleWidgetImageTime::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
}

// Empty, so baseWidget's handler does not run; Qt resizes the layout independently of this event
// handler.
void middleWidgetImageTime::resizeEvent(QResizeEvent *)
{
}

std::vector<imageThumbWidget *> middleWidgetImageTime::shownTimePoints() const
{
    std::vector<imageThumbWidget *> shown;
    if (!m_layoutThumb)
        return shown;
    for (int i = 0; i < m_layoutThumb->count(); ++i)
        if (auto *widget = qobject_cast<imageThumbWidget *>(m_layoutThumb->itemAt(i)->widget()))
            shown.push_back(widget);
    return shown;
}

void middleWidgetImageTime::insertTimePoint(imageThumbWidget *widget)
{
    if (!widget || !m_layoutThumb)
        return;
    const std::vector<imageThumbWidget *> shown = shownTimePoints();
    // Used as a layout index too, which holds only while the column contains nothing but time
    // points.
    int position = int(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (compareDate(widget->m_timeName, shown[i]->m_timeName, false)) {
            position = int(i);
            break;
        }
    }
    const int current = m_layoutThumb->indexOf(widget);
    if (current >= 0) {
        if (current == position)
            return;
        m_layoutThumb->removeWidget(widget);
        // Removal shifts later blocks up by one: a block at 0 bound for 3 must now go in at 2.
        if (current < position)
            --position;
    }
    m_layoutThumb->insertWidget(position, widget);
    widget->show();
}

imageThumbWidget *middleWidgetImageTime::findTimePoint(const QString &name) const
{
    for (imageThumbWidget *widget : shownTimePoints())
        if (widget->m_timeName == name)
            return widget;
    return nullptr;
}

void middleWidgetImageTime::removeAllTimePoints()
{
    if (!m_widgetScroll)
        return;
    // Searches children rather than the layout, so blocks not placed in the column go too.
    const QList<imageThumbWidget *> all = m_widgetScroll->findChildren<imageThumbWidget *>(
        QString(), Qt::FindDirectChildrenOnly);
    for (imageThumbWidget *widget : all)
        removeTimePoint(widget);
}

void middleWidgetImageTime::removeTimePoint(imageThumbWidget *widget)
{
    if (!widget)
        return;
    if (m_layoutThumb)
        m_layoutThumb->removeWidget(widget);
    // Deleted at once, so pointers obtained earlier from findTimePoint() dangle afterwards.
    delete widget;
}

std::vector<image_time_info> middleWidgetImageTime::timePoints() const
{
    std::vector<image_time_info> groups;
    for (imageThumbWidget *widget : shownTimePoints()) {
        image_time_info group;
        group.lib_dir = widget->m_imageAlignDir;
        group.dir_name = widget->m_timeName;
        group.file_list = widget->imageList();
        groups.push_back(group);
    }
    return groups;
}
