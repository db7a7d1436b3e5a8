/*
 * Builds the slide-show page by creating the controller and its two views, joining them, and
 * stacking the views above the controller's own bar.
 */
#include "slideshow/widgets/middlewidgetimageppt.h"

#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"

#include <QVBoxLayout>

middleWidgetImagePPT::middleWidgetImagePPT(loadedPatient &patient, QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetImagePPT"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    initForm(patient);
}

void middleWidgetImagePPT::initForm(loadedPatient &patient)
{
    // The controller comes first because both view constructors read its slide model.
    m_pptCtrl = new imagePPTCtrl(patient, this);
    auto *normal = new imagePPTNormal(m_pptCtrl, this);
    auto *grid = new imagePPTGrid(m_pptCtrl, this);
    m_pptCtrl->setViews(normal, grid);
    m_pptCtrl->m_stackedWidget.addWidget(normal);
    m_pptCtrl->m_stackedWidget.addWidget(grid);

    auto *layout = new QVBoxLayout(this);
    // The layout makes the stack a child of the page although it is a value member of the
    // controller. The controller, an earlier child, is destroyed first and takes the stack out of
    // the page's children.
    layout->addWidget(&m_pptCtrl->m_stackedWidget, 1);
    layout->addWidget(m_pptCtrl, 0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void middleWidgetImagePPT::resizeEvent(QResizeEvent *)
{
}
