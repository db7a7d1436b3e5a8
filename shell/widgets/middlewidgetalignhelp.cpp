/*
 * Loads the guide picture once and shows a scaled copy of it in a label inside a scroll area. The
 * scaling is done in resizeEvent, so the label has its final size only after the first resize.
 */
#include "shell/widgets/middlewidgetalignhelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

middleWidgetAlignHelp::middleWidgetAlignHelp(QWidget *parent)
    : baseWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("middleWidgetAlignHelp"));
    initForm();
}

middleWidgetAlignHelp::~middleWidgetAlignHelp()
{
    // Only the pixmap is deleted by hand; the label and the scroll area belong to their Qt
    // parents.
    delete m_helpPixmap;
}

void middleWidgetAlignHelp::initForm()
{
    m_originalPixmap.load(QStringLiteral(":/image/middlewidget/label_ppt/align_help.jpg"));
    delete m_helpPixmap;
    m_helpPixmap = new QPixmap(m_originalPixmap);

    m_labelView = new QLabel;
    m_labelView->setObjectName(QStringLiteral("m_widgetView"));
    // A provisional height, replaced by the scaled picture's size in resizeEvent.
    m_labelView->setFixedHeight(9000);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("m_ImageScroll"));
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the label, which was made without a parent.
    m_scrollArea->setWidget(m_labelView);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_scrollArea);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void middleWidgetAlignHelp::resizeEvent(QResizeEvent *event)
{
    baseWidget::resizeEvent(event);
    // The scroll bar's width is subtracted whether or not the bar is visible, so its appearance
    // doesn't change the picture's width. With an area of 800 and a bar of 20, a picture of 1560
    // by 6000 becomes 780 by 3000.
    const int width = m_scrollArea->width() - m_scrollArea->verticalScrollBar()->width();
    if (m_originalPixmap.isNull() || width <= 0)
        return;
    // Always scale from the picture as loaded, so repeated resizes don't blur it.
    *m_helpPixmap = m_originalPixmap.scaledToWidth(width, Qt::SmoothTransformation);
    m_labelView->setFixedSize(m_helpPixmap->size());
    m_labelView->setPixmap(*m_helpPixmap);
}
