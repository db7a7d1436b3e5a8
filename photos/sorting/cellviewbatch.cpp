#include "photos/sorting/cellviewbatch.h"

#include "photos/sorting/cellpicturecache.h"
#include "shell/jobcontext.h"
#include "shell/picturebounds.h"
#include "shell/picturewriter.h"
#include "shell/pixelpool.h"
#include "shell/stagedfile.h"

#include <QBuffer>
#include <QFontInfo>
#include <QMutex>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// The pool's side of one view: its JPEG, or why there is none. A job that threw gives the default: a failure
// of the save, not a picture that cannot be read.
struct encodedView
{
    QByteArray bytes;
    QString cause = QStringLiteral("the view could not be made");
    bool pictureRead = true;
};

// Lends the rectangles in flight out of the picture cache's budget while it lives, and holds the cache's
// idle-time decodes back: each turn of the save would otherwise decode a slice on the calling thread.
class budgetLoan
{
public:
    explicit budgetLoan(qint64 bytes) : m_bytes(bytes)
    {
        cellPictureCache::holdIdleDecodes();
        cellPictureCache::lend(m_bytes);
    }
    ~budgetLoan()
    {
        cellPictureCache::lend(-m_bytes);
        cellPictureCache::releaseIdleDecodes();
    }
    budgetLoan(const budgetLoan &) = delete;
    budgetLoan &operator=(const budgetLoan &) = delete;

private:
    qint64 m_bytes;
};

// Pixel memory of the views in flight, handed from one job to the next and grown to the largest rectangle it
// held: a fresh rectangle of a large picture costs more in page faults (taken one at a time by all the pool's
// threads) than its decode, and rectangles of different sizes would otherwise each take fresh pages.
class bufferShelf
{
public:
    // takers: the jobs that will take a buffer. Once the last of them has taken one, nothing is kept: the last
    // taker gets the buffers left on the shelf and each job keeps its own, and a job's buffers are freed with
    // the job on its pool thread once its result is handed over. Freed on the calling thread at the end they
    // stalled it for 30-40 ms; freed before the result, each unmapping held its view back.
    explicit bufferShelf(int takers) : m_takers(takers) {}

    // The smallest buffer that holds need bytes, else the largest (grown by its job): a small view taking a
    // large buffer would leave a large view one to grow, and over many views every buffer would grow to the
    // largest rectangle. unwanted gets the buffers left when the caller is the last taker.
    std::vector<uchar> take(qint64 need, std::vector<std::vector<uchar>> &unwanted)
    {
        std::vector<uchar> buffer;
        QMutexLocker lock(&m_mutex);
        --m_takers;
        if (!m_buffers.empty()) {
            const auto smaller = [](const auto &a, const auto &b) { return a.size() < b.size(); };
            auto chosen = m_buffers.end();
            for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it)
                if (qint64(it->size()) >= need && (chosen == m_buffers.end() || smaller(*it, *chosen)))
                    chosen = it;
            if (chosen == m_buffers.end())
                chosen = std::max_element(m_buffers.begin(), m_buffers.end(), smaller);
            buffer = std::move(*chosen);
            m_buffers.erase(chosen);
        }
        if (m_takers <= 0)
            unwanted.swap(m_buffers);
        return buffer;
    }
    // Puts buffer back for a job still to take one; once none is left it stays with the caller.
    void put(std::vector<uchar> &buffer)
    {
        if (buffer.empty())
            return;
        QMutexLocker lock(&m_mutex);
        if (m_takers > 0)
            m_buffers.push_back(std::move(buffer));
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_buffers.clear();
    }

private:
    QMutex m_mutex;
    int m_takers;
    std::vector<std::vector<uchar>> m_buffers;
};

// A view staged on the disk lane, waiting to be committed with the ones before it.
struct stagedView
{
    int index = 0;
    stagedFile file;
    cellViewOutcome outcome;
};

encodedView encodeView(const QImage &whole, const QByteArray &file, const cellViewSource &view, const QFont &font,
                       std::vector<uchar> &pixels)
{
    QImage cut;
    encodedView out;
    if (!whole.isNull() && !view.mark.text.isEmpty() && whole.depth() == 32) {
        // The watermark is drawn on a copy of the rectangle: it is made in the kept memory.
        const QRect rect = cellCutRect(view.bbox, whole.size()).intersected(whole.rect());
        const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
        if (!rect.isEmpty()) {
            if (pixels.size() < bytes) {
                pixels.clear();
                pixels.shrink_to_fit();
                pixels.resize(bytes);
            }
            cut = QImage(pixels.data(), rect.width(), rect.height(), rect.width() * 4, whole.format());
        }
    }
    if (whole.isNull()) {
        if (file.isEmpty()) {
            out.pictureRead = false;
            out.cause = QStringLiteral("the picture cannot be read");
            return out;
        }
        QBuffer device;
        device.setData(file);
        device.open(QIODevice::ReadOnly);
        if (!cellPictureCache::readCut(&device, view.bbox, cut, &pixels)) {
            out.pictureRead = !QImage::fromData(file).isNull();
            out.cause = out.pictureRead ? QStringLiteral("the view lies outside the picture")
                                        : QStringLiteral("the picture cannot be read");
            return out;
        }
    }
    out.bytes = encodeCellView(whole, cut, view.bbox, view.mark, font, view.viewWidth, &out.cause);
    return out;
}

} // namespace

cellViewBatch::cellViewBatch(std::vector<cellViewSource> views)
    : m_views(std::move(views))
{
}

std::vector<qint64> cellViewBatch::cutBytes(jobContext &context) const
{
    // A stat and a header read a view: thousands of them are a long wait, so the context turns every
    // kViewsPerTurn views.
    size_t looked = 0;
    const auto turn = [&]() {
        if (++looked % kViewsPerTurn == 0)
            context.turn();
    };
    // Pictures of these views cached whole are used as they are; looking them up makes them the last the
    // cache gives up for the rectangles in flight.
    for (size_t i = m_views.size(); i-- > 0;) {
        if (!m_views[i].picturePath.isEmpty())
            cellPictureCache::holdsWhole(m_views[i].picturePath);
        turn();
    }
    std::vector<qint64> bytes(m_views.size(), 0);
    for (size_t i = 0; i < m_views.size(); ++i) {
        const cellViewSource &view = m_views[i];
        turn();
        if (view.picturePath.isEmpty())
            continue;
        // A view of a picture cached whole is encoded from its rows unless a watermark is drawn on a copy.
        if (view.mark.text.isEmpty() && cellPictureCache::holdsWhole(view.picturePath))
            continue;
        const QSize size = cellPictureCache::pictureSize(view.picturePath);
        if (!size.isValid())
            continue;
        const QRect cut = cellCutRect(view.bbox, size);
        bytes[i] = qint64(cut.width()) * cut.height() * 4;
    }
    return bytes;
}

cellViewBatch::~cellViewBatch() = default;

bool cellViewBatch::save(int index, const QString &path)
{
    if (index < 0 || size_t(index) >= m_views.size())
        return false;
    const cellViewSource &view = m_views[size_t(index)];
    return saveCellView(path, view.picturePath, view.bbox, view.mark, view.viewWidth);
}

void cellViewBatch::saveInOrder(const std::function<QString(int index, const commitViews &commit)> &pathOf,
                                const std::function<void(int index, const cellViewOutcome &outcome)> &done,
                                jobContext &context)
{
    if (m_views.empty())
        return;
    const std::vector<qint64> cuts = cutBytes(context);
    const qint64 largest = *std::max_element(cuts.begin(), cuts.end());
    const int ahead = int(std::clamp<qint64>(kBytesAhead / std::max<qint64>(1, largest), 1,
                                             PixelPool::threadCount()));
    const budgetLoan loan(std::min<qint64>(qint64(ahead + 1) * largest, cellPictureCache::budget()));
    // Each family is looked up once here, on the calling thread, so that the pool only draws with it.
    std::map<QString, QFont> fonts;
    const auto fontOf = [&fonts](const QString &family) -> const QFont & {
        auto it = fonts.find(family);
        if (it == fonts.end()) {
            QFontInfo(QFont(family)).family();
            it = fonts.emplace(family, QFont(family)).first;
        }
        return it->second;
    };
    // A view's file and outcome are touched on the lane only, until the commit's step, which the calling thread
    // awaits, is over; its staging step holds it too, should the save end before that step ran.
    std::vector<std::shared_ptr<stagedView>> staged;
    const commitViews commit = [&staged, &done, &context]() {
        if (staged.empty())
            return;
        // One step, behind the views' staging: their data comes to the disk in one wait, then each view comes
        // into place after the ones before it.
        context.onDiskDo([&staged]() {
            std::vector<stagedFile *> files;
            for (const auto &view : staged)
                files.push_back(&view->file);
            stagedFile::syncTogether(files);
            for (const auto &view : staged)
                if (view->file.isStaged())
                    view->outcome.written = view->file.commit(&view->outcome.error);
        });
        // Each told in order, in place with the ones before it.
        if (done)
            for (const auto &view : staged)
                done(view->index, view->outcome);
        staged.clear();
        context.turn();
    };
    // Shared with the jobs, which may be deleted on the pool after the last result came.
    const auto shelf = std::make_shared<bufferShelf>(int(std::count_if(
        m_views.begin(), m_views.end(), [](const cellViewSource &view) { return !view.picturePath.isEmpty(); })));
    PixelPool::runInOrder<encodedView>(
        count(),
        [this, &fontOf, &shelf, &cuts](int i) -> std::function<encodedView()> {
            const cellViewSource &view = m_views[size_t(i)];
            if (view.picturePath.isEmpty())
                return [] { return encodedView{QByteArray(), QStringLiteral("no picture"), false}; };
            // A picture the cache holds whole is taken here; any other is read with its work, on the pool.
            const QImage whole = cellPictureCache::holdsWhole(view.picturePath)
                ? cellPictureCache::decodedPicture(view.picturePath)
                : QImage();
            // The buffers the job keeps are freed with it, once its result is handed over.
            return [whole, view, font = fontOf(view.mark.fontFamily), shelf, need = cuts[size_t(i)],
                    pixels = std::vector<uchar>(), unwanted = std::vector<std::vector<uchar>>()]() mutable {
                QByteArray file = whole.isNull() ? pictureReadShelf::read(view.picturePath) : QByteArray();
                pixels = shelf->take(need, unwanted);
                encodedView out = encodeView(whole, file, view, font, pixels);
                shelf->put(pixels);
                pictureReadShelf::giveBack(std::move(file));
                return out;
            };
        },
        [&pathOf, &context, &staged, &commit](int i, encodedView &&view) {
            const QString path = pathOf ? pathOf(i, commit) : QString();
            if (!path.isEmpty()) {
                auto next = std::make_shared<stagedView>();
                next->index = i;
                next->outcome.pictureRead = view.pictureRead;
                // Staged on the lane while the calling thread goes on to the next view, and its data starts for
                // the disk at once: the shared sync at the commit then waits mostly for the views that came last.
                // Its bytes go with the step, on the lane.
                context.startOnDisk<bool>([next, bytes = std::move(view.bytes), cause = std::move(view.cause),
                                           path]() {
                    if (stageEncodedPicture(next->file, bytes, cause, path, &next->outcome.error))
                        next->file.startWriteback();
                    return true;
                });
                view = encodedView();
                staged.push_back(std::move(next));
                if (staged.size() >= kStagedAtMost)
                    commit();
            }
            context.turn();
        },
        ahead, &context);
    // A stop leaves what was staged whole: it is committed as well.
    commit();
    // Every job put its buffer back before its result came: they go before the loan ends.
    shelf->clear();
}
