/*
 * Shows one photo of a list at a time, sized to its parent, and steps through the list by row. A
 * step sets m_item and m_filePath and drops m_picture, and the next paint loads the new photo. The
 * slots first ask shownRow for the current row and stop when it is negative. Deleting is left to
 * the list, and its outcome is read from the change in the list's count.
 */
#include "photos/library/widgets/timeliblabel.h"

#include "photos/library/imageinfo.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "shell/widgets/calyraapplication.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>

namespace {

// A null item gives an empty path.
QString fileNameOfItem(QListWidgetItem *item)
{
    return item ? item->data(Qt::UserRole).value<image_file_info>().file_name : QString();
}

} // namespace

timeLibLabel::timeLibLabel(QListWidget *list, QListWidgetItem *item, QWidget *parent)
    : baseWidget(parent), m_listWidget(list), m_item(item)
{
    setMouseTracking(true);
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    m_filePath = fileNameOfItem(item);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    // close() therefore also deletes the viewer, but only once control is back in the event loop,
    // so a method may still return normally after calling it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The viewer shows the photos of one list: it goes when that list goes.
    if (list)
        connect(list, &QObject::destroyed, this, &QWidget::close);

    struct Button
    {
        // The address of the member that receives the button, so that one loop can fill all four.
        QToolButton **field;
        const char *objectName;
        const char *tip;
        void (timeLibLabel::*slot)();
    };
    const Button buttons[] = {
        {&m_btnClose, "m_btnClose", "退出", &timeLibLabel::slot_label_close},
        {&m_btnPrevious, "m_btnPrevious", "前一张图片", &timeLibLabel::slot_pic_previous},
        {&m_btnNext, "m_btnNext", "后一张图片", &timeLibLabel::slot_pic_next},
        {&m_btnDelete, "m_btnDelete", "删除", &timeLibLabel::slot_pic_delete},
    };
    // Their pictures come from the application style sheet by object name.
    for (const Button &b : buttons) {
        auto *button = new QToolButton(this);
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(QLatin1String(b.objectName));
        button->setFixedSize(32, 32);
        button->show();
        button->setToolTip(QString::fromUtf8(b.tip));
        // A click leaves the focus on the viewer, so the keys keep reaching keyPressEvent.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, b.slot);
        *b.field = button;
    }
}

timeLibLabel::~timeLibLabel()
{
    delete m_picture;
}

// A null m_picture means "not loaded yet" and makes paintEvent load; a null pixmap inside it means
// that loading failed.
void timeLibLabel::dropPicture()
{
    delete m_picture;
    m_picture = nullptr;
}

int timeLibLabel::shownRow()
{
    const int row = (m_listWidget && m_item) ? m_listWidget->row(m_item) : -1;
    if (row < 0)
        close();
    return row;
}

// A row outside the list changes nothing. The caller repaints, since this only prepares the state.
void timeLibLabel::showRow(int row)
{
    QListWidgetItem *item = m_listWidget ? m_listWidget->item(row) : nullptr;
    if (!item)
        return;
    m_item = item;
    dropPicture();
    m_filePath = fileNameOfItem(item);
}

// On failure m_picture still points to a pixmap, a null one, so that paintEvent does not try the
// file again at every paint.
void timeLibLabel::loadPicture(int width)
{
    const QPixmap fitted = g_app ? g_app->loadPixmapFitted(m_filePath, this->width(), height(), 1) : QPixmap();
    if (!m_picture)
        m_picture = new QPixmap;
    *m_picture = fitted.isNull() ? QPixmap() : fitted.scaledToWidth(width, Qt::SmoothTransformation);
}

void timeLibLabel::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // After a resize from 800 to 1000 the 800-wide pixmap no longer fits and is loaded again; a
    // change of height alone keeps it.
    if (!m_picture || (!m_picture->isNull() && m_picture->width() != w))
        loadPicture(w);
    if (m_picture && !m_picture->isNull())
        painter.drawPixmap(QRect(0, 0, w, h), *m_picture);
}

// With a parent of 1000 x 700 the lower buttons stand at x 404, 468 and 532, y 660. The closing
// setFixedSize may bring another resize event, which computes the same size and so ends there.
void timeLibLabel::resizeEvent(QResizeEvent *)
{
    QWidget *area = parentWidget();
    const int w = area ? area->width() : width();
    const int h = area ? area->height() : height();
    m_btnClose->move(w - m_btnClose->width(), 0);
    const int y = h - 40;
    m_btnPrevious->move(int(w * 0.5 - 96), y);
    m_btnNext->move(int(w * 0.5 - 32), y);
    m_btnDelete->move(int(w * 0.5 + 32), y);
    setFixedSize(w, h);
}

void timeLibLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        slot_label_close();
        return;
    case Qt::Key_Left:
        slot_pic_previous();
        return;
    case Qt::Key_Right:
        slot_pic_next();
        return;
    default:
        break;
    }
    baseWidget::keyPressEvent(event);
}

void timeLibLabel::showEvent(QShowEvent *event)
{
    baseWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void timeLibLabel::slot_pic_previous()
{
    const int row = shownRow();
    if (row <= 0)
        return;
    showRow(row - 1);
    repaint();
}

void timeLibLabel::slot_pic_next()
{
    const int row = shownRow();
    // The row is tested first because m_listWidget is null once the list is gone.
    if (row < 0 || row >= m_listWidget->count() - 1)
        return;
    showRow(row + 1);
    repaint();
}

void timeLibLabel::slot_pic_delete()
{
    int row = shownRow();
    if (row < 0)
        return;
    auto *list = qobject_cast<myListWidget *>(m_listWidget.data());
    auto *item = dynamic_cast<myListWidgetItem *>(m_item);
    // The count before tells a removal from a refusal; a failed cast removes nothing and ends like
    // a refusal.
    const int before = m_listWidget->count();
    if (list && item)
        list->removePictureItem(item);
    // The removal may take the whole list with it, so the pointer is tested again.
    if (!m_listWidget || m_listWidget->count() == 0) {
        close();
        return;
    }
    if (m_listWidget->count() == before) {
        // Answered No: the same photo stays.
        repaint();
        return;
    }
    m_filePath.clear();
    dropPicture();
    // The following photo moves up into the freed row. Deleting row 4 of 5 leaves 4 photos, so row
    // 3 is shown.
    if (row >= m_listWidget->count())
        row = m_listWidget->count() - 1;
    showRow(row);
    repaint();
}

void timeLibLabel::slot_label_close()
{
    close();
}
