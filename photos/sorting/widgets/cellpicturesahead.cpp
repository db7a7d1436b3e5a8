#include "photos/sorting/widgets/cellpicturesahead.h"

#include "photos/sorting/celladjustments.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"

#include <atomic>

namespace cellPicturesAhead {

namespace {

std::atomic<int> g_viewsMade {0};

// What cell reads to paint its view; false for a hidden cell, a text cell or one without a picture.
bool requestOf(const myLabelSplite *cell, cellPictureRequest &request)
{
    if (!cell || cell->m_cellType != myLabelSplite::PhotoCell || cell->picturePath().isEmpty()
        || !cell->isVisible() || cell->width() <= 2 || cell->height() <= 2)
        return false;
    // The same scale the cell's paint asks for: its width inside the frame over the view rectangle's.
    const QSize full = cellPictureCache::pictureSize(cell->picturePath());
    const QRect cut = full.isValid() ? cellCutRect(cell->values().bbox1, full) : QRect();
    if (cut.width() <= 0)
        return false;
    request = cellPictureRequest{cell->picturePath(), double(cell->width() - 2) / cut.width()};
    return true;
}

} // namespace

std::vector<cellPictureRequest> requestsOf(const std::vector<myLabelSplite *> &cells)
{
    std::vector<cellPictureRequest> requests;
    cellPictureRequest request;
    for (const myLabelSplite *cell : cells)
        if (requestOf(cell, request))
            requests.push_back(request);
    return requests;
}

void makeViewsForGroupOf(const myLabelSplite *cell)
{
    if (!cell || !cell->m_alignMode || !cell->m_alignMode->m_group)
        return;
    struct shown
    {
        myLabelSplite *cell;
        cellAdjustments geometry;
        int width;
    };
    std::vector<shown> cells;
    std::vector<cellPictureRequest> requests;
    cellPictureRequest request;
    for (myLabelSplite *c : cell->m_alignMode->m_group->m_cells) {
        if (c && c->needsView(c->width() - 2) && requestOf(c, request)) {
            cells.push_back(shown{c, c->adjustments(), c->width() - 2});
            requests.push_back(request);
        }
    }
    // The pool reads only the values copied here; the cells are given their views on this thread, in order.
    cellPictureCache::makeAhead(
        requests,
        [&cells](int i, const QImage &picture, const QSize &fullSize) {
            const shown &s = cells[size_t(i)];
            QImage view = renderCellGeometryOfDecode(picture, fullSize, s.geometry, s.width);
            ++g_viewsMade;
            return view;
        },
        [&cells](int i, QImage &&view, const QSize &pictureSize, const QSize &fullSize) {
            const shown &s = cells[size_t(i)];
            if (s.cell->needsView(s.width))
                s.cell->showMadeView(std::move(view), pictureSize, fullSize, s.width);
        });
}

int viewsMadeOnThePool()
{
    return g_viewsMade;
}

void resetViewsMade()
{
    g_viewsMade = 0;
}

} // namespace cellPicturesAhead
