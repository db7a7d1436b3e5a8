// The one writer of picture files: the picture is encoded in memory, then written whole.
#pragma once

#include <QByteArray>
#include <QString>

class QImage;
class stagedFile;

// Encodes image with QImageWriter in format ("jpg", "png", ...) at quality (-1: the format's default) and
// writes the bytes through writeFileBytes: the bytes are those of QImage::save with the same arguments, and a
// failed encode or write leaves the old file as it was. False on failure; error (when given) then receives
// the file's native path and the cause.
bool writePictureFile(const QImage &image, const QString &path, const QByteArray &format, int quality = -1,
                      QString *error = nullptr);

// The encoding alone: the file's bytes, empty when image cannot be encoded (error then says why). Touches
// nothing shared: it may run on any thread.
QByteArray encodePicture(const QImage &image, const QByteArray &format, int quality = -1, QString *error = nullptr);

// Writes bytes made by encodePicture (on any thread) through writeFileBytes. Empty bytes write nothing and fail
// with cause, the encoder's reason; the old file then stays as it was. False on failure; error (when given)
// then receives the file's native path and the cause.
bool writeEncodedPicture(const QByteArray &bytes, const QString &cause, const QString &path,
                         QString *error = nullptr);

// The first step of writeEncodedPicture: the bytes staged into file for path (stagedFile::stage), to be committed
// later. Empty bytes stage nothing and fail with cause; error as writeEncodedPicture.
bool stageEncodedPicture(stagedFile &file, const QByteArray &bytes, const QString &cause, const QString &path,
                         QString *error = nullptr);
