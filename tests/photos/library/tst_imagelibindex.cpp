// The photo index "image.zoo": stored form, reading a time point, numbering, copying and removing photos.
#include "photos/library/imagelibindex.h"

#include "common/filesizelimit.h"
#include "common/corefixture.h"
#include "photofixture.h"
#include "shell/filehelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Exercises the photo index on real folders and JPEGs in a temporary directory that is new for
// each test and data row. A typical test puts pictures under zooDir(), writes an index with
// writeZooIndex() or plants raw bytes in its place, calls the library, then checks the listing,
// the index and the messages shown. The index is enciphered, so the keys set in initTestCase()
// must be in place before any test runs. Messages are caught by the recorder made in init(), which
// lets a test check that a failure was announced or that nothing was.
class tst_ImageLibIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedFormDeciphersWithOpenssl();
    void contentOfWholeBlocksIsNotPadded();
    void damagedIndexListsPhotosFromTheirFiles_data();
    void damagedIndexListsPhotosFromTheirFiles();
    void missingIndexListsPhotosFromTheirFiles();
    void copyIntoMissingIndexKeepsThePhotosThere();
    void entryNamesOutsideThePhotoFolderNameNothing_data();
    void entryNamesOutsideThePhotoFolderNameNothing();
    void readerListsIndexedFilesInNameOrder();
    void noPictureMeansNoRead();
    void numbersFreedByDeletionAreReused();
    void copyTwiceThenDeleteOneKeepsTheOther();
    void copyIntoDamagedIndexRemovesTheCopy();
    void copyIntoMissingIndexCreatesIt();
    void deleteWithFileGoneStillRemovesEntry();
    void deleteLeavesDamagedIndexAlone();
    void failedIndexWriteKeepsFileAndEntry();
    void copyReplacesStaleEntryOfItsNumber();
    void timePointNames_data();
    void timePointNames();

private:
    // Only builds the path and creates nothing, so a test has to call makePath() or putJpeg()
    // before it writes an index there. The default day is the time point under test; copy tests
    // pass another day for the folder the source photo comes from.
    QString zooDir(const QString &day = QStringLiteral("2019-01-22")) const
    {
        return zooDirOf(joinPath(m_dir->path(), day));
    }
    // Gives the raw entries, unlike readImageLibConfig(), which drops entries without a file and
    // repeated names. An index that cannot be read also gives an empty array, so a size of 0 alone
    // would not prove that the list is empty.
    QJsonArray entries(const QString &dir) const
    {
        QJsonObject index;
        if (readZooIndex(dir, index) != ZooIndexState::Ok)
            return QJsonArray();
        return index.value(QStringLiteral("img_list")).toArray();
    }
    // Creates the folder first, so one call is enough to set up a time point that has a photo but
    // no index.
    QString putJpeg(const QString &dir, const QString &name)
    {
        makePath(dir);
        const QString path = joinPath(dir, name);
        PhotoFixture::saveJpeg(path, 40, 30);
        return path;
    }

    // Owns the folder all paths of a test lie in; destroying it deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced for each test, so texts() and boxes hold the messages of the current test only.
    std::unique_ptr<RecordingMessages> m_prompter;
};

// Qt Test runs this once, before the first test. The keys are written through g_app, which
// therefore has to exist by now, and they stay the same for the whole run, so an index written by
// one call can be deciphered by a later one.
void tst_ImageLibIndex::initTestCase()
{
    PhotoFixture::setFileKeys();
    registerImageFileInfoType();
}

void tst_ImageLibIndex::init()
{
    m_dir.reset(new QTemporaryDir);
    // A failure here makes Qt Test skip the test function, so no test goes on without a folder to
    // write in.
    QVERIFY(m_dir->isValid());
    m_prompter.reset(new RecordingMessages);
}

void tst_ImageLibIndex::cleanup()
{
    m_prompter.reset();
    m_dir.reset();
}

// Checks the bytes on disk with an independent program, so that a matching mistake in the writer
// and the reader cannot hide. The round trip through readZooIndex() comes last.
void tst_ImageLibIndex::storedFormDeciphersWithOpenssl()
{
    QVERIFY(makePath(zooDir()));
    QJsonObject index;
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("IMG_1.JPG"), QStringLiteral("2019-01-22 10:11:12")));
    // Inserted before img_list, yet expected after it: QJsonObject keeps its keys sorted, and the
    // compact text follows that order, within the entry as well.
    index.insert(QStringLiteral("version"), 1);
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(writeZooIndex(zooDir(), index));

    const QByteArray plain = PhotoFixture::opensslDecipher(zooIndexPath(zooDir()));
    const QByteArray expected = "{\"img_list\":[{\"file_name\":\"0.jpg\",\"src_file_datetime\":\"2019-01-22 10:11:12\","
                                "\"src_file_name\":\"IMG_1.JPG\"}],\"version\":1}";
    // The expected text is 118 bytes long. The cipher works on blocks of 16, so filling the eighth
    // block up to 128 takes ten zero bytes. Deciphering with -nopad leaves them in place for the
    // checks below.
    QCOMPARE(plain.size() % 16, 0);
    QCOMPARE(plain.left(expected.size()), expected);
    QCOMPARE(plain.mid(expected.size()), QByteArray(plain.size() - expected.size(), '\0'));

    QJsonObject back;
    // The reader has to cope with the zero bytes after the JSON text, or parsing would fail here.
    QCOMPARE(readZooIndex(zooDir(), back), ZooIndexState::Ok);
    QCOMPARE(back, index);
}

// Covers the edge of the zero filling: a text that already ends on a block boundary gets no extra
// block, unlike PKCS#7 padding, which would add 16 bytes.
void tst_ImageLibIndex::contentOfWholeBlocksIsNotPadded()
{
    QVERIFY(makePath(zooDir()));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), QJsonArray());
    QString filler;
    index.insert(QStringLiteral("a"), filler);
    // Without filler the text {"a":"","img_list":[]} has 22 bytes, and each x adds one, so the
    // loop stops after ten at exactly two blocks. Inserting under the same key replaces the
    // earlier value.
    while (QJsonDocument(index).toJson(QJsonDocument::Compact).size() < 32)
        index.insert(QStringLiteral("a"), filler += QLatin1Char('x'));
    QCOMPARE(QJsonDocument(index).toJson(QJsonDocument::Compact).size(), 32);
    QVERIFY(writeZooIndex(zooDir(), index));
    QCOMPARE(QFileInfo(zooIndexPath(zooDir())).size(), qint64(32));
    QJsonObject back;
    QCOMPARE(readZooIndex(zooDir(), back), ZooIndexState::Ok);
    QCOMPARE(back, index);
}

// Separates the two kinds of damage. No bytes, or 33 bytes, cannot be deciphered as blocks of 16
// and give Unreadable; 32 bytes can be, but the result is not JSON and gives Unparsable.
void tst_ImageLibIndex::damagedIndexListsPhotosFromTheirFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Held as int, so that the enum needs no meta-type declaration to serve as a column.
    QTest::addColumn<int>("state");
    QTest::newRow("empty") << QByteArray() << int(ZooIndexState::Unreadable);
    QTest::newRow("not whole blocks") << QByteArray(33, 'x') << int(ZooIndexState::Unreadable);
    QTest::newRow("garbage blocks") << QByteArray(32, 'x') << int(ZooIndexState::Unparsable);
}

void tst_ImageLibIndex::damagedIndexListsPhotosFromTheirFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    for (const char *name : {"10.jpg", "2.jpg"})
        putJpeg(zooDir(), QString::fromLatin1(name));
    // Without a usable index the modification time stands in for the photo's date, so it is set to
    // a known value that the listing must return.
    QVERIFY(PhotoFixture::setModified(joinPath(zooDir(), QStringLiteral("2.jpg")),
                                      QDateTime(QDate(2019, 1, 22), QTime(10, 0, 2))));
    {
        // Opening for writing creates the file even for the row without bytes, which keeps that
        // case apart from a missing index.
        QFile file(zooIndexPath(zooDir()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
    }
    QJsonObject index;
    QCOMPARE(int(readZooIndex(zooDir(), index)), state);
    std::vector<image_file_info> out;
    readImageLibConfig(dirPathOf(zooDir()), out);
    // The notice names the time point; its photos are still listed, in file-name order.
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("读取图片库配置文件失败, 已按图片文件列出: %1")
                                                  .arg(toNativePath(dirPathOf(zooDir())))});
    QCOMPARE(int(out.size()), 2);
    // File names are compared as text, not as numbers: 10.jpg comes before 2.jpg because '1' sorts
    // before '2'.
    QCOMPARE(out[0].file_name, joinPath(zooDir(), QStringLiteral("10.jpg")));
    // The original name was known to the index alone, so the stored file name takes its place.
    QCOMPARE(out[1].src_file_name, QStringLiteral("2.jpg"));
    QCOMPARE(out[1].src_file_datetime, QStringLiteral("2019-01-22 10:00:02"));
    // The reader leaves the damaged index as it found it.
    QByteArray after;
    readFileBytes(zooIndexPath(zooDir()), after);
    QCOMPARE(after, bytes);
    // Quietly, the state tells what the notice would.
    std::vector<image_file_info> quiet;
    // Drops the notice recorded above; otherwise the last check could not tell whether
    // listTimePointPhotos() showed one itself.
    m_prompter->clear();
    QCOMPARE(int(listTimePointPhotos(dirPathOf(zooDir()), quiet)), state);
    QCOMPARE(int(quiet.size()), 2);
    QVERIFY(m_prompter->boxes.empty());
}

// An absent index is a state of its own with its own notice, but the photos are listed from their
// files just as for a damaged one.
void tst_ImageLibIndex::missingIndexListsPhotosFromTheirFiles()
{
    // Photos left by an import that was cut short before its index was written.
    for (const char *name : {"1.jpg", "0.jpg"})
        putJpeg(zooDir(), QString::fromLatin1(name));
    QVERIFY(PhotoFixture::setModified(joinPath(zooDir(), QStringLiteral("1.jpg")),
                                      QDateTime(QDate(2019, 1, 22), QTime(10, 0, 1))));
    QJsonObject index;
    QCOMPARE(readZooIndex(zooDir(), index), ZooIndexState::Missing);
    std::vector<image_file_info> out;
    readImageLibConfig(dirPathOf(zooDir()), out);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("图片库配置文件丢失, 已按图片文件列出: %1")
                                                  .arg(toNativePath(dirPathOf(zooDir())))});
    QCOMPARE(int(out.size()), 2);
    QCOMPARE(out[0].file_name, joinPath(zooDir(), QStringLiteral("0.jpg")));
    QCOMPARE(out[1].src_file_name, QStringLiteral("1.jpg"));
    QCOMPARE(out[1].src_file_datetime, QStringLiteral("2019-01-22 10:00:01"));
    QVERIFY(!QFileInfo::exists(zooIndexPath(zooDir())));    // the reader writes nothing
}

// A new index that held only the copy would hide the photo already there, since a readable index
// lists nothing but its entries. The copy therefore has to enter the existing files as well.
void tst_ImageLibIndex::copyIntoMissingIndexKeepsThePhotosThere()
{
    putJpeg(zooDir(), QStringLiteral("0.jpg"));
    image_file_info photo;
    photo.src_file_name = QStringLiteral("a.jpg");
    photo.src_file_datetime = QStringLiteral("2019-01-22 09:00:00");
    photo.file_name = putJpeg(zooDir(QStringLiteral("2019-01-20")), QStringLiteral("0.jpg"));
    const image_file_info copy = copyPictureToZoo(zooDir(), photo);
    // Number 0 is taken by the photo already in the folder, though no index mentions it.
    QCOMPARE(fileNameOf(copy.file_name), QStringLiteral("1.jpg"));
    // The index made now lists the photo that was there without one, too.
    std::vector<image_file_info> listed;
    readImageLibConfig(dirPathOf(zooDir()), listed);
    // No notice means that the index now exists and can be read; a listing made from files would
    // have shown one.
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(int(listed.size()), 2);
    QCOMPARE(listed[0].src_file_name, QStringLiteral("0.jpg"));
    QCOMPARE(listed[1].src_file_name, QStringLiteral("a.jpg"));
}

// Only a bare file name can refer to a photo. A slash, a backslash, an absolute path or an empty
// name makes zooEntryHasFile() answer false.
void tst_ImageLibIndex::entryNamesOutsideThePhotoFolderNameNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("names");
    QTest::newRow("bare") << "secret.jpg" << true;
    QTest::newRow("up and out") << "../../secret.jpg" << false;
    QTest::newRow("sub-folder") << "sub/secret.jpg" << false;
    QTest::newRow("backslash") << "..\\secret.jpg" << false;
    QTest::newRow("absolute") << "/tmp/secret.jpg" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ImageLibIndex::entryNamesOutsideThePhotoFolderNameNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, names);
    // A file at each of those places, so only the name decides.
    QVERIFY(makePath(joinPath(zooDir(), QStringLiteral("sub"))));
    putJpeg(zooDir(), QStringLiteral("secret.jpg"));
    putJpeg(joinPath(zooDir(), QStringLiteral("sub")), QStringLiteral("secret.jpg"));
    // zooDir() lies two levels below the temporary directory, so "../../secret.jpg" seen from
    // there leads to this existing file, and the row can be false only because of its name.
    putJpeg(m_dir->path(), QStringLiteral("secret.jpg"));
    putJpeg(QDir(zooDir()).absoluteFilePath(QStringLiteral("..")), QStringLiteral("..\\secret.jpg"));
    QCOMPARE(zooEntryHasFile(zooDir(), zooEntry(name, QStringLiteral("a.jpg"), QStringLiteral("2019-01-22 09:00:00"))),
             names);
}

// With a readable index a photo is listed only if it has both an entry and a file, which differs
// from the fallback for a missing or damaged index, where the files alone count.
void tst_ImageLibIndex::readerListsIndexedFilesInNameOrder()
{
    for (const char *name : {"2.jpg", "10.jpg", "1.JPG", "7.jpg"})
        putJpeg(zooDir(), QString::fromLatin1(name));
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("2.jpg"), QStringLiteral("b.jpg"), QStringLiteral("2019-01-22 10:00:02")));
    list.append(zooEntry(QStringLiteral("10.jpg"), QStringLiteral("a.jpg"), QStringLiteral("2019-01-22 10:00:10")));
    list.append(zooEntry(QStringLiteral("1.JPG"), QStringLiteral("c.jpg"), QStringLiteral("2019-01-22 10:00:01")));
    list.append(zooEntry(QStringLiteral("5.jpg"), QStringLiteral("gone.jpg"), QStringLiteral("2019-01-22 10:00:05")));
    // A second entry of a name is never read: the first one stands.
    list.append(zooEntry(QStringLiteral("2.jpg"), QStringLiteral("again.jpg"), QStringLiteral("2019-01-22 10:00:09")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(writeZooIndex(zooDir(), index));

    std::vector<image_file_info> out;
    readImageLibConfig(dirPathOf(zooDir()), out);
    QVERIFY(m_prompter->boxes.empty());
    QStringList names;
    for (const image_file_info &photo : out) {
        names << fileNameOf(photo.file_name) + QLatin1Char('=') + photo.src_file_name;
        // The index stores bare names; the reader turns them into full paths in the photo folder.
        QCOMPARE(dirPathOf(photo.file_name), zooDir());
        QVERIFY(!photo.item);
    }
    // 7.jpg has no entry, 5.jpg no file.
    QCOMPARE(names, (QStringList{QStringLiteral("1.JPG=c.jpg"), QStringLiteral("10.jpg=a.jpg"),
                                 QStringLiteral("2.jpg=b.jpg")}));
}

// Five bytes are no whole block, so this index would raise the damage notice if there were a photo
// to list. In a folder without pictures it stays unreported.
void tst_ImageLibIndex::noPictureMeansNoRead()
{
    QVERIFY(makePath(zooDir()));
    writeFileBytes(zooIndexPath(zooDir()), QByteArray(5, 'x'));
    std::vector<image_file_info> out;
    readImageLibConfig(dirPathOf(zooDir()), out);
    QVERIFY(out.empty());
    QVERIFY(m_prompter->boxes.empty());
}

void tst_ImageLibIndex::numbersFreedByDeletionAreReused()
{
    for (const char *name : {"0.jpg", "1.jpg", "3.jpg"})
        putJpeg(zooDir(), QString::fromLatin1(name));
    // Returns the lowest number not in use, here the gap between 1 and 3. It reserves nothing: the
    // number counts as taken only once something of that name exists, which is why the file is
    // made before the next call.
    const QString next = nextFreePicturePath(zooDir());
    QCOMPARE(fileNameOf(next), QStringLiteral("2.jpg"));
    putJpeg(zooDir(), QStringLiteral("2.jpg"));
    QCOMPARE(fileNameOf(nextFreePicturePath(zooDir())), QStringLiteral("4.jpg"));
    // A folder of that name takes the number too.
    QVERIFY(makePath(joinPath(zooDir(), QStringLiteral("4.jpg"))));
    QCOMPARE(fileNameOf(nextFreePicturePath(zooDir())), QStringLiteral("5.jpg"));
}

void tst_ImageLibIndex::copyTwiceThenDeleteOneKeepsTheOther()
{
    image_file_info photo;
    photo.src_file_name = QStringLiteral("IMG_9.JPG");
    photo.src_file_datetime = QStringLiteral("2019-01-22 09:00:00");
    photo.file_name = putJpeg(zooDir(QStringLiteral("2019-01-20")), QStringLiteral("0.jpg"));
    // Neither this folder nor its index exists yet; the first copy has to create both.
    const QString target = zooDir();

    const image_file_info first = copyPictureToZoo(target, photo);
    const image_file_info second = copyPictureToZoo(target, photo);
    QCOMPARE(fileNameOf(first.file_name), QStringLiteral("0.jpg"));
    QCOMPARE(fileNameOf(second.file_name), QStringLiteral("1.jpg"));
    QCOMPARE(second.src_file_name, photo.src_file_name);
    QCOMPARE(second.src_file_datetime, photo.src_file_datetime);
    QCOMPARE(entries(target).size(), 2);

    // Both entries share source name and time: the one removed is the one naming the deleted file.
    QVERIFY(deleteStoredPicture(second));
    QVERIFY(!QFile::exists(second.file_name));
    const QJsonArray left = entries(target);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("0.jpg"));
    std::vector<image_file_info> listed;
    readImageLibConfig(dirPathOf(target), listed);
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(listed[0].file_name, first.file_name);
}

// A copy counts only once it is in the index. When the index cannot be parsed, the file just
// copied is taken away again, the damaged bytes stay as they were, and an empty file_name tells
// the caller that it failed.
void tst_ImageLibIndex::copyIntoDamagedIndexRemovesTheCopy()
{
    image_file_info photo;
    photo.src_file_name = QStringLiteral("a.jpg");
    photo.src_file_datetime = QStringLiteral("2019-01-22 09:00:00");
    photo.file_name = putJpeg(zooDir(QStringLiteral("2019-01-20")), QStringLiteral("0.jpg"));
    const QString target = zooDir();
    putJpeg(target, QStringLiteral("0.jpg"));
    // 48 bytes are three whole blocks, so deciphering works and parsing is the step that fails,
    // which decides the message expected below.
    const QByteArray damaged(48, 'z');
    QVERIFY(writeFileBytes(zooIndexPath(target), damaged));

    const image_file_info copy = copyPictureToZoo(target, photo);
    QVERIFY(copy.file_name.isEmpty());
    // 1.jpg is the name the copy would have had, as 0.jpg is taken.
    QVERIFY(!QFile::exists(joinPath(target, QStringLiteral("1.jpg"))));
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(target), after));
    QCOMPARE(after, damaged);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("解析图片库配置文件失败!")});
}

void tst_ImageLibIndex::copyIntoMissingIndexCreatesIt()
{
    image_file_info photo;
    photo.src_file_name = QStringLiteral("a.jpg");
    photo.src_file_datetime = QStringLiteral("2019-01-22 09:00:00");
    photo.file_name = putJpeg(zooDir(QStringLiteral("2019-01-20")), QStringLiteral("0.jpg"));
    const image_file_info copy = copyPictureToZoo(zooDir(), photo);
    QVERIFY(QFile::exists(copy.file_name));
    QByteArray a, b;
    QVERIFY(readFileBytes(photo.file_name, a));
    QVERIFY(readFileBytes(copy.file_name, b));
    // The stored photo is a byte-for-byte copy, not a picture encoded again.
    QCOMPARE(a, b);
    QCOMPARE(entries(zooDir()).size(), 1);
}

// A file that is already gone does not make deletion fail: the entry is removed and the call
// reports success. Rewriting the index must also keep keys that the library did not put there
// itself.
void tst_ImageLibIndex::deleteWithFileGoneStillRemovesEntry()
{
    const QString path = putJpeg(zooDir(), QStringLiteral("0.jpg"));
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("a.jpg"), QStringLiteral("2019-01-22 09:00:00")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    index.insert(QStringLiteral("extra"), QStringLiteral("kept"));
    QVERIFY(writeZooIndex(zooDir(), index));
    QVERIFY(QFile::remove(path));

    // Only file_name is set, as the folder and the entry are both found from that path.
    image_file_info photo;
    photo.file_name = path;
    QVERIFY(deleteStoredPicture(photo));
    QJsonObject back;
    QCOMPARE(readZooIndex(zooDir(), back), ZooIndexState::Ok);
    QVERIFY(back.value(QStringLiteral("img_list")).toArray().isEmpty());
    QCOMPARE(back.value(QStringLiteral("extra")).toString(), QStringLiteral("kept"));
}

// The entry is removed before the file. If the index cannot be read, deletion stops with both
// untouched, so the photo remains available.
void tst_ImageLibIndex::deleteLeavesDamagedIndexAlone()
{
    const QString path = putJpeg(zooDir(), QStringLiteral("0.jpg"));
    const QByteArray damaged(20, 'q');
    QVERIFY(writeFileBytes(zooIndexPath(zooDir()), damaged));
    image_file_info photo;
    photo.file_name = path;
    QVERIFY(!deleteStoredPicture(photo));
    QVERIFY(QFile::exists(path));   // its entry could not be removed
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(zooDir()), after));
    QCOMPARE(after, damaged);
}

// Extends the same rule to a failed write: the old index must survive byte for byte and the file
// must stay. The second attempt, without the limit, shows that nothing was left behind that blocks
// a retry.
void tst_ImageLibIndex::failedIndexWriteKeepsFileAndEntry()
{
    const QString path = putJpeg(zooDir(), QStringLiteral("0.jpg"));
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("a.jpg"), QStringLiteral("2019-01-22 09:00:00")));
    list.append(zooEntry(QStringLiteral("1.jpg"), QStringLiteral("b.jpg"), QStringLiteral("2019-01-22 09:00:01")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    // Makes the index larger than 64 KiB, so it still exceeds the limit of 4096 bytes after one
    // entry is taken out. The full index is written before the limit is set.
    index.insert(QStringLiteral("note"), QString(64 * 1024, QLatin1Char('n')));
    QVERIFY(writeZooIndex(zooDir(), index));
    QByteArray before;
    QVERIFY(readFileBytes(zooIndexPath(zooDir()), before));

    image_file_info photo;
    photo.file_name = path;
    // Starts as true, so the check below passes only if the call really returned false.
    bool deleted = true;
    {
        // The shorter index does not fit either: the write fails as on a full disk.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        deleted = deleteStoredPicture(photo);
    }
    QVERIFY(!deleted);
    QVERIFY(QFile::exists(path));
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(zooDir()), after));
    QCOMPARE(after, before);

    QVERIFY(deleteStoredPicture(photo));
    QVERIFY(!QFile::exists(path));
    // The entry for 1.jpg remains although that file never existed: deleting one photo does not
    // clear out other entries without files.
    QCOMPARE(entries(zooDir()).size(), 1);
}

// Numbers are given by what is in the folder, not by the index, so a new copy can get a number
// that old entries still name. All of those must go: as the first entry of a name wins, the new
// photo would otherwise be listed as gone.jpg with a date in 2018.
void tst_ImageLibIndex::copyReplacesStaleEntryOfItsNumber()
{
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("gone.jpg"), QStringLiteral("2018-01-01 00:00:00")));
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("gone2.jpg"), QStringLiteral("2018-01-01 00:00:01")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(makePath(zooDir()));
    QVERIFY(writeZooIndex(zooDir(), index));

    image_file_info photo;
    photo.src_file_name = QStringLiteral("IMG_9.JPG");
    photo.src_file_datetime = QStringLiteral("2019-01-22 09:00:00");
    photo.file_name = putJpeg(zooDir(QStringLiteral("2019-01-20")), QStringLiteral("5.jpg"));
    const image_file_info copy = copyPictureToZoo(zooDir(), photo);
    QCOMPARE(fileNameOf(copy.file_name), QStringLiteral("0.jpg"));
    // Two stale entries out and one new entry in leaves a single one.
    QCOMPARE(entries(zooDir()).size(), 1);
    std::vector<image_file_info> listed;
    readImageLibConfig(dirPathOf(zooDir()), listed);
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(listed[0].src_file_name, photo.src_file_name);
    QCOMPARE(listed[0].src_file_datetime, photo.src_file_datetime);
}

// A time point folder is named by a date, optionally followed by a numeric suffix. The last row
// has the length and dashes of a date, so it is refused only because of the letter among its
// digits.
void tst_ImageLibIndex::timePointNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("timePoint");
    QTest::newRow("day") << "2019-01-22" << true;
    QTest::newRow("suffixed") << "2019-01-22-01" << true;
    QTest::newRow("results") << "align_result" << false;
    QTest::newRow("slides") << "ppt_align" << false;
    QTest::newRow("letters in a date") << "2019-0a-22" << false;
}

void tst_ImageLibIndex::timePointNames()
{
    QFETCH(QString, name);
    QFETCH(bool, timePoint);
    QCOMPARE(isTimePointName(name), timePoint);
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_ImageLibIndex, QGuiApplication>(argc, argv);
}

#include "tst_imagelibindex.moc"
