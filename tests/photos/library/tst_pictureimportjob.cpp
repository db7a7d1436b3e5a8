// Import of photographs: grouping by capture day, stored copies (size, orientation, formats, numbering),
// the rewritten indexes, duplicates, damaged indexes and undecodable photos.
#include "photos/library/pictureimportjob.h"

#include "common/bytesread.h"
#include "common/filesizelimit.h"
#include "common/hostilepictures.h"
#include "common/corefixture.h"
#include "photofixture.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/storablepicture.h"
#include "shell/exifinfo.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QDirIterator>
#include <QCoreApplication>
#include <QImageReader>
#include <QProcess>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <numeric>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes what the progress callback reports during one run, so that a test can compare the whole
// sequence of steps and not just the last one. The callback in runImportInto writes to it through
// a pointer, so it must outlive the run.
struct ProgressLog
{
    std::vector<int> values;
    // Overwritten at each report, so it ends as the last maximum told. It stays -1 when no
    // progress was reported.
    int maximum = -1;
};

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so a test
// starts with an empty camera folder, no recorded messages and a new context. A typical test
// writes photos into m_src, groups and imports them, then compares the copies and the index below
// lib() with what the job says in its result.
class tst_PictureImportJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoDaysBecomeTwoTimePoints();
    void secondImportAddsNothing();
    void staleEntryOfAReusedNumberIsDropped();
    void storedSize_data();
    void storedSize();
    void formatsAreStoredFaithfully();
    void photoNotReadWholeIsSkippedWithItsCause_data();
    void photoNotReadWholeIsSkippedWithItsCause();
    void storingOnePhotoSaysWhyItCannotBeRead();
    void runsAppendedAreToldInOneNotice();
    void damagedIndexSurvivesAnImport();
    void emptyFolderWritesNothing();
    void poolStoresTheOneThreadBytes_data();
    void poolStoresTheOneThreadBytes();
    void failedIndexWriteStoresNothing();
    void importKilledHalfWayKeepsTheIndexWhole();
    void missingIndexIsRebuiltByTheImport();
    void entryNamingAFileOutsideIsNoDuplicate();
    void damagedIndexIsToldOncePerRun();
    void storedPhotosComeWithThumbnailsOfTheirCopies_data();
    void storedPhotosComeWithThumbnailsOfTheirCopies();
    void unwritableCopyIsLeftToTheCaller();
    void waitingForThePoolRunsIdle();
    void everyStepTurnsOnTheCallingThread();
    void indexIsReadOnTheLaneWhileTheCallerTurns();
    void stopLeavesTheIndexWhole();
    void photosPreparedWhileTheLaneIsBusyAreWrittenTogether();
    void groupingTurnsAfterEveryPhoto();

private:
    QString src(const QString &name) const { return joinPath(m_src, name); }
    // Gives the path and makes nothing. Tests that need a folder below it before the import call
    // makePath themselves.
    QString lib() const { return joinPath(m_dir->path(), QStringLiteral("image_align")); }
    // The three pointers are optional outputs, and null means that the test does not want that
    // part. The return value is that of the job's run, which is also true when single photos or a
    // whole time point were left out; those are found in the outcome.
    bool runImport(ProgressLog *log = nullptr, std::vector<image_time_info> *result = nullptr,
                   pictureImportResult *outcome = nullptr)
    {
        return runImportInto(lib(), log, result, outcome);
    }
    // Groups the photos of m_src for the given library, then runs one job over them with the
    // shared context. The library is a parameter so that one test can import into several
    // libraries and compare them.
    bool runImportInto(const QString &libDir, ProgressLog *log, std::vector<image_time_info> *result,
                       pictureImportResult *outcome = nullptr)
    {
        std::vector<image_time_info> groups;
        collectPictureGroups(libDir, m_src, groups);
        pictureImportJob job(libDir, groups);
        if (log)
            m_context->setProgress([log](int value, int maximum, const QString &) {
                log->values.push_back(value);
                log->maximum = maximum;
            });
        const bool ok = job.run(*m_context);
        // The callback holds the caller's log pointer while the context lives on to the next run
        // of the same test. Taking it off here keeps a later run from writing into a log that is
        // gone.
        m_context->setProgress({});
        // Read after the run, because the job changes its groups: file_name of a stored photo then
        // names the copy in the library instead of the source.
        if (result)
            *result = job.groups();
        if (outcome)
            *outcome = job.result();
        return ok;
    }
    // Photos name0.jpg .. name<count-1>.jpg taken on 2019-01-22, a second apart.
    void makePhotos(const QString &name, int count)
    {
        // The index is both the name's suffix and the seconds of the capture time, padded to two
        // digits: i = 7 gives name7.jpg taken at 10:00:07. Photos therefore differ in name and
        // time, and none passes for a duplicate of another. A count above 60 would give seconds
        // that do not exist.
        for (int i = 0; i < count; ++i) {
            const QString path = src(QStringLiteral("%1%2.jpg").arg(name).arg(i));
            QVERIFY(PhotoFixture::saveJpeg(path, 64, 48));
            QVERIFY(PhotoFixture::setExif(path, QStringLiteral("2019:01:22 10:00:%1").arg(i, 2, 10, QLatin1Char('0'))));
        }
    }
    // The picture folder of 2019-01-22, the day that makePhotos gives its photos. Tests with other
    // days build the path themselves.
    QString zoo() const { return zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22"))); }
    // Reads the index back with the program's own reader. An index without img_list gives an empty
    // array, since a missing JSON value converts to one, so a test can compare the size without
    // first asking whether there is a list.
    QJsonArray entries(const QString &day) const
    {
        QJsonObject index;
        readZooIndex(zooDirOf(joinPath(lib(), day)), index);
        return index.value(QStringLiteral("img_list")).toArray();
    }

    // A context that turns as the program's does, counting its turns and where they ran.
    void newContext()
    {
        // The count starts again with the new context, so m_turns tells of the turns of one test.
        // Contexts that a test builds for itself are not counted here.
        m_turns = 0;
        m_context.reset(new jobContext([this]() {
            ++m_turns;
            if (QThread::currentThread() != thread() || jobContext::onLane())
                m_turnedElsewhere = true;
        }));
    }

    // Holds the camera folder, the libraries and the scratch files of one test. Resetting it in
    // cleanup deletes them, so numbering starts at 0.jpg again in the next test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records the messages that would be shown. Tests of the job mostly expect none, because
    // photos left out are reported through the result.
    std::unique_ptr<RecordingMessages> m_prompter;
    std::unique_ptr<jobContext> m_context;
    int m_turns = 0;
    // Set by a turn on another thread or on the disk lane, and cleared just in init. One wrong
    // turn anywhere in a test is thus enough for cleanup to fail it.
    bool m_turnedElsewhere = false;
    // The folder that src() and the import read from. A test may point it elsewhere to import from
    // a second folder; init sets it back.
    QString m_src;
};

void tst_PictureImportJob::initTestCase()
{
    // Indexes are written enciphered, so the keys must be there before a test writes or reads one.
    // They are set once for this process; the child of the kill test sets them again for itself.
    PhotoFixture::setFileKeys();
}

void tst_PictureImportJob::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_src = joinPath(m_dir->path(), QStringLiteral("camera"));
    QVERIFY(makePath(m_src));
    m_prompter.reset(new RecordingMessages);
    m_turnedElsewhere = false;
    newContext();
}

void tst_PictureImportJob::cleanup()
{
    // Checked here and not in the tests, so that every test which imports with m_context also
    // proves that its turns ran on the test's own thread.
    QVERIFY(!m_turnedElsewhere);
    // A test that fails after choosing a thread count returns before it can undo it. Setting 0
    // here keeps that count from reaching the next test.
    PixelPool::setThreadCount(0);
    m_prompter.reset();
    m_dir.reset();
}

void tst_PictureImportJob::twoDaysBecomeTwoTimePoints()
{
    // Day one: a large photo and a turned one; day two: one without EXIF (dated by its file) and a gray one.
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("a.jpg")), 2400, 1800));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("a.jpg")), QStringLiteral("2019:01:22 10:00:00")));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("B.jpg")), 400, 300));
    // Orientation 6 means that the picture must be turned a quarter clockwise to stand upright, so
    // 400 x 300 as taken has to be stored as 300 x 400.
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("B.jpg")), QStringLiteral("2019:01:22 11:00:00"), 6));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("c.jpg")), 320, 240));
    // Without EXIF the modification time gives both the day and the recorded time. It puts c on
    // the same day as d, and at 12:30 it is later than d's 08:00, which shows below that the
    // photos are not sorted by time.
    QVERIFY(PhotoFixture::setModified(src(QStringLiteral("c.jpg")),
                                      QDateTime(QDate(2019, 3, 1), QTime(12, 30, 0))));
    QVERIFY(PhotoFixture::makePicture(320, 240).convertToFormat(QImage::Format_Grayscale8)
                .save(src(QStringLiteral("d.jpg")), "JPEG"));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("d.jpg")), QStringLiteral("2019:03:01 08:00:00")));

    ProgressLog log;
    std::vector<image_time_info> groups;
    QVERIFY(runImport(&log, &groups));
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(listSubDirNames(lib()), (QStringList{QStringLiteral("2019-01-22"), QStringLiteral("2019-03-01")}));
    QCOMPARE(int(groups.size()), 2);
    // The groups come in the order of their days, and the folder name is the capture date with
    // dashes.
    QCOMPARE(groups[0].dir_name, QStringLiteral("2019-01-22"));

    // Progress: 1, one step per photo from 2, then N + 2.
    QCOMPARE(log.maximum, 6);
    // With four photos: 1 at the start, 2 to 5 for the photos and 6 = 4 + 2 at the end. The whole
    // sequence is compared, so a step left out or reported twice fails as well.
    QCOMPARE(log.values, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    const QString zoo1 = zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22")));
    QCOMPARE(groups[0].file_list[0].file_name, joinPath(zoo1, QStringLiteral("0.jpg")));
    QCOMPARE(groups[0].file_list[1].file_name, joinPath(zoo1, QStringLiteral("1.jpg")));

    // The index deciphers with openssl to the compact JSON of the two photos.
    const QByteArray plain = cutAtFirstZero(PhotoFixture::opensslDecipher(zooIndexPath(zoo1)));
    // Compared as text, so the order of the keys and the absence of spaces count too. The entry of
    // a.jpg comes before that of B.jpg although capital letters have the lower codes: the order of
    // the photos ignores case. The numbers of the copies follow the same order.
    QCOMPARE(plain, QByteArray("{\"img_list\":[{\"file_name\":\"0.jpg\",\"src_file_datetime\":\"2019-01-22 10:00:00\","
                               "\"src_file_name\":\"a.jpg\"},{\"file_name\":\"1.jpg\",\"src_file_datetime\":"
                               "\"2019-01-22 11:00:00\",\"src_file_name\":\"B.jpg\"}],\"version\":1}"));
    const QJsonArray day2 = entries(QStringLiteral("2019-03-01"));
    QCOMPARE(day2.size(), 2);
    // The first entry of the second day is c with its file time. d was taken earlier in the day
    // and still comes second.
    QCOMPARE(day2.at(0).toObject().value(QStringLiteral("src_file_datetime")).toString(),
             QStringLiteral("2019-03-01 12:30:00"));

    // The turned photo is stored upright without EXIF: its dark corner (top left as taken) is now top right.
    const QString turned = joinPath(zoo1, QStringLiteral("1.jpg"));
    QByteArray bytes;
    QVERIFY(readFileBytes(turned, bytes));
    exif_info exif;
    QCOMPARE(exif.parseJpeg(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size())),
             int(exif_info::PARSE_EXIF_ERROR_NO_EXIF));
    QByteArray tag;
    // Asks a second, independent reader for the same thing. With -s3 the tool prints bare values,
    // so a copy that has neither tag gives no output and the trimmed text is empty.
    QVERIFY(ExifTool::run({QStringLiteral("-s3"), QStringLiteral("-Orientation"), QStringLiteral("-DateTimeOriginal"),
                           turned},
                          &tag));
    QCOMPARE(tag.trimmed(), QByteArray());
    const QImage upright(turned);
    QCOMPARE(upright.size(), QSize(300, 400));
    // A quarter turn clockwise takes the point (x, y) of the 400 x 300 picture to (299 - y, x).
    // The dark point (20, 19) as taken therefore lands at (280, 20), while (20, 20) now shows what
    // was near the bottom left.
    QVERIFY(qGray(upright.pixel(280, 20)) < 60);
    QVERIFY(qGray(upright.pixel(20, 20)) > 120);

    // d is the second photo of its day and so has number 1. Its copy must still have one gray
    // channel and not be widened to colour.
    const QImage gray(joinPath(zooDirOf(joinPath(lib(), QStringLiteral("2019-03-01"))), QStringLiteral("1.jpg")));
    QCOMPARE(gray.format(), QImage::Format_Grayscale8);
}

void tst_PictureImportJob::secondImportAddsNothing()
{
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("a.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("a.jpg")), QStringLiteral("2019:01:22 10:00:00")));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("b.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("b.jpg")), QStringLiteral("2019:01:22 10:00:01")));
    QVERIFY(runImport());
    const QJsonArray first = entries(QStringLiteral("2019-01-22"));
    QCOMPARE(first.size(), 2);
    // Both photos are found in the index by source name and capture time, and their copies are in
    // the folder, so this run has nothing to store. The index must keep its entries and their
    // order.
    QVERIFY(runImport());
    QCOMPARE(entries(QStringLiteral("2019-01-22")), first);
    QCOMPARE(listImageFileNames(zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22")))),
             (QStringList{QStringLiteral("0.jpg"), QStringLiteral("1.jpg")}));
    QVERIFY(m_prompter->boxes.empty());

    // a's copy is removed behind the index's back: its entry no longer makes it a duplicate, and the freed
    // number it takes again carries one entry, its own.
    QVERIFY(QFile::remove(joinPath(zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22"))), QStringLiteral("0.jpg"))));
    // A new photo besides the lost one, to show which numbers are given: the gap at 0 is filled
    // first, then counting goes on past the number still in use.
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("c.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("c.jpg")), QStringLiteral("2019:01:22 10:00:02")));
    QVERIFY(runImport());
    QStringList names;
    for (const QJsonValue &v : entries(QStringLiteral("2019-01-22")))
        names << v.toObject().value(QStringLiteral("file_name")).toString() + QLatin1Char('=')
                     + v.toObject().value(QStringLiteral("src_file_name")).toString();
    // b keeps its entry and comes first. The entry of the missing 0.jpg was dropped, so a is added
    // again behind b, under the free number 0. 1 is taken, so c gets 2.
    QCOMPARE(names, (QStringList{QStringLiteral("1.jpg=b.jpg"), QStringLiteral("0.jpg=a.jpg"),
                                 QStringLiteral("2.jpg=c.jpg")}));
    QVERIFY(m_prompter->boxes.empty());
}

void tst_PictureImportJob::staleEntryOfAReusedNumberIsDropped()
{
    // The index still lists 0.jpg for a photo long gone; the next photo stored takes that number.
    const QString zoo = zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22")));
    QVERIFY(makePath(zoo));
    QJsonArray list;
    // Source name and time differ from those of the new photo, so the entry cannot make it a
    // duplicate. It matters just through its file_name, which is the number about to be given
    // again.
    list.append(zooEntry(QStringLiteral("0.jpg"), QStringLiteral("old.jpg"), QStringLiteral("2018-05-05 05:05:05")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(writeZooIndex(zoo, index));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("new.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("new.jpg")), QStringLiteral("2019:01:22 10:00:00")));
    QVERIFY(runImport());
    const QJsonArray after = entries(QStringLiteral("2019-01-22"));
    // One entry and not two. If the old one stayed, 0.jpg would be listed twice and the new copy
    // could be shown with the name and date of the old photo.
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.at(0).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("0.jpg"));
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    QCOMPARE(int(listed.size()), 1);
    // The same seen through the reader that the program uses for its lists: the copy belongs to
    // new.jpg with its own capture time.
    QCOMPARE(listed[0].src_file_name, QStringLiteral("new.jpg"));
    QCOMPARE(listed[0].src_file_datetime, QStringLiteral("2019-01-22 10:00:00"));
}

void tst_PictureImportJob::storedSize_data()
{
    QTest::addColumn<QSize>("taken");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("stored");
    // Past 2000 pixels is what halves: larger photos prove nothing more and cost seconds in a sanitizer build.
    QTest::newRow("large halved") << QSize(2400, 1800) << 0 << QSize(1200, 900);
    // The limit itself: a side of exactly 2000 pixels is still kept as it is.
    QTest::newRow("2000 square kept") << QSize(2000, 2000) << 0 << QSize(2000, 2000);
    // Halved one time and not until it fits: 4400 becomes 2200, which is still above 2000 and
    // stays so.
    QTest::newRow("wide halved once") << QSize(4400, 400) << 0 << QSize(2200, 200);
    // The size is halved and the sides are swapped: 2400 x 1800 gives 1200 x 900 and, upright, 900
    // x 1200.
    QTest::newRow("turned and halved") << QSize(2400, 1800) << 6 << QSize(900, 1200);
    // One side above the limit is enough, here the height by one pixel. Half of 2001 is 1000.5 and
    // is rounded up to 1001.
    QTest::newRow("2001 high halved") << QSize(1000, 2001) << 0 << QSize(500, 1001);
}

void tst_PictureImportJob::storedSize()
{
    QFETCH(QSize, taken);
    QFETCH(int, orientation);
    QFETCH(QSize, stored);
    const QString path = src(QStringLiteral("p.jpg"));
    QVERIFY(PhotoFixture::saveJpeg(path, taken.width(), taken.height()));
    // Orientation 0 stands for a photo without EXIF: the tag is not written at all.
    if (orientation)
        QVERIFY(PhotoFixture::setExif(path, QStringLiteral("2019:01:22 10:00:00"), orientation));
    const QString zoo = joinPath(m_dir->path(), QStringLiteral("zoo"));
    // Stores one photo without a job or an index. The folder does not exist yet and is made by the
    // call, and in an empty folder the first number is 0.
    const QString copy = pictureImportJob::storePicture(path, zoo);
    QCOMPARE(copy, joinPath(zoo, QStringLiteral("0.jpg")));
    QImageReader reader(copy);
    // The reader takes size and format from the file's header, so the large copies are not decoded
    // for this check.
    QCOMPARE(reader.size(), stored);
    QCOMPARE(QString::fromLatin1(reader.format()), QStringLiteral("jpeg"));
}

void tst_PictureImportJob::formatsAreStoredFaithfully()
{
    // Red CMYK JPEG made by ImageMagick, a PNG with a transparent half, a paletted PNG.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    QVERIFY(red.save(src(QStringLiteral("red.png"))));
    QVERIFY(PhotoFixture::run(QStringLiteral("convert"), {src(QStringLiteral("red.png")), QStringLiteral("-colorspace"),
                                                          QStringLiteral("CMYK"), src(QStringLiteral("cmyk.jpg"))}));
    QFile::remove(src(QStringLiteral("red.png")));
    QImage alpha(64, 48, QImage::Format_ARGB32);
    // The right half keeps this fully transparent colour, whose red, green and blue are zero.
    // Dropping the alpha channel without blending would turn it black, where white is expected
    // below.
    alpha.fill(Qt::transparent);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            alpha.setPixel(x, y, qRgba(0, 0, 200, 255));
    QVERIFY(alpha.save(src(QStringLiteral("alpha.png"))));
    QImage paletted(64, 48, QImage::Format_Indexed8);
    paletted.setColorTable({qRgb(0, 160, 0), qRgb(250, 250, 0)});
    // Fills with colour index 0, the green of the table. The second colour is there so that a
    // wrong index would show.
    paletted.fill(0);
    QVERIFY(paletted.save(src(QStringLiteral("palette.png"))));

    struct Expect
    {
        const char *name;
        QPoint at;
        QColor colour;
    };
    // The transparent picture is listed twice, with one point in each half: x = 10 lies in the
    // blue part below 32 and x = 54 in the transparent part, which must come out white.
    const Expect expected[] = {{"cmyk.jpg", {32, 24}, QColor(220, 30, 30)},
                               {"alpha.png", {10, 24}, QColor(0, 0, 200)},
                               {"alpha.png", {54, 24}, QColor(255, 255, 255)},
                               {"palette.png", {32, 24}, QColor(0, 160, 0)}};
    const QString zoo = joinPath(m_dir->path(), QStringLiteral("zoo"));
    for (const Expect &e : expected) {
        // Each call takes the next free number in the same folder, so the returned path is the one
        // to open. alpha.png is stored twice, because this call knows no index and so no
        // duplicates.
        const QString copy = pictureImportJob::storePicture(src(QString::fromLatin1(e.name)), zoo);
        QVERIFY2(!copy.isEmpty(), e.name);
        const QColor got = QImage(copy).pixelColor(e.at);
        // The sum of the differences in red, green and blue. JPEG is lossy, so an exact match
        // cannot be asked for: (212, 36, 35) against (220, 30, 30) gives 8 + 6 + 5 = 19 and
        // passes, while an unblended black against white gives 765.
        const int distance = std::abs(got.red() - e.colour.red()) + std::abs(got.green() - e.colour.green())
                           + std::abs(got.blue() - e.colour.blue());
        QVERIFY2(distance < 40, qPrintable(QStringLiteral("%1 at (%2,%3): %4").arg(QString::fromLatin1(e.name))
                                               .arg(e.at.x()).arg(e.at.y()).arg(got.name())));
    }
    QVERIFY(m_prompter->boxes.empty());
}

void tst_PictureImportJob::photoNotReadWholeIsSkippedWithItsCause_data()
{
    // b, between a and c of the same day, cannot be read whole: it alone is left out, with its cause.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");   // of the file, a hole after the bytes; 0: the bytes alone
    QTest::addColumn<int>("fault");
    const QByteArray jpeg = storablePicture::encode(PhotoFixture::makePicture(640, 480));
    // Makes sure that the half used below still has over 2000 bytes, so that the cut falls within
    // the picture data and the header is whole.
    QVERIFY(jpeg.size() > 4000);
    QBuffer pngBuffer;
    pngBuffer.open(QIODevice::WriteOnly);
    QVERIFY(PhotoFixture::makePicture(160, 120).save(&pngBuffer, "PNG"));
    const QByteArray png = pngBuffer.data();
    QBuffer bmpBuffer;
    bmpBuffer.open(QIODevice::WriteOnly);
    QVERIFY(PhotoFixture::makePicture(160, 120).save(&bmpBuffer, "BMP"));
    const QByteArray bmp = bmpBuffer.data();
    // The start of the file is in order and just the end is missing, which must be told as an
    // incomplete picture and not as a damaged one.
    QTest::newRow("JPEG cut in half") << "b.jpg" << jpeg.left(jpeg.size() / 2) << qint64(0) << int(pictureFault::Cut);
    QTest::newRow("empty file") << "b.jpg" << QByteArray() << qint64(0) << int(pictureFault::Empty);
    QTest::newRow("text named .jpg") << "b.jpg" << QByteArray("notes of the shoot\n") << qint64(0)
                                     << int(pictureFault::NotPicture);
    // FF D8 is the start marker of a JPEG. With it the same kind of text counts as a damaged
    // picture, while the row above, without the marker, is no picture at all.
    QTest::newRow("start marker and text") << "b.jpg" << QByteArray("\xFF\xD8 not really a photo", 22) << qint64(0)
                                           << int(pictureFault::Damaged);
    // 20000 x 20000 is 400 million pixels, told by the header alone. The cause has to come from
    // the stated size, since there is no picture data to decode.
    QTest::newRow("header of 400 megapixels") << "b.jpg" << hostile::jpegHeaderOnly(20000, 20000) << qint64(0)
                                              << int(pictureFault::TooManyPixels);
    // 734 << 20 is 769,654,784 bytes. The bytes in front are a good JPEG that would decode, so the
    // length of the file alone decides. The rest is a hole and takes up no room on the disk.
    QTest::newRow("734 MB behind a small picture") << "b.jpg" << jpeg << (qint64(734) << 20)
                                                   << int(pictureFault::FarTooLarge);
    // A real picture of a kind that the import does not take. The cause shows that the content is
    // judged and not the ending of the name.
    QTest::newRow("GIF named .jpg") << "b.jpg" << hostile::gifLargeScreen() << qint64(0)
                                    << int(pictureFault::Unsupported);
    // The formats without JPEG's markers need the same answer when their last third is missing.
    QTest::newRow("PNG cut") << "b.png" << png.left(png.size() * 2 / 3) << qint64(0) << int(pictureFault::Cut);
    QTest::newRow("BMP cut") << "b.bmp" << bmp.left(bmp.size() * 2 / 3) << qint64(0) << int(pictureFault::Cut);
}

void tst_PictureImportJob::photoNotReadWholeIsSkippedWithItsCause()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(int, fault);
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("a.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("a.jpg")), QStringLiteral("2019:01:22 10:00:00")));
    const QString bad = src(name);
    if (size > 0)
        QVERIFY(bytesRead::writeSparseFile(bad, bytes, size));
    else
        QVERIFY(writeFileBytes(bad, bytes) || bytes.isEmpty());
    // Opening for writing creates the file with no bytes in it, whatever the write above did with
    // empty data. That is why its result is not asked for in this row.
    if (bytes.isEmpty()) {
        QFile empty(bad);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // b has no EXIF to read, so the file time decides its day. It has to be the day of a and c, or
    // b would be a group of its own and prove nothing about its neighbours.
    QVERIFY(PhotoFixture::setModified(bad, QDateTime(QDate(2019, 1, 22), QTime(9, 0))));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("c.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("c.jpg")), QStringLiteral("2019:01:22 10:00:02")));

    pictureImportResult outcome;
    std::vector<image_time_info> groups;
    QVERIFY(runImport(nullptr, &groups, &outcome));
    // The job says nothing itself: its caller tells of every photo left out in one notice.
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(int(outcome.failed.size()), 1);
    QCOMPARE(outcome.failed[0].source, bad);
    QCOMPARE(int(outcome.failed[0].fault), fault);
    // Not told yet: the flag leaves it to the caller to show the failure. The source path, the
    // cause and the time point beside it are what the caller has to go by.
    QVERIFY(!outcome.failed[0].told);
    QCOMPARE(outcome.failed[0].timePoint, joinPath(lib(), QStringLiteral("2019-01-22")));
    // The two good photos are stored although the one between them failed.
    QCOMPARE(int(outcome.stored.size()), 2);
    const QJsonArray list = entries(QStringLiteral("2019-01-22"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("src_file_name")).toString(), QStringLiteral("a.jpg"));
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("src_file_name")).toString(), QStringLiteral("c.jpg"));
    // c gets 1 and not 2, since a photo that fails uses up no number and leaves no gap.
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("1.jpg"));
    QCOMPARE(listImageFileNames(zoo()), (QStringList{QStringLiteral("0.jpg"), QStringLiteral("1.jpg")}));
    for (const QString &copy : outcome.stored)
        QCOMPARE(QImage(copy).size(), QSize(64, 48));
    if (size > 0)
        QFile::remove(bad);
}

void tst_PictureImportJob::storingOnePhotoSaysWhyItCannotBeRead()
{
    const QString zoo = joinPath(m_dir->path(), QStringLiteral("zoo"));
    const QByteArray jpeg = storablePicture::encode(PhotoFixture::makePicture(640, 480));
    QVERIFY(writeFileBytes(src(QStringLiteral("cut.jpg")), jpeg.left(jpeg.size() / 2)));
    // A failure gives an empty string. Unlike the job, this call shows the message itself, as it
    // has no result to put the cause in.
    QCOMPARE(pictureImportJob::storePicture(src(QStringLiteral("cut.jpg")), zoo), QString());
    QFile empty(src(QStringLiteral("empty.jpg")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(pictureImportJob::storePicture(src(QStringLiteral("empty.jpg")), zoo), QString());
    // One message for each call, in the order of the calls, with the cause in brackets. The two
    // files differ just in that cause.
    QCOMPARE(m_prompter->texts(),
             (QStringList{QStringLiteral("读取图片失败: %1 (图片不完整)").arg(toNativePath(src(QStringLiteral("cut.jpg")))),
                          QStringLiteral("读取图片失败: %1 (文件为空)").arg(toNativePath(src(QStringLiteral("empty.jpg"))))}));
    QVERIFY(listImageFileNames(zoo).isEmpty());
}

void tst_PictureImportJob::runsAppendedAreToldInOneNotice()
{
    // Two libraries from two folders, each with a good photo, one cut short and an empty one.
    const QByteArray jpeg = storablePicture::encode(PhotoFixture::makePicture(640, 480));
    pictureImportResult all;
    QStringList cut, empty;
    for (const QString &patient : {QStringLiteral("a"), QStringLiteral("b")}) {
        // src() follows m_src, so from here on the names below stand for this patient's own
        // folder.
        m_src = joinPath(m_dir->path(), QStringLiteral("camera-") + patient);
        QVERIFY(makePath(m_src));
        QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("good.jpg")), 64, 48));
        QVERIFY(writeFileBytes(src(QStringLiteral("cut.jpg")), jpeg.left(jpeg.size() / 2)));
        QFile file(src(QStringLiteral("empty.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The three files carry no EXIF. One file time for them puts them into one group, whatever
        // day the test runs on.
        for (const QString &name : listImageFileNames(m_src))
            QVERIFY(PhotoFixture::setModified(src(name), QDateTime(QDate(2019, 1, 22), QTime(9, 0))));
        pictureImportResult one;
        QVERIFY(runImportInto(joinPath(m_dir->path(), QStringLiteral("lib-") + patient), nullptr, nullptr, &one));
        QCOMPARE(int(one.failed.size()), 2);
        // Adds this run's stored copies and failures behind those of the run before, so that the
        // caller can tell of several imports at once.
        all.append(one);
        cut << toNativePath(src(QStringLiteral("cut.jpg")));
        empty << toNativePath(src(QStringLiteral("empty.jpg")));
    }
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(int(all.stored.size()), 2);
    QCOMPARE(int(all.failed.size()), 4);
    // Each cause once, with the files of both runs in their order.
    QCOMPARE(all.notice(), QStringLiteral("读取图片失败, 图片未导入:\n图片不完整: %1\n文件为空: %2")
                               .arg(cut.join(QStringLiteral(", ")), empty.join(QStringLiteral(", "))));
    // Without failures there is no text at all, not even the heading, so a caller can test for
    // empty to know that nothing has to be shown.
    QVERIFY(pictureImportResult().notice().isEmpty());
}

void tst_PictureImportJob::damagedIndexSurvivesAnImport()
{
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("a.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("a.jpg")), QStringLiteral("2019:01:22 10:00:00")));
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("b.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("b.jpg")), QStringLiteral("2019:03:01 10:00:00")));
    const QString zoo = zooDirOf(joinPath(lib(), QStringLiteral("2019-01-22")));
    QVERIFY(makePath(zoo));
    // A copy from before, which the unreadable index may be listing. It must stay as it is, and
    // the new photo must not be put beside it.
    QVERIFY(PhotoFixture::saveJpeg(joinPath(zoo, QStringLiteral("0.jpg")), 32, 24));
    const QByteArray damaged(64, '\x5A');
    QVERIFY(writeFileBytes(zooIndexPath(zoo), damaged));

    // The run still returns true: the time point with the unreadable index is left out and the
    // other one goes on.
    QVERIFY(runImport());
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(zoo), after));
    // Byte for byte the old content. Writing a new index over it would lose for good what it says
    // of the photos already there.
    QCOMPARE(after, damaged);
    // a was not stored either. A copy beside an index that cannot be extended would be in no list.
    QCOMPARE(listImageFileNames(zoo), QStringList{QStringLiteral("0.jpg")});
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("解析图片库配置文件失败!")});
    // The second day has its own index, so the damage of the first does not touch it.
    QCOMPARE(entries(QStringLiteral("2019-03-01")).size(), 1);
}

void tst_PictureImportJob::emptyFolderWritesNothing()
{
    ProgressLog log;
    QVERIFY(runImport(&log));
    // With no photos the sequence is just the first step and the last, 0 + 2.
    QCOMPARE(log.values, (std::vector<int>{1, 2}));
    QVERIFY(listSubDirNames(lib()).isEmpty());
}

void tst_PictureImportJob::poolStoresTheOneThreadBytes_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("8 threads") << 8;
}

void tst_PictureImportJob::poolStoresTheOneThreadBytes()
{
    QFETCH(int, threads);
    // More photos than are in flight at once, over two days, with large, turned, gray, transparent and
    // undecodable ones among them, and one already stored.
    for (int i = 0; i < 21; ++i) {
        // Padded to two digits, so that the order by name is also the order by number: p02 comes
        // before p10.
        const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(PhotoFixture::saveJpeg(src(name), i % 5 == 0 ? 2400 : 320 + 8 * i, i % 5 == 0 ? 1800 : 240));
        // i / 11 gives the month: p00 to p10 are taken on 2019-01-22 and p11 to p20 on 2019-02-22.
        // The minutes i + 10 keep the times apart. i = 1, 5, 9, 13 and 17 are turned, and i = 5 is
        // also one of the large ones.
        QVERIFY(PhotoFixture::setExif(src(name), QStringLiteral("2019:0%1:22 10:%2:00").arg(1 + i / 11).arg(i + 10),
                                      i % 4 == 1 ? 6 : 0));
    }
    // This picture and the next have no EXIF and are not given a file time, so they form a third
    // group under the day on which the test runs.
    QVERIFY(PhotoFixture::makePicture(300, 200).convertToFormat(QImage::Format_Grayscale8)
                .save(src(QStringLiteral("q-gray.jpg")), "JPEG"));
    QImage clear(120, 90, QImage::Format_ARGB32);
    clear.fill(QColor(10, 200, 30, 100));
    QVERIFY(clear.save(src(QStringLiteral("r-clear.png"))));
    // Starts with the markers of a JPEG but has no picture behind them, so it fails in decoding.
    // Its file time puts it among the photos of the first day.
    QVERIFY(writeFileBytes(src(QStringLiteral("s-broken.jpg")), QByteArray("\xFF\xD8\xFF\xE0 not a picture")));
    QVERIFY(PhotoFixture::setModified(src(QStringLiteral("s-broken.jpg")), QDateTime(QDate(2019, 1, 22), QTime(9, 0))));

    struct Run
    {
        ProgressLog log;
        std::vector<image_time_info> groups;
        QStringList messages;
        pictureImportResult outcome;
        QMap<QString, QByteArray> files;   // path below the library -> bytes
    };
    // Does the same import with a given thread count into a library of its own, and keeps
    // everything that can be compared afterwards.
    auto runWith = [this](int count, const QString &libDir, Run &run) {
        PixelPool::setThreadCount(count);
        // The same photo stored before in both libraries: skipped as a duplicate by both runs.
        std::vector<image_time_info> first;
        collectPictureGroups(libDir, m_src, first);
        // Cut down to the first photo of the first group, p00, which is stored ahead of the real
        // run.
        first.resize(1);
        first[0].file_list.resize(1);
        pictureImportJob once(libDir, first);
        once.run(*m_context);
        // Drops what the preparation may have said, so that run.messages tells of the measured
        // import alone.
        m_prompter->clear();
        runImportInto(libDir, &run.log, &run.groups, &run.outcome);
        run.messages = m_prompter->texts();
        m_prompter->clear();
        QDirIterator it(libDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Keyed by the path relative to the library, because the two libraries lie in
            // different folders and full paths could not match.
            run.files.insert(QDir(libDir).relativeFilePath(path), file.readAll());
        }
    };
    Run one, pool;
    runWith(1, joinPath(m_dir->path(), QStringLiteral("one")), one);
    runWith(threads, joinPath(m_dir->path(), QStringLiteral("pool")), pool);

    // 21 photos and the gray, clear and broken one make 24, and 24 + 2 is 26. The photo skipped as
    // a duplicate and the broken one have their step as well.
    QCOMPARE(one.log.maximum, 26);
    QCOMPARE(pool.log.maximum, one.log.maximum);
    // With several threads the photos may be ready in another order, but the steps must still be
    // reported in theirs.
    QCOMPARE(pool.log.values, one.log.values);
    std::vector<int> steps(26);
    std::iota(steps.begin(), steps.end(), 1);
    QCOMPARE(one.log.values, steps);
    // No message from the job; the undecodable photo among its failures, the same in both.
    QVERIFY(one.messages.isEmpty());
    QCOMPARE(pool.messages, one.messages);
    QCOMPARE(int(one.outcome.failed.size()), 1);
    QCOMPARE(fileNameOf(one.outcome.failed[0].source), QStringLiteral("s-broken.jpg"));
    QCOMPARE(one.outcome.failed[0].fault, pictureFault::Damaged);
    QCOMPARE(int(pool.outcome.failed.size()), 1);
    QCOMPARE(fileNameOf(pool.outcome.failed[0].source), QStringLiteral("s-broken.jpg"));
    QCOMPARE(pool.outcome.failed[0].fault, one.outcome.failed[0].fault);
    // Every stored copy and every index, byte for byte.
    QCOMPARE(one.files.size(), 23 + 3);
    // The same names in both libraries, which means that the numbers were given in photo order and
    // not in the order in which the threads finished.
    QCOMPARE(pool.files.keys(), one.files.keys());
    for (auto it = one.files.constBegin(); it != one.files.constEnd(); ++it)
        QVERIFY2(pool.files.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(pool.groups.size(), one.groups.size());
    for (size_t g = 0; g < one.groups.size(); ++g) {
        QCOMPARE(pool.groups[g].file_list.size(), one.groups[g].file_list.size());
        // File names alone, as the folders of the two libraries differ.
        for (size_t i = 0; i < one.groups[g].file_list.size(); ++i)
            QCOMPARE(fileNameOf(pool.groups[g].file_list[i].file_name), fileNameOf(one.groups[g].file_list[i].file_name));
    }
}

void tst_PictureImportJob::failedIndexWriteStoresNothing()
{
    // An index of many entries whose files are gone: rewritten with one more, it no longer fits the cap on
    // file sizes below, while a photo's copy does.
    QVERIFY(makePath(zoo()));
    QJsonArray list;
    for (int i = 0; i < 80; ++i)
        list.append(zooEntry(QStringLiteral("%1.jpg").arg(100 + i), QStringLiteral("old%1.jpg").arg(i),
                             QStringLiteral("2018-05-05 05:05:05")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(writeZooIndex(zoo(), index));
    QByteArray before;
    QVERIFY(readFileBytes(zooIndexPath(zoo()), before));
    // The cap is 4096 bytes. An index that is already larger cannot fit under it when written
    // again with the same entries and more.
    QVERIFY(before.size() > 4096);
    makePhotos(QStringLiteral("a"), 2);

    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    QStringList shown;
    // The callback is told of a photo once it is stored. Recording the names shows whether it was
    // called before the index was written.
    job.setStored([&shown](const image_time_info &, image_file_info &photo, const QImage &, jobContext &) {
        shown << photo.file_name;
    });
    {
        // The braces bound the life of the limit: it has to be gone before the second job below,
        // which must be able to write the same index.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        // True although nothing could be stored. That the index was not written is told by the
        // result and not by the return value.
        QVERIFY(job.run(*m_context));
    }
    // Nothing was shown that the index does not hold, and nothing is left behind unlisted.
    QVERIFY(shown.isEmpty());
    QVERIFY(listImageFileNames(zoo()).isEmpty());
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(zoo()), after));
    // The failed write left the former index complete, with none of it cut off or replaced.
    QCOMPARE(after, before);
    QVERIFY(!job.result().indexWritten());
    // Names the folder of the time point and not the index file itself.
    QCOMPARE(job.result().unwrittenIndexes, std::vector<QString>{joinPath(lib(), QStringLiteral("2019-01-22"))});
    QVERIFY(job.result().stored.empty());
    // The copies were written and then taken back, so both photos count as failed and can be
    // imported again.
    QCOMPARE(int(job.result().failed.size()), 2);
    QCOMPARE(job.result().failed[1].source, src(QStringLiteral("a1.jpg")));

    pictureImportJob again(lib(), groups);
    QVERIFY(again.run(*m_context));
    QVERIFY(again.result().indexWritten());
    QCOMPARE(int(again.result().stored.size()), 2);
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    // The 80 old entries name files that do not exist, so the reader leaves them out and the two
    // new photos remain.
    QCOMPARE(int(listed.size()), 2);
    QVERIFY(m_prompter->boxes.empty());
}

void tst_PictureImportJob::importKilledHalfWayKeepsTheIndexWhole()
{
    makePhotos(QStringLiteral("p"), 10);
    // The child runs the same import and stops after the fifth photo, where it is killed.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main() looks for this variable and then runs the import in place of the tests, so the same
    // program serves as the child.
    env.insert(QStringLiteral("VEXILO_IMPORT_CHILD_LIB"), lib());
    env.insert(QStringLiteral("VEXILO_IMPORT_CHILD_SRC"), m_src);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Output may come in pieces, so it is gathered until the words are complete. The loop also
    // ends when the child exits or is silent for two minutes, and the check below then shows what
    // did arrive.
    while (!out.contains("stored 5") && child.waitForReadyRead(120000))
        out += child.readAllStandardOutput();
    QVERIFY2(out.contains("stored 5"), out.constData());
    child.kill();    // SIGKILL
    QVERIFY(child.waitForFinished(60000));
    // Makes sure that the child was ended by the signal and had not finished its import on its
    // own.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Every copy in the folder is listed: the fifth and those written with it.
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    QVERIFY(m_prompter->boxes.empty());
    // At least five: photos are written in batches, so some behind the fifth may be stored and
    // listed although the callback had not reached them.
    QVERIFY2(listed.size() >= 5, qPrintable(QString::number(listed.size())));
    // As many files as entries: the kill left neither a copy without an entry nor an entry without
    // its copy.
    QCOMPARE(int(listImageFileNames(zoo()).size()), int(listed.size()));

    // Started again, the import stores the other five and none twice.
    QVERIFY(runImport());
    listed.clear();
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    QStringList names;
    for (const image_file_info &photo : listed)
        names << photo.src_file_name;
    names.sort();
    QCOMPARE(names.size(), 10);
    QCOMPARE(names.first(), QStringLiteral("p0.jpg"));
    QCOMPARE(names.last(), QStringLiteral("p9.jpg"));
    // removeDuplicates returns how many names it took out. Ten names, none twice, from p0 to p9
    // are exactly the ten photos.
    QCOMPARE(names.removeDuplicates(), 0);
    QCOMPARE(int(listImageFileNames(zoo()).size()), 10);
    QCOMPARE(entries(QStringLiteral("2019-01-22")).size(), 10);
    QVERIFY(m_prompter->boxes.empty());
}

void tst_PictureImportJob::missingIndexIsRebuiltByTheImport()
{
    // Two photos without an index, as an interrupted import of an older version leaves them.
    QVERIFY(makePath(zoo()));
    // Stored directly into the picture folder, past the import, so that there are copies and no
    // index file at all.
    QVERIFY(PhotoFixture::saveJpeg(joinPath(zoo(), QStringLiteral("0.jpg")), 32, 24));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(zoo(), QStringLiteral("1.jpg")), 32, 24));
    makePhotos(QStringLiteral("c"), 1);
    QVERIFY(runImport());
    QVERIFY(m_prompter->boxes.empty());
    QStringList names;
    for (const QJsonValue &v : entries(QStringLiteral("2019-01-22")))
        names << v.toObject().value(QStringLiteral("file_name")).toString() + QLatin1Char('=')
                     + v.toObject().value(QStringLiteral("src_file_name")).toString();
    // The source names of the two old copies are not known any more, so each is listed under its
    // own file name. They come first and hold 0 and 1, which leaves 2 for the new photo.
    QCOMPARE(names, (QStringList{QStringLiteral("0.jpg=0.jpg"), QStringLiteral("1.jpg=1.jpg"),
                                 QStringLiteral("2.jpg=c0.jpg")}));
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    QCOMPARE(int(listed.size()), 3);
    QVERIFY(m_prompter->boxes.empty());
}

void tst_PictureImportJob::entryNamingAFileOutsideIsNoDuplicate()
{
    // The entry matches the photo by source name and time, and names a file two folders up.
    makePhotos(QStringLiteral("a"), 1);
    QVERIFY(makePath(zoo()));
    // The file really exists, so the entry cannot be turned down for a missing file. What must
    // count is that its name leads out of the picture folder.
    QVERIFY(PhotoFixture::saveJpeg(joinPath(lib(), QStringLiteral("secret.jpg")), 32, 24));
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("../../secret.jpg"), QStringLiteral("a0.jpg"),
                         QStringLiteral("2019-01-22 10:00:00")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    QVERIFY(writeZooIndex(zoo(), index));
    std::vector<image_time_info> groups;
    QVERIFY(runImport(nullptr, &groups));
    // The photo was stored as new. Had the entry been accepted, the import would have skipped it
    // as a duplicate and the group would name the file outside.
    QCOMPARE(groups[0].file_list[0].file_name, joinPath(zoo(), QStringLiteral("0.jpg")));
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib(), QStringLiteral("2019-01-22")), listed);
    // The old entry is not listed either, so the program shows nothing from outside the folder.
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(listed[0].src_file_name, QStringLiteral("a0.jpg"));
}

void tst_PictureImportJob::damagedIndexIsToldOncePerRun()
{
    // Photos added one by one to a time point become one group each.
    QVERIFY(makePath(zoo()));
    QVERIFY(writeFileBytes(zooIndexPath(zoo()), QByteArray(48, 'z')));
    makePhotos(QStringLiteral("a"), 3);
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    QCOMPARE(int(groups.size()), 1);
    std::vector<image_time_info> single;
    // Turns the one group of three photos into three groups of one, with the same folder each
    // time, so the job meets the damaged index three times in one run.
    for (const image_file_info &photo : groups[0].file_list) {
        image_time_info group = groups[0];
        group.file_list = {photo};
        single.push_back(group);
    }
    pictureImportJob job(lib(), single);
    QVERIFY(job.run(*m_context));
    // One message for the three groups. The job has to remember within a run which index it has
    // already told of.
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("解析图片库配置文件失败!")});
    // The message is shown once, but each photo is listed as failed, so the caller knows what was
    // not imported.
    QCOMPARE(int(job.result().failed.size()), 3);
    QVERIFY(listImageFileNames(zoo()).isEmpty());
}

void tst_PictureImportJob::storedPhotosComeWithThumbnailsOfTheirCopies_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("4 threads") << 4;
}

void tst_PictureImportJob::storedPhotosComeWithThumbnailsOfTheirCopies()
{
    QFETCH(int, threads);
    makePhotos(QStringLiteral("a"), 7);
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("b.jpg")), 90, 30));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("b.jpg")), QStringLiteral("2019:03:01 10:00:00")));
    // Works from the bytes it is handed and gives the same picture for the same bytes, so the test
    // can call it again later and compare. It is called on the pool's threads and touches nothing
    // shared.
    auto thumbnailer = [](const QByteArray &jpeg) { return QImage::fromData(jpeg, "JPEG").scaled(16, 12); };
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    QStringList starts;
    // Called as a time point begins. What it returns is used for the photos of that group, and the
    // recorded names show that it is asked once for each of the two.
    job.setGroupStart([&starts, &thumbnailer](const image_time_info &group, jobContext &) -> pictureImportJob::Thumbnailer {
        starts << group.dir_name;
        return thumbnailer;
    });
    std::vector<std::pair<QString, QImage>> stored;
    job.setStored([&stored](const image_time_info &, image_file_info &photo, const QImage &thumbnail, jobContext &) {
        stored.emplace_back(photo.file_name, thumbnail);
    });
    PixelPool::setThreadCount(threads);
    const bool ran = job.run(*m_context);
    // Set back before the checks, because a failing one would leave the function at once.
    PixelPool::setThreadCount(0);
    QVERIFY(ran);
    QCOMPARE(starts, (QStringList{QStringLiteral("2019-01-22"), QStringLiteral("2019-03-01")}));
    QCOMPARE(int(stored.size()), 8);
    for (const auto &photo : stored) {
        QByteArray bytes;
        QVERIFY(readFileBytes(photo.first, bytes));
        QVERIFY(!photo.second.isNull());
        // The thumbnail equals the one made from the bytes of the stored file. It was made of the
        // copy and not of the source, and it came with its own photo although several threads were
        // at work.
        QCOMPARE(photo.second, thumbnailer(bytes));
    }
    // Without a thumbnailer the photos come without one.
    removeDir(lib());
    // The library was removed just above. Otherwise the eight photos would be duplicates and would
    // not be stored again.
    pictureImportJob plain(lib(), groups);
    int nulls = 0;
    plain.setStored([&nulls](const image_time_info &, image_file_info &, const QImage &thumbnail, jobContext &) {
        // A null image is what the callback gets when no group start was set. Counting to 8 shows
        // that it was still called for each photo.
        nulls += thumbnail.isNull() ? 1 : 0;
    });
    QVERIFY(plain.run(*m_context));
    QCOMPARE(nulls, 8);
}

void tst_PictureImportJob::unwritableCopyIsLeftToTheCaller()
{
    // Copies larger than the cap below, indexes smaller: every copy fails to be written.
    for (int i = 0; i < 3; ++i) {
        const QString path = src(QStringLiteral("c%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(path, 640, 480));
        // The photos have no EXIF, so the file time gives them one day, and the seconds keep them
        // apart.
        QVERIFY(PhotoFixture::setModified(path, QDateTime(QDate(2019, 1, 22), QTime(9, 0, i))));
    }
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    {
        // Covers the run alone, so that the checks afterwards work without the cap.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        QVERIFY(job.run(*m_context));
    }
    QVERIFY(m_prompter->boxes.empty());
    QVERIFY(job.result().stored.empty());
    QCOMPARE(int(job.result().failed.size()), 3);
    for (const pictureImportResult::Failure &failure : job.result().failed) {
        QCOMPARE(failure.timePoint, joinPath(lib(), QStringLiteral("2019-01-22")));
        QVERIFY(!failure.told);
        // "Unknown error" is the text Qt gives when no error was set. The reason must be the one
        // from the failed write, which a caller can show.
        QVERIFY2(!failure.reason.isEmpty() && failure.reason != QStringLiteral("Unknown error"),
                 qPrintable(failure.reason));
    }
    QVERIFY(listImageFileNames(zoo()).isEmpty());
    // No copy was stored, so no entry may speak of one.
    QVERIFY(entries(QStringLiteral("2019-01-22")).isEmpty());
}

void tst_PictureImportJob::waitingForThePoolRunsIdle()
{
    makePhotos(QStringLiteral("a"), 2);
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    // The pool's work is done only once the waiting thread has run idle a few times (given up after a minute,
    // so that a job that never runs idle fails instead of hanging).
    std::atomic<int> idles{0};
    jobContext context([&idles]() { ++idles; });
    job.setGroupStart([&idles](const image_time_info &, jobContext &) -> pictureImportJob::Thumbnailer {
        // Runs on a pool thread and holds back its result until three turns have passed. If the
        // job waited for the pool without turning, the count would stand still and the check at
        // the end would fail after the minute.
        return [&idles](const QByteArray &jpeg) {
            QElapsedTimer waited;
            waited.start();
            while (idles.load() < 3 && waited.elapsed() < 60000)
                QThread::msleep(1);
            return QImage::fromData(jpeg, "JPEG");
        };
    });
    int stored = 0;
    job.setStored([&stored](const image_time_info &, image_file_info &, const QImage &, jobContext &) { ++stored; });
    PixelPool::setThreadCount(2);
    const bool ran = job.run(context);
    PixelPool::setThreadCount(0);
    QVERIFY(ran);
    QCOMPARE(stored, 2);
    QVERIFY(idles.load() >= 3);
}

// One progress step a photo, each with a turn, all on the calling thread; the photos' folders, indexes and
// copies are written on the disk lane, a batch of photos a step.
void tst_PictureImportJob::everyStepTurnsOnTheCallingThread()
{
    makePhotos(QStringLiteral("a"), 5);
    // A second day, so that the counts below take in the work that comes once for each group.
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("b.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("b.jpg")), QStringLiteral("2019:03:01 10:00:00")));
    ProgressLog log;
    int turnsInStored = 0;
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    // A whole-file write the caller makes without the context never turns, job or not.
    job.setStored([this, &turnsInStored](const image_time_info &, image_file_info &, const QImage &, jobContext &) {
        // The difference before and after the write is the turns made during it. The write is long
        // enough, at 300,000 bytes, to go in several pieces.
        const int before = m_turns;
        QVERIFY(writeFileBytes(joinPath(m_dir->path(), QStringLiteral("note.txt")), QByteArray(300000, 'n')));
        turnsInStored += m_turns - before;
    });
    m_context->setProgress([&log](int value, int maximum, const QString &) {
        log.values.push_back(value);
        log.maximum = maximum;
    });
    QVERIFY(job.run(*m_context));
    QCOMPARE(int(job.result().stored.size()), 6);
    // Six photos: 1 at the start, 2 to 7 for the photos and 8 at the end.
    QCOMPARE(log.values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A turn for each step and for each group's photos prepared at least; the waits turn besides.
    QVERIFY2(m_turns >= 8 + 2, qPrintable(QString::number(m_turns)));
    QCOMPARE(turnsInStored, 0);
    // The library folder, each group's index read and duplicates, a store for each group at least.
    QVERIFY2(m_context->diskSteps() >= 1 + 2 * 2 + 2, qPrintable(QString::number(m_context->diskSteps())));
    QVERIFY(!m_turnedElsewhere);
}

// The index of a time point is read on the disk lane: while the read waits (a named pipe that the caller's idle
// fills only after a few turns), the caller goes on turning. A job that read it on the calling thread would wait
// there until the watchdog fills the pipe after a minute, with no turn between.
void tst_PictureImportJob::indexIsReadOnTheLaneWhileTheCallerTurns()
{
    makePhotos(QStringLiteral("a"), 2);
    // The index the pipe delivers: one entry of an earlier photo, whose file is there.
    const QString scratch = joinPath(m_dir->path(), QStringLiteral("scratch"));
    QVERIFY(makePath(scratch));
    // Written by the program's own function into another folder, so that the pipe can later
    // deliver a correct enciphered index byte for byte.
    QVERIFY(writeZooIndex(scratch, QJsonObject{{QStringLiteral("img_list"),
                                                QJsonArray{zooEntry(QStringLiteral("0.jpg"), QStringLiteral("old.jpg"),
                                                                    QStringLiteral("2019-01-22 09:00:00"))}},
                                               {QStringLiteral("version"), 1}}));
    QByteArray indexBytes;
    QVERIFY(readFileBytes(zooIndexPath(scratch), indexBytes));
    QVERIFY(makePath(zoo()));
    // The file that the index names. Without it the entry would be dropped as stale and could not
    // show that the index was read.
    QVERIFY(PhotoFixture::saveJpeg(joinPath(zoo(), QStringLiteral("0.jpg")), 64, 48));
    const QByteArray pipe = QFile::encodeName(zooIndexPath(zoo()));
    // A pipe in place of the index file: opening it for reading blocks until someone opens it for
    // writing. Reading the index thus takes as long as the test wants.
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);

    // filled tells that the index was delivered or is no longer needed, and filledByTurn that a
    // turn did it. They are apart because the watchdog also sets the first one.
    std::atomic<bool> filled{false};
    std::atomic<bool> filledByTurn{false};
    // Opens the pipe, writes the index in one piece and closes it, which is how the reader learns
    // the end. With O_NONBLOCK the open fails while there is no reader, and the next turn tries
    // again; with 0 it waits for one.
    const auto fill = [&](int flags) {
        const int fd = ::open(pipe.constData(), O_WRONLY | flags);
        if (fd < 0)
            return false;
        const bool whole = ::write(fd, indexBytes.constData(), size_t(indexBytes.size())) == indexBytes.size();
        ::close(fd);
        return whole;
    };
    int turns = 0;
    jobContext context([&]() {
        // A reader is waiting on the pipe once the lane has opened it: only then does a non-blocking open work.
        if (++turns >= 3 && !filled.load() && fill(O_NONBLOCK)) {
            filledByTurn = true;
            filled = true;
        }
    });
    std::thread watchdog([&]() {
        QElapsedTimer waited;
        waited.start();
        while (!filled.load() && waited.elapsed() < 60000)
            QThread::msleep(5);
        // exchange makes sure that the watchdog does not write when a turn has already done so.
        // Its purpose is to let a blocked job come to an end, so that the test fails instead of
        // hanging.
        if (!filled.exchange(true))
            fill(0);
    });
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    const bool ran = job.run(context);
    // Tells the watchdog to end without writing, in case nobody has filled the pipe by now.
    filled = true;
    // Joined before the first check: a failing check returns, and destroying a thread that was not
    // joined ends the whole program.
    watchdog.join();
    QVERIFY(ran);
    QVERIFY(filledByTurn.load());
    // The index read through the pipe was kept: the earlier photo and the two new ones.
    QCOMPARE(int(job.result().stored.size()), 2);
    // One entry from the pipe and the two new photos. An index taken as empty would give two.
    QCOMPARE(entries(QStringLiteral("2019-01-22")).size(), 3);
    QCOMPARE(entries(QStringLiteral("2019-01-22")).at(0).toObject().value(QStringLiteral("src_file_name")).toString(),
             QStringLiteral("old.jpg"));
}

// A stop asked from a turn takes effect before the next photo that is not yet being written: what was stored is
// listed, nothing else is written, and the next time point is not begun.
void tst_PictureImportJob::stopLeavesTheIndexWhole()
{
    makePhotos(QStringLiteral("s"), 8);
    // A second time point behind the first, which must not be begun once the stop was asked for.
    for (int i = 0; i < 3; ++i) {
        const QString path = src(QStringLiteral("t%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(path, 64, 48));
        QVERIFY(PhotoFixture::setExif(path, QStringLiteral("2019:03:01 10:00:0%1").arg(i)));
    }
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    QCOMPARE(int(groups.size()), 2);
    pictureImportJob job(lib(), groups);
    int stored = 0;
    job.setStored([&stored](const image_time_info &, image_file_info &, const QImage &, jobContext &context) {
        if (++stored == 3)
            context.requestStop();
    });
    // A stopped run is no failed run: it returns true, and the result says that it was stopped.
    QVERIFY(job.run(*m_context));
    QVERIFY(job.result().stopped);
    const int kept = int(job.result().stored.size());
    // Three at least, as the stop comes from the third callback. More are allowed, up to the eight
    // of this day, because photos already being written with the third are finished.
    QVERIFY2(kept >= 3 && kept <= 8, qPrintable(QString::number(kept)));
    QCOMPARE(stored, kept);
    // Photos that were not reached are no failures and must not appear in a notice.
    QVERIFY(job.result().failed.empty());
    QCOMPARE(entries(QStringLiteral("2019-01-22")).size(), kept);
    QCOMPARE(listImageFileNames(zoo()).size(), kept);
    // Not even the folder of the second day was made.
    QVERIFY(!pathExists(joinPath(lib(), QStringLiteral("2019-03-01"))));
}

// While the lane is held by another step, the photos prepared meanwhile wait and then go in one step: one
// index write and one sync for all of them rather than two a photo. The holding step lets go only once the last
// photo was taken, so that nothing here depends on timing.
void tst_PictureImportJob::photosPreparedWhileTheLaneIsBusyAreWrittenTogether()
{
    const int count = 10;
    makePhotos(QStringLiteral("b"), count);
    std::vector<image_time_info> groups;
    collectPictureGroups(lib(), m_src, groups);
    pictureImportJob job(lib(), groups);
    // Written on the calling thread and read by the holding step on the disk lane, hence atomic.
    std::atomic<int> progress{0};
    std::atomic<bool> held{false};
    m_context->setProgress([&progress](int value, int, const QString &) { progress = value; });
    std::vector<QString> order;
    job.setStored([&](const image_time_info &, image_file_info &photo, const QImage &, jobContext &context) {
        order.push_back(photo.src_file_name);
        // exchange returns the former value, so the first stored photo goes on to take the lane
        // and the later ones return here.
        if (held.exchange(true))
            return;
        // Held until the last photo's step was reported, or a minute.
        (void)context.startOnDisk<bool>([&progress]() {
            QElapsedTimer waited;
            waited.start();
            // Photo k, counted from 1, is reported as step k + 1, so the tenth gives 11 = count +
            // 1. The step is reported when the photo is taken, not when it is written, or this
            // wait would hold up what it waits for.
            while (progress.load() < count + 1 && waited.elapsed() < 60000)
                QThread::msleep(1);
            return true;
        });
    });
    PixelPool::setThreadCount(2);
    QVERIFY(job.run(*m_context));
    QCOMPARE(int(job.result().stored.size()), count);
    // The library folder, the index read and its duplicates, the first photo, the hold, the photo posted
    // before the hold was seen, and the other eight together.
    QVERIFY2(m_context->diskSteps() <= 1 + 2 + 1 + 1 + 1 + 1, qPrintable(QString::number(m_context->diskSteps())));
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("b%1.jpg").arg(i);
    // Writing in batches must not change the order in which the caller hears of the photos.
    QCOMPARE(QStringList(order.begin(), order.end()), expected);
    // Each copy under the number its entry names, in photo order.
    const QJsonArray list = entries(QStringLiteral("2019-01-22"));
    QCOMPARE(list.size(), count);
    // Entry i names file i.jpg and source b followed by i: a mix-up within the batch, where nine
    // copies share two steps, would show here.
    for (int i = 0; i < count; ++i) {
        const QJsonObject entry = list.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("file_name")).toString(), QStringLiteral("%1.jpg").arg(i));
        QCOMPARE(entry.value(QStringLiteral("src_file_name")).toString(), expected.at(i));
        QVERIFY(pathExists(joinPath(zoo(), QStringLiteral("%1.jpg").arg(i))));
    }
    QCOMPARE(listImageFileNames(zoo()).size(), count);
}

void tst_PictureImportJob::groupingTurnsAfterEveryPhoto()
{
    makePhotos(QStringLiteral("a"), 4);
    QVERIFY(PhotoFixture::saveJpeg(src(QStringLiteral("b.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(src(QStringLiteral("b.jpg")), QStringLiteral("2019:03:01 10:00:00")));
    std::vector<image_time_info> groups;
    int turns = 0;
    // The last argument is called once after each photo, so 4 + 1 photos give 5 turns. The other
    // tests leave it out, and grouping then runs without turning.
    collectPictureGroups(lib(), m_src, groups, [&turns]() { ++turns; });
    QCOMPARE(turns, 5);
    QCOMPARE(int(groups.size()), 2);
    QCOMPARE(int(groups[0].file_list.size()), 4);
}

namespace {

// The child of importKilledHalfWayKeepsTheIndexWhole: imports and waits after the fifth stored photo.
int runImportChild()
{
    // The application keeps a reference to argc and uses argv later, so both are locals that live
    // until this function returns.
    int argc = 1;
    char name[] = "tst_pictureimportjob";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    CoreTestApp services;
    g_app = &services;
    // The same keys as in the parent, which reads the index that this process leaves behind.
    PhotoFixture::setFileKeys();
    RecordingMessages messages;
    const QString lib = qEnvironmentVariable("VEXILO_IMPORT_CHILD_LIB");
    std::vector<image_time_info> groups;
    collectPictureGroups(lib, qEnvironmentVariable("VEXILO_IMPORT_CHILD_SRC"), groups);
    pictureImportJob job(lib, groups);
    int stored = 0;
    // Called for photos that are already stored and listed, so stopping in the fifth call leaves
    // an index with at least five.
    job.setStored([&stored](const image_time_info &, image_file_info &, const QImage &, jobContext &) {
        if (++stored < 5)
            return;
        std::printf("stored 5\n");
        // Standard output to a pipe is buffered in blocks. Without the flush the parent would wait
        // for a line that stays in this process.
        std::fflush(stdout);
        // pause returns when a signal was handled, so it is called again. The process stays inside
        // the job until the parent kills it.
        for (;;)
            pause();
    });
    // Turning as the program does: the copies are written on the disk lane.
    jobContext context([]() {});
    job.run(context);
    // Reached just when fewer than five photos were stored. The parent then does not find its line
    // and fails.
    return 0;
}

} // namespace

// The child's variable is looked at before the fixture starts, since the child must do the import
// and run no tests. The parent gives it to the child's environment alone, so its own run goes on
// to the tests.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VEXILO_IMPORT_CHILD_LIB"))
        return runImportChild();
    return CoreFixture::runTest<tst_PictureImportJob, QGuiApplication>(argc, argv);
}

#include "tst_pictureimportjob.moc"
