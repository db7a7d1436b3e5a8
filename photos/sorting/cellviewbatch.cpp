#include "photos/sorting/cellviewbatch.h"

#include "photos/sorting/cellpicturecache.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <utility>

cellViewBatch::cellViewBatch(std::vector<cellViewSource> views)
    : m_views(std::move(views))
{
    qint64 largest = 0;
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
    // The file is read here, on the calling thread; the pool only decodes the bytes.
    m_jobs = std::make_unique<PixelPool::PictureJobs>(int(m_cut.size()), [this](int i) -> PixelPool::PictureJobs::work {
        const cellViewSource &view = m_views[size_t(m_cut[size_t(i)])];
        QFile file(view.picturePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return [bytes = file.readAll(), bbox = view.bbox]() mutable {
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            QImage cut;
            cellPictureCache::readCut(&device, bbox, cut);
            return cut;
        };
    }, ahead);
}

cellViewBatch::~cellViewBatch() = default;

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
