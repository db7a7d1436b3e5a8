// The pictures of a group page's shown cells, decoded together on the pixel pool when the first of them is
// painted, at the size each cell shows; the cells' own reads then find them in the picture cache.
#pragma once

#include "photos/sorting/cellpicturecache.h"

#include <vector>

class myLabelSplite;

namespace cellPicturesAhead {

// What a shown photo cell reads to paint its view at its current width: its picture at no less than the
// cell's width over the view rectangle's; nothing for a hidden cell, a text cell or one without a picture.
std::vector<cellPictureRequest> requestsOf(const std::vector<myLabelSplite *> &cells);

// Decodes the pictures of the shown cells of cell's group (cellPictureCache::decodeAhead). GUI thread.
void decodeForGroupOf(const myLabelSplite *cell);

} // namespace cellPicturesAhead
