/*
 * Judges a picture by its header and reads the whole file only when that passes. pictureFileFault
 * does the judging and puts the device back where it was, which both reading paths rely on, as
 * they read on from there. The shelf is one list of buffers for the whole process, sorted by
 * capacity behind one mutex: a read takes a buffer out, and the caller hands it back with
 * giveBack. jpegHeaderSize works apart from this, on bytes already in memory.
 */
#include "shell/picturebounds.h"

#include "shell/exifinfo.h"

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
    // Widened before multiplying: 50000 x 50000 overflows an int. The limit itself passes, so
    // 10000 x 10000 is allowed.
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

namespace {

bool isTakenFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "png" || format == "bmp";
}

} // namespace

// Steps from marker to marker until the scan starts. size and turned are written only on success;
// size is the frame's own, not swapped when turned, and not yet checked against kMaxPicturePixels.
bool jpegHeaderSize(const QByteArray &head, QSize &size, bool &turned)
{
    const auto *b = reinterpret_cast<const uchar *>(head.constData());
    const size_t n = size_t(head.size());
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    QSize frame;
    for (size_t pos = 2; pos + 4 <= n;) {
        if (b[pos] != 0xFF)
            return false;
        const uchar marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;   // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;   // no length
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9)
            return false;
        if (marker == 0xDA) {
            // Every segment before the scan was seen: the reader takes the orientation from the first APP1.
            if (!frame.isValid())
                return false;
            exif_info exif;
            // Orientations 5 to 8 swap width and height, 1 to 4 keep them. EXIF that is absent or
            // does not parse counts as not turned.
            turned = exif.parseJpegHead(b, n) == exif_info::PARSE_EXIF_SUCCESS && exif.Orientation >= 5
                     && exif.Orientation <= 8;
            size = frame;
            return true;
        }
        // The length counts its own two bytes but not the marker: 00 11 is 17, so the next marker
        // stands at pos + 19.
        const size_t length = (size_t(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return false;
        // C4, C8 and CC lie in the range of the frame markers but start no frame.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Frames other than baseline, extended and progressive are left to the reader, as is a second one.
            if (marker > 0xC2 || frame.isValid() || length < 8 || b[pos + 4] != 8)
                return false;
            // Height comes before width: bytes 0B D0 0F C0 give 3024 high and 4032 wide. The
            // length of at least 8 tested above keeps these reads, up to pos + 9, within head.
            const int height = (b[pos + 5] << 8) | b[pos + 6];
            const int width = (b[pos + 7] << 8) | b[pos + 8];
            const int components = b[pos + 9];
            if (width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4)
                || length < 8 + 3 * size_t(components))
                return false;
            frame = QSize(width, height);
        }
        pos += 2 + length;
    }
    return false;
}

bool pictureWithinBounds(QImageReader &reader)
{
    if (!isTakenFormat(reader.format()))
        return false;
    return pictureSizeAllowed(reader.size());
}

qint64 maxPictureFileBytes(const QSize &size)
{
    if (!pictureSizeAllowed(size))
        return 0;
    // For 4000 x 3000 pixels this is 48,000,000 + 67,108,864 = 115,108,864 bytes.
    return qint64(size.width()) * size.height() * 4 + kPictureFileSlack;
}

bool pictureFileWithinBounds(QIODevice *device)
{
    return pictureFileFault(device) == pictureFault::None;
}

pictureFault pictureFileFault(QIODevice *device)
{
    // A sequential device has no position to go back to after the header is read.
    if (!device || !device->isReadable() || device->isSequential())
        return pictureFault::Unreadable;
    const qint64 start = device->pos();
    if (device->size() - start <= 0)
        return pictureFault::Empty;
    QByteArray format;
    QSize size;
    {
        QImageReader reader(device);
        // A PNG named .jpg is judged as the PNG it is.
        reader.setDecideFormatFromContent(true);
        format = reader.format();
        if (isTakenFormat(format))
            size = reader.size();
    }
    if (device->pos() != start && !device->seek(start))
        return pictureFault::Unreadable;
    if (format.isEmpty())
        return pictureFault::NotPicture;
    // Must come before the size test: size is left invalid for these formats, so a GIF would
    // otherwise be reported as Damaged.
    if (!isTakenFormat(format))
        return pictureFault::Unsupported;
    // Must come before pictureSizeAllowed, which also refuses an invalid size and would turn this
    // into TooManyPixels.
    if (!size.isValid() || size.isEmpty())
        return pictureFault::Damaged;
    if (!pictureSizeAllowed(size))
        return pictureFault::TooManyPixels;
    if (device->size() - start > maxPictureFileBytes(size))
        return pictureFault::FarTooLarge;
    return pictureFault::None;
}

QByteArray readPictureFile(const QString &path, const std::function<void()> &idle, pictureFault *fault)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (fault)
            *fault = pictureFault::Unreadable;
        return QByteArray();
    }
    return readPictureBytes(&file, idle, fault);
}

QByteArray readPictureBytes(QIODevice *device, const std::function<void()> &idle, pictureFault *fault)
{
    pictureFault local = pictureFault::None;
    pictureFault &why = fault ? *fault : local;
    why = pictureFileFault(device);
    if (why != pictureFault::None)
        return QByteArray();
    const qint64 size = device->size() - device->pos();
    QByteArray bytes;
    // A file of one part or less is read in one go, without a turn of idle.
    if (!idle || size <= kPictureReadPart) {
        bytes = device->readAll();
    } else {
        bytes.reserve(int(std::min<qint64>(size, std::numeric_limits<int>::max())));
        while (!device->atEnd()) {
            const QByteArray part = device->read(kPictureReadPart);
            // Nothing read before the end is a failed read: the parts so far are dropped, so that
            // half a file is not returned as a picture.
            if (part.isEmpty()) {
                if (!device->atEnd())
                    bytes.clear();
                break;
            }
            bytes += part;
            idle();
        }
    }
    // A file that became empty since its header was read, or whose read failed.
    if (bytes.isEmpty())
        why = pictureFault::Unreadable;
    return bytes;
}

namespace pictureReadShelf {

namespace {

QMutex &shelfMutex()
{
    static QMutex mutex;
    return mutex;
}

// Touch it only with shelfMutex held, and keep the order by capacity: takeAtLeast and giveBack
// both depend on it.
std::vector<QByteArray> &shelf()
{
    static std::vector<QByteArray> buffers;   // smallest first
    return buffers;
}

// Bytes the shelf keeps; the mutex is held.
qint64 keptLocked()
{
    // Counts capacity, not size, since the whole allocation stays in memory.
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
    // With the smallest first, the first match is the tightest fit, which leaves larger buffers
    // for larger files.
    const auto it = std::find_if(buffers.begin(), buffers.end(),
                                 [bytes](const QByteArray &b) { return b.capacity() >= bytes; });
    if (it == buffers.end())
        return QByteArray();
    // Taken off the shelf under the lock, so two threads cannot get the same buffer.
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
    // Cuts off what this read did not fill, which may be bytes of an earlier picture in a reused
    // buffer.
    bytes.resize(int(done));
    return bytes;
}

void giveBack(QByteArray &&bytes)
{
    // Moved out first, so the caller's array gives up its buffer even when the shelf refuses it.
    QByteArray buffer = std::move(bytes);
    if (buffer.capacity() <= 0 || buffer.capacity() > kBytes || !buffer.isDetached())
        return;
    QMutexLocker lock(&shelfMutex());
    auto &buffers = shelf();
    buffers.insert(std::upper_bound(buffers.begin(), buffers.end(), buffer,
                                    [](const QByteArray &a, const QByteArray &b) { return a.capacity() < b.capacity(); }),
                   std::move(buffer));
    qint64 kept = keptLocked();
    // Drops from the small end, possibly the buffer just added: 10, 20 and 25 MiB make 55, so the
    // 10 goes and 45 stay. The last one left always fits, as none above kBytes gets in.
    while (kept > kBytes) {
        kept -= buffers.front().capacity();
        buffers.erase(buffers.begin());
    }
}

qint64 keptBytes()
{
    // The mutex is not recursive, so code that already holds it must call keptLocked instead.
    QMutexLocker lock(&shelfMutex());
    return keptLocked();
}

void forget()
{
    QMutexLocker lock(&shelfMutex());
    // Buffers out with a reader are not affected and may still be given back later.
    shelf().clear();
}

} // namespace pictureReadShelf
