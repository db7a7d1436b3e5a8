#include "shell/imagehelpers.h"

#include <QPixmap>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>

QImage toGray8(const QImage &source)
{
    if (source.isNull())
        return QImage();
    const int w = source.width();
    const int h = source.height();
    QImage gray(w, h, QImage::Format_Indexed8);
    if (gray.isNull())
        return QImage();
    QVector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, i, i);
    gray.setColorTable(palette);

    if (source.format() == QImage::Format_Indexed8) {
        for (int y = 0; y < h; ++y)
            std::memcpy(gray.scanLine(y), source.constScanLine(y), size_t(w));
        return gray;
    }

    QImage wide = source;
    if (wide.format() != QImage::Format_RGB32 && wide.format() != QImage::Format_ARGB32
        && wide.format() != QImage::Format_ARGB32_Premultiplied)
        wide = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(wide.constScanLine(y));
        uchar *out = gray.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) >> 5);
    }
    return gray;
}

namespace {

// One channel's tone: brightness + contrast * v limited to 0..255 and truncated. A factor that is a whole
// percent with a whole brightness is computed exactly in integers, (100 * brightness + percent * v) / 100, as the
// sorting cells tone their saved views; in doubles 0.29 * 100 would give 28.
class toneChannel
{
public:
    toneChannel(double contrast, double brightness)
        : m_contrast(contrast)
        , m_brightness(brightness)
    {
        const double percent = contrast * 100.0;
        const double whole = std::round(percent);
        m_exact = std::abs(percent - whole) < 1e-7 && brightness == std::trunc(brightness)
            && std::abs(whole) <= 1e6 && std::abs(brightness) <= 1e6;
        if (m_exact) {
            m_percent = int(whole);
            m_offset = 100 * int(brightness);
        }
    }

    int operator()(int v) const
    {
        if (m_exact) {
            const long long n = (long long)m_percent * v + m_offset;
            if (n >= 25500)
                return 255;
            if (n <= 0)
                return 0;
            return int(n / 100);
        }
        const double result = m_brightness + m_contrast * v;
        if (result > 255.0)
            return 255;
        if (result < 0.0)
            return 0;
        return int(result);
    }

private:
    double m_contrast;
    double m_brightness;
    bool m_exact = false;
    int m_percent = 0;
    int m_offset = 0;
};

} // namespace

void adjustBrightnessContrast(const QPixmap &source, QPixmap *destination, double contrast, double brightness)
{
    if (!destination)
        return;
    const QImage in = source.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out = destination->toImage().convertToFormat(QImage::Format_ARGB32);
    if (out.isNull())
        return;
    const toneChannel channel(contrast, brightness);
    const int w = std::min(in.width(), out.width());
    const int h = std::min(in.height(), out.height());
    for (int y = 0; y < h; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = qRgba(channel(qRed(src[x])), channel(qGreen(src[x])), channel(qBlue(src[x])), 255);
    }
    *destination = QPixmap::fromImage(out);
}
