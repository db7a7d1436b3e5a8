// The views of a group page's shown cells, made together on the pixel pool when the first of them is painted:
// each picture decoded at the size its cell shows, cut, turned and scaled there, and kept in the picture cache.
#pragma once

#include "photos/sorting/cellpicturecache.h"

#include <vector>

class myLabelSplite;

namespace cellPicturesAhead {

// What a shown photo cell reads to paint its view at its current width: its picture at no less than the
// cell's width over the view rectangle's; nothing for a hidden cell, a text cell or one without a picture.
std::vector<cellPictureRequest> requestsOf(const std::vector<myLabelSplite *> &cells);

// Makes the views of the shown cells of cell's group that need one (cellPictureCache::makeAhead) and gives
// them to the cells; the cells left out make their own. GUI thread.
void makeViewsForGroupOf(const myLabelSplite *cell);

// For tests: views made on the pool since the last reset.
int viewsMadeOnThePool();
void resetViewsMade();

} // namespace cellPicturesAhead
