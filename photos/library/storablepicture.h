// The stored copy of an imported photograph made from its file's bytes: upright, halved above 2000 pixels,
// encoded as JPEG. Pure pixel work without files or messages, safe on any thread.
#pragma once

#include "shell/picturefault.h"

#include <QByteArray>
#include <QImage>

class storablePicture
{
public:
    // The picture in bytes (format from the content) upright (EXIF orientation applied), halved when a side
    // exceeds 2000 pixels (decoded at the reduced size), alpha flattened on white. Null when it cannot be
    // decoded.
    static QImage decode(const QByteArray &bytes);
    // The JPEG of image at the writer's default quality; empty when it cannot be encoded.
    static QByteArray encode(const QImage &image);

    // decode, then encode, of a picture whose data is whole (pictureDataFault): a cut or damaged picture is not
    // decoded, as decode would hand out its missing rows filled in.
    struct Result
    {
        bool decoded = false;
        pictureFault fault = pictureFault::None;   // why it was not decoded
        QByteArray jpeg;
    };
    static Result fromFileBytes(const QByteArray &bytes);
};
