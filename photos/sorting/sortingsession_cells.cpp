// The sorting session's record of the group pages: what each page's cells show, the placements and the one
// entry of every cell edit.
#include "photos/sorting/sortingsession.h"

#include <algorithm>

// The colour's alpha runs from 0 to 255, so 100 is about 39 percent opaque. defaultMarkText
// instead keeps its colour opaque and sets alphaPercent separately.
cellWatermark sortingSession::defaultCellMark()
{
    return cellWatermark{QString(), QStringLiteral("黑体"), 24, QColor(255, 0, 0, 100), 30};
}

align_text_values sortingSession::defaultMarkText()
{
    align_text_values mark;
    mark.fontFamily = QStringLiteral("黑体");
    mark.fontSize = 24;
    mark.fontDegree = 0;
    mark.textColor = QColor(255, 0, 0);
    mark.alphaPercent = 60;
    return mark;
}

// Looks the group up in m_pages and, on a miss, asks shownBy() for the page and stores it. A
// failed request stores nothing, so the next call asks again. The pointer leads into the stored
// entry and must not be kept across dropPage, which erases that entry.
sorting_page_cells *sortingSession::pageOf(const align_group_info *group)
{
    if (!group)
        return nullptr;
    auto it = m_pages.find(group);
    if (it == m_pages.end()) {
        sorting_page_cells page;
        if (!shownBy().pageCells(*group, page))
            return nullptr;
        it = m_pages.emplace(group, std::move(page)).first;
    }
    return &it->second;
}

// An empty name returns null before pageOf runs, so it never causes a page to be fetched. With
// duplicate names the first cell wins.
sorting_view_cell *sortingSession::cellOf(const align_group_info *group, const QString &viewName)
{
    sorting_page_cells *page = viewName.isEmpty() ? nullptr : pageOf(group);
    if (!page)
        return nullptr;
    const auto cell = std::find_if(page->cells.begin(), page->cells.end(),
                                   [&viewName](const sorting_view_cell &c) { return c.viewName == viewName; });
    return cell == page->cells.end() ? nullptr : &*cell;
}

// Builds a fresh page and replaces whatever was recorded for the group, so cell pointers taken
// earlier are no longer valid.
void sortingSession::openPage(const align_group_info *group, const QStringList &viewNames, bool hasMark,
                              const align_text_values &mark)
{
    if (!group)
        return;
    sorting_page_cells page;
    for (int i = 0; i < viewNames.size(); ++i) {
        sorting_view_cell cell;
        cell.index = i;
        cell.viewName = viewNames.at(i);
        cell.mark = defaultCellMark();
        page.cells.push_back(std::move(cell));
    }
    // -1 means the file belongs to no cell; linkFile later puts a cell position here.
    page.fileCells.assign(group->file_list.size(), -1);
    page.hasMark = hasMark;
    if (hasMark)
        page.mark = mark;
    m_pages[group] = std::move(page);
}

// Reads the page anew from shownBy() even when one is recorded. If that fails, the old record
// stays as it was.
void sortingSession::placeCells(const align_group_info *group)
{
    sorting_page_cells page;
    if (group && shownBy().pageCells(*group, page))
        m_pages[group] = std::move(page);
}

// Unlike pageOf, this only looks at what is already recorded and never fetches, which lets it be
// const.
const sorting_page_cells *sortingSession::heldPage(const align_group_info *group) const
{
    const auto it = m_pages.find(group);
    return it == m_pages.end() ? nullptr : &it->second;
}

const sorting_view_cell *sortingSession::heldCell(const align_group_info *group, const QString &viewName) const
{
    const sorting_page_cells *page = viewName.isEmpty() ? nullptr : heldPage(group);
    if (!page)
        return nullptr;
    const auto cell = std::find_if(page->cells.begin(), page->cells.end(),
                                   [&viewName](const sorting_view_cell &c) { return c.viewName == viewName; });
    return cell == page->cells.end() ? nullptr : &*cell;
}

// The common path for cell changes that are announced. It does not mark the session modified;
// editCell adds that.
void sortingSession::placeCell(const align_group_info *group, const QString &viewName,
                               const std::function<void(sorting_view_cell &)> &change)
{
    sorting_view_cell *cell = cellOf(group, viewName);
    if (!cell || !change)
        return;
    // The change comes before the signal so that directly connected slots read the new values.
    change(*cell);
    emit cellChanged(group, viewName);
}

// Records the mark and announces it without marking the session modified. A page without a mark is
// left alone.
void sortingSession::placeMarkText(const align_group_info *group, const align_text_values &mark)
{
    sorting_page_cells *page = pageOf(group);
    if (!page || !page->hasMark)
        return;
    page->mark = mark;
    emit markTextChanged(group);
}

// The record is keyed by the group's address, so it has to go before that address can be reused by
// another group.
void sortingSession::dropPage(align_group_info &group)
{
    shownBy().dropGroup(group);
    m_pages.erase(&group);
}

// Hands out a copy, so later edits do not reach the caller's page. It goes through pageOf and may
// therefore fetch and record the page first; on false, page is untouched.
bool sortingSession::heldCells(const align_group_info *group, sorting_page_cells &page)
{
    const sorting_page_cells *held = pageOf(group);
    if (!held)
        return false;
    page = *held;
    return true;
}

// Uses heldCell, so selecting never fetches a page, and an unchanged state sends no signal.
// Selection goes through placeCell and does not count as a modification.
void sortingSession::selectCell(const align_group_info *group, const QString &viewName, bool selected)
{
    const sorting_view_cell *cell = heldCell(group, viewName);
    if (cell && cell->selected != selected)
        placeCell(group, viewName, [selected](sorting_view_cell &c) { c.selected = selected; });
}

void sortingSession::setCellPicture(const align_group_info *group, const QString &viewName, const QString &path)
{
    placeCell(group, viewName, [&path](sorting_view_cell &c) { c.picturePath = path; });
}

// Goes through editCell and so marks the session modified, whereas setCellPicture only records and
// announces the path.
void sortingSession::removeCellPicture(const align_group_info *group, const QString &viewName)
{
    editCell(group, viewName, [](sorting_view_cell &c) { c.picturePath.clear(); });
}

void sortingSession::linkFile(const align_group_info *group, size_t fileIndex, const QString &viewName)
{
    sorting_page_cells *page = pageOf(group);
    if (!page || fileIndex >= group->file_list.size())
        return;
    // file_list may have changed length since the page was recorded; added files start at -1.
    page->fileCells.resize(group->file_list.size(), -1);
    const auto cell = std::find_if(page->cells.begin(), page->cells.end(),
                                   [&viewName](const sorting_view_cell &c) { return c.viewName == viewName; });
    // Stores the cell's position in the page, for example 2 for the third cell. An unknown view
    // name unlinks the file with -1.
    page->fileCells[fileIndex] = cell == page->cells.end() ? -1 : int(cell - page->cells.begin());
}

void sortingSession::setCellWidth(const align_group_info *group, const QString &viewName, int width)
{
    // Widths below 1 are raised to 1, so 0 is stored as 1. No signal is sent.
    if (sorting_view_cell *cell = cellOf(group, viewName))
        cell->viewWidth = std::max(1, width);
}

// Compares addresses only and never dereferences group.
bool sortingSession::holds(const align_group_info *group) const
{
    return group && std::any_of(m_groups.begin(), m_groups.end(),
                                [group](const std::unique_ptr<align_group_info> &g) { return g.get() == group; });
}

// Accepts only groups in m_groups whose cell can be found. Slots connected directly to cellChanged
// run before setModified.
void sortingSession::editCell(const align_group_info *group, const QString &viewName,
                              const std::function<void(sorting_view_cell &)> &change)
{
    if (!holds(group) || !cellOf(group, viewName))
        return;
    placeCell(group, viewName, change);
    setModified(true);
}

// Replaces the cell's values as a whole; its picture, selection and mark stay.
void sortingSession::editCell(const align_group_info *group, const QString &viewName, const align_cell_values &values)
{
    editCell(group, viewName, [&values](sorting_view_cell &c) { c.values = values; });
}

// Changes the record and signals as placeMarkText does, but only for a group in m_groups, and then
// marks the session modified.
void sortingSession::editMarkText(const align_group_info *group, const align_text_values &mark)
{
    if (!holds(group))
        return;
    sorting_page_cells *page = pageOf(group);
    if (page && page->hasMark) {
        page->mark = mark;
        emit markTextChanged(group);
    }
    setModified(true);
}
