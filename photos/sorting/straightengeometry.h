// Geometry of straightening a classified photograph from its predicted points: reference points by class,
// turning angle and centre, the upright crop of the turned picture and the turned points.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

class straightenGeometry
{
public:
    // The six reference points A, B, C, D, E, F of a cell, in photograph pixels.
    using refPoints = std::array<QPointF, 6>;

    struct result
    {
        bool turned = false;        // false: the photograph is kept as it is (angle 0, full crop)
        double angle = 0.0;         // degrees, clockwise on screen
        QPointF centre;             // turning centre
        QRect crop;                 // right and bottom edges exclusive, inside the canvas
        QImage image;               // the straightened picture, crop.size()
        std::array<QPointF, 4> aligned;   // A', C', B', D' relative to the crop's top-left corner
    };

    // Sets the reference points of a class from the flat list x0, y0, x1, y1, ... Classes outside the table,
    // and lists too short for the positions a class uses, leave refs unchanged (false).
    static bool assignRefPoints(const QString &className, const std::vector<double> &pts, refPoints &refs);

    // Inclination of the segment U to V in degrees (asin of dy / length), 0 when the ends coincide.
    static double inclination(const QPointF &u, const QPointF &v);
    // Turning angle and centre for a view; refs already limited to the photograph.
    static double turnAngle(const QString &viewName, const refPoints &refs, QPointF *centre);
    // U turned by angle degrees about m.
    static QPointF turnPoint(const QPointF &u, const QPointF &m, double angle);
    // The upright rectangle inside the picture of w x h turned by angle about m; empty when there is none.
    static QRect cropRect(int w, int h, double angle, const QPointF &m);

    // Straightens photo for a view. Reference points outside the photograph are moved onto its border; a turn
    // steeper than maxTurn (a reference line near vertical) or an empty crop keeps the photograph unturned.
    static result straighten(const QImage &photo, const QString &viewName, const refPoints &refs);

    static constexpr double maxTurn = 45.0;
};
