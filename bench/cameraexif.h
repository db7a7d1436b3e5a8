// The EXIF block a camera writes into its photos, for the benchmarks' generated shoots.
#pragma once

#include <QByteArray>

namespace benchExif {

inline void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
inline void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xFFFF)); put16(b, quint16(v >> 16)); }

// APP1 segment with IFD0 (Orientation, Exif pointer) and the Exif IFD (DateTimeOriginal), little-endian.
inline QByteArray exifSegment(const QByteArray &dateTime, quint16 orientation)
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    put16(tiff, 2);                                  // IFD0 at 8: 2 entries, 12 bytes each, next 0
    put16(tiff, 0x0112); put16(tiff, 3); put32(tiff, 1); put16(tiff, orientation); put16(tiff, 0);
    const quint32 exifIfd = 8 + 2 + 2 * 12 + 4;
    put16(tiff, 0x8769); put16(tiff, 4); put32(tiff, 1); put32(tiff, exifIfd);
    put32(tiff, 0);
    const quint32 text = exifIfd + 2 + 12 + 4;
    put16(tiff, 1);
    put16(tiff, 0x9003); put16(tiff, 2); put32(tiff, 20); put32(tiff, text);
    put32(tiff, 0);
    tiff.append(dateTime.left(19)).append('\0');
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const int length = body.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + body;
}

// jpeg with the segment right after its start marker, where cameras put it.
inline QByteArray withExif(const QByteArray &jpeg, const QByteArray &dateTime, quint16 orientation)
{
    return jpeg.left(2) + exifSegment(dateTime, orientation) + jpeg.mid(2);
}

} // namespace benchExif
