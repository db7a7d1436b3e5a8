// Reads the QR code shown in a photograph: decodes a reduced copy first, larger ones and finally the whole
// picture only when that fails (for a JPEG only when the reduced copy shows a sign of a code). A reader keeps
// the memory of its gray copies from one picture to the next, so that a scan decodes into pages already in use;
// it holds no decoder state, and what it reads does not depend on what it read before. One reader is used by one
// thread at a time; readers on different threads decode at the same time, each the same as on its own.
#pragma once

#include "qrcode/grayjpegreader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

class QRPhotoReader
{
public:
    QRPhotoReader();
    ~QRPhotoReader();
    QRPhotoReader(const QRPhotoReader &) = delete;
    QRPhotoReader &operator=(const QRPhotoReader &) = delete;

    // The text of the QR code in the picture file at path (format from the content); empty when the file is
    // no picture or shows no readable QR code. A file whose header names no picture format is not read
    // further; a picture is read once.
    QString decodeFile(const QString &path);
    // The same for an open device, read from its current position.
    QString decodeDevice(QIODevice *device);
    // True when the header at the device's current position names a picture format Qt can read. Only peeks
    // at the header: the position is kept and the rest of the device is not read.
    static bool isPictureHeader(QIODevice *device);
    // The same for the bytes of a picture file. A JPEG is decoded in gray at a quarter of its size (or the
    // scale that keeps its longest side at kFirstSide at least), then at larger scales only while
    // mayShowCode holds for the copy before; the whole picture is decoded at most once quickly and, on a sign
    // of a code, once thoroughly.
    QString decodeBytes(const QByteArray &bytes);
    // The same for a picture already in memory (reduced copies first, as for a file; the last one thoroughly
    // again on a sign of a code).
    QString decodeImage(const QImage &image);

    // Longest side, in pixels, of the reduced copies tried in turn; a picture smaller than a step is tried
    // once at its own size. A picture larger than the last step is tried at its own size last.
    static const int kSteps[];
    static const int kStepCount;
    // The sizes a picture of size full is decoded at, in turn: each reduced step it exceeds, then full.
    static std::vector<QSize> attemptSizes(const QSize &full);

    // Longest side the first gray copy of a JPEG keeps at least, when the picture is that large.
    static const int kFirstSide = 1000;
    // The libjpeg scale denominators a JPEG of size full is decoded at, in turn (8, 4, 2 or 1 first, then
    // halving down to 1).
    static std::vector<int> jpegDenominators(const QSize &full);
    // A cheap sign that a gray picture may hold a code too fine to read at its size: a patch of several
    // neighbouring 16 x 16 tiles each of high contrast with dense light-dark changes both across and down.
    static bool mayShowCode(const QImage &gray);

    // Bytes of picture memory the reader keeps for the next picture: its largest gray copy of a JPEG so far, and
    // the coefficients of the largest JPEG libjpeg had to hold whole.
    qint64 keptBytes() const { return m_gray.bytes(); }

    // One decode of a Grayscale8 picture at its own size, QR codes only: the quick scan, or with thorough the
    // decoder's harder one that also tries the picture turned. Empty when no code is read (or gray is no gray
    // picture). Any thread.
    static QString decodeOnce(const QImage &gray, bool thorough);

private:
    // Quick scans of the copies at attemptSizes(full), made by copyAt; then a thorough scan of the last copy
    // when it may show a code.
    QString decodeAttempts(const QSize &full, const std::function<QImage(const QSize &)> &copyAt);
    QString decodeViaQt(const QByteArray &bytes);

    grayJpegReader::keptMemory m_gray;   // the gray copies of a JPEG, decoded one after the other
};
