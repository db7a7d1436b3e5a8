/*
 * Turns a picture into an 8-bit indexed one whose index is its gray level: the rows of an indexed
 * source are copied as they are, other formats are read as 32-bit pixels and weighted.
 */
#include "shell/imagehelpers.h"


#include <QVector>

#include <algorithm>
#include <cmath>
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
        // Copied row by row, w bytes each, because scan lines are padded to a multiple of four
        // bytes.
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
        // The weights add up to 32, so shifting by 5 divides by their sum: white stays 255, pure
        // red gives 11 * 255 >> 5 = 87.
        for (int x = 0; x < w; ++x)
            out[x] = uchar((11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) >> 5);
    }
    return gray;
}
