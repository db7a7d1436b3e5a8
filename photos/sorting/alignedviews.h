// The aligned view pictures of one list of cells (faces, occlusions or arches) from data: each view's
// straightened picture drawn on the common canvas of alignViewLayout.
#pragma once

#include "photos/sorting/alignviewlayout.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// One view of the list.
struct aligned_view_source
{
    QString viewName;
    QString straightPath;               // the straightened picture; empty or unreadable: no part in the list
    std::array<QPointF, 5> aligned {};  // A', C', (unset), B', D' in picture pixels
    double aspectWidth = 3.4;
    double aspectHeight = 3.9;
};

// Takes one composed canvas of view index with its place; false when it could not be stored.
using AlignedViewStore = std::function<bool(size_t index, const QImage &canvas, const align_view_result &result)>;

// Lays the views out and hands each view that takes part its canvas (white, the scaled picture at its place),
// one at a time in list order. False when the layout is refused (nothing handed over), a canvas cannot be
// made (the rest are not made) or store returned false for a view (the others are still handed over).
bool composeAlignedViews(alignViewLayout::Kind kind, const std::vector<aligned_view_source> &views,
                         const AlignedViewStore &store);
