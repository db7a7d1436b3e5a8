#include "shell/picturebounds.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QSize>

#include <algorithm>
#include <limits>
#include <vector>

bool pictureSizeAllowed(const QSize &size)
{
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

bool pictureWithinBounds(QImageReader &reader)
{
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "jpg" && format != "png" && format != "bmp")
        return false;
    return pictureSizeAllowed(reader.size());
}

qint64 maxPictureFileBytes(const QSize &size)
{
    if (!pictureSizeAllowed(size))
        return 0;
    return qint64(size.width()) * size.height() * 4 + kPictureFileSlack;
}

bool pictureFileWithinBounds(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    const qint64 start = device->pos();
    QSize size;
    bool within = false;
    {
        QImageReader reader(device);
        reader.setDecideFormatFromContent(true);
        within = pictureWithinBounds(reader);
        if (within)
            size = reader.size();
    }
    if (device->pos() != start && !device->seek(start))
        return false;
    return within && device->size() - start <= maxPictureFileBytes(size);
}

QByteArray readPictureFile(const QString &path, const std::function<void()> &idle)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return readPictureBytes(&file, idle);
}

QByteArray readPictureBytes(QIODevice *device, const std::function<void()> &idle)
{
    if (!pictureFileWithinBounds(device))
        return QByteArray();
    const qint64 size = device->size() - device->pos();
    if (!idle || device->isSequential() || size <= kPictureReadPart)
        return device->readAll();
    QByteArray bytes;
    bytes.reserve(int(std::min<qint64>(size, std::numeric_limits<int>::max())));
    while (!device->atEnd()) {
        const QByteArray part = device->read(kPictureReadPart);
        if (part.isEmpty())
            return device->atEnd() ? bytes : QByteArray();
        bytes += part;
        idle();
    }
    return bytes;
}

namespace pictureReadShelf {

namespace {

QMutex &shelfMutex()
{
    static QMutex mutex;
    return mutex;
}

std::vector<QByteArray> &shelf()
{
    static std::vector<QByteArray> buffers;   // smallest first
    return buffers;
}

// Bytes the shelf keeps; the mutex is held.
qint64 keptLocked()
{
    qint64 kept = 0;
    for (const QByteArray &b : shelf())
        kept += b.capacity();
    return kept;
}

// A kept buffer of at least bytes, or an empty one when none is large enough.
QByteArray takeAtLeast(qint64 bytes)
{
    QMutexLocker lock(&shelfMutex());
    auto &buffers = shelf();
    const auto it = std::find_if(buffers.begin(), buffers.end(),
                                 [bytes](const QByteArray &b) { return b.capacity() >= bytes; });
    if (it == buffers.end())
        return QByteArray();
    QByteArray buffer = std::move(*it);
    buffers.erase(it);
    return buffer;
}

} // namespace

QByteArray read(const QString &path, const std::function<void()> &idle)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !pictureFileWithinBounds(&file))
        return QByteArray();
    const qint64 size = file.size() - file.pos();
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return QByteArray();
    QByteArray bytes = takeAtLeast(size);
    if (bytes.capacity() < size)
        bytes.reserve(int(size));   // reserved, so that resizing keeps the pages
    bytes.resize(int(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, std::min(size - done, kPictureReadPart));
        if (got < 0) {
            giveBack(std::move(bytes));
            return QByteArray();
        }
        if (got == 0)
            break;   // the file became shorter: what it holds now
        done += got;
        if (idle && done < size)
            idle();
    }
    bytes.resize(int(done));
    return bytes;
}

void giveBack(QByteArray &&bytes)
{
    QByteArray buffer = std::move(bytes);
    if (buffer.capacity() <= 0 || buffer.capacity() > kBytes || !buffer.isDetached())
        return;
    QMutexLocker lock(&shelfMutex());
    auto &buffers = shelf();
    buffers.insert(std::upper_bound(buffers.begin(), buffers.end(), buffer,
                                    [](const QByteArray &a, const QByteArray &b) { return a.capacity() < b.capacity(); }),
                   std::move(buffer));
    qint64 kept = keptLocked();
    while (kept > kBytes) {
        kept -= buffers.front().capacity();
        buffers.erase(buffers.begin());
    }
}

qint64 keptBytes()
{
    QMutexLocker lock(&shelfMutex());
    return keptLocked();
}

void forget()
{
    QMutexLocker lock(&shelfMutex());
    shelf().clear();
}

} // namespace pictureReadShelf
