// Geometry of the slide images of a template page: the head image (face views side by side) and the teeth
// image (arch row with the text cell, occlusion row).
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class slideImageLayout
{
public:
    static const int kViewWidth = 2000;
    static const int kGap = 20;
    static const int kStep = 2020;
    static const int kHeadHeight = 2294;
    static const int kQuality = 100;
    static constexpr double kArchHeight = 1411.7647058823530;
    static constexpr double kOcclusionHeight = 1117.6470588235295;

    // n views side by side: n x 2000 + (n - 1) x 20; 0 for none.
    static int rowWidth(int n);
    static QSize headSize(int faceCount);
    // Left edge of a face view in the head image.
    static int headViewX(const QString &viewName, int index);
    // Only these views show the eye bar on screen, so only they get it in the slide.
    static bool showsEyeBar(const QString &viewName);
    // The eye bar of a face view at viewX, from its view rectangle's width and the eye line in picture pixels;
    // empty when the width is not positive or the bar would lie outside the view.
    static QRect eyeBar(int viewX, double bboxWidth, double eyeY);
    // Text scale of slide views from the width of the reference cell on screen: 2000 / width, at most 8; 3 when
    // there is no reference cell (width 0 or less).
    static double textScale(int cellWidth);

    struct tooth
    {
        QSize size;
        double archHeight = 0.0;         // 0 when the template has no arch row
        double occlusionHeight = 0.0;    // 0 when it has no occlusion row
    };
    // Teeth image of a mould type with n the larger of the arch and occlusion counts; empty size for n = 0.
    static tooth toothLayout(int mouldType, int n);
    static QRect archRect(int mouldType, const QString &viewName, int index, const tooth &t);
    static QRect occlusionRect(const QString &viewName, int index, const tooth &t);
};
