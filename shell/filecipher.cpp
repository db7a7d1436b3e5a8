/*
 * Enciphers and deciphers byte buffers, JSON files and remembered passwords with AES-CBC, and
 * moves patient files from key pair 2 to key pair 1. Two transforms do the work, one over
 * caller-owned buffers and one over a padded copy, and both build a fresh context from key and IV.
 * JSON is serialised, padded and enciphered on the way out, then deciphered, cut and parsed on the
 * way in. Migration takes a successful parse under pair 1 as the sign that a file needs no work.
 * No state is kept here between calls; keys come from the caller, coreServices() or
 * InstallSettings.
 */
#include "shell/filecipher.h"

#include "patients/cpatientrecord.h"
#include "shell/aes.h"
#include "shell/coreservices.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/patientlayout.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace {

// Exactly size bytes: the first ones of value, zero-extended when it is shorter.
QByteArray fitBytes(const QByteArray &value, int size)
{
    // The buffer starts as zeros, so a 5-byte value fitted to 16 keeps 11 zero bytes at its end; a
    // longer value is cut.
    QByteArray out(size, '\0');
    std::memcpy(out.data(), value.constData(), size_t(qMin(size, value.size())));
    return out;
}

int keyBytesOf(int keyType)
{
    switch (keyType) {
    case AES_KEY_256:
        return 32;
    case AES_KEY_192:
        return 24;
    default:
        return 16;
    }
}

void initContext(aes_context *ctx, const QByteArray &key, const QByteArray &iv, int keyType)
{
    // Fitting both values first keeps aes_init from reading past a short key or IV. The buffers
    // die when this function returns, so the context must not depend on them afterwards.
    const QByteArray k = fitBytes(key, keyBytesOf(keyType));
    const QByteArray v = fitBytes(iv, 16);
    aes_init(ctx, reinterpret_cast<const unsigned char *>(k.constData()),
             reinterpret_cast<const unsigned char *>(v.constData()), keyType);
}

// Block by block through one scratch block; a trailing partial block is zero-extended there and only its
// own bytes are stored, so nothing beyond dst + len is written.
void transformFileData(const unsigned char *src, unsigned char *dst, size_t len, const CipherKeyPair &pair,
                       bool encrypt)
{
    // One context serves the whole call and has to carry the CBC chain from block to block. Each
    // call starts again at the IV, so a buffer split over two calls does not give the same bytes
    // as one call.
    aes_context ctx;
    initContext(&ctx, pair.key, pair.iv, AES_KEY_128);
    unsigned char scratch[16];
    // For len 40, whole is 32 and the tail is 8.
    const size_t whole = len / 16 * 16;
    for (size_t pos = 0; pos < whole; pos += 16) {
        // Working in scratch leaves src untouched and lets src and dst be the same buffer, since
        // each block is read before it is overwritten.
        std::memcpy(scratch, src + pos, 16);
        if (encrypt)
            aes_cbc_encrypt(&ctx, scratch, 16);
        else
            aes_cbc_decrypt(&ctx, scratch, 16);
        std::memcpy(dst + pos, scratch, 16);
    }
    const size_t tail = len - whole;
    if (tail > 0) {
        // Scratch still holds the last block's output; without clearing it, those bytes would
        // stand in for the zero extension.
        std::memset(scratch, 0, sizeof(scratch));
        std::memcpy(scratch, src + whole, tail);
        if (encrypt)
            aes_cbc_encrypt(&ctx, scratch, 16);
        else
            aes_cbc_decrypt(&ctx, scratch, 16);
        std::memcpy(dst + whole, scratch, tail);
    }
}

QByteArray transformBytes(const QByteArray &in, const QByteArray &key, const QByteArray &iv, int keyType,
                          bool encrypt)
{
    // A separate buffer: data() below detaches it from in, so the caller's bytes stay unchanged
    // even when no padding was needed.
    QByteArray buf = zeroPad16(in);
    aes_context ctx;
    initContext(&ctx, key, iv, keyType);
    auto *data = reinterpret_cast<unsigned char *>(buf.data());
    if (encrypt)
        aes_cbc_encrypt(&ctx, data, size_t(buf.size()));
    else
        aes_cbc_decrypt(&ctx, data, size_t(buf.size()));
    return buf;
}

CipherKeyPair installPasswordPair()
{
    const InstallSettings &settings = InstallSettings::instance();
    return CipherKeyPair{ settings.pwdKey, settings.pwdIv };
}

// The longest remembered password and its enciphered form.
constexpr int kMaxPasswordBytes = 127;
// The count byte plus 127 password bytes fill exactly eight blocks.
constexpr int kMaxPasswordForm = 128;
const char kLineMarker[] = "hex:";

} // namespace

CipherKeyPair fileKeyPair(int pair)
{
    // Any number other than 2 selects pair 1.
    const int n = pair == 2 ? 2 : 1;
    const CoreServices *services = coreServices();
    return CipherKeyPair{ fitBytes(services->fileKey(n), 16), fitBytes(services->fileIv(n), 16) };
}

void encryptFileData(const unsigned char *src, unsigned char *dst, size_t len)
{
    transformFileData(src, dst, len, fileKeyPair(1), true);
}

void decryptFileData(const unsigned char *src, unsigned char *dst, size_t len)
{
    transformFileData(src, dst, len, fileKeyPair(1), false);
}

void decryptFileData2(const unsigned char *src, unsigned char *dst, size_t len)
{
    transformFileData(src, dst, len, fileKeyPair(2), false);
}

QByteArray zeroPad16(QByteArray data)
{
    // 22 bytes leave a rest of 6 and gain 10 zeros. The test for zero matters: without it a full
    // extra block would be added to data that already fits.
    const int rest = data.size() % 16;
    if (rest != 0)
        data.append(QByteArray(16 - rest, '\0'));
    return data;
}

QByteArray cutAtFirstZero(QByteArray data)
{
    const int zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    return data;
}

QByteArray aesCbcEncrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv, int keyType)
{
    return transformBytes(plain, key, iv, keyType, true);
}

QByteArray aesCbcDecrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv, int keyType)
{
    return transformBytes(cipher, key, iv, keyType, false);
}

QByteArray aesCbcEncrypt128(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16)
{
    return transformBytes(plain, key16, iv16, AES_KEY_128, true);
}

QByteArray aesCbcDecrypt128(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16)
{
    return transformBytes(cipher, key16, iv16, AES_KEY_128, false);
}

QByteArray encryptJsonDocument(const QJsonDocument &doc, bool compact, const CipherKeyPair &pair)
{
    // JSON text escapes control characters, so it holds no raw zero byte and the reader's cut at
    // the first zero removes only padding.
    const QByteArray text = doc.toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    return aesCbcEncrypt128(text, pair.key, pair.iv);
}

bool decryptJsonDocument(const QByteArray &cipher, const CipherKeyPair &pair, QJsonDocument &doc)
{
    const QByteArray text = cutAtFirstZero(aesCbcDecrypt128(cipher, pair.key, pair.iv));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !(parsed.isObject() || parsed.isArray()))
        return false;
    // Assigned only after every check has passed, so a failed call leaves the caller's document as
    // it was.
    doc = parsed;
    return true;
}

bool writeEncryptedJson(const QString &path, const QJsonDocument &doc, bool compact)
{
    return writeEncryptedJson(path, doc, compact, fileKeyPair(1));
}

bool readEncryptedJson(const QString &path, QJsonDocument &doc, int keyPair)
{
    return readEncryptedJson(path, doc, fileKeyPair(keyPair == 2 ? 2 : 1));
}

bool writeEncryptedJson(const QString &path, const QJsonDocument &doc, bool compact, const CipherKeyPair &pair)
{
    return writeFileBytes(path, encryptJsonDocument(doc, compact, pair));
}

bool readEncryptedJson(const QString &path, QJsonDocument &doc, const CipherKeyPair &pair)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes) || bytes.isEmpty())
        return false;
    return decryptJsonDocument(bytes, pair, doc);
}

QByteArray patientRecordFileBytes(const CipherKeyPair &pair)
{
    QByteArray text("{\"valid\":0,\"version\":1}");
    // The text is 23 bytes long and gets 9 zeros here, so enciphering adds no further padding.
    text.append(QByteArray(32 - text.size(), '\0'));
    return aesCbcEncrypt128(text, pair.key, pair.iv);
}

bool migrateCipherFileWithKeys(const QString &path, const CipherKeyPair &pair1, const CipherKeyPair &pair2)
{
    if (!pathExists(path))
        return false;
    QByteArray bytes;
    if (!readFileBytes(path, bytes) || bytes.isEmpty())
        return false;
    QJsonDocument doc;
    // False here means nothing had to be done, not an error. It also makes a second run harmless:
    // a file already moved to pair 1 parses and is left alone.
    if (decryptJsonDocument(bytes, pair1, doc))
        return false;
    // The raw deciphered bytes are used rather than a parsed document, so text and zero padding
    // are carried over unchanged.
    const QByteArray plain = aesCbcDecrypt128(bytes, pair2.key, pair2.iv);
    return writeFileBytes(path, aesCbcEncrypt128(plain, pair1.key, pair1.iv));
}

bool writePatientRecordFile(const QString &path)
{
    return writeFileBytes(path, patientRecordFileBytes(fileKeyPair(1)));
}

bool migrateCipherFile(const QString &path)
{
    return migrateCipherFileWithKeys(path, fileKeyPair(1), fileKeyPair(2));
}

void migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients)
{
    // Both pairs are fetched once, so all patients in this run are handled with the same keys.
    const CipherKeyPair pair1 = fileKeyPair(1);
    const CipherKeyPair pair2 = fileKeyPair(2);
    for (const CPatientRecord &patient : patients) {
        // A name that is no folder name (empty, "..", a separator) would lead outside the patient's folder.
        if (!isValidPatientName(patient.PatientName))
            continue;
        // joinPath puts a separator after an empty folder, which would turn the patient's name
        // into a path at the root, and the migration would create folders there.
        if (!patientsDir.isEmpty())
            migratePatientImageAlignDir(patientLayout::imageAlignDir(joinPath(patientsDir, patient.PatientName)),
                                        pair1, pair2);
    }
}

void migratePatientImageAlignDir(const QString &imageAlignDir)
{
    migratePatientImageAlignDir(imageAlignDir, fileKeyPair(1), fileKeyPair(2));
}

void migratePatientImageAlignDir(const QString &imageAlignDir, const CipherKeyPair &pair1,
                                 const CipherKeyPair &pair2)
{
    if (!makePath(imageAlignDir))
        return;
    // Links to folders are left out of this list, so nothing is migrated through them.
    const QStringList names = listSubDirNames(imageAlignDir);
    for (const QString &name : names) {
        QString digits = name;
        // "2020-01-02" becomes "20200102" and passes; "ppt_align" does not and is left to the
        // second loop.
        digits.remove(QLatin1Char('-'));
        if (!isAllDigits(digits))
            continue;
        const QString timePoint = joinPath(imageAlignDir, name);
        // The result is ignored on purpose of the loop: false also covers missing and already
        // migrated files, and one file must not stop the rest.
        migrateCipherFileWithKeys(patientLayout::zooIndexFile(timePoint),
                                  pair1, pair2);
        migrateCipherFileWithKeys(patientLayout::alignFile(timePoint), pair1, pair2);
    }
    for (const QString &name : names) {
        if (name == patientLayout::pptAlignDirName()) {
            migrateCipherFileWithKeys(patientLayout::pptAlignFile(joinPath(imageAlignDir, name)), pair1, pair2);
        }
    }
}

QByteArray encryptRememberedPassword(const char *bytes, int n)
{
    const CipherKeyPair pair = installPasswordPair();
    return encryptRememberedPassword(bytes, n, pair.key, pair.iv);
}

QByteArray encryptRememberedPassword(const char *bytes, int n, const QByteArray &key32, const QByteArray &iv16)
{
    // The upper limit keeps the count byte positive when decryptRememberedPassword reads it as
    // signed.
    if (n < 1 || n > kMaxPasswordBytes || !bytes)
        return QByteArray();
    // With the count byte in front, 15 password bytes fill one block exactly, while 16 need 17
    // bytes and so take two blocks.
    QByteArray block(1, char(n));
    block.append(bytes, n);
    return aesCbcEncrypt(block, key32, iv16, AES_KEY_256);
}

QByteArray decryptRememberedPassword(const QByteArray &bytes)
{
    const CipherKeyPair pair = installPasswordPair();
    return decryptRememberedPassword(bytes, pair.key, pair.iv);
}

QByteArray decryptRememberedPassword(const QByteArray &bytes, const QByteArray &key32, const QByteArray &iv16)
{
    // Passwords of 112 to 127 bytes have a 128-byte form, so that length must be accepted.
    if (bytes.isEmpty() || bytes.size() > kMaxPasswordForm || bytes.size() % 16 != 0)
        return QByteArray();
    const QByteArray plain = aesCbcDecrypt(bytes, key32, iv16, AES_KEY_256);
    // The cast fixes the sign whatever the platform's plain char is: a byte of 0x80 or more
    // becomes negative and is rejected below. The length check above guarantees that byte 0
    // exists.
    const int count = static_cast<signed char>(plain.at(0));
    if (count <= 0)
        return QByteArray();
    // mid() stops at the end of the data, so a count of 100 in a 16-byte block yields at most 15
    // bytes.
    return cutAtFirstZero(plain.mid(1, count));
}

QByteArray encodeRememberedPasswordForLine(const QByteArray &cipher)
{
    if (cipher.isEmpty())
        return QByteArray();
    return QByteArray(kLineMarker) + cipher.toHex();
}

QByteArray decodeRememberedPasswordFromLine(const QByteArray &lineValue)
{
    const QByteArray marker(kLineMarker);
    // A 16-byte cipher text is written as 36 characters, and 36 % 16 is 4, like the marker's own
    // length. A raw cipher text that happens to begin with the marker has remainder 0 and goes to
    // the raw branch.
    if (lineValue.size() % 16 == marker.size() % 16 && lineValue.startsWith(marker)) {
        const QByteArray digits = lineValue.mid(marker.size());
        // fromHex() skips characters that are not hex digits, so a damaged line would decode to
        // shifted bytes instead of being refused.
        for (char c : digits) {
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex)
                return QByteArray();
        }
        // The length test leaves a multiple of 16 digits, so no half byte occurs. 16 digits give
        // only 8 bytes, which decryptRememberedPassword then turns down.
        return QByteArray::fromHex(digits);
    }
    // An empty value also lands here and comes back empty.
    if (lineValue.size() % 16 == 0)
        return lineValue;
    return QByteArray();
}
