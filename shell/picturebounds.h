// The bound on every picture a photo reader decodes: no more pixels than a camera makes, only formats whose
// decoder keeps to the size their header gives, and no file far larger than the picture its header declares.
#pragma once

#include "shell/picturefault.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QIODevice;
class QImageReader;
class QSize;
class QString;

// Pixels of the largest picture any reader decodes (cameras make fewer).
constexpr qint64 kMaxPicturePixels = 100LL * 1000 * 1000;
// Bytes a picture file may hold besides four bytes a pixel: EXIF, previews, a clip a phone appends.
constexpr qint64 kPictureFileSlack = 64LL * 1024 * 1024;
// Largest file any picture may come in: the largest picture at four bytes a pixel, with the slack.
constexpr qint64 kMaxPictureFileBytes = kMaxPicturePixels * 4 + kPictureFileSlack;

// True for a valid size of at most kMaxPicturePixels pixels.
bool pictureSizeAllowed(const QSize &size);

// True when the reader's picture may be decoded: its content is JPEG, PNG or BMP, whose decoders allocate the
// size their header gives (a GIF frame, for one, may be far larger than the screen its header declares), and
// that size is allowed. Reads the header only; read() still works afterwards.
bool pictureWithinBounds(QImageReader &reader);

// Bytes of a picture file's start read for its header by jpegHeaderSize's callers: a camera's EXIF block fits.
constexpr qint64 kPictureHeadBytes = 64 * 1024;

// The size a JPEG's frame header declares, and whether its EXIF orientation turns it by a quarter, from the
// file's first bytes (head), read without a QImageReader: making a reader takes a lock of the whole process, so
// that measuring many photos on several threads would run one at a time. True only for what the reader would
// give the same: every segment up to the scan within head, one baseline, extended or progressive frame of 8 bits
// and 1, 3 or 4 components. False otherwise (another format, a header not within head, a damaged one): the
// caller asks the reader.
bool jpegHeaderSize(const QByteArray &head, QSize &size, bool &turned);

// Largest file a picture of size (in pixels) may come in: four bytes a pixel plus kPictureFileSlack.
qint64 maxPictureFileBytes(const QSize &size);

// True when device (a file, open for reading, at the picture's start) holds a picture within bounds and is no
// larger than maxPictureFileBytes of its size. Reads the header only and goes back to where it was.
bool pictureFileWithinBounds(QIODevice *device);
// The same with why not: pictureFault::None when within bounds; Empty, NotPicture, Unsupported, Damaged (a
// header that does not read), TooManyPixels or FarTooLarge otherwise.
pictureFault pictureFileFault(QIODevice *device);

// The bytes of the picture file at path, or of device from where it is, when pictureFileWithinBounds; empty
// otherwise, with no more than the header read. The one way an outside picture's bytes are read whole. idle,
// when given, runs between parts of kPictureReadPart bytes: a photo read from a busy disk does not hold up a
// window for the whole file. Empty when a read fails. fault, when given, says why the result is empty (None
// with the bytes; Unreadable for a file that cannot be opened or read).
QByteArray readPictureFile(const QString &path, const std::function<void()> &idle = {}, pictureFault *fault = nullptr);
QByteArray readPictureBytes(QIODevice *device, const std::function<void()> &idle = {}, pictureFault *fault = nullptr);

// The part of a picture file read between two turns of the caller's idle.
constexpr qint64 kPictureReadPart = 512 * 1024;

// Buffers for picture files read on the calling thread and decoded on the pixel pool. A buffer given back keeps
// its pages, so that the next read copies into memory already mapped: a fresh allocation is faulted in page by
// page, and with the pool's threads faulting theirs at the same time a 3 MB read takes ten times as long.
// Thread-safe; at most kBytes are kept, the smallest buffers first to go.
namespace pictureReadShelf {

constexpr qint64 kBytes = 48LL * 1024 * 1024;

// readPictureFile(path, idle), into a kept buffer large enough when there is one.
QByteArray read(const QString &path, const std::function<void()> &idle = {});
// Keeps bytes, which nobody else holds, for a later read; a buffer shared or larger than kBytes is dropped.
void giveBack(QByteArray &&bytes);
// Bytes kept now; forget() drops them.
qint64 keptBytes();
void forget();

} // namespace pictureReadShelf
