/*
 * Turns the bytes of a picture file into the JPEG kept in the library. fromFileBytes checks the
 * data, decodes it and encodes the result, stopping with a fault when the check or the decoding
 * fails. decode also settles the pixel format, so encode hands its image to the writer as it is.
 */
#include "photos/library/storablepicture.h"

#include "shell/picturebounds.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A threshold, not a cap: 6000 x 4000 is halved once to 3000 x 2000 and stays above it.
constexpr int kLargestSide = 2000;

// A copy the JPEG writer stores faithfully: gray stays gray, everything else becomes opaque RGB.
QImage storableFormat(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        // The new image's pixels are uninitialised and the painter blends over them, so the white
        // has to be there first.
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return flat;
    }
    if (image.format() == QImage::Format_Indexed8 && image.isGrayscale())
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage storablePicture::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!pictureWithinBounds(reader))
        return QImage();
    const QSize raw = reader.size();
    // Quarter turns either way carry this bit, so it tells when width and height swap.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? raw.transposed() : raw;
    if (raw.isValid() && (upright.width() > kLargestSide || upright.height() > kLargestSide)) {
        // The scaled size applies before the turn: 4032 x 3024 stored sideways stands 3024 x 4032,
        // halves to 1512 x 2016 and is requested as 2016 x 1512.
        const int width = std::max(1, upright.width() / 2);
        const int height = std::max(1, int(std::lround(double(upright.height()) * width / upright.width())));
        // Asking the decoder for the reduced size lets libjpeg scale while decoding.
        reader.setScaledSize(turned ? QSize(height, width) : QSize(width, height));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    return storableFormat(image);
}

QByteArray storablePicture::encode(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    QImageWriter writer(&buffer, "jpg");
    if (!writer.write(image))
        return QByteArray();
    buffer.close();
    return jpeg;
}

storablePicture::Result storablePicture::fromFileBytes(const QByteArray &bytes)
{
    Result result;
    result.fault = bytes.isEmpty() ? pictureFault::Empty : pictureDataFault(bytes);
    if (result.fault != pictureFault::None)
        return result;
    const QImage image = decode(bytes);
    result.decoded = !image.isNull();
    if (!result.decoded) {
        result.fault = pictureFault::Damaged;
        return result;
    }
    // A failed encode leaves jpeg empty with decoded true and no fault, so callers must look at
    // jpeg too.
    result.jpeg = encode(image);
    return result;
}
