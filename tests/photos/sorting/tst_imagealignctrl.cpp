// The sorting run against the stand-in server on loopback: classification, rotation, "image.align", the
// second run, hostile and failed replies, the library page's sorting button and the unsaved-edits save.
#include "photos/sorting/widgets/imagealignctrl.h"

#include "../library/photofixture.h"
#include "common/delayingproxy.h"
#include "common/filesizelimit.h"
#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "signedinsetup.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/alignfile.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "account/widgets/cuserlogindlg.h"
#include "shell/jobcontext.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/toolbutton.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const char kUser[] = "13800000001";
const char kPassword[] = "demo123";

} // namespace

class tst_ImageAlignCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sortsTwoTimePointsAndRotates();
    void secondRunReadsTheFile();
    void hostileImageNameIsRefused();
    void failedRequestsWriteNothing_data();
    void failedRequestsWriteNothing();
    void damagedStateIsSaidAndSortedAgain();
    void libraryButtonSortsAndShowsThePage();
    void unsavedEditsAreSavedFirst();
    void loadAlignRunsOncePerPatient();
    void unreachableServerIsSaidAndAskedAgain();
    void silentServerIsWaitedForOncePerRun();
    void deletingAllResultsSortsAgain_data();
    void deletingAllResultsSortsAgain();
    void fullFolderSaysWhatAndFillsTheCellsLater_data();
    void fullFolderSaysWhatAndFillsTheCellsLater();
    void libraryButtonSortsOnceWhileATimePointFails();
    void libraryButtonSortsOnlyTheTimePointsLeftOut();
    void loadedAgainShowsTheFilesOnDisk();
    void renamedPatientIsSavedInItsNewFolder();
    void clearedPatientEmptiesThePage();
    void freshSortShowsItsPicturesAndKeepsAnEdit_data();
    void freshSortShowsItsPicturesAndKeepsAnEdit();
    void expiredSignInIsSaidOnce_data();
    void expiredSignInIsSaidOnce();

private:
    middleWidgetFunctions *functions() const { return g_mainWindow->m_middleWidget.m_functions; }
    imageAlignCtrl *ctrl() const { return functions()->m_pageImageAlign->m_alignCtrl; }
    middleWidgetPatientList *list() const { return g_mainWindow->m_middleWidget.m_patientList; }
    int classified() { return m_server.output().count("classified "); }
    // The patient's library with time points of the given photo counts (photos 0.jpg ...), made current.
    QString makePatient(const QString &name, const QList<QPair<QString, int>> &points)
    {
        const QString lib = getPatientImageAlignDir(name);
        for (const auto &point : points) {
            const QString src = joinPath(m_dir->path(), QStringLiteral("src-%1-%2").arg(name, point.first));
            makePath(src);
            image_time_info group;
            group.lib_dir = lib;
            group.dir_name = point.first;
            for (int i = 0; i < point.second; ++i) {
                image_file_info photo;
                photo.file_name = joinPath(src, QStringLiteral("p%1.jpg").arg(i));
                PhotoFixture::saveJpeg(photo.file_name, 80, 60);
                photo.src_file_name = fileNameOf(photo.file_name);
                photo.src_file_datetime = point.first + QStringLiteral(" 10:00:%1").arg(i, 2, 10, QLatin1Char('0'));
                group.file_list.push_back(photo);
            }
            pictureImportJob job(lib, {group});
            jobContext quiet;
            job.run(quiet);
        }
        CPatientRecord rec;
        rec.PatientName = name;
        list()->insertPatientItem(rec);
        list()->selectRow(0);   // the library page follows the loaded patient
        return lib;
    }
    // One more time point of count photos (0.jpg ...) in the library lib.
    void addTimePoint(const QString &lib, const QString &point, int count)
    {
        const QString src = joinPath(m_dir->path(), QStringLiteral("more-%1").arg(point));
        makePath(src);
        image_time_info group;
        group.lib_dir = lib;
        group.dir_name = point;
        for (int i = 0; i < count; ++i) {
            image_file_info photo;
            photo.file_name = joinPath(src, QStringLiteral("q%1.jpg").arg(i));
            PhotoFixture::saveJpeg(photo.file_name, 80, 60);
            photo.src_file_name = fileNameOf(photo.file_name);
            photo.src_file_datetime = point + QStringLiteral(" 11:00:%1").arg(i, 2, 10, QLatin1Char('0'));
            group.file_list.push_back(photo);
        }
        pictureImportJob job(lib, {group});
        jobContext quiet;
        job.run(quiet);
    }
    int uploads() { return QString::fromUtf8(m_server.output()).count(QStringLiteral("upload ")); }
    void visitSortingPage()
    {
        functions()->m_btnFunction[0]->click();
        functions()->m_btnFunction[2]->click();
    }
    // The library page's sorting button, as the user presses it.
    void sortAgainFromLibrary()
    {
        functions()->m_btnFunction[1]->click();
        functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    }
    QString zooFile(const QString &lib, const QString &point, int n) const
    {
        return joinPath(zooDirOf(joinPath(lib, point)), QStringLiteral("%1.jpg").arg(n));
    }
    QStringList groupNames() const
    {
        QStringList names;
        for (align_group_info *g : ctrl()->m_groupList)
            names << alignGroupDirName(*g) + QLatin1Char(':') + QString::number(g->file_list.size());
        return names;
    }

    QTemporaryDir m_serverDir;
    AccountServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingPrompter> m_prompter;
};

void tst_ImageAlignCtrl::initTestCase()
{
    QVERIFY(m_serverDir.isValid());
    // Photo n of a time point of n + 1 photos provokes one answer; 1.jpg is reported turned by 90 degrees and
    // 2.jpg comes with points that are no numbers.
    QFile mapping(m_serverDir.filePath(QStringLiteral("classes.json")));
    QVERIFY(mapping.open(QIODevice::WriteOnly));
    mapping.write(QStringLiteral(
        "{\"0.jpg\": \"正面微笑\","
        " \"1.jpg\": {\"class\": \"侧面\", \"rotate\": 90},"
        " \"2.jpg\": {\"class\": \"正面\", \"pt\": [1, \"a\", 3]},"
        " \"3.jpg\": {\"class\": \"正面\", \"image_name\": \"../3.jpg\"},"
        " \"4.jpg\": {\"class\": \"正面\", \"reply\": \"fail\"},"
        " \"5.jpg\": {\"class\": \"正面\", \"reply\": \"undecipherable\"},"
        " \"6.jpg\": {\"class\": \"正面\", \"delay_ms\": 2500},"
        " \"7.jpg\": {\"class\": \"正面\", \"reply\": \"not_object\"},"
        " \"8.jpg\": {\"class\": \"正面\", \"reply\": \"empty\"}}").toUtf8());
    mapping.close();
    SignedInSetup::start(m_server, m_serverDir, kUser, kPassword,
                         {QStringLiteral("--classes"), m_serverDir.filePath(QStringLiteral("classes.json"))}, 1500, 5000);
}

void tst_ImageAlignCtrl::cleanupTestCase()
{
    SignedInSetup::stop(m_server);
}

void tst_ImageAlignCtrl::init()
{
    SignedInSetup::freshPatients(m_dir, m_prompter);
}

void tst_ImageAlignCtrl::cleanup()
{
    g_mainWindow->m_loadedPatient.clear();
    functions()->m_btnFunction[0]->click();
    g_mainWindow->resetPatientPages();
    list()->clearPatientList();
    ctrl()->m_session.setModified(false);
    m_prompter.reset();
    m_dir.reset();
}

void tst_ImageAlignCtrl::sortsTwoTimePointsAndRotates()
{
    const QString lib = makePatient(QStringLiteral("张三"), {{QStringLiteral("2019-01-22"), 3},
                                                           {QStringLiteral("2019-03-01"), 2}});
    QVERIFY(makePath(joinPath(lib, QStringLiteral("align_result"))));
    // The library page shows the patient: its thumbnail of a turned photo is redrawn.
    functions()->m_btnFunction[1]->click();
    auto *item = dynamic_cast<myListWidgetItem *>(
        functions()->m_pageImageLib->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget->item(1));
    QVERIFY(item);
    const qint64 thumbBefore = item->shownPicture().cacheKey();

    const int before = classified();
    ctrl()->startAlign(lib);
    QCOMPARE(classified(), before + 2);
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(ctrl()->m_alignDir, lib);
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("2019-01-22:3"), QStringLiteral("2019-03-01:2")}));
    QCOMPARE(ctrl()->m_listWidget->count(), 2);
    QVERIFY(ctrl()->m_fontTools);

    // Reported turned by 90: turned back by 270 (counter-clockwise), in both time points.
    for (const QString &point : {QStringLiteral("2019-01-22"), QStringLiteral("2019-03-01")}) {
        QCOMPARE(QImage(zooFile(lib, point, 1)).size(), QSize(60, 80));
        QVERIFY(qGray(QImage(zooFile(lib, point, 1)).pixel(15, 60)) < 60);
        QCOMPARE(QImage(zooFile(lib, point, 0)).size(), QSize(80, 60));
    }
    QVERIFY(item->shownPicture().cacheKey() != thumbBefore);

    const align_group_info *first = ctrl()->m_groupList[0];
    QCOMPARE(first->file_list[0].class_name, QStringLiteral("正面微笑"));
    QCOMPARE(first->file_list[0].src_file_name, QStringLiteral("p0.jpg"));
    QCOMPARE(int(first->file_list[0].predict_pts.size()), 46);
    QCOMPARE(first->file_list[1].rotate, 90);
    // Points that are no numbers: the photo stays in the group, out of every cell.
    QCOMPARE(first->file_list[2].class_name, QString());
    QVERIFY(first->file_list[2].predict_pts.empty());

    // "image.align" deciphers with openssl under key pair 1 and reads back.
    const QString alignPath = alignFilePath(joinPath(lib, QStringLiteral("2019-01-22")));
    const QByteArray plain = cutAtFirstZero(PhotoFixture::opensslDecipher(alignPath));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    const QJsonArray res = doc.object().value(QStringLiteral("res_list")).toArray();
    QCOMPARE(res.size(), 3);
    QCOMPARE(res.at(1).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("1.jpg"));
    QCOMPARE(res.at(1).toObject().value(QStringLiteral("class_name")).toString(), QStringLiteral("侧面"));
    // Placed in the cell "侧面"; the photo without a class stays out of every cell.
    QCOMPARE(res.at(1).toObject().value(QStringLiteral("image_name1")).toString(), QStringLiteral("1"));
    QCOMPARE(res.at(2).toObject().value(QStringLiteral("image_name1")).toString(), QStringLiteral("0"));
    QVERIFY(QFileInfo::exists(joinPath3(lib, QStringLiteral("2019-01-22"), QStringLiteral("侧面_full_align.jpg"))));
    QCOMPARE(doc.object().value(QStringLiteral("mould_type")).toInt(), 0);
    QCOMPARE(doc.object().value(QStringLiteral("label_text")).toObject().value(QStringLiteral("fontSize")).toInt(), 26);
    align_group_info back;
    back.time_name = QStringLiteral("2019-01-22");
    QVERIFY(ctrl()->readAlignFile(lib, &back));
    QCOMPARE(int(back.file_list.size()), 3);
    QCOMPARE(back.file_list[1].file_path, zooFile(lib, QStringLiteral("2019-01-22"), 1));
    for (size_t k = 0; k < back.file_list[0].predict_pts.size(); ++k)
        QVERIFY(qAbs(back.file_list[0].predict_pts[k] - first->file_list[0].predict_pts[k]) < 1e-9);
}

void tst_ImageAlignCtrl::secondRunReadsTheFile()
{
    const QString lib = makePatient(QStringLiteral("李四"), {{QStringLiteral("2019-01-22"), 2}});
    ctrl()->startAlign(lib);
    const int asked = classified();
    QByteArray state;
    QVERIFY(readFileBytes(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22"))), state));
    const QImage turned(zooFile(lib, QStringLiteral("2019-01-22"), 1));
    ctrl()->startAlign(lib);
    QCOMPARE(classified(), asked);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:2")});
    QCOMPARE(ctrl()->m_groupList[0]->file_list[0].class_name, QStringLiteral("正面微笑"));
    QCOMPARE(QImage(zooFile(lib, QStringLiteral("2019-01-22"), 1)), turned);    // not turned again
}

void tst_ImageAlignCtrl::hostileImageNameIsRefused()
{
    const QString lib = makePatient(QStringLiteral("王五"), {{QStringLiteral("2019-01-22"), 4}});
    // A file the reply points at outside the time point's photo folder.
    const QString outside = joinPath3(lib, QStringLiteral("2019-01-22"), QStringLiteral("3.jpg"));
    QVERIFY(PhotoFixture::saveJpeg(outside, 40, 30));
    QByteArray outsideBytes;
    QVERIFY(readFileBytes(outside, outsideBytes));
    ctrl()->startAlign(lib);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:3")});
    for (const align_file_info &e : ctrl()->m_groupList[0]->file_list)
        QVERIFY(!e.file_path.contains(QStringLiteral("..")));
    QByteArray after;
    QVERIFY(readFileBytes(outside, after));
    QCOMPARE(after, outsideBytes);
    QCOMPARE(QImage(zooFile(lib, QStringLiteral("2019-01-22"), 3)).size(), QSize(80, 60));
}

void tst_ImageAlignCtrl::failedRequestsWriteNothing_data()
{
    QTest::addColumn<int>("photos");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("said");
    // What the replies say is the session's (tst_sortingsession); here the account client's failures. A
    // server failure leaves the other time point asked; after a time-out the run asks no more, and says so.
    QTest::newRow("server failure") << 5 << QStringList{QStringLiteral("2019-03-01:1")} << QStringList();
    QTest::newRow("timeout") << 7 << QStringList() << QStringList{QStringLiteral("请确认网络是否正常")};
}

void tst_ImageAlignCtrl::failedRequestsWriteNothing()
{
    QFETCH(int, photos);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, said);
    const QString lib = makePatient(QStringLiteral("赵六"), {{QStringLiteral("2019-01-22"), photos},
                                                           {QStringLiteral("2019-03-01"), 1}});
    const QString point = joinPath(lib, QStringLiteral("2019-01-22"));
    QByteArray photoBefore;
    QVERIFY(readFileBytes(zooFile(lib, QStringLiteral("2019-01-22"), 1), photoBefore));
    ctrl()->startAlign(lib);
    QCOMPARE(groupNames(), shown);
    QVERIFY(!QFileInfo::exists(alignFilePath(point)));
    QCOMPARE(m_prompter->texts(), said);
    QByteArray photoAfter;
    QVERIFY(readFileBytes(zooFile(lib, QStringLiteral("2019-01-22"), 1), photoAfter));
    QCOMPARE(photoAfter, photoBefore);    // the reply was not used: nothing turned
    // The time point is asked again on the next run.
    const QString log = QString::fromUtf8(m_server.output());
    const int uploadsBefore = log.count(QStringLiteral("upload admin")) + log.count(QStringLiteral("upload "));
    ctrl()->startAlign(lib);
    const QString log2 = QString::fromUtf8(m_server.output());
    QVERIFY(log2.count(QStringLiteral("upload ")) + log2.count(QStringLiteral("upload admin")) > uploadsBefore);
    QVERIFY(!QFileInfo::exists(alignFilePath(point)));
}

void tst_ImageAlignCtrl::damagedStateIsSaidAndSortedAgain()
{
    const QString lib = makePatient(QStringLiteral("孙七"), {{QStringLiteral("2019-01-22"), 1},
                                                           {QStringLiteral("2019-03-01"), 1},
                                                           {QStringLiteral("2019-05-05"), 1}});
    // A server reply left under the name (key pair 2), and a cut file.
    const CipherKeyPair pair2 = fileKeyPair(2);
    const QByteArray raw = aesCbcEncrypt128("{\"res_list\":[]}", pair2.key, pair2.iv);
    QVERIFY(writeFileBytes(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22"))), raw));
    QVERIFY(writeFileBytes(alignFilePath(joinPath(lib, QStringLiteral("2019-05-05"))), QByteArray("\x01\x02\x03", 3)));
    const int asked = classified();
    ctrl()->startAlign(lib);
    // Each damaged day is named, in one message, and sorted again from its photographs.
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes[0].text.contains(QStringLiteral("2019-01-22")));
    QVERIFY(m_prompter->boxes[0].text.contains(QStringLiteral("2019-05-05")));
    QVERIFY(!m_prompter->boxes[0].text.contains(QStringLiteral("2019-03-01")));
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:1"),
                                        QStringLiteral("2019-05-05:1")}));
    QCOMPARE(classified(), asked + 3);
    // Stored again in the program's own form: the next run reads them and says nothing.
    m_prompter->clear();
    ctrl()->startAlign(lib);
    QCOMPARE(classified(), asked + 3);
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(groupNames().size(), 3);
}

void tst_ImageAlignCtrl::libraryButtonSortsAndShowsThePage()
{
    const QString lib = makePatient(QStringLiteral("周八"), {{QStringLiteral("2019-01-22"), 2}});
    functions()->m_btnFunction[1]->click();
    const int asked = classified();
    functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 2);
    QCOMPARE(classified(), asked + 1);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:2")});
    QCOMPARE(ctrl()->m_alignDir, lib);
    // Without a current patient the button does nothing.
    list()->clearPatientList();
    functions()->m_btnFunction[1]->click();
    functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    QCOMPARE(classified(), asked + 1);
}

void tst_ImageAlignCtrl::unsavedEditsAreSavedFirst()
{
    const QString lib = makePatient(QStringLiteral("吴九"), {{QStringLiteral("2019-01-22"), 1}});
    // The patient is loaded (clicked in the list) and has unsaved sorting edits.
    emit list()->m_listPatients->itemClicked(list()->m_listPatients->item(0));
    QVERIFY(list()->m_loadedItem);
    QSignalSpy saved(functions()->m_pageImageAlign->m_alignTools->m_btnSaveAll, &QPushButton::clicked);
    ctrl()->m_session.setModified(true);
    QVERIFY(ctrl()->m_session.isModified());
    ctrl()->startAlign(lib);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!ctrl()->m_session.isModified());
    ctrl()->startAlign(lib);
    QCOMPARE(saved.count(), 1);
}

void tst_ImageAlignCtrl::loadAlignRunsOncePerPatient()
{
    const QString lib = makePatient(QStringLiteral("郑十"), {{QStringLiteral("2019-01-22"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(ctrl()->m_alignDir, lib);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));
    align_group_info *group = ctrl()->m_groupList[0];
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[2]->click();
    QCOMPARE(ctrl()->m_groupList[0], group);
    g_mainWindow->resetPatientPages();
    QVERIFY(ctrl()->m_alignDir.isEmpty());
    QVERIFY(ctrl()->m_groupList.empty());
    functions()->m_btnFunction[2]->click();
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));
}

void tst_ImageAlignCtrl::unreachableServerIsSaidAndAskedAgain()
{
    const QString lib = makePatient(QStringLiteral("钱一"), {{QStringLiteral("2019-01-22"), 1}});
    m_server.stop();
    functions()->m_btnFunction[2]->click();
    // The page stays empty and says why, once.
    QVERIFY(ctrl()->m_groupList.empty());
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("网络错误")});
    QVERIFY(!QFileInfo::exists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22")))));

    // Visits leave the page as it is: nothing is asked, nothing said again.
    visitSortingPage();
    visitSortingPage();
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("网络错误")});
    QVERIFY(ctrl()->m_groupList.empty());

    // The server is back: the library's sorting button sorts.
    SignedInSetup::start(m_server, m_serverDir, kUser, kPassword,
                         {QStringLiteral("--classes"), m_serverDir.filePath(QStringLiteral("classes.json"))}, 1500,
                         5000);
    functions()->m_btnFunction[1]->click();
    functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 2);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(classified(), 1);
    QCOMPARE(m_prompter->texts().size(), 1);
    // Sorted whole: the next visit does not ask again.
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[2]->click();
    QCOMPARE(classified(), 1);
}

void tst_ImageAlignCtrl::silentServerIsWaitedForOncePerRun()
{
    const QString lib = makePatient(QStringLiteral("冯二"), {{QStringLiteral("2019-01-22"), 1},
                                                           {QStringLiteral("2019-03-01"), 1},
                                                           {QStringLiteral("2019-05-05"), 1}});
    // A server that takes the connection and never answers (held far beyond the waits).
    DelayingProxy silent(quint16(g_app->m_httpOps.serverPort()), 3600 * 1000);
    const int port = g_app->m_httpOps.serverPort();
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), silent.port());
    g_app->m_httpOps.setTimeouts(200, 200);
    functions()->m_btnFunction[2]->click();
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    g_app->m_httpOps.setTimeouts(1500, 5000);
    // One wait for the run, said as a network failure is; nothing stored.
    QCOMPARE(silent.requests, 1);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("请确认网络是否正常")});
    QVERIFY(ctrl()->m_groupList.empty());
    for (const char *point : {"2019-01-22", "2019-03-01", "2019-05-05"})
        QVERIFY(!QFileInfo::exists(alignFilePath(joinPath(lib, QLatin1String(point)))));
    // A visit waits for nobody again and says nothing again.
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), silent.port());
    visitSortingPage();
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    QCOMPARE(silent.requests, 1);
    QCOMPARE(m_prompter->texts().size(), 1);
    // The server answers again: the patient loaded again sorts all three.
    g_mainWindow->m_loadedPatient.load(g_mainWindow->m_loadedPatient.record());
    QTRY_COMPARE_WITH_TIMEOUT(groupNames().size(), 3, kWaitMs);
}

void tst_ImageAlignCtrl::deletingAllResultsSortsAgain_data()
{
    QTest::addColumn<bool>("anotherPatient");
    QTest::newRow("revisit") << false;
    QTest::newRow("another patient") << true;
}

void tst_ImageAlignCtrl::deletingAllResultsSortsAgain()
{
    QFETCH(bool, anotherPatient);
    const QString lib = makePatient(QStringLiteral("陈三"), {{QStringLiteral("2019-01-22"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    m_prompter->answers.push_back(true);
    QVERIFY(ctrl()->deleteAlignResults());
    QVERIFY(ctrl()->m_groupList.empty());
    QVERIFY(!QFileInfo::exists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22")))));
    const int asked = classified();
    QString shown = lib;
    if (anotherPatient)
        shown = makePatient(QStringLiteral("褚四"), {{QStringLiteral("2019-03-01"), 1}});
    visitSortingPage();
    QCOMPARE(classified(), asked + 1);
    QCOMPARE(ctrl()->m_alignDir, shown);
    const QString day = anotherPatient ? QStringLiteral("2019-03-01") : QStringLiteral("2019-01-22");
    QCOMPARE(groupNames(), QStringList{day + QStringLiteral(":1")});
    QVERIFY(QFileInfo::exists(alignFilePath(joinPath(shown, day))));
}

void tst_ImageAlignCtrl::fullFolderSaysWhatAndFillsTheCellsLater_data()
{
    QTest::addColumn<bool>("stateWritten");
    QTest::addColumn<QString>("named");
    // No room for any file; or room for the state while the cell's picture cannot be written (a folder stands
    // in its place).
    QTest::newRow("full folder") << false << QStringLiteral("image.align");
    QTest::newRow("picture not written") << true << QStringLiteral("正面微笑_full_align.jpg");
}

void tst_ImageAlignCtrl::fullFolderSaysWhatAndFillsTheCellsLater()
{
    QFETCH(bool, stateWritten);
    QFETCH(QString, named);
    const QString lib = makePatient(QStringLiteral("蒋六"), {{QStringLiteral("2019-01-22"), 1}});
    const QString point = joinPath(lib, QStringLiteral("2019-01-22"));
    const QString picture = QDir::fromNativeSeparators(joinPath(point, QStringLiteral("正面微笑_full_align.jpg")));
    const QString blocker = picture;
    if (stateWritten) {
        QVERIFY(QDir().mkpath(blocker));
        functions()->m_btnFunction[2]->click();
    } else {
        FileSizeLimit limit(0);
        QVERIFY(limit.ok());
        functions()->m_btnFunction[2]->click();
    }
    QCOMPARE(QFileInfo::exists(alignFilePath(point)), stateWritten);
    // Said once, naming what could not be written; no group with empty cells shown.
    QStringList saying;
    for (const QString &text : m_prompter->texts())
        if (text.contains(named))
            saying << text;
    QVERIFY2(saying.size() == 1, qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QVERIFY(ctrl()->m_groupList.empty());
    const int asked = classified();

    // Room again: a visit leaves the page as it is; the library's sorting button fills the cell (from the
    // stored classification when it was stored).
    if (stateWritten)
        QVERIFY(QDir().rmdir(blocker));
    m_prompter->clear();
    visitSortingPage();
    QVERIFY(ctrl()->m_groupList.empty());
    sortAgainFromLibrary();
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(classified(), asked + (stateWritten ? 0 : 1));
    QVERIFY(QFileInfo(picture).isFile());
    myLabelSplite *cell = ctrl()->m_groupList[0]->file_list[0].cell;
    QVERIFY(cell);
    QCOMPARE(QDir::fromNativeSeparators(cell->picturePath()), picture);
    QVERIFY(cell->values().bbox1.width() > 0 && cell->values().bbox1.height() > 0);
    // The state holds the cell as shown: a later run shows the same rectangle.
    const QRectF rect = cell->values().bbox1;
    ctrl()->startAlign(lib);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QVERIFY(ctrl()->m_groupList[0]->file_list[0].cell);
    QCOMPARE(ctrl()->m_groupList[0]->file_list[0].cell->values().bbox1, rect);
}

void tst_ImageAlignCtrl::libraryButtonSortsOnceWhileATimePointFails()
{
    // 4.jpg makes the server fail the first time point; the second is answered.
    makePatient(QStringLiteral("沈七"), {{QStringLiteral("2019-01-22"), 5}, {QStringLiteral("2019-03-01"), 1}});
    functions()->m_btnFunction[1]->click();
    const int before = uploads();
    functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 2);
    QCOMPARE(uploads(), before + 6);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-03-01:1")});
}

void tst_ImageAlignCtrl::libraryButtonSortsOnlyTheTimePointsLeftOut()
{
    const QString lib = makePatient(QStringLiteral("韩八"), {{QStringLiteral("2019-01-22"), 5},
                                                           {QStringLiteral("2019-03-01"), 1},
                                                           {QStringLiteral("2020-02-02"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("2019-03-01:1"), QStringLiteral("2020-02-02:1")}));
    // The user looks at the second group on the second template page, with unsaved edits.
    imageAlignCtrlListItem *second = ctrl()->listItemAt(1);
    QVERIFY(second);
    second->m_btnDate->click();
    // As the tool panel's second template-page button does.
    ctrl()->setModeIndex(1);
    ctrl()->showGroup(nullptr);
    imageAlignGroup *shownPage = ctrl()->m_curGroupWidget;
    QCOMPARE(shownPage, ctrl()->m_groupList[1]->group_widget);
    QCOMPARE(ctrl()->m_modeIndex, 1);
    const std::vector<align_group_info *> groups = ctrl()->m_groupList;
    ctrl()->m_session.setModified(true);
    QSignalSpy saved(functions()->m_pageImageAlign->m_alignTools->m_btnSaveAll, &QPushButton::clicked);

    // A visit asks nothing; while the first time point keeps failing, the library's button sends only it.
    const int before = uploads();
    const int asked = classified();
    visitSortingPage();
    QCOMPARE(uploads(), before);
    sortAgainFromLibrary();
    QCOMPARE(uploads(), before + 5);
    QCOMPARE(classified(), asked);
    QCOMPARE(ctrl()->m_groupList, groups);
    QCOMPARE(ctrl()->m_curGroupWidget, shownPage);
    QCOMPARE(ctrl()->m_groupStack.currentWidget(), static_cast<QWidget *>(shownPage));
    QCOMPARE(ctrl()->m_modeIndex, 1);
    QCOMPARE(shownPage->m_pageStack.currentIndex(), 1);
    QCOMPARE(saved.count(), 0);
    QVERIFY(ctrl()->m_session.isModified());

    // Its photographs change so that the server answers: the button adds it at its place.
    QVERIFY(removeDir(joinPath(lib, QStringLiteral("2019-01-22"))));
    addTimePoint(lib, QStringLiteral("2019-01-22"), 1);
    visitSortingPage();
    QCOMPARE(classified(), asked);
    sortAgainFromLibrary();
    QCOMPARE(classified(), asked + 1);
    QCOMPARE(ctrl()->m_listWidget->count(), 3);
    QStringList rows;
    QStringList years;
    for (int row = 0; row < 3; ++row) {
        rows << alignGroupDirName(*ctrl()->listItemAt(row)->m_group);
        years << ctrl()->listItemAt(row)->m_labelYear->text();
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("2019-01-22"), QStringLiteral("2019-03-01"),
                                QStringLiteral("2020-02-02")}));
    QCOMPARE(years, (QStringList{QStringLiteral("2019"), QString(), QStringLiteral("2020")}));
    QCOMPARE(ctrl()->m_curGroupWidget, shownPage);
    QCOMPARE(ctrl()->m_groupStack.currentWidget(), static_cast<QWidget *>(shownPage));
    QCOMPARE(ctrl()->m_modeIndex, 1);
    QCOMPARE(ctrl()->m_curRow, 2);
    QCOMPARE(saved.count(), 0);
    QVERIFY(ctrl()->m_session.isModified());
    ctrl()->m_session.setModified(false);
    // Sorted whole now: the button reads every stored state and asks nothing.
    sortAgainFromLibrary();
    QCOMPARE(classified(), asked + 1);
}

void tst_ImageAlignCtrl::loadedAgainShowsTheFilesOnDisk()
{
    const QString lib = makePatient(QStringLiteral("杨九"), {{QStringLiteral("2019-01-22"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    // The patient's files change on disk (as a package merge replaces them), and it is loaded again while the
    // sorting page is shown: the page shows what is on disk now.
    addTimePoint(lib, QStringLiteral("2019-03-01"), 2);
    CPatientRecord rec = g_mainWindow->m_loadedPatient.record();
    g_mainWindow->m_loadedPatient.load(rec);
    QTRY_COMPARE_WITH_TIMEOUT(groupNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:2")}), kWaitMs);
    // Loaded again while a job holds the window: the page sorts once the job is over, not inside it.
    {
        busyGuard job;
        g_mainWindow->m_loadedPatient.load(rec);
        QVERIFY(ctrl()->m_groupList.empty());
        QTest::qWait(50);
        QVERIFY(ctrl()->m_groupList.empty());
    }
    QTRY_COMPARE_WITH_TIMEOUT(groupNames().size(), 2, kWaitMs);
    // Loaded while another page is shown: the next visit shows the new state.
    functions()->m_btnFunction[0]->click();
    addTimePoint(lib, QStringLiteral("2019-05-05"), 1);
    g_mainWindow->m_loadedPatient.load(rec);
    QVERIFY(ctrl()->m_groupList.empty());
    QCoreApplication::processEvents();
    QVERIFY(ctrl()->m_groupList.empty());
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames().size(), 3);
}

void tst_ImageAlignCtrl::renamedPatientIsSavedInItsNewFolder()
{
    const QString oldLib = makePatient(QStringLiteral("朱十"), {{QStringLiteral("2019-01-22"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    ctrl()->m_session.setModified(true);
    // The patient dialog renames the folder on disk, then the loaded patient.
    const QString oldDir = g_mainWindow->m_loadedPatient.patientDir();
    const QString newDir = joinPath(m_dir->path(), QStringLiteral("朱十一"));
    QVERIFY(QDir().rename(QDir::fromNativeSeparators(oldDir), QDir::fromNativeSeparators(newDir)));
    CPatientRecord rec = g_mainWindow->m_loadedPatient.record();
    rec.PatientName = QStringLiteral("朱十一");
    g_mainWindow->m_loadedPatient.update(rec);
    const QString newLib = g_mainWindow->m_loadedPatient.imageAlignDir();
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(ctrl()->m_alignDir)),
             QDir::cleanPath(QDir::fromNativeSeparators(newLib)));

    QVERIFY(ctrl()->saveAlignResult(true));
    QVERIFY(!QFileInfo::exists(QDir::fromNativeSeparators(oldDir)));
    QVERIFY(!QFileInfo::exists(QDir::fromNativeSeparators(oldLib)));
    const QString newPoint = joinPath(newLib, QStringLiteral("2019-01-22"));
    QVERIFY(QFileInfo::exists(QDir::fromNativeSeparators(joinPath(
        patientLayout::alignResultDayDir(newLib, QStringLiteral("2019-01-22")), QStringLiteral("正面微笑.jpg")))));
    QVERIFY(QFileInfo::exists(QDir::fromNativeSeparators(alignFilePath(newPoint))));
    QVERIFY(!ctrl()->m_session.isModified());
    QVERIFY(m_prompter->boxes.empty());
}

void tst_ImageAlignCtrl::clearedPatientEmptiesThePage()
{
    makePatient(QStringLiteral("秦一"), {{QStringLiteral("2019-01-22"), 1}});
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames().size(), 1);
    g_mainWindow->m_loadedPatient.clear();
    QVERIFY(ctrl()->m_groupList.empty());
    QCOMPARE(ctrl()->m_listWidget->count(), 0);
    QVERIFY(ctrl()->m_alignDir.isEmpty());
    // No patient: a visit sorts nothing.
    const int asked = classified();
    visitSortingPage();
    QVERIFY(ctrl()->m_groupList.empty());
    QCOMPARE(classified(), asked);
}

namespace {

// The share of a cell's inside (within its frame) that is white: its background, not a photo.
double whiteShare(myLabelSplite *cell)
{
    const QImage shot = cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int white = 0, all = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x, ++all) {
            const QRgb p = shot.pixel(x, y);
            white += qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
        }
    return all ? double(white) / all : 1.0;
}

} // namespace

void tst_ImageAlignCtrl::freshSortShowsItsPicturesAndKeepsAnEdit_data()
{
    QTest::addColumn<bool>("afterDeletingResults");
    QTest::newRow("first sort") << false;
    QTest::newRow("after deleting all results") << true;
}

void tst_ImageAlignCtrl::freshSortShowsItsPicturesAndKeepsAnEdit()
{
    QFETCH(bool, afterDeletingResults);
    const QString lib = makePatient(QStringLiteral("新一"), {{QStringLiteral("2019-01-22"), 3}});
    functions()->m_btnFunction[2]->click();
    if (afterDeletingResults) {
        m_prompter->answers.push_back(true);
        QVERIFY(ctrl()->deleteAlignResults());
        visitSortingPage();
    }
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:3")});
    QVERIFY(!QFileInfo::exists(joinPath(patientLayout::alignResultDir(lib), QStringLiteral("2019-01-22"))));

    // Right after the run, on the page as shown: every cell the run gave a picture paints it.
    imageAlignGroup *page = ctrl()->m_curGroupWidget;
    QVERIFY(page);
    myLabelSplite *smile = nullptr;
    int placed = 0;
    for (myLabelSplite *cell : page->m_cells) {
        if (!cell->isVisible() || cell->picturePath().isEmpty())
            continue;
        ++placed;
        QTRY_VERIFY2_WITH_TIMEOUT(cell->m_viewPixmap && !cell->m_viewPixmap->isNull(), qPrintable(cell->m_viewName), kWaitMs);
        QVERIFY2(whiteShare(cell) < 0.05, qPrintable(cell->m_viewName));
        if (cell->m_viewName == QStringLiteral("正面微笑"))
            smile = cell;
    }
    QCOMPARE(placed, 2);
    QVERIFY(smile);

    // An edit on that page: the cell is selected, turned, repainted, and the turn is saved.
    imageALignTools *tools = functions()->m_pageImageAlign->m_alignTools;
    QTest::mouseClick(smile, Qt::LeftButton, Qt::NoModifier, smile->rect().center());
    QVERIFY(smile->isSelected());
    const QImage before = smile->grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(tools->m_btnRotateRight->isEnabled(), kWaitMs);
    for (int i = 0; i < 10; ++i)
        tools->m_btnRotateRight->click();
    QCOMPARE(smile->values().rotateDegree, 10);
    QVERIFY(ctrl()->m_session.isModified());
    QTRY_VERIFY_WITH_TIMEOUT(smile->grab().toImage() != before, kWaitMs);
    tools->m_btnSaveAll->click();
    QVERIFY(!ctrl()->m_session.isModified());
    QVERIFY(m_prompter->boxes.empty() || afterDeletingResults);
    align_group_info back;
    back.time_name = QStringLiteral("2019-01-22");
    QVERIFY(ctrl()->readAlignFile(lib, &back));
    const auto stored = std::find_if(back.cell_list.begin(), back.cell_list.end(),
                                     [](const align_cell_info &c) { return c.class_name == QStringLiteral("正面微笑"); });
    QVERIFY(stored != back.cell_list.end());
    QCOMPARE(stored->rotateDegree, 10.0);
    QVERIFY(QFileInfo::exists(joinPath(patientLayout::alignResultDayDir(lib, QStringLiteral("2019-01-22")),
                                       QStringLiteral("正面微笑.jpg"))));
}

namespace {

// While it lives, closes every sign-in dialog that opens and counts them.
class SignInCloser
{
public:
    SignInCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *dlg = qobject_cast<CUserLoginDlg *>(QApplication::activeModalWidget())) {
                ++opened;
                dlg->reject();
            }
        });
        m_timer.start(20);
    }

    int opened = 0;

private:
    QTimer m_timer;
};

} // namespace

void tst_ImageAlignCtrl::expiredSignInIsSaidOnce_data()
{
    QTest::addColumn<bool>("keepAliveFirst");
    QTest::addColumn<int>("uploadsSent");
    // The sorting meets the expired session first; the keep-alive finds it right after the run.
    QTest::newRow("sorting first") << false << 1;
    // The keep-alive finds it during another job; the sorting runs before that job is over and sends nothing.
    QTest::newRow("keep-alive first") << true << 0;
}

void tst_ImageAlignCtrl::expiredSignInIsSaidOnce()
{
    QFETCH(bool, keepAliveFirst);
    QFETCH(int, uploadsSent);
    const QString lib = makePatient(QStringLiteral("褚一"), {{QStringLiteral("2019-01-22"), 1}});
    // Sessions live in the server's memory: after a restart the program's session is unknown there.
    m_server.stop();
    const int port = m_server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), m_serverDir.filePath(QStringLiteral("data")),
                                    InstallSettings::defaultFilePath(),
                                    {QStringLiteral("--classes"), m_serverDir.filePath(QStringLiteral("classes.json"))});
    QVERIFY(port > 0);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    SignInCloser signIns;
    if (keepAliveFirst) {
        g_app->beginBusy();
        g_app->keepAliveTick();
        QVERIFY(m_prompter->boxes.empty());
        functions()->m_btnFunction[2]->click();
        g_app->endBusy();
    } else {
        functions()->m_btnFunction[2]->click();
        g_app->keepAliveTick();
    }
    // Said once, with the server's code's text, then the sign-in is asked for once.
    QTRY_COMPARE_WITH_TIMEOUT(signIns.opened, 1, 10000);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("网络连接超时!")});
    QTest::qWait(700);
    QCOMPARE(signIns.opened, 1);
    QCOMPARE(m_prompter->texts().size(), 1);
    QVERIFY(ctrl()->m_groupList.empty());
    QVERIFY(!QFileInfo::exists(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22")))));
    // Once the expiry is known no photo is sent to be refused again.
    QCOMPARE(uploads(), uploadsSent);

    // Signed in again, the library's sorting button sorts.
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QLatin1String(kUser), QLatin1String(kPassword), 0, error), 0);
    g_app->stopKeepAlive();
    sortAgainFromLibrary();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(m_prompter->texts().size(), 1);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_ImageAlignCtrl>(argc, argv);
}

#include "tst_imagealignctrl.moc"
