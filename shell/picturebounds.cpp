#include "shell/picturebounds.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSize>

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

QByteArray readPictureFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return readPictureBytes(&file);
}

QByteArray readPictureBytes(QIODevice *device)
{
    return pictureFileWithinBounds(device) ? device->readAll() : QByteArray();
}
