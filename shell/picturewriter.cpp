/*
 * Encoding and writing are separate steps joined by the bytes and a cause text. An encoder failure
 * travels as empty bytes plus its reason, and only the staging step turns that into an error with
 * the file's path. writePictureFile chains both steps for callers on one thread.
 */
#include "shell/picturewriter.h"

#include "shell/filehelpers.h"
#include "shell/stagedfile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

QByteArray encodePicture(const QImage &image, const QByteArray &format, int quality, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (image.isNull() || !writer.write(image)) {
        if (error)
            *error = image.isNull() ? QStringLiteral("no picture to write") : writer.errorString();
        return QByteArray();
    }
    return bytes;
}

bool writePictureFile(const QImage &image, const QString &path, const QByteArray &format, int quality,
                      QString *error)
{
    QString cause;
    const QByteArray bytes = encodePicture(image, format, quality, &cause);
    return writeEncodedPicture(bytes, cause, path, error);
}

bool writeEncodedPicture(const QByteArray &bytes, const QString &cause, const QString &path, QString *error)
{
    stagedFile file;
    // commit runs only after a successful stage, so a failed encode never reaches the rename over
    // the target.
    return stageEncodedPicture(file, bytes, cause, path, error) && file.commit(error);
}

bool stageEncodedPicture(stagedFile &file, const QByteArray &bytes, const QString &cause, const QString &path,
                         QString *error)
{
    // Cancelled before the check for empty bytes, so that a failure leaves no earlier content
    // staged for a later commit.
    file.cancel();
    if (bytes.isEmpty()) {
        if (error)
            *error = toNativePath(path) + QStringLiteral(": ") + cause;
        return false;
    }
    return file.stage(path, bytes, error);
}
