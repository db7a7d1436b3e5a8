/*
 * Paints backgrounds, buttons, badges, cursors and the logo with QPainter, at sizes given in
 * pixels. The functions returning a QImage share one course: make an image, attach a painter, draw
 * from back to front, end the painter, return the image. drawLogoMark and drawTitleText instead
 * paint into a caller's painter, which lets the two login titles combine them in different
 * layouts. Outlines one pixel wide sit on half-pixel coordinates so that the stroke covers a
 * single row or column of pixels.
 */
#include "pictures.h"

#include "drawing.h"
#include "glyphs.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace genimages {

QImage verticalGradient(int w, int h, const QColor &top, const QColor &bottom)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.fillRect(img.rect(), grad);
    p.end();
    return img;
}

void drawLogoMark(QPainter &p, const QRectF &r)
{
    QLinearGradient grad(r.topLeft(), r.bottomRight());
    grad.setColorAt(0, kBlueLight);
    grad.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    // The corner radius and the glyph inset both come from the width alone, so the proportions are
    // meant for a square r.
    const qreal radius = r.width() * 0.22;
    p.drawRoundedRect(r, radius, radius);
    // A soft highlight on the upper half.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    // The highlight has faded to alpha 0 at mid height, so the lower edge of this half-height
    // shape leaves no visible seam.
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), radius, radius);
    const qreal inset = r.width() * 0.13;
    drawGlyph(p, r.adjusted(inset, inset, -inset, -inset), gToothFilled, Qt::white);
}

QImage logoImage(int size)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    // Small logos use every pixel: below 32 the margin is 0, while size 100 gets a margin of 4 and
    // a mark 92 wide.
    const qreal m = size >= 32 ? size * 0.04 : 0;
    drawLogoMark(p, QRectF(m, m, size - 2 * m, size - 2 * m));
    p.end();
    return img;
}

// Stacks the name and the subtitle as one block, centred vertically in the area by font height.
// The painter keeps the subtitle's font and grey pen afterwards.
void drawTitleText(QPainter &p, const QRectF &area, qreal nameSize, qreal subSize, bool centred)
{
    const QString name = QStringLiteral("Vexilo");
    const QString sub = QStringLiteral("口腔正畸影像管理");
    const QFont nameFont = latinFont(nameSize, true);
    const QFont subFont = cjkFont(subSize);
    const QFontMetricsF nm(nameFont);
    const QFontMetricsF sm(subFont);
    // The 1.05 allows for a gap of 5% of the subtitle height. With heights 40 and 20 the total is
    // 61; around a centre at 50 the name starts at 19.5 and the subtitle at 60.5, ending at 80.5.
    const qreal total = nm.height() + sm.height() * 1.05;
    qreal y = area.center().y() - total / 2;
    const Qt::Alignment align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    p.setFont(nameFont);
    p.setPen(kBlueDark);
    p.drawText(QRectF(area.left(), y, area.width(), nm.height()), align, name);
    y += nm.height();
    p.setFont(subFont);
    p.setPen(kGreyText);
    p.drawText(QRectF(area.left(), y + sm.height() * 0.05, area.width(), sm.height()), align, sub);
}

QImage titleBarBackground(int w, int h)
{
    // verticalGradient has already ended its own painter, so a second one can be opened on the
    // image it returned.
    QImage img = verticalGradient(w, h, QColor(255, 255, 255), QColor(228, 237, 252));
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(QColor(197, 211, 236), 1));
    // A pen 1 wide centred on h - 0.5 spans h - 1 to h, which is the bottom pixel row.
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    p.end();
    return img;
}

QImage loginTitle(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    // Everything but the text width scales with h. At h = 100 the mark is 74 wide, spans x 16 to
    // 90, and the text starts at 110, so w has to exceed 1.1 times h to leave room for any text.
    const qreal mark = h * 0.74;
    const QRectF markRect(h * 0.16, (h - mark) / 2, mark, mark);
    drawLogoMark(p, markRect);
    drawTitleText(p, QRectF(markRect.right() + h * 0.2, 0, w - markRect.right() - h * 0.2, h), h * 0.40, h * 0.2, false);
    p.end();
    return img;
}

QImage loginTitleLarge(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    // At h = 100 the mark takes y 4 to 54 and the text area runs from 56 to the bottom, leaving 44
    // for both lines.
    const qreal mark = h * 0.5;
    const QRectF markRect((w - mark) / 2, h * 0.04, mark, mark);
    drawLogoMark(p, markRect);
    drawTitleText(p, QRectF(0, markRect.bottom() + h * 0.02, w, h - markRect.bottom() - h * 0.02), h * 0.2, h * 0.09, true);
    p.end();
    return img;
}

QImage roundedButton(int w, int h, const QColor &top, const QColor &bottom, const QColor &border, qreal radius)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setBrush(grad);
    // A border colour with alpha 0 means no outline at all; any other alpha gives a stroke 1 wide.
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    p.end();
    return img;
}

QImage tabButton(int w, int h, bool active)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QPainterPath tab;
    const qreal r = 9;
    // The top at 3.5 leaves three empty pixel rows above the tab. Active and inactive tabs share
    // this shape, so swapping them moves no edge.
    const QRectF box(0.5, 3.5, w - 1, h - 4);
    tab.moveTo(box.left(), box.bottom());
    tab.lineTo(box.left(), box.top() + r);
    // Qt measures arc angles counter-clockwise, so the negative sweep turns clockwise: here from
    // the left side up to the top, in the next arc from the top to the right side. Both arcs fit
    // without overlapping when w is at least 19.
    tab.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    tab.lineTo(box.right() - r, box.top());
    tab.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    tab.lineTo(box.right(), box.bottom());
    tab.closeSubpath();
    QLinearGradient grad(0, 0, 0, h);
    if (active) {
        grad.setColorAt(0, kBlueLight);
        grad.setColorAt(1, kBlueDark);
        p.setPen(QPen(kBlueDark, 1));
    } else {
        grad.setColorAt(0, QColor(255, 255, 255));
        grad.setColorAt(1, QColor(238, 242, 250));
        p.setPen(QPen(QColor(205, 214, 232), 1));
    }
    p.setBrush(grad);
    p.drawPath(tab);
    p.end();
    return img;
}

QImage inputField(int w, int h, bool hover)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    p.setBrush(Qt::white);
    p.setPen(QPen(hover ? kBlue : QColor(195, 202, 214), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    if (hover) {
        p.setPen(QPen(QColor(50, 120, 255, 60), 1));
        p.setBrush(Qt::NoBrush);
        // The second ring lies one pixel further in, and its radius of 3 instead of 4 keeps its
        // corners parallel to the outer ones.
        p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 3, 3);
    }
    p.end();
    return img;
}

QImage stateBadge(int w, int h, const QColor &fill, const QString &text)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the height makes the ends full half circles. Dividing by 2.0 keeps the
    // fraction for odd heights, such as 7.5 for 15.
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    p.setPen(Qt::white);
    p.setFont(cjkFont(h * 0.62));
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
    p.end();
    return img;
}

QImage listRow(int w, int h, bool active)
{
    QImage img = blank(w, h, active ? QColor(230, 239, 254) : Qt::white);
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(QColor(227, 232, 240), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    if (active)
        p.fillRect(QRectF(0, 0, 4, h), kBlue);
    p.end();
    return img;
}

QImage slideFrame(int w, int h, bool active)
{
    QImage img = blank(w, h, active ? QColor(230, 239, 254) : Qt::white);
    QPainter p;
    beginPainter(p, img);
    p.setBrush(Qt::NoBrush);
    if (active) {
        // The 2-wide pen is inset by 1 and the 1-wide pen below by 0.5, so both strokes end
        // exactly at the image edge and the frame keeps its outer size in either state.
        p.setPen(QPen(kBlue, 2));
        p.drawRect(QRectF(1, 1, w - 2, h - 2));
    } else {
        p.setPen(QPen(QColor(221, 227, 238), 1));
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    }
    p.end();
    return img;
}

QImage timeLabelBackground(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, w, 0);
    grad.setColorAt(0, QColor(226, 235, 252));
    grad.setColorAt(1, QColor(248, 250, 254));
    p.fillRect(img.rect(), grad);
    // The bar goes on before the bottom line, so the line runs across its foot.
    p.fillRect(QRectF(0, 0, 4, h), kBlue);
    p.setPen(QPen(QColor(214, 222, 236), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    p.end();
    return img;
}

QImage listToggle(bool hideArrow, State st)
{
    const int w = 13;
    const int h = 55;
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QPainterPath tab;
    // The left side stays straight with square corners; only the two right corners are rounded,
    // each by a curve whose control point is the corner itself.
    tab.moveTo(0, 0);
    tab.lineTo(w - 5, 0);
    tab.quadTo(w, 0, w, 5);
    tab.lineTo(w, h - 5);
    tab.quadTo(w, h, w - 5, h);
    tab.lineTo(0, h);
    tab.closeSubpath();
    const QColor fill = st == State::Normal ? QColor(220, 228, 242) : (st == State::Hover ? kBlue : kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(tab);
    p.setBrush(st == State::Normal ? kInk : QColor(Qt::white));
    const qreal cy = h / 2.0;
    // The first point is the tip: x 3.5 makes the triangle point left for hiding, x 9.5 makes it
    // point right for showing.
    if (hideArrow)
        p.drawPolygon(QPolygonF({QPointF(3.5, cy), QPointF(9, cy - 5), QPointF(9, cy + 5)}));
    else
        p.drawPolygon(QPolygonF({QPointF(9.5, cy), QPointF(4, cy - 5), QPointF(4, cy + 5)}));
    p.end();
    return img;
}

QImage bigArrow(bool next)
{
    const int w = 64;
    const int h = 128;
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    // The two chevrons mirror each other about x = 32, the middle of the image: 22 becomes 42 and
    // 44 becomes 20.
    QPolygonF chevron = next ? QPolygonF({QPointF(22, 28), QPointF(44, 64), QPointF(22, 100)})
                             : QPolygonF({QPointF(42, 28), QPointF(20, 64), QPointF(42, 100)});
    // The same line is stroked twice, dark at 12 and then white at 7, which leaves a dark rim of
    // 2.5 on each side. It keeps the arrow visible on light pictures too.
    QPen shadow(QColor(20, 28, 44, 110), 12);
    shadow.setCapStyle(Qt::RoundCap);
    shadow.setJoinStyle(Qt::RoundJoin);
    p.setPen(shadow);
    p.drawPolyline(chevron);
    QPen front(Qt::white, 7);
    front.setCapStyle(Qt::RoundCap);
    front.setJoinStyle(Qt::RoundJoin);
    p.setPen(front);
    p.drawPolyline(chevron);
    p.end();
    return img;
}

QImage sliderTrack(const QColor &c)
{
    QImage img = blank(4, 64);
    QPainter p;
    beginPainter(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0, 0, 4, 64), 2, 2);
    p.end();
    return img;
}

QImage sliderHandle()
{
    QImage img = blank(13, 13);
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::white);
    // The 2-wide ring around this 11-wide circle reaches from 0 to 13 and fills the image exactly;
    // the dot below shares its centre at 6.5.
    p.drawEllipse(QRectF(1, 1, 11, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(4.5, 4.5, 4, 4));
    p.end();
    return img;
}

QImage defaultHead(int size)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    QRadialGradient grad(QPointF(size * 0.5, size * 0.35), size * 0.7);
    grad.setColorAt(0, QColor(236, 243, 255));
    grad.setColorAt(1, QColor(200, 218, 248));
    p.setPen(QPen(QColor(180, 200, 236), 2));
    p.setBrush(grad);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // The glyph box ends at 1.04 times the size, below the image, so the figure would run over the
    // ring. The clip, inset by 2, confines it to the inside of the 2-wide outline, and it is set
    // only after that outline is drawn.
    p.setClipRegion(QRegion(QRect(2, 2, size - 4, size - 4), QRegion::Ellipse));
    drawGlyph(p, QRectF(size * 0.14, size * 0.18, size * 0.72, size * 0.86), gUser, QColor(255, 255, 255));
    p.end();
    return img;
}

QImage penCursor()
{
    QImage img = blank(32, 32);
    QPainter p;
    beginPainter(p, img);
    // The pen is modelled lying along the x axis with its tip at the origin. Translating before
    // rotating makes it turn about the tip, which therefore stays at (2, 29) while the far end
    // swings up to the right, to about (26, 5). Swapping the two calls would move the tip off the
    // documented point.
    p.translate(2, 29);
    p.rotate(-45);
    QPainterPath pen;
    pen.moveTo(0, 0);
    pen.lineTo(7, -3.2);
    pen.lineTo(34, -3.2);
    pen.lineTo(34, 3.2);
    pen.lineTo(7, 3.2);
    pen.closeSubpath();
    p.setPen(QPen(QColor(20, 28, 44), 1.4));
    p.setBrush(Qt::white);
    p.drawPath(pen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(27, -3.2, 7, 6.4));
    p.setBrush(QColor(20, 28, 44));
    QPainterPath tip;
    tip.moveTo(0, 0);
    // The cone's half height at x = 3.2 is 3.2 * 3.2 / 7, about 1.46, so 1.45 keeps the dark tip
    // within its edges. A change to the cone needs a matching change here.
    tip.lineTo(3.2, -1.45);
    tip.lineTo(3.2, 1.45);
    tip.closeSubpath();
    p.drawPath(tip);
    p.end();
    return img;
}

QImage handCursor()
{
    QImage img = blank(32, 32);
    QPainter p;
    beginPainter(p, img);
    const QPointF c(12, 12);
    p.setBrush(Qt::NoBrush);
    // Ring and cross are each drawn dark first and then in a narrower white, so the pointer shows
    // on light and dark backgrounds alike. The arms cross the ring but stop short of the centre,
    // leaving room for the blue dot on the hot spot.
    p.setPen(QPen(QColor(20, 28, 44, 200), 4));
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(QColor(20, 28, 44, 200), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 1.5), QPointF(12, 6.5));
    p.drawLine(QPointF(12, 17.5), QPointF(12, 22.5));
    p.drawLine(QPointF(1.5, 12), QPointF(6.5, 12));
    p.drawLine(QPointF(17.5, 12), QPointF(22.5, 12));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 2), QPointF(12, 6));
    p.drawLine(QPointF(12, 18), QPointF(12, 22));
    p.drawLine(QPointF(2, 12), QPointF(6, 12));
    p.drawLine(QPointF(18, 12), QPointF(22, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(c, 1.5, 1.5);
    // Star at the lower right, away from the hot spot.
    QPainterPath star;
    const QPointF s(25, 25);
    // Eight points at 45 degree steps, alternating between radius 6 and 2, give a four-pointed
    // star. The start angle of -90 degrees points up because y grows downwards: point 0 is (25,
    // 19), point 1 about (26.4, 23.6), point 2 (31, 25), just inside the 32-pixel image.
    for (int i = 0; i < 8; ++i) {
        const qreal r = (i % 2 == 0) ? 6.0 : 2.0;
        const qreal a = i * M_PI / 4 - M_PI / 2;
        const QPointF q(s.x() + r * std::cos(a), s.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(q);
        else
            star.lineTo(q);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(20, 28, 44, 200), 1));
    p.setBrush(QColor(255, 200, 40));
    p.drawPath(star);
    p.end();
    return img;
}

QImage loginBackground(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, QColor(214, 228, 252));
    grad.setColorAt(0.42, QColor(255, 255, 255));
    grad.setColorAt(1, QColor(244, 248, 255));
    p.fillRect(img.rect(), grad);
    // A faint, large tooth in the lower right corner.
    drawGlyph(p, QRectF(w * 0.52, h * 0.62, w * 0.6, w * 0.6), gToothFilled, QColor(50, 120, 255, 14));
    // The outline comes last so that it stays on top of the tooth, whose box reaches 1.12 times
    // the width and is cut off by the right edge.
    p.setPen(QPen(QColor(197, 211, 236), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 20, 20);
    p.end();
    return img;
}

QImage dialogBackground(int w, int h)
{
    QImage img = blank(w, h, Qt::white);
    QPainter p;
    beginPainter(p, img);
    // The band fades to the same white as the base, so no seam shows at y = 90. Its height is
    // fixed and does not scale with h.
    QLinearGradient band(0, 0, 0, 90);
    band.setColorAt(0, QColor(226, 236, 253));
    band.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(QRectF(0, 0, w, 90), band);
    p.setPen(QPen(QColor(197, 211, 236), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.end();
    return img;
}

} // namespace genimages
