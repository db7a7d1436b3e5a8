// Saving the views of many sorting cells from their values: the pixel work of each view (reading its rectangle,
// drawing the watermark, encoding the JPEG) runs on Qt's thread pool ahead of the writes, which run in order on
// the job's disk lane and write the same bytes as saveCellView alone.
#pragma once

#include "photos/sorting/celladjustments.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

// What the saved view of one cell is made from.
struct cellViewSource
{
    QString picturePath;
    QRectF bbox;                // view rectangle in picture pixels
    cellWatermark mark;
    int viewWidth = 1;          // the cell's width on screen, for the watermark's scale
};

// How the save of one view went.
struct cellViewOutcome
{
    bool written = false;
    bool pictureRead = false;   // the picture could be decoded (a failed write then is a fault, not a gap)
    QString error;              // file and cause when not written
};

class jobContext;

class cellViewBatch
{
public:
    // views: the views about to be saved, in the order of saveInOrder.
    explicit cellViewBatch(std::vector<cellViewSource> views);
    ~cellViewBatch();
    cellViewBatch(const cellViewBatch &) = delete;
    cellViewBatch &operator=(const cellViewBatch &) = delete;

    int count() const { return int(m_views.size()); }
    const cellViewSource &source(int index) const { return m_views[size_t(index)]; }

    // saveCellView of view index to path, on the calling thread alone. False when the picture cannot be read
    // or the file not written.
    bool save(int index, const QString &path);

    // Called before a step of the caller's own on the disk lane that must follow the views asked for so far (a
    // folder, another file): commits them first.
    using commitViews = std::function<void()>;

    // Saves every view in index order. The pixel work (the picture file read, the view made and encoded) runs on
    // the pixel pool, a bounded number of views ahead; on the calling thread, in order: pathOf(index, commit) gives
    // the view's file (empty: the view is not written and done is not called), its bytes are handed to the
    // context's disk lane, staged there through the picture writer while the calling thread goes on, and the
    // context turns. The views staged are committed together when kStagedAtMost wait, when pathOf calls commit
    // and at the end, in one step of the lane: their data is brought to the disk in one wait, then each view is
    // committed (synced, renamed into place) after the ones before it; done(index, outcome) follows on the calling
    // thread for each in index order. It turns too while the calling thread waits for the pool or the lane.
    void saveInOrder(const std::function<QString(int index, const commitViews &commit)> &pathOf,
                     const std::function<void(int index, const cellViewOutcome &outcome)> &done,
                     jobContext &context);

    // Views staged at most before they are committed: a time point's views, synced in one wait.
    static const size_t kStagedAtMost = 8;
    // Bytes of view rectangles in flight at most (besides the one being written); while saveInOrder runs they
    // are lent out of the picture cache's budget, so that the two together stay within it.
    static const qint64 kBytesAhead = 384ll * 1024 * 1024;
    // Views looked up (a stat and a picture header each) between two turns of saveInOrder's context before the
    // first view is made.
    static const size_t kViewsPerTurn = 32;

private:
    // Bytes of each view's rectangle to be drawn on or read off a file (0 for none), in view order; the context
    // turns between views.
    std::vector<qint64> cutBytes(jobContext &context) const;

    std::vector<cellViewSource> m_views;
};
