/*
 * Places the pictures of one view list on a shared canvas so that the anchor point of each lands
 * on its centre, then derives a crop per picture. compute measures the anchors at scale 1,
 * enlarges smaller faces and measures again, and sizes the canvas from the largest anchor-to-edge
 * distances. Placement gathers the area the pictures share, and cropping needs that area finished,
 * hence two loops. Results keep the index of their input.
 */
#include "photos/sorting/alignviewlayout.h"

#include <algorithm>
#include <cmath>

namespace {

int truncated(double v)
{
    return int(std::trunc(v));
}

struct measured
{
    std::array<QPointF, 5> draw {};
    double ax = 0.0;
    double ay = 0.0;
    double measure = 0.0;
};

// Clamps and scales the five points, then picks the anchor by list kind and view name. Points and
// anchor are relative to the picture's own corner here; compute adds the canvas offset later.
measured measure(alignViewLayout::Kind kind, const align_view_input &view, double s)
{
    measured m;
    const double w = view.pictureSize.width();
    const double h = view.pictureSize.height();
    for (size_t k = 0; k < 5; ++k) {
        const QPointF p = view.aligned[k];
        m.draw[k] = QPointF(s * std::clamp(p.x(), 0.0, w), s * std::clamp(p.y(), 0.0, h));
    }
    const QPointF &left = m.draw[0], &right = m.draw[1], &top = m.draw[3], &bottom = m.draw[4];
    switch (kind) {
    case alignViewLayout::Faces:
        m.ax = view.viewName == QStringLiteral("侧面") ? s * w / 2 : (left.x() + right.x()) / 2;
        m.ay = left.y();
        break;
    case alignViewLayout::Occlusions:
        m.ax = view.viewName == QStringLiteral("正面咬合") ? top.x() : s * w / 2;
        m.ay = left.y();
        break;
    case alignViewLayout::Arches:
        m.ax = top.x();
        m.ay = (top.y() + bottom.y()) / 2;
        break;
    }
    m.measure = std::abs(bottom.y() - top.y());
    return m;
}

} // namespace

alignViewLayout alignViewLayout::compute(Kind kind, const std::vector<align_view_input> &views)
{
    alignViewLayout layout;
    layout.views.resize(views.size());
    std::vector<double> scales(views.size(), 1.0);
    std::vector<measured> m(views.size());
    double hw = 0.0;
    double hh = 0.0;
    bool any = false;
    // The half extents are the largest anchor-to-edge distances: a picture 100 wide with its
    // anchor at 30 needs 70 on both sides, so a canvas 140 wide. A second run need not reset them,
    // because scales are at least 1 by then and distances cannot shrink.
    auto measureAll = [&] {
        for (size_t i = 0; i < views.size(); ++i) {
            if (views[i].pictureSize.isEmpty())
                continue;
            any = true;
            m[i] = measure(kind, views[i], scales[i]);
            const double w = scales[i] * views[i].pictureSize.width();
            const double h = scales[i] * views[i].pictureSize.height();
            hw = std::max(hw, std::max(m[i].ax, w - m[i].ax));
            hh = std::max(hh, std::max(m[i].ay, h - m[i].ay));
        }
    };
    measureAll();
    if (!any)
        return layout;
    if (kind == Faces) {
        double largest = 0.0;
        for (size_t i = 0; i < views.size(); ++i)
            if (!views[i].pictureSize.isEmpty())
                largest = std::max(largest, m[i].measure);
        bool grown = false;
        for (size_t i = 0; i < views.size(); ++i) {
            if (views[i].pictureSize.isEmpty() || m[i].measure <= 0.0)
                continue;
            // largest is at least this measure, so the factor lies in 1..1.09: with a largest of
            // 400, a measure of 380 gives about 1.053, while 300 would give 1.33 and is capped.
            scales[i] = std::min(largest / m[i].measure, 1.09);
            grown = grown || scales[i] > 1.0;
        }
        if (grown)
            measureAll();
    }

    const int cw = truncated(2 * hw);
    const int ch = truncated(2 * hh);
    // The area limit bites where the sides pass: 12000 x 12000 is 144 million pixels and is
    // refused, before any view is marked taken.
    if (cw <= 0 || ch <= 0 || cw > kMaxCanvasSide || ch > kMaxCanvasSide || qint64(cw) * ch > kMaxCanvasPixels) {
        layout.ok = false;
        layout.error = QStringLiteral("canvas %1 x %2 out of bounds").arg(cw).arg(ch);
        return layout;
    }
    layout.size = QSize(cw, ch);

    // Narrowed below to the intersection of all placed pictures; right and bottom are the last
    // pixels inside it, hence the - 1.
    double left = 0.0, top = 0.0, right = cw, bottom = ch;
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i].pictureSize.isEmpty())
            continue;
        align_view_result &r = layout.views[i];
        r.taken = true;
        r.scale = scales[i];
        const double dx = hw - m[i].ax;
        const double dy = hh - m[i].ay;
        for (size_t k = 0; k < 5; ++k)
            r.draw[k] = m[i].draw[k] + QPointF(dx, dy);
        const int sw = truncated(scales[i] * views[i].pictureSize.width());
        const int sh = truncated(scales[i] * views[i].pictureSize.height());
        r.pictureRect = QRect(truncated(dx), truncated(dy), sw, sh);
        left = std::max(left, double(r.pictureRect.left()));
        top = std::max(top, double(r.pictureRect.top()));
        right = std::min(right, double(r.pictureRect.left() + sw - 1));
        bottom = std::min(bottom, double(r.pictureRect.top() + sh - 1));
    }

    for (size_t i = 0; i < views.size(); ++i) {
        align_view_result &r = layout.views[i];
        if (!r.taken)
            continue;
        const double aw = views[i].aspectWidth > 0 ? views[i].aspectWidth : 1.0;
        const double k = 100.0 * views[i].aspectHeight / aw;
        const double halfK = k > 0 ? k / 2 : 1.0;
        // The crop is 100f by k * f around the common centre, and the nearest edge of the shared
        // area decides f. With 100 pixels free in each direction and a shape of 3.4 x 3.9, k is
        // about 114.7 and f = min(2, 1.744), so the crop is about 174 x 200.
        const double f = std::min({std::abs(hw - left) / 50, std::abs(hh - top) / halfK, std::abs(hw - right) / 50,
                                   std::abs(hh - bottom) / halfK});
        r.crop = QRect(truncated(hw - 50 * f), truncated(hh - k * f / 2), truncated(100 * f), truncated(k * f));
        for (QPointF &p : r.draw)
            p -= QPointF(r.crop.left(), r.crop.top());
    }
    return layout;
}
