// Photos made by the library tests: JPEGs and PNGs of a given size and kind, dated with exiftool, and the
// openssl command line as the independent reader of enciphered files.
#pragma once

#include "common/exiftool.h"
#include "common/testapp.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace PhotoFixture {

// A picture with a gradient and a dark block in its top-left quarter, so that orientation can be told.
inline QImage makePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(160 + (x * 60) / width, 150 + (y * 60) / height, 170);
    }
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(20, 20, 20));
    return image;
}

inline bool saveJpeg(const QString &path, int width, int height)
{
    return makePicture(width, height).save(path, "JPEG", 90);
}

inline bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// Writes EXIF DateTimeOriginal ("yyyy:MM:dd hh:mm:ss") and, when orientation > 0, the orientation tag.
inline bool setExif(const QString &path, const QString &dateTime, int orientation = 0)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                     QStringLiteral("-DateTimeOriginal=") + dateTime};
    if (orientation > 0)
        args << QStringLiteral("-Orientation=%1").arg(orientation);
    args << path;
    return ExifTool::run(args);
}

inline bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Deciphers path with openssl under the application's key pair 1, without removing padding.
inline QByteArray opensslDecipher(const QString &path)
{
    const QByteArray key = QByteArray(reinterpret_cast<const char *>(g_app->m_fileKey), 16).toHex();
    const QByteArray iv = QByteArray(reinterpret_cast<const char *>(g_app->m_fileIv), 16).toHex();
    QByteArray out;
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"),
              QStringLiteral("-K"), QString::fromLatin1(key), QStringLiteral("-iv"), QString::fromLatin1(iv),
              QStringLiteral("-in"), path},
             &out))
        return QByteArray();
    return out;
}

inline void setFileKeys()
{
    for (int i = 0; i < 16; ++i) {
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x30 + i);
        g_app->m_fileIv[i] = static_cast<unsigned char>(0xA0 + i);
        g_app->m_fileKey2[i] = static_cast<unsigned char>(0x50 + i);
        g_app->m_fileIv2[i] = static_cast<unsigned char>(0x70 + i);
    }
}

} // namespace PhotoFixture
