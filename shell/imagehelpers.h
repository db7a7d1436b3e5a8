// Picture helpers of the sorting editor and its previews: 8-bit gray and brightness/contrast.
#pragma once

#include <QImage>

class QPixmap;

// 8-bit indexed copy with the gray palette (entry i is (i, i, i)). An indexed source keeps its indices; other
// sources become (11 R + 16 G + 5 B) >> 5 of their 32-bit pixels, alpha ignored. Null for a null source.
QImage toGray8(const QImage &source);

// Writes source with every channel mapped to brightness + contrast * v (clamped to 0..255, truncated) and
// alpha 255 into *destination, which keeps its own size; positions outside the source keep the destination's
// pixels. Nothing happens for a null destination. A contrast of a whole percent (slider value / 100.0) with a
// whole brightness is exact, (100 * brightness + percent * v) / 100: the sorting cells' tone (renderCellTone).
void adjustBrightnessContrast(const QPixmap &source, QPixmap *destination, double contrast, double brightness);
