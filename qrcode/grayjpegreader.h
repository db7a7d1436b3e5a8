// Gray decoding of a JPEG picture held in memory at libjpeg's reduced scales, for looking for codes in
// photographs without widening every pixel to colour. Safe to use on any thread.
#pragma once

#include "shell/picturebounds.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

class grayJpegReader
{
public:
    // Reads the header of bytes (kept shared, not copied).
    explicit grayJpegReader(const QByteArray &bytes);

    // True when bytes start a JPEG whose header libjpeg read, of a size this reader decodes.
    bool isValid() const { return m_size.isValid(); }
    // Stored size in pixels (no EXIF orientation).
    QSize size() const { return m_size; }
    // The size read(denominator) gives: each side divided by denominator, rounded up, as libjpeg scales.
    QSize scaledSize(int denominator) const;

    // The picture decoded at 1/denominator (1, 2, 4 or 8) as Grayscale8 luminance; null when the data is
    // broken before the last row or denominator is not one of those.
    QImage read(int denominator) const;

    // Largest side and number of pixels decoded at all; larger pictures are refused.
    static const int kMaxSide = 30000;
    static const qint64 kMaxPixels = kMaxPicturePixels;

private:
    QByteArray m_bytes;
    QSize m_size;
};
