// The adjustments of one sorting cell as a plain value, and the one function that renders a view from them.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

struct cellAdjustments
{
    QRectF bbox1;               // view rectangle in picture pixels; cut with truncated values
    int rotateDegree = 0;       // degrees, -180..180, positive turns clockwise on screen
    bool flipHor = false;       // mirrored left to right
    bool flipVer = false;       // mirrored top to bottom
    int brightness = 0;         // added to every channel
    int contrast = 100;         // percent factor of every channel
    bool gray = false;          // 8-bit gray instead of brightness and contrast

    bool operator==(const cellAdjustments &other) const;
    bool operator!=(const cellAdjustments &other) const { return !(*this == other); }

    // The parts that decide the geometry of the view (rectangle, rotation, flips) equal.
    bool sameGeometry(const cellAdjustments &other) const;
    // The parts that tone the view (gray, brightness, contrast) equal.
    bool sameTone(const cellAdjustments &other) const
    {
        return gray == other.gray && brightness == other.brightness && contrast == other.contrast;
    }
    // Gray, brightness or contrast change the picture.
    bool changesTone() const { return gray || brightness != 0 || contrast != 100; }
};

// The view rectangle cut from picture as whole pixels: x, y, width and height truncated, then limited to the
// picture (right and bottom edges exclusive). Empty when nothing of it lies on the picture.
QRect cellCutRect(const QRectF &bbox, const QSize &pictureSize);

// First stage of rendering: picture turned by rotateDegree about the centre of bbox1, cut to bbox1, mirrored
// by the flips and, when width > 0, scaled smoothly to that width. Null for a null picture or an empty cut.
QImage renderCellGeometry(const QImage &picture, const cellAdjustments &adjust, int width = 0);
// The first stage from a decode of the picture, possibly reduced (picture), of a picture of size fullSize: the
// rectangle, in fullSize's pixels, is scaled to the decode's. What a cell shows on screen at width.
QImage renderCellGeometryOfDecode(const QImage &picture, const QSize &fullSize, const cellAdjustments &adjust,
                                  int width);
// Second stage: gray, or brightness and contrast, applied to a rendered view; the view itself when neither
// applies. A gray result is 8-bit indexed with the gray palette; otherwise 32-bit with opaque pixels.
QImage renderCellTone(const QImage &view, const cellAdjustments &adjust);
// Brightness and contrast of view written into out, whose pixels are reused when it has view's size, is 32-bit
// and shares them with nothing (so a repeated slider step allocates nothing). Gray is not handled here.
void renderCellToneInto(const QImage &view, const cellAdjustments &adjust, QImage &out);
// The cell's view from its picture: both stages. Width 0 keeps the picture's resolution.
QImage renderCellView(const QImage &picture, const cellAdjustments &adjust, int width = 0);

// The cut of picture written into out, whose pixels are reused when it has the cut's size and format and
// shares them with nothing. out becomes null for an empty cut.
void copyCellCut(const QImage &picture, const QRect &cut, QImage &out);

// Mirrors image in place.
void mirrorCellImage(QImage &image, bool horizontal, bool vertical);

// Draws text centred in the rectangle from (x1, y1) to (x2, y2), both included, turned by degree
// (counter-clockwise for a positive angle), pixel size trunc(fontSize * scale) but at least 1. Nothing for an
// empty text; the text is neither wrapped nor shrunk.
void drawCellWatermark(QPainter *painter, const QString &text, const QString &fontFamily, int fontSize,
                       const QColor &color, int degree, int x1, int y1, int x2, int y2, double scale);
// The same with the font already made (cellTextFont): it may then run on any thread, on a QImage.
void drawCellWatermark(QPainter *painter, const QString &text, const QFont &font, const QColor &color, int degree,
                       int x1, int y1, int x2, int y2);
// The font of the cell texts: fontFamily at pixel size cellFontPixelSize(fontSize, scale).
QFont cellTextFont(const QString &fontFamily, int fontSize, double scale);
// Pen colour and font (family, pixel size cellFontPixelSize(fontSize, scale)) of the cell texts.
void setCellTextStyle(QPainter *painter, const QString &fontFamily, int fontSize, const QColor &color, double scale);
// Pixel size of a font size at a scale: trunc(fontSize * scale), at least 1.
int cellFontPixelSize(int fontSize, double scale);

// The watermark text of a cell's view.
struct cellWatermark
{
    QString text;
    QString fontFamily;
    int fontSize = 0;           // pixel size at cell scale
    QColor color;               // with alpha
    int degree = 0;             // degrees, counter-clockwise
};

// Writes image as JPEG at quality (-1: the default) through the picture writer: a failed write leaves the old
// file and is false, error (when given) saying which file and why.
bool writeViewJpeg(const QImage &image, const QString &path, int quality = -1, QString *error = nullptr);

// The pixel part of saveCellView: the JPEG bytes of the view rectangle bbox of picture, the whole decoded
// picture, or when that is null of cut, the rectangle already read off the file (drawn on in place), with the
// watermark in font (its family; the pixel size follows the view's width over viewWidth). Empty when there
// is no view or it cannot be encoded; error (when given) then says why. Touches nothing shared: any thread.
QByteArray encodeCellView(const QImage &picture, QImage &cut, const QRectF &bbox, const cellWatermark &mark,
                          const QFont &font, int viewWidth, QString *error = nullptr);

// The saved view of a cell, as its paint draws it without the screen: the view rectangle bbox of the picture
// at picturePath with the watermark at the scale of the view's width over viewWidth (the cell's width on
// screen), written as JPEG at path (save file). Rotation, flips and tone are not applied. False when the
// picture cannot be read or the file not written. preparedCut, when given, is the view rectangle already read
// off the file (cellPictureCache::readCut); it is used instead of the picture and drawn on in place. GUI thread.
bool saveCellView(const QString &path, const QString &picturePath, const QRectF &bbox, const cellWatermark &mark,
                  int viewWidth, QImage *preparedCut = nullptr);
