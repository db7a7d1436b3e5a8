// Tiny picture files whose decode would take far more memory than a camera's photo: a GIF whose frame is
// larger than the screen its header declares, and JPEG and PNG headers of more than 100 megapixels.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>

namespace hostile {

inline void put16le(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32be(QByteArray &out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
}

// 29 bytes: logical screen 13312 x 90 (what QImageReader::size() reports), one frame of 13312 x 11778.
inline QByteArray gifFrameBeyondScreen()
{
    QByteArray gif("GIF89a");
    put16le(gif, 13312);
    put16le(gif, 90);
    gif.append(char(0)).append(char(0)).append(char(0));   // no global colour table
    gif.append(char(0x2C));
    put16le(gif, 0);
    put16le(gif, 0);
    put16le(gif, 13312);
    put16le(gif, 11778);
    gif.append(char(0));
    gif.append(char(2));                                    // LZW minimum code size
    gif.append(char(2)).append(char(0x44)).append(char(0x01));
    gif.append(char(0));
    gif.append(char(0x3B));
    return gif;
}

// A GIF whose header itself declares more than 100 megapixels (65535 x 2000).
inline QByteArray gifLargeScreen()
{
    QByteArray gif("GIF89a");
    put16le(gif, 65535);
    put16le(gif, 2000);
    gif.append(char(0)).append(char(0)).append(char(0));
    gif.append(char(0x2C));
    put16le(gif, 0);
    put16le(gif, 0);
    put16le(gif, 65535);
    put16le(gif, 2000);
    gif.append(char(0));
    gif.append(char(2)).append(char(2)).append(char(0x44)).append(char(0x01)).append(char(0)).append(char(0x3B));
    return gif;
}

inline QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// Offset of the first marker segment of the given type in a JPEG, -1 when there is none.
inline int jpegSegment(const QByteArray &jpeg, uchar marker)
{
    int at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        if (uchar(jpeg[at + 1]) == marker)
            return at;
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return -1;
}

// A baseline JPEG whose frame header says width x height, cut after the scan header: Qt's reader fills
// the missing rows and hands out a picture of the full size.
inline QByteArray jpegHeaderOnly(int width, int height)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(qRgb(90, 120, 150));
    QByteArray jpeg = jpegOf(small);
    const int sof = jpegSegment(jpeg, 0xC0);
    const int sos = jpegSegment(jpeg, 0xDA);
    if (sof < 0 || sos < 0)
        return QByteArray();
    jpeg[sof + 5] = char((height >> 8) & 0xFF);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char((width >> 8) & 0xFF);
    jpeg[sof + 8] = char(width & 0xFF);
    const int sosLength = uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]);
    jpeg.truncate(sos + 2 + sosLength + 16);
    return jpeg;
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void pngChunk(QByteArray &png, const char *type, const QByteArray &body)
{
    put32be(png, quint32(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    png.append(typed);
    put32be(png, crc32(typed));
}

// A whole, valid 1-bit gray PNG of width x height, all black: a few kilobytes on disk.
inline QByteArray pngBlack(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    put32be(header, quint32(width));
    put32be(header, quint32(height));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    pngChunk(png, "IHDR", header);
    const int row = 1 + (width + 7) / 8;
    const QByteArray raw(row * height, '\0');
    pngChunk(png, "IDAT", qCompress(raw, 9).mid(4));   // qCompress puts the length before the zlib stream
    pngChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace hostile
