#include "qrcode/qrphotoreader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <QZXing.h>

const int QRPhotoReader::kSteps[] = {1024, 2048};
const int QRPhotoReader::kStepCount = int(sizeof(kSteps) / sizeof(kSteps[0]));

namespace {

QSize reducedSize(const QSize &size, int longest)
{
    if (size.width() <= longest && size.height() <= longest)
        return size;
    return size.scaled(longest, longest, Qt::KeepAspectRatio);
}

} // namespace

std::vector<QSize> QRPhotoReader::attemptSizes(const QSize &full)
{
    std::vector<QSize> sizes;
    for (int i = 0; i < kStepCount; ++i) {
        const QSize size = reducedSize(full, kSteps[i]);
        if (!sizes.empty() && sizes.back() == size)
            break;
        sizes.push_back(size);
    }
    // Small codes blurred away in every reduced copy may still be read in the picture itself.
    if (sizes.back() != full)
        sizes.push_back(full);
    return sizes;
}

QRPhotoReader::QRPhotoReader()
    : m_decoder(new QZXing(QZXing::DecoderFormat_QR_CODE))
{
}

QRPhotoReader::~QRPhotoReader() = default;

QString QRPhotoReader::decodeOnce(const QImage &image)
{
    if (image.isNull())
        return QString();
    // The decoder works on luminance; handing it gray pixels saves its own conversion.
    return m_decoder->decodeImage(image.convertToFormat(QImage::Format_Grayscale8), -1, -1, false);
}

bool QRPhotoReader::isPictureHeader(QIODevice *device)
{
    if (!device || !device->isReadable())
        return false;
    const qint64 start = device->pos();
    bool picture = false;
    {
        QImageReader reader(device);
        picture = reader.canRead();
    }
    if (!device->isSequential() && device->pos() != start)
        device->seek(start);
    return picture;
}

QString QRPhotoReader::decodeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return decodeDevice(&file);
}

QString QRPhotoReader::decodeDevice(QIODevice *device)
{
    // Videos and other large files of a shoot folder are never loaded whole.
    if (!isPictureHeader(device))
        return QString();
    return decodeBytes(device->readAll());
}

QString QRPhotoReader::decodeBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    QSize full;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        full = reader.size();
        if (!full.isValid()) {
            // Formats that do not tell their size up front: decode the whole picture.
            buffer.seek(0);
            QImageReader whole(&buffer);
            return decodeImage(whole.read());
        }
    }
    for (const QSize &size : attemptSizes(full)) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (size != full)
            reader.setScaledSize(size);
        const QImage image = reader.read();
        if (image.isNull())
            return QString();
        const QString text = decodeOnce(image);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString QRPhotoReader::decodeImage(const QImage &image)
{
    if (image.isNull())
        return QString();
    for (const QSize &size : attemptSizes(image.size())) {
        const QString text = decodeOnce(size == image.size() ? image
                                                             : image.scaled(size, Qt::IgnoreAspectRatio,
                                                                            Qt::SmoothTransformation));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}
