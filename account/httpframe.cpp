/*
 * Turns request and reply bodies into AES-128-CBC frames and back, with keys the caller passes in.
 * encryptBody pads and decryptBody trims around the shared cbc128, and decryptJsonBody parses what
 * decryptBody returns. No state is kept between calls, so each body starts again from the given
 * IV.
 */
#include "account/httpframe.h"

#include "shell/aes.h"

#include <QCryptographicHash>

const char *const kUploadMarker = "-predict-vexis|";

QByteArray cbc128(const QByteArray &input, const QByteArray &key16, const QByteArray &iv16, bool encrypt)
{
    unsigned char key[16] = {};
    unsigned char iv[16] = {};
    for (int i = 0; i < 16 && i < key16.size(); ++i)
        key[i] = uchar(key16[i]);
    for (int i = 0; i < 16 && i < iv16.size(); ++i)
        iv[i] = uchar(iv16[i]);
    // The cipher works in place, so it runs on a copy; data() detaches it from the caller's array.
    QByteArray data = input;
    aes_context ctx;
    aes_init(&ctx, key, iv, AES_KEY_128);
    auto *buf = reinterpret_cast<unsigned char *>(data.data());
    if (encrypt)
        aes_cbc_encrypt(&ctx, buf, size_t(data.size()));
    else
        aes_cbc_decrypt(&ctx, buf, size_t(data.size()));
    return data;
}

QString uploadName(const QString &userName, const QString &fileName)
{
    return userName + QLatin1String(kUploadMarker) + fileName;
}

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray encryptBody(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16)
{
    QByteArray padded = plain;
    // A 20-byte body gets 12 zeros and becomes 32 bytes; a 32-byte body stays as it is.
    if (padded.size() % 16)
        padded.append(16 - padded.size() % 16, '\0');
    if (padded.isEmpty())
        return padded;
    return cbc128(padded, key16, iv16, true);
}

QByteArray decryptBody(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16, bool keepLong)
{
    const QByteArray whole = cipher.left(cipher.size() - cipher.size() % 16);
    if (whole.isEmpty())
        return QByteArray();
    const QByteArray plain = cbc128(whole, key16, iv16, false);
    if (keepLong && plain.size() >= 200)
        return plain;
    // The padding carries no length, so the first zero byte ends the text. That suits JSON but
    // would cut binary data.
    const int zero = plain.indexOf('\0');
    return zero < 0 ? plain : plain.left(zero);
}

bool decryptJsonBody(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16,
                     QJsonDocument &doc, bool keepLong)
{
    QJsonParseError error;
    doc = QJsonDocument::fromJson(decryptBody(cipher, key16, iv16, keepLong), &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        doc = QJsonDocument();
        return false;
    }
    return true;
}
