/*
 * Builds the sorting page once, in its constructor, as a row of three widgets without gaps or
 * margins.
 */
#include "photos/sorting/widgets/middlewidgetimagealign.h"

#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigntools.h"

#include <QHBoxLayout>

middleWidgetImageAlign::middleWidgetImageAlign(loadedPatient &patient, sortingSession &sorting, QWidget *parent)
    : baseWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("middleWidgetImageAlign"));
    initForm(patient, sorting);
}

void middleWidgetImageAlign::initForm(loadedPatient &patient, sortingSession &sorting)
{
    if (m_alignCtrl)
        return;
    m_alignCtrl = new imageAlignCtrl(patient, sorting, this);
    m_alignTools = new imageALignTools(this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_alignCtrl, 0);
    // The stack is a member of the controller, not a separate heap object. Adding it to the layout
    // makes this page its parent, yet it still dies with the controller. Stretch 1 gives it the
    // spare width.
    layout->addWidget(&m_alignCtrl->m_groupStack, 1);
    layout->addWidget(m_alignTools, 0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void middleWidgetImageAlign::resizeEvent(QResizeEvent *)
{
}
