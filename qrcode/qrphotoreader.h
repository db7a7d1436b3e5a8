// Reads the QR code shown in a photograph: decodes a reduced copy first and larger ones only when that fails.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class QZXing;

class QRPhotoReader
{
public:
    QRPhotoReader();
    ~QRPhotoReader();

    // The text of the QR code in the picture file at path (format from the content); empty when the file is
    // no picture or shows no readable QR code. The file is read once.
    QString decodeFile(const QString &path);
    QString decodeBytes(const QByteArray &bytes);
    // The same for a picture already in memory (decoded as it is, then reduced copies of it).
    QString decodeImage(const QImage &image);

    // Longest side, in pixels, of the reduced copies tried in turn; a picture smaller than a step is tried
    // once at its own size.
    static const int kSteps[];
    static const int kStepCount;

private:
    QString decodeOnce(const QImage &image);

    std::unique_ptr<QZXing> m_decoder;
};
