#include "qrcode/qrphotoreader.h"

#include "shell/picturebounds.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

// Texts as UTF-8 std::string.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <string>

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

QRPhotoReader::QRPhotoReader() = default;

QRPhotoReader::~QRPhotoReader() = default;

QString QRPhotoReader::decodeOnce(const QImage &gray, bool thorough)
{
    if (gray.isNull() || gray.format() != QImage::Format_Grayscale8)
        return QString();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(thorough);
    hints.setTryRotate(thorough);
    // The copies are made at the sizes to try: the decoder's own smaller copies would be in vain.
    hints.setTryDownscale(false);
    hints.setMaxNumberOfSymbols(1);
    // The patient code is UTF-8 without a character set mark: no guessing.
    hints.setCharacterSet("UTF-8");
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    try {
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            return QString();
        return QString::fromStdString(result.text());
    } catch (...) {
        return QString();
    }
}

QString QRPhotoReader::decodeAttempts(const QSize &full, const std::function<QImage(const QSize &)> &copyAt)
{
    QImage gray;
    for (const QSize &size : attemptSizes(full)) {
        const QImage copy = copyAt(size);
        if (copy.isNull())
            return QString();
        // The decoder works on luminance; handing it gray pixels saves its own conversion.
        gray = copy.convertToFormat(QImage::Format_Grayscale8);
        const QString text = decodeOnce(gray, false);
        if (!text.isEmpty())
            return text;
    }
    // The quick scan misses some clean codes at some scales: the whole picture, on a sign of a code, gets
    // the thorough one too.
    if (mayShowCode(gray))
        return decodeOnce(gray, true);
    return QString();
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
    return decodeBytes(readPictureBytes(device));
}

std::vector<int> QRPhotoReader::jpegDenominators(const QSize &full)
{
    const int longest = std::max(full.width(), full.height());
    int first = 8;
    while (first > 1 && (longest + first - 1) / first < kFirstSide)
        first /= 2;
    std::vector<int> denominators;
    for (int d = first; d >= 1; d /= 2)
        denominators.push_back(d);
    return denominators;
}

bool QRPhotoReader::mayShowCode(const QImage &gray)
{
    if (gray.format() != QImage::Format_Grayscale8)
        return false;
    constexpr int kTile = 16;
    constexpr int kMinContrast = 40;
    // Light-dark changes per line of a tile, in eighths: a code with modules up to about 5 pixels wide.
    constexpr int kMinChangesEighths = 12;
    const int columns = gray.width() / kTile;
    const int rows = gray.height() / kTile;
    if (columns < 2 || rows < 2)
        return false;
    std::vector<uchar> marked(size_t(columns) * size_t(rows), 0);
    const qsizetype stride = gray.bytesPerLine();
    const uchar *bits = gray.constBits();
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx) {
            const uchar *tile = bits + qsizetype(ty) * kTile * stride + tx * kTile;
            int low = 255, high = 0;
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x) {
                    const int v = tile[y * stride + x];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            if (high - low < kMinContrast)
                continue;
            // Hysteresis about the middle keeps noise from counting as changes.
            const int band = (high - low) / 6;
            const int dark = (high + low) / 2 - band;
            const int light = (high + low) / 2 + band;
            auto changes = [&](int lineStep, int pixelStep) {
                int count = 0;
                for (int line = 0; line < kTile; line += 2) {
                    int state = 0;
                    for (int i = 0; i < kTile; ++i) {
                        const int v = tile[line * lineStep + i * pixelStep];
                        const int now = v <= dark ? -1 : (v >= light ? 1 : state);
                        if (state != 0 && now != state)
                            ++count;
                        state = now;
                    }
                }
                return count;
            };
            const int lines = kTile / 2;
            if (changes(int(stride), 1) * 8 >= kMinChangesEighths * lines
                && changes(1, int(stride)) * 8 >= kMinChangesEighths * lines)
                marked[size_t(ty) * size_t(columns) + size_t(tx)] = 1;
        }
    }
    // A patch: at least four marked tiles within one 4 x 4 block of tiles.
    for (int ty = 0; ty + 1 < rows; ++ty) {
        for (int tx = 0; tx + 1 < columns; ++tx) {
            int count = 0;
            for (int y = ty; y < std::min(rows, ty + 4); ++y)
                for (int x = tx; x < std::min(columns, tx + 4); ++x)
                    count += marked[size_t(y) * size_t(columns) + size_t(x)];
            if (count >= 4)
                return true;
        }
    }
    return false;
}

QString QRPhotoReader::decodeBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const grayJpegReader jpeg(bytes);
    if (jpeg.isValid()) {
        const std::vector<int> denominators = jpegDenominators(jpeg.size());
        for (size_t i = 0; i < denominators.size(); ++i) {
            // Each copy in the reader's own memory, the one before it no longer needed.
            const QImage gray = jpeg.read(denominators[i], m_gray);
            if (gray.isNull()) {
                // Colour models libjpeg gives no gray for (CMYK): Qt's reader knows their conventions.
                if (i == 0)
                    return decodeViaQt(bytes);
                return QString();
            }
            // The larger copies are tried only on a sign of a code: worth the decoder's thorough scan.
            const bool thorough = i > 0;
            const QString text = decodeOnce(gray, thorough);
            if (!text.isEmpty())
                return text;
            if (!mayShowCode(gray))
                return QString();
            // A picture small enough for one copy gets the thorough scan a larger copy would have had.
            if (!thorough && i + 1 == denominators.size())
                return decodeOnce(gray, true);
        }
        return QString();
    }
    return decodeViaQt(bytes);
}

QString QRPhotoReader::decodeViaQt(const QByteArray &bytes)
{
    QSize full;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (!pictureWithinBounds(reader))
            return QString();
        full = reader.size();
    }
    return decodeAttempts(full, [&bytes, &full](const QSize &size) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (size != full)
            reader.setScaledSize(size);
        return reader.read();
    });
}

QString QRPhotoReader::decodeImage(const QImage &image)
{
    if (image.isNull())
        return QString();
    return decodeAttempts(image.size(), [&image](const QSize &size) {
        return size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}
