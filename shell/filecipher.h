// The file cipher: AES-CBC transforms of data at rest, the enciphered JSON file frame, the key-pair
// migration of patient folders and the remembered-password form.
//
// Enciphered file frame: nothing but cipher blocks. The plain text (a UTF-8 JSON text) is zero-padded to a
// multiple of 16 bytes (no padding when it already is one) and enciphered as one AES-128-CBC chain from the
// key pair's IV. Readers decipher, cut at the first zero byte and parse.
//
// Data whose length is not a multiple of 16 (only a damaged file can be such) is ZERO-EXTENDED: its last
// partial block is filled up with zero bytes and transformed whole. No function here ever writes past the
// buffer it is given: the QByteArray helpers return the extended result (length rounded up to 16), the
// pointer transforms store only the len bytes that belong to the destination.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

class CPatientRecord;
class QJsonDocument;

// A key and IV of the file cipher. Keys longer than the cipher needs are used by their first bytes, shorter
// ones are zero-extended; the IV likewise to 16 bytes.
struct CipherKeyPair
{
    QByteArray key;
    QByteArray iv;
};

// Key pair 1 or 2 of coreServices() (first 16 bytes of its key, 16 of its IV), read at every call. Without an
// application object both are the all-zero pair a signed-out program holds.
CipherKeyPair fileKeyPair(int pair);

// Pointer transforms with key pair 1 (encrypt, decrypt) and key pair 2 (decryptFileData2). src and dst may
// be the same buffer; both hold len bytes. A trailing partial block (len % 16 bytes) is zero-extended in a
// scratch block and transformed, and only its own len % 16 bytes are stored: on deciphering that gives the
// same leading bytes as a zero-extended buffer; an enciphered partial block cannot be deciphered again, so
// writers pad first (zeroPad16).
void encryptFileData(const unsigned char *src, unsigned char *dst, size_t len);
void decryptFileData(const unsigned char *src, unsigned char *dst, size_t len);
void decryptFileData2(const unsigned char *src, unsigned char *dst, size_t len);

// Appends zero bytes up to the next multiple of 16; empty stays empty.
QByteArray zeroPad16(QByteArray data);
// The bytes before the first zero byte (all of them when there is none).
QByteArray cutAtFirstZero(QByteArray data);

// AES-CBC of whole buffers with an explicit key; keyType as aes_init (3 = 256, 2 = 192, else 128).
// Both zero-extend the input to a multiple of 16, so the result is always that long; decrypt does not cut.
QByteArray aesCbcEncrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv, int keyType);
QByteArray aesCbcDecrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv, int keyType);
QByteArray aesCbcEncrypt128(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16);
QByteArray aesCbcDecrypt128(const QByteArray &cipher, const QByteArray &key16, const QByteArray &iv16);

// The enciphered frame of a JSON document (compact or indented text) and its inverse. decryptJsonDocument
// is true only for a document without parse error that is an object or an array.
QByteArray encryptJsonDocument(const QJsonDocument &doc, bool compact, const CipherKeyPair &pair);
bool decryptJsonDocument(const QByteArray &cipher, const CipherKeyPair &pair, QJsonDocument &doc);

// Enciphered JSON files ("image.zoo", "image.align", "ppt.align"): written with key pair 1 through
// writeFileBytes (whole-file replacement); read with key pair keyPair (1 or 2). False when the file cannot
// be written, or is missing, empty or holds no JSON document after deciphering.
bool writeEncryptedJson(const QString &path, const QJsonDocument &doc, bool compact);
bool readEncryptedJson(const QString &path, QJsonDocument &doc, int keyPair = 1);
bool writeEncryptedJson(const QString &path, const QJsonDocument &doc, bool compact, const CipherKeyPair &pair);
bool readEncryptedJson(const QString &path, QJsonDocument &doc, const CipherKeyPair &pair);

// The 32-byte patient record file: {"valid":0,"version":1} zero-padded to 32 bytes under the given pair.
QByteArray patientRecordFileBytes(const CipherKeyPair &pair);
// Writes that file under key pair 1 at path; false when it cannot be written (the old file then stays).
bool writePatientRecordFile(const QString &path);

// Key-pair migration of one file: when the file exists, is not empty and does not decipher with pair1 to a
// JSON document, it is deciphered with pair2 and written back enciphered with pair1 (same length, rounded
// up to 16 for a damaged one). True when the file was rewritten.
bool migrateCipherFileWithKeys(const QString &path, const CipherKeyPair &pair1, const CipherKeyPair &pair2);
// The same with the application's key pairs.
bool migrateCipherFile(const QString &path);

// Migration of one patient's "image_align" folder (made when missing; skipped when that fails): every
// time-point sub-folder (digits once '-' is removed) gets its "image_zoo/image.zoo" and "image.align"
// migrated, then the sub-folder named exactly "ppt_align" its "ppt.align". Nothing else is touched.
// The first form uses the application's key pairs.
void migratePatientImageAlignDir(const QString &imageAlignDir);
void migratePatientImageAlignDir(const QString &imageAlignDir, const CipherKeyPair &pair1,
                                 const CipherKeyPair &pair2);
// The "image_align" folders of these patients inside patientsDir (the folder of the database that lists them),
// with the application's key pairs. A patient whose name is no folder name is skipped.
void migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients);

// Remembered password: one length byte n (1..127), the n bytes, zero bytes up to a multiple of 16, all
// enciphered with AES-256-CBC (16..128 bytes). Empty for n < 1 or n > 127. The short forms take the key and
// IV from InstallSettings::instance() (pwdKey, pwdIv).
QByteArray encryptRememberedPassword(const char *bytes, int n);
QByteArray encryptRememberedPassword(const char *bytes, int n, const QByteArray &key32, const QByteArray &iv16);
// Inverse: empty for an empty input, one longer than 128 bytes or not a multiple of 16 long, and for a count
// byte (signed) that is zero or negative; otherwise at most count bytes, ending at the first zero byte.
QByteArray decryptRememberedPassword(const QByteArray &bytes);
QByteArray decryptRememberedPassword(const QByteArray &bytes, const QByteArray &key32, const QByteArray &iv16);

// The enciphered password on one line of a settings file. The raw cipher text may hold 0x0A / 0x0D, so it
// is written as "hex:" followed by lower-case hex digits. That form is 4 + 32k characters long, never a
// multiple of 16, while a raw cipher text always is one, so the two cannot be confused: the decoder reads
// the marked form, and still accepts the raw form of older files (any value whose length is a multiple of
// 16). Anything else decodes to empty. An empty cipher text is an empty line value.
QByteArray encodeRememberedPasswordForLine(const QByteArray &cipher);
QByteArray decodeRememberedPasswordFromLine(const QByteArray &lineValue);
