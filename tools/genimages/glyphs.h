// The line glyphs of the icons, drawn on a 24 x 24 unit grid and scaled to the target box.
#pragma once

#include <QColor>
#include <QPen>

#include <functional>

// Forward declarations are enough here because both types appear by reference only. Code that
// builds a QRectF or uses the painter includes the full Qt headers itself.
class QPainter;
class QRectF;

namespace genimages {

using Glyph = std::function<void(QPainter &, const QColor &)>;

// The width is in grid units, so it grows with the box when used inside drawGlyph.
QPen glyphPen(const QColor &c, qreal w = 2.0);
void drawGlyph(QPainter &p, const QRectF &box, const Glyph &g, const QColor &c);
QColor withAlpha(QColor c, int a);
// The glyph functions with this signature convert to Glyph and can be passed to drawGlyph by name.
// Called directly, they draw at the painter's current origin and scale, with 24 painter units to a
// side.
void gToothFilled(QPainter &p, const QColor &c);
void gGear(QPainter &p, const QColor &c);
void gInfo(QPainter &p, const QColor &c);
void gMinus(QPainter &p, const QColor &c);
void gCross(QPainter &p, const QColor &c);
void gUser(QPainter &p, const QColor &c);
void gCalendar(QPainter &p, const QColor &c);
void gChevronDown(QPainter &p, const QColor &c);
void gChevronLeft(QPainter &p, const QColor &c);
void gChevronRight(QPainter &p, const QColor &c);
void gPlus(QPainter &p, const QColor &c);
void gFolder(QPainter &p, const QColor &c);
void gFolderPlus(QPainter &p, const QColor &c);
void gPicture(QPainter &p, const QColor &c);
void gPicturePlus(QPainter &p, const QColor &c);
void gTrash(QPainter &p, const QColor &c);
void gPencil(QPainter &p, const QColor &c);
void gXRay(QPainter &p, const QColor &c);
void gCamera(QPainter &p, const QColor &c);
void gPie(QPainter &p, const QColor &c);
void gSearch(QPainter &p, const QColor &c);
void gOptions(QPainter &p, const QColor &c);
void gListAll(QPainter &p, const QColor &c);
void gCheck(QPainter &p, const QColor &c);
void gSave(QPainter &p, const QColor &c);
void gSaveAll(QPainter &p, const QColor &c);
void gRotateLeft(QPainter &p, const QColor &c);
void gRotateRight(QPainter &p, const QColor &c);
void gFlipH(QPainter &p, const QColor &c);
void gFlipV(QPainter &p, const QColor &c);
void gZoomIn(QPainter &p, const QColor &c);
void gZoomOut(QPainter &p, const QColor &c);
void gDrag(QPainter &p, const QColor &c);
void gBaseline(QPainter &p, const QColor &c);
void gEyeMask(QPainter &p, const QColor &c);
void gText(QPainter &p, const QColor &c);
void gGray(QPainter &p, const QColor &c);
void gOriginal(QPainter &p, const QColor &c);
void gSun(QPainter &p, const QColor &c);
void gContrast(QPainter &p, const QColor &c);
void gFace(QPainter &p, const QColor &c);
// Unlike its neighbours this one builds a glyph rather than drawing: pass the result of gGrid(3,
// 2) to drawGlyph, not gGrid itself.
Glyph gGrid(int cols, int rows);
void gNormalView(QPainter &p, const QColor &c);
void gSlides(QPainter &p, const QColor &c);
void gFreehand(QPainter &p, const QColor &c);
void gEraser(QPainter &p, const QColor &c);
void gQrCode(QPainter &p, const QColor &c);
void gPhone(QPainter &p, const QColor &c);
// A new glyph needs its declaration here and a definition that keeps to the 24-unit grid.
void gLock(QPainter &p, const QColor &c);

} // namespace genimages
