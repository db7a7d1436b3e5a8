#include "photos/sorting/celladjustments.h"

#include "shell/imagehelpers.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

bool cellAdjustments::operator==(const cellAdjustments &other) const
{
    return sameGeometry(other) && brightness == other.brightness && contrast == other.contrast
        && gray == other.gray;
}

bool cellAdjustments::sameGeometry(const cellAdjustments &other) const
{
    return bbox1 == other.bbox1 && rotateDegree == other.rotateDegree && flipHor == other.flipHor
        && flipVer == other.flipVer;
}

// A double truncated toward zero into the int range (NaN gives 0).
static int truncToInt(double v)
{
    if (!(v == v))
        return 0;
    const double lo = double(std::numeric_limits<int>::min());
    const double hi = double(std::numeric_limits<int>::max());
    return int(std::trunc(std::min(std::max(v, lo), hi)));
}

QRect cellCutRect(const QRectF &bbox, const QSize &pictureSize)
{
    // In doubles first, so that far-off rectangles cannot overflow the int edges.
    const double x = truncToInt(bbox.x());
    const double y = truncToInt(bbox.y());
    const double w = truncToInt(bbox.width());
    const double h = truncToInt(bbox.height());
    if (w <= 0 || h <= 0)
        return QRect();
    const double left = std::max(x, 0.0);
    const double top = std::max(y, 0.0);
    const double right = std::min(x + w, double(pictureSize.width()));
    const double bottom = std::min(y + h, double(pictureSize.height()));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QImage renderCellGeometry(const QImage &picture, const cellAdjustments &adjust, int width)
{
    if (picture.isNull())
        return QImage();
    const QRect cut = cellCutRect(adjust.bbox1, picture.size());
    if (cut.isEmpty())
        return QImage();

    QImage view;
    if (adjust.rotateDegree != 0) {
        // Only the cut part of the turned picture is painted: the canvas is the cut rectangle itself.
        view = QImage(cut.size(), QImage::Format_ARGB32_Premultiplied);
        view.fill(Qt::transparent);
        QPainter p(&view);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = adjust.bbox1.center();
        int angle = adjust.rotateDegree % 360;
        if (angle < 0)
            angle += 360;
        p.translate(-cut.topLeft());
        p.translate(centre);
        p.rotate(angle);
        p.translate(-centre);
        p.drawImage(0, 0, picture);
    } else {
        view = picture.copy(cut);
    }
    mirrorCellImage(view, adjust.flipHor, adjust.flipVer);
    if (width > 0 && width != view.width())
        view = view.scaledToWidth(width, Qt::SmoothTransformation);
    return view;
}

QImage renderCellTone(const QImage &view, const cellAdjustments &adjust)
{
    if (view.isNull())
        return view;
    if (adjust.gray)
        return toGray8(view);
    if (adjust.brightness == 0 && adjust.contrast == 100)
        return view;

    // One table per channel value: brightness + contrast * v, truncated and limited to 0..255.
    const double factor = adjust.contrast / 100.0;
    uchar table[256];
    for (int v = 0; v < 256; ++v) {
        const double r = adjust.brightness + factor * v;
        table[v] = r >= 255.0 ? 255 : (r <= 0.0 ? 0 : uchar(int(r)));
    }
    QImage in = view;
    if (in.format() != QImage::Format_RGB32 && in.format() != QImage::Format_ARGB32)
        in = in.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_RGB32);
    if (out.isNull())
        return QImage();
    const int w = in.width();
    for (int y = 0; y < in.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = src[x];
            dst[x] = 0xff000000u | (uint(table[qRed(c)]) << 16) | (uint(table[qGreen(c)]) << 8) | table[qBlue(c)];
        }
    }
    return out;
}

QImage renderCellView(const QImage &picture, const cellAdjustments &adjust, int width)
{
    return renderCellTone(renderCellGeometry(picture, adjust, width), adjust);
}

void mirrorCellImage(QImage &image, bool horizontal, bool vertical)
{
    if (image.isNull() || (!horizontal && !vertical))
        return;
    image = std::move(image).mirrored(horizontal, vertical);
}

int cellFontPixelSize(int fontSize, double scale)
{
    return std::max(1, truncToInt(fontSize * scale));
}

void drawCellWatermark(QPainter *painter, const QString &text, const QString &fontFamily, int fontSize,
                       const QColor &color, int degree, int x1, int y1, int x2, int y2, double scale)
{
    if (!painter || text.isEmpty())
        return;
    painter->save();
    painter->setPen(color);
    QFont font(fontFamily);
    font.setPixelSize(cellFontPixelSize(fontSize, scale));
    painter->setFont(font);
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    painter->translate(x1 + w / 2, y1 + h / 2);
    painter->rotate(-degree);
    painter->drawText(QRect(-w / 2, -h / 2, w, h), Qt::AlignCenter, text);
    painter->restore();
}
