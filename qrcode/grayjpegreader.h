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

    // Memory kept from one picture to the next by a reader of many: the gray rows and, for a JPEG whose
    // coefficients libjpeg must hold for the whole picture (progressive, or its components in scans of their
    // own), those coefficients. It grows to the largest picture read into it and keeps that; one thread at a time.
    class keptMemory
    {
    public:
        keptMemory();
        ~keptMemory();
        keptMemory(const keptMemory &) = delete;
        keptMemory &operator=(const keptMemory &) = delete;

        struct block;   // one 8 x 8 block of coefficients, as libjpeg lays it out

        // Bytes held now.
        qint64 bytes() const;
        // The gray rows of the last picture read into it.
        const uchar *pixels() const { return m_pixels.data(); }

    private:
        friend class grayJpegReader;

        std::vector<uchar> m_pixels;
        std::vector<block> m_blocks;
    };

    // The same decoded into memory, which is used as it is when it is large enough, so that pictures decoded one
    // after the other use pages already in use. The picture returned shows memory's rows: it is valid until the
    // next read into memory or memory's end, and a copy made of it must not outlive that.
    QImage read(int denominator, keptMemory &memory) const;

    // Largest side and number of pixels decoded at all; larger pictures are refused.
    static const int kMaxSide = 30000;
    static const qint64 kMaxPixels = kMaxPicturePixels;

private:
    // Decodes at 1/denominator (one of those read takes) into rows of bytesPerLine at bits, the coefficients of a
    // whole picture in blocks when given; false when the data is broken before the last row.
    bool decodeInto(int denominator, uchar *bits, qsizetype bytesPerLine, std::vector<keptMemory::block> *blocks) const;

    QByteArray m_bytes;
    QSize m_size;
};
