/*
 * Levels a photograph by turning it about a centre and cutting out an upright rectangle, then
 * carries four reference points into the cropped picture. The caller first fills the reference
 * points with assignRefPoints and passes them to straighten, which runs the other steps in order:
 * limit the points, find angle and centre, find the crop, paint, turn the points. Painting and
 * turnPoint must describe the same turn, otherwise the points drift off the picture. The functions
 * share no state, and y grows downwards throughout.
 */
#include "photos/sorting/straightengeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
// Smallest divisor size, and also the lower bound for a squared length in inclination.
const double kTiny = 1e-6;

QPointF mid(const QPointF &u, const QPointF &v)
{
    return (u + v) / 2.0;
}

// A divisor kept away from zero with its sign (0 counts as positive).
double guarded(double d)
{
    if (std::fabs(d) < kTiny)
        return d < 0 ? -kTiny : kTiny;
    return d;
}

// A vertical line gets a very steep but finite slope: from (0, 0) to (0, 5) it is 5 / 1e-6 =
// 5000000.
double slope(const QPointF &u, const QPointF &v)
{
    return (v.y() - u.y()) / guarded(v.x() - u.x());
}

// x where the line through u and v reaches y = c.
double xAtY(const QPointF &u, const QPointF &v, double c)
{
    return u.x() + (c - u.y()) / guarded(slope(u, v));
}

// y where the line through u and v reaches x = c.
double yAtX(const QPointF &u, const QPointF &v, double c)
{
    return u.y() + slope(u, v) * (c - u.x());
}

// The upper limits w and h are themselves allowed. In a 640 x 480 photograph (-5, 700) becomes (0,
// 480); a coordinate that is not finite becomes 0.
QPointF limitTo(const QPointF &p, int w, int h)
{
    const double x = std::isfinite(p.x()) ? std::min(std::max(p.x(), 0.0), double(w)) : 0.0;
    const double y = std::isfinite(p.y()) ? std::min(std::max(p.y(), 0.0), double(h)) : 0.0;
    return QPointF(x, y);
}

// A crossing truncated toward zero and limited to 0..limit (no overflow for far crossings).
int edge(double v, int limit)
{
    // Positive infinity gives limit; NaN and negative infinity give 0, because NaN > 0 is false.
    if (!std::isfinite(v))
        return v > 0 ? limit : 0;
    return int(std::trunc(std::min(std::max(v, 0.0), double(limit))));
}

} // namespace

bool straightenGeometry::assignRefPoints(const QString &className, const std::vector<double> &pts, refPoints &refs)
{
    // P(k) reads point k as a pair, while p(i) reads one number of the flat list. Each size check
    // covers the highest position its branch reads: P(7) ends at position 15, hence 16 numbers.
    auto P = [&pts](int k) { return QPointF(pts[size_t(2 * k)], pts[size_t(2 * k + 1)]); };
    auto p = [&pts](int i) { return pts[size_t(i)]; };
    const size_t n = pts.size();
    QPointF &A = refs[0], &B = refs[1], &C = refs[2], &D = refs[3], &E = refs[4], &F = refs[5];

    if (className == QStringLiteral("正面") || className == QStringLiteral("正面微笑")) {
        if (n < 16)
            return false;
        A = P(1); B = P(1); C = P(2); D = P(7);
    } else if (className == QStringLiteral("侧面")) {
        if (n < 46)
            return false;
        // Only this branch sets E and F, the pair turnAngle uses for this view; the others leave
        // them as passed in.
        A = P(4); B = P(4); C = P(8); D = P(17); E = P(22); F = P(9);
    } else if (className == QStringLiteral("上颌牙列")) {
        if (n < 46)
            return false;
        // A and C mix two points: A takes x from point 19 and y from point 22, C takes x from
        // point 0 and y from point 3. D reads A and C, so they must be assigned first.
        A = QPointF(p(38), p(45)); B = mid(P(7), P(9)); C = QPointF(p(0), p(7)); D = mid(A, C);
    } else if (className == QStringLiteral("下颌牙列")) {
        if (n < 40)
            return false;
        A = QPointF(p(32), p(39)); C = QPointF(p(0), p(7)); B = mid(A, C); D = mid(P(7), P(9));
    } else if (className == QStringLiteral("右侧咬合")) {
        if (n < 26)
            return false;
        A = mid(P(1), P(3)); B = mid(P(4), P(5)); C = mid(P(7), P(8)); D = mid(P(11), P(12));
    } else if (className == QStringLiteral("左侧咬合")) {
        if (n < 26)
            return false;
        // Same points as the branch above, with A and C exchanged.
        A = mid(P(7), P(8)); B = mid(P(4), P(5)); C = mid(P(1), P(3)); D = mid(P(11), P(12));
    } else if (className == QStringLiteral("正面咬合")) {
        if (n < 42)
            return false;
        A = mid(P(0), P(2)); B = mid(P(6), P(7)); C = mid(P(18), P(20)); D = mid(P(13), P(14));
    } else {
        return false;
    }
    return true;
}

// The result lies between -90 and 90 and is positive when v is lower on screen: (0, 0) to (10, 10)
// gives 45. Asin ignores the horizontal direction, so (0, 0) to (-10, 10) gives 45 too.
double straightenGeometry::inclination(const QPointF &u, const QPointF &v)
{
    if (u == v)
        return 0.0;
    const double dx = v.x() - u.x();
    const double dy = v.y() - u.y();
    const double len = std::sqrt(std::max(dx * dx + dy * dy, kTiny));
    // Rounding could push the ratio just past 1, where asin returns NaN.
    return std::asin(std::min(std::max(dy / len, -1.0), 1.0)) * 180.0 / kPi;
}

double straightenGeometry::turnAngle(const QString &viewName, const refPoints &refs, QPointF *centre)
{
    if (viewName == QStringLiteral("侧面")) {
        *centre = refs[4];
        // Aims at an inclination of 9 degrees but turns by at most 3 either way: 11 gives -2,
        // while 4 would give 5 and is cut to 3.
        return std::min(std::max(9.0 - inclination(refs[4], refs[5]), -3.0), 3.0);
    }
    *centre = mid(refs[0], refs[2]);
    if (refs[0] == refs[2])
        return 0.0;
    // Turning back by the line's own inclination makes A to C horizontal when C lies to the right
    // of A.
    return -inclination(*centre, refs[2]);
}

// With y pointing down a positive angle turns clockwise on screen, as QPainter::rotate does: (1,
// 0) about the origin by 90 becomes (0, 1).
QPointF straightenGeometry::turnPoint(const QPointF &u, const QPointF &m, double angle)
{
    const double a = angle * kPi / 180.0;
    const double dx = u.x() - m.x();
    const double dy = u.y() - m.y();
    return QPointF(m.x() + dx * std::cos(a) - dy * std::sin(a), m.y() + dx * std::sin(a) + dy * std::cos(a));
}

// Turns the four corners, then takes each side of the crop where a turned edge cuts furthest
// inwards along the canvas border. The direction of the turn decides which border that is. A 100 x
// 100 picture turned by 10 about (50, 50) has its left edge at 8.05 and its right edge at 91.95,
// giving QRect(8, 8, 83, 83).
QRect straightenGeometry::cropRect(int w, int h, double angle, const QPointF &m)
{
    const QPointF k0 = turnPoint(QPointF(0, 0), m, angle);
    const QPointF k1 = turnPoint(QPointF(w, 0), m, angle);
    const QPointF k2 = turnPoint(QPointF(w, h), m, angle);
    const QPointF k3 = turnPoint(QPointF(0, h), m, angle);
    double left, top, right, bottom;
    if (angle < 0) {
        left = xAtY(k3, k0, h);
        top = yAtX(k0, k1, 0);
        right = xAtY(k1, k2, 0);
        bottom = yAtX(k2, k3, w);
    } else {
        left = xAtY(k3, k0, 0);
        top = yAtX(k0, k1, w);
        right = xAtY(k1, k2, h);
        bottom = yAtX(k2, k3, 0);
    }
    // The crop's right and bottom edges are exclusive, so it never reaches past the canvas.
    const int l = edge(left, w), t = edge(top, h), r = edge(right, w), b = edge(bottom, h);
    // Opposite sides have met or crossed; the null rectangle makes straighten fall back to the
    // unturned photograph.
    if (r <= l || b <= t)
        return QRect();
    return QRect(l, t, r - l, b - t);
}

straightenGeometry::result straightenGeometry::straighten(const QImage &photo, const QString &viewName,
                                                           const refPoints &given)
{
    result out;
    if (photo.isNull())
        return out;
    const int w = photo.width();
    const int h = photo.height();
    refPoints refs;
    for (size_t i = 0; i < refs.size(); ++i)
        refs[i] = limitTo(given[i], w, h);

    double angle = turnAngle(viewName, refs, &out.centre);
    QRect crop;
    if (std::fabs(angle) <= maxTurn && angle != 0.0)
        crop = cropRect(w, h, angle, out.centre);
    if (crop.isEmpty()) {
        // The angle is cleared along with the crop because the points below are turned by it as
        // well.
        angle = 0.0;
        crop = QRect(0, 0, w, h);
    }
    out.turned = angle != 0.0;
    out.angle = angle;
    out.crop = crop;

    if (out.turned) {
        // Only the crop of the turned canvas is painted.
        QImage canvas(crop.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and truncated crop edges can leave border
        // pixels not fully covered by the photograph.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Brings the angle into 0 to 360 without changing the turn: -2 becomes 358.
        double normalised = std::fmod(angle, 360.0);
        if (normalised < 0)
            normalised += 360.0;
        // QPainter applies the last transform first: the centre moves to the origin, the picture
        // turns, moves back, and shifts by the crop's corner. This matches turnPoint minus origin
        // below.
        p.translate(-crop.topLeft());
        p.translate(out.centre);
        p.rotate(normalised);
        p.translate(-out.centre);
        p.drawImage(0, 0, photo);
        p.end();
        out.image = canvas;
    } else {
        out.image = photo;
    }

    const QPointF origin = crop.topLeft();
    // The order differs from refs: aligned[1] is C and aligned[2] is B.
    const QPointF pts[4] = {refs[0], refs[2], refs[1], refs[3]};   // A, C, B, D
    for (int i = 0; i < 4; ++i)
        out.aligned[size_t(i)] = turnPoint(pts[i], out.centre, angle) - origin;
    if (viewName == QStringLiteral("上颌牙列") || viewName == QStringLiteral("下颌牙列")) {
        // A', C' and D' are kept from falling below the picture and B' from rising above it. At
        // height 400 a y of 412 becomes 400, and a B' at -6 becomes 0.
        const double hh = out.image.height();
        for (int i : {0, 1, 3})
            out.aligned[size_t(i)].setY(std::min(out.aligned[size_t(i)].y(), hh));
        out.aligned[2].setY(std::max(out.aligned[2].y(), 0.0));
    }
    return out;
}
