// The request for a QR picture: the text and the picture's size, and the function that draws it.
#pragma once

#include <QImage>
#include <QString>

struct qrcode_image_request
{
    QString text;
    int width = 300;    // pixels
    int height = 300;
};

// The QR symbol of request.text (UTF-8, level H, version 2 or the smallest larger one that holds it) drawn edge
// to edge on a white width x height ARGB picture with the program's logo in the middle. A null image when no
// symbol can be made (text too long for any version, or the library fails) or the size is not positive.
QImage createQRCodeImage(const qrcode_image_request &request);
