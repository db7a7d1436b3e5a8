#include "shell/picturebounds.h"

#include <QByteArray>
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
