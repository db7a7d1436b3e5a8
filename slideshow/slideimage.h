// Slide pictures for the views: decoding at the size they are shown, and the name of a slide's drawing copy.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// The size a picture of size source takes when fitted into box keeping its aspect (at least 1 x 1; empty for
// an empty source or box): one side fills the box, the other follows the aspect.
QSize fittedSize(const QSize &source, const QSize &box);

// The picture at path with its EXIF orientation applied, decoded directly at its fitted size (the JPEG
// decoder then reads only what it needs), drawn smooth on an opaque white width x height canvas, centred
// horizontally and at the top (vAlign 0), centred (1) or at the bottom (2). A picture that cannot be read
// gives the plain white canvas; a null image only for a non-positive size.
QImage loadFittedSlideImage(const QString &path, int width, int height, int vAlign);

// The picture decoded at its fitted size alone, without the canvas; null when it cannot be read.
QImage loadScaledSlideImage(const QString &path, const QSize &box);

// The same two from a picture file's content in device: they touch nothing shared and may run on any thread.
QImage loadFittedSlideImage(QIODevice *device, int width, int height, int vAlign);
QImage loadScaledSlideImage(QIODevice *device, const QSize &box);

// The drawing copy beside a slide: the file name without its last extension, plus "_edit.jpg" for a ".jpg"
// slide ("2019-01-22_head.jpg" -> "2019-01-22_head_edit.jpg") and "_<extension>_edit.jpg" for any other, so
// that "a.jpg" and "a.png" get different copies. Same folder.
QString editedCopyPath(const QString &slidePath);
