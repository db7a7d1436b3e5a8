/*
 * Checks how photographs are straightened from landmark points: which points a view's class name
 * selects, the angle they give, the crop that fits in the turned picture, and the image and points
 * that come out. The frontal() helper builds its points through assignRefPoints, while other tests
 * fill the refPoints slots by hand; slot 0 is A and slot 2 is C. Pictures are made in memory with
 * known geometry, so expected values can be worked out by hand. Angles are in degrees and y grows
 * downwards.
 */
#include "photos/sorting/straightengeometry.h"

#include "common/teststartup.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A flat point list with Pk = points[k] and the rest at (1, 1).
std::vector<double> pointList(const std::map<int, QPointF> &points, int count)
{
    // Coordinates are interleaved: Pk sits at 2k and 2k + 1, so P2 takes entries 4 and 5. Each key
    // must be below count, because the writes below are not bounds-checked.
    std::vector<double> list(size_t(2 * count), 1.0);
    for (const auto &p : points) {
        list[size_t(2 * p.first)] = p.second.x();
        list[size_t(2 * p.first + 1)] = p.second.y();
    }
    return list;
}

// Puts A in P1 and C in P2 of an eight-point list, the shortest frontal list the class table below
// accepts. A failure ends the whole run through qFatal, since QVERIFY returns without a value and
// cannot be used in a function that returns one.
straightenGeometry::refPoints frontal(const QPointF &a, const QPointF &c)
{
    straightenGeometry::refPoints refs {};
    if (!straightenGeometry::assignRefPoints(QStringLiteral("正面"), pointList({{1, a}, {2, c}}, 8), refs))
        qFatal("frontal points not assigned");
    return refs;
}

// Centroid of the dark pixels of image in the columns [x0, x1).
QPointF darkCentroid(const QImage &image, int x0, int x1)
{
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb c = image.pixel(x, y);
            // Requiring full opacity keeps out transparent corners, whose gray value could also be
            // low. The drawn background has a gray value of about 212, so 60 selects the eyes and
            // drops the paler part of their smoothed rims.
            if (qAlpha(c) == 255 && qGray(c) < 60) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // With no dark pixel the result lies outside the image, so a comparison with a real position
    // fails instead of dividing by zero.
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

QImage plainPhoto(int w, int h)
{
    QImage photo(w, h, QImage::Format_RGB32);
    photo.fill(QColor(230, 200, 180));
    return photo;
}

} // namespace

class tst_straightenGeometry : public QObject
{
    Q_OBJECT
private slots:
    void levelPointsKeepTheWholePhoto();
    void pointTenLowerTurnsByAsin();
    // Qt Test pairs the functions by name: the one ending in _data fills the table, and the other
    // runs once per row.
    void profileAngle_data();
    void profileAngle();
    void tiltedFaceComesOutLevel();
    void pointsOutsideThePhotoAreLimited();
    void nearVerticalLineKeepsThePhoto();
    void archPointsStayInsideVertically();
    void referencePointsByClass_data();
    void referencePointsByClass();
    void cropIsNeverOutsideTheCanvas_data();
    void cropIsNeverOutsideTheCanvas();
};

void tst_straightenGeometry::levelPointsKeepTheWholePhoto()
{
    const QImage photo = plainPhoto(640, 480);
    const auto r = straightenGeometry::straighten(photo, QStringLiteral("正面"), frontal({200, 240}, {420, 240}));
    QCOMPARE(r.angle, 0.0);
    QVERIFY(!r.turned);
    // Right and bottom edges are exclusive: exactly the photograph, no extra black column or row.
    QCOMPARE(r.crop, QRect(0, 0, 640, 480));
    QCOMPARE(r.image.size(), QSize(640, 480));
    QCOMPARE(r.image.pixel(639, 479), photo.pixel(639, 479));
    QCOMPARE(r.aligned[0], QPointF(200, 240));
    QCOMPARE(r.aligned[1], QPointF(420, 240));
}

void tst_straightenGeometry::pointTenLowerTurnsByAsin()
{
    QPointF centre;
    const auto refs = frontal({300, 200}, {400, 210});
    const double t = straightenGeometry::turnAngle(QStringLiteral("正面微笑"), refs, &centre);
    QCOMPARE(centre, QPointF(350, 205));
    // C is 10 lower than A over a distance of sqrt(100² + 10²) = 100.5, and asin(10 / 100.5) is
    // 5.71 degrees. The sign is negative when the right-hand point is the lower one.
    QVERIFY2(std::fabs(t - (-5.71)) < 0.005, qPrintable(QString::number(t, 'f', 4)));
    QVERIFY(std::fabs(t + std::asin(10 / std::sqrt(10100.0)) * 180 / M_PI) < 1e-9);

    // Turned by t about the centre, A and C lie on one horizontal line.
    const QPointF a = straightenGeometry::turnPoint(refs[0], centre, t);
    const QPointF c = straightenGeometry::turnPoint(refs[2], centre, t);
    // This ties the sign of turnAngle to that of turnPoint: if they disagreed, the tilt would
    // double to about 11.4 degrees and the heights would differ by about 20.
    QVERIFY(std::fabs(a.y() - c.y()) < 1e-9);
}

void tst_straightenGeometry::profileAngle_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("turn");
    QTest::newRow("9 degrees: level") << 9.0 << 0.0;
    QTest::newRow("2 degrees: +3 limit") << 2.0 << 3.0;
    QTest::newRow("14 degrees: -3 limit") << 14.0 << -3.0;
    QTest::newRow("7.5 degrees") << 7.5 << 1.5;
    // The negative slope is only a marker for coinciding points. Their direction counts as 0, so 9
    // is cut to 3.
    QTest::newRow("E equals F") << -1.0 << 3.0;
}

void tst_straightenGeometry::profileAngle()
{
    QFETCH(double, slope);
    QFETCH(double, turn);
    straightenGeometry::refPoints refs {};
    refs[4] = QPointF(100, 100);
    if (slope < 0)
        refs[5] = refs[4];
    else
        refs[5] = refs[4] + 200 * QPointF(std::cos(slope * M_PI / 180), std::sin(slope * M_PI / 180));
    QPointF centre;
    const double t = straightenGeometry::turnAngle(QStringLiteral("侧面"), refs, &centre);
    // A profile turns about E itself, not about the middle of a line as the frontal views do.
    QCOMPARE(centre, refs[4]);
    QVERIFY2(std::fabs(t - turn) < 1e-9, qPrintable(QString::number(t, 'f', 6)));
}

void tst_straightenGeometry::tiltedFaceComesOutLevel()
{
    // A face drawn by hand: two eyes on a line rising 8 degrees to the left.
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(235, 205, 185));
    // tan(8°) is 0.1405, so the eyes sit at heights of about 314.1 and 285.9. The right one is
    // higher, which makes the expected turn positive.
    const QPointF leftEye(300, 300 + 100 * std::tan(8 * M_PI / 180));
    const QPointF rightEye(500, 300 - 100 * std::tan(8 * M_PI / 180));
    {
        // The inner block ends the painter before the photo is handed on, so drawing is complete
        // and no painter is still active on it.
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(leftEye, 18, 18);
        p.drawEllipse(rightEye, 18, 18);
    }
    const auto r = straightenGeometry::straighten(photo, QStringLiteral("正面"), frontal(leftEye, rightEye));
    QVERIFY(r.turned);
    QVERIFY2(std::fabs(r.angle - 8.0) < 1e-6, qPrintable(QString::number(r.angle)));
    QCOMPARE(r.image.size(), r.crop.size());
    QVERIFY(QRect(0, 0, 800, 600).contains(r.crop));
    // Containment alone would also accept a tiny crop; this demands that most of the photograph
    // survives.
    QVERIFY(r.crop.width() > 600 && r.crop.height() > 400);

    // The eyes are level in the output, where the turned points say they are.
    const QImage out = r.image.convertToFormat(QImage::Format_ARGB32);
    const QPointF left = darkCentroid(out, 0, out.width() / 2);
    const QPointF right = darkCentroid(out, out.width() / 2, out.width());
    QVERIFY2(std::fabs(left.y() - right.y()) < 0.5, qPrintable(QStringLiteral("%1 %2").arg(left.y()).arg(right.y())));
    // Pixel (x, y) covers x..x+1: its centre is half a pixel on.
    const QPointF half(0.5, 0.5);
    QVERIFY2(QLineF(left + half, r.aligned[0]).length() < 0.5,
             qPrintable(QStringLiteral("%1,%2 %3,%4").arg(left.x()).arg(left.y()).arg(r.aligned[0].x()).arg(r.aligned[0].y())));
    QVERIFY(QLineF(right + half, r.aligned[1]).length() < 0.5);

    // The crop lies inside the turned photograph: no transparent corner.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(out.width() - 1, 0), QPoint(0, out.height() - 1),
                                 QPoint(out.width() - 1, out.height() - 1)})
        QVERIFY2(qAlpha(out.pixel(corner)) >= 128, qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
}

void tst_straightenGeometry::pointsOutsideThePhotoAreLimited()
{
    const QImage photo = plainPhoto(400, 300);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    straightenGeometry::refPoints refs {};
    // These values are finite, but their squares overflow to infinity, so a length computed from
    // them would too.
    refs[0] = QPointF(-1e300, 150);
    refs[2] = QPointF(1e300, 1e300);
    auto r = straightenGeometry::straighten(photo, QStringLiteral("正面"), refs);
    QVERIFY(QRect(0, 0, 400, 300).contains(r.crop));
    QCOMPARE(r.image.size(), r.crop.size());
    QVERIFY(!r.image.isNull());

    refs[0] = QPointF(nan, inf);
    refs[2] = QPointF(-inf, nan);
    r = straightenGeometry::straighten(photo, QStringLiteral("正面"), refs);
    // Without usable coordinates the whole photograph is kept, and the returned points must still
    // be finite.
    QCOMPARE(r.crop, QRect(0, 0, 400, 300));
    for (const QPointF &p : r.aligned)
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

void tst_straightenGeometry::nearVerticalLineKeepsThePhoto()
{
    const QImage photo = plainPhoto(400, 300);
    // One pixel across and 280 down is a tilt of about 89.8 degrees, which is left alone rather
    // than corrected.
    const auto r = straightenGeometry::straighten(photo, QStringLiteral("正面"), frontal({200, 10}, {201, 290}));
    QVERIFY(!r.turned);
    QCOMPARE(r.crop, QRect(0, 0, 400, 300));
    QCOMPARE(r.image.size(), QSize(400, 300));
    // A null rectangle is how cropRect reports that there is no crop, so callers have to check for
    // it.
    QCOMPARE(straightenGeometry::cropRect(400, 300, 80.0, QPointF(200, 150)), QRect());
}

void tst_straightenGeometry::archPointsStayInsideVertically()
{
    const QImage photo = plainPhoto(400, 300);
    straightenGeometry::refPoints refs {};
    refs[0] = QPointF(100, 290);   // A
    refs[1] = QPointF(200, 10);    // B
    refs[2] = QPointF(300, 300);   // C
    refs[3] = QPointF(200, 300);   // D
    const auto arch = straightenGeometry::straighten(photo, QStringLiteral("上颌牙列"), refs);
    QVERIFY(arch.turned);
    const double h = arch.image.height();
    // Points 0, 1 and 3 are held against the bottom edge and point 2 against the top; horizontal
    // positions are not checked.
    for (int i : {0, 1, 3})
        QVERIFY(arch.aligned[size_t(i)].y() <= h);
    QVERIFY(arch.aligned[2].y() >= 0);
    // Another view keeps its turned points where they fall.
    const auto face = straightenGeometry::straighten(photo, QStringLiteral("正面"), refs);
    // In a frontal result the second entry is C, not B. C starts on the bottom edge of the photo
    // and ends up below the crop.
    QVERIFY(face.aligned[1].y() > face.image.height());
}

void tst_straightenGeometry::referencePointsByClass_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("c");
    // Pk = (k, 100 + k); p[i] is then i / 2 for even i and 100 + (i - 1) / 2 for odd i.
    QTest::newRow("frontal") << QStringLiteral("正面") << 8 << true << QPointF(1, 101) << QPointF(2, 102);
    // The length is checked against what the class expects, not against the highest point used:
    // seven points are refused although A and C need only P1 and P2.
    QTest::newRow("frontal too short") << QStringLiteral("正面") << 7 << false << QPointF() << QPointF();
    QTest::newRow("profile") << QStringLiteral("侧面") << 23 << true << QPointF(4, 104) << QPointF(8, 108);
    // For the arches x and y come from different points: (19, 122) is the x of P19 with the y of
    // P22, and (0, 103) is the x of P0 with the y of P3.
    QTest::newRow("upper arch") << QStringLiteral("上颌牙列") << 23 << true << QPointF(19, 122) << QPointF(0, 103);
    QTest::newRow("lower arch") << QStringLiteral("下颌牙列") << 20 << true << QPointF(16, 119) << QPointF(0, 103);
    QTest::newRow("right occlusion") << QStringLiteral("右侧咬合") << 13 << true << QPointF(2, 102) << QPointF(7.5, 107.5);
    // The left view uses the same two positions as the right one with A and C exchanged. The half
    // in 7.5 shows that this position is an average, not a single point.
    QTest::newRow("left occlusion") << QStringLiteral("左侧咬合") << 13 << true << QPointF(7.5, 107.5) << QPointF(2, 102);
    QTest::newRow("frontal occlusion") << QStringLiteral("正面咬合") << 21 << true << QPointF(1, 101) << QPointF(19, 119);
    QTest::newRow("unknown class") << QStringLiteral("其他") << 30 << false << QPointF() << QPointF();
}

void tst_straightenGeometry::referencePointsByClass()
{
    QFETCH(QString, className);
    QFETCH(int, count);
    QFETCH(bool, assigned);
    QFETCH(QPointF, a);
    QFETCH(QPointF, c);
    std::vector<double> pts;
    for (int k = 0; k < count; ++k) {
        pts.push_back(k);
        pts.push_back(100 + k);
    }
    straightenGeometry::refPoints refs {};
    // No generated coordinate is negative, so this filler reveals any slot written by a call that
    // reports failure.
    refs.fill(QPointF(-7, -7));
    QCOMPARE(straightenGeometry::assignRefPoints(className, pts, refs), assigned);
    if (!assigned) {
        for (const QPointF &p : refs)
            QCOMPARE(p, QPointF(-7, -7));
        return;
    }
    QCOMPARE(refs[0], a);
    QCOMPARE(refs[2], c);
}

void tst_straightenGeometry::cropIsNeverOutsideTheCanvas_data()
{
    QTest::addColumn<double>("angle");
    // Both directions are covered, from turns so small that rounding decides the edges up to 45
    // degrees.
    for (double a : {-45.0, -20.0, -5.71, -0.001, 0.001, 3.0, 30.0, 45.0})
        QTest::newRow(qPrintable(QString::number(a))) << a;
}

void tst_straightenGeometry::cropIsNeverOutsideTheCanvas()
{
    QFETCH(double, angle);
    // The pivot is off the middle (1000, 750), so a crop that assumed symmetry would show up.
    const QRect crop = straightenGeometry::cropRect(2000, 1500, angle, QPointF(900, 700));
    QVERIFY(crop.isEmpty() || QRect(0, 0, 2000, 1500).contains(crop));
    if (crop.isEmpty())
        return;
    // Every corner of the crop lies inside the turned picture: turned back, it falls on the photograph.
    for (const QPointF &corner : {QPointF(crop.topLeft()), QPointF(crop.right() + 1, crop.top()),
                                  QPointF(crop.left(), crop.bottom() + 1), QPointF(crop.right() + 1, crop.bottom() + 1)}) {
        // QRect::right() and bottom() name the last pixel, hence the + 1 in the corners. Turning
        // by the opposite angle about the same pivot undoes the turn.
        const QPointF back = straightenGeometry::turnPoint(corner, QPointF(900, 700), -angle);
        // One pixel of slack allows for the crop being rounded to whole pixels.
        QVERIFY(back.x() >= -1 && back.x() <= 2001 && back.y() >= -1 && back.y() <= 1501);
    }
}

// The moc file is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
VEXILO_TEST_GUILESS_MAIN(tst_straightenGeometry)
#include "tst_straightengeometry.moc"
