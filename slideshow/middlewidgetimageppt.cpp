/*
 * Puts one imagePPTCtrl at the top of the page, with a stretch below it for the spare height.
 */
#include "slideshow/middlewidgetimageppt.h"

#include "slideshow/imagepptctrl.h"

#include <QVBoxLayout>

middleWidgetImagePPT::middleWidgetImagePPT(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetImagePPT"));
    m_pptCtrl = new imagePPTCtrl(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pptCtrl);
    layout->addStretch();
}
