// Reads the QR code shown in a photograph: decodes a reduced copy first, larger ones and finally the whole
// picture only when that fails.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class QZXing;

class QRPhotoReader
{
public:
    QRPhotoReader();
    ~QRPhotoReader();

    // The text of the QR code in the picture file at path (format from the content); empty when the file is
    // no picture or shows no readable QR code. A file whose header names no picture format is not read
    // further; a picture is read once.
    QString decodeFile(const QString &path);
    // The same for an open device, read from its current position.
    QString decodeDevice(QIODevice *device);
    // True when the header at the device's current position names a picture format Qt can read. Only peeks
    // at the header: the position is kept and the rest of the device is not read.
    static bool isPictureHeader(QIODevice *device);
    QString decodeBytes(const QByteArray &bytes);
    // The same for a picture already in memory (reduced copies first, as for a file).
    QString decodeImage(const QImage &image);

    // Longest side, in pixels, of the reduced copies tried in turn; a picture smaller than a step is tried
    // once at its own size. A picture larger than the last step is tried at its own size last.
    static const int kSteps[];
    static const int kStepCount;
    // The sizes a picture of size full is decoded at, in turn: each reduced step it exceeds, then full.
    static std::vector<QSize> attemptSizes(const QSize &full);

private:
    QString decodeOnce(const QImage &image);

    std::unique_ptr<QZXing> m_decoder;
};
