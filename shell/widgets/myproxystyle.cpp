/*
 * Skips PE_FrameFocusRect, so focused widgets get no frame from it, and passes other primitives to
 * the base style.
 */
#include "shell/widgets/myproxystyle.h"

MyProxyStyle::MyProxyStyle()
    : QProxyStyle()
{
}

void MyProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == QStyle::PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
