// The slide images of a template page from data: the head image (face views side by side) and the teeth image
// (arch row with the text cell, occlusion row), drawn from the cells' pictures and values.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/celladjustments.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

// One view of a slide image.
struct slide_view_info
{
    QString viewName;
    QString picturePath;
    align_cell_values values;
    cellWatermark mark;
    // usePainted: painted is the view as the cell paints it (adjusted, flipped, at cell width; null draws
    // nothing). Otherwise the view is rendered from picturePath with values, at picture resolution, when it is
    // drawn.
    bool usePainted = false;
    QImage painted;
};

// The group's text cell (nine-grid only).
struct slide_mark_info
{
    bool present = false;
    bool hasPicture = false;    // the cell shows a picture (its painted view is not empty)
    QString picturePath;
    double pictureScale = 1.0;  // share of the arch row's height the picture takes
    QString text;
    QString fontFamily;
    int fontSize = 0;
    QColor color;
};

// What the slide images of one template page are made from.
struct slide_page_info
{
    int mouldType = 0;
    std::vector<slide_view_info> faces;
    std::vector<slide_view_info> arches;
    std::vector<slide_view_info> occlusions;
    // Widths on screen of the reference cells of the text scales (slot 0, "上颌牙列", "右侧咬合"); 0 for none.
    int headReferenceWidth = 0;
    int archReferenceWidth = 0;
    int occlusionReferenceWidth = 0;
    slide_mark_info mark;
};

// Says "合成图片失败!": a composite picture could not be made or written.
void composeFailed();

// The view drawn for a slide: the painted one, or one rendered from the picture. Null when there is none.
QImage slideViewImage(const slide_view_info &view);

// The head image written to path (JPEG, quality 100, save file): path when written, "" when no face view was
// drawn or the image could not be made or written (those two say "合成图片失败!").
QString composeHeadImage(const slide_page_info &page, const QString &path);
// The teeth image alike.
QString composeToothImage(const slide_page_info &page, const QString &path);
// Both slide images of a page in pptDir: timePointName + "_head.jpg" into head, then timePointName +
// "_tooth.jpg" into tooth, each "" when not written.
void composeSlideImages(const slide_page_info &page, const QString &pptDir, const QString &timePointName,
                        QString &head, QString &tooth);
