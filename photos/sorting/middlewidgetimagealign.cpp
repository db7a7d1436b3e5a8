/*
 * Builds the sorting page with the align control and the tools panel side by side, both owned by
 * the page; the control takes the spare width.
 */
#include "photos/sorting/middlewidgetimagealign.h"

#include "photos/sorting/imagealignctrl.h"
#include "photos/sorting/imagealigntools.h"

#include <QHBoxLayout>

middleWidgetImageAlign::middleWidgetImageAlign(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetImageAlign"));
    m_alignCtrl = new imageAlignCtrl(this);
    m_alignTools = new imageALignTools(this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_alignCtrl, 1);
    layout->addWidget(m_alignTools);
}
