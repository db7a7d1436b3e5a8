/*
 * Reads a view source from each cell at construction, then saves from those sources while the
 * calls follow the given order, and through the cell itself otherwise.
 */
#include "photos/sorting/widgets/cellviewsaver.h"

#include "photos/sorting/cellviewbatch.h"
#include "photos/sorting/widgets/mylabelsplite.h"

#include <algorithm>
#include <utility>

cellViewSaver::cellViewSaver(std::vector<myLabelSplite *> cells)
{
    // Nulls go before the sources are read, so an index in m_cells is also the index in the batch.
    cells.erase(std::remove(cells.begin(), cells.end(), nullptr), cells.end());
    std::vector<cellViewSource> views;
    views.reserve(cells.size());
    for (myLabelSplite *cell : cells)
        views.push_back(cell->viewSource());
    m_cells = std::move(cells);
    m_batch = std::make_unique<cellViewBatch>(std::move(views));
}

cellViewSaver::~cellViewSaver() = default;

bool cellViewSaver::save(myLabelSplite *cell, const QString &path)
{
    // The search starts after the last match: given A, B, C, saving B sets m_next to 2, so a later
    // A is not found and saves itself.
    const auto it = std::find(m_cells.begin() + std::ptrdiff_t(m_next), m_cells.end(), cell);
    if (it == m_cells.end())
        return cell->saveView(path);
    const int index = int(it - m_cells.begin());
    m_next = size_t(index) + 1;
    return m_batch->save(index, path);
}
