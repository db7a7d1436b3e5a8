// Decoded pictures of the sorting cells, kept within a byte budget so that zoom, drag and save steps read a
// picture file once. Cells on screen read their pictures at a reduced size; the whole pictures follow in idle
// time, a band of rows per event-loop turn, so that a save finds them decoded. GUI thread only.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// One picture a view shows, at no less than minScale of its own size (as scaledPicture takes it).
struct cellPictureRequest
{
    QString path;
    double minScale = 1.0;
};

class cellPictureCache
{
public:
    // The picture at path, decoded from its content; null when it cannot be read. A file that changed on disk
    // (time or size) is read again. A decode of it running in idle time is finished first.
    static QImage picture(const QString &path);
    // The picture at path decoded at no less than minScale of its own size, for a view that shows it smaller:
    // a reader that scales while decoding (JPEG, in steps of 1/8) reads only that much. Other formats, and
    // minScale >= 1, give the whole picture; a cached larger decode serves too. Null when it cannot be read.
    static QImage scaledPicture(const QString &path, double minScale);
    // The whole picture when it is cached or being decoded in idle time (that decode is finished); null, and
    // nothing read, otherwise.
    static QImage decodedPicture(const QString &path);
    // The picture's own size (from a cached decode or the file's header); invalid when it cannot be read.
    static QSize pictureSize(const QString &path);
    // The view rectangle bbox (cut as whole pixels, see cellCutRect) of the picture at path, read from the file
    // into out, whose pixels are reused when they have the cut's size and format; nothing is cached. False (and
    // out null) when the file cannot be read or the rectangle misses it.
    static bool readCut(const QString &path, const QRectF &bbox, QImage &out);
    // The same from a picture file's content in device; touches nothing shared, so it may run on any thread.
    // With pixels, a cut of 32-bit rows is read into that memory (grown when too small, kept for the next cut)
    // and out shows it: out is valid while pixels is neither grown nor freed. Rectangles of many sizes then
    // land in pages already mapped.
    static bool readCut(QIODevice *device, const QRectF &bbox, QImage &out, std::vector<uchar> *pixels = nullptr);
    // Decodes, on the pixel pool, the reduced pictures of requests that scaledPicture would read from their
    // files, and stores them in the order given, so that the scaledPicture calls that follow find them. Files
    // are read here, in order; whole pictures (minScale >= 1) are left to scaledPicture.
    static void decodeAhead(const std::vector<cellPictureRequest> &requests);

    // Pixel work for request index on its picture as scaledPicture gives it (with the picture's own size); runs
    // on the pool and must touch nothing shared.
    using pictureWork = std::function<QImage(int index, const QImage &picture, const QSize &fullSize)>;
    // What the work made for request index, with the sizes of the picture it was given and of the whole picture.
    using madeResult = std::function<void(int index, QImage &&made, const QSize &pictureSize, const QSize &fullSize)>;
    // decodeAhead, and make(index, picture, fullSize) of each request's picture on the pool as well: from the cached
    // picture, or from the reduced one decoded there. done follows on the calling thread in the order given,
    // after the decode was stored; with a null result when the file cannot be decoded. A request whose whole
    // picture is not cached is left out (done is not called for it), as is everything with fewer than two
    // requests to make or one pixel thread: the caller makes those itself. Without make, only the decodes.
    static void makeAhead(const std::vector<cellPictureRequest> &requests, const pictureWork &make,
                          const madeResult &done);
    // True when the whole picture at path is cached; a decode running in idle time is left as it is.
    static bool holdsWhole(const QString &path);
    // True when a decode of path serving scaledPicture(path, minScale) is cached; nothing is read.
    static bool holds(const QString &path, double minScale);

    // Queues the whole picture at path for decoding in idle time, unless it is cached whole or queued already,
    // or the queue would outgrow the budget. Stored decodes push older pictures out, least recently used first.
    static void prefetch(const QString &path);
    // Pictures queued or being decoded in idle time.
    static int pendingPrefetches();
    // While a job holds them, the idle-time decodes wait: the turns of a long job (a save) are not idle time, and
    // a slice of decoding in each would hold its steps back. Holds count; the last release lets them go on.
    // GUI thread.
    static void holdIdleDecodes();
    static void releaseIdleDecodes();
    // Milliseconds of decoding per event-loop turn (default 8).
    static void setIdleSlice(int ms);

    // Forgets path (after it was rewritten or removed), or everything for an empty path; queued decodes of it
    // are dropped.
    static void forget(const QString &path = QString());
    // Bytes of decoded pictures kept at most, idle-time decodes under way included; a picture that alone exceeds
    // them is given to its caller and not kept.
    static void setBudget(qint64 bytes);
    static qint64 budget();
    // Bytes of the budget lent to pictures decoded outside the cache (a save's view rectangles read ahead) while
    // they live: the cache keeps within the budget less what is lent, pushing older pictures out. A negative
    // amount gives back what was lent.
    static void lend(qint64 bytes);
    static qint64 lent();
    // Bytes the cache holds now: its decoded pictures and the idle-time decodes under way. Never more than the
    // budget less what is lent.
    static qint64 heldBytes();

    // Makes every thread allocate from the one heap, large pictures mapped on their own and handed back when
    // freed (Platform::shareOneHeap): glibc otherwise gives pool threads heaps of their own and keeps the freed
    // pictures there. Call once at start, before the pool runs.
    static void shareOneHeap();

    // For tests: the picture files decoded for scaledPicture and decodeAhead (not the idle-time decodes),
    // counted by the thread they were decoded on, and the paths of the latest pictures stored, oldest first.
    struct decodeRecord
    {
        int callingThread = 0;
        int pool = 0;
        QStringList stored;
    };
    static decodeRecord decodes();
    static void resetDecodes();
};
