// Geometry of the aligned view pictures: the views of one list (faces, occlusions or arches) placed on one
// common canvas so that their anchor points meet at its centre, each with a crop rectangle of its view's shape.
#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

// One view of a list: the straightened picture's size (empty: the view takes no part) and its five aligned
// points A', C', (unset), B', D' in picture pixels.
struct align_view_input
{
    QString viewName;
    QSize pictureSize;
    std::array<QPointF, 5> aligned {};
    double aspectWidth = 3.4;
    double aspectHeight = 3.9;
};

struct align_view_result
{
    bool taken = false;                 // the view had a picture and got a place
    double scale = 1.0;                 // size equalisation factor of the picture
    QRect pictureRect;                  // where the scaled picture lies on the canvas
    QRect crop;                         // crop rectangle on the canvas
    std::array<QPointF, 5> draw {};     // left, right, mid, top, bottom draw points relative to crop
};

class alignViewLayout
{
public:
    enum Kind { Faces, Occlusions, Arches };

    // Largest canvas side and area in pixels; a layout beyond them is refused.
    static const int kMaxCanvasSide = 20000;
    static const qint64 kMaxCanvasPixels = 120000000;

    // Places the views of one list. Points outside their picture are clamped onto it, so the common centre
    // always lies on every picture. size stays empty when no view takes part; ok is false (with error) when
    // the canvas would exceed the limits.
    static alignViewLayout compute(Kind kind, const std::vector<align_view_input> &views);

    bool ok = true;
    QString error;
    QSize size;
    std::vector<align_view_result> views;
};
