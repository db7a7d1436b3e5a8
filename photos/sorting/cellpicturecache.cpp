#include "photos/sorting/cellpicturecache.h"

#include "photos/sorting/celladjustments.h"
#include "photos/sorting/incrementalpicturedecoder.h"
#include "platform/platform.h"
#include "shell/picturebounds.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>

namespace {

const int kWhole = 8;         // eighths of a picture's size in a whole decode
const int kMaxHeaders = 256;  // sizes kept of pictures not decoded

struct fileStamp
{
    qint64 stamp = 0;
    qint64 size = 0;
    bool operator==(const fileStamp &o) const { return stamp == o.stamp && size == o.size; }
};

struct entry
{
    QString path;
    fileStamp file;
    QSize fullSize;
    int eighths = kWhole;   // decoded at eighths / 8 of fullSize; 0 for a header-only entry
    QImage image;
};

struct pending
{
    fileStamp file;
    qint64 bytes = 0;   // of the decoded picture, from the file's header
    std::unique_ptr<incrementalPictureDecoder> decoder;
    bool started = false;   // the decoder holds the picture being decoded
};

std::list<entry> &entries()
{
    static std::list<entry> list;   // most recently used first
    return list;
}

std::list<pending> &queue()
{
    static std::list<pending> list;   // decoded front first
    return list;
}

qint64 &budgetBytes()
{
    static qint64 bytes = 512ll * 1024 * 1024;
    return bytes;
}

qint64 &lentBytes()
{
    static qint64 bytes = 0;
    return bytes;
}

// What the cache may keep: the budget less what is lent.
qint64 keptBytes()
{
    return std::max<qint64>(0, budgetBytes() - lentBytes());
}

// Decodes by thread, and the latest pictures stored (GUI thread), for cellPictureCache::decodes.
std::atomic<int> g_callingDecodes {0};
std::atomic<int> g_poolDecodes {0};

QStringList &storedLog()
{
    static QStringList paths;
    return paths;
}

int &idleSlice()
{
    static int ms = 8;
    return ms;
}

// Bytes the idle-time decodes under way hold.
qint64 decodingBytes()
{
    qint64 bytes = 0;
    for (const pending &p : queue())
        bytes += p.started ? p.bytes : 0;
    return bytes;
}

// Keeps the decoded pictures, with the idle-time decode under way and reserve bytes about to be decoded, within
// the budget less what is lent, pushing the least recently used out. A decode under way that no longer fits
// starts again later, its picture freed.
void trim(qint64 reserve = 0)
{
    for (auto it = queue().rbegin(); it != queue().rend() && decodingBytes() + reserve > keptBytes(); ++it) {
        if (!it->started)
            continue;
        const QString path = it->decoder->path();
        it->decoder = std::make_unique<incrementalPictureDecoder>(path);
        it->started = false;
    }
    auto &list = entries();
    qint64 used = reserve + decodingBytes();
    int headers = 0;
    for (auto it = list.begin(); it != list.end();) {
        if (it->image.isNull()) {
            it = ++headers > kMaxHeaders ? list.erase(it) : std::next(it);
            continue;
        }
        used += it->image.sizeInBytes();
        if (used > keptBytes()) {
            used -= it->image.sizeInBytes();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// The file's stamp, or false (and the path forgotten) when it is no file.
bool stampOf(const QString &path, fileStamp &out)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile()) {
        cellPictureCache::forget(path);
        return false;
    }
    out.stamp = info.lastModified().toMSecsSinceEpoch();
    out.size = info.size();
    return true;
}

// The entry of path decoded at eighths or more with the fewest pixels (eighths 0: any entry, header-only
// included), moved to the front; entries of an older version of the file are dropped on the way.
entry *find(const QString &path, const fileStamp &file, int eighths)
{
    auto &list = entries();
    auto best = list.end();
    for (auto it = list.begin(); it != list.end();) {
        if (it->path != path) {
            ++it;
            continue;
        }
        if (!(it->file == file)) {
            it = list.erase(it);
            continue;
        }
        const bool fits = eighths == 0 || (!it->image.isNull() && it->eighths >= eighths);
        if (fits && (best == list.end() || (eighths > 0 && it->eighths < best->eighths)))
            best = it;
        ++it;
    }
    if (best == list.end())
        return nullptr;
    list.splice(list.begin(), list, best);
    return &list.front();
}

void store(const QString &path, const fileStamp &file, const QSize &fullSize, int eighths, const QImage &image)
{
    auto &list = entries();
    // A header-only entry of the same file gives way to the decode.
    list.remove_if([&path](const entry &e) { return e.path == path && e.image.isNull(); });
    list.push_front(entry{path, file, fullSize, eighths, image});
    trim();
    QStringList &log = storedLog();
    log.append(path);
    if (log.size() > kMaxHeaders)
        log.removeFirst();
}

// Eighths of a picture's size a view at minScale needs.
int eighthsFor(double minScale)
{
    return std::isfinite(minScale) && minScale < 1.0 ? std::clamp(int(std::ceil(minScale * kWhole - 1e-9)), 1, kWhole)
                                                     : kWhole;
}

// Decodes the picture in reader at eighths / 8 of its size (a reader that cannot scale while decoding reads it
// whole). Touches nothing shared.
QImage decode(QImageReader &reader, int eighths, QSize &fullSize, int &decodedEighths)
{
    reader.setDecideFormatFromContent(true);
    fullSize = reader.size();
    decodedEighths = kWhole;
    if (!pictureWithinBounds(reader))
        return QImage();
    if (eighths < kWhole && fullSize.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)
        && reader.format() == "jpeg") {
        // libjpeg's own output size for a scale of eighths / 8: no second scaling pass.
        const auto part = [eighths](int n) { return std::max(1, (n * eighths + kWhole - 1) / kWhole); };
        reader.setScaledSize(QSize(part(fullSize.width()), part(fullSize.height())));
        decodedEighths = eighths;
    }
    const QCoreApplication *app = QCoreApplication::instance();
    ++(app && QThread::currentThread() == app->thread() ? g_callingDecodes : g_poolDecodes);
    QImage image = reader.read();
    if (!image.isNull() && !fullSize.isValid())
        fullSize = image.size();
    return image;
}

QImage decode(const QString &path, int eighths, QSize &fullSize, int &decodedEighths)
{
    QImageReader reader(path);
    return decode(reader, eighths, fullSize, decodedEighths);
}

std::list<pending>::iterator queued(const QString &path)
{
    auto &q = queue();
    return std::find_if(q.begin(), q.end(), [&path](const pending &p) { return p.decoder->path() == path; });
}

// Takes a finished decode out of the queue into the cache; a file that changed meanwhile is not stored.
QImage settle(std::list<pending>::iterator it)
{
    const QString path = it->decoder->path();
    const QImage image = it->decoder->image();
    const QSize size = it->decoder->size();
    const fileStamp file = it->file;
    queue().erase(it);
    fileStamp now;
    if (image.isNull() || !stampOf(path, now) || !(now == file))
        return QImage();
    store(path, file, size, kWhole, image);
    return image;
}

// Jobs holding the idle-time decodes back (holdIdleDecodes).
int &idleHolds()
{
    static int holds = 0;
    return holds;
}

QPointer<QTimer> &idleTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

void runIdleSlice()
{
    auto &q = queue();
    if (idleHolds() > 0) {
        // A job's turns are not idle time: the decodes go on once it releases them (which starts the timer).
        if (idleTimer())
            idleTimer()->stop();
        return;
    }
    if (!q.empty() && !q.front().started) {
        if (q.front().bytes > budgetBytes()) {
            q.pop_front();
            return;
        }
        if (q.front().bytes > keptBytes()) {
            // Waits for what is lent to come back (lend starts the timer again).
            if (idleTimer())
                idleTimer()->stop();
            return;
        }
        q.front().started = true;
        trim();
    }
    if (!q.empty() && q.front().decoder->step(idleSlice()))
        settle(q.begin());
    if (q.empty() && idleTimer())
        idleTimer()->stop();
}

void startIdleTimer()
{
    if (!QCoreApplication::instance())
        return;
    if (!idleTimer()) {
        // Owned by the application, so it goes before the event loop does.
        idleTimer() = new QTimer(QCoreApplication::instance());
        idleTimer()->setInterval(0);
        QObject::connect(idleTimer().data(), &QTimer::timeout, runIdleSlice);
    }
    if (!idleTimer()->isActive())
        idleTimer()->start();
}

// The picture from a queued decode of path, finished now; null when none is queued or it failed.
QImage finishQueued(const QString &path)
{
    auto it = queued(path);
    if (it == queue().end())
        return QImage();
    if (!it->started) {
        // Decoded as the one under way, so that its picture counts against the budget.
        queue().splice(queue().begin(), queue(), it);
        it = queue().begin();
        it->started = true;
        trim();
    }
    it->decoder->finish();
    return settle(it);
}

} // namespace

QImage cellPictureCache::picture(const QString &path)
{
    return scaledPicture(path, 1.0);
}

QImage cellPictureCache::scaledPicture(const QString &path, double minScale)
{
    fileStamp file;
    if (!stampOf(path, file))
        return QImage();
    const int eighths = eighthsFor(minScale);
    if (entry *e = find(path, file, eighths))
        return e->image;
    if (eighths == kWhole) {
        const QImage image = finishQueued(path);
        if (!image.isNull())
            return image;
    }
    // Room is made first for a decode whose size is known, so that it never comes on top of a full cache.
    if (const entry *known = find(path, file, 0)) {
        const auto part = [eighths](int n) { return qint64(std::max(1, (n * eighths + kWhole - 1) / kWhole)); };
        trim(part(known->fullSize.width()) * part(known->fullSize.height()) * 4);
    }
    QSize fullSize;
    int decoded = kWhole;
    const QImage image = decode(path, eighths, fullSize, decoded);
    if (image.isNull())
        return image;
    if (decoded == kWhole)
        queue().remove_if([&path](const pending &p) { return p.decoder->path() == path; });
    store(path, file, fullSize, decoded, image);
    return image;
}

QImage cellPictureCache::decodedPicture(const QString &path)
{
    fileStamp file;
    if (!stampOf(path, file))
        return QImage();
    if (entry *e = find(path, file, kWhole))
        return e->image;
    return finishQueued(path);
}

void cellPictureCache::decodeAhead(const std::vector<cellPictureRequest> &requests)
{
    std::vector<cellPictureRequest> missing;
    for (const cellPictureRequest &request : requests) {
        fileStamp file;
        const int eighths = eighthsFor(request.minScale);
        if (eighths == kWhole || !stampOf(request.path, file) || find(request.path, file, eighths))
            continue;
        const bool repeated = std::any_of(missing.begin(), missing.end(), [&](const cellPictureRequest &o) {
            return o.path == request.path && eighthsFor(o.minScale) >= eighths;
        });
        if (!repeated)
            missing.push_back(request);
    }
    makeAhead(missing, {}, {});
}

void cellPictureCache::makeAhead(const std::vector<cellPictureRequest> &requests, const pictureWork &make,
                                 const madeResult &done)
{
    struct job
    {
        QString path;
        fileStamp file;
        int eighths = kWhole;
        QImage cached;
        QSize fullSize;
    };
    std::vector<std::pair<int, job>> jobs;
    for (size_t i = 0; i < requests.size(); ++i) {
        job j{requests[i].path, {}, eighthsFor(requests[i].minScale), QImage(), QSize()};
        if (!stampOf(j.path, j.file))
            continue;
        if (const entry *e = find(j.path, j.file, j.eighths)) {
            j.cached = e->image;
            j.fullSize = e->fullSize;
        } else if (j.eighths == kWhole) {
            continue;   // a whole decode goes through the idle-time queue and the budget: scaledPicture's
        }
        jobs.emplace_back(int(i), std::move(j));
    }
    if (jobs.size() < 2 || PixelPool::threadCount() <= 1)
        return;   // one picture gains nothing from the pool; the caller reads it
    struct made
    {
        QImage view;
        QSize pictureSize;
        QSize fullSize;
        QImage decoded;   // the picture decoded here, for the cache; null when it was cached
        int eighths = kWhole;
    };
    PixelPool::runInOrder<made>(
        int(jobs.size()),
        [&jobs, &make](int i) -> std::function<made()> {
            const job &j = jobs[size_t(i)].second;
            if (!j.cached.isNull())
                return [index = jobs[size_t(i)].first, picture = j.cached, full = j.fullSize, &make]() {
                    return made{make ? make(index, picture, full) : QImage(), picture.size(), full, QImage(), kWhole};
                };
            QByteArray bytes = pictureReadShelf::read(j.path);
            if (bytes.isEmpty())
                return []() { return made(); };
            return [index = jobs[size_t(i)].first, bytes = std::move(bytes), eighths = j.eighths, &make]() mutable {
                made out;
                {
                    QBuffer device(&bytes);
                    device.open(QIODevice::ReadOnly);
                    QImageReader reader(&device);
                    out.decoded = decode(reader, eighths, out.fullSize, out.eighths);
                }
                pictureReadShelf::giveBack(std::move(bytes));
                if (!out.decoded.isNull()) {
                    out.pictureSize = out.decoded.size();
                    if (make)
                        out.view = make(index, out.decoded, out.fullSize);
                }
                return out;
            };
        },
        [&jobs, &done](int i, made &&result) {
            const int index = jobs[size_t(i)].first;
            const job &j = jobs[size_t(i)].second;
            fileStamp now;
            // A file changed since it was read is left to the caller's own read.
            if (!stampOf(j.path, now) || !(now == j.file))
                return;
            if (!result.decoded.isNull() && !find(j.path, j.file, result.eighths)) {
                if (result.eighths == kWhole)
                    queue().remove_if([&j](const pending &p) { return p.decoder->path() == j.path; });
                store(j.path, j.file, result.fullSize, result.eighths, result.decoded);
            }
            result.decoded = QImage();
            if (done)
                done(index, std::move(result.view), result.pictureSize, result.fullSize);
        });
}

bool cellPictureCache::holdsWhole(const QString &path)
{
    return holds(path, 1.0);
}

bool cellPictureCache::holds(const QString &path, double minScale)
{
    fileStamp file;
    return stampOf(path, file) && find(path, file, eighthsFor(minScale));
}

QSize cellPictureCache::pictureSize(const QString &path)
{
    fileStamp file;
    if (!stampOf(path, file))
        return QSize();
    if (entry *e = find(path, file, 0))
        return e->fullSize;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!pictureWithinBounds(reader))
        return QSize();
    const QSize size = reader.size();
    if (!size.isValid()) {
        // A reader that knows no size before decoding: the whole picture is decoded (and kept).
        return picture(path).size();
    }
    entries().push_front(entry{path, file, size, 0, QImage()});
    trim();
    return size;
}

bool cellPictureCache::readCut(const QString &path, const QRectF &bbox, QImage &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out = QImage();
        return false;
    }
    return readCut(&file, bbox, out);
}

bool cellPictureCache::readCut(QIODevice *device, const QRectF &bbox, QImage &out, std::vector<uchar> *pixels)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    const QRect cut = pictureWithinBounds(reader) ? cellCutRect(bbox, size) : QRect();
    if (cut.isEmpty()) {
        out = QImage();
        return false;
    }
    reader.setClipRect(cut);
    const QImage::Format format = reader.imageFormat();
    if (pixels && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
        // The reader decodes into an image of the cut's size and format as it stands.
        const size_t bytes = size_t(cut.width()) * size_t(cut.height()) * 4;
        if (pixels->size() < bytes) {
            out = QImage();
            pixels->clear();
            pixels->shrink_to_fit();
            pixels->resize(bytes);
        }
        if (out.size() != cut.size() || out.format() != format || out.constBits() != pixels->data())
            out = QImage(pixels->data(), cut.width(), cut.height(), cut.width() * 4, format);
    }
    if (!reader.read(&out) || out.size() != cut.size()) {
        out = QImage();
        return false;
    }
    return true;
}

void cellPictureCache::prefetch(const QString &path)
{
    fileStamp file;
    if (!stampOf(path, file) || find(path, file, kWhole) || queued(path) != queue().end())
        return;
    // The queue stays within the budget; what is cached gives way to it oldest first.
    const QSize size = pictureSize(path);
    qint64 bytes = size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
    if (bytes <= 0)
        return;
    const qint64 own = bytes;
    for (const pending &p : queue())
        bytes += p.bytes;
    if (bytes > budgetBytes())
        return;
    queue().push_back(pending{file, own, std::make_unique<incrementalPictureDecoder>(path)});
    startIdleTimer();
}

int cellPictureCache::pendingPrefetches()
{
    return int(queue().size());
}

void cellPictureCache::holdIdleDecodes()
{
    ++idleHolds();
}

void cellPictureCache::releaseIdleDecodes()
{
    if (idleHolds() > 0 && --idleHolds() == 0 && !queue().empty())
        startIdleTimer();
}

void cellPictureCache::setIdleSlice(int ms)
{
    idleSlice() = std::max(1, ms);
}

void cellPictureCache::forget(const QString &path)
{
    auto &list = entries();
    if (path.isEmpty()) {
        list.clear();
        queue().clear();
        return;
    }
    list.remove_if([&path](const entry &e) { return e.path == path; });
    queue().remove_if([&path](const pending &p) { return p.decoder->path() == path; });
}

void cellPictureCache::setBudget(qint64 bytes)
{
    budgetBytes() = bytes < 0 ? 0 : bytes;
    trim();
}

qint64 cellPictureCache::budget()
{
    return budgetBytes();
}

void cellPictureCache::lend(qint64 bytes)
{
    lentBytes() = std::max<qint64>(0, lentBytes() + bytes);
    trim();
    if (bytes < 0 && !queue().empty())
        startIdleTimer();
}

qint64 cellPictureCache::heldBytes()
{
    qint64 bytes = decodingBytes();
    for (const entry &e : entries())
        bytes += e.image.sizeInBytes();
    return bytes;
}

qint64 cellPictureCache::lent()
{
    return lentBytes();
}

cellPictureCache::decodeRecord cellPictureCache::decodes()
{
    return decodeRecord{g_callingDecodes.load(), g_poolDecodes.load(), storedLog()};
}

void cellPictureCache::resetDecodes()
{
    g_callingDecodes = 0;
    g_poolDecodes = 0;
    storedLog().clear();
}

void cellPictureCache::shareOneHeap()
{
    Platform::shareOneHeap();
}
