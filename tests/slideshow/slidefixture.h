// Slide pictures for the slide-show tests: real JPEGs in a slides folder, and reading back the list file.
#pragma once

#include "shell/filehelpers.h"
#include "slideshow/pptalignfile.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <vector>

namespace SlideFixture {

// A w x h JPEG filled with color, with a black bar across its top fifth; false when it cannot be written.
inline bool writeSlide(const QString &path, int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h / 5, Qt::black);
    painter.end();
    return makePath(dirPathOf(path)) && image.save(path, "JPG", 90);
}

// The file names of a list of paths.
inline QStringList names(const std::vector<QString> &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << fileNameOf(p);
    return out;
}

// The full paths of names in dir.
inline std::vector<QString> paths(const QString &dir, const QStringList &names)
{
    std::vector<QString> out;
    for (const QString &n : names)
        out.push_back(joinPath(dir, n));
    return out;
}

} // namespace SlideFixture
