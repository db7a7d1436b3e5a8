// The sorting run against the stand-in server on loopback: classification, rotation, "image.align", the
// second run, hostile and failed replies, the library page's sorting button and the unsaved-edits save.
#include "photos/sorting/widgets/imagealignctrl.h"

#include "../library/photofixture.h"
#include "common/patientfixture.h"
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
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/toolbutton.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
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
    void storedStateThatDoesNotReadIsLeftOut();
    void libraryButtonSortsAndShowsThePage();
    void unsavedEditsAreSavedFirst();
    void loadAlignRunsOncePerPatient();
    void unreachableServerIsSaidAndAskedAgain();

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
            job.run();
        }
        CPatientRecord rec;
        rec.PatientName = name;
        list()->insertPatientItem(rec);
        list()->selectRow(0);   // the library page follows the loaded patient
        return lib;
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
    functions()->m_btnFunction[0]->click();
    g_mainWindow->resetPatientPages();
    list()->clearPatientList();
    list()->m_alignModified = false;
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
    const qint64 thumbBefore = item->m_picture->pixmap(Qt::ReturnByValue).cacheKey();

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
    QVERIFY(item->m_picture->pixmap(Qt::ReturnByValue).cacheKey() != thumbBefore);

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
    // What the replies say is the session's (tst_sortingsession); here the account client's failures.
    QTest::newRow("server failure") << 5;
    QTest::newRow("timeout") << 7;
}

void tst_ImageAlignCtrl::failedRequestsWriteNothing()
{
    QFETCH(int, photos);
    const QString lib = makePatient(QStringLiteral("赵六"), {{QStringLiteral("2019-01-22"), photos},
                                                           {QStringLiteral("2019-03-01"), 1}});
    const QString point = joinPath(lib, QStringLiteral("2019-01-22"));
    QByteArray photoBefore;
    QVERIFY(readFileBytes(zooFile(lib, QStringLiteral("2019-01-22"), 1), photoBefore));
    ctrl()->startAlign(lib);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-03-01:1")});
    QVERIFY(!QFileInfo::exists(alignFilePath(point)));
    QVERIFY(m_prompter->boxes.empty());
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

void tst_ImageAlignCtrl::storedStateThatDoesNotReadIsLeftOut()
{
    const QString lib = makePatient(QStringLiteral("孙七"), {{QStringLiteral("2019-01-22"), 1},
                                                           {QStringLiteral("2019-03-01"), 1}});
    const CipherKeyPair pair2 = fileKeyPair(2);
    const QByteArray raw = aesCbcEncrypt128("{\"res_list\":[]}", pair2.key, pair2.iv);
    QVERIFY(writeFileBytes(alignFilePath(joinPath(lib, QStringLiteral("2019-01-22"))), raw));
    const int asked = classified();
    ctrl()->startAlign(lib);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-03-01:1")});
    QCOMPARE(classified(), asked + 1);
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
    list()->m_alignModified = true;
    ctrl()->startAlign(lib);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!list()->m_alignModified);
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

    // The server is back: the next visit of the page sorts.
    SignedInSetup::start(m_server, m_serverDir, kUser, kPassword,
                         {QStringLiteral("--classes"), m_serverDir.filePath(QStringLiteral("classes.json"))}, 1500,
                         5000);
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[2]->click();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(classified(), 1);
    QCOMPARE(m_prompter->texts().size(), 1);
    // Sorted whole: the next visit does not ask again.
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[2]->click();
    QCOMPARE(classified(), 1);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_ImageAlignCtrl>(argc, argv);
}

#include "tst_imagealignctrl.moc"
