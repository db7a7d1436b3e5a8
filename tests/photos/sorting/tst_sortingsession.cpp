// The sorting session without a window or a server: the run over a patient's time points with a fake
// classifier and a table of replies, the stored state read back, the progress and message order, the saved
// views and the slide images made from a table of cells.
#include "photos/sorting/sortingsession.h"

#include "common/coretestapp.h"
#include "common/filesizelimit.h"
#include "common/teststartup.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/sortingclassifier.h"
#include "shell/jobcontext.h"
#include "shell/coremessages.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/pixelpool.h"
#include "slideshow/pptalignfile.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <map>
#include <memory>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Saves as the sorting page does: in a context whose turns let the events through; progress, when given,
// gets each step's value and maximum.
bool saveTurning(sortingSession &session, const QString &lib, bool all,
                 const std::function<void(int value, int maximum)> &progress = {})
{
    // The first callback is the turn the save takes while it works, here one pass over the pending
    // events. The second is the progress report; its text argument is left unnamed because the
    // tests look at value and maximum alone.
    jobContext context([]() { QCoreApplication::processEvents(); },
                       [&progress](int value, int maximum, const QString &) {
                           // The default argument is an empty std::function, and calling one
                           // throws std::bad_function_call, so a save started without a progress
                           // callback depends on this test.
                           if (progress)
                               progress(value, maximum);
                       });
    return session.saveResults(lib, all, context);
}


// Replies the test hands out, one per request, in order; the last one repeats.
class fakeClassifier : public sortingClassifier
{
public:
    // The members are filled by position, as in reply{-1, QByteArray(), text}, so their order
    // matters to the tests. A reply{} left as it is means result 0 with no bytes, which the
    // session is expected to treat as a failed time point.
    struct reply
    {
        int result = 0;
        QByteArray bytes;
        QString errorText;
    };

    // The number of requests so far picks the reply: with two replies the first request gets index
    // 0, the second index 1, and the third min(3, 2) - 1 = 1 again. At least one reply has to be
    // set, or the index would be -1.
    int predictImages(const std::vector<align_file_info> &items, QByteArray &out, QString &errorText) override
    {
        QStringList paths;
        for (const align_file_info &item : items)
            paths << item.file_path;
        // Recorded before the reply is looked up, so that the count is at least 1 and the first
        // index is 0. The paths also let a test check which photographs were sent, and in what
        // order.
        requests << paths;
        const reply &r = replies.at(std::min(requests.size(), replies.size()) - 1);
        out = r.bytes;
        errorText = r.errorText;
        return r.result;
    }

    // The position in this list follows from the size of requests. A test that sets new replies
    // for a second run clears requests too, otherwise the first new replies would be skipped.
    QList<reply> replies;
    QList<QStringList> requests;
};

// The reply text enciphered with key pair 2, as the server sends it.
QByteArray serverReply(const QByteArray &text)
{
    // AES in CBC mode works on whole blocks of 16 bytes, so the text is padded before it is
    // enciphered. Pair 2 is for replies; the state files are read back with pair 1 in
    // opensslDecipher.
    const CipherKeyPair pair = fileKeyPair(2);
    return aesCbcEncrypt128(zeroPad16(text), pair.key, pair.iv);
}

// Photograph 0.jpg as the front smile view, 1.jpg as the profile seen turned by 90 degrees.
QByteArray goodReplyText()
{
    // Both photographs share these 46 numbers, 10 to 55. runOverReplies counts them after the
    // session has parsed the reply, and secondRunReadsTheState compares them one by one after they
    // have been stored and read back.
    QJsonArray points;
    for (int i = 0; i < 46; ++i)
        points.append(10 + i);
    // The name in "image_name" ties an entry to a photograph that was sent. Tests with one
    // photograph per time point use this same reply and expect groups of one file, so the entry
    // for 1.jpg adds nothing there.
    QJsonObject smile{{QStringLiteral("image_name"), QStringLiteral("0.jpg")},
                      {QStringLiteral("class"), QStringLiteral("正面微笑")},
                      {QStringLiteral("rotate"), 0},
                      {QStringLiteral("pt"), points}};
    // A "rotate" other than 0 makes the session change the photograph on disk: this entry is what
    // turns 1.jpg from 80 x 60 into 60 x 80 and causes the photosTurned signal.
    QJsonObject profile{{QStringLiteral("image_name"), QStringLiteral("1.jpg")},
                        {QStringLiteral("class"), QStringLiteral("侧面")},
                        {QStringLiteral("rotate"), 90},
                        {QStringLiteral("pt"), points}};
    // The rows of runOverReplies_data break this form one piece at a time: the JSON cut short,
    // "res_list" left out, the cipher text cut.
    QJsonObject o{{QStringLiteral("version"), 1}, {QStringLiteral("res_list"), QJsonArray{smile, profile}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A picture with a dark top-left block, so that a turn can be told; its folder is made.
bool saveJpeg(const QString &path, int width, int height)
{
    // A folder that cannot be made ends the call with false, as a failing save does, so callers
    // need one check for both.
    if (!makePath(QFileInfo(path).absolutePath()))
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(220, 220, 220));
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the image is saved. For an 80 x 60 picture the dark block covers 40 x 30 pixels.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::black);
    return image.save(path, "JPG", 95);
}

// The file deciphered by the openssl command line under key pair 1, cut at the first zero byte.
QByteArray opensslDecipher(const QString &path)
{
    // The file is read by another program than the one that wrote it, so a mistake made alike in
    // the session's enciphering and deciphering would still show. A failure of any kind gives
    // empty bytes, which the caller's JSON parse then reports as an error.
    const CipherKeyPair pair = fileKeyPair(1);
    QProcess p;
    // The option -nopad keeps openssl from looking for its own padding at the end of the last
    // block, which would make it refuse a file filled up with zero bytes. Key and initial vector
    // are passed as hexadecimal text, as -K and -iv expect.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"),
             QStringLiteral("-K"), QString::fromLatin1(pair.key.toHex()), QStringLiteral("-iv"),
             QString::fromLatin1(pair.iv.toHex()),
             QStringLiteral("-in"), path});
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without the openssl command ends here, as does a run of more than 30 seconds.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    // JSON text holds no zero byte, so the first one marks where the padding begins; what follows
    // would make the parse fail.
    return cutAtFirstZero(p.readAllStandardOutput());
}

// A picture in two colours, left half and right half, so that a mirror can be told; its folder is made.
QString savePicture(const QString &path, int width, int height, const QColor &left, const QColor &right)
{
    // The result is not looked at here: if the folder is not there, the save below fails and the
    // function returns an empty path.
    makePath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(left);
    // The right part takes the rest of the width, so an odd width leaves no column unpainted: of 5
    // columns the left part gets 2 and the right one 3.
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, right);
    // Returning the path lets a test write the picture in the same expression that describes its
    // cell. An empty string means that the picture was not written.
    return image.save(path, "JPG", 95) ? path : QString();
}

// A file that cannot be opened gives the same empty bytes as an empty file. Where two such results
// are compared, two absent files would pass as equal, so a test has to check apart that the file
// is there or has content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below dir, as paths relative to it, sorted.
QStringList filesBelow(const QString &dir)
{
    // QDirIterator promises no order, so the list is sorted before tests compare it. The order is
    // by character code, which puts 上颌牙列 before 侧面 and 侧面 before 正面. Hidden files are left out, as
    // the filter does not ask for them.
    QStringList out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A view that shows its groups from tables: the cells to save and the slide pages, by group.
class tableView : public sortingSession::view
{
public:
    // The address of the record is the key, so the answer belongs to that very group and not to
    // another one with the same date. A group without an entry returns false and leaves out
    // untouched; the tests use this for a group that has no page.
    bool resultCells(const align_group_info &group, std::vector<sorting_view_cell> &out) const override
    {
        const auto it = cells.find(&group);
        if (it == cells.end())
            return false;
        out = it->second;
        return true;
    }
    // Works as resultCells does, from the other table. False means that the group has no template
    // page, and makeSlides is then expected to make no slide for it.
    bool slidePage(const align_group_info &group, slide_page_info &page) override
    {
        const auto it = pages.find(&group);
        if (it == pages.end())
            return false;
        page = it->second;
        return true;
    }
    // Keeps one line per call, folder name, head file and tooth file. A group without a tooth
    // slide leaves the last field empty, as in "2019-03-05|2019-03-05_head.jpg|".
    void showSlides(align_group_info &group, const QString &head, const QString &tooth) override
    {
        shown << alignGroupDirName(group) + QLatin1Char('|') + fileNameOf(head) + QLatin1Char('|') + fileNameOf(tooth);
    }

    // The tables hold copies that a test may change between calls; saveWritesTheHeldCells empties
    // this one after the session has taken the cells over, to show that it is not asked again.
    std::map<const align_group_info *, std::vector<sorting_view_cell>> cells;
    std::map<const align_group_info *, slide_page_info> pages;
    QStringList shown;
};

// Builds a cell with everything a save needs. An empty text still carries a font and a colour but
// must leave the picture unmarked: writesFailingMidSaveAreListed compares such a view with one
// saved under a default cellWatermark and expects the same bytes.
sorting_view_cell viewCell(int index, const QString &viewName, const QString &picture, const QRectF &bbox,
                           bool selected, const QString &text)
{
    sorting_view_cell cell;
    cell.index = index;
    cell.selected = selected;
    cell.viewName = viewName;
    cell.picturePath = picture;
    cell.values.bbox1 = bbox;
    // The table in labelEditReachesEveryHeldCell_data repeats this font, size, colour and angle as
    // its starting point, so a change here has to be made there too.
    cell.mark = cellWatermark{text, QStringLiteral("DejaVu Sans"), 24, QColor(255, 0, 0, 100), 30};
    // The width is part of what decides the saved bytes. Tests that save a view on its own for
    // comparison pass the cell's width, or the same 300 written out, to saveCellView.
    cell.viewWidth = 300;
    return cell;
}

// Leaves out the flags: a test that wants a mirrored or painted view sets flipHor, usePainted or
// painted on the element after adding it to the page.
slide_view_info slideView(const QString &viewName, const QString &picture, const QRectF &bbox)
{
    slide_view_info view;
    view.viewName = viewName;
    view.picturePath = picture;
    view.values.bbox1 = bbox;
    return view;
}

// A time point of that day (and template) added to session.
align_group_info *addDay(sortingSession &session, const QString &day, int mouldType = 0)
{
    // The session takes over the record, and the pointer returned stays good until the group is
    // removed or the session is cleared. The suffix stays empty, so the group's folder is named by
    // the day alone.
    auto g = std::make_unique<align_group_info>();
    g->time_name = day;
    g->mould_type = mouldType;
    return session.addGroup(std::move(g));
}

// Two time points of views from pictures a and b, some with a watermark, by day.
std::map<QString, std::vector<sorting_view_cell>> twoDaysOfViews(const QString &a, const QString &b)
{
    // Three views on the first day and two on the second, five in all, which
    // saveTurnsTheEventLoopForEveryView counts. A std::map goes through its keys in order, so the
    // callers add the days to the session by date.
    return {
        {QStringLiteral("2019-01-22"),
         {viewCell(0, QStringLiteral("正面"), a, QRectF(10, 10, 500, 300), true, QStringLiteral("VX")),
          viewCell(1, QStringLiteral("侧面"), b, QRectF(0, 0, 400, 600), true, QString()),
          viewCell(2, QStringLiteral("正面微笑"), a, QRectF(100, 50, 300, 300), true, QStringLiteral("VEXILO"))}},
        {QStringLiteral("2019-03-05"),
         {viewCell(0, QStringLiteral("正面"), b, QRectF(20, 30, 300, 400), true, QString()),
          viewCell(1, QStringLiteral("侧面"), a, QRectF(0, 0, 600, 400), true, QStringLiteral("B"))}},
    };
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, after the unnamed
// namespace has closed. Without it cellWatermark could not be the type of a test data column, as
// labelEditReachesEveryHeldCell needs.
Q_DECLARE_METATYPE(cellWatermark)

class tst_sortingSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around each data row too, not just around each function,
    // so every row starts with an empty temporary folder and no recorded messages.
    void init();
    void cleanup();

    void runOverReplies_data();
    void runOverReplies();
    void secondRunReadsTheState();
    void progressAndSignalsInOrder();
    void damagedCustomStateIsSaidOnceAndKept();
    void networkErrorIsSaidOncePerRun();
    void timeOutEndsTheRequestsOfTheRun_data();
    void timeOutEndsTheRequestsOfTheRun();
    void runAgainSortsOnlyTheTimePointsLeftOut();
    void removingAGroupDropsIt();
    void deleteResultsKeepsThePhotographs();
    void deleteCustomGroup_data();
    void deleteCustomGroup();
    void modifiedIsSaidOnEverySet();
    void editsAreKeptAndMarkUnsaved_data();
    void editsAreKeptAndMarkUnsaved();
    void groupsLeavingTakeTheirEdits();
    void saveResults_data();
    void saveResults();
    void saveResultsWithoutResultFolder();
    void saveResultsUnderFileSizeLimitKeepsTheFlag();
    void savedBytesAtAnyPoolSize();
    void saveWritesTheHeldCells();
    void labelEditReachesEveryHeldCell_data();
    void labelEditReachesEveryHeldCell();
    void storedLabelIsHeldWithoutAPanel();
    void removedPictureIsLeftOut();
    void saveTurnsTheEventLoopForEveryView_data();
    void saveTurnsTheEventLoopForEveryView();
    void saveWritesOnTheDiskLaneTurningOnlyThroughItsContext();
    void savedFilesComeIntoPlaceInTheirOrder_data();
    void savedFilesComeIntoPlaceInTheirOrder();
    void writesFailingMidSaveAreListed_data();
    void writesFailingMidSaveAreListed();
    void slidesFromCellData();
    void slidesFailures_data();
    void slidesFailures();

private:
    // A library with time points of the given photo counts (photos 0.jpg ...).
    QString makeLibrary(const QList<QPair<QString, int>> &points)
    {
        // The photographs enter through the program's own import job, so folders, numbering and
        // index are those the session meets in use. A source p0.jpg becomes 0.jpg in the library,
        // and its old name is kept as src_file_name.
        const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
        for (const auto &point : points) {
            // The sources lie beside the library, not in it, because a run goes through the
            // library's folders and would count this one as well.
            const QString src = joinPath(m_dir->path(), QStringLiteral("src-") + point.first);
            makePath(src);
            image_time_info group;
            group.lib_dir = lib;
            group.dir_name = point.first;
            for (int i = 0; i < point.second; ++i) {
                image_file_info photo;
                photo.file_name = joinPath(src, QStringLiteral("p%1.jpg").arg(i));
                saveJpeg(photo.file_name, 80, 60);
                photo.src_file_name = fileNameOf(photo.file_name);
                // The two-digit field gives photo 1 the time 10:00:01, so the photographs of a
                // time point have times that rise with their numbers.
                photo.src_file_datetime = point.first + QStringLiteral(" 10:00:%1").arg(i, 2, 10, QLatin1Char('0'));
                group.file_list.push_back(photo);
            }
            // One job per time point, run in place with a context that has no callbacks, so the
            // photographs are in the library when makeLibrary returns.
            pictureImportJob job(lib, {group});
            jobContext quiet;
            job.run(quiet);
        }
        return lib;
    }
    static QString zooFile(const QString &lib, const QString &point, int n)
    {
        // n is the number the import gave the photograph within its time point, not a part of its
        // source name. Sorting turns pictures in place under this name.
        return joinPath(zooDirOf(joinPath(lib, point)), QStringLiteral("%1.jpg").arg(n));
    }
    static QStringList groupNames(const sortingSession &session)
    {
        // Writes each group as folder name and file count, such as "2019-01-22:2", in the
        // session's order, so that one comparison checks which groups there are, their order and
        // their sizes.
        QStringList names;
        for (const auto &g : session.groups())
            names << alignGroupDirName(*g) + QLatin1Char(':') + QString::number(g->file_list.size());
        return names;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by value for the whole run of the class, so the keys set in initTestCase() stay in
    // force for the data functions and all the tests.
    CoreTestApp m_services;
    std::unique_ptr<RecordingMessages> m_messages;
};

void tst_sortingSession::initTestCase()
{
    // Distinct pairs, so that a reply deciphered with the wrong one does not parse (the data tables encipher
    // with them).
    for (int i = 0; i < 16; ++i) {
        // AES-128 takes 16 bytes of key and 16 of initial vector. The four ranges do not overlap:
        // the key of pair 1 runs from 0x30 to 0x3F, that of pair 2 from 0x50 to 0x5F.
        m_services.m_fileKey[i] = static_cast<unsigned char>(0x30 + i);
        m_services.m_fileIv[i] = static_cast<unsigned char>(0xA0 + i);
        m_services.m_fileKey2[i] = static_cast<unsigned char>(0x50 + i);
        m_services.m_fileIv2[i] = static_cast<unsigned char>(0x70 + i);
    }
}

void tst_sortingSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure in init() makes QtTest pass over the test function, so no test runs against a
    // folder that was not made.
    QVERIFY(m_dir->isValid());
    m_messages = std::make_unique<RecordingMessages>();
}

void tst_sortingSession::cleanup()
{
    // Runs after a failed test as well, so messages recorded by one test cannot be counted in the
    // next.
    m_messages.reset();
    m_dir.reset();
}

// In the rows with result 0 the server did answer, so the session has to tell a bad reply from a
// good one by its bytes. In the others the result decides, and the error text is what may be shown
// to the user.
void tst_sortingSession::runOverReplies_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("good reply") << 0 << serverReply(goodReplyText()) << QString() << true << QStringList();
    QTest::newRow("reply that is no JSON") << 0 << serverReply("{\"res_list\": [") << QString() << false
                                           << QStringList();
    QTest::newRow("reply without res_list") << 0 << serverReply("{\"version\": 1}") << QString() << false
                                            << QStringList();
    // 40 bytes are two blocks of 16 and half of a third, which CBC cannot decipher as a whole
    // number of blocks.
    QTest::newRow("reply of no whole block") << 0 << serverReply(goodReplyText()).left(40) << QString() << false
                                             << QStringList();
    // A result of 0 alone is not enough to count as sorted.
    QTest::newRow("empty reply") << 0 << QByteArray() << QString() << false << QStringList();
    QTest::newRow("network error") << -1 << QByteArray() << QStringLiteral("网络错误") << false
                                   << QStringList{QStringLiteral("网络错误")};
    // A server that did not answer in time is said as an unreachable one is.
    QTest::newRow("time-out") << -2 << QByteArray() << QStringLiteral("请确认网络是否正常") << false
                              << QStringList{QStringLiteral("请确认网络是否正常")};
    // Differs from the two rows above in saying nothing: the time point is left out and the run is
    // marked incomplete, without a message.
    QTest::newRow("refused upload") << -4 << QByteArray() << QString() << false << QStringList();
}

void tst_sortingSession::runOverReplies()
{
    QFETCH(int, result);
    QFETCH(QByteArray, reply);
    QFETCH(QString, errorText);
    QFETCH(bool, sorted);
    QFETCH(QStringList, messages);

    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 2}});
    const QString point = joinPath(lib, QStringLiteral("2019-01-22"));
    QByteArray turnedBefore;
    // The raw bytes are kept, not the decoded picture, so that even writing the same picture out
    // again would be noticed in the rows where nothing may change.
    QVERIFY(readFileBytes(zooFile(lib, QStringLiteral("2019-01-22"), 1), turnedBefore));

    fakeClassifier classifier;
    classifier.replies << fakeClassifier::reply{result, reply, errorText};
    sortingSession session;
    // The spy has to be connected before the run, since the signal is sent while the run is going
    // on.
    QSignalSpy turned(&session, &sortingSession::photosTurned);
    session.run(lib, &classifier, nullptr);

    // Both photographs of the time point go out in a single request, in the order of their
    // numbers.
    QCOMPARE(classifier.requests.size(), 1);
    QCOMPARE(classifier.requests[0], (QStringList{zooFile(lib, QStringLiteral("2019-01-22"), 0),
                                                  zooFile(lib, QStringLiteral("2019-01-22"), 1)}));
    QCOMPARE(m_messages->texts(), messages);
    // An incomplete run is one that left a time point out. It is the mirror of sorted here because
    // the library has just one time point.
    QCOMPARE(session.runIncomplete(), !sorted);
    QByteArray turnedAfter;
    QVERIFY(readFileBytes(zooFile(lib, QStringLiteral("2019-01-22"), 1), turnedAfter));
    if (!sorted) {
        // Nothing stored, nothing turned: the time point is asked again on the next run.
        QVERIFY(session.groups().empty());
        QVERIFY(!QFileInfo::exists(alignFilePath(point)));
        QCOMPARE(turnedAfter, turnedBefore);
        QCOMPARE(turned.count(), 0);
        return;
    }
    QCOMPARE(groupNames(session), QStringList{QStringLiteral("2019-01-22:2")});
    const align_group_info &group = *session.groups()[0];
    QCOMPARE(group.file_list[0].class_name, QStringLiteral("正面微笑"));
    // The reply knows the photograph as 0.jpg only; the source name comes from what the import
    // stored beside the photographs.
    QCOMPARE(group.file_list[0].src_file_name, QStringLiteral("p0.jpg"));
    QCOMPARE(int(group.file_list[0].predict_pts.size()), 46);
    QCOMPARE(group.file_list[1].rotate, 90);
    // Seen turned by 90: turned back, and said with the time point's name.
    QCOMPARE(QImage(zooFile(lib, QStringLiteral("2019-01-22"), 1)).size(), QSize(60, 80));
    QCOMPARE(QImage(zooFile(lib, QStringLiteral("2019-01-22"), 0)).size(), QSize(80, 60));
    // One signal carries the list of turned files, the library and the time point. 0.jpg, with
    // "rotate" 0, must not be in the list, as a view holding it would otherwise reload it for
    // nothing.
    QCOMPARE(turned.count(), 1);
    QCOMPARE(turned[0][0].toStringList(), QStringList{zooFile(lib, QStringLiteral("2019-01-22"), 1)});
    QCOMPARE(turned[0][1].toString(), lib);
    QCOMPARE(turned[0][2].toString(), QStringLiteral("2019-01-22"));

    // "image.align" as openssl reads it: the program's own form, no photo in a cell without a page.
    QJsonParseError error;
    // If openssl failed, the bytes are empty and the parse reports an error, so the comparison
    // below also guards against a file that could not be deciphered.
    const QJsonDocument doc = QJsonDocument::fromJson(opensslDecipher(alignFilePath(point)), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    // The default of -1 matters: without it a file lacking "mould_type" would read as 0 and pass.
    QCOMPARE(o.value(QStringLiteral("mould_type")).toInt(-1), 0);
    QCOMPARE(o.value(QStringLiteral("version")).toInt(), 1);
    const QJsonArray res = o.value(QStringLiteral("res_list")).toArray();
    QCOMPARE(res.size(), 2);
    QCOMPARE(res[1].toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("1.jpg"));
    QCOMPARE(res[1].toObject().value(QStringLiteral("class_name")).toString(), QStringLiteral("侧面"));
    QCOMPARE(res[1].toObject().value(QStringLiteral("src_file_name")).toString(), QStringLiteral("p1.jpg"));
    QCOMPARE(res[0].toObject().value(QStringLiteral("image_name1")).toString(), QStringLiteral("0"));
    const QJsonObject label = o.value(QStringLiteral("label_text")).toObject();
    QCOMPARE(label.value(QStringLiteral("fontFamily")).toString(), QStringLiteral("黑体"));
    QCOMPARE(label.value(QStringLiteral("fontSize")).toInt(), 26);
    // The fourth number is an opacity in per cent, not a value up to 255;
    // labelEditReachesEveryHeldCell compares the same place with alphaPercent.
    QCOMPARE(label.value(QStringLiteral("textColor")).toArray(), (QJsonArray{255, 0, 0, 40}));
    // toObject() gives an empty object for an absent key as well, so this holds whether the mark
    // text is stored empty or not stored.
    QCOMPARE(o.value(QStringLiteral("mark_text")).toObject(), QJsonObject());
}

void tst_sortingSession::secondRunReadsTheState()
{
    // Two time points, of which one gets its state stored and the other does not, so that the
    // second run has both cases to deal with in one library.
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 2}, {QStringLiteral("2019-03-01"), 1}});
    fakeClassifier classifier;
    // The first time point is classified; the second one's request fails and is asked again.
    classifier.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()}
                       << fakeClassifier::reply{-4, QByteArray(), QString()};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    QCOMPARE(groupNames(session), QStringList{QStringLiteral("2019-01-22:2")});
    QVERIFY(session.runIncomplete());
    // A copy is needed, since the next run puts new records in place of the groups and a reference
    // into the old one would be left dangling.
    const std::vector<align_file_info> first = session.groups()[0]->file_list;
    const QImage turned(zooFile(lib, QStringLiteral("2019-01-22"), 1));

    // Replies and requests are reset together: the next request takes the first of the new
    // replies, and the count below covers the second run alone. The reply is a failure, so a good
    // state found afterwards can only have come from the disk.
    classifier.replies = {fakeClassifier::reply{-4, QByteArray(), QString()}};
    classifier.requests.clear();
    session.run(lib, &classifier, nullptr);
    // Only the time point without a state is asked again; the other one reads back what was stored.
    QCOMPARE(classifier.requests.size(), 1);
    QCOMPARE(classifier.requests[0], QStringList{zooFile(lib, QStringLiteral("2019-03-01"), 0)});
    QCOMPARE(groupNames(session), QStringList{QStringLiteral("2019-01-22:2")});
    const align_group_info &back = *session.groups()[0];
    QCOMPARE(back.time_name, QStringLiteral("2019-01-22"));
    QVERIFY(back.time_suffix.isEmpty());
    // The group name compared above already fixed the number of files at two, so indexing both
    // lists with the same i stays in range.
    for (size_t i = 0; i < first.size(); ++i) {
        QCOMPARE(back.file_list[i].file_path, first[i].file_path);
        QCOMPARE(back.file_list[i].class_name, first[i].class_name);
        QCOMPARE(back.file_list[i].src_file_datetime, first[i].src_file_datetime);
        QCOMPARE(back.file_list[i].predict_pts.size(), first[i].predict_pts.size());
        // The numbers have been written as JSON text and read again, so they are compared with a
        // small tolerance and not for equality.
        for (size_t k = 0; k < first[i].predict_pts.size(); ++k)
            QVERIFY(qAbs(back.file_list[i].predict_pts[k] - first[i].predict_pts[k]) < 1e-9);
    }
    // No cell showed a photograph, so no cell state is stored.
    QVERIFY(back.cell_list.empty());
    QCOMPARE(QImage(zooFile(lib, QStringLiteral("2019-01-22"), 1)), turned);   // not turned again
}

// The two folders part ways because of what is in them. A damaged state beside photographs can be
// made anew by asking the classifier, while a custom template's folder has nothing to sort and can
// only be reported.
void tst_sortingSession::damagedCustomStateIsSaidOnceAndKept()
{
    // A time point with photographs and a custom template's folder beside it, both with a damaged state.
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 2}});
    const QString custom = joinPath(lib, QStringLiteral("2019-01-22-00"));
    QVERIFY(makePath(custom));
    // Three bytes are no whole cipher block, so the file cannot be deciphered, and they are few
    // enough to compare exactly when the test checks that the file was left alone.
    const QByteArray cut("\x01\x02\x03", 3);
    QVERIFY(writeFileBytes(patientLayout::alignFile(custom), cut));
    QVERIFY(writeFileBytes(patientLayout::alignFile(joinPath(lib, QStringLiteral("2019-01-22"))), cut));
    fakeClassifier classifier;
    classifier.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    // The day is sorted again from its photographs; the custom folder, which has none, is said so, apart.
    QCOMPARE(groupNames(session), QStringList{QStringLiteral("2019-01-22:2")});
    const QStringList said = m_messages->texts();
    QCOMPARE(said.size(), 2);
    QVERIFY(said[0].startsWith(QStringLiteral("图片整理文件已损坏，重新整理")));
    // The day's name is the beginning of the custom folder's name, so finding "2019-01-22" proves
    // nothing by itself; the second half makes sure that it is not the custom folder that is
    // named.
    QVERIFY(said[0].contains(QStringLiteral("2019-01-22")) && !said[0].contains(QStringLiteral("2019-01-22-00")));
    QCOMPARE(said[1], QStringLiteral("图片整理文件已损坏，无法读取:\n2019-01-22-00"));
    // The damaged file is kept as it is, and not said again while it does not change.
    QCOMPARE(fileBytes(patientLayout::alignFile(custom)), cut);
    // The day now has a good state from the first run, so any message after this point could only
    // come from the custom folder's file being reported a second time.
    m_messages->clear();
    session.run(lib, &classifier, nullptr);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(QLatin1Char('|'))));
    QCOMPARE(fileBytes(patientLayout::alignFile(custom)), cut);
}

// The expected numbers fit a maximum of the folders plus 5. Three folders give 2, then one step
// per folder (3, 4, 5), then 7 and 8 of 8. In runAgainSortsOnlyTheTimePointsLeftOut one folder
// gives 2, 3, 5 and 6 of 6.
void tst_sortingSession::progressAndSignalsInOrder()
{
    // Three folders: two time points and the result folder, which is no time point.
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 2}, {QStringLiteral("2019-01-22-01"), 2}});
    QVERIFY(makePath(joinPath(lib, QStringLiteral("align_result"))));
    fakeClassifier classifier;
    classifier.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()};
    sortingSession session;
    QStringList events;
    // The size is read inside the slot, which shows that the new groups are already in the session
    // when the signal is sent, and not just after the run.
    connect(&session, &sortingSession::groupsReplaced, this, [&events, &session](const QString &) {
        events << QStringLiteral("groups %1").arg(session.groups().size());
    });
    session.run(lib, &classifier, [&events](int value, int maximum) {
        events << QStringLiteral("%1/%2").arg(value).arg(maximum);
    });
    // The groups are announced after 7/8 and before the last step, so a page filled by the signal
    // is complete when the progress reaches its end.
    QCOMPARE(events, (QStringList{QStringLiteral("2/8"), QStringLiteral("3/8"), QStringLiteral("4/8"),
                                  QStringLiteral("5/8"), QStringLiteral("7/8"), QStringLiteral("groups 2"),
                                  QStringLiteral("8/8")}));
    // The folder with a suffix is its own group, its files in its own folder.
    QCOMPARE(groupNames(session), (QStringList{QStringLiteral("2019-01-22:2"), QStringLiteral("2019-01-22-01:2")}));
    QCOMPARE(session.groups()[1]->time_name, QStringLiteral("2019-01-22"));
    QCOMPARE(session.groups()[1]->time_suffix, QStringLiteral("01"));
    QVERIFY(QFileInfo::exists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22-01")))));

    // A library without folders: nothing is asked, nothing shown.
    events.clear();
    const QString empty = joinPath(m_dir->path(), QStringLiteral("empty"));
    QVERIFY(makePath(empty));
    session.run(empty, &classifier, [&events](int value, int maximum) {
        events << QStringLiteral("%1/%2").arg(value).arg(maximum);
    });
    // The lambda connected above still writes into events, so an empty list also means that
    // groupsReplaced was not sent. The groups of the earlier run are gone all the same.
    QVERIFY(events.isEmpty());
    QVERIFY(session.groups().empty());
}

// A result of -1 does not stop the run: all three time points are asked, and the message waits
// until it is clear that none of them got an answer. A time-out, tested below, ends the requests
// at once.
void tst_sortingSession::networkErrorIsSaidOncePerRun()
{
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 1}, {QStringLiteral("2019-03-01"), 1},
                                     {QStringLiteral("2019-05-01"), 1}});
    fakeClassifier classifier;
    classifier.replies << fakeClassifier::reply{-1, QByteArray(), QStringLiteral("网络错误")};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    QCOMPARE(classifier.requests.size(), 3);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("网络错误")});

    // A server that answered one time point was reachable: nothing is said.
    m_messages->clear();
    classifier.requests.clear();
    // The middle reply has result 0, but its "res_list" is a number and sorts nothing. It still
    // proves that the server could be reached, which is enough to keep the network message back
    // while the run stays incomplete.
    classifier.replies = {fakeClassifier::reply{-1, QByteArray(), QStringLiteral("网络错误")},
                          fakeClassifier::reply{0, serverReply("{\"res_list\": 1}"), QString()},
                          fakeClassifier::reply{-1, QByteArray(), QStringLiteral("网络错误")}};
    session.run(lib, &classifier, nullptr);
    QCOMPARE(classifier.requests.size(), 3);
    QVERIFY(m_messages->texts().isEmpty());
    QVERIFY(session.runIncomplete());

    // Without a classifier every time point fails quietly.
    session.run(lib, nullptr, nullptr);
    // The groups of earlier runs do not survive a run in which no time point could be sorted or
    // read.
    QVERIFY(session.groups().empty());
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_sortingSession::timeOutEndsTheRequestsOfTheRun_data()
{
    // The number of time points answered well before the server falls silent; the test builds its
    // list of replies from it.
    QTest::addColumn<int>("answeredFirst");
    QTest::addColumn<QStringList>("said");
    // Nothing answered: said as a network error is.
    QTest::newRow("first time point") << 0 << QStringList{QStringLiteral("请确认网络是否正常")};
    QTest::newRow("after an answer") << 1 << QStringList();
}

void tst_sortingSession::timeOutEndsTheRequestsOfTheRun()
{
    QFETCH(int, answeredFirst);
    QFETCH(QStringList, said);
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 1}, {QStringLiteral("2019-03-01"), 1},
                                     {QStringLiteral("2019-05-01"), 1}, {QStringLiteral("2019-07-01"), 1}});
    // A time point with its state stored is still read after the time-out.
    const QString stored = joinPath(lib, QStringLiteral("2019-07-01"));
    {
        // A first session sorts all four time points so that their state files exist; three of
        // them are then removed. What remains is a library in which just the last time point can
        // be read without the server.
        fakeClassifier first;
        first.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()};
        sortingSession once;
        once.run(lib, &first, nullptr);
        for (const char *point : {"2019-01-22", "2019-03-01", "2019-05-01"})
            QVERIFY(QFile::remove(alignFilePath(joinPath(lib, QLatin1String(point)))));
        QVERIFY(QFileInfo::exists(alignFilePath(stored)));
    }
    fakeClassifier classifier;
    for (int i = 0; i < answeredFirst; ++i)
        classifier.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()};
    // Being the last reply it repeats, so if the run went on after the time-out there would be
    // more requests, up to three, and the count below would show it.
    classifier.replies << fakeClassifier::reply{-2, QByteArray(), QStringLiteral("请确认网络是否正常")};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    // One wait for the run: the time points after the silent one are not sent.
    QCOMPARE(classifier.requests.size(), answeredFirst + 1);
    QCOMPARE(m_messages->texts(), said);
    QVERIFY(session.runIncomplete());
    // The time point answered before the time-out is kept, and the stored one is read although it
    // comes after the silent one; the two in between are left out.
    QStringList expected;
    if (answeredFirst)
        expected << QStringLiteral("2019-01-22:1");
    expected << QStringLiteral("2019-07-01:1");
    QCOMPARE(groupNames(session), expected);
}

void tst_sortingSession::runAgainSortsOnlyTheTimePointsLeftOut()
{
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 1}, {QStringLiteral("2019-03-01"), 1},
                                     {QStringLiteral("2019-05-01"), 1}});
    fakeClassifier classifier;
    // The middle time point is refused, which leaves a gap between two sorted ones. This lets the
    // test see where a group sorted later is put.
    classifier.replies = {fakeClassifier::reply{0, serverReply(goodReplyText()), QString()},
                          fakeClassifier::reply{-4, QByteArray(), QStringLiteral("x")},
                          fakeClassifier::reply{0, serverReply(goodReplyText()), QString()}};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    QCOMPARE(groupNames(session), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-05-01:1")}));
    QVERIFY(session.runIncomplete());
    // The addresses are compared after runAgain: open pages hold on to these records, so sorting
    // the rest must not replace them by equal copies.
    const std::vector<align_group_info *> kept = session.groupPointers();

    int added = 0;
    connect(&session, &sortingSession::groupsAdded, this, [&added] { ++added; });
    QSignalSpy replaced(&session, &sortingSession::groupsReplaced);
    QList<int> steps;
    // Clearing the requests also sends the next one back to the first reply, which is a good one.
    classifier.requests.clear();
    const std::vector<align_group_info *> got = session.runAgain(lib, &classifier, [&steps](int value, int maximum) {
        steps << value << maximum;
    });
    // Only the time point left out is sent; the groups held stay the same records.
    QCOMPARE(classifier.requests.size(), 1);
    QCOMPARE(classifier.requests[0], QStringList{zooFile(lib, QStringLiteral("2019-03-01"), 0)});
    QCOMPARE(got.size(), size_t(1));
    QCOMPARE(alignGroupDirName(*got[0]), QStringLiteral("2019-03-01"));
    QCOMPARE(session.groups().size(), size_t(3));
    // The group sorted later goes to the end of the list, after 2019-05-01, although its date is
    // the earlier one. The two kept before it stay at their places.
    QCOMPARE(session.groupPointers()[0], kept[0]);
    QCOMPARE(session.groupPointers()[1], kept[1]);
    QCOMPARE(session.groupPointers()[2], got[0]);
    // A group that joins the others is announced by groupsAdded; groupsReplaced would tell a
    // listener to throw away the pages it has.
    QCOMPARE(added, 1);
    QCOMPARE(replaced.count(), 0);
    // Value and maximum follow each other in one list: 2 of 6, 3 of 6, 5 of 6 and 6 of 6. The two
    // time points already sorted do not count towards the maximum.
    QCOMPARE(steps, (QList<int>{2, 6, 3, 6, 5, 6, 6, 6}));
    QVERIFY(!session.runIncomplete());
    // Nothing left out: nothing sent, no progress.
    steps.clear();
    QVERIFY(session.runAgain(lib, &classifier, [&steps](int v, int) { steps << v; }).empty());
    QCOMPARE(classifier.requests.size(), 1);
    QVERIFY(steps.isEmpty());
    QCOMPARE(added, 1);
}

void tst_sortingSession::removingAGroupDropsIt()
{
    sortingSession session;
    // The session owns the record from here on. The pointers may be used until removeGroup() or
    // clear(); after the removal of a the test does not touch it again.
    align_group_info *a = session.addGroup(std::make_unique<align_group_info>());
    align_group_info *b = session.addGroup(std::make_unique<align_group_info>());
    a->time_name = QStringLiteral("2019-01-22");
    b->time_name = QStringLiteral("2019-03-01");
    QCOMPARE(session.groupPointers(), (std::vector<align_group_info *>{a, b}));
    session.removeGroup(a);
    QCOMPARE(session.groupPointers(), std::vector<align_group_info *>{b});
    // A record on the stack that was not added: removing it has to be a quiet no-op, neither
    // taking out another group nor trying to delete it.
    align_group_info stranger;
    session.removeGroup(&stranger);
    QCOMPARE(session.groups().size(), size_t(1));
    session.clear();
    QVERIFY(session.groups().empty());
}

// The deletion takes what sorting and saving have made: the state file, the view pictures in the
// time point's folder and the contents of the two result folders. The photographs and their index
// are the patient's own data and stay.
void tst_sortingSession::deleteResultsKeepsThePhotographs()
{
    const QString lib = makeLibrary({{QStringLiteral("2019-01-22"), 2}});
    fakeClassifier classifier;
    classifier.replies << fakeClassifier::reply{0, serverReply(goodReplyText()), QString()};
    sortingSession session;
    session.run(lib, &classifier, nullptr);
    const QString point = joinPath(lib, QStringLiteral("2019-01-22"));
    QVERIFY(QFileInfo::exists(alignFilePath(point)));
    QVERIFY(saveJpeg(joinPath(point, QStringLiteral("正面微笑_full_align.jpg")), 40, 30));
    QVERIFY(saveJpeg(joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("x.jpg")), 40, 30));
    QVERIFY(saveJpeg(joinPath3(lib, QStringLiteral("ppt_align"), QStringLiteral("2019-01-22_head.jpg")), 40, 30));
    // A folder that is no time point is left alone.
    QVERIFY(saveJpeg(joinPath3(lib, QStringLiteral("notes"), QStringLiteral("n.jpg")), 40, 30));

    // The groups are dropped before their files, so the session does not go on holding records of
    // results that are no longer on disk.
    session.clear();
    QVERIFY(session.deleteResults(lib));
    QVERIFY(!QFileInfo::exists(alignFilePath(point)));
    QVERIFY(!QFileInfo::exists(joinPath(point, QStringLiteral("正面微笑_full_align.jpg"))));
    QCOMPARE(listImageFileNames(zooDirOf(point)), (QStringList{QStringLiteral("0.jpg"), QStringLiteral("1.jpg")}));
    QVERIFY(QFileInfo(zooDirOf(point) + QStringLiteral("/image.zoo")).isFile());
    // The two result folders are emptied but remain as folders.
    for (const char *folder : {"align_result", "ppt_align"}) {
        const QString dir = joinPath(lib, QLatin1String(folder));
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(isDirEmpty(dir));
    }
    QVERIFY(QFileInfo::exists(joinPath3(lib, QStringLiteral("notes"), QStringLiteral("n.jpg"))));
}

// Both conditions are needed, a custom type and a suffix. Type 6 without a suffix has to be
// refused because its folder name would be the plain day, 2019-01-22, which is where a sorted time
// point has its photographs.
void tst_sortingSession::deleteCustomGroup_data()
{
    QTest::addColumn<int>("mouldType");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("custom template") << 5 << QStringLiteral("00") << true;
    QTest::newRow("last custom type") << 11 << QStringLiteral("03") << true;
    QTest::newRow("sorted time point") << 0 << QString() << false;
    QTest::newRow("custom type without suffix") << 6 << QString() << false;
}

void tst_sortingSession::deleteCustomGroup()
{
    QFETCH(int, mouldType);
    QFETCH(QString, suffix);
    QFETCH(bool, deleted);
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    sortingSession session;
    auto record = std::make_unique<align_group_info>();
    record->mould_type = mouldType;
    record->time_name = QStringLiteral("2019-01-22");
    record->time_suffix = suffix;
    align_group_info *group = session.addGroup(std::move(record));
    // Worked out before the deletion, since group points to a freed record once deleteCustomGroup
    // has succeeded.
    const QString folder = joinPath(lib, alignGroupDirName(*group));
    // The library folder has not been made at this point, so writeState has to create the path
    // itself.
    QVERIFY(session.writeState(folder, *group));
    QVERIFY(saveJpeg(joinPath(folder, QStringLiteral("面相1_full_align.jpg")), 40, 30));
    QVERIFY(saveJpeg(joinPath3(folder, QStringLiteral("image_zoo"), QStringLiteral("0.jpg")), 40, 30));
    QVERIFY(saveJpeg(joinPath3(folder, QStringLiteral("other"), QStringLiteral("0.jpg")), 40, 30));

    // The return value, the list of groups and the files on disk have to agree: either all of them
    // show the deletion or none does.
    QCOMPARE(session.deleteCustomGroup(lib, group), deleted);
    QCOMPARE(session.groups().empty(), deleted);
    QCOMPARE(QFileInfo::exists(alignFilePath(folder)), !deleted);
    QCOMPARE(QFileInfo::exists(joinPath(folder, QStringLiteral("面相1_full_align.jpg"))), !deleted);
    // A folder of any other name goes with the group, so a custom group's folder is no place to
    // keep things. The image_zoo folder, checked below, is the exception, and for that its parent
    // has to stay as well.
    QCOMPARE(QFileInfo::exists(joinPath(folder, QStringLiteral("other"))), !deleted);
    // The photographs of an "image_zoo" folder in it stay in every case.
    QVERIFY(QFileInfo::exists(joinPath3(folder, QStringLiteral("image_zoo"), QStringLiteral("0.jpg"))));
    // A copy of a custom group that the session does not hold is refused.
    align_group_info stranger;
    stranger.mould_type = 5;
    stranger.time_name = QStringLiteral("2019-01-22");
    stranger.time_suffix = QStringLiteral("00");
    QVERIFY(session.writeState(joinPath(lib, QStringLiteral("2019-01-22-00")), stranger));
    QVERIFY(!session.deleteCustomGroup(lib, &stranger));
    QVERIFY(QFileInfo::exists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22-00")))));
}

// Setting the flag to the value it already has still sends the signal, so three calls give three
// signals, the second one again with true. A listener must not take the signal for a change of
// value.
void tst_sortingSession::modifiedIsSaidOnEverySet()
{
    sortingSession session;
    QSignalSpy spy(&session, &sortingSession::modifiedChanged);
    QVERIFY(!session.isModified());
    session.setModified(true);
    session.setModified(true);
    session.setModified(false);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy[1][0].toBool(), true);
    QCOMPARE(spy[2][0].toBool(), false);
    QVERIFY(!session.isModified());
}

void tst_sortingSession::editsAreKeptAndMarkUnsaved_data()
{
    QTest::addColumn<bool>("cell");
    QTest::newRow("cell values") << true;
    QTest::newRow("mark text") << false;
}

void tst_sortingSession::editsAreKeptAndMarkUnsaved()
{
    QFETCH(bool, cell);
    sortingSession session;
    align_group_info *group = session.addGroup(std::make_unique<align_group_info>());
    // The page opens with two cells so that an edit of one can be checked against the other, which
    // has to keep its defaults.
    session.openPage(group, {QStringLiteral("正面"), QStringLiteral("侧面")}, true, sortingSession::defaultMarkText());
    QSignalSpy modified(&session, &sortingSession::modifiedChanged);
    QSignalSpy changed(&session, &sortingSession::cellChanged);
    QSignalSpy markChanged(&session, &sortingSession::markTextChanged);
    align_cell_values values;
    values.bbox1 = QRectF(10, 20, 300, 200);
    values.contrast = 29;
    values.eyeLine = true;
    align_text_values mark;
    mark.textIn = QStringLiteral("诊所");
    mark.fontSize = 30;

    // A group the session does not hold takes no edit, nor does a cell its page lacks.
    align_group_info stranger;
    session.openPage(&stranger, {QStringLiteral("正面")}, true, sortingSession::defaultMarkText());
    // The page has 侧面 but no 侧面45, so this also shows that a view is matched by its full name and
    // not by its beginning.
    session.editCell(group, QStringLiteral("侧面45"), values);
    if (cell)
        session.editCell(&stranger, QStringLiteral("正面"), values);
    else
        session.editMarkText(&stranger, mark);
    QVERIFY(modified.isEmpty());
    QVERIFY(changed.isEmpty());
    QVERIFY(markChanged.isEmpty());
    QVERIFY(!session.isModified());
    QVERIFY(session.heldCell(&stranger, QStringLiteral("正面"))->values == align_cell_values());

    if (cell)
        session.editCell(group, QStringLiteral("正面"), values);
    else
        session.editMarkText(group, mark);
    QVERIFY(session.isModified());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.last().at(0).toBool(), true);
    // The session is where the edit is kept: the cell edited holds it, the other one its defaults.
    QCOMPARE(session.heldCell(group, QStringLiteral("正面"))->values == values, cell);
    QVERIFY(session.heldCell(group, QStringLiteral("侧面"))->values == align_cell_values());
    const align_text_values keptMark = session.heldPage(group)->mark;
    // The two kinds of edit have signals of their own. An edit of a cell must not announce the
    // mark text, nor the other way round, or a listener would redraw what did not change.
    if (cell) {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(1).toString(), QStringLiteral("正面"));
        QVERIFY(markChanged.isEmpty());
        QCOMPARE(keptMark.textIn, sortingSession::defaultMarkText().textIn);
    } else {
        QCOMPARE(keptMark.textIn, mark.textIn);
        QCOMPARE(keptMark.fontSize, 30);
        QVERIFY(changed.isEmpty());
        QCOMPARE(markChanged.count(), 1);
    }
}

void tst_sortingSession::groupsLeavingTakeTheirEdits()
{
    // Two groups are edited so that the effect of one leaving can be told from that of the last
    // one leaving: the unsaved flag stays as long as an edited group remains.
    sortingSession session;
    align_group_info *a = session.addGroup(std::make_unique<align_group_info>());
    align_group_info *b = session.addGroup(std::make_unique<align_group_info>());
    for (align_group_info *g : {a, b})
        session.openPage(g, {QStringLiteral("正面")}, true, sortingSession::defaultMarkText());
    align_cell_values values;
    values.brightness = 12;
    session.editCell(a, QStringLiteral("正面"), values);
    session.editCell(b, QStringLiteral("正面"), values);
    session.editMarkText(a, align_text_values());
    // The page goes with its group and the pointer a is used merely as a key afterwards, to ask
    // whether anything is still kept for it.
    session.removeGroup(a);
    QVERIFY(!session.heldPage(a));
    QCOMPARE(session.heldCell(b, QStringLiteral("正面"))->values.brightness, 12);
    QVERIFY(session.isModified());

    // Once every group has left nothing unsaved stays, and that is said.
    QSignalSpy modified(&session, &sortingSession::modifiedChanged);
    session.clear();
    QVERIFY(!session.isModified());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.last().at(0).toBool(), false);
    QVERIFY(!session.heldPage(b));
    // A new record may be placed at an address that was just freed. If an old page were still kept
    // under that address, the new group would show cells it was not given.
    align_group_info *c = session.addGroup(std::make_unique<align_group_info>());
    QVERIFY(!session.heldCell(c, QStringLiteral("正面")));
}

void tst_sortingSession::saveResults_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("brokenPicture");
    QTest::addColumn<bool>("blockedFolder");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<bool>("ok");
    // The paths are relative to the library, because a data function runs before init() and the
    // temporary folder does not exist yet.
    const QString a = QStringLiteral("align_result/2019-01-22/");
    const QString b = QStringLiteral("align_result/2019-03-05/");
    QTest::newRow("all") << true << false << false
                         << QStringList{a + "上颌牙列.jpg", a + "侧面.jpg", a + "正面.jpg", b + "正面.jpg"}
                         << QStringList() << true;
    QTest::newRow("selected") << false << false << false << QStringList{a + "正面.jpg", b + "正面.jpg"}
                              << QStringList() << true;
    // A picture that cannot be read has nothing to save: listed, but no failure of the save.
    QTest::newRow("unreadable picture") << true << true << false
                                        << QStringList{a + "上颌牙列.jpg", a + "正面.jpg", b + "正面.jpg"}
                                        << QStringList{a + "侧面.jpg"} << true;
    QTest::newRow("unreadable picture not chosen") << false << true << false
                                                   << QStringList{a + "正面.jpg", b + "正面.jpg"} << QStringList()
                                                   << true;
    // A group whose result folder cannot be made is passed over, its state too.
    QTest::newRow("folder cannot be made") << true << false << true
                                           << QStringList{a + "上颌牙列.jpg", a + "侧面.jpg", a + "正面.jpg"}
                                           << QStringList{b + "正面.jpg", QStringLiteral("2019-03-05/image.align")}
                                           << false;
    QTest::newRow("both") << true << true << true << QStringList{a + "上颌牙列.jpg", a + "正面.jpg"}
                          << QStringList{a + "侧面.jpg", b + "正面.jpg", QStringLiteral("2019-03-05/image.align")}
                          << false;
}

void tst_sortingSession::saveResults()
{
    QFETCH(bool, all);
    QFETCH(bool, brokenPicture);
    QFETCH(bool, blockedFolder);
    QFETCH(QStringList, written);
    QFETCH(QStringList, failed);
    QFETCH(bool, ok);
    // The picture cache is shared by the whole program, so whatever an earlier test left in it is
    // dropped first and the pictures are read from the files written here.
    cellPictureCache::forget();
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 400, 300, Qt::darkBlue, Qt::yellow);
    const QString pb = savePicture(joinPath(pictures, QStringLiteral("b.jpg")), 320, 480, Qt::darkRed, Qt::cyan);
    QString profile = pb;
    if (brokenPicture) {
        profile = joinPath(pictures, QStringLiteral("broken.jpg"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture at all");
    }
    // An empty file of that name makes it impossible to create the folder, which works the same
    // for any user the test runs as, unlike taking away permissions.
    if (blockedFolder) {
        // A file where the second group's result folder goes.
        QVERIFY(makePath(joinPath(lib, QStringLiteral("align_result"))));
        QFile file(joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("2019-03-05")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    sortingSession session;
    tableView view;
    session.setView(&view);
    auto group = [&session](const char *day) { return addDay(session, QString::fromLatin1(day)); };
    align_group_info *first = group("2019-01-22");
    align_group_info *second = group("2019-03-05");
    group("2019-05-01");   // no page: nothing of it is written
    // The four cells are chosen to differ: a chosen one, one not chosen whose picture the rows may
    // break, one without a picture, and one not chosen with a watermark. The cell without a
    // picture appears neither among the written files nor among the failures.
    view.cells[first] = {
        viewCell(0, QStringLiteral("正面"), pa, QRectF(10.5, 20.2, 200.7, 150.9), true, QString()),
        viewCell(1, QStringLiteral("侧面"), profile, QRectF(0, 0, 320, 480), false, QStringLiteral("VEXILO")),
        viewCell(2, QStringLiteral("正面微笑"), QString(), QRectF(0, 0, 10, 10), true, QString()),
        viewCell(3, QStringLiteral("上颌牙列"), pa, QRectF(100, 50, 250, 200), false, QStringLiteral("VX")),
    };
    view.cells[second] = {viewCell(0, QStringLiteral("正面"), pb, QRectF(20, 30, 200, 300), true, QStringLiteral("B"))};
    session.setModified(true);

    QList<QPair<int, int>> steps;
    QSignalSpy saved(&session, &sortingSession::resultsSaved);
    QCOMPARE(saveTurning(session, lib, all, [&steps](int value, int maximum) { steps << qMakePair(value, maximum); }),
             ok);
    QCOMPARE(saved.count(), 1);
    // The signal carries absolute paths; they are cut to the library so that they can be compared
    // with the table.
    QStringList failedFiles = saved.at(0).at(0).toStringList();
    for (QString &f : failedFiles)
        f = QDir(lib).relativeFilePath(f);
    QCOMPARE(failedFiles, failed);
    // In the blocked rows the file standing in the folder's place is itself found below
    // align_result, and it is passed over since the save did not write it.
    QStringList results;
    for (const QString &file : filesBelow(joinPath(lib, QStringLiteral("align_result"))))
        if (file != QLatin1String("2019-03-05"))
            results << QStringLiteral("align_result/") + file;
    QCOMPARE(results, written);
    QVERIFY(m_messages->texts().isEmpty());
    // The flag is cleared by a save that stands as a whole. In the row with just an unreadable
    // picture that is the case; a group passed over keeps it set.
    QCOMPARE(session.isModified(), !ok);
    // Cell n of group i reports 8 i + n + 1, between 0 and the maximum.
    QCOMPARE(steps.first(), qMakePair(0, 24));
    QCOMPARE(steps.last(), qMakePair(24, 24));
    QList<int> values;
    for (const auto &step : steps)
        values << step.first;
    // Three groups give the maximum 3 x 8 = 24, the one without a page included. The first group's
    // four cells report 1 to 4, chosen or not, with a picture or not. The second group's cell
    // reports 8 + 0 + 1 = 9, which is absent when its folder is blocked.
    QCOMPARE(values, blockedFolder ? (QList<int>{0, 1, 2, 3, 4, 24}) : (QList<int>{0, 1, 2, 3, 4, 9, 24}));

    // Each view has the bytes of the cell's own save.
    for (const QString &file : written) {
        const align_group_info *g = file.contains(QLatin1String("2019-01-22")) ? first : second;
        // Taking off the four characters of ".jpg" gives back the view's name, by which the cell
        // is looked up.
        const QString name = fileNameOf(file).chopped(4);
        const auto &cells = view.cells[g];
        const auto cell = std::find_if(cells.begin(), cells.end(), [&name](const sorting_view_cell &c) {
            return c.viewName == name;
        });
        QVERIFY(cell != cells.end());
        const QString alone = joinPath(m_dir->path(), QStringLiteral("alone.jpg"));
        // Without this the single save could work from pictures the session's save had left in the
        // cache, and the comparison would no longer be between two independent readings of the
        // file.
        cellPictureCache::forget();
        QVERIFY(saveCellView(alone, cell->picturePath, cell->values.bbox1, cell->mark, cell->viewWidth));
        QCOMPARE(fileBytes(joinPath(lib, file)), fileBytes(alone));
    }
    // The states of the groups with a page are rewritten, unless their folder was passed over.
    QJsonObject object;
    QVERIFY(readAlignJson(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22"))), object));
    QCOMPARE(readAlignJson(alignFilePath(joinPath(lib, QStringLiteral("2019-03-05"))), object), !blockedFolder);
    QVERIFY(!pathExists(joinPath(lib, QStringLiteral("2019-05-01"))));
    // The view was declared after the session and is therefore destroyed first. Taking it out here
    // keeps the session from holding a pointer to a dead object while it is itself destroyed.
    session.setView(nullptr);
}

void tst_sortingSession::saveResultsWithoutResultFolder()
{
    // "align_result" itself cannot be made: nothing is written, nothing is said.
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    QVERIFY(makePath(lib));
    QFile file(joinPath(lib, QStringLiteral("align_result")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"));
    view.cells[group] = {viewCell(0, QStringLiteral("正面"),
                                  savePicture(joinPath(m_dir->path(), QStringLiteral("a.jpg")), 40, 30, Qt::red, Qt::blue),
                                  QRectF(0, 0, 40, 30), true, QString())};
    session.setModified(true);
    // The counter shows that the save ends before its first report; an ordinary save begins with a
    // step of value 0.
    int steps = 0;
    QSignalSpy saved(&session, &sortingSession::resultsSaved);
    QVERIFY(!saveTurning(session, lib, true, [&steps](int, int) { ++steps; }));
    QCOMPARE(steps, 0);
    QCOMPARE(saved.count(), 1);
    // The folder itself is the single entry: with no place for any result, the views are not
    // listed one by one.
    QCOMPARE(saved.at(0).at(0).toStringList(), QStringList{joinPath(lib, QStringLiteral("align_result"))});
    QVERIFY(session.isModified());
    QVERIFY(!pathExists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22")))));
    QVERIFY(m_messages->texts().isEmpty());
    session.setView(nullptr);
}

void tst_sortingSession::saveResultsUnderFileSizeLimitKeepsTheFlag()
{
    cellPictureCache::forget();
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString picture = joinPath3(m_dir->path(), QStringLiteral("pictures"), QStringLiteral("noise.jpg"));
    QVERIFY(makePath(dirPathOf(picture)));
    // Pixels that vary like noise keep the JPEG large, so that its bytes cannot fit the limit
    // below. A picture in two plain colours might compress far enough to pass. The pattern is
    // computed, so it is the same in every run: at x = 1, y = 2 it is (159, 2, 179).
    QImage noise(90, 70, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 256, (x * 13 + y * 211) % 256));
    QVERIFY(noise.save(picture, "JPG", 95));
    // Views saved before: each stays as it was when its new bytes do not fit.
    const QString resultDir = joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("2019-01-22"));
    QVERIFY(makePath(resultDir));
    const QStringList views{QStringLiteral("正面"), QStringLiteral("侧面")};
    // The old content is the view's name as text, no picture, so an old file left in place cannot
    // be confused with a new one.
    for (const QString &name : views)
        QVERIFY(writeFileBytes(joinPath(resultDir, name + QStringLiteral(".jpg")), name.toUtf8()));

    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"));
    // The whole picture, and a rectangle read off the file.
    view.cells[group] = {viewCell(0, views[0], picture, QRectF(0, 0, 90, 70), true, QString()),
                         viewCell(1, views[1], picture, QRectF(5, 5, 80, 60), true, QStringLiteral("VX"))};
    session.setModified(true);
    QSignalSpy saved(&session, &sortingSession::resultsSaved);
    bool ok = true;
    {
        // Each view's JPEG stays in the file's write buffer until the commit; the disk takes 1 KiB.
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        ok = saveTurning(session, lib, true);
    }
    QVERIFY(!ok);
    QVERIFY(session.isModified());
    QCOMPARE(saved.count(), 1);
    const QStringList failed = saved.at(0).at(0).toStringList();
    // Each view is looked for in the list instead of comparing the whole list, so the test does
    // not depend on whether the state file fits into the limit.
    for (const QString &name : views) {
        const QString file = joinPath(resultDir, name + QStringLiteral(".jpg"));
        QVERIFY2(failed.contains(file), qPrintable(failed.join(QLatin1Char(' '))));
        QCOMPARE(fileBytes(file), name.toUtf8());
    }
    // Hidden files are counted too: a temporary file left behind by a failed write would raise the
    // number above two.
    QCOMPARE(QDir(resultDir).entryList(QDir::Files | QDir::Hidden).size(), views.size());
    // Once the disk has room the same save stands and clears the flag.
    QVERIFY(saveTurning(session, lib, true));
    QVERIFY(!session.isModified());
    for (const QString &name : views)
        QVERIFY(!QImage(joinPath(resultDir, name + QStringLiteral(".jpg"))).isNull());
    session.setView(nullptr);
    cellPictureCache::forget();
}

// How the pixels are fetched may depend on the number of threads and on what the cache holds, but
// the result may not. The same cells are saved four times into libraries of their own and the
// files compared byte by byte.
void tst_sortingSession::savedBytesAtAnyPoolSize()
{
    // Rectangles read ahead on one thread, on eight, on four, or cut from pictures decoded whole: the same files.
    cellPictureCache::forget();
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 900, 700, Qt::darkGreen, Qt::white);
    const QString pb = savePicture(joinPath(pictures, QStringLiteral("b.jpg")), 640, 960, Qt::black, Qt::magenta);
    // The fractional rectangles matter, as rounding is where reading a part of the file and
    // cutting from the whole picture could come apart. Both pictures are used twice, with
    // different rectangles.
    const std::vector<sorting_view_cell> cells{
        viewCell(0, QStringLiteral("正面"), pa, QRectF(100.5, 50.2, 600.7, 500.9), true, QString()),
        viewCell(1, QStringLiteral("侧面"), pb, QRectF(0, 0, 640, 960), true, QStringLiteral("VEXILO")),
        viewCell(2, QStringLiteral("正面微笑"), pa, QRectF(300, 200, 400.4, 300), true, QStringLiteral("VX")),
        viewCell(3, QStringLiteral("上颌牙列"), pb, QRectF(20.3, 600, 500, 300), true, QString()),
    };
    // Uses a new session and view for each library, so that nothing but the thread count and the
    // cache differs. An empty result stands for a save that failed; it is checked once all four
    // are done.
    auto saveInto = [&](const QString &name) {
        const QString lib = joinPath(m_dir->path(), name);
        sortingSession session;
        tableView view;
        session.setView(&view);
        view.cells[addDay(session, QStringLiteral("2019-01-22"))] = cells;
        const bool ok = saveTurning(session, lib, true);
        session.setView(nullptr);
        return ok ? joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("2019-01-22")) : QString();
    };
    PixelPool::setThreadCount(1);
    const QString one = saveInto(QStringLiteral("one"));
    cellPictureCache::forget();
    PixelPool::setThreadCount(8);
    const QString eight = saveInto(QStringLiteral("eight"));
    cellPictureCache::forget();
    PixelPool::setThreadCount(4);
    const QString pool = saveInto(QStringLiteral("pool"));
    // The saves so far have read rectangles without keeping the whole picture. The two lines below
    // load both pictures whole on purpose, so that the fourth save takes the other way.
    QVERIFY(!cellPictureCache::holdsWhole(pa));
    QVERIFY(!cellPictureCache::picture(pa).isNull());
    QVERIFY(!cellPictureCache::picture(pb).isNull());
    const QString warm = saveInto(QStringLiteral("warm"));
    PixelPool::setThreadCount(0);
    QVERIFY(!one.isEmpty() && !eight.isEmpty() && !pool.isEmpty() && !warm.isEmpty());
    for (const sorting_view_cell &cell : cells) {
        const QString name = cell.viewName + QStringLiteral(".jpg");
        const QByteArray bytes = fileBytes(joinPath(one, name));
        // fileBytes gives empty bytes for an absent file, so without this check files absent in
        // all libraries would pass as equal.
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(fileBytes(joinPath(eight, name)), bytes);
        QCOMPARE(fileBytes(joinPath(pool, name)), bytes);
        QCOMPARE(fileBytes(joinPath(warm, name)), bytes);
    }
    cellPictureCache::forget();
}

// Once the cells are placed, the session is the owner of their values and the view is no longer
// asked. Edits, the choice of views and the cell width all have to reach the files from there.
void tst_sortingSession::saveWritesTheHeldCells()
{
    cellPictureCache::forget();
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 400, 300, Qt::darkBlue, Qt::yellow);
    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"));
    align_file_info photo;
    photo.file_path = joinPath(pictures, QStringLiteral("a.jpg"));
    photo.class_name = QStringLiteral("正面");
    group->file_list.push_back(photo);
    view.cells[group] = {viewCell(0, QStringLiteral("正面"), pa, QRectF(10, 20, 200, 150), true, QStringLiteral("VX")),
                         viewCell(1, QStringLiteral("侧面"), pa, QRectF(0, 0, 400, 300), true, QString())};
    // placeCells asks the view for the group's cells and takes them into the session; heldCells
    // then hands out a copy of what is held.
    session.placeCells(group);
    sorting_page_cells held;
    QVERIFY(session.heldCells(group, held));
    QCOMPARE(held.cells.size(), size_t(2));
    // One entry per file of the group, here a single one; -1 says that no cell shows the file yet.
    QCOMPARE(held.fileCells, std::vector<int>{-1});
    // Ties file 0 of the group to the cell 正面. The state read back at the end has one cell,
    // although the page holds two, and it carries this cell's values.
    session.linkFile(group, 0, QStringLiteral("正面"));
    // From here on the view answers nothing: the session's cells are saved, with their edits.
    view.cells.clear();
    align_cell_values edited = held.cells[0].values;
    edited.bbox1 = QRectF(50, 40, 120, 90);
    edited.brightness = 33;
    session.editCell(group, QStringLiteral("正面"), edited);
    // The save below is asked for the chosen views only, so this is what keeps 侧面 from being
    // written.
    session.selectCell(group, QStringLiteral("侧面"), false);
    session.setCellWidth(group, QStringLiteral("正面"), 250);
    QVERIFY(saveTurning(session, lib, false));
    const QString results = joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("2019-01-22"));
    QCOMPARE(filesBelow(results), QStringList{QStringLiteral("正面.jpg")});
    const QString alone = joinPath(m_dir->path(), QStringLiteral("alone.jpg"));
    cellPictureCache::forget();
    // The expected file is made from the edited rectangle and the new width of 250 but with the
    // mark held before the edits, as neither editCell nor setCellWidth may change the mark.
    QVERIFY(saveCellView(alone, pa, edited.bbox1, held.cells[0].mark, 250));
    QCOMPARE(fileBytes(joinPath(results, QStringLiteral("正面.jpg"))), fileBytes(alone));
    align_group_info back;
    back.time_name = QStringLiteral("2019-01-22");
    // The record read into is not one of the session's groups; its day is enough to find the
    // folder in the library.
    QVERIFY(session.readState(lib, back));
    QCOMPARE(back.cell_list.size(), size_t(1));
    QCOMPARE(back.cell_list[0].brightness, 33);
    QCOMPARE(back.cell_list[0].bbox.toRect(), edited.bbox1.toRect());
}

void tst_sortingSession::saveTurnsTheEventLoopForEveryView_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void tst_sortingSession::saveTurnsTheEventLoopForEveryView()
{
    // An event posted at a view's progress step is handled before the next view's step, without the progress
    // callback turning the loop itself.
    QFETCH(int, threads);
    cellPictureCache::forget();
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 600, 400, Qt::darkGreen, Qt::white);
    const QString pb = savePicture(joinPath(pictures, QStringLiteral("b.jpg")), 400, 600, Qt::black, Qt::magenta);
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    sortingSession session;
    tableView view;
    session.setView(&view);
    for (const auto &[day, cells] : twoDaysOfViews(pa, pb))
        view.cells[addDay(session, day)] = cells;
    QObject receiver;
    int posted = 0;
    int handled = 0;
    QList<int> unhandledAtStep;
    PixelPool::setThreadCount(threads);
    // The first and the last report belong to no view and are skipped. At each later view the
    // number of events still waiting is noted before a new one is posted, so five views give four
    // numbers, all expected to be 0.
    const bool ok = saveTurning(session, lib, true, [&](int value, int maximum) {
        if (value == 0 || value == maximum)
            return;
        if (posted > 0)
            unhandledAtStep << posted - handled;
        ++posted;
        // A queued call runs when the event loop is turned and not before, so it shows whether the
        // save itself took a turn between two views.
        QMetaObject::invokeMethod(&receiver, [&handled]() { ++handled; }, Qt::QueuedConnection);
    });
    // The thread count applies to the whole program, so it is set back before the checks: a
    // failing check leaves the function at once, and later tests would run with this one's count.
    PixelPool::setThreadCount(0);
    QVERIFY(ok);
    QCOMPARE(posted, 5);
    QCOMPARE(unhandledAtStep, (QList<int>{0, 0, 0, 0}));
    // The last view's turn comes before the save ends.
    QCOMPARE(handled, posted);
    session.setView(nullptr);
    cellPictureCache::forget();
}

// Every folder, view and state file of a save is written on the disk lane; the job turns through its context alone
// (at least once a step, on the calling thread), and a write called without the context meanwhile never turns.
void tst_sortingSession::saveWritesOnTheDiskLaneTurningOnlyThroughItsContext()
{
    cellPictureCache::forget();
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 600, 400, Qt::darkGreen, Qt::white);
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    sortingSession session;
    tableView view;
    session.setView(&view);
    view.cells[addDay(session, QStringLiteral("2019-01-22"))] = {
        viewCell(0, QStringLiteral("正面"), pa, QRectF(10, 10, 500, 300), true, QStringLiteral("VX")),
        viewCell(1, QStringLiteral("侧面"), pa, QRectF(0, 0, 400, 300), true, QString()),
    };
    view.cells[addDay(session, QStringLiteral("2019-03-05"))] = {
        viewCell(0, QStringLiteral("正面"), pa, QRectF(20, 30, 300, 200), true, QString()),
    };
    int turns = 0;
    int steps = 0;
    int turnsInWrite = 0;
    bool elsewhere = false;
    // The turn callback notes whether it was ever run on another thread than the test object's or
    // on a lane. Events handled there would touch widgets and the session from the wrong thread.
    jobContext context([&]() {
        ++turns;
        elsewhere = elsewhere || QThread::currentThread() != thread() || jobContext::onLane();
    }, [&](int, int, const QString &) {
        ++steps;
        // A write made without the context, from inside a progress report, has to finish without a
        // turn; otherwise events could be handled in the middle of a step that did not ask for it.
        const int before = turns;
        // A QVERIFY that fails in here leaves the lambda alone and not the test function, but
        // QtTest still counts the failure.
        QVERIFY(writeFileBytes(joinPath(m_dir->path(), QStringLiteral("note.txt")), QByteArray(200000, 'n')));
        turnsInWrite += turns - before;
    });
    QVERIFY(session.saveResults(lib, true, context));
    QVERIFY(!elsewhere);
    QCOMPARE(turnsInWrite, 0);
    QVERIFY2(turns >= steps, qPrintable(QStringLiteral("%1 turns, %2 steps").arg(turns).arg(steps)));
    // At least the report at the start, the one at the end and one for each of the three views.
    QVERIFY(steps >= 2 + 3);
    // The result folder, two group folders, three views, two state files.
    QVERIFY2(context.diskSteps() >= 1 + 2 + 3 + 2, qPrintable(QString::number(context.diskSteps())));
    QVERIFY(pathExists(alignFilePath(joinPath(lib, QStringLiteral("2019-03-05")))));
    session.setView(nullptr);
    cellPictureCache::forget();
}

void tst_sortingSession::savedFilesComeIntoPlaceInTheirOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("eight threads") << 8;
}

// A time point's views, then its state file, then the next time point's: the files come into place in that
// order, each once (the file system's own record of the names made), with all of them standing at the end.
void tst_sortingSession::savedFilesComeIntoPlaceInTheirOrder()
{
#ifndef __linux__
    QSKIP("the renames are recorded through inotify");
#else
    QFETCH(int, threads);
    cellPictureCache::forget();
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pa = savePicture(joinPath(pictures, QStringLiteral("a.jpg")), 600, 400, Qt::darkGreen, Qt::white);
    const QString pb = savePicture(joinPath(pictures, QStringLiteral("b.jpg")), 400, 600, Qt::black, Qt::magenta);
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    sortingSession session;
    tableView view;
    session.setView(&view);
    // The descriptor does not block, so the reading loop below ends with an error once the queue
    // is empty, where a blocking one would wait for an event that does not come.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    // An event names its watch by number and carries just the bare file name; this table gives the
    // folder back.
    std::map<int, QString> watched;
    const auto watch = [&](const QString &dir) {
        // A new file is linked into place (Qt's unnamed temporary file), an old one replaced by a rename.
        const int id = inotify_add_watch(watcher, QFile::encodeName(dir).constData(), IN_CREATE | IN_MOVED_TO);
        watched[id] = dir;
        return id >= 0;
    };
    // Built in the order in which the save has to bring the files into place. For the first day
    // that is three views and then its state file, before anything of the second day.
    QStringList order;
    for (const auto &[day, cells] : twoDaysOfViews(pa, pb)) {
        view.cells[addDay(session, day)] = cells;
        // The folders stand before the save, so that they can be watched; the save makes them as it finds them.
        const QString results = joinPath3(lib, QStringLiteral("align_result"), day);
        QVERIFY(makePath(results) && watch(results));
        QVERIFY(makePath(joinPath(lib, day)) && watch(joinPath(lib, day)));
        for (const sorting_view_cell &cell : cells)
            order << joinPath(results, cell.viewName + QStringLiteral(".jpg"));
        order << alignFilePath(joinPath(lib, day));
    }
    PixelPool::setThreadCount(threads);
    const bool ok = saveTurning(session, lib, true);
    PixelPool::setThreadCount(0);
    QStringList renamed;
    // The events are read in place through a pointer to inotify_event, so the buffer needs that
    // type's alignment, which a plain char array does not promise.
    alignas(inotify_event) char buffer[16384];
    // One read may deliver several events; the kernel has queued them during the save, so they can
    // be collected afterwards in the order in which they happened.
    for (ssize_t got; (got = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString path = event->len > 0 ? joinPath(watched[event->wd], QFile::decodeName(event->name))
                                                : QString();
            // Temporary files by name, where the system has no unnamed ones, are passed over.
            if (order.contains(path))
                renamed << path;
            // An event is a fixed header followed by a name field of varying length. With a header
            // of 16 bytes and a name field of 16 the next one begins 32 bytes further on; stepping
            // by the header alone would land inside the name.
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        }
    }
    ::close(watcher);
    QVERIFY(ok);
    // Comparing whole lists also catches a file put into place twice, which a check for presence
    // would miss.
    QCOMPARE(renamed, order);
    for (const QString &file : order)
        QVERIFY2(pathExists(file), qPrintable(file));
    session.setView(nullptr);
    cellPictureCache::forget();
#endif
}

void tst_sortingSession::labelEditReachesEveryHeldCell_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<cellWatermark>("expected");
    // The same watermark that viewCell makes for the text "X". Each row starts from it again and
    // changes one member, so the test can see the other members left alone.
    const cellWatermark was{QStringLiteral("X"), QStringLiteral("DejaVu Sans"), 24, QColor(255, 0, 0, 100), 30};
    cellWatermark m = was;
    m.fontFamily = QStringLiteral("Serif");
    QTest::newRow("family") << "family" << m;
    m = was;
    m.fontSize = 40;
    QTest::newRow("size") << "size" << m;
    m = was;
    // The label holds its opacity in per cent, the cell's colour as alpha up to 255: 80 per cent
    // is 80 x 255 / 100 = 204.
    m.color.setAlpha(80 * 255 / 100);
    QTest::newRow("opacity") << "alpha" << m;
    m = was;
    m.degree = 15;
    QTest::newRow("angle") << "degree" << m;
    // A colour keeps each cell's own alpha.
    m = was;
    m.color = QColor(0, 0, 255, 100);
    QTest::newRow("colour") << "color" << m;
    m = was;
    m.text = QStringLiteral("诊所");
    QTest::newRow("text") << "text" << m;
}

void tst_sortingSession::labelEditReachesEveryHeldCell()
{
    QFETCH(QString, field);
    QFETCH(cellWatermark, expected);
    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *a = addDay(session, QStringLiteral("2019-01-22"));
    align_group_info *b = addDay(session, QStringLiteral("2019-03-05"));
    addDay(session, QStringLiteral("2019-05-01"));   // no page: nothing to give
    view.cells[a] = {viewCell(0, QStringLiteral("正面"), QString(), QRectF(), true, QStringLiteral("X")),
                     viewCell(1, QStringLiteral("侧面"), QString(), QRectF(), true, QStringLiteral("X"))};
    view.cells[b] = {viewCell(0, QStringLiteral("正面"), QString(), QRectF(), true, QStringLiteral("X"))};
    // Only groups whose cells are placed hold marks that an edit could reach. The third group is
    // not placed, so two marksChanged signals are expected for three groups.
    session.placeCells(a);
    session.placeCells(b);
    QSignalSpy marks(&session, &sortingSession::marksChanged);
    QSignalSpy label(&session, &sortingSession::labelChanged);
    // The edit starts from the session's current label and changes one setting. The session must
    // pass on just the difference: the label's own opacity of 40 per cent would be 102 of 255,
    // while the cells are expected to keep their 100, and its text is empty while they keep "X".
    align_text_values edited = session.labelValues();
    if (field == QLatin1String("family"))
        edited.fontFamily = QStringLiteral("Serif");
    else if (field == QLatin1String("size"))
        edited.fontSize = 40;
    else if (field == QLatin1String("alpha"))
        edited.alphaPercent = 80;
    else if (field == QLatin1String("degree"))
        edited.fontDegree = 15;
    else if (field == QLatin1String("color"))
        edited.textColor = QColor(0, 0, 255);
    else
        edited.textIn = QStringLiteral("诊所");
    session.editLabel(edited);
    QVERIFY(session.isModified());
    QCOMPARE(label.count(), 1);
    // One signal per group whose cells changed, against a single one for the label, which belongs
    // to the session as a whole.
    QCOMPARE(marks.count(), 2);
    for (align_group_info *g : {a, b}) {
        sorting_page_cells held;
        QVERIFY(session.heldCells(g, held));
        for (const sorting_view_cell &cell : held.cells) {
            QCOMPARE(cell.mark.text, expected.text);
            QCOMPARE(cell.mark.fontFamily, expected.fontFamily);
            QCOMPARE(cell.mark.fontSize, expected.fontSize);
            QCOMPARE(cell.mark.color, expected.color);
            QCOMPARE(cell.mark.degree, expected.degree);
        }
    }
    // The state takes the settings held, whatever the view shows.
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    QVERIFY(session.writeState(joinPath(lib, QStringLiteral("2019-01-22")), *a));
    QJsonObject object;
    QVERIFY(readAlignJson(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22"))), object));
    const QJsonObject stored = object.value(QStringLiteral("label_text")).toObject();
    QCOMPARE(stored.value(QStringLiteral("fontSize")).toInt(), edited.fontSize);
    QCOMPARE(stored.value(QStringLiteral("fontDegree")).toInt(), edited.fontDegree);
    QCOMPARE(stored.value(QStringLiteral("textIn")).toString(), edited.textIn);
    // The opacity goes into the file in per cent as the label has it, not as the alpha value the
    // cells use.
    QCOMPARE(stored.value(QStringLiteral("textColor")).toArray().at(3).toInt(), edited.alphaPercent);
    session.setView(nullptr);
}

void tst_sortingSession::storedLabelIsHeldWithoutAPanel()
{
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString first = joinPath(lib, QStringLiteral("2019-01-22"));
    // Every setting changed here differs from the default, so a value that was not stored or not
    // read would show.
    align_text_values label = sortingSession::defaultLabelValues();
    label.textIn = QStringLiteral("诊所");
    label.fontSize = 34;
    label.alphaPercent = 60;
    label.fontDegree = 5;
    label.textColor = QColor(0, 128, 255);
    {
        // The first session ends with this block, so the second one can know the label from the
        // state file alone.
        sortingSession session;
        session.editLabel(label);
        QVERIFY(session.writeState(first, *addDay(session, QStringLiteral("2019-01-22"))));
    }
    sortingSession session;
    QSignalSpy modified(&session, &sortingSession::modifiedChanged);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"));
    QVERIFY(session.readState(lib, *group));
    // Reading a stored label sets the session's values but is no edit by the user, so it must not
    // mark the session as unsaved.
    QVERIFY(modified.isEmpty());
    QCOMPARE(session.labelValues().textIn, label.textIn);
    QCOMPARE(session.labelValues().fontSize, 34);
    QCOMPARE(session.labelValues().textColor, label.textColor);
    // Saved back unchanged.
    const QByteArray before = fileBytes(alignFilePath(first));
    QVERIFY(session.writeState(first, *group));
    // Equal bytes mean that reading and writing lose nothing, and that the same state is
    // enciphered to the same file again.
    QCOMPARE(fileBytes(alignFilePath(first)), before);
    // The groups leaving take the settings with them.
    session.clear();
    // The settings came from the groups' state, so a session without groups falls back to the
    // defaults; the next patient must not get this label.
    QCOMPARE(session.labelValues().fontSize, sortingSession::defaultLabelValues().fontSize);
    QCOMPARE(session.labelValues().textIn, QString());
}

void tst_sortingSession::removedPictureIsLeftOut()
{
    cellPictureCache::forget();
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString pa = savePicture(joinPath3(m_dir->path(), QStringLiteral("pictures"), QStringLiteral("a.jpg")), 80,
                                   60, Qt::darkBlue, Qt::yellow);
    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"));
    view.cells[group] = {viewCell(0, QStringLiteral("正面"), pa, QRectF(0, 0, 80, 60), true, QString()),
                         viewCell(1, QStringLiteral("侧面"), pa, QRectF(0, 0, 40, 30), true, QString())};
    session.placeCells(group);
    QSignalSpy modified(&session, &sortingSession::modifiedChanged);
    // The cell stays chosen and the save below asks for all views, so the lack of a picture is the
    // one reason why 正面 is not written.
    session.removeCellPicture(group, QStringLiteral("正面"));
    QVERIFY(session.isModified());
    QCOMPARE(modified.count(), 1);
    QVERIFY(saveTurning(session, lib, true));
    // 正面 is neither written nor counted as a failure, since the save succeeds and the flag is
    // cleared.
    QCOMPARE(filesBelow(joinPath3(lib, QStringLiteral("align_result"), QStringLiteral("2019-01-22"))),
             QStringList{QStringLiteral("侧面.jpg")});
    QVERIFY(!session.isModified());
    session.setView(nullptr);
    cellPictureCache::forget();
}

void tst_sortingSession::writesFailingMidSaveAreListed_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void tst_sortingSession::writesFailingMidSaveAreListed()
{
    // Large views do not fit the disk, small ones between them do: every large one is listed in order, the old
    // file left, each small one written with the bytes of its own save, and the save stays unsaved.
    QFETCH(int, threads);
    cellPictureCache::forget();
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString picture = joinPath3(m_dir->path(), QStringLiteral("pictures"), QStringLiteral("noise.jpg"));
    QVERIFY(makePath(dirPathOf(picture)));
    QImage noise(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 256, (x * 13 + y * 211) % 256));
    QVERIFY(noise.save(picture, "JPG", 95));
    const QRectF small(0, 0, 8, 8);
    const QRectF large(0, 0, 200, 150);
    const QString days[] = {QStringLiteral("2019-01-22"), QStringLiteral("2019-03-05")};
    sortingSession session;
    tableView view;
    session.setView(&view);
    // Small and large views take turns on both days, so a failed write is followed by one that has
    // to succeed, on the same day and on the next.
    for (const QString &day : days)
        view.cells[addDay(session, day)] = {
            viewCell(0, QStringLiteral("正面"), picture, small, true, QString()),
            viewCell(1, QStringLiteral("侧面"), picture, large, true, QStringLiteral("VX")),
            viewCell(2, QStringLiteral("正面微笑"), picture, small, true, QStringLiteral("V")),
            viewCell(3, QStringLiteral("上颌牙列"), picture, large, true, QString()),
        };
    // The failures are listed by day and, within a day, in the order of the cells: 侧面 before 上颌牙列,
    // the reverse of their order by character code.
    QStringList expectedFailures;
    for (const QString &day : days) {
        const QString dir = joinPath3(lib, QStringLiteral("align_result"), day);
        QVERIFY(makePath(dir));
        for (const QString &name : {QStringLiteral("侧面"), QStringLiteral("上颌牙列")}) {
            const QString file = joinPath(dir, name + QStringLiteral(".jpg"));
            QVERIFY(writeFileBytes(file, name.toUtf8()));
            expectedFailures << file;
        }
    }
    const QString alone = joinPath(m_dir->path(), QStringLiteral("alone.jpg"));
    // The limit is taken from a real save instead of a fixed number, so it holds for whatever JPEG
    // sizes this machine produces.
    QVERIFY(saveCellView(alone, picture, small, cellWatermark{}, 300));
    const QByteArray smallBytes = fileBytes(alone);
    QVERIFY(saveCellView(alone, picture, large, cellWatermark{}, 300));
    // The extra 2048 bytes have to cover the small view with a watermark and the state file, both
    // of which are expected to be written under the limit.
    const int limit = int(smallBytes.size()) + 2048;
    // If the large view fitted as well, nothing would fail and the test would prove nothing.
    QVERIFY(fileBytes(alone).size() > limit);
    cellPictureCache::forget();

    session.setModified(true);
    QSignalSpy saved(&session, &sortingSession::resultsSaved);
    PixelPool::setThreadCount(threads);
    bool ok = true;
    {
        // The limit covers the save alone and is lifted at the end of the block, before the files
        // are read and compared.
        FileSizeLimit cap{rlim_t(limit)};
        QVERIFY(cap.ok());
        ok = saveTurning(session, lib, true);
    }
    PixelPool::setThreadCount(0);
    QVERIFY(!ok);
    QVERIFY(session.isModified());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toStringList(), expectedFailures);
    for (const QString &day : days) {
        const QString dir = joinPath3(lib, QStringLiteral("align_result"), day);
        // 正面 has no watermark text and the cell width of the single save, so its bytes have to be
        // the same. 正面微笑 carries a mark and is therefore checked just for being a readable
        // picture.
        QCOMPARE(fileBytes(joinPath(dir, QStringLiteral("正面.jpg"))), smallBytes);
        QVERIFY(!QImage(joinPath(dir, QStringLiteral("正面微笑.jpg"))).isNull());
        QCOMPARE(fileBytes(joinPath(dir, QStringLiteral("侧面.jpg"))), QStringLiteral("侧面").toUtf8());
        QCOMPARE(fileBytes(joinPath(dir, QStringLiteral("上颌牙列.jpg"))), QStringLiteral("上颌牙列").toUtf8());
        // A failed view does not keep the group's state from being written; this differs from a
        // group whose result folder cannot be made.
        QVERIFY(pathExists(alignFilePath(joinPath(lib, day))));
    }
    session.setView(nullptr);
    cellPictureCache::forget();
}

void tst_sortingSession::slidesFromCellData()
{
    cellPictureCache::forget();
    const QString pictures = joinPath(m_dir->path(), QStringLiteral("pictures"));
    const QString pptDir = joinPath3(m_dir->path(), QStringLiteral("image_align"), QStringLiteral("ppt_align"));
    const QString face = savePicture(joinPath(pictures, QStringLiteral("face.jpg")), 340, 390, Qt::red, Qt::blue);
    const QString teeth = savePicture(joinPath(pictures, QStringLiteral("teeth.jpg")), 500, 300, Qt::green, Qt::green);

    sortingSession session;
    tableView view;
    session.setView(&view);
    auto group = [&session](const char *day, int mouldType) {
        return addDay(session, QString::fromLatin1(day), mouldType);
    };
    align_group_info *nine = group("2019-01-22", 0);
    align_group_info *custom = group("2019-03-05", 5);
    // Given to makeSlides with the others, to show that a group without a page is passed over
    // without a failure.
    align_group_info *bare = group("2019-05-01", 0);   // no template page: no slide
    const QRectF whole(0, 0, 340, 390);

    slide_page_info page;
    // A page of type 0 has faces, arches and occlusions and gives two slides, head and tooth. The
    // custom page further down has faces alone and gives the head slide only.
    page.mouldType = 0;
    page.faces.push_back(slideView(QStringLiteral("正面"), face, whole));
    // Mirrored: blue comes to the left.
    page.faces.push_back(slideView(QStringLiteral("正面微笑"), face, whole));
    page.faces.back().values.flipHor = true;
    // A painted view is drawn as it is; an empty painted view draws nothing.
    page.faces.push_back(slideView(QStringLiteral("侧面"), face, whole));
    page.faces.back().usePainted = true;
    page.arches.push_back(slideView(QStringLiteral("上颌牙列"), teeth, QRectF(0, 0, 500, 300)));
    page.arches.push_back(slideView(QStringLiteral("下颌牙列"), QString(), QRectF(0, 0, 500, 300)));
    page.occlusions.push_back(slideView(QStringLiteral("右侧咬合"), teeth, QRectF(0, 0, 500, 300)));
    QImage painted(100, 100, QImage::Format_RGB32);
    painted.fill(Qt::magenta);
    page.occlusions.push_back(slideView(QStringLiteral("正面咬合"), QString(), QRectF()));
    page.occlusions.back().usePainted = true;
    page.occlusions.back().painted = painted;
    // The picture's file does not exist. The slide is made all the same, with this place left
    // white and no message.
    page.occlusions.push_back(slideView(QStringLiteral("左侧咬合"), joinPath(pictures, QStringLiteral("gone.jpg")),
                                        QRectF(0, 0, 500, 300)));
    page.mark.present = true;
    page.mark.text = QStringLiteral("2019-01-22");
    page.mark.fontFamily = QStringLiteral("DejaVu Sans");
    page.mark.fontSize = 24;
    page.mark.color = Qt::black;
    view.pages[nine] = page;
    slide_page_info faces;
    faces.mouldType = 5;
    faces.faces.push_back(slideView(QStringLiteral("面相1"), face, whole));
    faces.faces.push_back(slideView(QStringLiteral("面相2"), QString(), whole));   // no picture
    view.pages[custom] = faces;

    QList<int> steps;
    QSignalSpy made(&session, &sortingSession::slidesMade);
    // The null entry stands between two real groups, so the list has to be followed past it.
    QVERIFY(session.makeSlides(pptDir, {nine, nullptr, custom, bare},
                               [&steps](int value, int maximum) { steps << value * 10 + maximum; }));
    // Value and maximum are packed as value x 10 + maximum: 4, 14 and 34 are 0, 1 and 3 of 4. The
    // null entry and the group without a page count towards the maximum but report no step of
    // their own.
    QCOMPARE(steps, (QList<int>{4, 14, 34}));
    const QStringList files{joinPath(pptDir, QStringLiteral("2019-01-22_head.jpg")),
                            joinPath(pptDir, QStringLiteral("2019-01-22_tooth.jpg")),
                            joinPath(pptDir, QStringLiteral("2019-03-05_head.jpg"))};
    QCOMPARE(made.count(), 1);
    QCOMPARE(made.at(0).at(0).toString(), pptDir);
    QCOMPARE(made.at(0).at(1).toStringList(), files);
    QCOMPARE(view.shown, (QStringList{QStringLiteral("2019-01-22|2019-01-22_head.jpg|2019-01-22_tooth.jpg"),
                                      QStringLiteral("2019-03-05|2019-03-05_head.jpg|")}));
    // The list file in the slide folder has to name the same files in the same order as the
    // signal.
    const std::vector<QString> list = readPptAlignList(pptDir);
    QCOMPARE(QStringList(list.begin(), list.end()), files);
    QCOMPARE(listImageFileNames(pptDir).size(), 3);
    QVERIFY(m_messages->texts().isEmpty());

    // JPEG does not keep colours exactly, so each channel may be off by up to 39. The colours
    // tested are far enough apart for that.
    auto near = [](QRgb pixel, const QColor &colour) {
        return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40
            && qAbs(qBlue(pixel) - colour.blue()) < 40;
    };
    const QImage head(files.at(0));
    // Three columns of 2000 pixels with gaps of 20 make 6040, so the columns begin at 0, 2020 and
    // 4040. The height follows from the face picture: 2000 x 390 / 340 is 2294.
    QCOMPARE(head.size(), QSize(6040, 2294));
    // Points at 200 and 1800 lie on either side of a column's middle at 1000, so red and blue show
    // whether the view was mirrored.
    QVERIFY(near(head.pixel(200, 1100), Qt::red));           // 正面 as it is
    QVERIFY(near(head.pixel(1800, 1100), Qt::blue));
    QVERIFY(near(head.pixel(2020 + 200, 1100), Qt::blue));   // 正面微笑 mirrored
    QVERIFY(near(head.pixel(2020 + 1800, 1100), Qt::red));
    QVERIFY(near(head.pixel(4040 + 1000, 1100), Qt::white)); // empty painted view
    const QImage tooth(files.at(1));
    QCOMPARE(tooth.size(), QSize(6040, 2549));
    QVERIFY(near(tooth.pixel(1000, 700), Qt::green));        // upper arch at 0
    QVERIFY(near(tooth.pixel(4040 + 1000, 700), Qt::white)); // lower arch without picture
    QVERIFY(near(tooth.pixel(1000, 1431 + 500), Qt::green)); // occlusions from 1431
    QVERIFY(near(tooth.pixel(2020 + 1000, 1431 + 500), Qt::magenta));
    QVERIFY(near(tooth.pixel(4040 + 1000, 1431 + 500), Qt::white));
    const QImage two(files.at(2));
    // Two columns and one gap: 2020 + 2000 = 4020. The second face keeps its place and stays white
    // although it has no picture.
    QCOMPARE(two.size(), QSize(4020, 2294));
    QVERIFY(near(two.pixel(200, 1100), Qt::red));
    QVERIFY(near(two.pixel(2020 + 1000, 1100), Qt::white));
    session.setView(nullptr);
}

void tst_sortingSession::slidesFailures_data()
{
    QTest::addColumn<bool>("blockedFolder");
    QTest::addColumn<bool>("corruptList");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("folder cannot be made") << true << false << QStringList();
    QTest::newRow("slide list unreadable") << false << true << QStringList{QStringLiteral("保存幻灯列表失败!")};
}

void tst_sortingSession::slidesFailures()
{
    QFETCH(bool, blockedFolder);
    QFETCH(bool, corruptList);
    QFETCH(QStringList, messages);
    const QString lib = joinPath(m_dir->path(), QStringLiteral("image_align"));
    const QString pptDir = joinPath(lib, QStringLiteral("ppt_align"));
    // In the blocked row only the library is made, so that the file created next can take the
    // slide folder's own name. In the other row the folder exists and the file is the slide list
    // in it.
    QVERIFY(makePath(blockedFolder ? lib : pptDir));
    QFile file(blockedFolder ? pptDir : joinPath(pptDir, QStringLiteral("ppt.align")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (corruptList)
        file.write("seven b");
    file.close();

    sortingSession session;
    tableView view;
    session.setView(&view);
    align_group_info *group = addDay(session, QStringLiteral("2019-01-22"), 5);
    slide_page_info page;
    page.mouldType = 5;
    page.faces.push_back(slideView(QStringLiteral("面相1"),
                                   savePicture(joinPath(m_dir->path(), QStringLiteral("f.jpg")), 34, 39, Qt::red, Qt::blue),
                                   QRectF(0, 0, 34, 39)));
    view.pages[group] = page;
    QSignalSpy made(&session, &sortingSession::slidesMade);
    QVERIFY(!session.makeSlides(pptDir, {group}, nullptr));
    QCOMPARE(made.count(), 1);
    // With an unreadable list the slides themselves are still made and reported, and just the
    // entry in the list fails; with a blocked folder there is nothing to report.
    const QStringList files = made.at(0).at(1).toStringList();
    QCOMPARE(files.isEmpty(), blockedFolder);
    for (const QString &f : files)
        QVERIFY(QFileInfo(f).isFile());
    QCOMPARE(m_messages->texts(), messages);
    // The list that could not be read is left as it was, not overwritten by a new one holding just
    // this slide.
    if (corruptList)
        QCOMPARE(fileBytes(joinPath(pptDir, QStringLiteral("ppt.align"))), QByteArray("seven b"));
    session.setView(nullptr);
}

VEXILO_TEST_MAIN(tst_sortingSession)

#include "tst_sortingsession.moc"
