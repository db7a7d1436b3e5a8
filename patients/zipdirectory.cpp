/*
 * Finds a zip file's end record in its last bytes, reads from it where the central directory lies,
 * then steps through the directory header by header, failing at the first one that does not fit.
 */
#include "patients/zipdirectory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

namespace {

// Zip numbers are little-endian; uchar keeps bytes from 0x80 up from being sign-extended.
quint32 u16(const char *p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

quint32 u32(const char *p)
{
    return u16(p) | u16(p + 2) << 16;
}

} // namespace

bool zipDirectoryFits(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // The end record has 22 fixed bytes and a comment of at most 65535, so it must start within
    // this tail.
    const qint64 tailSize = std::min<qint64>(size, 22 + 0xFFFF);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    const int record = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (record < 0 || record + 22 > tail.size())
        return false;
    const char *e = tail.constData() + record;
    const quint32 entries = u16(e + 10);
    const quint32 directorySize = u32(e + 12);
    const quint32 directoryOffset = u32(e + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu)
        return true;
    // size - tailSize + record is the end record's position in the file.
    if (qint64(directoryOffset) + directorySize > size - tailSize + record || !file.seek(directoryOffset))
        return false;
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != qint64(directorySize))
        return false;
    qint64 at = 0;
    for (quint32 i = 0; i < entries; ++i) {
        const char *h = directory.constData() + at;
        if (at + 46 > directory.size() || u32(h) != 0x02014B50u)
            return false;
        // A header has 46 fixed bytes; with a name of 10, an extra field of 4 and no comment, the
        // next starts 60 further on.
        at += 46 + qint64(u16(h + 28)) + u16(h + 30) + u16(h + 32);
        if (at > directory.size())
            return false;
    }
    return true;
}
