// Records of a sorting run: one classified photograph, one sorting group (a time point) and one stored cell state.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class imageAlignGroup;
class myLabelSplite;

// One photograph of a time point with its classification; also the request item of a classification.
struct align_file_info
{
    QString time_dir;                    // the time-point folder
    QString file_path;                   // the photograph's copy in the time point's "image_zoo" folder
    QString class_name;                  // view class given by the server; empty in a request
    int rotate = 0;                      // rotation in degrees reported by the server
    std::vector<double> predict_pts;     // predicted landmarks as one flat list x0, y0, x1, y1, ...
    myLabelSplite *cell = nullptr;       // the cell showing the photograph; not owned
    QString src_file_name;               // file name before import
    QString src_file_datetime;           // capture time "yyyy-MM-dd hh:mm:ss"
};

// The stored state of one cell, read from a time point's sorting state file.
struct align_cell_info
{
    QString dir_name;                    // the group's folder name
    QString file_name;
    std::vector<double> predict_pts;
    QString image_path;                  // the picture the cell shows
    QRectF bbox;                         // crop rectangle in picture pixels
    QString class_name;                  // the view the cell shows
    QPointF left_draw;
    QPointF right_draw;
    QPointF mid_draw;
    QPointF top_draw;
    QPointF bottom_draw;
    QString label_text_in;
    QString label_font_family;
    int label_font_size = 0;
    int label_font_degree = 0;
    QColor label_text_color;             // alpha holds the opacity in percent
    int brightness = 0;
    int contrast = 100;                  // percent
    bool gray = false;
    bool eyeLine = false;
    bool aixsLine = false;
    double rotateDegree = 0.0;
    bool flipHor = false;
    bool flipVer = false;
};

// One sorting group, that is one time point on the sorting page. Owned by the controller's group list.
struct align_group_info
{
    int mould_type = 0;                  // 0 for a sorted time point, 4..11 for custom templates
    QString time_name;                   // date part of the folder name
    QString time_suffix;                 // two-digit suffix of a custom-template folder, else empty
    std::vector<align_file_info> file_list;
    std::vector<align_cell_info> cell_list;   // stored cell states; empty after a fresh classification
    QString mark_text_in;
    QString mark_font_family;
    int mark_font_size = 0;
    int mark_font_degree = 0;
    QColor mark_text_color;
    imageAlignGroup *group_widget = nullptr;   // the group's page; owned by the controller's page stack
};

// The group's folder name: time_name, or time_name "-" time_suffix.
inline QString alignGroupDirName(const align_group_info &group)
{
    return group.time_suffix.isEmpty() ? group.time_name : group.time_name + QLatin1Char('-') + group.time_suffix;
}
