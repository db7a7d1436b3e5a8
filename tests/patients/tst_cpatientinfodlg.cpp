// The patient dialog on a real database: new and edit modes, refusals with their messages, folder rename.
#include "patients/widgets/cpatientinfodlg.h"

#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mydateedit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Drives the patient dialog through its own widgets against a database and patients folder on
// disk. Tests build a CPatientRecord, hand it to a dialog in new or edit mode, fill child widgets
// found by object name and mostly finish by calling OnBnClickedPatientOk() directly. They then
// check the dialog result, the recorded messages, the folders and the rows read back through
// byName(). The application object, the prompter and the round counter are shared by all tests, so
// init() has to reset them before each one.
class tst_CPatientInfoDlg : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() runs before each test
    // function and again for each data row, and a slot ending in _data() supplies the rows for its
    // namesake.
    void initTestCase();
    void init();
    void newPatientOpensEmpty();
    void refusals_data();
    void refusals();
    void newPatientStoresChineseValues();
    void editWithoutRenameOnlyUpdates();
    void editRenameMovesFolderAndRecordFile();
    void failedUpdateUndoesRename();
    void failedInsertMakesNothing();
    void unknownStoredChoiceOpensEmpty();
    void typedDatesAreStored_data();
    void typedDatesAreStored();
    void doctorPrefillIsReplacedByTyping_data();
    void doctorPrefillIsReplacedByTyping();

private:
    // Asks the application on each call instead of caching, so a path that changes between tests
    // is picked up.
    static QString dbFile() { return g_app->databaseFile(); }
    static std::vector<CPatientRecord> byName(const QString &name);
    CPatientRecord storedPatient(const QString &name);

    // Holds the folders of all rounds and is deleted with the test object, so nothing stays on
    // disk between runs.
    QTemporaryDir m_root;
    RecordingPrompter m_prompter;
    // Incremented before use, so the first test works in round 1 and no two tests or data rows
    // share a number.
    int m_round = 0;
};

// Reads through its own connection, opened and closed here, so the checks see what is in the
// database and not what the dialog holds in memory. A failed open and a search without a match
// both give an empty vector.
std::vector<CPatientRecord> tst_CPatientInfoDlg::byName(const QString &name)
{
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(dbFile()) == 0) {
        db.searchPatients(name, QString(), QString(), QString(), &out, true);
        db.closeDataBase();
    }
    return out;
}

// The edit tests rely on these values: the diagnosis must be one of the dialog's choices to be
// shown again, and the birthday is compared as 2001-02-03. The returned record is what they pass
// to the dialog, and its PatientID identifies the row.
CPatientRecord tst_CPatientInfoDlg::storedPatient(const QString &name)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("Dr Wu");
    rec.DiagnosisAngel = QStringLiteral("安氏III类");
    rec.PatientBirthday = QStringLiteral("2001-02-03");
    return PatientFixture::storePatient(rec);
}

void tst_CPatientInfoDlg::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which could not work without the
    // folder.
    QVERIFY(m_root.isValid());
    PatientFixture::setFileKey(0x11);
}

void tst_CPatientInfoDlg::init()
{
    // A fresh patients folder and database per test.
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    // The settings live in the application object and outlast a test. A doctor left over from
    // doctorPrefillIsReplacedByTyping() would otherwise prefill the dialogs of later tests.
    g_app->m_settings.strDefaultDoctor.clear();
    // Messages are compared as a whole list, so one left from an earlier row would break the next
    // comparison.
    m_prompter.clear();
}

void tst_CPatientInfoDlg::newPatientOpensEmpty()
{
    CPatientRecord rec;
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::NewPatient);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelTitle"))->text(), QStringLiteral("新建患者"));
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("m_radioPatientFemale"))->isChecked());
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("m_radioPatientProcessing"))->isChecked());
    // An invalid date is how the empty field shows itself; it is stored as 0-00-00, as
    // newPatientStoresChineseValues() checks for the visit date.
    QVERIFY(!dlg.findChild<myDateEdit *>(QStringLiteral("m_datePatientBirthday"))->date().isValid());
    auto *doctor = dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"));
    // The hint must be placeholder text and not the field's value; refusals() also checks that the
    // same words typed as a doctor count as no doctor.
    QCOMPARE(doctor->lineEdit()->placeholderText(), QStringLiteral("请输入治疗医生"));
    auto *angle = dlg.findChild<QComboBox *>(QStringLiteral("m_comboDiagnosisAngel"));
    // The count includes the empty entry at index 0, which is the current one when nothing has
    // been chosen.
    QCOMPARE(angle->count(), 8);
    QCOMPARE(angle->currentText(), QString());
    // These sizes have to be updated together with the choice lists when an entry is added or
    // removed.
    QCOMPARE(CPatientInfoDlg::choiceValues(QStringLiteral("TreatmentBrands")).size(), 14);
    QCOMPARE(CPatientInfoDlg::choiceValues(QStringLiteral("DiagnosisClinical")).size(), 12);
    // The translation is loaded: the shown text is the Chinese one.
    QCOMPARE(angle->itemText(3), QStringLiteral("安氏II类I分类"));
}

void tst_CPatientInfoDlg::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<QString>("message");
    QTest::newRow("spaces") << QStringLiteral("   ") << QStringLiteral("Dr") << false << QStringLiteral("患者名字不能为空!");
    QTest::newRow("no doctor") << QStringLiteral("Li") << QStringLiteral("  ") << false << QStringLiteral("治疗医生不能为空!");
    // The hint text itself, entered as a value, must be refused just like an empty doctor.
    QTest::newRow("placeholder doctor") << QStringLiteral("Li") << QStringLiteral("请输入治疗医生") << false
                                        << QStringLiteral("治疗医生不能为空!");
    // %1 stands for the patient's folder path, which is known only at run time, so refusals()
    // fills it in.
    QTest::newRow("leftover folder") << QStringLiteral("Li") << QStringLiteral("Dr") << true
                                     << QStringLiteral("患者 %1 已经存在，请重新输入患者名字!");
    // A slash would turn the name into two path levels, so it cannot name a single folder.
    QTest::newRow("separator") << QStringLiteral("a/b") << QStringLiteral("Dr") << false
                               << QStringLiteral("患者名字 a/b 不能用作目录名，请重新输入患者名字!");
}

void tst_CPatientInfoDlg::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    QFETCH(bool, leftover);
    QFETCH(QString, message);
    // Makes only the folder, with no database row, so the refusal has to come from what is on
    // disk.
    if (leftover)
        QVERIFY(makePath(getPatientDir(name.trimmed())));
    CPatientRecord rec;
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::NewPatient);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(name);
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->setEditText(doctor);
    dlg.OnBnClickedPatientOk();
    // Rejected is also the initial result of a QDialog, so this proves only that the dialog was
    // not accepted, not that it closed.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Comparing the whole list also proves that exactly one message was shown. Only the leftover
    // row contains %1 and gets the folder path.
    QCOMPARE(m_prompter.texts(), QStringList{message.contains(QLatin1String("%1")) ? message.arg(getPatientDir(name))
                                                                                    : message});
    QVERIFY(byName(name.trimmed()).empty());
    // The leftover row still has its one folder; the other rows must not have created any.
    QCOMPARE(QDir(g_app->patientsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), leftover ? 1 : 0);
}

void tst_CPatientInfoDlg::newPatientStoresChineseValues()
{
    CPatientRecord rec;
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::NewPatient);
    // The blanks around the name and the doctor must be gone in the record, the folder name and
    // the row.
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("  Zhang San "));
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->setEditText(QStringLiteral(" Dr Li "));
    // Index 3 is 安氏II类I分类, the text expected in the row below; reordering the choices breaks this
    // test.
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboDiagnosisAngel"))->setCurrentIndex(3);
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboTreatmentSurgery"))->setCurrentIndex(1);
    dlg.findChild<myDateEdit *>(QStringLiteral("m_datePatientBirthday"))->setDate(QDate(2010, 4, 5));
    dlg.findChild<QRadioButton *>(QStringLiteral("m_radioPatientMale"))->click();
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(m_prompter.texts().isEmpty());
    // The dialog writes back into the caller's record, both the trimmed name and the new row's ID.
    QCOMPARE(rec.PatientName, QStringLiteral("Zhang San"));
    QVERIFY(rec.PatientID >= 0);
    const QString dir = getPatientDir(QStringLiteral("Zhang San"));
    QVERIFY(QFileInfo(joinPath(dir, QStringLiteral("Zhang San.vxpf"))).size() > 0);
    const std::vector<CPatientRecord> stored = byName(QStringLiteral("Zhang San"));
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0].PatientID, rec.PatientID);
    QCOMPARE(stored[0].PatientDoctor, QStringLiteral("Dr Li"));
    QCOMPARE(stored[0].PatientGender, QStringLiteral("0"));
    QCOMPARE(stored[0].PatientProcState, QStringLiteral("0"));
    QCOMPARE(stored[0].DiagnosisAngel, QStringLiteral("安氏II类I分类"));
    QCOMPARE(stored[0].TreatmentSurgery, QStringLiteral("否"));
    // A choice that was never touched is stored as an empty string, and an untouched date as
    // 0-00-00.
    QCOMPARE(stored[0].DiagnosisChief, QString());
    QCOMPARE(stored[0].PatientBirthday, QStringLiteral("2010-04-05"));
    QCOMPARE(stored[0].PatientDate, QStringLiteral("0-00-00"));

    // A second dialog lists the stored doctor first.
    CPatientRecord next;
    CPatientInfoDlg again(nullptr, &next, CPatientInfoDlg::NewPatient);
    QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->currentText(), QStringLiteral("Dr Li"));
}

void tst_CPatientInfoDlg::editWithoutRenameOnlyUpdates()
{
    CPatientRecord rec = storedPatient(QStringLiteral("Li"));
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::EditPatient);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelTitle"))->text(), QStringLiteral("更新患者信息"));
    QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("m_comboDiagnosisAngel"))->currentText(), QStringLiteral("安氏III类"));
    QCOMPARE(dlg.findChild<myDateEdit *>(QStringLiteral("m_datePatientBirthday"))->date(), QDate(2001, 2, 3));
    // Only the age changes, so the name stays Li and the folder and its file must stay where they
    // are.
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientAge"))->setText(QStringLiteral("12"));
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const std::vector<CPatientRecord> stored = byName(QStringLiteral("Li"));
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0].PatientAge, QStringLiteral("12"));
    QCOMPARE(stored[0].DiagnosisAngel, QStringLiteral("安氏III类"));
    QVERIFY(QFile::exists(joinPath(getPatientDir(QStringLiteral("Li")), QStringLiteral("Li.vxpf"))));
}

void tst_CPatientInfoDlg::editRenameMovesFolderAndRecordFile()
{
    CPatientRecord rec = storedPatient(QStringLiteral("Li"));
    // A second patient whose folder already exists, so that the first rename attempt collides with
    // it.
    storedPatient(QStringLiteral("Taken"));
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::EditPatient);
    auto *name = dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"));
    name->setText(QStringLiteral("Taken"));
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("患者 %1 已经存在，请重新输入患者名字!")
                                                 .arg(getPatientDir(QStringLiteral("Taken")))});
    // The same dialog is used again after the refusal, so a refused name must leave it and the
    // record fit for another try.
    name->setText(QStringLiteral("Li Ming"));
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("Li"))));
    const QString dir = getPatientDir(QStringLiteral("Li Ming"));
    QVERIFY(!QFile::exists(joinPath(dir, QStringLiteral("Li.vxpf"))));
    QByteArray content;
    QVERIFY(readFileBytes(joinPath(dir, QStringLiteral("Li Ming.vxpf")), content));
    // The file must arrive with its content unchanged, so writing a new file under the new name
    // would not be enough.
    QCOMPARE(content, QByteArray("record"));
    QVERIFY(byName(QStringLiteral("Li")).empty());
    QCOMPARE(byName(QStringLiteral("Li Ming")).size(), size_t(1));
    // The same ID shows that the existing row was updated and not replaced by a new one.
    QCOMPARE(byName(QStringLiteral("Li Ming"))[0].PatientID, rec.PatientID);
}

void tst_CPatientInfoDlg::failedUpdateUndoesRename()
{
    CPatientRecord rec = storedPatient(QStringLiteral("Li"));
    rec.PatientID = -1;   // no row can be updated
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::EditPatient);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Wang"));
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // After the failed update the disk must match the database again: no folder for Wang, and
    // Li.vxpf back in the folder of Li.
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("Wang"))));
    QVERIFY(QFile::exists(joinPath(getPatientDir(QStringLiteral("Li")), QStringLiteral("Li.vxpf"))));
    QCOMPARE(byName(QStringLiteral("Li")).size(), size_t(1));
}

void tst_CPatientInfoDlg::failedInsertMakesNothing()
{
    {
        // The inner block ends this connection before the dialog starts its own work on the same
        // file.
        CPatientDB db;
        QCOMPARE(db.openDataBase(dbFile()), 0);
        QSqlQuery q(db.m_db);
        // The trigger makes SQLite abort each insert into PatientName with the text "blocked",
        // while reads still work. It disappears with this test's database.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON PatientName "
                                      "BEGIN SELECT RAISE(ABORT, 'blocked'); END")));
        db.closeDataBase();
    }
    CPatientRecord rec;
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::NewPatient);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Wang"));
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->setEditText(QStringLiteral("Dr X"));
    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(m_prompter.texts().size(), 1);
    // The database's own error text must reach the user; on failure the message actually shown is
    // printed.
    QVERIFY2(m_prompter.texts().at(0).contains(QLatin1String("blocked")), qPrintable(m_prompter.texts().at(0)));
    QCOMPARE(rec.PatientID, qint64(-1));
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("Wang"))));
}

void tst_CPatientInfoDlg::unknownStoredChoiceOpensEmpty()
{
    CPatientRecord rec = storedPatient(QStringLiteral("Li"));
    // Changes only the record in memory; the row still holds 安氏III类. The empty value read back at
    // the end therefore proves that saving overwrote it.
    rec.DiagnosisAngel = QStringLiteral("Angle class III");
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::EditPatient);
    QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("m_comboDiagnosisAngel"))->currentIndex(), 0);
    dlg.OnBnClickedPatientOk();
    QCOMPARE(byName(QStringLiteral("Li"))[0].DiagnosisAngel, QString());
}

void tst_CPatientInfoDlg::typedDatesAreStored_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("new patient") << int(CPatientInfoDlg::NewPatient);
    QTest::newRow("edit, empty dates") << int(CPatientInfoDlg::EditPatient);
}

void tst_CPatientInfoDlg::typedDatesAreStored()
{
    QFETCH(int, mode);
    CPatientRecord rec;
    if (mode == CPatientInfoDlg::EditPatient) {
        rec = storedPatient(QStringLiteral("Li"));
        // The stored form of an empty date, so the edit dialog also opens with an empty birthday
        // and both modes run the same steps.
        rec.PatientBirthday = QStringLiteral("0-00-00");
    }
    CPatientInfoDlg dlg(nullptr, &rec, mode);
    dlg.show();
    // The mouse clicks below need a window on screen with its final layout.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("Li"));
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"))->setEditText(QStringLiteral("Dr Wu"));
    auto *birthday = dlg.findChild<myDateEdit *>(QStringLiteral("m_datePatientBirthday"));
    auto *firstVisit = dlg.findChild<myDateEdit *>(QStringLiteral("m_datePatientDate"));
    QVERIFY(birthday && firstVisit);
    QVERIFY(birthday->date().isNull());
    QVERIFY(firstVisit->date().isNull());

    // Typed into the empty birthday after a click into the field.
    QTest::mouseClick(birthday, Qt::LeftButton, Qt::NoModifier, QPoint(birthday->width() / 2, birthday->height() / 2));
    QTest::keyClicks(birthday, QStringLiteral("2012-05-01"));
    QCOMPARE(birthday->text(), QStringLiteral("2012-05-01"));

    // A click on the empty first-visit date opens its calendar and fills in nothing.
    QStyleOptionComboBox option;
    // initFrom() copies only general widget state such as the rectangle, so the combo box fields
    // are set by hand. The style can then tell where the arrow lies, whatever the platform's look.
    option.initFrom(firstVisit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        firstVisit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, firstVisit);
    QVERIFY(!arrow.isEmpty());
    QTest::mouseClick(firstVisit, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QVERIFY(firstVisit->calendarWidget()->isVisible());
    QTableView *days = firstVisit->calendarWidget()->findChild<QTableView *>();
    QVERIFY(days);
    // The key goes to the day grid inside the calendar, and closes the popup without choosing a
    // day.
    QTest::keyClick(days, Qt::Key_Escape);
    QVERIFY(!firstVisit->calendarWidget()->isVisible());
    QVERIFY(firstVisit->date().isNull());

    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const std::vector<CPatientRecord> stored = byName(QStringLiteral("Li"));
    QCOMPARE(stored.size(), size_t(1));
    // The typed date is saved, while the date whose calendar was only opened and the end date that
    // was never touched stay empty.
    QCOMPARE(stored[0].PatientBirthday, QStringLiteral("2012-05-01"));
    QCOMPARE(stored[0].PatientDate, QStringLiteral("0-00-00"));
    QCOMPARE(stored[0].PatientDateEnd, QStringLiteral("0-00-00"));
}

namespace {

// Types text into the focus widget key by key, as a keyboard with an input method would.
void typeText(QWidget *widget, const QString &text)
{
    // QTest::keyClick() takes a key code or a plain char, neither of which fits a character such
    // as 王. Each event therefore carries the character as its text with an unknown key.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

void tst_CPatientInfoDlg::doctorPrefillIsReplacedByTyping_data()
{
    QTest::addColumn<bool>("fromSetting");
    QTest::addColumn<int>("reason");
    // Two sources of the prefilled doctor times three ways of gaining focus give six rows.
    for (const bool fromSetting : {true, false}) {
        const char *source = fromSetting ? "default doctor" : "first stored doctor";
        QTest::addRow("%s, click", source) << fromSetting << int(Qt::MouseFocusReason);
        QTest::addRow("%s, tab", source) << fromSetting << int(Qt::TabFocusReason);
        QTest::addRow("%s, window", source) << fromSetting << int(Qt::ActiveWindowFocusReason);
    }
}

void tst_CPatientInfoDlg::doctorPrefillIsReplacedByTyping()
{
    QFETCH(bool, fromSetting);
    QFETCH(int, reason);
    if (fromSetting) {
        g_app->m_settings.strDefaultDoctor = QStringLiteral("李医生");
    } else {
        // With no default doctor set, the single stored patient supplies the prefill.
        CPatientRecord stored;
        stored.PatientName = QStringLiteral("Li");
        stored.PatientDoctor = QStringLiteral("李医生");
        PatientFixture::storePatient(stored);
    }
    CPatientRecord rec;
    CPatientInfoDlg dlg(nullptr, &rec, CPatientInfoDlg::NewPatient);
    dlg.show();
    // Focus checks need an active window; one that is merely exposed may not have the keyboard
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *name = dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"));
    auto *doctor = dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"));
    QCOMPARE(doctor->currentText(), QStringLiteral("李医生"));
    // Parks the focus on the name first, so that the doctor field really gains it, and for the
    // reason under test.
    name->setFocus(Qt::OtherFocusReason);
    name->setText(QStringLiteral("Wang"));
    QLineEdit *edit = doctor->lineEdit();
    const QPoint middle = edit->rect().center();
    // The click row uses a real mouse click, because press and release also place the cursor and
    // could clear the selection.
    if (reason == Qt::MouseFocusReason)
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    else
        doctor->setFocus(Qt::FocusReason(reason));
    QVERIFY(doctor->hasFocus());
    // The whole prefill must be selected, so that the first typed character replaces it and 王医生 is
    // not mixed into 李医生.
    QCOMPARE(edit->selectedText(), QStringLiteral("李医生"));
    typeText(doctor, QStringLiteral("王医生"));
    QCOMPARE(doctor->currentText(), QStringLiteral("王医生"));

    // Typed by the user, the text is edited as usual: a click places the cursor.
    name->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(doctor->hasFocus());
    QVERIFY(!edit->hasSelectedText());
    // The click left the cursor somewhere in the text; moving it to the end without selecting
    // makes the typed 2 give 王医生2.
    edit->end(false);
    typeText(doctor, QStringLiteral("2"));
    QCOMPARE(doctor->currentText(), QStringLiteral("王医生2"));

    dlg.OnBnClickedPatientOk();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(byName(QStringLiteral("Wang")).at(0).PatientDoctor, QStringLiteral("王医生2"));
}

int main(int argc, char **argv)
{
    // Loads the translation, because the tests compare titles, messages and choices with their
    // Chinese texts.
    return PatientFixture::runTest<tst_CPatientInfoDlg>(argc, argv, [] { g_app->loadTranslator(); });
}

#include "tst_cpatientinfodlg.moc"
