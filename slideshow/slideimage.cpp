/*
 * Decodes slide pictures at the size they are shown. The fitted loader fills a white canvas and
 * draws on it what the scaled loader returns, whose target size comes from fittedSize; the path
 * overloads just open the file and pass it on as a device. editedCopyPath works on names alone.
 */
#include "slideshow/slideimage.h"

#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/picturebounds.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

QSize fittedSize(const QSize &source, const QSize &box)
{
    if (source.isEmpty() || box.isEmpty())
        return QSize();
    const double pw = source.width();
    const double ph = source.height();
    // The side with the smaller ratio fills the box: 4000 x 3000 in 270 x 162 compares 0.0675 with
    // 0.054, so the height fills and the result is 216 x 162. The clamp keeps a very flat picture
    // at least one pixel high.
    if (box.width() / pw <= box.height() / ph)
        return QSize(box.width(), std::clamp(qRound(ph * box.width() / pw), 1, box.height()));
    return QSize(std::clamp(int(pw * box.height() / ph), 1, box.width()), box.height());
}

QImage loadScaledSlideImage(const QString &path, const QSize &box)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return loadScaledSlideImage(&file, box);
}

QImage loadScaledSlideImage(QIODevice *device, const QSize &box)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Tested before read(), so a refused picture is never decoded.
    if (!pictureWithinBounds(reader))
        return QImage();
    QSize stored = reader.size();
    // The 90 degree bit is also set in the 270 degree and the mirrored quarter turns, so this
    // catches each orientation that swaps width and height.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The fit is made for the picture as seen: stored 4000 x 3000 and turned, it is 3000 x 4000,
    // fits 270 x 162 as 121 x 162, and is decoded at 162 x 121.
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize target = fittedSize(shown, box);
    if (target.isEmpty())
        return QImage();
    // The scaled size applies to the picture as stored, before its orientation is applied.
    reader.setScaledSize(turned ? target.transposed() : target);
    reader.setQuality(100);
    QImage image = reader.read();
    if (!image.isNull() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage loadFittedSlideImage(const QString &path, int width, int height, int vAlign)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QFile file(path);
    // A null device still gives the white canvas, so an unreadable file yields an image of the
    // asked size.
    if (!file.open(QIODevice::ReadOnly))
        return loadFittedSlideImage(nullptr, width, height, vAlign);
    return loadFittedSlideImage(&file, width, height, vAlign);
}

QImage loadFittedSlideImage(QIODevice *device, int width, int height, int vAlign)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QImage picture = device ? loadScaledSlideImage(device, QSize(width, height)) : QImage();
    if (picture.isNull())
        return canvas;
    const int x = int((width - picture.width()) * 0.5);
    const int y = vAlign == 0 ? 0 : vAlign == 2 ? height - picture.height() : int((height - picture.height()) * 0.5);
    QPainter painter(&canvas);
    painter.drawImage(x, y, picture);
    return canvas;
}

QString editedCopyPath(const QString &slidePath)
{
    const QString name = fileNameOf(slidePath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts no extension, so such a name stays whole.
    QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
    // The comparison heeds case: "a.JPG" takes the stem "a_JPG", apart from that of "a.jpg".
    if (!suffix.isEmpty() && suffix != QLatin1String("jpg"))
        stem += QLatin1Char('_') + suffix;
    return joinPath(dirPathOf(slidePath), stem + patientLayout::editedSlideSuffix());
}
