// The bound on every picture a photo reader decodes: no more pixels than a camera makes, and only formats
// whose decoder keeps to the size their header gives.
#pragma once

#include <QtGlobal>

class QImageReader;
class QSize;

// Pixels of the largest picture any reader decodes (cameras make fewer).
constexpr qint64 kMaxPicturePixels = 100LL * 1000 * 1000;

// True for a valid size of at most kMaxPicturePixels pixels.
bool pictureSizeAllowed(const QSize &size);

// True when the reader's picture may be decoded: its content is JPEG, PNG or BMP, whose decoders allocate the
// size their header gives (a GIF frame, for one, may be far larger than the screen its header declares), and
// that size is allowed. Reads the header only; read() still works afterwards.
bool pictureWithinBounds(QImageReader &reader);
