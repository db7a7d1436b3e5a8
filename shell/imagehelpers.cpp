#include "shell/imagehelpers.h"

#include <QPixmap>
#include <QVector>

#include <algorithm>
#include <cstring>

QImage toGray8(const QImage &source)
{
    if (source.isNull())
        return QImage();
    const int w = source.width();
    const int h = source.height();
    QImage gray(w, h, QImage::Format_Indexed8);
    if (gray.isNull())
        return QImage();
    QVector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, i, i);
    gray.setColorTable(palette);

    if (source.format() == QImage::Format_Indexed8) {
        for (int y = 0; y < h; ++y)
            std::memcpy(gray.scanLine(y), source.constScanLine(y), size_t(w));
        return gray;
    }

    QImage wide = source;
    if (wide.format() != QImage::Format_RGB32 && wide.format() != QImage::Format_ARGB32
        && wide.format() != QImage::Format_ARGB32_Premultiplied)
        wide = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(wide.constScanLine(y));
        uchar *out = gray.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) >> 5);
    }
    return gray;
}

static int adjustChannel(int v, double contrast, double brightness)
{
    const double result = brightness + contrast * v;
    if (result > 255.0)
        return 255;
    if (result < 0.0)
        return 0;
    return int(result);
}

void adjustBrightnessContrast(const QPixmap &source, QPixmap *destination, double contrast, double brightness)
{
    if (!destination)
        return;
    const QImage in = source.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out = destination->toImage().convertToFormat(QImage::Format_ARGB32);
    if (out.isNull())
        return;
    const int w = std::min(in.width(), out.width());
    const int h = std::min(in.height(), out.height());
    for (int y = 0; y < h; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            dst[x] = qRgba(adjustChannel(qRed(src[x]), contrast, brightness),
                           adjustChannel(qGreen(src[x]), contrast, brightness),
                           adjustChannel(qBlue(src[x]), contrast, brightness), 255);
        }
    }
    *destination = QPixmap::fromImage(out);
}
