// The patient list's package buttons on real databases: export of the checked patients, import into another folder.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "common/recordingprompter.h"
#include "common/syncgatevfs.h"
#include "patients/cpatientdb.h"
#include "patients/patientpackage.h"
#include "patients/sqlcipherdriver.h"
#include "patients/widgets/patientlistbuddy.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/mypushbutton.h"
#include "common/teststartup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

// Clicks the patient list's export and import buttons and checks the outcome in the database, on
// disk and in the recorded prompts. The tests share one temporary root and one main window:
// initTestCase fills the "source" folder with three patients, and an export writes two of them to
// the package at m_package. The import tests read that package into folders of their own and
// create it through exportTwo when it is missing, so they also work when run alone. Answers for
// file dialogs are queued in m_prompter before a click, and a click returns after its job has
// ended.
class tst_PatientListPackages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportNeedsACheckedPatient();
    void exportCheckedPatients();
    void importIntoEmptyFolder();
    void importCancelled();
    void importCommitsWaitBehindTheDialog();
    void requestsDuringAJobAreDropped();

private:
    void usePatientsFolder(const QString &name);
    void store(const QString &name, const QString &visit);
    QStringList rowNames() const;
    // Exports the source folder's patients but "Other" to m_package through the list's button.
    void exportTwo();

    QTemporaryDir m_root;
    RecordingPrompter m_prompter;
    // Belongs to the main window and stays null until initTestCase, so no helper that touches the
    // list may run before that.
    middleWidgetPatientList *m_list = nullptr;
    // Path set in initTestCase; the file itself exists only once an export has run.
    QString m_package;
};

// Works for a new folder and for one used before: going back to "source" must find the stored
// patients again, so initDataBase is relied on to keep existing rows. A failed check here leaves
// this helper, not the calling test.
void tst_PatientListPackages::usePatientsFolder(const QString &name)
{
    const QString dir = joinPath(m_root.path(), name);
    QVERIFY(makePath(dir));
    QVERIFY(g_app->setPatientsDir(dir));
    QVERIFY(CPatientDB().initDataBase());
    // The list still shows the previous folder's rows until it is reloaded.
    m_list->showAllPatients();
}

// Writes straight to the current folder's database and leaves the list alone, so the caller
// reloads it. Each patient gets one visit and one photo file of the same day, which the import
// test looks for later.
void tst_PatientListPackages::store(const QString &name, const QString &visitText)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("Dr Wang");
    CTreatmentRecord visit;
    visit.TreatmentTime = QStringLiteral("2020-01-02");
    visit.TreatmentContent = visitText;
    rec.treatments = {visit};
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    QCOMPARE(db.insertPatient(&rec), 1);
    db.closeDataBase();
    // QFile creates no folders, so the day's folder has to be there before the photo is opened.
    QVERIFY(makePath(joinPath3(getPatientDir(rec), QStringLiteral("image_align"), QStringLiteral("2020-01-02"))));
    QFile photo(joinPath(getPatientDir(rec), QStringLiteral("image_align/2020-01-02/0.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    // These bytes are no real JPEG; the import test checks that the file exists, not that it
    // decodes.
    photo.write(QByteArray(1000, 'x'));
}

// Names come from the record each row carries, in row order; tests that don't care about the order
// sort the result first.
QStringList tst_PatientListPackages::rowNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->m_listPatients->count(); ++i)
        names << m_list->m_listPatients->item(i)->data(Qt::UserRole).value<CPatientRecord>().PatientName;
    return names;
}

void tst_PatientListPackages::initTestCase()
{
    // A fixed key, bytes 0x21 to 0x30 (0x21 + 15), set before the first database is created.
    for (int i = 0; i < 16; ++i)
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x21 + i);
    QVERIFY(g_app->loadStartupSettings());
    // The package jobs stage inside the signed-in account's folder.
    g_app->m_settings.usrName = QStringLiteral("13900000000");
    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_list = window->m_middleWidget.m_patientList;
    m_package = m_root.filePath(QStringLiteral("two.vxpk"));
    // store writes to whichever folder is current, so the switch comes first.
    usePatientsFolder(QStringLiteral("source"));
    store(QStringLiteral("李雷"), QStringLiteral("初诊"));
    store(QStringLiteral("HanMei"), QStringLiteral("复诊"));
    store(QStringLiteral("Other"), QStringLiteral("x"));
    m_list->showAllPatients();
    QCOMPARE(rowNames().size(), 3);
}

void tst_PatientListPackages::exportNeedsACheckedPatient()
{
    m_prompter.clear();
    QTest::mouseClick(m_list->m_btnExport, Qt::LeftButton);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("请选择需要导出的患者.")});
    // No caption means the file dialog was never opened: the empty selection is refused before a
    // path is asked for.
    QVERIFY(m_prompter.captions.isEmpty());
}

// Leaves the application on "source", so callers must switch to their target folder after this
// call, not before.
void tst_PatientListPackages::exportTwo()
{
    usePatientsFolder(QStringLiteral("source"));
    for (int row = 0; row < m_list->m_listPatients->count(); ++row) {
        const QString name = m_list->m_listPatients->item(row)->data(Qt::UserRole).value<CPatientRecord>().PatientName;
        m_list->rowWidget(row)->m_checkSelect->setChecked(name != QLatin1String("Other"));
    }
    m_prompter.paths = {m_package};
    QTest::mouseClick(m_list->m_btnExport, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(m_package));
}

// Expects "source" to be the current folder still, as initTestCase left it. Of its three patients
// two are checked, which gives the 2 in the message.
void tst_PatientListPackages::exportCheckedPatients()
{
    m_prompter.clear();
    for (int row = 0; row < m_list->m_listPatients->count(); ++row) {
        const QString name = m_list->m_listPatients->item(row)->data(Qt::UserRole).value<CPatientRecord>().PatientName;
        m_list->rowWidget(row)->m_checkSelect->setChecked(name != QLatin1String("Other"));
    }
    m_prompter.paths = {m_package};
    QTest::mouseClick(m_list->m_btnExport, Qt::LeftButton);
    QCOMPARE(m_prompter.captions, QStringList{QStringLiteral("Export Patient")});
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导出 2 个患者, 成功 2 个!")});
    QVERIFY(QFileInfo::exists(m_package));

    QProcess unzip;
    // With -Z1 unzip prints one entry name per line; the test needs that tool on the path.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), m_package});
    QVERIFY(unzip.waitForFinished());
    const QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                       Qt::SkipEmptyParts);
    QVERIFY(!entries.isEmpty());
    // An entry under "Other/" would mean that an unchecked patient got into the package.
    for (const QString &entry : entries)
        QVERIFY2(entry.startsWith(QStringLiteral("李雷/")) || entry.startsWith(QStringLiteral("HanMei/")),
                 qPrintable(entry));
    QVERIFY(entries.contains(QStringLiteral("HanMei/config.conf")));
}

void tst_PatientListPackages::importIntoEmptyFolder()
{
    if (!QFileInfo::exists(m_package))
        exportTwo();
    // Removal also succeeds when the folder doesn't exist; it must precede the switch, which
    // creates the folder and its database anew.
    QVERIFY(QDir(joinPath(m_root.path(), QStringLiteral("target"))).removeRecursively());
    usePatientsFolder(QStringLiteral("target"));
    QCOMPARE(rowNames().size(), 0);
    m_prompter.clear();
    m_prompter.paths = {m_package};
    QTest::mouseClick(m_list->m_btnImport, Qt::LeftButton);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导入 2 个患者， 成功 2个, 重命名 0个, 覆盖 0个.")});
    QStringList names = rowNames();
    names.sort();
    // Sorting compares code units, so "HanMei" (H is 0x48) comes before "李雷" (李 is 0x674E).
    QCOMPARE(names, (QStringList{QStringLiteral("HanMei"), QStringLiteral("李雷")}));
    QVERIFY(m_list->m_labelPatientCount->text().contains(QLatin1Char('2')));

    // Rows, visits and files are back.
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    std::vector<CPatientRecord> found;
    QCOMPARE(db.searchPatients(QStringLiteral("李雷"), QString(), QString(), QString(), &found, true), 1);
    db.closeDataBase();
    QCOMPARE(int(found.size()), 1);
    QCOMPARE(int(found.at(0).treatments.size()), 1);
    QCOMPARE(found.at(0).treatments.at(0).TreatmentContent, QStringLiteral("初诊"));
    QVERIFY(QFileInfo::exists(joinPath(getPatientDir(found.at(0)), QStringLiteral("image_align/2020-01-02/0.jpg"))));

    // Importing again merges: nothing new is listed.
    m_prompter.clear();
    m_prompter.paths = {m_package};
    QTest::mouseClick(m_list->m_btnImport, Qt::LeftButton);
    QCOMPARE(rowNames().size(), 2);
    // The second import still reports once, while the list stays at two rows.
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
}

// With no path queued the file dialog counts as cancelled. The test compares the list with itself,
// so it holds for whatever folder the previous test left.
void tst_PatientListPackages::importCancelled()
{
    const QStringList before = rowNames();
    m_prompter.clear();
    QTest::mouseClick(m_list->m_btnImport, Qt::LeftButton);
    QVERIFY(m_prompter.boxes.empty());
    QCOMPARE(rowNames(), before);
}

// While a row's commit waits for the disk, the window turns (its timers run) under the job's busy guard, which
// keeps every other writer of the database away: all writes come from the disk lane. The rows are listed after.
void tst_PatientListPackages::importCommitsWaitBehindTheDialog()
{
    if (!QFileInfo::exists(m_package))
        exportTwo();
    QVERIFY(QDir(joinPath(m_root.path(), QStringLiteral("target2"))).removeRecursively());
    usePatientsFolder(QStringLiteral("target2"));
    // SQLite ties a connection to its VFS when it opens, so connections left from the folder
    // switch are closed before the gate is set up.
    SqlCipherDriver::closeIdleConnections();
    syncGateVfs gate(g_app->databaseFile());
    bool busyWhileHeld = true;
    // Starts at -1 so that the later comparison with 0 fails if the poll never ran. busyWhileHeld
    // is combined with "and", so a single poll outside the busy guard makes it false for good.
    int rowsWhileHeld = -1;
    m_prompter.clear();
    m_prompter.paths = {m_package};
    // Armed after the folder switch, which keeps the creation of the database out of what the gate
    // holds.
    gate.arm();
    syncGateTimer poll(gate, [&] {
        busyWhileHeld = busyWhileHeld && g_app->isBusy();
        rowsWhileHeld = m_list->m_listPatients->count();
    });
    QTest::mouseClick(m_list->m_btnImport, Qt::LeftButton);
    poll.stop();
    gate.disarm();
    const int released = poll.released();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导入 2 个患者， 成功 2个, 重命名 0个, 覆盖 0个.")});
    // Two patients are imported and each row has its commit, hence at least two held syncs. Each
    // released one must have come from the disk lane; the zero counts below rule out syncs and
    // writes from elsewhere.
    QVERIFY(released >= 2);
    QCOMPARE(released, gate.syncsOnLane());
    QVERIFY(busyWhileHeld);
    QCOMPARE(rowsWhileHeld, 0);
    QCOMPARE(gate.syncsHere(), 0);
    QCOMPARE(gate.writesHere(), 0);
    QCOMPARE(gate.writesElsewhere(), 0);
    QStringList names = rowNames();
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("HanMei"), QStringLiteral("李雷")}));
}

void tst_PatientListPackages::requestsDuringAJobAreDropped()
{
    usePatientsFolder(QStringLiteral("source"));
    for (int row = 0; row < m_list->m_listPatients->count(); ++row)
        m_list->rowWidget(row)->m_checkSelect->setChecked(true);
    const QString package = m_root.filePath(QStringLiteral("three.vxpk"));
    const QString second = m_root.filePath(QStringLiteral("second.vxpk"));
    m_prompter.clear();
    // Only the first path should be used. The other two are there so that a request that did start
    // would get an answer and show up as a second caption or a second file.
    m_prompter.paths = {package, m_package, second};

    // Events the export lets through bring an import and another export: neither starts, neither asks.
    // Escape leaves the progress dialog up: hidden, it would let the window's input through.
    bool fired = false;
    bool duringJob = false;
    bool dialogStays = false;
    // Queued before the click, the timer can fire only when the export turns the event loop, which
    // puts the lambda in the middle of the job.
    QTimer::singleShot(0, m_list, [&] {
        fired = true;
        duringJob = packageJobRunning();
        // If no progress dialog is the active modal widget, dialogStays remains false and the test
        // fails.
        if (auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialogStays = dialog->isVisible();
        }
        m_list->slot_patient_import();
        m_list->slot_patient_export();
        // Called directly with a path, this export skips the file dialog, so the captions can't
        // reveal it; the check that the second file doesn't exist does.
        m_list->exportPatients(second, {m_list->m_listPatients->item(0)->data(Qt::UserRole).value<CPatientRecord>()});
    });
    QTest::mouseClick(m_list->m_btnExport, Qt::LeftButton);
    QVERIFY(fired);
    QVERIFY(duringJob);
    QVERIFY(dialogStays);
    QCOMPARE(m_prompter.captions, QStringList{QStringLiteral("Export Patient")});
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导出 3 个患者, 成功 3 个!")});
    QVERIFY(!QFileInfo::exists(second));
    QProcess unzip;
    // -tqq tests the archive quietly, and exit code 0 shows the running export still wrote a whole
    // package despite the requests.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), package});
    QVERIFY(unzip.waitForFinished());
    QCOMPARE(unzip.exitCode(), 0);
    QCOMPARE(rowNames().size(), 3);
    m_prompter.paths.clear();
    QVERIFY(!packageJobRunning());
}

// Written out instead of QTEST_MAIN because the application object must be a CalyraApplication.
// The test object is declared last and so destroyed first, taking its temporary folder with it
// while the application still exists.
int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    initVexiloResources();
    tst_PatientListPackages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_patientlistpackages.moc"
