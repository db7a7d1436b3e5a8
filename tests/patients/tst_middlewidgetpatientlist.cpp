// The patient list panel inside the main window on a real database: search, create, edit, delete, save rules.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "common/jobturns.h"
#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/cpatientsearchdlg.h"
#include "patients/widgets/infolabelleft.h"
#include "patients/widgets/middlewidgetpatientinfo.h"
#include "patients/widgets/patientlistbuddy.h"
#include "patients/patientpackage.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/toolbutton.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/settingoptiondlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives the patient list of one real main window through its buttons, row clicks and search box,
// then checks the widgets, the database and the folders on disk. initTestCase() shows the window
// once and keeps its list in m_list; init() then gives each run a new patients folder and empties
// the list, so runs share the window but no patients. Tests put patients straight into the
// database and then search, because the panel learns of them only when it lists again. Questions
// are answered from m_prompter, and a modal dialog is filled by a zero timer queued before the
// click that opens it. Failures are provoked with SQL triggers, rows deleted behind the panel or
// an unreadable database file.
class tst_MiddleWidgetPatientList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // QtTest pairs a slot named X_data with X: X runs once for each row the data slot adds, with
    // init() before each of those runs.
    void search_data();
    void search();
    void showAllKeepsCount();
    void createPatient();
    void createPatientFailures();
    void addThroughDialog();
    void editLoadedPatientRenames();
    void deleteLoadedPatient();
    void deleteAnsweredNo();
    void deleteKeepsForeignFolder();
    void sortingSavedIntoLoadedPatientOnSwitch();
    void loadedPatientLayout();
    void showPatientByName();
    void rowWidgetsOnlyForShownRows();
    void countFollowsStoredChanges();
    void listedRowsLoadWholeRecords();
    void rowGoneFromDatabase();
    void rowReadWhileAJobHoldsTheDatabase();
    void unreadableDatabaseWhilePainting();
    void currentRowUnreadable();
    void failedSaveKeepsEditsMarked();
    void editWithoutVisitsStoresNoVisit();
    void pagesLeaveThePatientLoadedBefore_data();
    void pagesLeaveThePatientLoadedBefore();
    void intakeStoresLoadedPatientEdits();
    void batchSortLoadsTheLoadedPatientAgain();
    void renamedLoadedPatientMovesPages();
    void packageMergeRereadsLibrary();
    void advancedSearchMergeRereadsLibrary();
    void failedInfoSaveKeepsThePatientOnSwitch();
    void failedSaveKeepsThePatientsFolder();
    void countFollowsAnotherDatabase();
    void listWithoutMainWindowKeepsItsOwnLoadedPatient();

private:
    QStringList rowNames() const;
    // Stores a patient with a name, a doctor and no visits, and returns the record with its
    // PatientID. The list does not change until it is searched or filled again.
    CPatientRecord store(const QString &name);
    // Runs sql on the current database behind the panel (triggers that make writes fail).
    static void execOnDatabase(const QString &sql);
    // which is 0 for the edit button, 1 for the delete button and any other value for the folder
    // button. Look the button up for each click: the row widget behind an older pointer may be
    // gone once the list was rebuilt.
    QPushButton *rowButton(int row, int which) const;
    // The session the main window hands the list: the one unsaved flag of the sorting edits.
    static sortingSession &sorting() { return g_mainWindow->m_sortingSession; }

    // Holds the patients folders of the rounds and also the photo folders, packages and side
    // folders that tests make; it is removed from disk with the test object.
    QTemporaryDir m_root;
    // Stands in for message boxes and file choosers: texts() holds what was said or asked, answers
    // the replies to questions and paths the files to choose.
    RecordingPrompter m_prompter;
    // Belongs to the main window; null until initTestCase() has shown it.
    middleWidgetPatientList *m_list = nullptr;
    // Number of the current patients folder, raised before each use, so the first is 1. Tests that
    // change the folder halfway raise it too, which keeps them from meeting the folder of another
    // round.
    int m_round = 0;
    QStringList m_savedFor;
};

// Takes the names from the labels of the row widgets, so it checks what the user reads and not the
// records behind it. rowWidget() makes a missing widget, so after this call each row has one; a
// test that asks which rows have been painted must not use it.
QStringList tst_MiddleWidgetPatientList::rowNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->m_listPatients->count(); ++i)
        names << m_list->rowWidget(i)->m_labelName->text();
    return names;
}

CPatientRecord tst_MiddleWidgetPatientList::store(const QString &name)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("Dr");
    return PatientFixture::storePatient(rec, false);
}

void tst_MiddleWidgetPatientList::execOnDatabase(const QString &sql)
{
    // Uses a connection of its own for the one statement. A failed check returns from this helper
    // only: the calling test runs on, already marked as failed.
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    QSqlQuery q(db.m_db);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    db.closeDataBase();
}

QPushButton *tst_MiddleWidgetPatientList::rowButton(int row, int which) const
{
    PatientListBuddy *buddy = m_list->rowWidget(row);
    return which == 0 ? buddy->m_btnEdit : which == 1 ? buddy->m_btnDelete : buddy->m_btnDir;
}

void tst_MiddleWidgetPatientList::initTestCase()
{
    // A failed check in initTestCase() keeps QtTest from running the test functions at all, which
    // is right here, since each of them writes below this folder.
    QVERIFY(m_root.isValid());
    PatientFixture::setFileKey(0x11);
    MainWindow *window = PatientFixture::showMainWindow();
    // Row widgets are made when the list is painted, so the window has to be on screen before a
    // test can rely on painting.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_list = window->m_middleWidget.m_patientList;
    // Saving the sorting edits goes through a click on this button, so a slot connected to it sees
    // the list just as it is during the save. That is how the tests prove that edits go to the
    // patient being left and not to the next one.
    connect(window->m_middleWidget.m_functions->m_pageImageAlign->m_alignTools->m_btnSaveAll,
            &QPushButton::clicked, this, [this] {
                CPatientRecord rec;
                m_savedFor << (m_list->getCurrentPatient(rec) ? rec.PatientName : QStringLiteral("<none>"));
            });
}

void tst_MiddleWidgetPatientList::init()
{
    // The database starts empty, so PatientIDs count from 0 again; some tests rely on those
    // numbers.
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    m_list->clearPatientList();
    // Each change of the text runs a search. With signals blocked the box can be emptied without
    // one, and the list stays empty until the test asks for it.
    m_list->m_lineEditSearch->blockSignals(true);
    m_list->m_lineEditSearch->clear();
    m_list->m_lineEditSearch->blockSignals(false);
    m_prompter.clear();
    // An answer left over from one test would otherwise reply to a question of the next.
    m_prompter.answers.clear();
    m_savedFor.clear();
}

void tst_MiddleWidgetPatientList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Newest PatientID first: O'Neil, lin, Bob, Lily, Li.
    QTest::newRow("empty") << QString() << QStringList{"O'Neil", "lin", "Bob", "Lily", "Li"};
    // Case counts: lin and O'Neil hold only a small l and are left out. SQLite's LIKE ignores the
    // case of ASCII letters by default and would find them.
    QTest::newRow("L") << QStringLiteral("L") << QStringList{"Lily", "Li"};
    // The text may stand anywhere in the name: at the end of O'Neil, at the start of lin, in the
    // middle of Lily. Li has only a capital L.
    QTest::newRow("l") << QStringLiteral("l") << QStringList{"O'Neil", "lin", "Lily"};
    // The star acts as a wildcard. Taken as a plain character it would match none of the five
    // names.
    QTest::newRow("L*") << QStringLiteral("L*") << QStringList{"Lily", "Li"};
    // An apostrophe ends a string literal in SQL, so this row would fail if the text went into the
    // statement unescaped.
    QTest::newRow("quote") << QStringLiteral("O'N") << QStringList{"O'Neil"};
    // Finding nothing is an ordinary result: an empty list, no current patient and no message.
    QTest::newRow("none") << QStringLiteral("Zz") << QStringList{};
}

void tst_MiddleWidgetPatientList::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    for (const char *name : {"Li", "Lily", "Bob", "lin", "O'Neil"})
        store(QString::fromUtf8(name));
    // QLineEdit reports a change only when the text differs. init() left the box empty, so without
    // this step the row with the empty text would never start a search.
    m_list->m_lineEditSearch->setText(QStringLiteral("x"));
    m_list->m_lineEditSearch->setText(text);   // each change searches
    QCOMPARE(rowNames(), expected);
    // The label counts the stored patients, not the matches, so it reads 5 in each data row, even
    // where one name or none is listed.
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("5 位患者"));
    // A search loads the first row it lists; with no rows, no patient is loaded.
    QCOMPARE(m_list->currentPatientName(), expected.isEmpty() ? QString() : expected.first());
    QVERIFY(m_prompter.texts().isEmpty());
}

void tst_MiddleWidgetPatientList::showAllKeepsCount()
{
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
    // B is stored behind the panel after the label was set to 1. showAllPatients() lists both
    // patients but does not count again while the database is the same, so the label keeps its 1
    // beside two rows.
    store(QStringLiteral("B"));
    m_list->showAllPatients();
    QCOMPARE(rowNames(), (QStringList{"B", "A"}));
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
}

void tst_MiddleWidgetPatientList::createPatient()
{
    CPatientRecord rec;
    rec.PatientName = QStringLiteral("Wang");
    rec.PatientDoctor = QStringLiteral("Dr");
    // createPatient() stores the row, makes the patient's folder with the record file in it and
    // writes the new PatientID back into the record passed in.
    QVERIFY(m_list->createPatient(rec));
    QVERIFY(rec.PatientID >= 0);
    QVERIFY(QFileInfo(joinPath(getPatientDir(rec), QStringLiteral("Wang.vxpf"))).size() > 0);
    // The second attempt is refused because the name is taken, and that is reported through the
    // return value alone, without a message.
    CPatientRecord again = rec;
    QVERIFY(!m_list->createPatient(again));
    // Equality, not "contains": a name inside a stored one is a new patient.
    CPatientRecord shorter;
    shorter.PatientName = QStringLiteral("Wan");
    QVERIFY(m_list->createPatient(shorter));
    CPatientRecord bad;
    // Such a name would lead out of the patients folder. It is refused before anything is stored
    // or made on disk, as is the empty name below.
    bad.PatientName = QStringLiteral("../out");
    QVERIFY(!m_list->createPatient(bad));
    CPatientRecord empty;
    QVERIFY(!m_list->createPatient(empty));
    QVERIFY(m_prompter.texts().isEmpty());
    // The refused names left no folder behind. entryList() sorts by name, so Wan comes first
    // although it was created second.
    QCOMPARE(QDir(g_app->patientsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"Wan", "Wang"}));
    // patientCount() returns a number the panel keeps, so it has to be read from the database
    // again before it is compared.
    m_list->updatePatientCount();
    QCOMPARE(m_list->patientCount(), 2);
}

void tst_MiddleWidgetPatientList::createPatientFailures()
{
    // A record file that cannot be written: the folder was there before and stays, no row is stored.
    CPatientRecord zhao;
    zhao.PatientName = QStringLiteral("Zhao");
    // Puts a folder where the record file Zhao.vxpf has to go, so the file cannot be opened for
    // writing. Zhao's own folder comes into being along the way and therefore exists before
    // createPatient() runs.
    QVERIFY(makePath(joinPath(getPatientDir(zhao), QStringLiteral("Zhao.vxpf"))));
    QVERIFY(!m_list->createPatient(zhao));
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().at(0).startsWith(QStringLiteral("患者文件 ")));
    // -1 marks a record that is not in the database; a failed creation must not leave an id in the
    // caller's record.
    QCOMPARE(zhao.PatientID, qint64(-1));
    QVERIFY(QFileInfo(getPatientDir(zhao)).isDir());
    m_list->updatePatientCount();
    QCOMPARE(m_list->patientCount(), 0);

    // A failed insert takes away the folder it made.
    execOnDatabase(QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON PatientName "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    // Drops the message of the first failure, so that the size of 1 below counts the second one
    // alone.
    m_prompter.clear();
    CPatientRecord wang;
    wang.PatientName = QStringLiteral("Wang");
    QVERIFY(!m_list->createPatient(wang));
    QCOMPARE(m_prompter.texts().size(), 1);
    // RAISE(ABORT, ...) passes its text on as the SQL error, so finding it here shows that the
    // user is told the database's own reason.
    QVERIFY(m_prompter.texts().at(0).contains(QLatin1String("blocked")));
    QVERIFY(!pathExists(getPatientDir(wang)));
    QCOMPARE(QDir(g_app->patientsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Zhao"});
}

void tst_MiddleWidgetPatientList::addThroughDialog()
{
    store(QStringLiteral("Old"));
    m_list->refreshSearch();
    // click() does not return until the modal dialog is closed. The lambda is therefore queued
    // first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, this, [] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("New One"));
        dlg->findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->setEditText(QStringLiteral("Dr X"));
        dlg->OnBnClickedPatientOk();
    });
    m_list->m_btnNewPatient->click();
    // The new patient gets the largest PatientID, so it is listed on top; it is also loaded at
    // once and counted.
    QCOMPARE(rowNames(), (QStringList{"New One", "Old"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("New One"));
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("2 位患者"));
}

void tst_MiddleWidgetPatientList::editLoadedPatientRenames()
{
    // Stored first, so Other is row 1; Li is row 0 and is the patient the search loads.
    store(QStringLiteral("Other"));
    store(QStringLiteral("Li"));
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Li"));
    sorting().setModified(true);
    QTimer::singleShot(0, this, [] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Li Ming"));
        dlg->OnBnClickedPatientOk();
    });
    rowButton(0, 0)->click();
    // Pending sorting edits went into the old folder before the rename.
    QCOMPARE(m_savedFor, QStringList{"Li"});
    QCOMPARE(rowNames(), (QStringList{"Li Ming", "Other"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Li Ming"));
    // Editing the loaded patient marks its information as still to be saved. The second half of
    // the test sets this against the edit of a row that is not loaded.
    QVERIFY(m_list->m_infoModified);
    QVERIFY(QFileInfo(getPatientDir(QStringLiteral("Li Ming"))).isDir());
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("Li"))));

    // Editing a row that is not loaded changes only that row.
    m_list->m_infoModified = false;
    QTimer::singleShot(0, this, [] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Other2"));
        dlg->OnBnClickedPatientOk();
    });
    // Row 1 is Other. Li Ming stays loaded through this edit and its mark stays off.
    rowButton(1, 0)->click();
    QCOMPARE(rowNames(), (QStringList{"Li Ming", "Other2"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Li Ming"));
    QVERIFY(!m_list->m_infoModified);
}

void tst_MiddleWidgetPatientList::deleteLoadedPatient()
{
    store(QStringLiteral("B"));
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // Sets both kinds of pending change, so that a deletion which saved before it removed the
    // patient would show up in m_savedFor.
    sorting().setModified(true);
    m_list->m_infoModified = true;
    m_prompter.answers = {true};
    rowButton(0, 1)->click();
    QCOMPARE(m_prompter.texts(), QStringList{"确认删除该患者?"});
    // The deleted patient's pending edits are dropped, never saved into the next patient.
    QVERIFY(m_savedFor.isEmpty());
    // The folder goes together with the database row.
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("A"))));
    // B moves up and is loaded in A's place, with no sorting edits carried over to it.
    QCOMPARE(rowNames(), QStringList{"B"});
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("B"));
    QVERIFY(!sorting().isModified());
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
    m_prompter.answers = {true};
    rowButton(0, 1)->click();
    QVERIFY(rowNames().isEmpty());
    QCOMPARE(m_list->currentPatientName(), QString());
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("0 位患者"));
    // The largest PatientID is free again and the new patient has no visits.
    CPatientRecord next = store(QStringLiteral("C"));
    // B had id 0 and A id 1. With both gone C gets 0 again, so visits left behind under that id
    // would now count as C's.
    QCOMPARE(next.PatientID, qint64(0));
}

void tst_MiddleWidgetPatientList::deleteAnsweredNo()
{
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    // With the answer no, neither the row nor the folder may go.
    m_prompter.answers = {false};
    rowButton(0, 1)->click();
    QCOMPARE(rowNames(), QStringList{"A"});
    QVERIFY(QFileInfo(getPatientDir(QStringLiteral("A"))).isDir());
}

void tst_MiddleWidgetPatientList::deleteKeepsForeignFolder()
{
    // A stored name that is no folder of its own: the row goes, the folders around it stay.
    const QString outside = joinPath(m_root.path(), QStringLiteral("outside"));
    QVERIFY(makePath(outside));
    // createPatient() refuses a name like this, so the test stores it directly. Joined to the
    // patients folder it points at a place outside, and a deletion that removed the joined path
    // would take that folder away.
    store(QStringLiteral("../outside"));
    m_list->refreshSearch();
    QCOMPARE(rowNames(), QStringList{"../outside"});
    m_prompter.answers = {true};
    rowButton(0, 1)->click();
    QVERIFY(rowNames().isEmpty());
    QVERIFY(QFileInfo(outside).isDir());
    QVERIFY(QFileInfo(g_app->patientsDir()).isDir());
}

void tst_MiddleWidgetPatientList::sortingSavedIntoLoadedPatientOnSwitch()
{
    store(QStringLiteral("B"));
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // Clicking the loaded row again does nothing.
    sorting().setModified(true);
    // Emitting the signal by hand leaves the list's current row where it was, so any move of the
    // current row below is the panel's own doing.
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(0));
    QVERIFY(m_savedFor.isEmpty());
    // Switching saves into A, with A's row current while saving; afterwards B is current.
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(1));
    // One entry, and it is A: the save ran while A was still the current patient.
    QCOMPARE(m_savedFor, QStringList{"A"});
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("B"));
    QVERIFY(!sorting().isModified());
    // Searching saves before the list is rebuilt.
    sorting().setModified(true);
    m_list->m_lineEditSearch->setText(QStringLiteral("A"));
    // B was loaded when the text changed, so B is the second entry. Had the list been rebuilt
    // first, the entry would name A or no patient.
    QCOMPARE(m_savedFor, (QStringList{"A", "B"}));
    QCOMPARE(rowNames(), QStringList{"A"});
    // After a batch run the loaded patient is loaded again, with nothing pending.
    m_list->rowWidget(0)->m_checkSelect->setChecked(true);
    m_prompter.answers = {true};
    sorting().setModified(true);
    m_list->m_btnBatchAlign->click();
    // The edits pending when the batch started were saved for A first, which adds the third entry.
    QCOMPARE(m_savedFor, (QStringList{"A", "B", "A"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    QVERIFY(!sorting().isModified());
    // Here only the information is marked and no sorting edits are pending. The save clears the
    // mark without a click on the save-all button, so m_savedFor stays at three entries.
    m_list->m_infoModified = true;
    m_list->savePatientChanges();
    QVERIFY(!m_list->m_infoModified);
    QCOMPARE(m_savedFor.size(), 3);
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(0));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
}

void tst_MiddleWidgetPatientList::loadedPatientLayout()
{
    // clearPatientList() in init() left no patient loaded. The folder is then an empty string, not
    // a path built around an empty name.
    QVERIFY(!m_list->loaded()->isLoaded());
    QCOMPARE(m_list->loaded()->imageAlignDir(), QString());
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    // The search has loaded row 0 already; a click on the loaded row leaves it loaded.
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(0));
    const loadedPatient *patient = m_list->loaded();
    QVERIFY(patient->isLoaded());
    QCOMPARE(patient->imageAlignDir(), getPatientImageAlignDir(QStringLiteral("A")));
    QCOMPARE(patient->alignResultDir(), joinPath(getPatientImageAlignDir(QStringLiteral("A")), QStringLiteral("align_result")));
    QCOMPARE(patient->pptAlignDir(), joinPath(getPatientImageAlignDir(QStringLiteral("A")), QStringLiteral("ppt_align")));
    QCOMPARE(patient->recordFile(), joinPath(getPatientDir(QStringLiteral("A")), QStringLiteral("A.vxpf")));
    // Asking for a folder makes none: it is made where something is written.
    QVERIFY(!QFileInfo::exists(patient->alignResultDir()));
    QVERIFY(!QFileInfo::exists(patient->pptAlignDir()));
}

void tst_MiddleWidgetPatientList::showPatientByName()
{
    store(QStringLiteral("Li"));
    store(QStringLiteral("Lily"));
    // Two patients of one name can only be stored directly, as createPatient() refuses the second.
    store(QStringLiteral("Twin"));
    store(QStringLiteral("Twin"));
    // An empty name is turned down; as a search text it would match every patient.
    QVERIFY(!m_list->showPatientByName(QString()));
    QVERIFY(m_list->showPatientByName(QStringLiteral("Li")));
    // The whole name has to be equal, so Lily is not listed although it begins with Li.
    QCOMPARE(rowNames(), QStringList{"Li"});
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Li"));
    // With two patients of this name the call cannot tell which one is meant. It returns false and
    // leaves nothing listed or loaded, so Li from the call before does not stay on show as if it
    // were the answer.
    QVERIFY(!m_list->showPatientByName(QStringLiteral("Twin")));
    QVERIFY(rowNames().isEmpty());
    QCOMPARE(m_list->currentPatientName(), QString());
}

void tst_MiddleWidgetPatientList::rowWidgetsOnlyForShownRows()
{
    const int total = 200;
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        // One transaction around the 200 inserts: otherwise SQLite commits each of them
        // separately, which is much slower.
        QVERIFY(db.m_db.transaction());
        for (int i = 0; i < total; ++i) {
            CPatientRecord rec;
            // Three digits padded with zeros: P000 to P199, with ids in the same order.
            rec.PatientName = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            rec.treatments.resize(1);
            // Patients with odd numbers get an X-ray visit, so neighbouring rows differ and a mark
            // taken from the wrong row is noticed.
            rec.treatments[0].XRecord = i % 2;
            // insertPatient() reports success with 1, whereas openDataBase() and deletePatient()
            // report it with 0.
            QCOMPARE(db.insertPatient(&rec), 1);
        }
        QVERIFY(db.m_db.commit());
        db.closeDataBase();
    }
    QListWidget *view = m_list->m_listPatients;
    // Gives null for a row that has no widget yet. Unlike rowWidget() it makes none, so it can
    // tell which rows painting has reached.
    auto shown = [view](int row) { return static_cast<PatientListBuddy *>(view->itemWidget(view->item(row))); };
    // The newest patient comes first, so row r shows number 199 - r: row 0 is P199, row 150 is
    // P049 and row 199 is P000.
    auto name = [total](int row) { return QStringLiteral("P%1").arg(total - 1 - row, 3, 10, QLatin1Char('0')); };
    m_list->refreshSearch();
    QCOMPARE(view->count(), total);
    // repaint() paints at once, while update() would wait for the event loop, and row widgets are
    // made during painting.
    view->viewport()->repaint();
    QVERIFY(shown(0));
    QVERIFY(!shown(total - 1));
    int made = 0;
    for (int row = 0; row < total; ++row)
        made += shown(row) ? 1 : 0;
    // The bound is loose because the number of rows in view depends on the window and the row
    // height. It only has to tell a screenful from all 200.
    QVERIFY2(made < 40, qPrintable(QString::number(made)));

    // Rows scrolled into view get their widget, showing their own record.
    view->scrollToBottom();
    view->viewport()->repaint();
    QVERIFY(shown(total - 1));
    QCOMPARE(shown(total - 1)->m_labelName->text(), name(total - 1));
    QVERIFY(shown(total - 1)->m_btnXRay->isHidden());   // P000: no X-ray visit
    // Row 198 is P001, which has an X-ray visit. isHidden() reads the button's own state, so the
    // answer does not depend on whether the row is scrolled into view.
    QVERIFY(!shown(total - 2)->m_btnXRay->isHidden());
    // Asked for, a row never shown gets its widget at once.
    QVERIFY(!shown(100));
    QCOMPARE(m_list->rowWidget(100)->m_labelName->text(), name(100));

    // The advanced search's row lookup finds a row that has no widget yet, and adds nothing.
    CPatientRecord wanted;
    // Only the name is given, here P049. A lookup that went through existing widgets would miss
    // the row, and the count below would grow if it were then added as a new one.
    wanted.PatientName = name(150);
    QVERIFY(!shown(150));
    m_list->showSearchedPatient(wanted);
    QCOMPARE(view->count(), total);
    QCOMPARE(view->currentRow(), 150);
    QCOMPARE(m_list->currentPatientName(), name(150));

    // Ticked boxes of rows far apart both reach the batch sorting; rows never shown are not taken.
    shown(total - 1)->m_checkSelect->setChecked(true);
    // Scrolls to the other end after the last row was ticked. That row is now out of view, but its
    // widget and its tick have to last until the batch runs.
    view->scrollToTop();
    view->viewport()->repaint();
    shown(0)->m_checkSelect->setChecked(true);
    QVERIFY(m_list->isRowChecked(0) && m_list->isRowChecked(total - 1));
    m_prompter.answers = {true};
    m_list->m_btnBatchAlign->click();
    // These patients were inserted without any folder, so an existing photo folder proves that the
    // batch sorting took the row.
    for (int row : {0, total - 1})
        QVERIFY2(QFileInfo(getPatientImageAlignDir(name(row))).isDir(), qPrintable(name(row)));
    // Rows 1 and 198 lie next to the ticked ones and row 100 has a widget without a tick. None of
    // them may get a folder.
    for (int row : {1, 100, total - 2})
        QVERIFY2(!QFileInfo::exists(getPatientDir(name(row))), qPrintable(name(row)));
    // The loaded patient is loaded again afterwards, its row current.
    QCOMPARE(view->currentRow(), 150);
    QCOMPARE(m_list->currentPatientName(), name(150));
    // Row 120 was neither painted nor asked for, so the batch run did not make a widget just to
    // find out whether a row is ticked.
    QVERIFY(!shown(120));
}

void tst_MiddleWidgetPatientList::countFollowsStoredChanges()
{
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
    // Stored elsewhere, without a recount: the next search still shows every stored patient.
    store(QStringLiteral("B"));
    m_list->m_lineEditSearch->setText(QStringLiteral("A"));
    QCOMPARE(rowNames(), QStringList{"A"});
    // The search text finds one patient while two are stored; a search counts again, so the label
    // shows 2.
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("2 位患者"));
    // A deletion behind the panel's back as well.
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        CPatientRecord b;
        // A was stored first and has id 0, so B has id 1. The record holds nothing but this id, so
        // the deletion goes by it.
        b.PatientID = 1;
        QCOMPARE(db.deletePatient(&b), 0);
        db.closeDataBase();
    }
    m_list->m_lineEditSearch->setText(QStringLiteral("Zz"));
    QVERIFY(rowNames().isEmpty());
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
}

// Every text field of the record set to a value of its own, with two visits.
CPatientRecord fullRecord(const QString &name)
{
    CPatientRecord rec;
    const auto &fields = CPatientRecord::textFields();
    // Goes through the text fields by member pointer and gives each one its field name and the
    // patient's name as value. If two fields or two patients are mixed up, the comparison shows
    // it.
    for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i)
        rec.*fields[i] = QStringLiteral("%1-%2").arg(CPatientRecord::textFieldNames().at(i)).arg(name);
    // Set after the loop, because it replaces generated values: the name is searched for later,
    // and date and state hold values of a form of their own.
    rec.PatientName = name;
    rec.PatientDate = QStringLiteral("2020-03-04");
    rec.PatientProcState = QStringLiteral("1");
    for (int k = 1; k <= 2; ++k) {
        CTreatmentRecord visit;
        // k is 1 or 2, which gives 2021-01-01 and 2021-02-01.
        visit.TreatmentTime = QStringLiteral("2021-0%1-01").arg(k);
        visit.TreatmentContent = QStringLiteral("visit %1 of %2").arg(k).arg(name);
        // Only the second visit has an X-ray, so a row that shows the mark cannot have looked at
        // the first visit alone. No visit has photos, so the photo mark has to stay hidden.
        visit.XRecord = k == 2;
        visit.PhotoRecord = 0;
        visit.TreatmentComments = QStringLiteral("c%1").arg(k);
        rec.treatments.push_back(visit);
    }
    return rec;
}

CPatientRecord storedRecord(const QString &name)
{
    // Reads through a connection of its own and past the panel, so the result is what was really
    // stored and not what a page shows.
    std::vector<CPatientRecord> found;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0) {
        db.searchPatients(name, QString(), QString(), QString(), &found, true);
        db.closeDataBase();
    }
    // If the database cannot be opened, or the name is found not at all or more than once, the
    // result is an empty record. Callers take an empty PatientName as a sign that the patient is
    // gone.
    return found.size() == 1 ? found.front() : CPatientRecord();
}

void compareFields(const CPatientRecord &actual, const CPatientRecord &expected)
{
    // Covers the text fields only; PatientID and the visits need checks of their own. A mismatch
    // returns from this helper and marks the test as failed, but the caller goes on.
    const auto &fields = CPatientRecord::textFields();
    for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i)
        QCOMPARE(actual.*fields[i], expected.*fields[i]);
}

void tst_MiddleWidgetPatientList::listedRowsLoadWholeRecords()
{
    // B is stored first, so A is row 0 and gets loaded, while B in row 1 stays a listed row that
    // was never loaded.
    const CPatientRecord b = PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    const CPatientRecord a = PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // The loaded patient and the page hold every field and visit, not the row's summary.
    compareFields(m_list->m_curRecord, a);
    QCOMPARE(m_list->m_curRecord.treatments.size(), size_t(2));
    QCOMPARE(m_list->m_curRecord.treatments[1].TreatmentContent, QStringLiteral("visit 2 of A"));
    middleWidgetPatientInfo *page = g_mainWindow->m_middleWidget.m_functions->m_pagePatientInfo;
    QCOMPARE(page->m_tableTreatment->rowCount(), 2);
    // The rows show their marks from the visits; B's row too, though it was never loaded.
    QVERIFY(!m_list->rowWidget(1)->m_btnXRay->isHidden());
    QVERIFY(m_list->rowWidget(1)->m_btnPhoto->isHidden());
    CPatientRecord current;
    QVERIFY(m_list->getCurrentPatient(current));
    compareFields(current, a);

    // Edits saved on switching change the visit only; no field of either patient is emptied.
    m_list->m_infoModified = true;
    // With the mark set, leaving A writes the page back. If the page had been filled from a row's
    // summary, this save would empty the fields that the summary lacks.
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(1));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("B"));
    compareFields(m_list->m_curRecord, b);
    compareFields(storedRecord(QStringLiteral("A")), a);
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.size(), size_t(2));
    // The same check for B, which is saved by a search this time and not by a click on another
    // row.
    m_list->m_infoModified = true;
    m_list->m_lineEditSearch->setText(QStringLiteral("A"));
    compareFields(storedRecord(QStringLiteral("B")), b);
    QCOMPARE(storedRecord(QStringLiteral("B")).treatments.size(), size_t(2));

    // The edit dialog of a listed row opens on the whole record.
    m_list->m_lineEditSearch->setText(QString());
    // The lambda writes to this local through a reference. That works because click() below
    // returns only after the dialog, and with it the lambda, has finished.
    QString shownAge;
    QTimer::singleShot(0, this, [&shownAge] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        shownAge = dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientAge"))->text();
        // Closed without storing anything, as the test only wants to see what the dialog was
        // opened with.
        dlg->reject();
    });
    rowButton(1, 0)->click();
    QCOMPARE(shownAge, b.PatientAge);
    QVERIFY(m_prompter.texts().isEmpty());
}

void tst_MiddleWidgetPatientList::rowGoneFromDatabase()
{
    const CPatientRecord b = PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    const CPatientRecord a = PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    // Listed, but B's row was never shown or loaded when B goes from the database behind the panel.
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 60);
    // At a height of 60 pixels B's row is out of view, so painting has not read its record before
    // it is deleted below.
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        QCOMPARE(db.deletePatient(&b), 0);
        db.closeDataBase();
    }
    QListWidgetItem *row = m_list->m_listPatients->item(1);
    // A row whose patient is gone yields an empty record, not the name it was listed with.
    QVERIFY(m_list->itemRecord(row).PatientName.isEmpty());
    // Clicking it loads nothing and B is not stored again; A's pending edits are stored, then no patient is
    // loaded any more.
    m_list->m_infoModified = true;
    emit m_list->m_listPatients->itemClicked(row);
    QCOMPARE(m_list->currentPatientName(), QString());
    QVERIFY(!m_list->m_infoModified);
    QVERIFY(storedRecord(QStringLiteral("B")).PatientName.isEmpty());
    // With no patient loaded there is nothing to save, so this call must leave A as it is stored.
    m_list->savePatientChanges();
    compareFields(storedRecord(QStringLiteral("A")), a);
    QVERIFY(m_prompter.texts().isEmpty());
    // The window serves the later tests too, so the list gets a usual height back.
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 600);
}

void tst_MiddleWidgetPatientList::rowReadWhileAJobHoldsTheDatabase()
{
    const CPatientRecord b = PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 60);
    m_list->refreshSearch();
    // As when a progress dialog paints the list during an import: a row is read while the job's database is open.
    CPatientDB job;
    QCOMPARE(job.openDataBase(g_app->databaseFile()), 0);
    // The inserts stay uncommitted until the end, so the row below is read in the middle of the
    // job's transaction.
    QVERIFY(job.m_db.transaction());
    CPatientRecord c = fullRecord(QStringLiteral("C"));
    QCOMPARE(job.insertPatient(&c), 1);
    // The read must use a connection of its own. If it borrowed the job's connection and closed it
    // afterwards, the insert of D and the commit would fail.
    compareFields(m_list->itemRecord(m_list->m_listPatients->item(1)), b);
    CPatientRecord d = fullRecord(QStringLiteral("D"));
    QCOMPARE(job.insertPatient(&d), 1);   // the job's connection still works
    QVERIFY(job.m_db.commit());
    job.closeDataBase();
    // Both patients arrived under the ids the job was given, so the read in between did not end or
    // undo the transaction.
    QCOMPARE(storedRecord(QStringLiteral("C")).PatientID, c.PatientID);
    QCOMPARE(storedRecord(QStringLiteral("D")).PatientID, d.PatientID);
    QVERIFY(m_prompter.texts().isEmpty());
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 600);
}

void tst_MiddleWidgetPatientList::unreadableDatabaseWhilePainting()
{
    // P00 to P29, newest first, so the last row, 29, is P00.
    for (int i = 0; i < 30; ++i)
        PatientFixture::storePatient(fullRecord(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))), false);
    m_list->refreshSearch();
    QListWidget *view = m_list->m_listPatients;
    QCOMPARE(view->count(), 30);
    QVERIFY(!view->itemWidget(view->item(29)));
    // The database file turns unreadable under the listed rows.
    const QString file = g_app->databaseFile();
    QVERIFY(QFile::rename(file, file + QStringLiteral(".kept")));
    // The bytes are no SQLite database, so reading fails. Only moving the file away would not do,
    // because SQLite creates a missing file as a new, empty database.
    QVERIFY(writeFileBytes(file, QByteArray(4096, 'x')));
    m_prompter.clear();
    view->scrollToBottom();
    view->viewport()->repaint();
    // Painting shows the rows it can and never opens a message box.
    QVERIFY(view->itemWidget(view->item(29)));
    // The name comes from what the search kept for the row, so it can be shown without reading the
    // record.
    QCOMPARE(static_cast<PatientListBuddy *>(view->itemWidget(view->item(29)))->m_labelName->text(),
             QStringLiteral("P00"));
    QVERIFY2(m_prompter.texts().isEmpty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    // A row clicked by the user loads nothing and says why; the patient loaded before is no longer shown.
    QVERIFY(!m_list->currentPatientName().isEmpty());
    emit view->itemClicked(view->item(29));
    QCOMPARE(m_list->currentPatientName(), QString());
    QVERIFY(!m_prompter.texts().isEmpty());
    // QFile::rename() does not replace an existing file, so the damaged one has to go before the
    // kept one can move back.
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::rename(file + QStringLiteral(".kept"), file));
    m_prompter.clear();
    emit view->itemClicked(view->item(29));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("P00"));
    // Loaded, the row shows the marks of its visits, though its widget was made without them.
    QVERIFY(!static_cast<PatientListBuddy *>(view->itemWidget(view->item(29)))->m_btnXRay->isHidden());
    QVERIFY(m_prompter.texts().isEmpty());
}

void tst_MiddleWidgetPatientList::currentRowUnreadable()
{
    // B's row is out of view in the low list and its record was never read, so it cannot be served
    // from memory once the patient is deleted.
    const CPatientRecord b = PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 60);
    m_list->refreshSearch();
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        QCOMPARE(db.deletePatient(&b), 0);
        db.closeDataBase();
    }
    // The current row's record cannot be read: no patient, and out stays as it was.
    m_list->m_listPatients->setCurrentRow(1);
    CPatientRecord out;
    // A marker that the call must not overwrite: on failure the caller's record keeps what it
    // held.
    out.PatientName = QStringLiteral("untouched");
    QVERIFY(!m_list->getCurrentPatient(out));
    QCOMPARE(out.PatientName, QStringLiteral("untouched"));
    m_list->m_listPatients->setCurrentRow(0);
    QVERIFY(m_list->getCurrentPatient(out));
    QCOMPARE(out.PatientName, QStringLiteral("A"));
    m_list->m_listPatients->resize(m_list->m_listPatients->width(), 600);
}

void tst_MiddleWidgetPatientList::failedSaveKeepsEditsMarked()
{
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    auto *page = g_mainWindow->m_middleWidget.m_functions->m_pagePatientInfo;
    QVERIFY(page);
    // Only the second visit cannot be written.
    execOnDatabase(QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON TreatmentRecord WHEN OLD.TreatmentIndex = 2 "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    // TreatmentIndex counts from 1, so the trigger blocks the visit in table row 1 and lets the
    // one in row 0 through. The save therefore has to take back a write that had worked.
    static_cast<QTextEdit *>(page->m_tableTreatment->cellWidget(0, 1))->setPlainText(QStringLiteral("changed"));
    static_cast<QTextEdit *>(page->m_tableTreatment->cellWidget(1, 1))->setPlainText(QStringLiteral("changed 2"));
    QVERIFY(m_list->m_infoModified);
    m_prompter.clear();
    m_list->savePatientChanges();
    // The mark stays on, so the edits are not taken for stored and a later save tries again.
    QVERIFY(m_list->m_infoModified);
    // One message, and nothing of the save stored: the first visit is as it was.
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().at(0).contains(QLatin1String("blocked")));
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("visit 1 of A"));

    execOnDatabase(QStringLiteral("DROP TRIGGER block"));
    m_prompter.clear();
    // Nothing is typed again before this call: the page still holds both texts from the failed
    // save.
    m_list->savePatientChanges();
    QVERIFY(!m_list->m_infoModified);
    QVERIFY(m_prompter.texts().isEmpty());
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("changed"));
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(1).TreatmentContent, QStringLiteral("changed 2"));
}

void tst_MiddleWidgetPatientList::editWithoutVisitsStoresNoVisit()
{
    store(QStringLiteral("A"));
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // As after an edit in the patient dialog: the page is saved though its empty row was never touched.
    m_list->m_infoModified = true;
    // The page offers an empty row when a patient has no visits. Writing it out would give A a
    // visit that nobody entered.
    m_list->savePatientChanges();
    QVERIFY(!m_list->m_infoModified);
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.size(), size_t(0));
    QVERIFY(m_prompter.texts().isEmpty());
}


namespace {

middleWidgetFunctions *functions()
{
    return g_mainWindow->m_middleWidget.m_functions;
}

// Types text into the first visit's content on the information page: an edit of the loaded patient.
void editFirstVisit(const QString &text)
{
    // Column 1 of the visit table holds the content as a text editor. Changing its text marks the
    // loaded patient's information as modified, just as typing does.
    auto *edit = qobject_cast<QTextEdit *>(functions()->m_pagePatientInfo->m_tableTreatment->cellWidget(0, 1));
    QVERIFY(edit);
    edit->setPlainText(text);
}

// Takes the file as a parameter because g_app->databaseFile() names another one after a change of
// folder, while the edit has to be looked for in the old one. The result is empty if the file
// cannot be opened, the name is not found exactly once or the patient has no visits.
QString firstVisitIn(const QString &databaseFile, const QString &name)
{
    std::vector<CPatientRecord> found;
    CPatientDB db;
    if (db.openDataBase(databaseFile) == 0) {
        db.searchPatients(name, QString(), QString(), QString(), &found, true);
        db.closeDataBase();
    }
    return found.size() == 1 && !found[0].treatments.empty() ? found[0].treatments[0].TreatmentContent : QString();
}

// A real JPEG in a folder of its own, to import into a library.
QString photoFolder(const QString &root, const QString &name)
{
    const QString dir = joinPath(root, name);
    makePath(dir);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(120, 60, 30));
    picture.save(joinPath(dir, QStringLiteral("photo.jpg")), "JPG", 90);
    return dir;
}

} // namespace

void tst_MiddleWidgetPatientList::pagesLeaveThePatientLoadedBefore_data()
{
    // Three ways in which the loaded patient goes without another being loaded; the test expects
    // the same end state from all of them.
    QTest::addColumn<int>("action");
    QTest::newRow("a search that finds nothing") << 0;
    QTest::newRow("a row whose record cannot be read") << 1;
    QTest::newRow("a switch of the patients folder") << 2;
}

void tst_MiddleWidgetPatientList::pagesLeaveThePatientLoadedBefore()
{
    QFETCH(int, action);
    const CPatientRecord b = PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // Remembered now, because the third action makes g_app->databaseFile() name the database of
    // the new folder.
    const QString database = g_app->databaseFile();
    editFirstVisit(QStringLiteral("edited before"));
    QVERIFY(m_list->m_infoModified);
    if (action == 0) {
        m_list->m_lineEditSearch->setText(QStringLiteral("nobody"));
        QCOMPARE(m_list->m_listPatients->count(), 0);
    } else if (action == 1) {
        {
            CPatientDB db;
            // B is removed behind the panel, so its row is still listed but its record can no
            // longer be read.
            QCOMPARE(db.openDataBase(database), 0);
            QCOMPARE(db.deletePatient(&b), 0);
            db.closeDataBase();
        }
        emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(1));
    } else {
        // As the settings dialog does: the edits are stored, the folder changes, every patient is listed.
        m_list->savePatientChanges();
        // The save has to come before this call. Afterwards the database in use is that of the new
        // folder, where A does not exist.
        PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
        m_list->showAllPatients();
    }
    // The edits are stored for A, and no page shows A any more.
    QCOMPARE(firstVisitIn(database, QStringLiteral("A")), QStringLiteral("edited before"));
    QVERIFY(!m_list->m_infoModified);
    QVERIFY(!g_mainWindow->m_loadedPatient.isLoaded());
    QCOMPARE(m_list->currentPatientName(), QString());
    QCOMPARE(functions()->m_pagePatientInfo->m_labelName->text(), QString());
    // Not even an empty row for a first visit is offered while no patient is loaded.
    QCOMPARE(functions()->m_pagePatientInfo->m_tableTreatment->rowCount(), 0);
    QVERIFY(m_prompter.texts().isEmpty());
}

void tst_MiddleWidgetPatientList::intakeStoresLoadedPatientEdits()
{
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    editFirstVisit(QStringLiteral("edited before the intake"));
    CPatientRecord made;
    made.PatientName = QStringLiteral("New");
    made.PatientProcState = QStringLiteral("0");
    QVERIFY(m_list->createPatient(made));
    // Called directly, in place of the signal that reports a patient made by the intake. A's edit
    // is still unsaved at this point, so the slot itself has to store it.
    m_list->slot_intake_patient_created(made, true);
    // Stored before the pages were emptied, with the visits the page showed.
    const CPatientRecord a = storedRecord(QStringLiteral("A"));
    QCOMPARE(a.treatments.size(), size_t(2));
    QCOMPARE(a.treatments[0].TreatmentContent, QStringLiteral("edited before the intake"));
    QCOMPARE(a.treatments[1].TreatmentContent, QStringLiteral("visit 2 of A"));
    // The new patient is current, not loaded: the pages and the folders follow no patient.
    QCOMPARE(rowNames(), QStringList{"New"});
    QCOMPARE(m_list->currentPatientName(), QString());
    QVERIFY(!g_mainWindow->m_loadedPatient.isLoaded());
    // Two patients are stored but only New is listed. This call sets the label to the number of
    // rows, 1, where a search would show 2.
    m_list->showListedCount();
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("1 位患者"));
}

void tst_MiddleWidgetPatientList::batchSortLoadsTheLoadedPatientAgain()
{
    PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    editFirstVisit(QStringLiteral("before the batch"));
    // Only B is ticked. A is loaded with an unsaved edit, and the batch has to deal with that
    // although A takes no part in it.
    m_list->rowWidget(1)->m_checkSelect->setChecked(true);
    m_prompter.answers = {true};
    m_list->m_btnBatchAlign->click();
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("before the batch"));
    // A is loaded again and shown, its row current.
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    QCOMPARE(m_list->m_listPatients->currentRow(), 0);
    // Name label and current row are checked as well as the loaded name, because list and page
    // could come to disagree after the reload.
    QCOMPARE(functions()->m_pagePatientInfo->m_labelName->text(), QStringLiteral("A"));
    // An edit made now reaches A at the next switch.
    editFirstVisit(QStringLiteral("after the batch"));
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(1));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("B"));
    // Stored under A and not B, so the page and the loaded patient belonged together again after
    // the batch.
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("after the batch"));
}

void tst_MiddleWidgetPatientList::renamedLoadedPatientMovesPages()
{
    store(QStringLiteral("Li"));
    m_list->refreshSearch();
    imageTimeLineCtrl *library = functions()->m_pageImageLib->m_timeLineCtrl;
    // Button 1 opens the photo library page and button 0 the information page. Opening the library
    // points it at the loaded patient's photo folder.
    functions()->m_btnFunction[1]->click();
    QCOMPARE(library->m_imageLibDir, toNativePath(getPatientImageAlignDir(QStringLiteral("Li"))));
    // The library page stays in front during the rename, so it has to follow without being opened
    // again.
    QTimer::singleShot(0, this, [] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Li Ming"));
        dlg->OnBnClickedPatientOk();
    });
    rowButton(0, 0)->click();
    const QString newAlign = getPatientImageAlignDir(QStringLiteral("Li Ming"));
    QCOMPARE(g_mainWindow->m_loadedPatient.patientDir(), getPatientDir(QStringLiteral("Li Ming")));
    // The shown library is the new folder's (read once the event loop turns), the information page shows the
    // new name.
    QTRY_COMPARE_WITH_TIMEOUT(library->m_imageLibDir, toNativePath(newAlign), kWaitMs);
    QCOMPARE(functions()->m_pagePatientInfo->m_labelName->text(), QStringLiteral("Li Ming"));
    QCOMPARE(g_mainWindow->m_loadedPatient.pptAlignDir(), joinPath(newAlign, QStringLiteral("ppt_align")));
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("Li"))));
}

void tst_MiddleWidgetPatientList::packageMergeRereadsLibrary()
{
    const CPatientRecord a = PatientFixture::storePatient(fullRecord(QStringLiteral("A")), true);
    imageTimeLineCtrl *library = functions()->m_pageImageLib->m_timeLineCtrl;
    // The round number keeps photo folders and packages of different tests apart, as they share
    // m_root.
    library->importPictureDir(getPatientImageAlignDir(a), photoFolder(m_root.path(), QStringLiteral("photos%1").arg(m_round)));
    const QStringList timePoints = QDir(getPatientImageAlignDir(a)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One imported photo makes one time point, which is one folder on disk.
    QCOMPARE(timePoints.size(), 1);
    const QString package = joinPath(m_root.path(), QStringLiteral("a%1.vxpk").arg(m_round));
    QTemporaryDir staging;
    // The package has to be written while the time point still exists: it is the only source from
    // which the merge can bring the photo back. The outcomes are cast to int so that a mismatch
    // can be printed as numbers.
    QCOMPARE(int(PatientPackageExporter(package, {storedRecord(QStringLiteral("A"))}, g_app->patientsDir(),
                                        staging.filePath(QStringLiteral("s"))).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    // The time point is lost on disk; A is loaded and its library shows nothing.
    QVERIFY(QDir(joinPath(getPatientImageAlignDir(a), timePoints.at(0))).removeRecursively());
    m_list->refreshSearch();
    functions()->m_btnFunction[1]->click();
    // Proves that the page starts out empty, so a time point seen later can only come from the
    // merge.
    QVERIFY(functions()->m_pageImageLib->timePoints().empty());
    // The merge brings it back; the shown page and the next visit show it.
    const QString signedIn = g_app->m_settings.usrName;
    g_app->m_settings.usrName = QStringLiteral("tester");   // the package is unpacked in the user's folder
    m_prompter.paths = {package};
    m_list->m_btnImport->click();
    // The settings are shared by all tests, so the user name is put back as soon as the import has
    // returned.
    g_app->m_settings.usrName = signedIn;
    // One patient imported, one successful, none renamed and one overwritten: the package was
    // merged into the stored A and did not become a second patient.
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("导入 1 个患者， 成功 1个, 重命名 0个, 覆盖 1个."));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    QTRY_COMPARE_WITH_TIMEOUT(int(functions()->m_pageImageLib->timePoints().size()), 1, kWaitMs);
    // Leaves the library page and opens it again, to show that the merged time point is there on a
    // new visit as well as on the page that was open.
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[1]->click();
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
}

void tst_MiddleWidgetPatientList::advancedSearchMergeRereadsLibrary()
{
    const CPatientRecord a = PatientFixture::storePatient(fullRecord(QStringLiteral("A")), true);
    imageTimeLineCtrl *library = functions()->m_pageImageLib->m_timeLineCtrl;
    library->importPictureDir(getPatientImageAlignDir(a), photoFolder(m_root.path(), QStringLiteral("photos%1").arg(m_round)));
    const QStringList timePoints = QDir(getPatientImageAlignDir(a)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(timePoints.size(), 1);
    const QString package = joinPath(m_root.path(), QStringLiteral("a%1.vxpk").arg(m_round));
    QTemporaryDir staging;
    // Written before the folder is removed below, as in the test of the panel's own import button.
    QCOMPARE(int(PatientPackageExporter(package, {storedRecord(QStringLiteral("A"))}, g_app->patientsDir(),
                                        staging.filePath(QStringLiteral("s"))).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    QVERIFY(QDir(joinPath(getPatientImageAlignDir(a), timePoints.at(0))).removeRecursively());
    m_list->refreshSearch();
    functions()->m_btnFunction[1]->click();
    QVERIFY(functions()->m_pageImageLib->timePoints().empty());
    // "一键导入" of the advanced search merges the package into the loaded patient, as the panel's button does.
    const QString signedIn = g_app->m_settings.usrName;
    g_app->m_settings.usrName = QStringLiteral("tester");
    m_prompter.paths = {package};
    // Tells whether the lambda got past its check of the dialog and clicked the import button;
    // without it a dialog that never appeared would be harder to tell from a failed merge.
    bool imported = false;
    QTimer::singleShot(0, this, [&imported] {
        auto *dlg = qobject_cast<CPatientSearchDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->findChild<QPushButton *>(QStringLiteral("m_btnImportAll"))->click();
        imported = true;
        // Ends the modal loop, so that the click on the advanced search button below can return.
        dlg->reject();
    });
    m_list->m_btnAdvanceSearch->click();
    g_app->m_settings.usrName = signedIn;
    QVERIFY(imported);
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("导入 1 个患者， 成功 1个, 重命名 0个, 覆盖 1个."));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    // The shown page and the next visit show the merged time point.
    QTRY_COMPARE_WITH_TIMEOUT(int(functions()->m_pageImageLib->timePoints().size()), 1, kWaitMs);
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[1]->click();
    QCOMPARE(int(functions()->m_pageImageLib->timePoints().size()), 1);
}

void tst_MiddleWidgetPatientList::failedInfoSaveKeepsThePatientOnSwitch()
{
    PatientFixture::storePatient(fullRecord(QStringLiteral("B")), false);
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    execOnDatabase(QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON TreatmentRecord "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    editFirstVisit(QStringLiteral("kept on the page"));
    m_prompter.clear();
    QListWidgetItem *b = m_list->m_listPatients->item(1);
    // A mouse click moves the current row before itemClicked is sent. Both steps are repeated
    // here, so the panel has to set the current row back to A after the failed save.
    m_list->m_listPatients->setCurrentItem(b);
    emit m_list->m_listPatients->itemClicked(b);
    // Said once; A stays loaded and selected, its page showing the edit that is still to be stored.
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().at(0).contains(QLatin1String("blocked")));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    QCOMPARE(m_list->m_listPatients->currentRow(), 0);
    QVERIFY(m_list->m_infoModified);
    auto *edit = qobject_cast<QTextEdit *>(functions()->m_pagePatientInfo->m_tableTreatment->cellWidget(0, 1));
    QVERIFY(edit);
    QCOMPARE(edit->toPlainText(), QStringLiteral("kept on the page"));
    // The database still has the old text, so the edit exists only on the page. Had the page been
    // emptied or filled with B, it would be lost.
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("visit 1 of A"));
    // Once the database takes it, the next switch stores the edit and loads B.
    execOnDatabase(QStringLiteral("DROP TRIGGER block"));
    m_prompter.clear();
    // The same click as before now goes through, and nothing was typed in between.
    emit m_list->m_listPatients->itemClicked(m_list->m_listPatients->item(1));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("B"));
    QVERIFY(!m_list->m_infoModified);
    QCOMPARE(storedRecord(QStringLiteral("A")).treatments.at(0).TreatmentContent, QStringLiteral("kept on the page"));
    QVERIFY(m_prompter.texts().isEmpty());
}

void tst_MiddleWidgetPatientList::failedSaveKeepsThePatientsFolder()
{
    PatientFixture::storePatient(fullRecord(QStringLiteral("A")), false);
    m_list->refreshSearch();
    // Kept for the end of the test, where the edit is looked up in the database of the folder that
    // was left.
    const QString folder = g_app->patientsDir();
    const QString other = joinPath(m_root.path(), QStringLiteral("other%1").arg(m_round));
    QVERIFY(makePath(other));
    execOnDatabase(QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON TreatmentRecord "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    editFirstVisit(QStringLiteral("kept for this folder"));
    m_prompter.clear();
    // The settings dialog points the patients folder elsewhere while the edit cannot be stored.
    {
        SettingOptionDlg dlg;
        dlg.setFolderText(other);
        // The dialog is never run as a modal one. Clicking OK on it directly is enough, and its
        // result tells whether the change was accepted.
        dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
        QVERIFY(dlg.result() != int(QDialog::Accepted));
    }
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().at(0).contains(QLatin1String("blocked")));
    // The save comes before the change of folder, so a failed save leaves the folder, the loaded
    // patient and the mark as they were.
    QCOMPARE(g_app->patientsDir(), folder);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("A"));
    QVERIFY(m_list->m_infoModified);
    // Once it is stored, the folder changes.
    execOnDatabase(QStringLiteral("DROP TRIGGER block"));
    m_prompter.clear();
    {
        SettingOptionDlg dlg;
        dlg.setFolderText(other);
        dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // The edit went into the old folder's database, which g_app->databaseFile() no longer names by
    // now.
    QCOMPARE(firstVisitIn(joinPath(folder, QStringLiteral("vexilo.db")), QStringLiteral("A")),
             QStringLiteral("kept for this folder"));
    // Both sides are cleaned, so that a doubled or trailing separator makes no difference.
    QCOMPARE(QDir::cleanPath(g_app->patientsDir()), QDir::cleanPath(other));
    QVERIFY(!g_mainWindow->m_loadedPatient.isLoaded());
}

void tst_MiddleWidgetPatientList::countFollowsAnotherDatabase()
{
    for (const char *name : {"A", "B", "C"})
        store(QString::fromLatin1(name));
    m_list->refreshSearch();
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("3 位患者"));
    // Another account's folder: its list and its count, never the previous one's.
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    // Unlike a second listing of the same database, this one has to count again: the label goes
    // from 3 to 0, though no search was run.
    m_list->showAllPatients();
    QCOMPARE(m_list->m_listPatients->count(), 0);
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("0 位患者"));
    QVERIFY(!g_mainWindow->m_loadedPatient.isLoaded());
}

void tst_MiddleWidgetPatientList::listWithoutMainWindowKeepsItsOwnLoadedPatient()
{
    store(QStringLiteral("A"));
    // Declared before the list, which works on both objects by reference. Locals are destroyed in
    // reverse order, so the list goes first.
    loadedPatient own;
    sortingSession sorting;
    middleWidgetPatientList list(own, sorting);
    QCOMPARE(list.loaded(), &own);
    // Counts the signal, because a search that loaded its first row twice would leave the same
    // final state.
    QSignalSpy loaded(&own, &loadedPatient::loaded);
    list.refreshSearch();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(own.patientName(), QStringLiteral("A"));
    // Whatever the main window has loaded, it is not A, so this list loaded the patient into own
    // alone.
    QVERIFY(!g_mainWindow->m_loadedPatient.isLoaded() || g_mainWindow->m_loadedPatient.patientName() != QStringLiteral("A"));
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included at the end of
// that file, where the class is already declared.
int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_MiddleWidgetPatientList>(argc, argv);
}

#include "tst_middlewidgetpatientlist.moc"
