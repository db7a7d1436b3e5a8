#include "shell/picturebounds.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <limits>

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
