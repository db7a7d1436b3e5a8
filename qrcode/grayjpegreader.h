// Gray decoding of a JPEG picture held in memory at libjpeg's reduced scales, for looking for codes in
// photographs without widening every pixel to colour. Safe to use on any thread.
#pragma once

#include "shell/picturebounds.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <vector>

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
    // The same decoded into buffer, which grows to the picture's size and is used as it is when it is large
    // enough, so that pictures decoded one after the other share memory already in use. The picture returned
    // shows buffer's bytes: it is valid until buffer is changed or destroyed, and a copy made of it must not
    // outlive that.
    QImage read(int denominator, std::vector<uchar> &buffer) const;

    // Largest side and number of pixels decoded at all; larger pictures are refused.
    static const int kMaxSide = 30000;
    static const qint64 kMaxPixels = kMaxPicturePixels;

private:
    // Decodes at 1/denominator (one of those read takes) into rows of bytesPerLine at bits; false when the data
    // is broken before the last row.
    bool decodeInto(int denominator, uchar *bits, qsizetype bytesPerLine) const;

    QByteArray m_bytes;
    QSize m_size;
};
