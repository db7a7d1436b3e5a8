// Tests of the file cipher: enciphered JSON files against the openssl command line, the patient record file,
// the key-pair migration of patient folders and the remembered-password form.
#include "shell/filecipher.h"

#include "common/corefixture.h"
#include "patients/cpatientrecord.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// All 32 bytes are needed because setKeys copies that many into m_fileKey, though the file cipher
// takes its AES-128 key from the first 16 alone.
const QByteArray kKey1 = QByteArray::fromHex("00112233445566778899aabbccddeeff"
                                             "f0e1d2c3b4a5968778695a4b3c2d1e0f");
const QByteArray kIv1 = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
const QByteArray kKey2 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray kIv2 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// 32 bytes long, so the remembered-password form is AES-256 and is checked with -aes-256-cbc,
// unlike the files.
const QByteArray kPwdKey = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kPwdIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

// Built from the constants and not from g_app, so an expectation made with pair1 or pair2 holds
// even while a test has other keys set.
CipherKeyPair pair1() { return CipherKeyPair{ kKey1.left(16), kIv1 }; }
CipherKeyPair pair2() { return CipherKeyPair{ kKey2, kIv2 }; }

// A file that cannot be opened gives the same empty result as an empty file. Where the difference
// matters, as in migrateCipherFile, the test asks QFileInfo::exists as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Creates the parent folders first, so callers can name a path in a tree that does not exist yet.
// An existing file is replaced, and a short write counts as failure.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// {"a":"xxx…"} of exactly n bytes (n >= 8) in compact form.
QJsonDocument docOfLength(int n)
{
    QJsonObject o;
    // The frame {"a":""} takes 8 bytes, so n = 17 gets 9 fill characters. A smaller n would ask
    // for a negative length.
    o.insert(QStringLiteral("a"), QString(n - 8, QLatin1Char('x')));
    return QJsonDocument(o);
}

// The tag makes documents differ from each other, so a file that ended up with another file's
// content fails the comparison. The Chinese name puts multi-byte UTF-8 into the plain text.
QJsonDocument sampleDoc(const QString &tag)
{
    QJsonObject o;
    o.insert(QStringLiteral("tag"), tag);
    o.insert(QStringLiteral("list"), QJsonArray{ 1, 2, 3 });
    o.insert(QStringLiteral("name"), QStringLiteral("张三"));
    return QJsonDocument(o);
}

// Runs "openssl enc" with the given extra arguments on input; fails the test on a non-zero exit.
QByteArray openssl(const QStringList &args, const QByteArray &input, bool *ok)
{
    // A failed start leaves ok false and returns at once. After a failed run the output may still
    // hold partial data, so callers have to check ok before they use it.
    QProcess proc;
    proc.start(QStringLiteral("openssl"), QStringList{ QStringLiteral("enc") } + args);
    *ok = proc.waitForStarted(10000);
    if (!*ok)
        return QByteArray();
    proc.write(input);
    // openssl reads its input up to the end of the stream. Without closing the channel it would
    // keep waiting and the 30 second limit would run out.
    proc.closeWriteChannel();
    *ok = proc.waitForFinished(30000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    return proc.readAllStandardOutput();
}

// With -nopad openssl neither adds nor strips PKCS#7 padding, so the zero padding stays visible in
// deciphered text and input must be a multiple of 16 bytes. -K and -iv pass the raw key in hex,
// with no derivation from a pass phrase.
QStringList opensslArgs(const char *cipher, bool decrypt, const QByteArray &key, const QByteArray &iv)
{
    QStringList args{ QLatin1String(cipher), QStringLiteral("-nopad"), QStringLiteral("-K"),
                      QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()) };
    if (decrypt)
        args << QStringLiteral("-d");
    return args;
}

// Every file below dir with its content.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // Paths are stored relative to dir and QMap keeps them sorted, so two snapshots are equal only
    // if the same files hold the same bytes. Folders are not recorded, so a new empty folder goes
    // unnoticed here.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), readAll(path));
    }
    return files;
}

// False covers a file that does not open or decipher to JSON as well as one with another document.
// The pair is passed in, so the result does not depend on the keys in g_app.
bool readsWith(const QString &path, const CipherKeyPair &pair, const QJsonDocument &expected)
{
    QJsonDocument doc;
    return readEncryptedJson(path, doc, pair) && doc == expected;
}

} // namespace

// The tests share the key fields of g_app and one temporary folder. A test that changes the keys
// has to put the standard ones back with setKeys, or the tests after it would write and read with
// the wrong pair.
class tst_filecipher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test calls the slot with the _data suffix first and then runs the slot of the same name
    // once for each row it added.
    void paddedLength_data();
    void paddedLength();
    void opensslReadsProgramFile();
    void programReadsOpensslFile_data();
    void programReadsOpensslFile();
    void readStopsAtFirstZero();
    void pointerTransforms();
    void nonMultipleOf16_data();
    void nonMultipleOf16();
    void damagedFileLength();
    void keyPairsReadAtEveryCall();

    void recordFile();
    void recordFileUnwritable();

    void migrateCipherFile_data();
    void migrateCipherFile();
    void migrateImageAlignDir();
    void migrateCreatesMissingFolder();
    void migratePatientFiles();

    void rememberedPassword_data();
    void rememberedPassword();
    void rememberedPasswordRejects_data();
    void rememberedPasswordRejects();
    void rememberedPasswordOtherKey();
    void rememberedPasswordInstallKey();
    void passwordLineForm();
    void passwordLineOldRawForm();
    void passwordLineGarbage_data();
    void passwordLineGarbage();

private:
    void setKeys(const QByteArray &key1, const QByteArray &iv1, const QByteArray &key2, const QByteArray &iv2);

    // Lives as long as the test object and is not emptied between tests, so each test picks file
    // and folder names that do not clash with those of the others.
    QTemporaryDir m_dir;
};

// The byte counts are fixed and memcpy does not check them: key1 must hold at least 32 bytes and
// the other three at least 16, or it reads past their end.
void tst_filecipher::setKeys(const QByteArray &key1, const QByteArray &iv1, const QByteArray &key2,
                             const QByteArray &iv2)
{
    std::memcpy(g_app->m_fileKey, key1.constData(), 32);
    std::memcpy(g_app->m_fileIv, iv1.constData(), 16);
    std::memcpy(g_app->m_fileKey2, key2.constData(), 16);
    std::memcpy(g_app->m_fileIv2, iv2.constData(), 16);
}

// Qt Test runs this before the other slots and skips them if it fails. g_app is checked before
// setKeys writes through it, and a missing openssl is a failure, not a skip, so the comparisons
// cannot drop out unnoticed.
void tst_filecipher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(g_app);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QFAIL("the openssl command line is needed as the reference cipher");
    setKeys(kKey1, kIv1, kKey2, kIv2);
}

// The file length is the text length rounded up to 16. Texts of exactly 16 or 32 bytes get no
// extra block, where PKCS#7 padding would add one.
void tst_filecipher::paddedLength_data()
{
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("fileLength");
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 16;
    QTest::newRow("17") << 17 << 32;
    QTest::newRow("32") << 32 << 32;
    QTest::newRow("33") << 33 << 48;
}

void tst_filecipher::paddedLength()
{
    QFETCH(int, textLength);
    QFETCH(int, fileLength);
    const QJsonDocument doc = docOfLength(textLength);
    // Checks the helper first: if the text did not have the wanted length, the file size below
    // would be compared for the wrong case.
    QCOMPARE(doc.toJson(QJsonDocument::Compact).size(), textLength);

    const QString path = m_dir.filePath(QStringLiteral("len%1.align").arg(textLength));
    QVERIFY(writeEncryptedJson(path, doc, true));
    QCOMPARE(int(QFileInfo(path).size()), fileLength);
    QJsonDocument back;
    QVERIFY(readEncryptedJson(path, back));
    QCOMPARE(back, doc);
    QCOMPARE(zeroPad16(QByteArray(textLength, 'a')).size(), fileLength);
}

// The program writes with key pair 1 from g_app and openssl deciphers with the same values given
// by hand. As -nopad keeps the zero fill, the expected text is padded too. The last argument false
// selects the indented form, true the compact one.
void tst_filecipher::opensslReadsProgramFile()
{
    const QString path = m_dir.filePath(QStringLiteral("program.zoo"));
    const QJsonDocument doc = sampleDoc(QStringLiteral("program"));
    QVERIFY(writeEncryptedJson(path, doc, false));

    bool ok = false;
    const QByteArray plain = openssl(opensslArgs("-aes-128-cbc", true, kKey1.left(16), kIv1), readAll(path), &ok);
    QVERIFY(ok);
    QCOMPARE(plain, zeroPad16(doc.toJson(QJsonDocument::Indented)));
}

void tst_filecipher::programReadsOpensslFile_data()
{
    QTest::addColumn<int>("keyPair");
    QTest::newRow("key pair 1") << 1;
    QTest::newRow("key pair 2") << 2;
}

void tst_filecipher::programReadsOpensslFile()
{
    QFETCH(int, keyPair);
    // The same number later goes to readEncryptedJson, which looks the pair up itself, while
    // openssl gets the bytes from the constants. The test so also proves which number means which
    // pair.
    const CipherKeyPair pair = keyPair == 1 ? pair1() : pair2();
    const QJsonDocument doc = sampleDoc(QStringLiteral("openssl"));
    bool ok = false;
    // openssl refuses input that is not a multiple of 16 when -nopad is set, so the text is
    // zero-padded beforehand.
    const QByteArray cipher = openssl(opensslArgs("-aes-128-cbc", false, pair.key, pair.iv),
                                      zeroPad16(doc.toJson(QJsonDocument::Compact)), &ok);
    QVERIFY(ok);
    const QString path = m_dir.filePath(QStringLiteral("openssl%1.align").arg(keyPair));
    QVERIFY(writeRaw(path, cipher));

    QJsonDocument back;
    QVERIFY(readEncryptedJson(path, back, keyPair));
    QCOMPARE(back, doc);
    // The other pair does not read it.
    QVERIFY(!readEncryptedJson(path, back, keyPair == 1 ? 2 : 1));
}

void tst_filecipher::readStopsAtFirstZero()
{
    // The JSON text takes 7 bytes, followed by a zero and then text that would make the parser
    // fail. The document can only be read if everything from the zero on is dropped.
    QByteArray plain("{\"a\":1}");
    plain.append('\0');
    plain.append("]]not json at all, and not zero");
    const QString path = m_dir.filePath(QStringLiteral("zero.align"));
    QVERIFY(writeRaw(path, aesCbcEncrypt128(plain, kKey1.left(16), kIv1)));
    QJsonDocument doc;
    QVERIFY(readEncryptedJson(path, doc));
    QCOMPARE(doc, QJsonDocument(QJsonObject{ { QStringLiteral("a"), 1 } }));
    QCOMPARE(cutAtFirstZero(plain), QByteArray("{\"a\":1}"));
    // Text without a zero byte comes back whole, which is the case for a document that fills its
    // last block exactly.
    QCOMPARE(cutAtFirstZero(QByteArray("abc")), QByteArray("abc"));
}

void tst_filecipher::pointerTransforms()
{
    // The text has 44 characters and is padded to 48, three whole blocks, so the pointer functions
    // have no partial tail here. nonMultipleOf16 covers that case.
    const QByteArray plain = zeroPad16(QByteArray("pointer transforms through one scratch block"));
    const int n = plain.size();

    std::unique_ptr<unsigned char[]> out(new unsigned char[size_t(n)]);
    encryptFileData(reinterpret_cast<const unsigned char *>(plain.constData()), out.get(), size_t(n));
    const QByteArray cipher(reinterpret_cast<const char *>(out.get()), n);
    QCOMPARE(cipher, aesCbcEncrypt128(plain, kKey1.left(16), kIv1));

    // In place, source and destination the same buffer.
    QByteArray inPlace = cipher;
    // data() detaches the copy, so cipher keeps its bytes. In CBC each deciphered block is
    // combined with the cipher block before it, so working in place needs that block saved before
    // it is overwritten.
    auto *buf = reinterpret_cast<unsigned char *>(inPlace.data());
    decryptFileData(buf, buf, size_t(n));
    QCOMPARE(inPlace, plain);

    const QByteArray cipher2 = aesCbcEncrypt128(plain, kKey2, kIv2);
    // The copy only provides a buffer of the right size. data() detaches it from cipher2, so
    // source and destination are separate this time.
    QByteArray second = cipher2;
    decryptFileData2(reinterpret_cast<const unsigned char *>(cipher2.constData()),
                     reinterpret_cast<unsigned char *>(second.data()), size_t(n));
    QCOMPARE(second, plain);
}

void tst_filecipher::nonMultipleOf16_data()
{
    // The lengths cover less than one block, one byte short of a block border and one byte past
    // it.
    QTest::addColumn<int>("length");
    for (int n : { 1, 15, 17, 31, 33, 47 })
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void tst_filecipher::nonMultipleOf16()
{
    // Buffers are exactly length bytes on the heap, so AddressSanitizer reports any write past them.
    QFETCH(int, length);
    QByteArray plain(48, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char('A' + i % 26);
    // Enciphering 48 bytes and then cutting gives a real cipher text with a broken last block. A
    // length of 17 keeps the first block whole and one byte of the second.
    const QByteArray cipher = aesCbcEncrypt128(plain, kKey1.left(16), kIv1).left(length);

    // Zero-extended: the result has the rounded-up length, and its whole blocks are the true plain text.
    const QByteArray extended = aesCbcDecrypt128(cipher, kKey1.left(16), kIv1);
    // Integer division does the rounding: for 17 it gives 32 / 16 * 16 = 32. The next check rounds
    // down instead, 17 / 16 * 16 = 16, and for lengths below 16 it compares two empty arrays.
    QCOMPARE(extended.size(), (length + 15) / 16 * 16);
    QCOMPARE(extended.left(length / 16 * 16), plain.left(length / 16 * 16));

    std::unique_ptr<unsigned char[]> src(new unsigned char[size_t(length)]);
    std::memcpy(src.get(), cipher.constData(), size_t(length));
    std::unique_ptr<unsigned char[]> dst(new unsigned char[size_t(length)]);
    // The pointer form may write only length bytes, yet it must give the same start as the
    // zero-extended form, including the bytes of the broken last block.
    decryptFileData(src.get(), dst.get(), size_t(length));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(dst.get()), length), extended.left(length));

    // The contents no longer matter in these two calls. They run in place on the exact-size buffer
    // so that a write past its end shows up.
    decryptFileData2(src.get(), src.get(), size_t(length));
    encryptFileData(src.get(), src.get(), size_t(length));
    QCOMPARE(aesCbcEncrypt128(QByteArray(length, 'x'), kKey1, kIv1).size(), (length + 15) / 16 * 16);
}

void tst_filecipher::damagedFileLength()
{
    // A 48-byte file cut to 40 bytes: its first two blocks still decipher, the JSON text ends in them.
    QByteArray plain("{\"a\":\"damaged\"}");
    plain = plain.leftJustified(48, '\0');
    const QString path = m_dir.filePath(QStringLiteral("damaged.align"));
    QVERIFY(writeRaw(path, aesCbcEncrypt128(plain, kKey1.left(16), kIv1).left(40)));
    QJsonDocument doc;
    QVERIFY(readEncryptedJson(path, doc));
    QCOMPARE(doc.object().value(QStringLiteral("a")).toString(), QStringLiteral("damaged"));

    // Readable with key pair 1: the migration leaves it alone.
    const QByteArray before = readAll(path);
    g_app->migrateCipherFile(path);
    QCOMPARE(readAll(path), before);

    // A damaged key-pair-2 file is migrated to the rounded-up length.
    const QString path2 = m_dir.filePath(QStringLiteral("damaged2.align"));
    QVERIFY(writeRaw(path2, aesCbcEncrypt128(plain, kKey2, kIv2).left(40)));
    // Unlike the file above, this one is rewritten: 40 bytes are extended to 48 for deciphering
    // and all 48 are written back under key pair 1.
    g_app->migrateCipherFile(path2);
    QCOMPARE(readAll(path2).size(), 48);
    QVERIFY(readEncryptedJson(path2, doc));
    QCOMPARE(doc.object().value(QStringLiteral("a")).toString(), QStringLiteral("damaged"));
}

void tst_filecipher::keyPairsReadAtEveryCall()
{
    const QString path = m_dir.filePath(QStringLiteral("rekey.align"));
    const QJsonDocument doc = sampleDoc(QStringLiteral("rekey"));
    QVERIFY(writeEncryptedJson(path, doc, true));
    // The key and IV are fixed, so the same document gives the same bytes each time. This is what
    // makes comparing whole files a test of the key.
    const QByteArray first = readAll(path);

    // Bytes 16..31 of key 1 are not part of the AES-128 key.
    QByteArray otherTail = kKey1;
    otherTail.replace(16, 16, QByteArray(16, '\x5a'));
    setKeys(otherTail, kIv1, kKey2, kIv2);
    QVERIFY(writeEncryptedJson(path, doc, true));
    QCOMPARE(readAll(path), first);

    QByteArray otherKey = kKey1;
    // Flips one bit within the first 16 bytes, the part that does count. If the key were kept from
    // an earlier call, the file would come out equal to first.
    otherKey[0] = char(otherKey[0] ^ 1);
    setKeys(otherKey, kIv1, kKey2, kIv2);
    QVERIFY(writeEncryptedJson(path, doc, true));
    QVERIFY(readAll(path) != first);
    // Puts the standard keys back for this check and for later tests. The file on disk was written
    // with the changed key, so reading it must now fail.
    setKeys(kKey1, kIv1, kKey2, kIv2);
    QJsonDocument back;
    QVERIFY(!readEncryptedJson(path, back));
}

void tst_filecipher::recordFile()
{
    const QString a = m_dir.filePath(QStringLiteral("a/张三.vxpf"));
    const QString b = m_dir.filePath(QStringLiteral("b/李四.vxpf"));
    // The folders are made here because the writer does not create them, as recordFileUnwritable
    // shows.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("b"))));
    QVERIFY(writeRaw(a, QByteArray(100, 'z')));   // truncated by the writer
    g_app->writePatientRecordFile(a);
    g_app->writePatientRecordFile(b);
    const QByteArray bytesA = readAll(a);
    // 32 bytes prove that the old 100 were truncated and not just overwritten at the start. The
    // equal second file shows that the content does not depend on the patient's name.
    QCOMPARE(bytesA.size(), 32);
    QCOMPARE(readAll(b), bytesA);

    bool ok = false;
    const QByteArray plain = openssl(opensslArgs("-aes-128-cbc", true, kKey1.left(16), kIv1), bytesA, &ok);
    QVERIFY(ok);
    // The record text is 23 bytes, so 9 zeros fill it up to 32. The key order and the compact form
    // are part of what is compared.
    QCOMPARE(plain, QByteArray("{\"valid\":0,\"version\":1}") + QByteArray(9, '\0'));

    // Only the IV changes here, so a different file proves that the IV is read at each call as
    // well. The standard keys return before the checks, because a failing check leaves the
    // function at once.
    setKeys(kKey1, kIv2, kKey2, kIv2);
    g_app->writePatientRecordFile(b);
    setKeys(kKey1, kIv1, kKey2, kIv2);
    QCOMPARE(readAll(b).size(), 32);
    QVERIFY(readAll(b) != bytesA);
}

void tst_filecipher::recordFileUnwritable()
{
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/x.vxpf"));
    // The writer returns nothing, so all that can be checked is that the call comes back and no
    // file appears.
    g_app->writePatientRecordFile(path);
    QVERIFY(!QFileInfo::exists(path));
}

void tst_filecipher::migrateCipherFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("key pair 1 untouched") << QStringLiteral("pair1");
    QTest::newRow("key pair 2 migrated") << QStringLiteral("pair2");
    QTest::newRow("key pair 2 array") << QStringLiteral("pair2array");
    QTest::newRow("missing skipped") << QStringLiteral("missing");
    QTest::newRow("empty skipped") << QStringLiteral("empty");
}

void tst_filecipher::migrateCipherFile()
{
    QFETCH(QString, kind);
    // The row's kind names its own folder, so no row finds a file left by another. For "missing"
    // only the folder is made and none of the branches below writes a file.
    const QString path = m_dir.filePath(QStringLiteral("migrate-%1/image.align").arg(kind));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QJsonDocument doc = kind == QLatin1String("pair2array")
        ? QJsonDocument(QJsonArray{ QStringLiteral("x"), 2 })
        : sampleDoc(kind);
    if (kind == QLatin1String("pair1"))
        QVERIFY(writeRaw(path, encryptJsonDocument(doc, false, pair1())));
    else if (kind.startsWith(QLatin1String("pair2")))
        QVERIFY(writeRaw(path, encryptJsonDocument(doc, false, pair2())));
    else if (kind == QLatin1String("empty"))
        QVERIFY(writeRaw(path, QByteArray()));
    // Empty for both the "missing" and the "empty" row, so comparing contents cannot tell whether
    // a missing file was created. The exists check further down does that.
    const QByteArray before = readAll(path);

    g_app->migrateCipherFile(path);
    const QByteArray after = readAll(path);
    if (kind.startsWith(QLatin1String("pair2"))) {
        QCOMPARE(after.size(), before.size());
        QVERIFY(readsWith(path, pair1(), doc));
        // Exact bytes are compared, not just the document: the migration has to keep the text
        // form, so an indented file stays indented and keeps its length.
        QCOMPARE(after, encryptJsonDocument(doc, false, pair1()));
    } else {
        QCOMPARE(after, before);
    }
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));

    // A second run changes nothing.
    g_app->migrateCipherFile(path);
    QCOMPARE(readAll(path), after);
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
}

void tst_filecipher::migrateImageAlignDir()
{
    const QString patient = m_dir.filePath(QStringLiteral("patients/王五"));
    const QString align = patient + QStringLiteral("/image_align");
    // The visited flag is the expected outcome. Date folders count with or without hyphens or a
    // numeric suffix, and in them image.align and image_zoo/image.zoo are migrated. In ppt_align
    // only ppt.align is. Other folder names, and other file names in these folders, must stay as
    // they are.
    struct Entry { const char *path; bool visited; };
    const Entry entries[] = {
        { "2019-01-22/image_zoo/image.zoo", true },
        { "2019-01-22/image.align", true },
        { "2019-01-22-01/image.align", true },
        { "2019-01-22-01/image_zoo/image.zoo", true },
        { "20190123/image.align", true },
        { "2019-01-22/ppt.align", false },
        { "2019-01-22/image_zoo/image.align", false },
        { "align_result/image.align", false },
        { "align_result/image_zoo/image.zoo", false },
        { "ppt_align/ppt.align", true },
        { "ppt_align/image.align", false },
        { "PPT_align/ppt.align", false },
        { "ppt_align_old/ppt.align", false },
        { "2019-01-22x/image.align", false },
    };
    QMap<QString, QJsonDocument> docs;
    for (const Entry &e : entries) {
        const QString path = align + QLatin1Char('/') + QLatin1String(e.path);
        docs.insert(path, sampleDoc(QLatin1String(e.path)));
        // Every entry starts under key pair 2, so a file the migration should pass over but
        // touches would change its bytes and be caught below.
        QVERIFY(writeRaw(path, encryptJsonDocument(docs.value(path), true, pair2())));
    }
    // Files already under key pair 1, a time point without files, and files outside "image_align".
    const QString done = align + QStringLiteral("/2019-02-01/image.align");
    QVERIFY(writeRaw(done, encryptJsonDocument(sampleDoc(QStringLiteral("done")), true, pair1())));
    QVERIFY(QDir().mkpath(align + QStringLiteral("/2019-03-01")));
    const QString record = patient + QStringLiteral("/王五.vxpf");
    QVERIFY(writeRaw(record, encryptJsonDocument(sampleDoc(QStringLiteral("rec")), true, pair2())));

    // Taken from the patient folder, one level above the migrated one, so that the record file
    // beside image_align is watched too.
    const QMap<QString, QByteArray> before = snapshot(patient);
    migratePatientImageAlignDir(align);

    for (const Entry &e : entries) {
        const QString path = align + QLatin1Char('/') + QLatin1String(e.path);
        const QByteArray now = readAll(path);
        QCOMPARE(now.size(), before.value(QDir(patient).relativeFilePath(path)).size());
        // A visited file must read with key pair 1 and hold its own document. The others are
        // compared byte by byte, since failing to read with pair 1 would not prove that they are
        // unchanged.
        if (e.visited)
            QVERIFY2(readsWith(path, pair1(), docs.value(path)), e.path);
        else
            QVERIFY2(now == before.value(QDir(patient).relativeFilePath(path)), e.path);
    }
    QCOMPARE(readAll(done), before.value(QStringLiteral("image_align/2019-02-01/image.align")));
    QCOMPARE(readAll(record), before.value(QStringLiteral("王五.vxpf")));
    const QMap<QString, QByteArray> after = snapshot(patient);
    QCOMPARE(after.keys(), before.keys());   // nothing created, renamed or removed
    QVERIFY(!QFileInfo::exists(align + QStringLiteral("/2019-03-01/image.align")));

    // A second run changes nothing.
    migratePatientImageAlignDir(align);
    QCOMPARE(snapshot(patient), after);

    // The application-key form migrates with g_app's pairs.
    const QString later = align + QStringLiteral("/2020-05-05/image.align");
    // A file added after earlier runs is still picked up, so the migration keeps no note of
    // folders it has finished. Files migrated before keep their bytes.
    QVERIFY(writeRaw(later, encryptJsonDocument(sampleDoc(QStringLiteral("later")), true, pair2())));
    migratePatientImageAlignDir(align);
    QVERIFY(readsWith(later, pair1(), sampleDoc(QStringLiteral("later"))));
    QCOMPARE(snapshot(patient).value(QStringLiteral("image_align/2019-01-22/image.align")),
             after.value(QStringLiteral("image_align/2019-01-22/image.align")));
}

void tst_filecipher::migrateCreatesMissingFolder()
{
    // The patient folder does not exist either, so the call has to create the whole path and not
    // just its last part.
    const QString align = m_dir.filePath(QStringLiteral("patients/赵六/image_align"));
    migratePatientImageAlignDir(align);
    QVERIFY(QFileInfo(align).isDir());
    QVERIFY(QDir(align).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A file standing where the folder should be: skipped, left as it is.
    const QString blocked = m_dir.filePath(QStringLiteral("patients/blocked"));
    QVERIFY(writeRaw(blocked, QByteArray("file")));
    migratePatientImageAlignDir(blocked);
    QCOMPARE(readAll(blocked), QByteArray("file"));
}

void tst_filecipher::migratePatientFiles()
{
    const QString patients = m_dir.filePath(QStringLiteral("clinic"));
    QVERIFY(QDir().mkpath(patients));

    const QJsonDocument doc = sampleDoc(QStringLiteral("visit"));
    const QString visit = patients + QStringLiteral("/甲/image_align/2019-01-22/image.align");
    const QString slides = patients + QStringLiteral("/甲/image_align/ppt_align/ppt.align");
    QVERIFY(writeRaw(visit, encryptJsonDocument(doc, true, pair2())));
    QVERIFY(writeRaw(slides, encryptJsonDocument(doc, true, pair2())));

    std::vector<CPatientRecord> records(4);
    // The first patient has files to migrate and the second no folder yet, so one is created. The
    // name ".." would lead to image_align beside the clinic folder, and an empty name to
    // image_align directly inside it. The last two checks look at exactly these places.
    records[0].PatientName = QStringLiteral("甲");
    records[1].PatientName = QStringLiteral("乙");
    records[2].PatientName = QStringLiteral("..");
    records[3].PatientName = QString();
    g_app->migratePatientFiles(patients, records);

    QVERIFY(readsWith(visit, pair1(), doc));
    QVERIFY(readsWith(slides, pair1(), doc));
    QVERIFY(QFileInfo(patients + QStringLiteral("/乙/image_align")).isDir());
    // Names that are no patient folder lead nowhere.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("image_align"))));
    QVERIFY(!QFileInfo::exists(patients + QStringLiteral("/image_align")));
}

void tst_filecipher::rememberedPassword_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("formLength");
    // The form holds one count byte plus the password, rounded up to 16: 15 bytes fit into one
    // block, while 16 make 17 and need 32. An empty password and one above 127 bytes give an empty
    // form.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 16;
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("111") << 111 << 112;
    QTest::newRow("112") << 112 << 128;
    QTest::newRow("120") << 120 << 128;
    QTest::newRow("127") << 127 << 128;
    QTest::newRow("128") << 128 << 0;
    QTest::newRow("200") << 200 << 0;
}

void tst_filecipher::rememberedPassword()
{
    QFETCH(int, n);
    QFETCH(int, formLength);
    QByteArray password(n, '\0');
    // Gives codes 33 to 122, so the password never holds a zero byte. Reading back stops at a
    // zero, which would make the comparison below fail.
    for (int i = 0; i < n; ++i)
        password[i] = char('!' + (i * 7) % 90);

    const QByteArray form = encryptRememberedPassword(password.constData(), n, kPwdKey, kPwdIv);
    QCOMPARE(form.size(), formLength);
    if (formLength == 0)
        return;

    // Reference: openssl deciphers the form to count byte, password and zero padding.
    bool ok = false;
    const QByteArray plain = openssl(opensslArgs("-aes-256-cbc", true, kPwdKey, kPwdIv), form, &ok);
    QVERIFY(ok);
    // For n = 15 the count byte and the password fill the block and no zeros follow. For n = 16
    // there are 17 bytes and 15 zeros.
    QCOMPARE(plain, (QByteArray(1, char(n)) + password).leftJustified(formLength, '\0'));

    // Every length up to 127 reads back, including the 128-byte forms of 112..127 bytes.
    QCOMPARE(decryptRememberedPassword(form, kPwdKey, kPwdIv), password);
}

void tst_filecipher::rememberedPasswordRejects_data()
{
    QTest::addColumn<QByteArray>("plain");   // enciphered with the password key, zero-extended to 16
    QTest::addColumn<QByteArray>("expected");
    // The explicit length 7 is needed because the constructor would otherwise stop at the zero
    // byte and leave an empty array.
    QTest::newRow("count zero") << QByteArray("\x00secret", 7) << QByteArray();
    // Read as a signed byte, 0x85 is -123, so the count is not positive and the result is empty.
    QTest::newRow("count negative") << QByteArray("\x85secret") << QByteArray();
    // The count 127 reaches past the 15 bytes that follow it, and the text ends at the first zero
    // of the padding instead.
    QTest::newRow("count beyond data") << QByteArray("\x7fsecret") << QByteArray("secret");
    QTest::newRow("count shorter") << QByteArray("\x03secret") << QByteArray("sec");
    // The count allows six characters, but the zero after "se" ends the text first.
    QTest::newRow("zero inside") << QByteArray("\x06se\0ret", 7) << QByteArray("se");
}

void tst_filecipher::rememberedPasswordRejects()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, expected);
    // Enciphers the bytes directly, because encryptRememberedPassword would set a matching count
    // byte and could not produce these rows.
    const QByteArray form = aesCbcEncrypt(plain, kPwdKey, kPwdIv, 3);
    QCOMPARE(decryptRememberedPassword(form, kPwdKey, kPwdIv), expected);

    // Lengths the form never has.
    QVERIFY(decryptRememberedPassword(QByteArray(), kPwdKey, kPwdIv).isEmpty());
    QVERIFY(decryptRememberedPassword(form.left(15), kPwdKey, kPwdIv).isEmpty());
    QVERIFY(decryptRememberedPassword(form + QByteArray(1, 'x'), kPwdKey, kPwdIv).isEmpty());
    // The first block alone would read as "abcde" and 144 is a multiple of 16, so only the limit
    // of 128 bytes can be the reason for the empty result.
    const QByteArray long144 = aesCbcEncrypt(QByteArray(1, '\x05') + "abcde", kPwdKey, kPwdIv, 3)
        + QByteArray(128, 'q');
    QCOMPARE(long144.size(), 144);
    QVERIFY(decryptRememberedPassword(long144, kPwdKey, kPwdIv).isEmpty());
}

void tst_filecipher::rememberedPasswordOtherKey()
{
    const QByteArray password(127, 'p');
    const QByteArray form = encryptRememberedPassword(password.constData(), password.size(), kPwdKey, kPwdIv);
    for (int i = 0; i < 64; ++i) {
        QByteArray key = kPwdKey;
        // Flips the lowest bit of each of the 32 key bytes in turn, then the second lowest: i = 33
        // changes byte 1 by 2.
        key[i % 32] = char(key[i % 32] ^ (1 + i / 32));
        const QByteArray text = decryptRememberedPassword(form, key, kPwdIv);
        // A wrong key gives an unpredictable count byte, so the result need not be empty. What
        // must hold is the length limit and that the password does not appear.
        QVERIFY(text.size() <= 127);
        QVERIFY(text != password);
    }
}

void tst_filecipher::rememberedPasswordInstallKey()
{
    const InstallSettings &settings = InstallSettings::instance();
    QCOMPARE(settings.pwdKey.size(), 32);
    QCOMPARE(settings.pwdIv.size(), 16);
    const QByteArray password("Geheim-密码");
    // Without key arguments the functions use the key and IV of the install settings, which the
    // next check confirms. The length passed is in bytes, not characters, which differ for this
    // password.
    const QByteArray form = encryptRememberedPassword(password.constData(), password.size());
    QCOMPARE(form, encryptRememberedPassword(password.constData(), password.size(), settings.pwdKey,
                                             settings.pwdIv));
    QCOMPARE(decryptRememberedPassword(form), password);
}

void tst_filecipher::passwordLineForm()
{
    // Find passwords whose enciphered form holds a line feed and a carriage return.
    for (const char wanted : { '\n', '\r' }) {
        QByteArray password;
        QByteArray form;
        // The keys are fixed, so the search finds the same password on each run. These short
        // passwords give forms of 16 bytes, so many tries may be needed before the wanted byte
        // turns up.
        for (int i = 0; i < 10000; ++i) {
            password = "pw" + QByteArray::number(i);
            form = encryptRememberedPassword(password.constData(), password.size(), kPwdKey, kPwdIv);
            if (form.contains(wanted))
                break;
        }
        QVERIFY(form.contains(wanted));

        const QByteArray line = encodeRememberedPasswordForLine(form);
        QVERIFY(!line.contains('\n') && !line.contains('\r') && !line.contains('\0'));
        // The decoder takes a value whose length is a multiple of 16 as raw cipher text, so an
        // encoded value must never have such a length.
        QVERIFY(line.size() % 16 != 0);

        // Through a real settings file, as its writer and line reader handle it.
        const QString path = m_dir.filePath(QStringLiteral("config-line.ini"));
        // The password line stands between two others, so a line break left in the value would
        // change the count of three lines checked below.
        QVERIFY(writeTextLines(path, { "usrName:someone", "usePwd:" + line.toStdString(), "remember" }));
        std::vector<std::string> lines;
        QVERIFY(readTextLines(path.toStdString(), lines));
        QCOMPARE(int(lines.size()), 3);
        QVERIFY(lines[1].rfind("usePwd:", 0) == 0);
        // 7 is the length of "usePwd:", so the rest of the line is the value with nothing trimmed.
        const QByteArray value = QByteArray::fromStdString(lines[1].substr(7));
        QCOMPARE(decodeRememberedPasswordFromLine(value), form);
        QCOMPARE(decryptRememberedPassword(decodeRememberedPasswordFromLine(value), kPwdKey, kPwdIv), password);
    }
    QVERIFY(encodeRememberedPasswordForLine(QByteArray()).isEmpty());
    QVERIFY(decodeRememberedPasswordFromLine(QByteArray()).isEmpty());
}

void tst_filecipher::passwordLineOldRawForm()
{
    // Older files hold the raw cipher text; any value of a multiple of 16 bytes is taken as such, even one
    // that happens to start with the marker.
    for (int n : { 1, 20, 111, 127 }) {
        // The four lengths give forms of 16, 32, 112 and 128 bytes, from the shortest to the
        // longest that exists.
        const QByteArray password(n, 'k');
        const QByteArray form = encryptRememberedPassword(password.constData(), n, kPwdKey, kPwdIv);
        QCOMPARE(decodeRememberedPasswordFromLine(form), form);
        QCOMPARE(decryptRememberedPassword(decodeRememberedPasswordFromLine(form), kPwdKey, kPwdIv), password);
    }
    // 32 bytes long, so the length decides before the marker is looked at and the value comes back
    // unchanged.
    const QByteArray markedRaw = QByteArray("hex:").leftJustified(32, 'x');
    QCOMPARE(decodeRememberedPasswordFromLine(markedRaw), markedRaw);
}

void tst_filecipher::passwordLineGarbage_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("short") << QByteArray("abc");
    QTest::newRow("marker only") << QByteArray("hex:");
    // The marker and 32 characters make 36, not a multiple of 16, so the value is not taken as
    // raw, and "g" is no hex digit.
    QTest::newRow("bad digits") << (QByteArray("hex:") + QByteArray(32, 'g'));
    QTest::newRow("cut raw") << QByteArray(17, 'r');
}

void tst_filecipher::passwordLineGarbage()
{
    QFETCH(QByteArray, value);
    // Only the outcome of both steps is fixed: whatever the decoder returns for a bad value, no
    // password may come out of it.
    QVERIFY(decryptRememberedPassword(decodeRememberedPasswordFromLine(value), kPwdKey, kPwdIv).isEmpty());
}

// The tests use g_app and InstallSettings without creating or loading them, so both must be ready
// by the time the test object runs. That is why the start goes through the fixture.
int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_filecipher>(argc, argv);
}

#include "tst_filecipher.moc"
