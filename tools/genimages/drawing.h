// Shared by the pictures of genimages: the palette, the output folder and fonts, and writing the files.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;

namespace genimages {

// Clinical blue/white palette shared by every picture.
const QColor kBlue(50, 120, 255);        // #3278ff, the accent the style sheets use
const QColor kBlueDark(31, 86, 196);
const QColor kBlueLight(74, 139, 255);
const QColor kInk(86, 102, 127);         // glyphs in the normal state
const QColor kGreyText(112, 114, 113);   // #707271
const QColor kPale(234, 238, 248);       // rgb(234,238,248)
const QColor kLine(200, 210, 228);
const QColor kRed(214, 64, 64);
const QColor kGreen(46, 170, 110);

// The resources folder written into, the font families found, and the run's tally.
extern QString g_outDir;
extern QString g_cjkFamily;
extern QString g_latinFamily;
extern int g_written;
extern bool g_failed;

QImage blank(int w, int h, const QColor &fill = Qt::transparent);
void beginPainter(QPainter &p, QImage &img);
QFont cjkFont(qreal px, bool bold = false);
QFont latinFont(qreal px, bool bold = false);
void saveImage(const QImage &img, const QString &rel, const char *format = "PNG", int quality = -1);

// Windows icon with one PNG-compressed entry per size (valid ICO since Windows Vista; Qt's ico
// plugin reads such entries too). Written by hand because Qt's writer stores a single image.
void saveIco(const std::vector<QImage> &images, const QString &rel);

} // namespace genimages
