// Picture helpers of the sorting editor and its previews: the 8-bit gray picture.
#pragma once

#include <QImage>

// 8-bit indexed copy with the gray palette (entry i is (i, i, i)). An indexed source keeps its indices; other
// sources become (11 R + 16 G + 5 B) >> 5 of their 32-bit pixels, alpha ignored. Null for a null source.
QImage toGray8(const QImage &source);
