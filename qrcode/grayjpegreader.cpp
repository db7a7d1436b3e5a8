#include "qrcode/grayjpegreader.h"

#include "shell/jpegerrors.h"

#include <new>

namespace {

bool looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Nothing with a destructor lives in the functions that call setjmp, so a jump skips no clean-up.

bool readHeader(jpeg_decompress_struct *info, jpegErrorManager *err, const QByteArray &bytes)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    return true;
}

bool decodeRows(jpeg_decompress_struct *info, jpegErrorManager *err, uchar *bits, qsizetype bytesPerLine, int width,
                int height)
{
    if (setjmp(err->jump))
        return false;
    if (!jpeg_start_decompress(info) || int(info->output_width) != width || int(info->output_height) != height
        || info->output_components != 1)
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = bits + qsizetype(info->output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

grayJpegReader::grayJpegReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (!looksLikeJpeg(m_bytes))
        return;
    jpeg_decompress_struct info {};
    jpegErrorManager err {};
    info.err = jpegErrors(&err);
    jpeg_create_decompress(&info);
    if (readHeader(&info, &err, m_bytes)) {
        const qint64 width = info.image_width;
        const qint64 height = info.image_height;
        if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels)
            m_size = QSize(int(width), int(height));
    }
    jpeg_destroy_decompress(&info);
}

QSize grayJpegReader::scaledSize(int denominator) const
{
    if (!isValid() || denominator < 1)
        return QSize();
    return QSize((m_size.width() + denominator - 1) / denominator, (m_size.height() + denominator - 1) / denominator);
}

bool grayJpegReader::decodeInto(int denominator, uchar *bits, qsizetype bytesPerLine) const
{
    const QSize size = scaledSize(denominator);
    jpeg_decompress_struct info {};
    jpegErrorManager err {};
    info.err = jpegErrors(&err);
    jpeg_create_decompress(&info);
    bool ok = readHeader(&info, &err, m_bytes);
    if (ok) {
        info.out_color_space = JCS_GRAYSCALE;
        info.scale_num = 1;
        info.scale_denom = unsigned(denominator);
        info.dct_method = JDCT_ISLOW;
        ok = decodeRows(&info, &err, bits, bytesPerLine, size.width(), size.height());
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

QImage grayJpegReader::read(int denominator) const
{
    if (!isValid() || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8))
        return QImage();
    QImage image(scaledSize(denominator), QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    return decodeInto(denominator, image.bits(), image.bytesPerLine()) ? image : QImage();
}

QImage grayJpegReader::read(int denominator, std::vector<uchar> &buffer) const
{
    if (!isValid() || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8))
        return QImage();
    const QSize size = scaledSize(denominator);
    // Rows padded to four bytes, as QImage lays out a picture of its own.
    const qsizetype bytesPerLine = (qsizetype(size.width()) + 3) & ~qsizetype(3);
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    if (buffer.size() < bytes) {
        try {
            buffer.resize(bytes);
        } catch (const std::bad_alloc &) {
            return QImage();
        }
    }
    if (!decodeInto(denominator, buffer.data(), bytesPerLine))
        return QImage();
    return QImage(buffer.data(), size.width(), size.height(), int(bytesPerLine), QImage::Format_Grayscale8);
}
