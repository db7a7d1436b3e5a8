// Saving the views of many sorting cells: cellViewBatch over the cells' values, so the view rectangles of
// pictures not decoded whole yet are read on Qt's thread pool ahead of the writes, which stay on the GUI
// thread in the cells' order and write the same bytes as myLabelSplite::saveView alone.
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

    // cell->saveView(path), with the view rectangle read ahead when it was; cells not given to the constructor,
    // or saved out of order, read theirs here.
    bool save(myLabelSplite *cell, const QString &path);

private:
    std::vector<myLabelSplite *> m_cells;
    size_t m_next = 0;
    std::unique_ptr<cellViewBatch> m_batch;
};
