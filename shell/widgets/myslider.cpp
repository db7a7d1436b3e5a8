/*
 * Gives a slider its hand cursor and picture-based look.
 */
#include "shell/widgets/myslider.h"

mySlider::mySlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    setCursor(Qt::PointingHandCursor);
    // The groove, page and handle rules match vertical sliders only. The negative side margins let
    // the 13px wide handle stand out beyond the 6px groove.
    setStyleSheet(QStringLiteral(
        "QSlider{background:transparent;border:0px;}"
        "QSlider::add-page:vertical{border-image:url(:/image/middlewidget/image_align/image_align_slider2.png);"
        "width:4px;}"
        "QSlider::sub-page:vertical{border-image:url(:/image/middlewidget/image_align/image_align_slider1.png);"
        "width:4px;}"
        "QSlider::groove:vertical{background:transparent;width:6px;}"
        "QSlider::handle:vertical{height: 13px;width:13px;"
        "border-image: url(:/image/middlewidget/image_align/image_align_slider3.png);margin: -0 -4px;}"));
}
