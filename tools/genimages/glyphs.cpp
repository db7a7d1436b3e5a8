/*
 * Draws icon glyphs as vector shapes on a 24 x 24 unit grid. drawGlyph maps that grid onto a
 * target box, sets a round 2-unit pen and an empty brush, then calls the glyph; its save and
 * restore keep the glyph's changes from the caller. Several glyphs lean on that starting state and
 * draw outlines without setting a brush, so a glyph called directly needs the same setup. Within a
 * glyph, later shapes paint over earlier ones, and a pen or brush stays in force until it is
 * replaced. Outlines shared by several glyphs come from local helpers.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cmath>

namespace genimages {

// Round caps lengthen a line by half the pen width at both ends: a 2.4 pen on a line from x = 6 to
// 18 covers 4.8 to 19.2. Keep that margin in mind when placing ends near the grid's edge.
QPen glyphPen(const QColor &c, qreal w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The glyph must hold a callable, as calling an empty std::function throws std::bad_function_call.
void drawGlyph(QPainter &p, const QRectF &box, const Glyph &g, const QColor &c)
{
    p.save();
    p.translate(box.topLeft());
    // Pen widths scale along with the shapes: in a 48 x 48 box the 2-unit pen comes out 4 wide.
    // Width and height scale separately, so a box that is not square stretches the glyph.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(glyphPen(c));
    p.setBrush(Qt::NoBrush);
    g(p, c);
    p.restore();
}

// Takes the colour by value, so the caller's copy keeps its alpha. The range is 0 (transparent) to
// 255 (opaque).
QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

namespace {

QPainterPath toothPath()
{
    // A molar crown with two roots, in 24-unit coordinates.
    QPainterPath t;
    // The outline starts at the notch in the crown, runs down the left side and returns up the
    // right. The right half mirrors the left about x = 12 (4.0 pairs with 20.0, 8.6 with 15.4), so
    // change points in pairs.
    t.moveTo(12, 5.2);
    t.cubicTo(9.5, 3.2, 4.2, 3.0, 4.0, 8.2);
    t.cubicTo(3.9, 11.5, 5.6, 13.0, 6.4, 16.0);
    t.cubicTo(7.0, 19.0, 7.2, 21.2, 8.6, 21.2);
    t.cubicTo(10.2, 21.2, 10.0, 15.6, 12.0, 15.6);
    t.cubicTo(14.0, 15.6, 13.8, 21.2, 15.4, 21.2);
    t.cubicTo(16.8, 21.2, 17.0, 19.0, 17.6, 16.0);
    t.cubicTo(18.4, 13.0, 20.1, 11.5, 20.0, 8.2);
    t.cubicTo(19.8, 3.0, 14.5, 3.2, 12, 5.2);
    t.closeSubpath();
    return t;
}

} // namespace

void gToothFilled(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(toothPath());
}

// Walks 16 directions, 22.5 degrees apart, and gives each a short edge: even steps lie at radius
// 10 and form the teeth, odd steps at 7.6 form the valleys. The lines joining neighbouring edges
// become the flanks.
void gGear(QPainter &p, const QColor &c)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Half an edge spans 180 / 20.8, about 8.65 degrees, so step 0 covers -8.65 to 8.65 and
        // step 1 starts at 13.85. The 5.2 degrees between them slope the flank; a divisor of 2
        // instead of 2.6 would make it radial.
        const qreal a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.6);
        const qreal a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.6);
        const qreal r = (i % 2 == 0) ? 10.0 : 7.6;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
    // A point in the centre circle is enclosed by both outlines, an even count, so it stays
    // unfilled and makes the hole.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(gear);
}

void gInfo(QPainter &p, const QColor &c)
{
    // The ring uses the pen and empty brush it is handed; with a brush set it would become a disc
    // that swallows the dot and stem in the same colour.
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 7.6), 1.5, 1.5);
    // The dot was filled without a pen, so the stem needs one again.
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
}

void gMinus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(6, 13), QPointF(18, 13));
}

void gCross(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

// The head ends at y = 12.4 and the shoulders begin at 13.6, which leaves a gap of 1.2 units
// between two shapes of the same colour.
void gUser(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 8), 4.4, 4.4);
    QPainterPath body;
    body.moveTo(3.5, 21.5);
    body.cubicTo(3.5, 15.5, 7.5, 13.6, 12, 13.6);
    body.cubicTo(16.5, 13.6, 20.5, 15.5, 20.5, 21.5);
    body.closeSubpath();
    p.drawPath(body);
}

void gCalendar(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    // Drawn while the brush is still empty, so that the day cells filled later stand out inside
    // the frame.
    p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
    p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 7.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            p.drawRect(QRectF(6.5 + k * 4, 12.5 + r * 4, 2.4, 2.2));
}

void gChevronDown(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
}

void gChevronLeft(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
}

// Mirror image of gChevronLeft about x = 12: 15 becomes 9 and 8 becomes 16.
void gChevronRight(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
}

void gPlus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawLine(QPointF(12, 6), QPointF(12, 18));
    p.drawLine(QPointF(6, 12), QPointF(18, 12));
}

namespace {

// The step from (9.5, 6.5) to (11.5, 8.8) forms the tab. The path is closed because gFolder both
// fills and strokes it.
QPainterPath folderPath()
{
    QPainterPath f;
    f.moveTo(3, 6.5);
    f.lineTo(9.5, 6.5);
    f.lineTo(11.5, 8.8);
    f.lineTo(21, 8.8);
    f.lineTo(21, 19);
    f.lineTo(3, 19);
    f.closeSubpath();
    return f;
}

} // namespace

void gFolder(QPainter &p, const QColor &c)
{
    // The tint has the stroke's colour at alpha 60 of 255, so the background shows through the
    // folder while its outline stays solid.
    p.setBrush(withAlpha(c, 60));
    p.setPen(glyphPen(c, 1.8));
    p.drawPath(folderPath());
    p.drawLine(QPointF(3, 11.5), QPointF(21, 11.5));
}

void gFolderPlus(QPainter &p, const QColor &c)
{
    // gFolder leaves its 1.8 pen and tinted brush behind. The plus sets its own pen, and lines
    // take no notice of the brush.
    gFolder(p, c);
    p.setPen(glyphPen(c, 2.0));
    // The plus is centred on (12, 15.2), midway between the fold line at 11.5 and the bottom edge
    // at 19, to within a tenth of a unit.
    p.drawLine(QPointF(12, 12.8), QPointF(12, 17.6));
    p.drawLine(QPointF(9.6, 15.2), QPointF(14.4, 15.2));
}

void gPicture(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    // A polyline is neither closed nor filled, so the ridge stays a bare line whatever the brush.
    p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 11.5), QPointF(13.5, 15), QPointF(15.5, 13), QPointF(19, 17)}));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 9), 1.7, 1.7);
}

void gPicturePlus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(4.5, 14), QPointF(8.5, 9.5), QPointF(11.5, 12.5), QPointF(15.5, 9)}));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    // The disc reaches from 13 to 23 in both directions and covers the frame's lower right corner
    // at (17.5, 16), so it has to follow the frame.
    p.drawEllipse(QPointF(18, 18), 5, 5);
    // The plus is a fixed white and shows up only against a disc of another colour; a white glyph
    // colour would hide it.
    p.setPen(glyphPen(Qt::white, 1.8));
    p.drawLine(QPointF(18, 15.4), QPointF(18, 20.6));
    p.drawLine(QPointF(15.4, 18), QPointF(20.6, 18));
}

void gTrash(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(10, 4.2), QPointF(14, 4.2), QPointF(14.5, 7)}));
    QPainterPath body;
    body.moveTo(6.5, 7);
    body.lineTo(7.6, 20);
    body.lineTo(16.4, 20);
    body.lineTo(17.5, 7);
    // The body is left open at the top, where the lid line at y = 7 closes it to the eye. drawPath
    // fills open paths too, so this relies on the empty brush.
    p.drawPath(body);
    p.drawLine(QPointF(10.2, 10.5), QPointF(10.5, 16.8));
    p.drawLine(QPointF(13.8, 10.5), QPointF(13.5, 16.8));
}

void gPencil(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(15.8, 4.7), QPointF(19.3, 8.2), QPointF(8.5, 19)}));
    // The band runs parallel to the blunt end, 2.2 units back along both axes: (15.8, 4.7) gives
    // (13.6, 6.9) and (19.3, 8.2) gives (17.1, 10.4).
    p.drawLine(QPointF(13.6, 6.9), QPointF(17.1, 10.4));
}

void gXRay(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 3, 3);
    p.save();
    // Transforms act on the points in reverse order: the tooth's centre (12, 12) moves to the
    // origin, shrinks to 62 percent there and lands on (12, 12.5). The root tips at y = 21.2 end
    // up near 18.2, inside the frame.
    p.translate(12, 12.5);
    p.scale(0.62, 0.62);
    p.translate(-12, -12);
    p.setBrush(withAlpha(c, 90));
    // This pen is scaled too, so 2.4 comes out as about 1.5 units, near the frame's 1.8.
    p.setPen(glyphPen(c, 2.4));
    p.drawPath(toothPath());
    p.restore();
}

void gCamera(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
    p.drawPath(body);
    // The hump starts and ends on the body's top edge at y = 7, so it needs no closing line.
    p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
    p.drawEllipse(QPointF(12, 13.5), 3.8, 3.8);
}

void gPie(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawEllipse(QPointF(12, 12.5), 8.5, 8.5);
    QPainterPath wedge;
    // This is the centre of the arc's rectangle (4.7 + 8.5, 2.8 + 8.5), which makes the closed
    // path a true pie slice.
    wedge.moveTo(13.2, 11.3);
    // Qt counts angles counter-clockwise from three o'clock, so 90 with a sweep of -110 runs
    // clockwise from the top to 20 degrees below the right.
    wedge.arcTo(QRectF(4.7, 2.8, 17, 17), 90, -110);
    wedge.closeSubpath();
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    // Shifts the finished slice, putting its point at (14, 10.8), up and right of the circle's
    // centre at (12, 12.5), so it looks pulled out.
    wedge.translate(0.8, -0.5);
    p.drawPath(wedge);
}

void gSearch(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.2));
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.setPen(glyphPen(c, 2.8));
    // The circle meets the diagonal at 10.5 + 6 * 0.707, about 14.74, so a handle starting at 15
    // joins its rim.
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
}

void gOptions(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    const qreal ys[3] = {6, 12, 18};
    // Knob positions, paired by index with the track heights in ys.
    const qreal ks[3] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(4, ys[i]), QPointF(20, ys[i]));
        p.save();
        // The white fill hides the track under the knob, so the line must be drawn first.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(ks[i], ys[i]), 2.4, 2.4);
        p.restore();
    }
}

void gListAll(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.0));
    for (int i = 0; i < 3; ++i) {
        const qreal y = 6.5 + i * 5.5;
        p.drawLine(QPointF(9, y), QPointF(20, y));
        // The row's line uses the pen set before the loop. Without this save and the restore
        // below, the bullet's Qt::NoPen would carry over and the second and third lines would
        // vanish.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(5, y), 1.6, 1.6);
        p.restore();
    }
}

void gCheck(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.8));
    p.drawPolyline(QPolygonF({QPointF(5.5, 12.5), QPointF(10, 17), QPointF(18.5, 7.5)}));
}

namespace {

// Lays the disk out in sixteenths of the width, so r should be square. It strokes with the
// caller's pen and fills with the caller's brush; the pen width does not follow s, which is why
// gSaveAll picks a thinner pen for its smaller disk.
void floppy(QPainter &p, const QRectF &r)
{
    const qreal s = r.width() / 16.0;
    p.drawRoundedRect(r, 2 * s, 2 * s);
    p.drawRect(QRectF(r.left() + 4 * s, r.top(), 7 * s, 5 * s));
    // 9 plus 7 sixteenths puts the label's lower edge on the bottom of the disk.
    p.drawRect(QRectF(r.left() + 3 * s, r.top() + 9 * s, 10 * s, 7 * s));
}

} // namespace

void gSave(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    floppy(p, QRectF(4, 4, 16, 16));
}

void gSaveAll(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.6));
    QPainterPath back;
    // Only the top and right edges of the rear disk are drawn, 3 units up and right of the front
    // one. Its other edges would be hidden, and with no fill on the front disk they would show
    // through.
    back.moveTo(6, 4.5);
    back.lineTo(20.5, 4.5);
    back.lineTo(20.5, 18);
    p.drawPath(back);
    floppy(p, QRectF(3, 7.5, 14.5, 14.5));
}

namespace {

// Circular arrow turning counter-clockwise: the arc runs from about eight o'clock round by
// six and three to eleven o'clock, where the head points along the turn. Mirrored, it turns
// clockwise.
void rotateArrow(QPainter &p, const QColor &c, bool mirrored)
{
    p.save();
    if (mirrored) {
        // Maps x to 24 - x, so the glyph flips about the middle of the grid and stays inside it.
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    const QPointF centre(12, 12.5);
    const qreal radius = 7.5;
    const qreal startDeg = 210;
    const qreal sweepDeg = 262;
    const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Places the path at the arc's start. arcTo alone would first draw a line from the path's
    // origin at (0, 0).
    arc.arcMoveTo(r, startDeg);
    arc.arcTo(r, startDeg, sweepDeg);
    p.setPen(glyphPen(c, 2.2));
    p.drawPath(arc);
    // Head: at the arc's end, along the direction of the (counter-clockwise) turn.
    const qreal end = (startDeg + sweepDeg) * M_PI / 180.0;
    // 210 + 262 is 472 degrees, the same as 112, so the arc ends near (9.2, 5.5). The sine is
    // subtracted because y grows downwards on screen while Qt's angles run counter-clockwise.
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // The derivative of the position above by angle: a unit vector along the turn, here about
    // (-0.93, 0.37), pointing left and slightly down.
    const QPointF dir(-std::sin(end), -std::cos(end));
    const QPointF normal(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The point lies 3.6 units ahead of the arc's end and the base 1.4 behind it, so the head
    // overlaps the stroke and leaves no gap.
    p.drawPolygon(QPolygonF({tip + dir * 3.6, tip - dir * 1.4 + normal * 3.6, tip - dir * 1.4 - normal * 3.6}));
    p.restore();
}

} // namespace

void gRotateLeft(QPainter &p, const QColor &c) { rotateArrow(p, c, false); }
void gRotateRight(QPainter &p, const QColor &c) { rotateArrow(p, c, true); }

void gFlipH(QPainter &p, const QColor &c)
{
    QPen dash = glyphPen(c, 1.4);
    // Dash lengths count in pen widths: 2 at a width of 1.4 is 2.8 units. Round caps then add 0.7
    // at both ends and narrow the visible gap to 1.4.
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.setPen(glyphPen(c, 1.8));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(9.5, 6), QPointF(9.5, 18), QPointF(3, 18)}));
    // The filled triangle stands for one side and the hollow one for its mirror image, so the
    // brush must be cleared between them.
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(14.5, 6), QPointF(14.5, 18), QPointF(21, 18)}));
}

// Turns gFlipH a quarter clockwise about (12, 12): the mirror axis becomes horizontal, the filled
// triangle moves to the top and the hollow one to the bottom.
void gFlipV(QPainter &p, const QColor &c)
{
    p.save();
    p.translate(12, 12);
    p.rotate(90);
    p.translate(-12, -12);
    gFlipH(p, c);
    p.restore();
}

namespace {

void magnifier(QPainter &p, const QColor &c, bool plus)
{
    p.setPen(glyphPen(c, 2.0));
    p.drawEllipse(QPointF(10.5, 10.5), 7, 7);
    p.setPen(glyphPen(c, 2.8));
    p.drawLine(QPointF(15.7, 15.7), QPointF(20.5, 20.5));
    p.setPen(glyphPen(c, 2.0));
    // The horizontal bar serves both signs; adding the vertical one turns the minus into a plus.
    p.drawLine(QPointF(7.3, 10.5), QPointF(13.7, 10.5));
    if (plus)
        p.drawLine(QPointF(10.5, 7.3), QPointF(10.5, 13.7));
}

} // namespace

void gZoomIn(QPainter &p, const QColor &c) { magnifier(p, c, true); }
void gZoomOut(QPainter &p, const QColor &c) { magnifier(p, c, false); }

void gDrag(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    // The shafts stop at 3.5 and 20.5, short of the arrow tips at 2 and 22, so their round caps do
    // not blunt the points.
    p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(15, 6), QPointF(9, 6)}));
    p.drawPolygon(QPolygonF({QPointF(12, 22), QPointF(15, 18), QPointF(9, 18)}));
    p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(6, 9), QPointF(6, 15)}));
    p.drawPolygon(QPolygonF({QPointF(22, 12), QPointF(18, 9), QPointF(18, 15)}));
}

void gBaseline(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.6));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    QPen dash = glyphPen(c, 1.6);
    dash.setDashPattern({2.2, 1.8});
    p.setPen(dash);
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 9), QPointF(19, 9));
    p.drawLine(QPointF(5, 15), QPointF(19, 15));
}

void gEyeMask(QPainter &p, const QColor &c)
{
    QPainterPath eye;
    eye.moveTo(2.5, 12);
    eye.cubicTo(6, 6, 18, 6, 21.5, 12);
    eye.cubicTo(18, 18, 6, 18, 2.5, 12);
    p.setPen(glyphPen(c, 1.8));
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Painted last, so that the bar covers the middle of the eye and pupil.
    p.drawRoundedRect(QRectF(1.5, 10.2, 21, 3.6), 1, 1);
}

void gText(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 5.5));
    p.drawLine(QPointF(12, 5.5), QPointF(12, 19.5));
    p.setPen(glyphPen(c, 1.8));
    p.drawLine(QPointF(9, 19.5), QPointF(15, 19.5));
    p.drawLine(QPointF(5.5, 5.5), QPointF(5.5, 8));
    p.drawLine(QPointF(18.5, 5.5), QPointF(18.5, 8));
}

void gGray(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    // The bars keep these fixed greys whatever the glyph colour, which is used for the frame
    // alone.
    const int shades[4] = {40, 100, 165, 225};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(shades[i], shades[i], shades[i]));
        p.drawRect(QRectF(4 + i * 4, 4, 4, 16));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(c, 1.6));
    // Comes after the bars so that the stroke covers their outer edges at 4 and 20.
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
}

void gOriginal(QPainter &p, const QColor &c)
{
    gPicture(p, c);
}

void gSun(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.setBrush(withAlpha(c, 90));
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        // Eight rays, 45 degrees apart. With its stroke the disc reaches 5.15 and a ray's cap
        // starts at 5.65, so half a unit stays clear.
        p.drawLine(QPointF(12 + 6.6 * std::cos(a), 12 + 6.6 * std::sin(a)),
                   QPointF(12 + 9.4 * std::cos(a), 12 + 9.4 * std::sin(a)));
    }
}

void gContrast(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    QPainterPath half;
    half.moveTo(12, 3.5);
    // Sweeps clockwise from the top through the right to the bottom; closing the path along the
    // diameter fills the right half.
    half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -180);
    half.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(half);
}

void gFace(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.7));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 2.5, 2.5);
    p.drawEllipse(QRectF(7, 5, 10, 12.5));
    // drawArc takes sixteenths of a degree. From 200 over 140 degrees it follows the lower side of
    // the ellipse, centred on 270, which makes the smile.
    p.drawArc(QRectF(9.4, 10.6, 5.2, 3.6), 200 * 16, 140 * 16);
    p.drawLine(QPointF(4.5, 21.5), QPointF(7, 18.5));
    p.drawLine(QPointF(19.5, 21.5), QPointF(17, 18.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(10, 9.6), 0.9, 0.9);
    p.drawEllipse(QPointF(14, 9.6), 0.9, 0.9);
}

// Captures both counts by value, so the returned glyph stays valid after this call. Counts from 1
// to 12 give cells of positive size; at 13 the gaps alone take 19.2 of the 18 units.
Glyph gGrid(int cols, int rows)
{
    return [cols, rows](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const qreal gap = 1.6;
        // Three columns give (18 - 3.2) / 3, about 4.93, and the last one ends at 3 + 2 * 6.53 +
        // 4.93 = 21.
        const qreal w = (18.0 - gap * (cols - 1)) / cols;
        const qreal h = (18.0 - gap * (rows - 1)) / rows;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k)
                p.drawRoundedRect(QRectF(3 + k * (w + gap), 3 + r * (h + gap), w, h), 0.8, 0.8);
    };
}

void gNormalView(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(3, 3.5 + i * 6, 5, 5), 0.8, 0.8);
    // Without this reset the large pane would be filled like the thumbnails.
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(10.5, 3.5, 10.5, 17), 1.2, 1.2);
}

void gSlides(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 1.5, 1.5);
    p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
    p.drawLine(QPointF(8, 21), QPointF(16, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(10, 7.3), QPointF(15.5, 10.5), QPointF(10, 13.7)}));
}

void gFreehand(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.0));
    QPainterPath s;
    s.moveTo(3, 18);
    s.cubicTo(6, 8, 9, 8, 10, 13);
    s.cubicTo(11, 18, 14, 18, 15.5, 12);
    s.cubicTo(17, 6, 19.5, 5, 21, 7);
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(3, 18), 1.6, 1.6);
}

void gEraser(QPainter &p, const QColor &c)
{
    p.save();
    // The eraser is laid out around the origin, so it turns about its own centre. A negative angle
    // turns counter-clockwise on screen and lifts the right end.
    p.translate(12, 11);
    p.rotate(-40);
    p.setPen(glyphPen(c, 1.8));
    p.setBrush(withAlpha(c, 70));
    p.drawRoundedRect(QRectF(-8, -4.5, 16, 9), 1.5, 1.5);
    p.drawLine(QPointF(-2, -4.5), QPointF(-2, 4.5));
    p.restore();
    // The transform is already undone here, so the ground line stays level.
    p.setPen(glyphPen(c, 1.6));
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
}

void gQrCode(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    auto finder = [&](qreal x, qreal y) {
        QPainterPath ring;
        ring.addRect(QRectF(x, y, 7, 7));
        ring.addRect(QRectF(x + 1.4, y + 1.4, 4.2, 4.2));
        // The inner square is enclosed twice and stays empty, which leaves a frame 1.4 units
        // thick. The block drawn next sits in that hole with 1 unit clear around it.
        ring.setFillRule(Qt::OddEvenFill);
        p.drawPath(ring);
        p.drawRect(QRectF(x + 2.4, y + 2.4, 2.2, 2.2));
    };
    finder(3, 3);
    finder(14, 3);
    finder(3, 14);
    // A fixed pattern of modules in the remaining corner.
    const char *bits[5] = {"10110", "01011", "11001", "00111", "10101"};
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 5; ++k)
            if (bits[r][k] == '1')
                p.drawRect(QRectF(13.5 + k * 1.5, 13.5 + r * 1.5, 1.5, 1.5));
    p.drawRect(QRectF(11, 4, 1.5, 1.5));
    p.drawRect(QRectF(11, 7, 1.5, 3));
    p.drawRect(QRectF(4, 11, 3, 1.5));
    p.drawRect(QRectF(8.5, 11, 1.5, 1.5));
}

void gPhone(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2.2, 2.2);
    p.drawLine(QPointF(10.5, 5), QPointF(13.5, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 18.3), 1.2, 1.2);
}

void gLock(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 7.5);
    // Starts at 180 degrees, which is (8, 7.5), where the line before it ended, and runs clockwise
    // over the top to (16, 7.5).
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 11);
    p.drawPath(shackle);
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    p.drawLine(QPointF(12, 14.5), QPointF(12, 17.5));
}

} // namespace genimages
