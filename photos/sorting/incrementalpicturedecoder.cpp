/*
 * Decodes a picture in short steps so that the caller can do other work between them. The first
 * step, or an earlier question about the size, opens the file and picks a route: colour and grey
 * JPEGs go through libjpeg in bands of rows, everything else through QImageReader in one go. A
 * JPEG that libjpeg fails on at a later stage is read again whole by QImageReader. The picture is
 * handed out only once the work is done, and a null one then means failure.
 */
#include "photos/sorting/incrementalpicturedecoder.h"

#include "shell/jpegerrors.h"
#include "shell/picturebounds.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSysInfo>

#include <cstdlib>

namespace {

// The calls into libjpeg that may fail jump back to these functions' setjmp; nothing with a destructor lives in
// them, so the jump skips no clean-up.

bool readHeader(jpeg_decompress_struct *info, jpegErrorManager *err, const uchar *data, unsigned long size)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(info, data, size);
    // Must precede jpeg_read_header: the ICC profile travels in APP2 markers, which libjpeg drops
    // unless told to keep them.
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(info, TRUE);
    return true;
}

// The profile is allocated by libjpeg with malloc and passes to the caller, who frees it; it stays
// null when there is none.
bool readIccProfile(jpeg_decompress_struct *info, jpegErrorManager *err, JOCTET **icc, unsigned int *length)
{
    *icc = nullptr;
    *length = 0;
    if (setjmp(err->jump))
        return false;
    return jpeg_read_icc_profile(info, icc, length);
}

bool startDecompress(jpeg_decompress_struct *info, jpegErrorManager *err)
{
    if (setjmp(err->jump))
        return false;
    return jpeg_start_decompress(info);
}

// Reads rows into the picture until maxRows more rows were read or the picture is complete; -1 on a failure.
int readRows(jpeg_decompress_struct *info, jpegErrorManager *err, uchar *bits, qsizetype bytesPerLine, int maxRows)
{
    if (setjmp(err->jump))
        return -1;
    int read = 0;
    while (read < maxRows && info->output_scanline < info->output_height) {
        // output_scanline is libjpeg's own count of finished rows, so each call resumes where the
        // last one stopped.
        JSAMPROW row = bits + qsizetype(info->output_scanline) * bytesPerLine;
        read += int(jpeg_read_scanlines(info, &row, 1));
    }
    return read;
}

bool finishDecompress(jpeg_decompress_struct *info, jpegErrorManager *err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_finish_decompress(info);
    return true;
}

// Rows decoded between two looks at the clock: a picture of 4000 rows takes 250 bands.
const int kBandRows = 16;

} // namespace

// While now is Reading, created tells the route after open(): true means libjpeg holds the file,
// false means it is to be read whole. started follows once the picture's memory exists and rows
// can be read.
struct incrementalPictureDecoder::state
{
    enum phase { Reading, Done };

    QString path;
    QByteArray data;
    jpeg_decompress_struct info {};
    jpegErrorManager err {};
    bool opened = false;
    bool created = false;
    bool started = false;
    phase now = Reading;
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    QImage image;

    ~state() { destroy(); }

    void destroy()
    {
        if (created)
            jpeg_destroy_decompress(&info);
        created = false;
        started = false;
        // Released after the decompressor, which reads straight from these bytes without a copy of
        // its own.
        data = QByteArray();
    }

    // The file through QImageReader, whole: the path for every picture libjpeg does not read here.
    void readWhole()
    {
        destroy();
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        image = pictureWithinBounds(reader) ? reader.read() : QImage();
        if (!image.isNull())
            size = image.size();
        now = Done;
    }

    void open()
    {
        if (opened)
            return;
        opened = true;
        QFile file(path);
        // peek leaves the read position at the start, so the whole file can still be read from
        // this device.
        const QByteArray start = file.open(QIODevice::ReadOnly) ? file.peek(4) : QByteArray();
        const bool jpeg = start.size() > 3 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8
            && uchar(start[2]) == 0xFF;
        if (jpeg) {
            data = readPictureBytes(&file);
            if (data.isEmpty()) {   // beyond the bounds, or far larger than its picture
                now = Done;
                return;
            }
        }
        if (!jpeg) {
            if (start.isEmpty()) {
                now = Done;
                return;
            }
            QImageReader reader(path);
            reader.setDecideFormatFromContent(true);
            if (!pictureWithinBounds(reader)) {
                now = Done;
                return;
            }
            size = reader.size();
            return;   // read whole on the first step
        }
        // The error handler has to be in place before the create call, which already reports
        // through it.
        info.err = jpegErrors(&err);
        jpeg_create_decompress(&info);
        created = true;
        if (!readHeader(&info, &err, reinterpret_cast<const uchar *>(data.constData()),
                        static_cast<unsigned long>(data.size()))) {
            readWhole();
            return;
        }
        // Checked from the header alone, before memory for the pixels is taken.
        if (!pictureSizeAllowed(QSize(int(info.image_width), int(info.image_height)))) {
            destroy();
            now = Done;
            return;
        }
        if (info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
            // Format_RGB32 is a native 32-bit value, so its bytes lie as B, G, R, X on
            // little-endian machines and X, R, G, B on big-endian ones.
            info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
            format = QImage::Format_RGB32;
        } else if (info.num_components == 1) {
            info.out_color_space = JCS_GRAYSCALE;
            format = QImage::Format_Grayscale8;
        } else {
            // CMYK and the like: Qt's reader knows their conventions.
            size = QSize(int(info.image_width), int(info.image_height));
            // Clearing created here is what sends the next step to readWhole().
            destroy();
            return;
        }
        size = QSize(int(info.image_width), int(info.image_height));
    }

    void begin()
    {
        // The picture is allocated from the header's size, so rows of another size would not fit
        // it.
        if (!startDecompress(&info, &err) || int(info.output_width) != size.width()
            || int(info.output_height) != size.height()) {
            readWhole();
            return;
        }
        image = QImage(size, format);
        if (image.isNull()) {   // out of memory
            destroy();
            now = Done;
            return;
        }
        JOCTET *icc = nullptr;
        unsigned int length = 0;
        if (readIccProfile(&info, &err, &icc, &length) && icc) {
            image.setColorSpace(QColorSpace::fromIccProfile(
                QByteArray(reinterpret_cast<const char *>(icc), int(length))));
        }
        // The colour space was built from a copy of the profile; freeing null is harmless when
        // there was none.
        std::free(icc);
        started = true;
    }

    void readBand(int rows)
    {
        const int read = readRows(&info, &err, image.bits(), image.bytesPerLine(), rows);
        if (read < 0) {
            // Drops the partial picture first, so that two full pictures are not held at once.
            image = QImage();
            readWhole();
            return;
        }
        if (info.output_scanline >= info.output_height) {
            // A fault after the last row (a second frame header, say) fails the file as Qt's reader does.
            if (!finishDecompress(&info, &err)) {
                image = QImage();
                readWhole();
                return;
            }
            destroy();
            now = Done;
        }
    }
};

incrementalPictureDecoder::incrementalPictureDecoder(const QString &path)
    : d(std::make_unique<state>())
{
    d->path = path;
}

incrementalPictureDecoder::~incrementalPictureDecoder() = default;

// The budget is looked at after each band only: even a budget of 0 reads up to 16 rows, so
// repeated calls come to an end. Opening, starting and a whole read are not cut short by it.
bool incrementalPictureDecoder::step(int budgetMs)
{
    QElapsedTimer timer;
    timer.start();
    d->open();
    while (d->now != state::Done) {
        if (!d->created) {
            d->readWhole();
            break;
        }
        if (!d->started) {
            d->begin();
            continue;
        }
        d->readBand(kBandRows);
        if (timer.elapsed() >= budgetMs)
            break;
    }
    return d->now == state::Done;
}

bool incrementalPictureDecoder::finish()
{
    // 1 << 30 ms is about 12 days, so in practice a single step runs to the end.
    while (!step(1 << 30)) {
    }
    return !d->image.isNull();
}

bool incrementalPictureDecoder::isDone() const
{
    return d->now == state::Done;
}

QImage incrementalPictureDecoder::image() const
{
    return d->now == state::Done ? d->image : QImage();
}

// Opens the file on the first call, so it can be asked before any step; invalid when the file
// could not be opened or was refused.
QSize incrementalPictureDecoder::size() const
{
    d->open();
    return d->size;
}

qint64 incrementalPictureDecoder::expectedBytes() const
{
    d->open();
    if (!d->size.isValid())
        return 0;
    // Other formats count as 4 bytes a pixel, an estimate for those read whole: 4000 x 3000 gives
    // 48,000,000 bytes, or 12,000,000 in grey.
    const int depth = d->format == QImage::Format_Grayscale8 ? 1 : 4;
    return qint64(d->size.width()) * d->size.height() * depth;
}

const QString &incrementalPictureDecoder::path() const
{
    return d->path;
}
