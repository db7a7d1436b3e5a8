// Saving the views of many sorting cells one call at a time: cellViewBatch::save over the cells' values, on
// the GUI thread, with the same bytes as myLabelSplite::saveView alone. A save of many views in one go is
// cellViewBatch::saveInOrder (the pixel work on the pool).
#pragma once

#include <QString>

#include <memory>
#include <vector>

class cellViewBatch;
class myLabelSplite;

class cellViewSaver
{
public:
    // cells: the cells about to be saved, in the order of the save() calls.
    explicit cellViewSaver(std::vector<myLabelSplite *> cells);
    ~cellViewSaver();
    cellViewSaver(const cellViewSaver &) = delete;
    cellViewSaver &operator=(const cellViewSaver &) = delete;

    // cell->saveView(path) from the values the cell had when given to the constructor; cells not given to it,
    // or saved out of order, save with their values now.
    bool save(myLabelSplite *cell, const QString &path);

private:
    std::vector<myLabelSplite *> m_cells;
    size_t m_next = 0;
    std::unique_ptr<cellViewBatch> m_batch;
};
