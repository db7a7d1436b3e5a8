/*
 * Moves a cell's view rectangle and its five draw points together, so that the points stay on the
 * same picture spot. The points count from the rectangle's corner, so they shift opposite to it.
 * Zoom and drag steps start from the anchors rather than from the last result, so truncation does
 * not add up. setCellViewRect comes first, with the draw points already in values, and
 * commitCellDrag must follow a drag before the next zoom.
 */
#include "photos/sorting/celledits.h"

#include <cmath>
#include <cstdlib>

namespace {

// Keeps the span start..end of the given length at or after 0 and then at or before limit.
void clampSpan(double &start, double &end, double length, double limit)
{
    // With limit 400, a span 350..450 becomes 300..400; one longer than limit ends at limit with a
    // negative start.
    if (start < 0) {
        start = 0;
        end = length;
    }
    if (end > limit) {
        end = limit;
        start = end - length;
    }
}

QRectF truncatedRect(double left, double top, double right, double bottom)
{
    // The size is truncated from the exact difference: 10.6..20.4 gives x 10 and width 9, not 10.
    return QRectF(std::trunc(left), std::trunc(top), std::trunc(right - left), std::trunc(bottom - top));
}

} // namespace

std::array<QPointF, 5> cellDrawPoints(const align_cell_values &values)
{
    return {values.left_draw, values.right_draw, values.mid_draw, values.top_draw, values.bottom_draw};
}

void setCellDrawPoints(align_cell_values &values, const std::array<QPointF, 5> &points)
{
    values.left_draw = points[0];
    values.right_draw = points[1];
    values.mid_draw = points[2];
    values.top_draw = points[3];
    values.bottom_draw = points[4];
}

void setCellViewRect(align_cell_values &values, cellEditAnchors &anchors, const QRectF &rect, bool resetZoom)
{
    values.bbox1 = rect;
    anchors.initialRect = rect;
    anchors.anchorRect = rect;
    anchors.dragBaseRect = rect;
    anchors.anchorDraw = cellDrawPoints(values);
    anchors.dragBaseDraw = anchors.anchorDraw;
    if (resetZoom) {
        anchors.zoom = 1.0;
        anchors.anchorZoom = 1.0;
    }
}

bool zoomCellView(align_cell_values &values, cellEditAnchors &anchors, double step)
{
    const double z = anchors.zoom + step;
    if (step < 0 && z < 0.05)
        return false;
    const QPointF c = anchors.anchorRect.center();
    const double hw = anchors.initialRect.width() * z / 2;
    const double hh = anchors.initialRect.height() * z / 2;
    const double left = c.x() - hw, top = c.y() - hh, right = c.x() + hw, bottom = c.y() + hh;
    if (left < 0 || top < 0 || right > anchors.pictureSize.width() || bottom > anchors.pictureSize.height())
        return false;
    // Growth since the last drag end: a 400 wide anchorRect going from zoom 1 to 1.05 moves its
    // left edge 10 out, so the points gain 10.
    const double r = anchors.anchorZoom != 0.0 ? z / anchors.anchorZoom - 1 : 0.0;
    const QPointF shift(anchors.anchorRect.width() * r / 2, anchors.anchorRect.height() * r / 2);
    std::array<QPointF, 5> points = anchors.anchorDraw;
    for (QPointF &p : points)
        p += shift;
    setCellDrawPoints(values, points);
    anchors.zoom = z;
    values.bbox1 = truncatedRect(left, top, right, bottom);
    anchors.dragBaseRect = values.bbox1;
    anchors.dragBaseDraw = points;
    return true;
}

bool rotateCellView(align_cell_values &values, int degrees)
{
    // One mirroring reverses the sense of turning; two cancel out.
    const int d = (values.flipHor != values.flipVer) ? -degrees : degrees;
    if (std::abs(values.rotateDegree + d) > 180)
        return false;
    values.rotateDegree += d;
    return true;
}

void dragCellView(align_cell_values &values, cellEditAnchors &anchors, int x0, int y0, int x1, int y1,
                  double viewScale)
{
    double dx = x1 - x0;
    double dy = y1 - y0;
    if (values.flipHor)
        dx = -dx;
    if (values.flipVer)
        dy = -dy;
    const double scale = viewScale > 0 ? viewScale : 1.0;
    dx /= scale;
    dy /= scale;

    // The base stays put during a drag, so each step must pass the same x0, y0 and the whole
    // distance since then.
    const QRectF &base = anchors.dragBaseRect;
    double left = base.x() - dx;
    double right = left + base.width();
    double top = base.y() - dy;
    double bottom = top + base.height();
    clampSpan(left, right, base.width(), anchors.pictureSize.width());
    clampSpan(top, bottom, base.height(), anchors.pictureSize.height());
    // Keeps the fractions that bbox1 loses until the commit.
    anchors.anchorRect = QRectF(left, top, right - left, bottom - top);
    values.bbox1 = truncatedRect(left, top, right, bottom);

    // The draw points follow the rectangle by the distance it really moved, so a clamp on one axis still
    // moves them along the other and the eye bar stays on the eyes.
    const QPointF moved(base.x() - left, base.y() - top);
    std::array<QPointF, 5> points = anchors.dragBaseDraw;
    for (QPointF &p : points)
        p += moved;
    setCellDrawPoints(values, points);
}

void commitCellDrag(align_cell_values &values, cellEditAnchors &anchors)
{
    // Needs a drag step since the last zoom: zoomCellView leaves anchorRect alone, so the
    // rectangle from before the zoom would return.
    values.bbox1 = anchors.anchorRect;
    anchors.dragBaseRect = anchors.anchorRect;
    anchors.anchorZoom = anchors.zoom;
    anchors.anchorDraw = cellDrawPoints(values);
    anchors.dragBaseDraw = anchors.anchorDraw;
}
