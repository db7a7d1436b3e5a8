#include "photos/sorting/widgets/cellpicturesahead.h"

#include "photos/sorting/celladjustments.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"

namespace cellPicturesAhead {

std::vector<cellPictureRequest> requestsOf(const std::vector<myLabelSplite *> &cells)
{
    std::vector<cellPictureRequest> requests;
    for (const myLabelSplite *cell : cells) {
        if (!cell || cell->m_cellType != myLabelSplite::PhotoCell || cell->m_picturePath.isEmpty()
            || !cell->isVisible() || cell->width() <= 2 || cell->height() <= 2)
            continue;
        // The same scale the cell's paint asks for: its width inside the frame over the view rectangle's.
        const QSize full = cellPictureCache::pictureSize(cell->m_picturePath);
        const QRect cut = full.isValid() ? cellCutRect(cell->bbox1, full) : QRect();
        if (cut.width() > 0)
            requests.push_back(cellPictureRequest{cell->m_picturePath, double(cell->width() - 2) / cut.width()});
    }
    return requests;
}

void decodeForGroupOf(const myLabelSplite *cell)
{
    if (!cell || !cell->m_alignMode || !cell->m_alignMode->m_group)
        return;
    cellPictureCache::decodeAhead(requestsOf(cell->m_alignMode->m_group->m_cells));
}

} // namespace cellPicturesAhead
