// Body frame of the account protocol with explicit keys: zero padding and AES-128-CBC, the password digest
// and the names of uploads. Needs nothing but the AES cipher, so the stand-in server shares it.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Marker between user name and file name of an uploaded photograph.
extern const char *const kUploadMarker;      // "-predict-vexis|"

// The name an upload is known by: user name, "-predict-vexis|", file name.
QString uploadName(const QString &userName, const QString &fileName);

// Lower-case hex MD5 of the password's UTF-8 bytes (32 characters).
QString passwordDigest(const QString &password);

// AES-128-CBC of the whole 16-byte blocks of data from iv16; a trailing partial block is left as it is.
// Keys and IVs shorter than 16 bytes are zero-extended.
QByteArray cbc128(const QByteArray &data, const QByteArray &key16, const QByteArray &iv16, bool encrypt);

// Zero-padded to a multiple of 16 (nothing added when it already is one), AES-128-CBC from iv16.
QByteArray encryptBody(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16);
// Inverse: only whole 16-byte blocks are deciphered (a trailing partial block is dropped); cut at the first
// zero byte unless keepLong is set and the data holds 200 bytes or more.
QByteArray decryptBody(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16,
                       bool keepLong = false);
// Deciphers and parses; false (doc null) when the result is not a JSON document.
bool decryptJsonBody(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16,
                     QJsonDocument &doc, bool keepLong = false);
