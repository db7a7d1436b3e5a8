// Test and benchmark pictures: a printed patient code as a camera would see it, and plain camera-like photos.
#pragma once

#include "qrcode/qrcodeimage.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

namespace QRPhotoFixture {

// Adds uniform noise of +-amplitude to every channel.
inline void addNoise(QImage &image, int amplitude, QRandomGenerator &random)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(2 * amplitude + 1)) - amplitude;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
}

// A plain photo: a lit gradient with a few soft shapes and sensor noise.
inline QImage plainPhoto(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 80, 200));
    gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 120, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(255)), int(random.bounded(255)),
                                         160));
        const int w = int(random.bounded(width / 3)) + 20;
        const int h = int(random.bounded(height / 3)) + 20;
        painter.drawEllipse(int(random.bounded(width)), int(random.bounded(height)), w, h);
    }
    painter.end();
    addNoise(image, 6, random);
    return image;
}

// The code of text printed on white paper (with its quiet zone), lying on a desk, photographed: the sheet
// covers about codeShare of the picture's height, turned by degrees, under uneven light and sensor noise.
inline QImage photographedCode(const QString &text, int width, int height, double degrees, double codeShare,
                               quint32 seed)
{
    QRandomGenerator random(seed);
    const QImage code = createQRCodeImage({text, 600, 600});
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient desk(0, 0, width, height);
    desk.setColorAt(0, QColor(120, 100, 80));
    desk.setColorAt(1, QColor(70, 60, 50));
    painter.fillRect(image.rect(), desk);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = height * codeShare;
    QTransform transform;
    transform.translate(width / 2.0 + random.bounded(width / 10), height / 2.0);
    transform.rotate(degrees);
    painter.setTransform(transform);
    const double paper = side * 1.3;
    painter.fillRect(QRectF(-paper / 2, -paper / 2, paper, paper * 1.25), QColor(236, 234, 228));
    painter.drawImage(QRectF(-side / 2, -side / 2, side, side), code);
    painter.resetTransform();
    // Light falling off towards one corner.
    QLinearGradient light(0, 0, width, 0);
    light.setColorAt(0, QColor(0, 0, 0, 0));
    light.setColorAt(1, QColor(0, 0, 0, 60));
    painter.fillRect(image.rect(), light);
    painter.end();
    addNoise(image, 10, random);
    return image;
}

} // namespace QRPhotoFixture
