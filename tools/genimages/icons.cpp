/*
 * Paints a square icon by laying a tinted glyph over a backing disc or tile picked from the look
 * and state. iconImage works purely in memory, icon hands its result to saveImage, and iconPair
 * runs icon twice with the Normal and Hover states.
 */
#include "icons.h"

#include "drawing.h"

#include <QLinearGradient>
#include <QPainter>

namespace genimages {

QImage iconImage(int size, const Glyph &g, Look look, State st, qreal glyphScale)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    const QRectF full(0, 0, size, size);
    // With size 100 and scale 0.74 the pad is 13 on each side, so the glyph gets a centred box 74
    // wide.
    const qreal pad = size * (1.0 - glyphScale) / 2.0;
    const QRectF gbox = full.adjusted(pad, pad, -pad, -pad);

    auto disc = [&](const QColor &top, const QColor &bottom) {
        QLinearGradient grad(0, 0, 0, size);
        grad.setColorAt(0, top);
        grad.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawEllipse(full.adjusted(0.5, 0.5, -0.5, -0.5));
    };

    QColor ink = kInk;
    switch (look) {
    case Look::Plain:
    case Look::Accent:
        // Normal draws no disc, so the glyph stands alone on the blank image. Pressed moves the
        // gradient one shade down from Hover: kBlue to kBlueDark instead of kBlueLight to kBlue.
        if (st == State::Normal) {
            ink = (look == Look::Plain) ? kInk : kBlue;
        } else {
            disc(st == State::Hover ? kBlueLight : kBlue, st == State::Hover ? kBlue : kBlueDark);
            ink = Qt::white;
        }
        break;
    case Look::Danger:
        if (st == State::Normal) {
            ink = kRed;
        } else {
            disc(st == State::Hover ? QColor(236, 96, 96) : kRed, st == State::Hover ? kRed : QColor(170, 40, 40));
            ink = Qt::white;
        }
        break;
    case Look::Dark:
        if (st == State::Normal)
            disc(QColor(30, 40, 60, 150), QColor(20, 28, 44, 170));
        else
            disc(kBlueLight, st == State::Hover ? kBlue : kBlueDark);
        ink = Qt::white;
        break;
    case Look::Tile: {
        p.setPen(QPen(kLine, 1));
        // The tile tells only Normal from the rest, so Hover and Pressed give the same picture
        // here.
        p.setBrush(st == State::Normal ? QColor(255, 255, 255, 235) : QColor(225, 236, 255, 245));
        p.drawRoundedRect(full.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.18, size * 0.18);
        ink = st == State::Normal ? kBlue : kBlueDark;
        break;
    }
    case Look::Disc:
        disc(st == State::Normal ? kBlueLight : QColor(110, 162, 255), st == State::Pressed ? kBlueDark : kBlue);
        ink = Qt::white;
        break;
    }
    drawGlyph(p, gbox, g, ink);
    p.end();
    return img;
}

void icon(const QString &rel, int size, const Glyph &g, Look look, State st, qreal scale)
{
    saveImage(iconImage(size, g, look, st, scale), rel);
}

void iconPair(const QString &normal, const QString &hover, int size, const Glyph &g, Look look, qreal scale)
{
    icon(normal, size, g, look, State::Normal, scale);
    icon(hover, size, g, look, State::Hover, scale);
}

} // namespace genimages
