// The patient list when a save fails and while a job turns the event loop, on a real database and a sorting
// page sorted by the stand-in account server: a switch, search, batch sort or import whose save failed keeps
// the loaded patient loaded and selected with its edits and says the failure once; an action that a job's
// turn lets through waits or is refused; the library page reads a patient's photos when it is shown.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "../photos/library/photofixture.h"
#include "../photos/sorting/signedinsetup.h"
#include "common/jobturns.h"
#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/patientpackage.h"
#include "patients/widgets/patientlistbuddy.h"
#include "photos/library/pictureimportjob.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "qrcode/intakefixture.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "shell/jobcontext.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const char kUser[] = "13800000004";
const char kPassword[] = "turns789";
const QString kDay = QStringLiteral("2019-01-22");
const QString kLaterDay = QStringLiteral("2019-05-05");
const QString kSaveFailed = QStringLiteral("保存图片整理结果失败!");

// Runs then at the first turn of the event loop after the first key press reaches watched.
class onFirstKey : public QObject
{
public:
    onFirstKey(QObject *watched, std::function<void()> then)
        : m_then(std::move(then))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !m_pressed) {
            m_pressed = true;
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
    bool m_pressed = false;
};

} // namespace

class tst_PatientListTurns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void failedSaveKeepsTheLoadedPatient_data();
    void failedSaveKeepsTheLoadedPatient();
    void actionsWaitForAJob();
    void searchTypedWhileTheLibraryIsShown_data();
    void searchTypedWhileTheLibraryIsShown();
    void libraryReadsWhenShown();

private:
    middleWidgetFunctions *functions() const { return g_mainWindow->m_middleWidget.m_functions; }
    imageAlignCtrl *ctrl() const { return functions()->m_pageImageAlign->m_alignCtrl; }
    imageALignTools *tools() const { return functions()->m_pageImageAlign->m_alignTools; }
    imageTimeLineCtrl *library() const { return functions()->m_pageImageLib->m_timeLineCtrl; }
    middleWidgetPatientList *list() const { return g_mainWindow->m_middleWidget.m_patientList; }
    sortingSession &session() const { return g_mainWindow->m_sortingSession; }

    // Stores a patient with count photographs in the time point day (none: no library).
    CPatientRecord storeWithPhotos(const QString &name, const QString &day, int count);
    // Imports count photographs into the time point day of name's library.
    void importPhotos(const QString &name, const QString &day, int count);
    int rowOf(const QString &name) const;
    // Lists every patient and loads name as a click on its row does.
    void loadPatient(const QString &name);
    // Opens the sorting page of the loaded patient, sorted by the server, and rotates its front view three
    // times to the left: an unsaved edit. Returns the rotation shown.
    int sortAndEdit();
    myLabelSplite *frontCell() const;
    // The rotation of the front view stored in name's "image.align" of kDay; -1000 when it cannot be read.
    int storedRotation(const QString &name) const;
    // A file where the day's folder of saved views goes: every save of the time point fails.
    void blockResults(const QString &name);
    void unblockResults(const QString &name);
    int saysSaveFailed() const;

    QTemporaryDir m_serverDir;
    AccountServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingPrompter> m_prompter;
    int m_round = 0;
};

CPatientRecord tst_PatientListTurns::storeWithPhotos(const QString &name, const QString &day, int count)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("Dr");
    rec = PatientFixture::storePatient(rec);
    if (count > 0)
        importPhotos(name, day, count);
    return rec;
}

void tst_PatientListTurns::importPhotos(const QString &name, const QString &day, int count)
{
    const QString src = joinPath(m_dir->path(), QStringLiteral("src-%1-%2").arg(name, day));
    makePath(src);
    image_time_info group;
    group.lib_dir = getPatientImageAlignDir(name);
    group.dir_name = day;
    for (int i = 0; i < count; ++i) {
        image_file_info photo;
        photo.file_name = joinPath(src, QStringLiteral("p%1.jpg").arg(i));
        PhotoFixture::saveJpeg(photo.file_name, 200, 160);
        photo.src_file_name = fileNameOf(photo.file_name);
        photo.src_file_datetime = day + QStringLiteral(" 10:00:0%1").arg(i);
        group.file_list.push_back(photo);
    }
    pictureImportJob job(group.lib_dir, {group});
    jobContext quiet;
    job.run(quiet);
}

int tst_PatientListTurns::rowOf(const QString &name) const
{
    for (int row = 0; row < list()->m_listPatients->count(); ++row)
        if (list()->itemRecord(list()->m_listPatients->item(row)).PatientName == name)
            return row;
    return -1;
}

void tst_PatientListTurns::loadPatient(const QString &name)
{
    list()->showAllPatients();
    const int row = rowOf(name);
    QVERIFY(row >= 0);
    QListWidgetItem *item = list()->m_listPatients->item(row);
    list()->m_listPatients->setCurrentItem(item);
    emit list()->m_listPatients->itemClicked(item);
    QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), name);
}

int tst_PatientListTurns::sortAndEdit()
{
    functions()->m_btnFunction[2]->click();
    if (ctrl()->m_groupList.empty())
        ctrl()->loadAlign();
    myLabelSplite *front = frontCell();
    if (!front)
        return -1000;
    front->setSelected(true);
    if (!QTest::qWaitFor([this] { return tools()->m_btnRotateLeft->isEnabled(); }, 10000))
        return -1000;
    for (int i = 0; i < 3; ++i)
        tools()->m_btnRotateLeft->click();
    return front->values().rotateDegree;
}

myLabelSplite *tst_PatientListTurns::frontCell() const
{
    if (ctrl()->m_groupList.empty() || !ctrl()->m_groupList[0]->group_widget)
        return nullptr;
    for (myLabelSplite *c : ctrl()->m_groupList[0]->group_widget->m_cells)
        if (c->m_viewName == QStringLiteral("正面"))
            return c;
    return nullptr;
}

int tst_PatientListTurns::storedRotation(const QString &name) const
{
    sortingSession reader;
    align_group_info group;
    group.time_name = kDay;
    if (!reader.readState(getPatientImageAlignDir(name), group))
        return -1000;
    for (const align_cell_info &cell : group.cell_list)
        if (cell.class_name == QStringLiteral("正面"))
            return qRound(cell.rotateDegree);
    return -1000;
}

void tst_PatientListTurns::blockResults(const QString &name)
{
    const QString results = joinPath(getPatientImageAlignDir(name), patientLayout::alignResultDirName());
    QVERIFY(makePath(results));
    QVERIFY(writeFileBytes(joinPath(results, kDay), "a file, not a folder"));
}

void tst_PatientListTurns::unblockResults(const QString &name)
{
    const QString blocker = joinPath3(getPatientImageAlignDir(name), patientLayout::alignResultDirName(), kDay);
    QVERIFY(QFile::remove(blocker));
}

int tst_PatientListTurns::saysSaveFailed() const
{
    int count = 0;
    for (const QString &text : m_prompter->texts())
        count += text.startsWith(kSaveFailed) ? 1 : 0;
    return count;
}

void tst_PatientListTurns::initTestCase()
{
    SignedInSetup::start(m_server, m_serverDir, kUser, kPassword, {}, 3000, 10000);
    // Packages are staged in the signed-in user's folder.
    g_app->m_settings.usrName = QLatin1String(kUser);
    PatientFixture::setFileKey(0x31);
}

void tst_PatientListTurns::cleanupTestCase()
{
    SignedInSetup::stop(m_server);
}

void tst_PatientListTurns::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_prompter.reset(new RecordingPrompter);
    list()->clearPatientList();
    g_mainWindow->resetPatientPages();
    PatientFixture::useFreshPatientsFolder(m_dir->path(), ++m_round);
    functions()->m_btnFunction[0]->click();
    const QSignalBlocker quiet(list()->m_lineEditSearch);
    list()->m_lineEditSearch->clear();
}

void tst_PatientListTurns::cleanup()
{
    session().setModified(false);
    functions()->m_btnFunction[0]->click();
    g_mainWindow->m_loadedPatient.clear();
    g_mainWindow->resetPatientPages();
    list()->clearPatientList();
    QVERIFY(!g_app->isBusy());
    m_prompter.reset();
    m_dir.reset();
}

void tst_PatientListTurns::failedSaveKeepsTheLoadedPatient_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("a click on another patient") << QStringLiteral("click");
    QTest::newRow("a search") << QStringLiteral("search");
    QTest::newRow("a batch sort") << QStringLiteral("batch");
    QTest::newRow("a package merge through the list's button") << QStringLiteral("import");
    QTest::newRow("a package merge as the advanced search imports") << QStringLiteral("importPatients");
    QTest::newRow("a QR intake") << QStringLiteral("intake");
    // Last: it closes the window once the save succeeds.
    QTest::newRow("the exit button") << QStringLiteral("exit");
}

void tst_PatientListTurns::failedSaveKeepsTheLoadedPatient()
{
    QFETCH(QString, action);
    // A, with a second time point that is only in its package; B, another patient.
    const CPatientRecord a = storeWithPhotos(QStringLiteral("A"), kDay, 8);
    importPhotos(QStringLiteral("A"), kLaterDay, 1);
    storeWithPhotos(QStringLiteral("B"), kDay, 1);
    const QString package = m_dir->filePath(QStringLiteral("a.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {a}, g_app->patientsDir(), m_dir->filePath(QStringLiteral("stage"))).run(laneContext())
                     .outcome),
             int(PackageExportResult::Outcome::Written));
    QVERIFY(QDir(joinPath(getPatientImageAlignDir(QStringLiteral("A")), kLaterDay)).removeRecursively());

    loadPatient(QStringLiteral("A"));
    const int edited = sortAndEdit();
    QVERIFY(edited != -1000);
    QVERIFY(session().isModified());
    const int stored = storedRotation(QStringLiteral("A"));
    QVERIFY(stored != edited);
    blockResults(QStringLiteral("A"));
    m_prompter->clear();

    std::unique_ptr<QRInfoDlg> intake;
    const auto act = [this, &action, &package, &intake](bool again) {
        if (action == QLatin1String("click")) {
            QListWidgetItem *b = list()->m_listPatients->item(rowOf(QStringLiteral("B")));
            list()->m_listPatients->setCurrentItem(b);
            emit list()->m_listPatients->itemClicked(b);
        } else if (action == QLatin1String("search")) {
            // The text stays in the box: the second time the search button runs it.
            if (again)
                list()->refreshSearch();
            else
                list()->m_lineEditSearch->setText(QStringLiteral("B"));
        } else if (action == QLatin1String("batch")) {
            list()->rowWidget(rowOf(QStringLiteral("B")))->m_checkSelect->setChecked(true);
            m_prompter->answers = {true};
            list()->m_btnBatchAlign->click();
        } else if (action == QLatin1String("import")) {
            m_prompter->paths = {package};
            list()->m_btnImport->click();
        } else if (action == QLatin1String("exit")) {
            g_mainWindow->m_topWidget.m_btnexit->click();
        } else if (action == QLatin1String("intake")) {
            // Two patients' photographs sorted by their codes, then brought in as patients.
            if (!again) {
                const QString shoot = m_dir->filePath(QStringLiteral("shoot"));
                const QString sorted = m_dir->filePath(QStringLiteral("sorted"));
                QVERIFY(IntakeFixture::makeDamaged(shoot));
                QVERIFY(makePath(sorted));
                intake = std::make_unique<QRInfoDlg>(g_mainWindow);
                m_prompter->paths = {shoot, sorted};
                intake->m_pushButtonImport->click();
                intake->m_pushButtonExport->click();
                intake->m_pushButtonStart->click();
                QCOMPARE(intake->m_tableResult->rowCount(), 2);
            }
            m_prompter->answers = {false};
            intake->m_pushButtonImportPatients->click();
        } else {
            m_prompter->paths = {package};
            list()->importPatients();
        }
    };
    act(false);
    // Said once, and nothing else happened: A stays loaded and selected, its edit on the page and unsaved.
    QCOMPARE(saysSaveFailed(), 1);
    QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("A"));
    QCOMPARE(list()->m_listPatients->currentRow(), rowOf(QStringLiteral("A")));
    QVERIFY(list()->m_listPatients->currentItem()->isSelected());
    QCOMPARE(list()->m_listPatients->count(), 2);
    QVERIFY(session().isModified());
    QVERIFY(frontCell());
    QCOMPARE(frontCell()->values().rotateDegree, edited);
    QCOMPARE(storedRotation(QStringLiteral("A")), stored);
    QVERIFY(!QFileInfo::exists(joinPath(getPatientImageAlignDir(QStringLiteral("A")), kLaterDay)));
    QVERIFY(!g_app->isBusy());
    QVERIFY(g_mainWindow->isVisible());

    // With room again, the same action saves the edit once, then does what it was asked.
    unblockResults(QStringLiteral("A"));
    m_prompter->clear();
    m_prompter->paths.clear();
    act(true);
    QCOMPARE(saysSaveFailed(), 0);
    QCOMPARE(storedRotation(QStringLiteral("A")), edited);
    QVERIFY(QFileInfo::exists(joinPath3(joinPath(getPatientImageAlignDir(QStringLiteral("A")),
                                                 patientLayout::alignResultDirName()),
                                        kDay, QStringLiteral("正面.jpg"))));
    if (action == QLatin1String("click") || action == QLatin1String("search")) {
        QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("B"));
    } else if (action == QLatin1String("exit")) {
        QVERIFY(!g_mainWindow->isVisible());
        g_mainWindow->show();
    } else if (action == QLatin1String("intake")) {
        // The list holds the intake's patients, their photographs in their libraries.
        QCOMPARE(list()->m_listPatients->count(), 2);
        for (const QString &name : {QStringLiteral("孙二"), QStringLiteral("钱一")}) {
            QVERIFY(rowOf(name) >= 0);
            QVERIFY(!QDir(getPatientImageAlignDir(name)).isEmpty());
        }
    } else if (action == QLatin1String("batch")) {
        QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("A"));
        QVERIFY(QFileInfo::exists(joinPath(joinPath(getPatientImageAlignDir(QStringLiteral("B")), kDay),
                                           QStringLiteral("image.align"))));
    } else {
        QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("A"));
        QVERIFY(QFileInfo::exists(joinPath(getPatientImageAlignDir(QStringLiteral("A")), kLaterDay)));
    }
    QVERIFY(!session().isModified());
}

void tst_PatientListTurns::actionsWaitForAJob()
{
    storeWithPhotos(QStringLiteral("Bob"), kDay, 0);
    storeWithPhotos(QStringLiteral("Ann"), kDay, 0);
    loadPatient(QStringLiteral("Ann"));
    QCOMPARE(list()->m_listPatients->count(), 2);
    QListWidgetItem *bob = list()->m_listPatients->item(rowOf(QStringLiteral("Bob")));
    {
        // As while a job's progress dialog turns the event loop: a click and keys come through.
        g_app->beginBusy();
        emit list()->m_listPatients->itemClicked(bob);
        QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("Ann"));
        list()->m_lineEditSearch->setText(QStringLiteral("B"));
        list()->m_lineEditSearch->setText(QStringLiteral("Bo"));
        QCOMPARE(list()->m_listPatients->count(), 2);
        // Refused: a new patient's dialog or a batch sort would run inside the job.
        list()->m_btnNewPatient->click();
        list()->m_btnImport->click();
        QVERIFY(m_prompter->captions.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QTest::qWait(50);
        QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("Ann"));
        QCOMPARE(list()->m_listPatients->count(), 2);
        g_app->endBusy();
    }
    // Once it is over the switch runs, then the search with the text typed meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(list()->m_listPatients->count(), 1, kWaitMs);
    QCOMPARE(list()->itemRecord(list()->m_listPatients->item(0)).PatientName, QStringLiteral("Bob"));
    QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("Bob"));
    QVERIFY(m_prompter->texts().isEmpty());
}

void tst_PatientListTurns::searchTypedWhileTheLibraryIsShown_data()
{
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("a key sent to the search box") << false;
    QTest::newRow("a key typed into the window") << true;
}

void tst_PatientListTurns::searchTypedWhileTheLibraryIsShown()
{
    QFETCH(bool, throughWindow);
    storeWithPhotos(QStringLiteral("Wang"), kDay, 6);
    storeWithPhotos(QStringLiteral("Wu"), kDay, 6);
    storeWithPhotos(QStringLiteral("Li"), kDay, 6);
    loadPatient(QStringLiteral("Li"));
    functions()->m_btnFunction[1]->click();
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
    QLineEdit *box = list()->m_lineEditSearch;
    box->setFocus();
    if (throughWindow) {
        g_mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(g_mainWindow));
    }
    // The second key arrives at the first turn of the event loop after the first one reached the box: inside
    // the loading of the first match, had it read a library.
    const auto type = [box, throughWindow](char key) {
        if (throughWindow)
            QTest::keyClick(box->window()->windowHandle(), key);
        else
            QTest::keyClick(box, key);
    };
    onFirstKey second(box, [type] { type('a'); });
    type('W');
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), QStringLiteral("Wa"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("Wang"), kWaitMs);
    QCOMPARE(list()->m_listPatients->count(), 1);
    // The click took the user to the information page; the library was not read for a page not shown.
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 0);
    QTest::qWait(50);
    QVERIFY(library()->m_imageLibDir.isEmpty());
    QVERIFY(functions()->m_pageImageLib->timePoints().empty());
    // Opened, the library shows the patient now loaded.
    functions()->m_btnFunction[1]->click();
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(library()->m_imageLibDir)),
             QDir::cleanPath(getPatientImageAlignDir(QStringLiteral("Wang"))));
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
    QVERIFY(m_prompter->texts().isEmpty());
}

void tst_PatientListTurns::libraryReadsWhenShown()
{
    storeWithPhotos(QStringLiteral("B"), kDay, 3);
    storeWithPhotos(QStringLiteral("A"), kDay, 2);
    loadPatient(QStringLiteral("A"));
    functions()->m_btnFunction[1]->click();
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
    // A click on another patient's row from the library page shows its information, and reads no library.
    QListWidgetItem *b = list()->m_listPatients->item(rowOf(QStringLiteral("B")));
    list()->m_listPatients->setCurrentItem(b);
    emit list()->m_listPatients->itemClicked(b);
    QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), QStringLiteral("B"));
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 0);
    QTest::qWait(50);
    QVERIFY(library()->m_imageLibDir.isEmpty());
    QVERIFY(functions()->m_pageImageLib->timePoints().empty());
    functions()->m_btnFunction[1]->click();
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(library()->m_imageLibDir)),
             QDir::cleanPath(getPatientImageAlignDir(QStringLiteral("B"))));
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().front().file_list.size()), 3);
    // Asked for while a job holds the window, the library waits for it, then reads while still shown.
    g_mainWindow->m_loadedPatient.load(list()->m_curRecord);
    g_app->beginBusy();
    QTest::qWait(50);
    QVERIFY(library()->m_imageLibDir.isEmpty());
    g_app->endBusy();
    QTRY_COMPARE_WITH_TIMEOUT(int(functions()->m_pageImageLib->timePoints().size()), 1, kWaitMs);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_PatientListTurns>(argc, argv);
}

#include "tst_patientlistturns.moc"
