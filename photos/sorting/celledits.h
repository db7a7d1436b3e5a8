// The geometry edits of a sorting cell as plain functions over its values: a new view rectangle, a zoom step,
// a rotation step and a drag, each measured from the anchors the cell's last placement and drag end left.
#pragma once

#include "photos/sorting/alignfile.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <array>

// What the zoom and drag steps of one cell are measured from. Not stored: a restored state starts afresh.
struct cellEditAnchors
{
    QRectF initialRect;                       // the view rectangle as first set for the picture
    double zoom = 1.0;                        // size of the view rectangle relative to initialRect
    QRectF dragBaseRect;                      // rectangle a drag step is measured from
    std::array<QPointF, 5> dragBaseDraw {};   // the draw points at the same moment
    double anchorZoom = 1.0;                  // zoom at the last drag end
    QRectF anchorRect;                        // rectangle at the last drag end; follows a drag; zoom centre
    std::array<QPointF, 5> anchorDraw {};     // the draw points at the last drag end
    QSize pictureSize;                        // the picture's size in pixels; empty while unknown
};

// The five draw points of values in their file order: left, right, mid, top, bottom.
std::array<QPointF, 5> cellDrawPoints(const align_cell_values &values);
void setCellDrawPoints(align_cell_values &values, const std::array<QPointF, 5> &points);

// A new view rectangle (a placed or imported picture, a restored state): bbox1 and the anchors' rectangles
// become rect and both copies of the draw points the current draw points. resetZoom sets the zoom factors to 1
// (a restored state); otherwise they keep their values (a new picture).
void setCellViewRect(align_cell_values &values, cellEditAnchors &anchors, const QRectF &rect, bool resetZoom);

// One zoom step (-0.05 zooms in by 5 % of the initial size, +0.05 out), centred on the rectangle of the last
// drag end. False, nothing changed, when the step is refused: the factor below 0.05 or the rectangle leaving
// the picture (touching an edge is allowed).
bool zoomCellView(align_cell_values &values, cellEditAnchors &anchors, double step);

// One rotation step in degrees, negated when exactly one flip is on. False, nothing changed, beyond +-180.
bool rotateCellView(align_cell_values &values, int degrees);

// One drag step from (x0, y0) to (x1, y1) in cell pixels, viewScale cell pixels a picture pixel: the rectangle
// moves against the pointer, clamped at the picture's edges, and the draw points follow it by the distance it
// really moved.
void dragCellView(align_cell_values &values, cellEditAnchors &anchors, int x0, int y0, int x1, int y1,
                  double viewScale);
// The end of a drag that took steps: the dragged rectangle becomes the one zoom and the next drag start from.
void commitCellDrag(align_cell_values &values, cellEditAnchors &anchors);
