// Saving the views of many sorting cells from their values: the view rectangles of pictures not decoded whole
// yet are read on Qt's thread pool ahead of the writes, which stay on the calling (GUI) thread in order and
// write the same bytes as saveCellView alone.
#pragma once

#include "photos/sorting/celladjustments.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace PixelPool {
class PictureJobs;
}

// What the saved view of one cell is made from.
struct cellViewSource
{
    QString picturePath;
    QRectF bbox;                // view rectangle in picture pixels
    cellWatermark mark;
    int viewWidth = 1;          // the cell's width on screen, for the watermark's scale
};

class cellViewBatch
{
public:
    // views: the views about to be saved, in the order of the save() calls.
    explicit cellViewBatch(std::vector<cellViewSource> views);
    ~cellViewBatch();
    cellViewBatch(const cellViewBatch &) = delete;
    cellViewBatch &operator=(const cellViewBatch &) = delete;

    int count() const { return int(m_views.size()); }
    const cellViewSource &source(int index) const { return m_views[size_t(index)]; }

    // saveCellView of view index to path, with its rectangle read ahead when it was. Views saved out of order
    // (or again) read theirs here. False when the picture cannot be read or the file not written.
    bool save(int index, const QString &path);

    // Bytes of view rectangles decoded ahead at most (besides the one being written); while the batch lives they
    // are lent out of the picture cache's budget, so that the two together stay within it.
    static const qint64 kBytesAhead = 384ll * 1024 * 1024;

private:
    std::vector<cellViewSource> m_views;
    std::vector<int> m_cut;     // views whose rectangle is read ahead, in order
    size_t m_next = 0;          // first entry of m_cut not taken yet
    qint64 m_lent = 0;          // bytes of the picture cache's budget lent to the rectangles read ahead
    std::unique_ptr<PixelPool::PictureJobs> m_jobs;
};
