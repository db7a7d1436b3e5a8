// The larger pictures of genimages: backgrounds, buttons, badges, cursors and the logo.
#pragma once

#include "icons.h"

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace genimages {

QImage verticalGradient(int w, int h, const QColor &top, const QColor &bottom);
void drawLogoMark(QPainter &p, const QRectF &r);
QImage logoImage(int size);
void drawTitleText(QPainter &p, const QRectF &area, qreal nameSize, qreal subSize, bool centred);
QImage titleBarBackground(int w, int h);
QImage loginTitle(int w, int h);
QImage loginTitleLarge(int w, int h);
QImage roundedButton(int w, int h, const QColor &top, const QColor &bottom, const QColor &border, qreal radius);
QImage tabButton(int w, int h, bool active);
QImage inputField(int w, int h, bool hover);
QImage stateBadge(int w, int h, const QColor &fill, const QString &text);
QImage listRow(int w, int h, bool active);
QImage slideFrame(int w, int h, bool active);
QImage timeLabelBackground(int w, int h);

// The 13 x 55 tab that shows or hides the patient list.
QImage listToggle(bool hideArrow, State st);

QImage bigArrow(bool next);
QImage sliderTrack(const QColor &c);
QImage sliderHandle();
QImage defaultHead(int size);

// Pen cursor, 32 x 32, tip at (2, 29).
QImage penCursor();

// Pointer cursor, 32 x 32, hot spot at (12, 12): a ring with a cross and a small star.
QImage handCursor();

QImage loginBackground(int w, int h);
QImage dialogBackground(int w, int h);

} // namespace genimages
