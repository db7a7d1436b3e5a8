/*
 * Checks the path, copy, remove, list, read, write and date helpers by calling them and comparing
 * the results with real files. Tests that need the disk build their fixtures in named folders
 * below one temporary directory shared by the whole test object. Fixtures are written and read
 * back through plain QFile, so a helper under test is not its own witness. Functions ending in
 * _data fill a table, and Qt Test then runs the function of the same name once per row. Writes
 * that must fail halfway run while a FileSizeLimit object is alive, and its scope ends before the
 * same write is tried again without it.
 */
#include "shell/filehelpers.h"

#include "common/filesizelimit.h"
#include "common/teststartup.h"
#include "shell/picturewriter.h"
#include "shell/stagedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Tables spell paths with forward slashes and convert the expected value here, so the same rows
// hold where the native separator is a backslash.
QString native(const QString &slashPath)
{
    return QDir::toNativeSeparators(slashPath);
}

// WriteOnly truncates, so earlier content is gone, and the file is flushed and closed when the
// object leaves scope. A failed check here returns from this helper only: the test is marked as
// failed, but its body goes on.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The marker text lets a comparison tell a file that cannot be opened from one that is empty.
QByteArray readRaw(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The file must be open for its time to be set. ReadWrite is used because it keeps the content,
// where WriteOnly would truncate it.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order of their
// declaration. Anything that is not a test, such as dir(), has to stay out of that section.
class tst_FileHelpers : public QObject
{
    Q_OBJECT

private slots:
    void joinPathText_data();
    void joinPathText();
    void joinPath3Text();
    void toNativePathText();
    void pathParts_data();
    void pathParts();
    void movedPathText_data();
    void movedPathText();
    void isAllDigitsText_data();
    void isAllDigitsText();
    void toWideOemText();

    void pathExistsAndIsDirEmpty();
    void makePathFolder();
    void touchAndDelete();
    void renameFileOrFolder();

    void copyFileBasics();
    void copyFileSameFileKeepsSource_data();
    void copyFileSameFileKeepsSource();
    void copyFileFailedOverwriteKeepsTarget_data();
    void copyFileFailedOverwriteKeepsTarget();
    void copyFileOverwriteReplacesLinkNotItsTarget();
    void copyFileToNewPathUnderLimitLeavesNothing_data();
    void copyFileToNewPathUnderLimitLeavesNothing();
    void copyFileWithIdle_data();
    void copyFileWithIdle();
    void copyDirStopsAtFirstExisting();
    void copyDirMissingSource();
    void copyDirTree();
    void copyDirOntoItselfKeepsFiles();

    void removeDirEmptyText();
    void removeDirKeepsHidden();
    void removeDirRemovesEmptyParent();
    void removeDirDoesNotFollowLinks();

    void listSubDirNamesOrder();
    void collectSubDirNamesLinks();
    void listImageFileNamesFilter();
    void listFilePathsTimeOrder();

    void readFileBytesResults();
    void writeFileBytesRoundTrip();
    void writeFailsOnDirectory();
    void writeFailsOnShortWriteAndKeepsOldFile_data();
    void writeFailsOnShortWriteAndKeepsOldFile();
    void writeFailureSaysWhichFile_data();
    void writeFailureSaysWhichFile();
    void pictureWriterBytesAreThoseOfSave_data();
    void pictureWriterBytesAreThoseOfSave();
    void writeTextLinesBytes();
    void readTextLinesSplit();

    void compareDateRule_data();
    void compareDateRule();
    void compareDateTimeRule_data();
    void compareDateTimeRule();

private:
    // Lives as long as the test object and deletes its directory at the end. Since nothing is
    // cleaned between tests, a new test needs a folder name that no other test or row uses.
    QTemporaryDir m_tmp;
    QString dir(const QString &name);
};

// mkpath creates missing parents and accepts a folder that is already there, so a nested name like
// "rename/folder" works in one call. A second call with the same name keeps what the folder holds.
QString tst_FileHelpers::dir(const QString &name)
{
    const QString path = m_tmp.filePath(name);
    QDir().mkpath(path);
    return path;
}

void tst_FileHelpers::joinPathText_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // An empty folder still gets its separator, so the result is rooted at "/" and is not the
    // relative name "a".
    QTest::newRow("empty folder") << "" << "a" << native("/a");
    QTest::newRow("trailing slash") << "C:/p/" << "a.txt" << native("C:/p/a.txt");
    // Separators inside the name are converted too, not just the one put between the two parts.
    QTest::newRow("slash in name") << "C:/p" << "x/y" << native("C:/p/x/y");
    QTest::newRow("trailing native separator") << native("C:/p/") << "a.txt" << native("C:/p/a.txt");
    QTest::newRow("relative") << "dir" << "b" << native("dir/b");
}

void tst_FileHelpers::joinPathText()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::joinPath(folder, name), expected);
}

void tst_FileHelpers::joinPath3Text()
{
    QCOMPARE(::joinPath3("C:/p", "2019-01-22", "image.align"), native("C:/p/2019-01-22/image.align"));
    QCOMPARE(::joinPath3("C:/p/", "a", "b"), native("C:/p/a/b"));
}

void tst_FileHelpers::toNativePathText()
{
    QCOMPARE(::toNativePath("C:/a/b"), native("C:/a/b"));
    QCOMPARE(::toNativePath("plain"), QString("plain"));
}

void tst_FileHelpers::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("dirPath");
    QTest::addColumn<QString>("baseName");
    // The base name ends at the first dot, not the last: "c.tar.gz" gives "c".
    QTest::newRow("nested") << "a/b/c.tar.gz" << "c.tar.gz" << native("a/b") << "c";
    QTest::newRow("native input") << native("a/b/c.txt") << "c.txt" << native("a/b") << "c";
    QTest::newRow("bare name") << "name.txt" << "name.txt" << "." << "name";
    // With nothing after the last separator, the file name and base name are empty, and the folder
    // is the text before that separator.
    QTest::newRow("ends in separator") << "a/b/" << "" << native("a/b") << "";
    // The separator is kept when it is the root itself; cutting it off would leave an empty
    // folder.
    QTest::newRow("under root") << "/x" << "x" << native("/") << "x";
    QTest::newRow("no extension") << "d/2019-01-22" << "2019-01-22" << "d" << "2019-01-22";
    // The first dot stands at position 0, so nothing is left for the base name.
    QTest::newRow("hidden name") << "d/.cache" << ".cache" << "d" << "";
}

void tst_FileHelpers::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, dirPath);
    QFETCH(QString, baseName);
    QCOMPARE(fileNameOf(path), fileName);
    QCOMPARE(dirPathOf(path), dirPath);
    QCOMPARE(baseNameOf(path), baseName);
}

// The rows assume a move from "/p/Li" to "/p/Li Ming". The new folder begins with the old one's
// text, so a replacement by text alone could go wrong unnoticed without the rows that must stay
// unchanged.
void tst_FileHelpers::movedPathText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("moved");
    QTest::newRow("inside") << "/p/Li/image_align/ppt_align/a.jpg" << joinPath("/p/Li Ming", "image_align/ppt_align/a.jpg");
    QTest::newRow("a folder below it") << "/p/Li/image_align/" << joinPath("/p/Li Ming", "image_align/");
    // An exact match becomes the new folder as given, with no separator added.
    QTest::newRow("the folder itself") << "/p/Li" << "/p/Li Ming";
    // "/p/Lin" begins with the text "/p/Li" but is another folder, so a match counts only when it
    // ends at a separator or at the end of the path.
    QTest::newRow("a folder whose name begins alike") << "/p/Lin/a.jpg" << "/p/Lin/a.jpg";
    QTest::newRow("outside") << "/q/Li/a.jpg" << "/q/Li/a.jpg";
    QTest::newRow("empty") << "" << "";
}

void tst_FileHelpers::movedPathText()
{
    QFETCH(QString, path);
    QFETCH(QString, moved);
    QCOMPARE(movedPath(path, QStringLiteral("/p/Li"), QStringLiteral("/p/Li Ming")), moved);
    // Every text begins with the empty text, so an empty old folder has to be treated as matching
    // nothing; the path comes back unchanged.
    QCOMPARE(movedPath(path, QString(), QStringLiteral("/p/Li Ming")), path);
}

void tst_FileHelpers::isAllDigitsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // True because no character fails the check. A caller that needs a number has to test for
    // emptiness itself.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("date without hyphens") << QString("2019-01-22").remove('-') << true;
    QTest::newRow("date") << "2019-01-22" << false;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("space") << "1 2" << false;
    // QChar::isDigit accepts this character, so the helper has to compare with the range 0 to 9
    // instead.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << false;
}

void tst_FileHelpers::isAllDigitsText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(::isAllDigits(text), expected);
}

void tst_FileHelpers::toWideOemText()
{
    // The locale codec is global to the process. It is set to UTF-8 so that the three bytes e7 97
    // 85 stand for the one character U+75C5 whatever the machine's locale, and it is put back at
    // the end for the tests that follow.
    QTextCodec *old = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCOMPARE(::toWideOem("D:"), std::wstring(L"D:"));
    QCOMPARE(::toWideOem("\xe7\x97\x85 x"), std::wstring(L"\u75c5 x"));
    QCOMPARE(::toWideOem(""), std::wstring());
    // A null pointer is accepted and gives the same empty result as an empty string.
    QCOMPARE(::toWideOem(nullptr), std::wstring());
    QTextCodec::setCodecForLocale(old);
}

void tst_FileHelpers::pathExistsAndIsDirEmpty()
{
    const QString base = dir("exists");
    const QString missing = joinPath(base, "missing");
    QVERIFY(!pathExists(missing));
    // A missing folder counts as empty, so isDirEmpty alone cannot tell whether the folder is
    // there; pathExists can.
    QVERIFY(isDirEmpty(missing));
    QVERIFY(pathExists(base));
    QVERIFY(isDirEmpty(base));

    writeRaw(joinPath(base, ".hidden"), "x");
    // Hidden entries are not counted. A true result therefore does not promise that the folder can
    // be removed with a plain rmdir.
    QVERIFY(isDirEmpty(base));

    const QString file = joinPath(base, "file.txt");
    writeRaw(file, "x");
    QVERIFY(pathExists(file));
    QVERIFY(!isDirEmpty(base));
}

void tst_FileHelpers::makePathFolder()
{
    const QString base = dir("makepath");
    // The middle part holds two levels, so three missing folders have to be created by one call.
    const QString nested = joinPath3(base, "a/b", "c");
    QVERIFY(::makePath(nested));
    QVERIFY(QFileInfo(nested).isDir());
    // A folder that already exists is a success, which lets callers ask for it without checking
    // first.
    QVERIFY(::makePath(nested));

    const QString file = joinPath(base, "file");
    writeRaw(file, "keep");
    // A file in the way is a failure, both at the path itself and as a parent of it, and the file
    // keeps its content.
    QVERIFY(!::makePath(file));
    QVERIFY(!::makePath(joinPath(file, "below")));
    QCOMPARE(readRaw(file), QByteArray("keep"));
}

void tst_FileHelpers::touchAndDelete()
{
    const QString base = dir("touch");
    const QString file = joinPath(base, "new.vxpf");
    QVERIFY(touchFile(file));
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(QFileInfo(file).size(), qint64(0));

    writeRaw(file, "content");
    // Touching an existing file must not truncate it, so a touch cannot be built on a plain
    // WriteOnly open.
    QVERIFY(touchFile(file));
    QCOMPARE(readRaw(file), QByteArray("content"));

    QVERIFY(!touchFile(joinPath3(base, "no-such-folder", "x")));

    deleteFile(file);
    QVERIFY(!QFileInfo::exists(file));
    // The file is already gone. deleteFile gives no result to look at, so the test asks only that
    // the call returns normally.
    deleteFile(file);
}

void tst_FileHelpers::renameFileOrFolder()
{
    const QString base = dir("rename");
    const QString a = joinPath(base, "a.txt");
    const QString b = joinPath(base, "b.txt");
    writeRaw(a, "A");
    writeRaw(b, "B");
    // Renaming never replaces: with a target in place the call fails and both files keep their
    // content.
    QVERIFY(!::renameFile(a, b));
    QCOMPARE(readRaw(b), QByteArray("B"));
    QCOMPARE(readRaw(a), QByteArray("A"));

    const QString c = joinPath(base, "c.txt");
    QVERIFY(::renameFile(a, c));
    QCOMPARE(readRaw(c), QByteArray("A"));
    QVERIFY(!QFileInfo::exists(a));

    const QString folder = dir("rename/folder");
    writeRaw(joinPath(folder, "inner"), "I");
    const QString moved = joinPath(base, "moved");
    QVERIFY(::renameFile(folder, moved));
    QCOMPARE(readRaw(joinPath(moved, "inner")), QByteArray("I"));
    // The target is a folder here. The file is not moved into it, as a shell command would do; the
    // call fails.
    QVERIFY(!::renameFile(c, moved));
}

void tst_FileHelpers::copyFileBasics()
{
    const QString base = dir("copyfile");
    const QString src = joinPath(base, "src.txt");
    const QString dst = joinPath(base, "dst.txt");
    writeRaw(src, "source");
    // Taken before the self copy. The content alone would not show a rewrite with the same bytes,
    // but a changed time would.
    const QDateTime before = QFileInfo(src).lastModified();

    // Copying a file onto itself is reported as a success and leaves it alone, even with overwrite
    // on.
    QVERIFY(copyFile(src, src, true));
    QCOMPARE(readRaw(src), QByteArray("source"));
    QCOMPARE(QFileInfo(src).lastModified(), before);

    // The source is checked before anything appears at the target, so a missing source leaves no
    // empty file behind.
    QVERIFY(!copyFile(joinPath(base, "missing"), dst, true));
    QVERIFY(!QFileInfo::exists(dst));

    QVERIFY(copyFile(src, dst, false));
    QCOMPARE(readRaw(dst), QByteArray("source"));

    writeRaw(dst, "target");
    QVERIFY(!copyFile(src, dst, false));
    QCOMPARE(readRaw(dst), QByteArray("target"));

    QVERIFY(copyFile(src, dst, true));
    QCOMPARE(readRaw(dst), QByteArray("source"));
}

// The rows spell one file in two ways. An overwriting copy that removed or truncated the target
// first would destroy its own source, so sameness has to be decided by the file and not by the
// text of the path.
void tst_FileHelpers::copyFileSameFileKeepsSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dot-dot spelling") << "dotdot";
    QTest::newRow("dot and double slash") << "dot";
    QTest::newRow("target is link to source") << "linktarget";
    QTest::newRow("source is link to target") << "linksource";
    QTest::newRow("linked folder") << "linkfolder";
}

void tst_FileHelpers::copyFileSameFileKeepsSource()
{
    QFETCH(QString, kind);
    const QString base = dir("samefile-" + kind);
    const QString sub = dir("samefile-" + kind + "/sub");
    const QString file = joinPath(base, "photo.jpg");
    writeRaw(file, "precious");

    QString src = file;
    QString dst;
    QString keep = file;
    if (kind == "dotdot") {
        // Gives sub/../photo.jpg, which leads back to the photo in the base folder. The folder sub
        // has to exist for the path to resolve.
        dst = joinPath3(sub, "..", "photo.jpg");
    } else if (kind == "dot") {
        // The pieces join to "/.//photo.jpg" after the base, so the path holds both a dot element
        // and a double slash.
        dst = base + "/./" + "/photo.jpg";
    } else if (kind == "linktarget") {
        dst = joinPath(base, "link.jpg");
        QVERIFY(QFile::link(file, dst));
    } else if (kind == "linksource") {
        src = joinPath(base, "link.jpg");
        QVERIFY(QFile::link(file, src));
        dst = file;
    } else {
        // The link is a parent of the file, and the last element of the path is an ordinary name.
        // A check that looks only at whether the target itself is a link would miss this case.
        const QString linkedFolder = joinPath(m_tmp.path(), "samefile-linked-" + kind);
        QVERIFY(QFile::link(base, linkedFolder));
        dst = joinPath(linkedFolder, "photo.jpg");
    }
    // If the two texts were equal, a plain string comparison would be enough and the row would
    // prove nothing.
    QVERIFY(src != dst);

    QVERIFY(copyFile(src, dst, true));
    QCOMPARE(readRaw(keep), QByteArray("precious"));
    QCOMPARE(readRaw(src), QByteArray("precious"));
    QCOMPARE(readRaw(dst), QByteArray("precious"));
}

// The three failures come at different moments: the source cannot be read as a file, a large write
// is refused on the way, or a small one is refused only when buffered bytes are flushed.
void tst_FileHelpers::copyFileFailedOverwriteKeepsTarget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("source is a folder") << "folder";
    QTest::newRow("write refused past 4 KiB") << "short";
    QTest::newRow("buffered write refused past 4 KiB") << "buffered";
}

void tst_FileHelpers::copyFileFailedOverwriteKeepsTarget()
{
    QFETCH(QString, kind);
    const QString base = dir("copyover-" + kind);
    const QString target = dir("copyover-" + kind + "/ppt_align");
    const QString dst = joinPath(target, "X.jpg");
    writeRaw(dst, "old slide");
    QString src = joinPath(base, "new.jpg");
    // Both sizes lie above the limit of 4096 used below. 6000 bytes can wait in the write buffer,
    // so the refusal may not show in the return value of the write call itself; 256 KiB cannot
    // wait there.
    const QByteArray big(kind == "buffered" ? 6000 : 256 * 1024, 'n');
    bool ok = true;
    if (kind == "folder") {
        src = dir("copyover-" + kind + "/card");
        ok = copyFile(src, dst, true);
    } else {
        // The source is written before the limit starts, otherwise the fixture itself would be cut
        // at 4096 bytes.
        writeRaw(src, big);
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        ok = copyFile(src, dst, true);
    }
    QVERIFY(!ok);
    // The old content can survive only if the new bytes are complete elsewhere before the target
    // is replaced.
    QCOMPARE(readRaw(dst), QByteArray("old slide"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList { "X.jpg" });

    // With the limit gone the same call must succeed, which shows that the limit caused the
    // failure. The copy also has to carry the permissions of its source.
    if (kind != "folder") {
        QVERIFY(copyFile(src, dst, true));
        QCOMPARE(readRaw(dst), big);
        QCOMPARE(QFileInfo(dst).permissions(), QFileInfo(src).permissions());
    }
}

// Nothing stands at the target in these rows, so a failed copy has to leave the folder as empty as
// it was, with overwrite off or on.
void tst_FileHelpers::copyFileToNewPathUnderLimitLeavesNothing_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("size");
    QTest::newRow("write refused past 4 KiB") << false << 256 * 1024;
    QTest::newRow("buffered write refused past 4 KiB") << false << 6000;
    QTest::newRow("overwrite, nothing there") << true << 6000;
}

void tst_FileHelpers::copyFileToNewPathUnderLimitLeavesNothing()
{
    QFETCH(bool, overwrite);
    QFETCH(int, size);
    // The bool is formatted as 0 or 1, so the rows get separate folders: copynew-0-262144,
    // copynew-0-6000 and copynew-1-6000.
    const QString base = dir(QStringLiteral("copynew-%1-%2").arg(overwrite).arg(size));
    const QString target = dir(QStringLiteral("copynew-%1-%2/to").arg(overwrite).arg(size));
    const QString src = joinPath(base, "new.jpg");
    const QString dst = joinPath(target, "X.jpg");
    writeRaw(src, QByteArray(size, 'n'));
    // Starts as true so that the check below can pass only through the result of copyFile.
    bool ok = true;
    {
        // The inner block ends the limit before the checks and the second copy, which needs to
        // write the whole file.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        ok = copyFile(src, dst, overwrite);
    }
    QVERIFY(!ok);
    // Hidden and system entries are listed as well, so neither a cut target nor a temporary file
    // can go unseen.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(copyFile(src, dst, overwrite));
    QCOMPARE(readRaw(dst), readRaw(src));
}

// Opening the target for writing would follow the link and overwrite the file it points to. The
// link itself has to be replaced by a regular file instead.
void tst_FileHelpers::copyFileOverwriteReplacesLinkNotItsTarget()
{
    const QString base = dir("copyover-link");
    const QString outside = joinPath(base, "outside.txt");
    const QString src = joinPath(base, "src.txt");
    const QString dst = joinPath(base, "dst.txt");
    writeRaw(outside, "elsewhere");
    writeRaw(src, "source");
    QVERIFY(QFile::link(outside, dst));
    QVERIFY(copyFile(src, dst, true));
    QVERIFY(!QFileInfo(dst).isSymLink());
    QCOMPARE(readRaw(dst), QByteArray("source"));
    QCOMPARE(readRaw(outside), QByteArray("elsewhere"));
}

// Covers the overload of copyFile that takes a callback. The rows cross what stands at the target
// with the overwrite flag; only an existing entry without overwrite prevents the copy.
void tst_FileHelpers::copyFileWithIdle_data()
{
    QTest::addColumn<QString>("target");     // what stands at the destination: nothing, file, link
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("copied");
    QTest::newRow("new path") << "nothing" << false << true;
    QTest::newRow("new path, overwrite") << "nothing" << true << true;
    QTest::newRow("existing file kept") << "file" << false << false;
    QTest::newRow("existing file replaced") << "file" << true << true;
    QTest::newRow("link kept") << "link" << false << false;
    QTest::newRow("link replaced, not followed") << "link" << true << true;
}

void tst_FileHelpers::copyFileWithIdle()
{
    QFETCH(QString, target);
    QFETCH(bool, overwrite);
    QFETCH(bool, copied);
    const QString base = dir(QStringLiteral("copyidle-%1-%2").arg(target).arg(overwrite));
    const QString src = joinPath(base, "src.jpg");
    const QString dst = joinPath(base, "dst.jpg");
    const QString outside = joinPath(base, "outside.txt");
    // 3 MiB and 17 bytes, so the copy needs several steps and the last one is not a round size.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The added i / 4096 shifts the pattern by one from block to block: byte 0 is 0, while byte
    // 4096 is 28673 modulo 256, which is 1. A block that is skipped or written twice next to its
    // neighbour therefore shows in the comparison.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    writeRaw(src, bytes);
    writeRaw(outside, "elsewhere");
    if (target == "file")
        writeRaw(dst, "target");
    else if (target == "link")
        QVERIFY(QFile::link(outside, dst));
    // Holds the marker for a missing file, "target", or "elsewhere" read through the link. It is
    // the expected content in the rows where nothing may be copied.
    const QByteArray before = readRaw(dst);

    int idle = 0;
    // The callback has to run during the copy and not just once: for a little over 3 MiB at least
    // three calls are expected below. Rows that do not copy make no demand on the count.
    QCOMPARE(copyFile(src, dst, overwrite, [&idle] { ++idle; }), copied);
    QCOMPARE(readRaw(dst), copied ? bytes : before);
    // In the link rows this shows that the bytes did not go through the link.
    QCOMPARE(readRaw(outside), QByteArray("elsewhere"));
    if (copied) {
        QVERIFY(!QFileInfo(dst).isSymLink());
        QCOMPARE(QFileInfo(dst).permissions(), QFileInfo(src).permissions());
        QVERIFY2(idle >= 3, qPrintable(QString::number(idle)));
    }
    // No temporary file stays beside: the source, the outside file and the target.
    QCOMPARE(QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);

    // A missing source copies nothing; under a size limit a new path is left empty. Each says its cause, without
    // the path, with or without idle.
    QString cause;
    // The cause is passed back through the last argument. The text is fixed and leaves out the
    // path, so a caller can put its own file name in front.
    QVERIFY(!copyFile(joinPath(base, "missing.jpg"), joinPath(base, "none.jpg"), overwrite, [] {}, &cause));
    QCOMPARE(cause, QStringLiteral("the file is missing"));
    QVERIFY(!QFileInfo::exists(joinPath(base, "none.jpg")));
    // An empty function as callback may be handled by another route than a real one, so both have
    // to clean up and report alike.
    for (const bool withIdle : {true, false}) {
        bool ok = true;
        cause.clear();
        {
            // 1 MiB is less than the source's size of 3 MiB and 17 bytes, so the copy fails after
            // a part could be written.
            FileSizeLimit limit(1024 * 1024);
            QVERIFY(limit.ok());
            ok = withIdle ? copyFile(src, joinPath(base, "cut.jpg"), overwrite, [] {}, &cause)
                          : copyFile(src, joinPath(base, "cut.jpg"), overwrite, {}, &cause);
        }
        QVERIFY(!ok);
        // The message has to name the real reason: neither empty nor one of the general phrases,
        // and without the target's name.
        QVERIFY2(!cause.isEmpty() && !cause.contains(QStringLiteral("cut.jpg"))
                     && !cause.contains(QStringLiteral("could not be made"))
                     && !cause.contains(QStringLiteral("Unknown error")),
                 qPrintable(cause));
        // The pattern catches the target itself and also a temporary file whose name begins like
        // it.
        QCOMPARE(QDir(base).entryList({QStringLiteral("cut*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Entries are taken in name order without regard to case, here a.txt, B.txt, c.txt. Without
// overwrite the existing B.txt ends the copy: a.txt is already there and stays, c.txt never
// arrives. Order by character code would put B.txt first and leave a.txt out, so the first checks
// also pin the order.
void tst_FileHelpers::copyDirStopsAtFirstExisting()
{
    const QString src = dir("copydir-stop/src");
    const QString dst = dir("copydir-stop/dst");
    writeRaw(joinPath(src, "a.txt"), "A");
    writeRaw(joinPath(src, "B.txt"), "B");
    writeRaw(joinPath(src, "c.txt"), "C");
    writeRaw(joinPath(dst, "B.txt"), "old");

    QVERIFY(!copyDir(src, dst, false));
    QCOMPARE(readRaw(joinPath(dst, "a.txt")), QByteArray("A"));
    QCOMPARE(readRaw(joinPath(dst, "B.txt")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(joinPath(dst, "c.txt")));

    QVERIFY(copyDir(src, dst, true));
    QCOMPARE(readRaw(joinPath(dst, "B.txt")), QByteArray("B"));
    QCOMPARE(readRaw(joinPath(dst, "c.txt")), QByteArray("C"));
}

void tst_FileHelpers::copyDirMissingSource()
{
    const QString base = dir("copydir-missing");
    const QString dst = joinPath(base, "target");
    // A missing source is treated like an empty one: the target folder is created and the call
    // succeeds. A true result does not mean that there was something to copy.
    QVERIFY(copyDir(joinPath(base, "nothing"), dst, false));
    QVERIFY(QFileInfo(dst).isDir());
    QVERIFY(QDir(dst).isEmpty());

    // Only the last level of the target is created; a missing parent makes the copy fail.
    QVERIFY(!copyDir(joinPath(base, "nothing"), joinPath3(base, "no-parent", "target"), false));
}

void tst_FileHelpers::copyDirTree()
{
    const QString src = dir("copydir-tree/src");
    const QString outside = dir("copydir-tree/outside");
    writeRaw(joinPath(outside, "big.bin"), "outside");
    // Called for its effect alone: the file below needs these folders.
    dir("copydir-tree/src/2019-01-22/image_zoo");
    writeRaw(joinPath3(src, "2019-01-22/image_zoo", "p.jpg"), "P");
    writeRaw(joinPath(src, "name.vxpf"), "R");
    writeRaw(joinPath(src, ".thumbs"), "hidden");
    QVERIFY(QFile::link(outside, joinPath(src, "outside-link")));
    // This link leads back to the folder being copied, so a copy that entered linked folders would
    // descend again and again.
    QVERIFY(QFile::link(src, joinPath(src, "loop")));
    QVERIFY(QFile::link(joinPath(src, "name.vxpf"), joinPath(src, "file-link")));

    const QString dst = joinPath(m_tmp.path(), "copydir-tree/dst");
    QVERIFY(copyDir(src, dst, false));
    QCOMPARE(readRaw(joinPath3(dst, "2019-01-22/image_zoo", "p.jpg")), QByteArray("P"));
    QCOMPARE(readRaw(joinPath(dst, "name.vxpf")), QByteArray("R"));
    // A link to a file is followed, unlike a link to a folder: the target receives the content.
    QCOMPARE(readRaw(joinPath(dst, "file-link")), QByteArray("R"));
    // Hidden files are left out without turning the result into a failure.
    QVERIFY(!QFileInfo::exists(joinPath(dst, ".thumbs")));

    // Links to folders arrive as links to the same folders; nothing below them was copied.
    const QFileInfo loop(joinPath(dst, "loop"));
    QVERIFY(loop.isSymLink());
    QCOMPARE(loop.canonicalFilePath(), QFileInfo(src).canonicalFilePath());
    const QFileInfo outsideLink(joinPath(dst, "outside-link"));
    QVERIFY(outsideLink.isSymLink());
    QCOMPARE(outsideLink.canonicalFilePath(), QFileInfo(outside).canonicalFilePath());
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList { "big.bin" });

    // A second copy with overwrite replaces the links instead of entering them.
    QVERIFY(copyDir(src, dst, true));
    QVERIFY(QFileInfo(joinPath(dst, "loop")).isSymLink());
    // Entering the existing link "loop" in the target would have written into the source folder,
    // so the source is checked as well.
    QCOMPARE(readRaw(joinPath(src, "name.vxpf")), QByteArray("R"));
    // The entries from the earlier copies are in the way now, and without overwrite that is a
    // failure.
    QVERIFY(!copyDir(src, dst, false));
}

// The target is the source folder reached through "other/..", so each file is copied onto itself.
// Both the top level and the subfolder have to keep their files.
void tst_FileHelpers::copyDirOntoItselfKeepsFiles()
{
    const QString src = dir("copydir-self/patient");
    dir("copydir-self/patient/2019-01-22");
    writeRaw(joinPath(src, "a.txt"), "A");
    writeRaw(joinPath3(src, "2019-01-22", "b.jpg"), "B");
    const QString sameFolder = joinPath3(dir("copydir-self/other"), "..", "patient");
    QVERIFY(copyDir(src, sameFolder, true));
    QCOMPARE(readRaw(joinPath(src, "a.txt")), QByteArray("A"));
    QCOMPARE(readRaw(joinPath3(src, "2019-01-22", "b.jpg")), QByteArray("B"));
}

void tst_FileHelpers::removeDirEmptyText()
{
    // QDir takes an empty path as the current directory, so an unset path has to be refused before
    // anything is removed.
    QVERIFY(!removeDir(QString()));
    // A folder that is not there already meets the goal, so this is a success.
    QVERIFY(removeDir(joinPath(m_tmp.path(), "never-existed")));
}

// Visible files and subfolders go, a hidden file stays and keeps its folder in place. The call
// still returns true, so callers cannot read that as proof that the folder is gone.
void tst_FileHelpers::removeDirKeepsHidden()
{
    dir("remove-hidden/keep-sibling");
    const QString target = dir("remove-hidden/target");
    dir("remove-hidden/target/sub/deeper");
    writeRaw(joinPath(target, ".thumbcache"), "hidden");
    writeRaw(joinPath(target, "a.jpg"), "A");
    writeRaw(joinPath3(target, "sub/deeper", "b.jpg"), "B");

    QVERIFY(removeDir(target));
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList { ".thumbcache" });
}

// After the folder itself, parents that have become empty are removed too. The climb takes child,
// parent and "only", then ends at the top folder because stays.txt is in it. Callers that need the
// parent afterwards have to create it again.
void tst_FileHelpers::removeDirRemovesEmptyParent()
{
    const QString top = dir("remove-parent");
    writeRaw(joinPath(top, "stays.txt"), "S");
    const QString parent = dir("remove-parent/only/parent");
    const QString child = dir("remove-parent/only/parent/child");
    writeRaw(joinPath(child, "x.jpg"), "X");

    QVERIFY(removeDir(child));
    QVERIFY(!QFileInfo::exists(child));
    QVERIFY(!QFileInfo::exists(parent));
    QVERIFY(!QFileInfo::exists(joinPath(top, "only")));
    QCOMPARE(readRaw(joinPath(top, "stays.txt")), QByteArray("S"));
}

void tst_FileHelpers::removeDirDoesNotFollowLinks()
{
    const QString top = dir("remove-links");
    writeRaw(joinPath(top, "stays.txt"), "S");
    const QString outside = dir("remove-links/outside");
    dir("remove-links/outside/inner");
    writeRaw(joinPath(outside, "keep.jpg"), "K");
    writeRaw(joinPath3(outside, "inner", "keep2.jpg"), "K2");
    const QString target = dir("remove-links/target");
    writeRaw(joinPath(target, "gone.jpg"), "G");
    QVERIFY(QFile::link(outside, joinPath(target, "to-outside")));
    QVERIFY(QFile::link(joinPath(outside, "keep.jpg"), joinPath(target, "file-link")));
    // The link points to nothing, and an existence check that follows links reports it as absent.
    // It still has to be removed as an entry, or the folder would not become empty.
    QVERIFY(QFile::link(joinPath(top, "nowhere"), joinPath(target, "dangling")));

    QVERIFY(removeDir(target));
    QVERIFY(!QFileInfo::exists(target));
    // QFileInfo::exists follows links, so its false could also mean a dangling link; this check
    // rules that out.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readRaw(joinPath(outside, "keep.jpg")), QByteArray("K"));
    QCOMPARE(readRaw(joinPath3(outside, "inner", "keep2.jpg")), QByteArray("K2"));

    // A link handed in itself is removed as an entry; its folder stays.
    const QString link = joinPath(top, "link-to-outside");
    QVERIFY(QFile::link(outside, link));
    QVERIFY(removeDir(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readRaw(joinPath(outside, "keep.jpg")), QByteArray("K"));
}

// The result leaves out hidden folders, files and links to folders. Names are sorted, with a name
// before the longer one that begins with it: "2019-01-22" comes before "2019-01-22-01". The
// folders are created in another order so that the sorting is visible.
void tst_FileHelpers::listSubDirNamesOrder()
{
    const QString base = dir("subdirs");
    for (const char *name : { "2019-02-01", "2019-01-22-01", "abd", "2019-01-22", "Abc", ".hidden" })
        dir(QString("subdirs/") + name);
    writeRaw(joinPath(base, "2019-01-30"), "file, not a folder");
    QVERIFY(QFile::link(joinPath(base, "abd"), joinPath(base, "link-dir")));

    const QStringList expected { "2019-01-22", "2019-01-22-01", "2019-02-01", "Abc", "abd" };
    QCOMPARE(::listSubDirNames(base), expected);
    QCOMPARE(::listSubDirNames(joinPath(base, "missing")), QStringList());
}

// Differs from listSubDirNames in two ways: links to folders are included, and names are appended
// to the caller's vector instead of returned.
void tst_FileHelpers::collectSubDirNamesLinks()
{
    const QString base = dir("collect");
    for (const char *name : { "b", "A", ".hidden", "x.y" })
        dir(QString("collect/") + name);
    writeRaw(joinPath(base, "file"), "f");
    QVERIFY(QFile::link(joinPath(base, "b"), joinPath(base, "c-link")));

    // The entry already there has to stay in front, so a caller that wants a fresh list must clear
    // the vector first. A missing folder adds nothing.
    std::vector<QString> names { "kept" };
    ::collectSubDirNames(base, names);
    const std::vector<QString> expected { "kept", "A", "b", "c-link", "x.y" };
    QCOMPARE(names, expected);

    ::collectSubDirNames(joinPath(base, "missing"), names);
    QCOMPARE(names, expected);
}

// The extension is compared without regard to case, so a.PNG counts. Left out are gif and text
// files, the hidden picture, the link to a picture, and the folder whose name merely ends in .png.
void tst_FileHelpers::listImageFileNamesFilter()
{
    const QString base = dir("images");
    for (const char *name : { "d.bmp", "a.PNG", "c.jpeg", "b.jpg", "e.gif", "f.txt", ".h.png" })
        writeRaw(joinPath(base, name), "x");
    dir("images/folder.png");
    QVERIFY(QFile::link(joinPath(base, "b.jpg"), joinPath(base, "link.jpg")));

    const QStringList expected { "a.PNG", "b.jpg", "c.jpeg", "d.bmp" };
    QCOMPARE(::listImageFileNames(base), expected);
    QCOMPARE(::listImageFileNames(joinPath(base, "missing")), QStringList());
}

void tst_FileHelpers::listFilePathsTimeOrder()
{
    const QString base = dir("paths");
    const QDateTime now = QDateTime::currentDateTime();
    writeRaw(joinPath(base, "yesterday.txt"), "y");
    // Set after the write, since writing changes the time again. Explicit times are needed because
    // files made in quick succession could share one and leave the order open.
    setModified(joinPath(base, "yesterday.txt"), now.addDays(-1));
    writeRaw(joinPath(base, "minute.txt"), "m");
    setModified(joinPath(base, "minute.txt"), now.addSecs(-60));
    writeRaw(joinPath(base, "week.txt"), "w");
    setModified(joinPath(base, "week.txt"), now.addDays(-7));
    dir("paths/folder");
    writeRaw(joinPath(base, ".hidden"), "h");
    QVERIFY(QFile::link(joinPath(base, "week.txt"), joinPath(base, "link.txt")));

    const std::vector<QString> paths = ::listFilePaths(base);
    // These paths come back with forward slashes, unlike those of joinPath, so the prefix is
    // converted to match. The newest file comes first.
    const QString prefix = QDir::fromNativeSeparators(base) + "/";
    // The link carries its target's time; equal times go in name order.
    const std::vector<QString> expected { prefix + "minute.txt", prefix + "yesterday.txt", prefix + "link.txt",
                                          prefix + "week.txt" };
    QCOMPARE(paths, expected);
    QVERIFY(::listFilePaths(joinPath(base, "missing")).empty());
}

void tst_FileHelpers::readFileBytesResults()
{
    const QString base = dir("read");
    QByteArray buffer("unchanged");
    QVERIFY(!::readFileBytes(joinPath(base, "missing"), buffer));
    // A file that cannot be opened leaves the caller's buffer as it was.
    QCOMPARE(buffer, QByteArray("unchanged"));

    const QString empty = joinPath(base, "empty");
    writeRaw(empty, QByteArray());
    // An empty file also returns false, but here the buffer is cleared. After a false result the
    // buffer may thus hold either the old content or nothing.
    QVERIFY(!::readFileBytes(empty, buffer));
    QVERIFY(buffer.isEmpty());

    const QString full = joinPath(base, "full");
    // The length is given because the text contains a zero byte; without it the array would end
    // after "a". The zero, CR and LF have to come back unchanged.
    const QByteArray content("a\0b\r\nc", 6);
    writeRaw(full, content);
    QVERIFY(::readFileBytes(full, buffer));
    QCOMPARE(buffer, content);

    buffer = "unchanged";
    // A folder is handled like a missing file, with the buffer untouched.
    QVERIFY(!::readFileBytes(base, buffer));
    QCOMPARE(buffer, QByteArray("unchanged"));
}

void tst_FileHelpers::writeFileBytesRoundTrip()
{
    const QString base = dir("write");
    const QString path = joinPath(base, "data.bin");
    // Since 7 is odd, i * 7 runs through all 256 byte values, including zero, CR and LF. Any text
    // conversion on the way would change the content.
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QVERIFY(writeFileBytes(path, bytes));
    QCOMPARE(readRaw(path), bytes);
    // The new content is far shorter than the old 70000 bytes, so a write that did not drop the
    // old end would show here.
    QVERIFY(writeFileBytes(path, "short"));
    QCOMPARE(readRaw(path), QByteArray("short"));
    // The writer does not create missing folders; that is left to the caller.
    QVERIFY(!writeFileBytes(joinPath3(base, "no-folder", "x"), "x"));
}

// A folder at the target must be neither replaced nor emptied by a writer that swaps in a finished
// file.
void tst_FileHelpers::writeFailsOnDirectory()
{
    const QString target = dir("write-dir/target");
    writeRaw(joinPath(target, "inside"), "I");
    QVERIFY(!writeFileBytes(target, "x"));
    QVERIFY(!::writeTextLines(target, { "x" }));
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(readRaw(joinPath(target, "inside")), QByteArray("I"));
}

namespace {

// A picture whose every encoding is far larger than its pixels' share of a few KiB.
QImage noisePicture(int width, int height)
{
    // This format stores each pixel as one 32-bit QRgb, which is what allows the scan line to be
    // written through a QRgb pointer.
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed start value gives the same picture on every call. The tests rely on that when they
    // compare lengths and bytes of separate encodings.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The unsigned product wraps modulo 2^32 by definition, so the sequence is the same on
            // all platforms.
            state = state * 1664525u + 1013904223u;
            // The colours come from the three upper bytes. The lowest byte is not used, because
            // the low bits of such a generator repeat with short periods.
            line[x] = qRgb(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255);
        }
    }
    return image;
}

// Writes the content of the given size with the writer named; the expected file length on success.
bool writeWith(const QString &writer, const QString &path, int size, QString *error, qint64 &length)
{
    const QByteArray big(size, 'z');
    if (writer == QLatin1String("writeTextLines")) {
        // Each line gets a newline: size + 1 for the long one and 5 for "last", so 6000 gives
        // 6006. The length is set before the write, since the caller checks it after failed writes
        // too.
        length = size + 6;
        return ::writeTextLines(path, {big.toStdString(), "last"}, error);
    }
    if (writer == QLatin1String("writeFileWith")) {
        // Streamed in small pieces, as a copy does.
        length = size;
        return writeFileWith(path, [&big](QFileDevice &file) {
            // 6000 bytes go out in six pieces, 256 KiB in 263 with a last one of 144. A refusal
            // that appears only when the buffer is flushed passes this loop unnoticed and has to
            // be caught by writeFileWith afterwards.
            for (int at = 0; at < big.size(); at += 1000) {
                if (file.write(big.constData() + at, std::min(1000, big.size() - at)) < 0)
                    return false;
            }
            return true;
        }, error);
    }
    if (writer == QLatin1String("stagedFile")) {
        // Staged, synced with another staged file, then committed.
        length = size;
        stagedFile file;
        stagedFile other;
        if (!file.stage(path, big, error))
            return false;
        if (!other.stage(path + QStringLiteral(".other"), QByteArray("o"), error))
            return false;
        // Both files have to be staged before this call. Only the first is committed; the other
        // merely gives the sync a second file.
        stagedFile::syncTogether({&file, &other});
        return file.commit(error);
    }
    if (writer.startsWith(QLatin1String("writePictureFile"))) {
        // The part after the first space is the format, so "writePictureFile jpg" yields "jpg".
        const QByteArray format = writer.section(QLatin1Char(' '), 1).toLatin1();
        // The size serves as a rough number of pixels: 6000 gives 93 by 64, which is 5952, and 256
        // KiB gives 4096 by 64.
        const QImage picture = noisePicture(size / 64, 64);
        // The encoded size cannot be calculated, so the picture is encoded once in advance. This
        // holds only while encodePicture by default uses the same quality as the -1 passed below.
        length = encodePicture(picture, format).size();
        return writePictureFile(picture, path, format, -1, error);
    }
    // Reached by every name not matched above, so a new writer needs its own branch or its rows
    // would test writeFileBytes instead.
    length = size;
    return writeFileBytes(path, big, error);
}

} // namespace

// Crosses six writers with two sizes, one far beyond the limit and one just above it, which gives
// twelve rows.
void tst_FileHelpers::writeFailsOnShortWriteAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("size");
    for (const char *writer : {"writeFileBytes", "writeTextLines", "writeFileWith", "stagedFile",
                               "writePictureFile jpg", "writePictureFile png"}) {
        QTest::newRow(writer) << QString::fromLatin1(writer) << 256 * 1024;
        // Small enough to stay in the file's write buffer until the commit.
        QTest::newRow(qPrintable(QStringLiteral("%1, buffered").arg(QLatin1String(writer))))
            << QString::fromLatin1(writer) << 6000;
    }
}

// A writer that is stopped halfway must keep the old file, leave nothing beside it and name the
// file and the cause. The same write is then repeated without the limit to show that only the
// limit was in the way.
void tst_FileHelpers::writeFailsOnShortWriteAndKeepsOldFile()
{
    QFETCH(QString, writer);
    QFETCH(int, size);
    // The picture writers' names contain a space, which becomes a hyphen:
    // write-short-writePictureFile-jpg-6000.
    const QString base = dir(QStringLiteral("write-short-%1-%2").arg(writer).arg(size).replace(QLatin1Char(' '),
                                                                                                QLatin1Char('-')));
    const QString path = joinPath(base, "NetVexilo.ini");
    const QByteArray old("version=1\nserver=old\n");
    writeRaw(path, old);

    bool ok = true;
    QString error;
    qint64 length = 0;
    {
        // The file system accepts the first 4 KiB and refuses the rest, as a full disk would.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        ok = writeWith(writer, path, size, &error, length);
    }
    // Makes sure the content really goes past the limit. This matters most for the pictures, whose
    // encoded size depends on the format.
    QVERIFY(length > 4096);
    QVERIFY(!ok);
    QCOMPARE(readRaw(path), old);
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { "NetVexilo.ini" });
    // Which file, and why.
    QVERIFY2(error.startsWith(toNativePath(path) + QStringLiteral(": ")), qPrintable(error));
    // The 2 stands for the colon and space after the path, so at least one more character, the
    // reason, has to follow.
    QVERIFY2(error.size() > path.size() + 2, qPrintable(error));

    // The same write succeeds without the limit, and says nothing.
    error.clear();
    QVERIFY(writeWith(writer, path, size, &error, length));
    QVERIFY(error.isEmpty());
    QCOMPARE(QFileInfo(path).size(), length);
}

void tst_FileHelpers::writeFailureSaysWhichFile_data()
{
    QTest::addColumn<QString>("writer");
    for (const char *writer : {"writeFileBytes", "writeTextLines", "writeFileWith", "stagedFile",
                               "writePictureFile jpg"})
        QTest::newRow(writer) << QString::fromLatin1(writer);
}

// No size limit is used here. All rows share one folder and never create its subfolder "missing",
// so each writer fails before it can store a byte.
void tst_FileHelpers::writeFailureSaysWhichFile()
{
    // The file cannot even be opened: its folder is missing.
    QFETCH(QString, writer);
    const QString path = joinPath3(dir("write-no-folder"), "missing", "a.bin");
    QString error;
    qint64 length = 0;
    QVERIFY(!writeWith(writer, path, 6000, &error, length));
    QVERIFY2(error.startsWith(toNativePath(path) + QStringLiteral(": ")), qPrintable(error));
    // The failed write must not have created the folder on its own.
    QVERIFY(!pathExists(dirPathOf(path)));
}

// A quality of -1 asks Qt for its default. The row with "JPG" shows that the format name may be in
// upper case.
void tst_FileHelpers::pictureWriterBytesAreThoseOfSave_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("quality");
    QTest::newRow("jpg default") << QByteArray("jpg") << -1;
    QTest::newRow("JPG 95") << QByteArray("JPG") << 95;
    QTest::newRow("png") << QByteArray("png") << -1;
}

void tst_FileHelpers::pictureWriterBytesAreThoseOfSave()
{
    QFETCH(QByteArray, format);
    QFETCH(int, quality);
    const QString base = dir("picture-bytes-" + QString::fromLatin1(format) + QString::number(quality));
    const QImage picture = noisePicture(120, 80);
    // Neither name has an extension, so the format can only come from the argument.
    const QString saved = joinPath(base, "saved");
    const QString written = joinPath(base, "written");
    // QImage::save provides the reference, and the staged way of writing must give exactly the
    // same bytes.
    QVERIFY(picture.save(saved, format.constData(), quality));
    QVERIFY(writePictureFile(picture, written, format, quality));
    QCOMPARE(readRaw(written), readRaw(saved));
    // Nothing to encode: nothing written, and said.
    QString error;
    // A null picture has to be noticed before the target is touched: the file from the successful
    // write above stays as it was.
    QVERIFY(!writePictureFile(QImage(), written, format, quality, &error));
    QVERIFY(error.startsWith(toNativePath(written)));
    QCOMPARE(readRaw(written), readRaw(saved));
}

void tst_FileHelpers::writeTextLinesBytes()
{
    const QString base = dir("lines");
    const QString path = joinPath(base, "config.ini");
    writeRaw(path, "a much longer previous content\r\n");
    // Every line ends in a single LF, the last one included, and an empty line is kept. The bytes
    // of the name pass through without conversion.
    QVERIFY(::writeTextLines(path, { "1", "name=\xe7\x97\x85", "", "end" }));
    QCOMPARE(readRaw(path), QByteArray("1\nname=\xe7\x97\x85\n\nend\n"));
    // No lines means an empty file, not an untouched one, and counts as a success.
    QVERIFY(::writeTextLines(path, {}));
    QCOMPARE(readRaw(path), QByteArray());
}

void tst_FileHelpers::readTextLinesSplit()
{
    const QString base = dir("readlines");
    const QString path = joinPath(base, "in.ini");
    // Covers a CR before the LF, an empty line and a last line without a line end.
    writeRaw(path, "a\r\nb\n\nc");
    std::vector<std::string> lines { "old" };
    QVERIFY(::readTextLines(path.toStdString(), lines));
    // The split is at LF alone, so the CR stays on the first line and callers have to strip it
    // themselves. The vector's former content is replaced.
    const std::vector<std::string> expected { "a\r", "b", "", "c" };
    QCOMPARE(lines, expected);

    writeRaw(path, "x\n");
    QVERIFY(::readTextLines(path.toStdString(), lines));
    // A final LF closes the last line and does not start another, empty one.
    QCOMPARE(lines, std::vector<std::string> { "x" });

    writeRaw(path, QByteArray());
    // An empty file is a success with no lines, whereas readFileBytes returns false for one.
    QVERIFY(::readTextLines(path.toStdString(), lines));
    QVERIFY(lines.empty());

    QVERIFY(!::readTextLines(joinPath(base, "missing").toStdString(), lines));
}

// With later set, the result is true only if the first date is strictly after the second; without
// it, the result is the exact opposite, so equal dates give true. An unreadable date counts as
// earlier than any valid one, and two unreadable dates count as equal.
void tst_FileHelpers::compareDateRule_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty vs valid, later") << "" << "2020-01-01" << true << false;
    QTest::newRow("empty vs valid, not later") << "" << "2020-01-01" << false << true;
    QTest::newRow("valid vs empty, later") << "2020-01-01" << "" << true << true;
    QTest::newRow("valid vs empty, not later") << "2020-01-01" << "" << false << false;
    QTest::newRow("two invalid, later") << "0-00-00" << "garbage" << true << false;
    QTest::newRow("two invalid, not later") << "0-00-00" << "garbage" << false << true;
    QTest::newRow("after, later") << "2020-01-02" << "2020-01-01" << true << true;
    QTest::newRow("after, not later") << "2020-01-02" << "2020-01-01" << false << false;
    QTest::newRow("equal, later") << "2020-01-01" << "2020-01-01" << true << false;
    QTest::newRow("equal, not later") << "2020-01-01" << "2020-01-01" << false << true;
    QTest::newRow("before across years") << "2019-12-31" << "2020-01-01" << false << true;
    // February has no 30th day, so this date is unreadable and comes before 2000-01-01 despite its
    // larger year.
    QTest::newRow("bad day") << "2019-02-30" << "2000-01-01" << true << false;
}

void tst_FileHelpers::compareDateRule()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, later);
    QFETCH(bool, expected);
    QCOMPARE(::compareDate(a, b, later), expected);
}

// Follows the same rule as compareDate, down to the second. The rows add the cases that a time of
// day brings in.
void tst_FileHelpers::compareDateTimeRule_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("expected");
    QTest::newRow("one second later") << "2020-01-01 10:00:01" << "2020-01-01 10:00:00" << true << true;
    QTest::newRow("one second later, not later") << "2020-01-01 10:00:01" << "2020-01-01 10:00:00" << false
                                                 << false;
    QTest::newRow("equal, not later") << "2020-01-01 10:00:00" << "2020-01-01 10:00:00" << false << true;
    QTest::newRow("equal, later") << "2020-01-01 10:00:00" << "2020-01-01 10:00:00" << true << false;
    // The day decides before the time does: 23:59:59 is the larger time but belongs to the earlier
    // day.
    QTest::newRow("earlier day, later time") << "2019-12-31 23:59:59" << "2020-01-01 00:00:00" << true << false;
    // Local clocks skip this hour in many zones; the text still counts.
    QTest::newRow("spring-forward hour") << "2019-03-31 02:30:00" << "2019-03-31 02:00:00" << true << true;
    QTest::newRow("unreadable vs valid, later") << "" << "2020-01-01 00:00:00" << true << false;
    QTest::newRow("unreadable vs valid, not later") << "2020-01-01" << "2020-01-01 00:00:00" << false << true;
    QTest::newRow("two unreadable, not later") << "x" << "y" << false << true;
    QTest::newRow("two unreadable, later") << "x" << "y" << true << false;
    // A date without a time is unreadable here and not taken as midnight. If it were read, 9999
    // would be after 0001 and the result would be false.
    QTest::newRow("valid vs unreadable, later") << "0001-01-01 00:00:00" << "9999-12-31" << true << true;
    QTest::newRow("last second vs first, later") << "9999-12-31 23:59:59" << "0001-01-01 00:00:00" << true << true;
}

void tst_FileHelpers::compareDateTimeRule()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, later);
    QFETCH(bool, expected);
    QCOMPARE(::compareDateTime(a, b, later), expected);
}

// The class with Q_OBJECT is declared in a .cpp, so the generated .moc has to be included after
// it; without that the private slots would have no meta-object code to be found by.
VEXILO_TEST_GUILESS_MAIN(tst_FileHelpers)
#include "tst_filehelpers.moc"
