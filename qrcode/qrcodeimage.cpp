/*
 * Encodes the text as a QR symbol, paints its dark modules over white and lays the logo on top
 * last, so that it covers the modules in the middle.
 */
#include "qrcode/qrcodeimage.h"

#include <QPainter>
#include <QRectF>

#include <qrencode.h>

QImage createQRCodeImage(const qrcode_image_request &request)
{
    if (request.width <= 0 || request.height <= 0)
        return QImage();
    const QByteArray bytes = request.text.toUtf8();
    // Level H is the strongest error correction, which helps a scanner recover what the logo
    // hides.
    QRcode *code = QRcode_encodeString(bytes.constData(), 2, QR_ECLEVEL_H, QR_MODE_8, 1);
    if (!code)
        return QImage();
    const int n = code->width < 1 ? 1 : code->width;
    // Module sizes are fractional so the symbol fills the picture: 25 modules in 300 pixels give
    // 12 each.
    const double cw = double(request.width) / n;
    const double ch = double(request.height) / n;

    QImage image(request.width, request.height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.fillRect(image.rect(), QBrush(Qt::white, Qt::SolidPattern));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    for (int r = 0; r < code->width; ++r) {
        const unsigned char *row = code->data + r * code->width;
        for (int c = 0; c < code->width; ++c) {
            // The lowest bit of a module's byte is its colour, 1 for dark.
            if (row[c] & 1)
                painter.drawRect(QRectF(c * cw, r * ch, cw, ch));
        }
    }
    QRcode_free(code);

    const QImage logo = QImage(QStringLiteral(":image/main/Vexilo48.png")).scaledToWidth(48, Qt::FastTransformation);
    if (!logo.isNull())
        painter.drawImage(QPointF((request.width - logo.width()) / 2.0, (request.height - logo.height()) / 2.0), logo);
    painter.end();
    return image;
}
