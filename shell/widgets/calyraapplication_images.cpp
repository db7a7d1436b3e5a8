// The picture members of the application object: oriented loading and fitting on a white canvas.
#include "shell/widgets/calyraapplication.h"

#include "shell/picturebounds.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRect>

#include <algorithm>

QPixmap CalyraApplication::loadPixmapOriented(const QString &path)
{
    QImageReader reader(path);
    // The format is taken from the content, so a wrong file extension does no harm.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Tested before read(), so a picture out of bounds is not read here. The null result makes
    // fitPixmap return a blank canvas.
    const QImage image = pictureWithinBounds(reader) ? reader.read() : QImage();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image);
}

QPixmap CalyraApplication::loadPixmapFitted(const QString &path, int width, int height, int vAlign)
{
    QRect drawn;
    return fitPixmap(loadPixmapOriented(path), width, height, 1.0, drawn, vAlign);
}

QPixmap CalyraApplication::fitPixmap(const QPixmap &source, int width, int height, double scale, QRect &drawn,
                                     int vAlign)
{
    drawn = QRect();
    // Negative sizes become 0, which gives a null image and so a null pixmap.
    QImage canvas(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    if (canvas.isNull())
        return QPixmap();
    canvas.fill(qRgba(255, 255, 255, 255));
    if (source.isNull())
        return QPixmap::fromImage(canvas);

    const double pw = source.width();
    const double ph = source.height();
    // pw times the smaller factor, written so that the width-bound case gives scale * width exactly.
    const double byWidth = scale * width;
    const double byHeight = pw * (scale * height) / ph;
    // A picture of 400 x 200 on a 200 x 200 canvas at scale 1 compares 0.5 with 1, so the width
    // binds and it is drawn 200 x 100. One of 200 x 400 compares 1 with 0.5 and gets width 200 *
    // 200 / 400 = 100.
    const int targetWidth = int(scale * width / pw <= scale * height / ph ? byWidth : byHeight);
    if (targetWidth <= 0)
        return QPixmap::fromImage(canvas);

    const QImage scaled = source.toImage().scaledToWidth(targetWidth, Qt::SmoothTransformation);
    const int sw = scaled.width();
    const int sh = scaled.height();
    // Negative when scale makes the picture wider than the canvas: 400 on 200 gives -100, both
    // sides are cut off, and drawn reaches past the canvas.
    const int x = int((width - sw) * 0.5);
    int y;
    if (vAlign == 0)
        y = 0;
    else if (vAlign == 2)
        y = height - sh;
    else
        y = int((height - sh) * 0.5);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(x, y, scaled);
    painter.end();

    drawn = QRect(x, y, sw, sh);
    return QPixmap::fromImage(canvas);
}
