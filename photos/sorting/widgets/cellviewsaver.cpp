#include "photos/sorting/widgets/cellviewsaver.h"

#include "photos/sorting/celladjustments.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <utility>

cellViewSaver::cellViewSaver(std::vector<myLabelSplite *> cells)
{
    qint64 largest = 0;
    for (myLabelSplite *cell : cells) {
        if (!cell || cell->m_picturePath.isEmpty() || cellPictureCache::holdsWhole(cell->m_picturePath))
            continue;
        const QSize size = cellPictureCache::pictureSize(cell->m_picturePath);
        if (!size.isValid())
            continue;
        const QRect cut = cellCutRect(cell->bbox1, size);
        largest = std::max(largest, qint64(cut.width()) * cut.height() * 4);
        m_cut.push_back(cell);
    }
    if (m_cut.empty())
        return;
    const int ahead = int(std::clamp<qint64>(kBytesAhead / std::max<qint64>(1, largest), 1,
                                             PixelPool::threadCount()));
    // The file is read here, on the GUI thread; the pool only decodes the bytes.
    m_jobs = std::make_unique<PixelPool::PictureJobs>(int(m_cut.size()), [this](int i) -> PixelPool::PictureJobs::work {
        const myLabelSplite *cell = m_cut[size_t(i)];
        QFile file(cell->m_picturePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return [bytes = file.readAll(), bbox = cell->bbox1]() mutable {
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            QImage cut;
            cellPictureCache::readCut(&device, bbox, cut);
            return cut;
        };
    }, ahead);
}

cellViewSaver::~cellViewSaver() = default;

bool cellViewSaver::save(myLabelSplite *cell, const QString &path)
{
    const auto it = std::find(m_cut.begin() + std::ptrdiff_t(m_next), m_cut.end(), cell);
    if (!m_jobs || it == m_cut.end())
        return cell->saveView(path);
    const int index = int(it - m_cut.begin());
    m_next = size_t(index) + 1;
    QImage cut = m_jobs->take(index);
    // A rectangle that could not be read ahead fails alike when read here.
    if (cut.isNull())
        return cell->saveView(path);
    return cell->saveView(path, &cut);
}
