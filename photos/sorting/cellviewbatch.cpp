#include "photos/sorting/cellviewbatch.h"

#include "photos/sorting/cellpicturecache.h"
#include "shell/picturebounds.h"
#include "shell/pixelpool.h"

#include <QBuffer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <utility>

cellViewBatch::cellViewBatch(std::vector<cellViewSource> views)
    : m_views(std::move(views))
{
    qint64 largest = 0;
    // Pictures of these views cached whole are used as they are; looking them up makes them the last the
    // cache gives up for the rectangles read ahead.
    for (size_t i = m_views.size(); i-- > 0;)
        if (!m_views[i].picturePath.isEmpty())
            cellPictureCache::holdsWhole(m_views[i].picturePath);
    for (size_t i = 0; i < m_views.size(); ++i) {
        const cellViewSource &view = m_views[i];
        if (view.picturePath.isEmpty() || cellPictureCache::holdsWhole(view.picturePath))
            continue;
        const QSize size = cellPictureCache::pictureSize(view.picturePath);
        if (!size.isValid())
            continue;
        const QRect cut = cellCutRect(view.bbox, size);
        largest = std::max(largest, qint64(cut.width()) * cut.height() * 4);
        m_cut.push_back(int(i));
    }
    if (m_cut.empty())
        return;
    const int ahead = int(std::clamp<qint64>(kBytesAhead / std::max<qint64>(1, largest), 1,
                                             PixelPool::threadCount()));
    // The rectangles in flight (and the one being written) come out of the cache's budget while the save runs.
    m_lent = std::min<qint64>(qint64(ahead + 1) * largest, cellPictureCache::budget());
    cellPictureCache::lend(m_lent);
    // The file is read here, on the calling thread; the pool only decodes the bytes.
    m_jobs = std::make_unique<PixelPool::PictureJobs>(int(m_cut.size()), [this](int i) -> PixelPool::PictureJobs::work {
        const cellViewSource &view = m_views[size_t(m_cut[size_t(i)])];
        QByteArray bytes = readPictureFile(view.picturePath);
        if (bytes.isEmpty())
            return {};
        return [bytes = std::move(bytes), bbox = view.bbox]() mutable {
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            QImage cut;
            cellPictureCache::readCut(&device, bbox, cut);
            return cut;
        };
    }, ahead);
}

cellViewBatch::~cellViewBatch()
{
    const bool readAhead = m_jobs != nullptr;
    m_jobs.reset();
    cellPictureCache::lend(-m_lent);
#ifdef __GLIBC__
    // The rectangles were allocated in the pool threads' own heaps, which keep freed pages: given back here,
    // so that the whole pictures decoded next do not come on top of them.
    if (readAhead)
        malloc_trim(0);
#endif
}

bool cellViewBatch::save(int index, const QString &path)
{
    if (index < 0 || size_t(index) >= m_views.size())
        return false;
    const cellViewSource &view = m_views[size_t(index)];
    const auto it = std::find(m_cut.begin() + std::ptrdiff_t(m_next), m_cut.end(), index);
    if (!m_jobs || it == m_cut.end())
        return saveCellView(path, view.picturePath, view.bbox, view.mark, view.viewWidth);
    const size_t at = size_t(it - m_cut.begin());
    m_next = at + 1;
    QImage cut = m_jobs->take(int(at));
    // A rectangle that could not be read ahead fails alike when read here.
    if (cut.isNull())
        return saveCellView(path, view.picturePath, view.bbox, view.mark, view.viewWidth);
    return saveCellView(path, view.picturePath, view.bbox, view.mark, view.viewWidth, &cut);
}
