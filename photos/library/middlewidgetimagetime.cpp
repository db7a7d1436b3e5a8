/*
 * Builds the page as a single column that holds the control bar.
 */
#include "photos/library/middlewidgetimagetime.h"

#include "photos/library/imagetimelinectrl.h"

#include <QVBoxLayout>

middleWidgetImageTime::middleWidgetImageTime(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetImageTime"));
    m_timeLineCtrl = new imageTimeLineCtrl(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_timeLineCtrl);
    // Takes the spare height, so the bar stays at the top.
    layout->addStretch();
}
