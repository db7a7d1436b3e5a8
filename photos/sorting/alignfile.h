// The sorting state file "image.align" of a time point: its JSON form, the enciphered file, and the test
// whether a folder can take a custom-template group.
#pragma once

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/celladjustments.h"

#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

// The values of one photo cell: the adjustments that render its view, and the draw points and lines that the
// file keeps besides them.
struct align_cell_values : cellAdjustments
{
    QPointF left_draw;
    QPointF right_draw;
    QPointF mid_draw;
    QPointF top_draw;
    QPointF bottom_draw;
    bool eyeLine = false;
    bool aixsLine = false;

    bool operator==(const align_cell_values &o) const;
    bool operator!=(const align_cell_values &o) const { return !(*this == o); }
};

// Text settings of "label_text" (the watermark panel) and "mark_text" (a group's mark text box).
struct align_text_values
{
    QString textIn;
    QString fontFamily;
    int fontSize = 0;
    int fontDegree = 0;
    QColor textColor;          // red, green, blue; alpha unused
    int alphaPercent = 0;      // the opacity in percent
};

// Values of the cell showing a photograph; false when the photograph is in no cell.
using AlignCellValuesFn = std::function<bool(const align_file_info &entry, align_cell_values &values)>;

// The file's object for group. mark null: "mark_text" is {}.
QJsonObject alignFileObject(const align_group_info &group, const AlignCellValuesFn &cellValues,
                            const align_text_values &label, const align_text_values *mark);

// Fills group from the file's object: mould_type, file_list, cell_list (label fields left empty), the mark
// text. label receives "label_text" and hasLabel is true when it holds "textIn". imageAlignDir and the
// group's folder name build the paths.
void readAlignFileObject(const QJsonObject &object, const QString &imageAlignDir, align_group_info &group,
                         align_text_values &label, bool &hasLabel);

// Whole-file forms, key pair 1. Writing: compact JSON, zero padding, enciphered, temporary file then rename;
// false when the folder cannot be made or the file not written (the old file then stays). Reading: false for
// a missing or empty file, a length that is no whole number of blocks, or no JSON object after deciphering.
bool writeAlignJson(const QString &timePointDir, const QJsonObject &object);
bool readAlignJson(const QString &path, QJsonObject &object);

// Whether dir can hold a custom-template group of mouldType: no picture in it, and its "image.align" missing,
// unparsable, or an object of that "mould_type".
bool canUseAlignDir(const QString &dir, int mouldType);

// The name of the sorting state file inside a time point folder.
QString alignFilePath(const QString &timePointDir);
