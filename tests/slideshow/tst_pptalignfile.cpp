// The slide list file "ppt.align": byte-exact against the openssl command line, reading outside input,
// replacing and merging the list.
#include "slideshow/pptalignfile.h"

#include "common/corefixture.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "slidefixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using SlideFixture::names;
using SlideFixture::paths;

// Checks the encrypted slide list by writing it through the list functions and reading the result
// back, both through them and as raw bytes or JSON. initTestCase sets one key and IV for the whole
// run; init then gives the coming test function or data row a folder of its own, so a damaged file
// does not reach the next one. touch, writeRaw and readRoot prepare and inspect that folder
// without the list reading and writing. Pictures have to exist before the list is read, since
// names without a picture behind them are dropped.
class tst_PptAlignFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots as tests, except the reserved names initTestCase, init and
    // cleanup and the functions ending in _data, which supply rows. A test declared outside this
    // section is not run.
    void initTestCase();
    void init();
    void byteExactAgainstOpenssl_data();
    void byteExactAgainstOpenssl();
    void readKeepsOnlyPlainSlideNames();
    void readFailures();
    void listSlidePicturesOrder();
    void writeKeepsOtherMembers();
    void writeFailures();
    void merge_data();
    void merge();
    void mergeKeepsMembersAndRefusesDamage();

private:
    QString touch(const QString &name);
    void writeRaw(const QJsonObject &root);
    QJsonObject readRoot();

    QTemporaryDir m_root;
    QString m_dir;
    // Counted up before use, so the folders are r1, r2 and so on. A reset would hand a test a
    // folder with files already in it.
    int m_round = 0;
};

namespace {

// Returns what the openssl tool makes of plain with AES-128-CBC. -nopad turns the tool's own
// padding off, so plain must already be a multiple of 16 bytes long. If the tool cannot be
// started, the result is the 15 bytes "openssl missing", a length that fails the caller's size
// check.
QByteArray opensslEncrypt(const QByteArray &plain, const CipherKeyPair &pair)
{
    QProcess p;
    // Key and IV go in as 32 hex digits each. With no password involved, the tool puts no salt
    // header before the cipher text, which would spoil a byte comparison.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"), QStringLiteral("-K"),
             QString::fromLatin1(pair.key.left(16).toHex()), QStringLiteral("-iv"),
             QString::fromLatin1(pair.iv.left(16).toHex())});
    if (!p.waitForStarted())
        return QByteArray("openssl missing");
    p.write(plain);
    // openssl reads its input to the end; with the channel left open it would wait for more, and
    // waitForFinished would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

} // namespace

QString tst_PptAlignFile::touch(const QString &name)
{
    const QString path = joinPath(m_dir, name);
    SlideFixture::writeSlide(path, 8, 8, Qt::red);
    return path;
}

// QVERIFY leaves this helper, not the test that called it: a failed write is recorded, but the
// caller runs on.
void tst_PptAlignFile::writeRaw(const QJsonObject &root)
{
    QVERIFY(writeEncryptedJson(pptAlignFilePath(m_dir), QJsonDocument(root), true));
}

// A file that cannot be read gives an object with the member "unreadable", which sets it apart
// from a readable file holding an empty object.
QJsonObject tst_PptAlignFile::readRoot()
{
    QJsonDocument doc;
    if (!readEncryptedJson(pptAlignFilePath(m_dir), doc))
        return QJsonObject {{QStringLiteral("unreadable"), true}};
    return doc.object();
}

void tst_PptAlignFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The key runs from 0x31 to 0x40 and the IV from 0xA0 to 0xCD (0xA0 + 3 * 15), so the values
    // fit a byte and no two bytes within either are equal: a shifted or swapped key changes the
    // cipher text.
    for (int i = 0; i < 16; ++i) {
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x31 + i);
        g_app->m_fileIv[i] = static_cast<unsigned char>(0xA0 + 3 * i);
    }
}

void tst_PptAlignFile::init()
{
    m_dir = joinPath(m_root.path(), QStringLiteral("r%1/ppt_align").arg(++m_round));
    QVERIFY(makePath(m_dir));
}

void tst_PptAlignFile::byteExactAgainstOpenssl_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("extra");   // a member kept from an existing file, as JSON text; empty: none
    QTest::addColumn<QByteArray>("plain");

    QTest::newRow("two") << QStringList {"x.jpg", "y.jpg"} << QByteArray()
                         << QByteArray(R"({"img_list":[{"file_name":"x.jpg"},{"file_name":"y.jpg"}],"version":1})");
    // 27 bytes of text, so five zero bytes bring it to 32. The row "two" has 70 bytes and gets
    // ten, to 80.
    QTest::newRow("empty") << QStringList() << QByteArray() << QByteArray(R"({"img_list":[],"version":1})");
    // 48 bytes of text: no zero byte is appended.
    QTest::newRow("multiple of 16") << QStringList {"a.jpg"} << QByteArray()
                                    << QByteArray(R"({"img_list":[{"file_name":"a.jpg"}],"version":1})");
    QTest::newRow("utf-8 and kept member")
        << QStringList {"2019-01-22_head.jpg", QStringLiteral("正面.jpg")} << QByteArray(R"({"author":"张"})")
        << QByteArray(R"({"author":"张","img_list":[{"file_name":"2019-01-22_head.jpg"},{"file_name":"正面.jpg"}],)"
                      R"("version":1})");
}

void tst_PptAlignFile::byteExactAgainstOpenssl()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, plain);

    // With this file in place the write has an existing list to take members from; in the other
    // rows it starts from nothing.
    if (!extra.isEmpty())
        writeRaw(QJsonDocument::fromJson(extra).object());
    for (const QString &f : files)
        touch(f);
    QVERIFY(writePptAlignFile(m_dir, paths(m_dir, files)));

    // The stored format fills the last block with zero bytes, not with the padding openssl would
    // add, so the reference text is filled up by hand.
    QByteArray padded = plain;
    while (padded.size() % 16 != 0)
        padded.append('\0');
    const QByteArray reference = opensslEncrypt(padded, fileKeyPair(1));
    QCOMPARE(reference.size(), padded.size());
    if (plain.size() % 16 == 0)
        QCOMPARE(padded, plain);
    QFile file(pptAlignFilePath(m_dir));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), reference);
    QCOMPARE(names(readPptAlignList(m_dir)), files);
}

void tst_PptAlignFile::readKeepsOnlyPlainSlideNames()
{
    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral("b.jpg"));
    SlideFixture::writeSlide(joinPath(m_dir, QStringLiteral("../outside.jpg")), 8, 8, Qt::blue);
    SlideFixture::writeSlide(joinPath(m_dir, QStringLiteral("sub/in.jpg")), 8, 8, Qt::blue);
    // The link leads to a picture that exists, so it has to be refused for being a link, not for a
    // missing target.
    QVERIFY(QFile::link(joinPath(m_dir, QStringLiteral("../outside.jpg")), joinPath(m_dir, QStringLiteral("link.jpg"))));
    QJsonArray list;
    // Paths out of or below the folder, a folder name, an empty name, a link and a missing file
    // are to be dropped. The second "a.jpg" stays: reading keeps order and repeats.
    for (const char *n : {"a.jpg", "../outside.jpg", "sub/in.jpg", "sub", "..", ".", "", "link.jpg",
                             "gone.jpg", "b.jpg", "a.jpg"})
        list.append(QJsonObject {{QStringLiteral("file_name"), QString::fromUtf8(n)}});
    // Entries of the wrong shape: an array where the name should be, a full path to a slide that
    // does exist, and a bare string in place of an object.
    list.append(QJsonObject {{QStringLiteral("file_name"), QJsonDocument::fromJson("[1]").array()}});
    list.append(QJsonObject {{QStringLiteral("file_name"), joinPath(m_dir, QStringLiteral("b.jpg"))}});
    list.append(QStringLiteral("a.jpg"));
    writeRaw(QJsonObject {{QStringLiteral("img_list"), list}, {QStringLiteral("version"), 1}});

    const std::vector<QString> read = readPptAlignList(m_dir);
    QCOMPARE(names(read), (QStringList {"a.jpg", "b.jpg", "a.jpg"}));
    QCOMPARE(read.front(), joinPath(m_dir, QStringLiteral("a.jpg")));
    QVERIFY(!isSlideOfFolder(m_dir, joinPath(m_dir, QStringLiteral("../outside.jpg"))));
    QVERIFY(!isSlideOfFolder(m_dir, joinPath(m_dir, QStringLiteral("link.jpg"))));
    QVERIFY(!isSlideOfFolder(m_dir, joinPath(m_dir, QStringLiteral("sub"))));
    QVERIFY(isSlideOfFolder(m_dir, joinPath(m_dir, QStringLiteral("b.jpg"))));

    // Gone from the folder: gone from the next file written from the list read.
    QVERIFY(QFile::remove(joinPath(m_dir, QStringLiteral("b.jpg"))));
    // The writer is given what the reader returns, so the missing name is filtered out on the way
    // and both "a.jpg" entries remain.
    QVERIFY(writePptAlignFile(m_dir, readPptAlignList(m_dir)));
    QCOMPARE(names(readPptAlignList(m_dir)), (QStringList {"a.jpg", "a.jpg"}));
}

void tst_PptAlignFile::readFailures()
{
    touch(QStringLiteral("a.jpg"));
    QVERIFY(readPptAlignList(m_dir).empty());                                      // no file
    QVERIFY(readPptAlignList(joinPath(m_dir, QStringLiteral("missing"))).empty());  // no folder
    QVERIFY(writeFileBytes(pptAlignFilePath(m_dir), QByteArray(48, '\x5a')));     // not JSON
    QVERIFY(readPptAlignList(m_dir).empty());
    QVERIFY(writeFileBytes(pptAlignFilePath(m_dir), QByteArray()));
    QVERIFY(readPptAlignList(m_dir).empty());
    QVERIFY(writeEncryptedJson(pptAlignFilePath(m_dir), QJsonDocument::fromJson(R"([{"file_name":"a.jpg"}])"), true));
    QJsonObject root;
    // Decoding succeeds here, unlike with damaged bytes; the list is empty because the object has
    // no "img_list".
    QVERIFY(decodePptAlignFile(m_dir, root));   // an array root is an empty object
    QVERIFY(root.isEmpty());
    QVERIFY(readPptAlignList(m_dir).empty());
}

void tst_PptAlignFile::listSlidePicturesOrder()
{
    for (const char *n : {"b.JPG", "a.png", "C.bmp", "d.jpeg", "e.gif"})
        touch(QLatin1String(n));
    QVERIFY(writeFileBytes(joinPath(m_dir, QStringLiteral("notes.txt")), "x"));
    QVERIFY(QFile::link(joinPath(m_dir, QStringLiteral("a.png")), joinPath(m_dir, QStringLiteral("f.jpg"))));
    // The order ignores case: by character code "C.bmp" would come first. The link "f.jpg" is left
    // out although it leads to a picture.
    QCOMPARE(names(listSlidePictures(m_dir)), (QStringList {"a.png", "b.JPG", "C.bmp", "d.jpeg"}));
    QVERIFY(listSlidePictures(joinPath(m_dir, QStringLiteral("missing"))).empty());
}

void tst_PptAlignFile::writeKeepsOtherMembers()
{
    touch(QStringLiteral("a.jpg"));
    writeRaw(QJsonObject {{QStringLiteral("note"), QStringLiteral("kept")}, {QStringLiteral("version"), 7},
                          {QStringLiteral("img_list"), QJsonArray {QJsonObject {{"file_name", "old.jpg"}}}}});
    // "version" is set back to 1 and "img_list" replaced as a whole, so "old.jpg" goes, while the
    // unknown "note" is carried over.
    QVERIFY(writePptAlignFile(m_dir, paths(m_dir, {"a.jpg"})));
    const QJsonObject root = readRoot();
    QCOMPARE(root.value(QStringLiteral("note")).toString(), QStringLiteral("kept"));
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(root.value(QStringLiteral("img_list")).toArray().size(), 1);
    // A fresh encoding drops them.
    QVERIFY(encodePptAlignFile(m_dir, QJsonObject(), paths(m_dir, {"a.jpg"})));
    QVERIFY(!readRoot().contains(QStringLiteral("note")));
}

void tst_PptAlignFile::writeFailures()
{
    // Missing folder: false, nothing made.
    const QString missing = joinPath(m_dir, QStringLiteral("missing"));
    // Writing does not make the folder; mergePptAlignFile does.
    QVERIFY(!writePptAlignFile(missing, {}));
    QVERIFY(!pathExists(missing));
    // A damaged file stays as it is.
    const QByteArray damaged(32, '\x11');
    // Two whole cipher blocks, so it is the content that fails, not the length. Overwriting would
    // lose members that could not be read.
    QVERIFY(writeFileBytes(pptAlignFilePath(m_dir), damaged));
    QVERIFY(!writePptAlignFile(m_dir, paths(m_dir, {"a.jpg"})));
    QByteArray now;
    QVERIFY(readFileBytes(pptAlignFilePath(m_dir), now));
    QCOMPARE(now, damaged);
    // A write that cannot happen is reported.
    QVERIFY(QFile::remove(pptAlignFilePath(m_dir)));
    // A folder under the file's own name makes opening it for writing fail.
    QVERIFY(QDir().mkpath(pptAlignFilePath(m_dir)));
    QVERIFY(!encodePptAlignFile(m_dir, QJsonObject(), {}));
    std::vector<QString> files = paths(m_dir, {"a.jpg"});
    QVERIFY(!mergePptAlignFile(m_dir, files));
    QCOMPARE(names(files), QStringList {"a.jpg"});
}

// The rows pin the merge rule: the given list sets the order, and a stored name it lacks is
// inserted at the index it has in the list as read. Names already present are passed over.
void tst_PptAlignFile::merge_data()
{
    QTest::addColumn<QStringList>("saved");   // written as the stored list; every name exists unless "-"-prefixed
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("AXB + ABC") << QStringList {"A", "X", "B"} << QStringList {"A", "B", "C"}
                               << QStringList {"A", "X", "B", "C"};
    QTest::newRow("XA + AC") << QStringList {"X", "A"} << QStringList {"A", "C"} << QStringList {"X", "A", "C"};
    // X has index 1 in the stored list, so it goes to index 1 of B, A, between the two.
    QTest::newRow("AX + BA") << QStringList {"A", "X"} << QStringList {"B", "A"} << QStringList {"B", "X", "A"};
    QTest::newRow("PQ + C") << QStringList {"P", "Q"} << QStringList {"C"} << QStringList {"P", "Q", "C"};
    QTest::newRow("all named") << QStringList {"A", "B"} << QStringList {"B", "A"} << QStringList {"B", "A"};
    // G is dropped on reading and takes no index: X moves up to 0 and lands before A. Counted with
    // G it would land after it.
    QTest::newRow("missing saved file") << QStringList {"-G", "X", "A"} << QStringList {"A"}
                                        << QStringList {"X", "A"};
    QTest::newRow("nothing given") << QStringList {"A", "B"} << QStringList() << QStringList {"A", "B"};
    // A name stored twice: the index runs past the end of the list, the entry goes last.
    QTest::newRow("stored twice") << QStringList {"A", "A", "B"} << QStringList() << QStringList {"A", "B"};
    // Repeats do count: X goes to 0, giving X, C; Y has index 3, beyond those two entries, and is
    // appended. With repeats removed first, Y would be at 1, before C.
    QTest::newRow("twice past end") << QStringList {"X", "X", "X", "Y"} << QStringList {"C"}
                                    << QStringList {"X", "C", "Y"};
}

void tst_PptAlignFile::merge()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    QJsonArray list;
    QSet<QString> made;
    // Takes its argument by value because remove changes the string. "-G" is listed as "G.jpg",
    // but no picture is made for it.
    auto jpg = [](QString n) { return n.remove(QLatin1Char('-')) + QStringLiteral(".jpg"); };
    for (const QString &s : saved) {
        if (!s.startsWith(QLatin1Char('-')) && !made.contains(s)) {
            touch(jpg(s));
            made.insert(s);
        }
        list.append(QJsonObject {{QStringLiteral("file_name"), jpg(s)}});
    }
    for (const QString &f : files)
        touch(jpg(f));
    writeRaw(QJsonObject {{QStringLiteral("img_list"), list}, {QStringLiteral("version"), 1}});

    QStringList fileNames, expectedNames;
    for (const QString &f : files)
        fileNames << jpg(f);
    for (const QString &e : expected)
        expectedNames << jpg(e);
    std::vector<QString> in = paths(m_dir, fileNames);
    QVERIFY(mergePptAlignFile(m_dir, in));
    QCOMPARE(names(in), expectedNames);
    // The argument is also the result: stored names come back in it as full paths in this folder,
    // like the ones given.
    QCOMPARE(in, paths(m_dir, expectedNames));
    QCOMPARE(names(readPptAlignList(m_dir)), expectedNames);
}

void tst_PptAlignFile::mergeKeepsMembersAndRefusesDamage()
{
    // No file yet: the folder is made and the list written as given.
    const QString fresh = joinPath(m_dir, QStringLiteral("new/ppt_align"));
    std::vector<QString> given = paths(fresh, {"a.jpg", "b.jpg"});
    QVERIFY(mergePptAlignFile(fresh, given));
    QCOMPARE(names(given), (QStringList {"a.jpg", "b.jpg"}));
    QByteArray bytes;
    // touch makes no pictures in this folder and reading drops names without one, so the file
    // itself is looked for.
    QVERIFY(readFileBytes(pptAlignFilePath(fresh), bytes));

    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral("x.jpg"));
    // A list without "version" is still merged. "x.jpg" has index 0 and so goes before the given
    // "a.jpg".
    writeRaw(QJsonObject {{QStringLiteral("note"), 5},
                          {QStringLiteral("img_list"), QJsonArray {QJsonObject {{"file_name", "x.jpg"}}}}});
    std::vector<QString> files = paths(m_dir, {"a.jpg"});
    QVERIFY(mergePptAlignFile(m_dir, files));
    QCOMPARE(names(files), (QStringList {"x.jpg", "a.jpg"}));
    QCOMPARE(readRoot().value(QStringLiteral("note")).toInt(), 5);

    // Damaged: nothing written, files unchanged.
    const QByteArray damaged(16, '\x22');
    QVERIFY(writeFileBytes(pptAlignFilePath(m_dir), damaged));
    files = paths(m_dir, {"a.jpg"});
    QVERIFY(!mergePptAlignFile(m_dir, files));
    QCOMPARE(names(files), QStringList {"a.jpg"});
    QVERIFY(readFileBytes(pptAlignFilePath(m_dir), bytes));
    QCOMPARE(bytes, damaged);

    // A folder that cannot be made.
    QVERIFY(writeFileBytes(joinPath(m_dir, QStringLiteral("file")), "f"));
    // A plain file stands where the path needs a folder, so the folder cannot be created.
    QVERIFY(!mergePptAlignFile(joinPath(m_dir, QStringLiteral("file/ppt_align")), files));
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PptAlignFile, QGuiApplication>(argc, argv);
}

#include "tst_pptalignfile.moc"
