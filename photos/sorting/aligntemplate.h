// The standard-view templates as data: grid positions, cell slots, view lists and grid ratio per mould type.
#pragma once

#include <QString>

#include <vector>

struct align_template_cell
{
    enum Kind { View, Mark, Filler };
    enum List { NoList, Faces, Occlusions, Arches };

    int row = 0;
    int column = 0;
    Kind kind = View;
    int slot = -1;               // 0..7 for a view cell
    QString viewName;
    double width = 3.4;          // proportions
    double height = 0.0;
    List list = NoList;
    bool insertFront = false;    // put before the cells already in the list
    bool fillerStyle = true;     // a filler that vanishes into the page background
};

struct align_template
{
    int mouldType = 0;           // the type asked for
    bool known = true;           // false: a type outside 0..11, built as the nine-grid mode 0
    double aspect = 0.0;         // grid width over height, never 0
    std::vector<int> rowStretch;
    std::vector<int> columnStretch;
    std::vector<align_template_cell> cells;   // in row order
};

// The template of a mould type: 0..2 the nine-grid modes, 3 the cross, 4..11 one-row templates. Any other
// type (a damaged state file) gives the nine-grid mode 0 layout with known false.
align_template alignTemplate(int mouldType);

// Whether name is the view name of a cell of some template (0..11).
bool isAlignViewName(const QString &name);

// The view cell slots a nine-grid mode shows, as (row, column, slot) with slot 8 the centre text cell.
struct align_mode_position { int row; int column; int slot; };
std::vector<align_mode_position> alignModePositions(int mode);
