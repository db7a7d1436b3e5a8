/*
 * Describes the sorting page's grids for the types 0 to 11: proportions, stretches and cells,
 * where a view cell also has a slot, a name and a list. The small helpers fill one cell each, and
 * alignTemplate puts a grid together anew at every call. isAlignViewName searches those same
 * grids, so the accepted names follow the tables. alignModePositions is a separate table for modes
 * 0 to 2 and must be kept in step by hand.
 */
#include "photos/sorting/aligntemplate.h"

namespace {

// Heights on the scale where a view is 3.4 wide. They give the aspects: three columns are 10.2,
// and 3.9 + 2.4 + 1.9 is the 8.2 of the nine-grid.
const double kFace = 3.9;
const double kArch = 2.4;
const double kOcclusion = 1.9;

// Sets what every kind of cell has; the other fields keep their defaults until view or filler sets
// them.
align_template_cell position(int row, int column, align_template_cell::Kind kind, double height)
{
    align_template_cell c;
    c.row = row;
    c.column = column;
    c.kind = kind;
    c.height = height;
    return c;
}

align_template_cell view(int row, int column, int slot, const QString &name, double height,
                         align_template_cell::List list, bool front = false)
{
    align_template_cell c = position(row, column, align_template_cell::View, height);
    c.slot = slot;
    c.viewName = name;
    c.list = list;
    c.insertFront = front;
    return c;
}

align_template_cell filler(int row, int column, double height, bool styled = true)
{
    align_template_cell c = position(row, column, align_template_cell::Filler, height);
    c.fillerStyle = styled;
    return c;
}

align_template_cell mark(int row, int column)
{
    return position(row, column, align_template_cell::Mark, kArch);
}

void nineGridMode0(align_template &t)
{
    using L = align_template_cell;
    t.aspect = 10.2 / 8.2;
    // Each row's share of the height in percent, cut to a whole number: 3.9 / 8.2 gives 47, 2.4 /
    // 8.2 gives 29 and 1.9 / 8.2 gives 23.
    t.rowStretch = {47, 29, 23};
    t.columnStretch = {1, 1, 1};
    t.cells = {view(0, 0, 0, QStringLiteral("正面"), kFace, L::Faces, true),
               view(0, 1, 1, QStringLiteral("正面微笑"), kFace, L::Faces),
               view(0, 2, 2, QStringLiteral("侧面"), kFace, L::Faces),
               view(1, 0, 3, QStringLiteral("上颌牙列"), kArch, L::Arches),
               mark(1, 1),
               view(1, 2, 4, QStringLiteral("下颌牙列"), kArch, L::Arches),
               view(2, 0, 5, QStringLiteral("右侧咬合"), kOcclusion, L::Occlusions),
               view(2, 1, 6, QStringLiteral("正面咬合"), kOcclusion, L::Occlusions, true),
               view(2, 2, 7, QStringLiteral("左侧咬合"), kOcclusion, L::Occlusions)};
}

// Lays count views side by side. The prefix also selects the list, and one that is neither 面相 nor
// 咬合 means Arches. Slots count from 0 and names from 1, so 面相1 has slot 0. Three faces give an
// aspect of 10.2 / 3.9, about 2.62.
void oneRow(align_template &t, int count, double height, const QString &prefix)
{
    using L = align_template_cell;
    const L::List list = prefix == QStringLiteral("面相") ? L::Faces
        : prefix == QStringLiteral("咬合")               ? L::Occlusions
                                                          : L::Arches;
    t.aspect = 3.4 * count / height;
    for (int i = 0; i < count; ++i)
        t.cells.push_back(view(0, i, i, prefix + QString::number(i + 1), height, list));
}

} // namespace

align_template alignTemplate(int mouldType)
{
    using L = align_template_cell;
    align_template t;
    t.mouldType = mouldType;
    switch (mouldType) {
    case 0:
        nineGridMode0(t);
        break;
    case 1:
        t.aspect = 10.2 / 8.2;
        t.rowStretch = {26, 47, 26};
        t.columnStretch = {1, 1, 1};
        // The fillers of 2.15 above and below bring the height back to 8.2, so this grid has the
        // nine-grid's proportions.
        t.cells = {filler(0, 0, 2.15),
                   view(1, 0, 0, QStringLiteral("正面"), kFace, L::Faces, true),
                   view(1, 1, 1, QStringLiteral("正面微笑"), kFace, L::Faces),
                   view(1, 2, 2, QStringLiteral("侧面"), kFace, L::Faces),
                   filler(2, 0, 2.15)};
        break;
    case 2:
        t.aspect = 10.2 / 8.2;
        t.rowStretch = {23, 29, 23, 23};
        t.columnStretch = {1, 1, 1};
        // Again 8.2 in all: 1.95 + 2.4 + 1.9 + 1.95. The slots stay those of the nine-grid, 3 to
        // 7.
        t.cells = {filler(0, 0, 1.95),
                   view(1, 0, 3, QStringLiteral("上颌牙列"), kArch, L::Arches),
                   filler(1, 1, kArch, false),
                   view(1, 2, 4, QStringLiteral("下颌牙列"), kArch, L::Arches),
                   view(2, 0, 5, QStringLiteral("右侧咬合"), kOcclusion, L::Occlusions),
                   view(2, 1, 6, QStringLiteral("正面咬合"), kOcclusion, L::Occlusions, true),
                   view(2, 2, 7, QStringLiteral("左侧咬合"), kOcclusion, L::Occlusions),
                   filler(3, 0, 1.95)};
        break;
    case 3:
        // The height is 2.4 + 1.9 + 2.4 = 6.7. Unlike in types 0 and 2, 正面咬合 is not set to
        // insertFront here.
        t.aspect = 10.2 / 6.7;
        t.rowStretch = {35, 28, 35};
        t.columnStretch = {1, 1, 1};
        t.cells = {filler(0, 0, kArch),
                   view(0, 1, 3, QStringLiteral("上颌牙列"), kArch, L::Arches),
                   filler(0, 2, kArch),
                   view(1, 0, 5, QStringLiteral("右侧咬合"), kOcclusion, L::Occlusions),
                   view(1, 1, 6, QStringLiteral("正面咬合"), kOcclusion, L::Occlusions),
                   view(1, 2, 7, QStringLiteral("左侧咬合"), kOcclusion, L::Occlusions),
                   filler(2, 0, kArch),
                   view(2, 1, 4, QStringLiteral("下颌牙列"), kArch, L::Arches),
                   filler(2, 2, kArch)};
        break;
    case 4: case 5: case 6:
        // The type gives the number of views: 4, 5 and 6 have one, two and three.
        oneRow(t, mouldType - 3, kFace, QStringLiteral("面相"));
        break;
    case 7: case 8: case 9:
        oneRow(t, mouldType - 6, kOcclusion, QStringLiteral("咬合"));
        break;
    case 10: case 11:
        // Type 10 has one view and type 11 two.
        oneRow(t, mouldType - 9, kArch, QStringLiteral("上下颌"));
        break;
    default:
        // An unknown type gets the nine-grid's cells but keeps its own number in mouldType; known
        // tells the two apart.
        nineGridMode0(t);
        t.known = false;
        break;
    }
    return t;
}

bool isAlignViewName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A new type needs this limit raised, or its view names are refused.
    for (int mouldType = 0; mouldType <= 11; ++mouldType)
        for (const align_template_cell &cell : alignTemplate(mouldType).cells)
            if (cell.kind == align_template_cell::View && cell.viewName == name)
                return true;
    return false;
}

// In each entry the first two numbers are the row and column of the template with the same number,
// and the third is the slot of the view there. The 8 at row 1, column 1 is no view's slot: that
// place holds the mark in type 0 and a filler in type 2. Other modes give an empty list.
std::vector<align_mode_position> alignModePositions(int mode)
{
    switch (mode) {
    case 0:
        return {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {1, 0, 3}, {1, 1, 8}, {1, 2, 4}, {2, 0, 5}, {2, 1, 6}, {2, 2, 7}};
    case 1:
        return {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}};
    case 2:
        return {{1, 0, 3}, {1, 1, 8}, {1, 2, 4}, {2, 0, 5}, {2, 1, 6}, {2, 2, 7}};
    default:
        return {};
    }
}
