// The advanced search dialog on a real database: filters, paging, hand-over to the patient list, packages.
#include "patients/widgets/cpatientsearchdlg.h"

#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "patients/widgets/patientlistbuddy.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// Drives the search dialog against a real database and checks its table, page controls, filters,
// package buttons and effect on the main window's patient list. The main window is built once,
// while each test and each data row starts with a fresh patients folder, an emptied list and a
// cleared prompter. Patients are stored before the dialog is constructed, since a new dialog
// already shows the search result. The tests then work the widgets, found by object name, or call
// slots directly, and compare what the dialog, the list and the prompter hold afterwards.
class tst_CPatientSearchDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyDatabase();
    void paging_data();
    void paging();
    void filterChangeReturnsToFirstPage();
    void nextAfterResultShrank();
    void filters_data();
    void filters();
    void noMatchKeepsPageLabel();
    void choiceListsMatchPatientDialog();
    void tableCells();
    void clickShowsPatientInList();
    void actionsWaitForAJob();
    void okHandsResultsToList();
    void exportFoundPatients_data();
    void exportFoundPatients();
    void exportSelectedWithoutResultAsksNothing();
    void importThenSearchesAgain();

private:
    CPatientRecord store(const QString &name, const QString &doctor = QStringLiteral("Dr"),
                         const QString &gender = QStringLiteral("0"), const QString &state = QStringLiteral("0"),
                         const QString &clinic = QString(), const QString &angle = QString());
    void storeMany(int n);
    static QStringList resultNames(const CPatientSearchDlg &dlg);
    static QStringList column(const CPatientSearchDlg &dlg, int col);
    static QString pageLabel(const CPatientSearchDlg &dlg);
    static QString buttonStates(const CPatientSearchDlg &dlg);
    static void click(const CPatientSearchDlg &dlg, const char *button);
    QStringList listNames() const;
    static QStringList zipEntries(const QString &file);

    // Parent of the patients folders of all rounds; it is removed with its content when the test
    // object is destroyed.
    QTemporaryDir m_root;
    // Answers file questions from paths and records the captions and texts shown, so no test waits
    // for a person. An empty path stands for a cancelled file dialog.
    RecordingPrompter m_prompter;
    // Belongs to the main window and is not deleted here; it is null until initTestCase has run.
    middleWidgetPatientList *m_list = nullptr;
    // Raised before each use, so the first folder is number 1 and no two rounds share one.
    int m_round = 0;
};

// Fills the fields the dialog filters on or shows and returns the record the fixture hands back.
// Gender "0" is male and "1" female; state "0" is in treatment and "1" done.
CPatientRecord tst_CPatientSearchDlg::store(const QString &name, const QString &doctor, const QString &gender,
                                            const QString &state, const QString &clinic, const QString &angle)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = doctor;
    rec.PatientGender = gender;
    rec.PatientProcState = state;
    rec.PatientClinic = clinic;
    rec.DiagnosisAngel = angle;
    // The date 0-00-00 means not set: the table shows an empty cell for it, as tableCells checks.
    rec.PatientBirthday = QStringLiteral("0-00-00");
    rec.PatientDate = QStringLiteral("2021-03-04");
    rec.PatientDateEnd = QStringLiteral("0-00-00");
    rec.PatientAge = QStringLiteral("12");
    return PatientFixture::storePatient(rec);
}

// The number is padded to two digits, P01 to P25, so that comparing names as text gives the
// numeric order. nextAfterResultShrank depends on this, and the "P1" filter depends on P01 not
// matching.
void tst_CPatientSearchDlg::storeMany(int n)
{
    for (int i = 1; i <= n; ++i)
        store(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
}

QStringList tst_CPatientSearchDlg::resultNames(const CPatientSearchDlg &dlg)
{
    QStringList names;
    for (const CPatientRecord &r : dlg.m_results)
        names << r.PatientName;
    return names;
}

// Returns one column of the page shown, from top to bottom. Every row needs an item in that
// column, because item() gives null for a cell that was not set.
QStringList tst_CPatientSearchDlg::column(const CPatientSearchDlg &dlg, int col)
{
    const auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("m_tablePatients"));
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r)
        cells << table->item(r, col)->text();
    return cells;
}

QString tst_CPatientSearchDlg::pageLabel(const CPatientSearchDlg &dlg)
{
    return dlg.findChild<QLabel *>(QStringLiteral("m_labelPage"))->text();
}

// Enabled state of 首页, 上一页, 下一页, 尾页 as four letters: E enabled, d disabled.
QString tst_CPatientSearchDlg::buttonStates(const CPatientSearchDlg &dlg)
{
    QString s;
    for (const char *name : {"m_btnPageHome", "m_btnPagePre", "m_btnPageNext", "m_btnPageLast"})
        s += dlg.findChild<QPushButton *>(QLatin1String(name))->isEnabled() ? QLatin1Char('E') : QLatin1Char('d');
    return s;
}

// A click on a disabled button does nothing, just as for a user. Tests that must get past a
// disabled button call the slot instead.
void tst_CPatientSearchDlg::click(const CPatientSearchDlg &dlg, const char *button)
{
    dlg.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Reads the names from the row widgets from top to bottom, so the result also shows the order of
// insertion.
QStringList tst_CPatientSearchDlg::listNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->m_listPatients->count(); ++i)
        names << m_list->rowWidget(i)->m_labelName->text();
    return names;
}

// Lists the entry names of a package with the external unzip program, which must be installed; -Z1
// prints one name per line.
QStringList tst_CPatientSearchDlg::zipEntries(const QString &file)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file});
    // Waiting also fails if the program could not start. The marker entry then makes the caller's
    // comparison fail with a readable reason instead of looking like an empty package.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {QStringLiteral("<unzip failed>")};
    QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

void tst_CPatientSearchDlg::initTestCase()
{
    QVERIFY(m_root.isValid());
    PatientFixture::setFileKey(0x21);
    // The translation is loaded before any widget exists, because a widget keeps the text it was
    // given when it was built, and the tests compare Chinese texts.
    QVERIFY(g_app->loadTranslator());
    MainWindow *window = PatientFixture::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_list = window->m_middleWidget.m_patientList;
}

// Qt Test calls this before each test function and each data row. importThenSearchesAgain also
// calls it in mid-test to change to an empty database.
void tst_CPatientSearchDlg::init()
{
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    // The package jobs stage inside the signed-in account's folder.
    g_app->m_settings.usrName = QStringLiteral("13900000000");
    // The list outlives the test, so without this it would still show patients of the previous
    // folder.
    m_list->clearPatientList();
    m_prompter.clear();
    // A path left over from one test would otherwise answer a file question in the next.
    m_prompter.paths.clear();
}

void tst_CPatientSearchDlg::emptyDatabase()
{
    CPatientSearchDlg dlg(m_list);
    QCOMPARE(dlg.findChild<QTableWidget *>(QStringLiteral("m_tablePatients"))->rowCount(), 0);
    // With no patients the label stays empty; it does not read page 1 of 1.
    QCOMPARE(pageLabel(dlg), QString());
    QCOMPARE(buttonStates(dlg), QStringLiteral("dddd"));
    QCOMPARE(dlg.objectName(), QStringLiteral("CPatientSearchDlg"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_prompter.texts().isEmpty());
}

// A page holds ten rows. The counts sit on both sides of that limit: 10 must still give one page,
// 11 gives a second page with one row, and 25 gives three pages with five rows on the last.
void tst_CPatientSearchDlg::paging_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("firstButtons");
    QTest::addColumn<QString>("lastLabel");
    QTest::addColumn<int>("lastRows");
    QTest::newRow("1") << 1 << "全部患者: 1, 第 1/1 页" << "dddd" << "全部患者: 1, 第 1/1 页" << 1;
    QTest::newRow("10") << 10 << "全部患者: 10, 第 1/1 页" << "dddd" << "全部患者: 10, 第 1/1 页" << 10;
    QTest::newRow("11") << 11 << "全部患者: 11, 第 1/2 页" << "ddEE" << "全部患者: 11, 第 2/2 页" << 1;
    QTest::newRow("25") << 25 << "全部患者: 25, 第 1/3 页" << "ddEE" << "全部患者: 25, 第 3/3 页" << 5;
}

void tst_CPatientSearchDlg::paging()
{
    QFETCH(int, count);
    QFETCH(QString, firstLabel);
    QFETCH(QString, firstButtons);
    QFETCH(QString, lastLabel);
    QFETCH(int, lastRows);
    storeMany(count);
    CPatientSearchDlg dlg(m_list);
    // The number column starts at 1 on the first page and has at most ten entries.
    const int firstRows = std::min(count, 10);
    QStringList numbers;
    for (int i = 1; i <= firstRows; ++i)
        numbers << QString::number(i);
    QCOMPARE(pageLabel(dlg), firstLabel);
    QCOMPARE(column(dlg, 0), numbers);
    QCOMPARE(column(dlg, 1).first(), QStringLiteral("P%1").arg(count, 2, 10, QLatin1Char('0')));  // newest first
    QCOMPARE(buttonStates(dlg), firstButtons);

    // For 1 and 10 patients this button is disabled, so the click changes nothing and the last
    // label equals the first.
    click(dlg, "m_btnPageLast");
    QCOMPARE(pageLabel(dlg), lastLabel);
    QCOMPARE(column(dlg, 0).size(), lastRows);
    // The newest patient comes first, so the oldest, P01, ends the last page whatever the count.
    QCOMPARE(column(dlg, 1).last(), QStringLiteral("P01"));
    if (count > 10) {
        QCOMPARE(buttonStates(dlg), QStringLiteral("EEdd"));
        // 下一页 past the end changes nothing.
        const QStringList shown = column(dlg, 1);
        // The button is disabled on the last page and a click would not arrive, so the slot is
        // called to test its own limit.
        dlg.OnBnClickedButtonPatientSearchPageNext();
        QCOMPARE(dlg.m_page, dlg.pageCount());
        QCOMPARE(column(dlg, 1), shown);
        click(dlg, "m_btnPageHome");
        QCOMPARE(pageLabel(dlg), firstLabel);
        QCOMPARE(buttonStates(dlg), QStringLiteral("ddEE"));
    }
    // Only three pages have a middle one, where all four buttons are enabled. With 25 patients
    // page 1 runs from P25 to P16, so page 2 starts with P15.
    if (count == 25) {
        click(dlg, "m_btnPageLast");
        click(dlg, "m_btnPagePre");
        QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 25, 第 2/3 页"));
        QCOMPARE(buttonStates(dlg), QStringLiteral("EEEE"));
        QCOMPARE(column(dlg, 1).first(), QStringLiteral("P15"));
        click(dlg, "m_btnPagePre");
        QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 25, 第 1/3 页"));
        QCOMPARE(buttonStates(dlg), QStringLiteral("ddEE"));
        click(dlg, "m_btnPageNext");
        QCOMPARE(buttonStates(dlg), QStringLiteral("EEEE"));
        click(dlg, "m_btnPageNext");
        QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 25, 第 3/3 页"));
        QCOMPARE(buttonStates(dlg), QStringLiteral("EEdd"));
    }
}

void tst_CPatientSearchDlg::filterChangeReturnsToFirstPage()
{
    storeMany(25);
    CPatientSearchDlg dlg(m_list);
    click(dlg, "m_btnPageLast");
    QCOMPARE(dlg.m_page, 3);
    // "P1" matches P10 to P19, ten patients and so one page. Page 3 no longer exists, and staying
    // there would show nothing.
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("P1"));
    QCOMPARE(dlg.m_page, 1);
    QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 10, 第 1/1 页"));
    QCOMPARE(buttonStates(dlg), QStringLiteral("dddd"));
}

void tst_CPatientSearchDlg::nextAfterResultShrank()
{
    storeMany(25);
    CPatientSearchDlg dlg(m_list);
    click(dlg, "m_btnPageNext");
    QCOMPARE(dlg.m_page, 2);
    const QStringList shown = column(dlg, 1);
    {
        // Deletes patients through a second connection, so the dialog still works with its old
        // count of 25. The block closes the connection before the dialog searches again.
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        for (CPatientRecord &r : dlg.m_results)
            if (r.PatientName > QStringLiteral("P05"))
                db.deletePatient(&r);
        db.closeDataBase();
    }
    dlg.OnBnClickedButtonPatientSearchPageNext();
    // The page number falls back to 1, while the rows and the label stay those of page 2 of 3.
    QCOMPARE(dlg.m_page, 1);
    QCOMPARE(column(dlg, 1), shown);
    QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 25, 第 2/3 页"));
}

void tst_CPatientSearchDlg::filters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<QString>("clinic");
    QTest::addColumn<QString>("checks");   // letters of the boxes turned on: m male, f female, p processing, o done
    QTest::addColumn<int>("angleIndex");
    QTest::addColumn<QStringList>("expected");
    // Stored (oldest first): Ann (f, done, Dr Wu, North, II类), Bob (m, Dr Li, South, II类I分类), Cat (f, Dr Wu), Dan (m, done)
    const QStringList all{"Dan", "Cat", "Bob", "Ann"};
    QTest::newRow("nothing") << "" << "" << "" << "" << 0 << all;
    // The match takes any part of the name but respects case: Dan and Cat contain a small a, Ann
    // only a capital one.
    QTest::newRow("name contains") << "a" << "" << "" << "" << 0 << QStringList{"Dan", "Cat"};
    QTest::newRow("doctor") << "" << "Wu" << "" << "" << 0 << QStringList{"Cat", "Ann"};
    // The clinic also matches by part: "orth" is inside North but not inside South.
    QTest::newRow("clinic") << "" << "" << "orth" << "" << 0 << QStringList{"Ann"};
    QTest::newRow("male") << "" << "" << "" << "m" << 0 << QStringList{"Dan", "Bob"};
    QTest::newRow("female") << "" << "" << "" << "f" << 0 << QStringList{"Cat", "Ann"};
    // Turning on both boxes of a pair restricts nothing, the same as turning on neither.
    QTest::newRow("both genders") << "" << "" << "" << "mf" << 0 << all;
    QTest::newRow("processing") << "" << "" << "" << "p" << 0 << QStringList{"Cat", "Bob"};
    QTest::newRow("done") << "" << "" << "" << "o" << 0 << QStringList{"Dan", "Ann"};
    QTest::newRow("both states") << "" << "" << "" << "po" << 0 << all;
    // Different filters must all hold: female leaves Cat and Ann, done leaves Dan and Ann, and
    // only Ann is in both.
    QTest::newRow("female done") << "" << "" << "" << "fo" << 0 << QStringList{"Ann"};
    // 安氏II类 is entry 2; the whole stored value must match, not a prefix.
    QTest::newRow("angle whole value") << "" << "" << "" << "" << 2 << QStringList{"Ann"};
    // Li alone finds Bob, but his stored class is the longer value, so nothing is left.
    QTest::newRow("angle and doctor") << "" << "Li" << "" << "" << 2 << QStringList{};
}

void tst_CPatientSearchDlg::filters()
{
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    QFETCH(QString, clinic);
    QFETCH(QString, checks);
    QFETCH(int, angleIndex);
    QFETCH(QStringList, expected);
    // The order of these calls matters: results come newest first, so Dan, stored last, leads the
    // expected lists.
    store("Ann", "Dr Wu", "1", "1", "North", "安氏II类");
    store("Bob", "Dr Li", "0", "0", "South", "安氏II类I分类");
    store("Cat", "Dr Wu", "1", "0");
    store("Dan", "Dr Ma", "0", "1");
    CPatientSearchDlg dlg(m_list);
    auto *clinicBox = dlg.findChild<QComboBox *>(QStringLiteral("m_comboPatientClinic"));
    // The box offers the stored clinics but starts blank; a clinic chosen at the start would
    // already narrow the search.
    QCOMPARE(clinicBox->currentText(), QString());
    QStringList clinics;
    for (int i = 0; i < clinicBox->count(); ++i)
        clinics << clinicBox->itemText(i);
    QVERIFY2(clinics.contains(QStringLiteral("North")) && clinics.contains(QStringLiteral("South")),
             qPrintable(clinics.join(QLatin1Char('|'))));
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(name);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientDoctor"))->setText(doctor);
    // Sets free text rather than an entry, since a part such as "orth" is not in the list.
    clinicBox->setEditText(clinic);
    const std::pair<char, const char *> boxes[] = {
        {'m', "m_checkMale"}, {'f', "m_checkFemale"}, {'p', "m_checkProcessing"}, {'o', "m_checkProcessOK"}};
    for (const auto &b : boxes)
        dlg.findChild<QCheckBox *>(QLatin1String(b.second))->setChecked(checks.contains(QLatin1Char(b.first)));
    dlg.findChild<QComboBox *>(QStringLiteral("m_comboDiagnosisAngel"))->setCurrentIndex(angleIndex);
    // OK has not been pressed yet, so this shows that each filter takes effect as soon as it is
    // changed.
    QCOMPARE(resultNames(dlg), expected);
    QCOMPARE(column(dlg, 1), expected);
    // OK searches again with the same filters.
    dlg.on_m_btnOK_clicked();
    // An empty result leaves the patient list as it was, so there is no new order to compare in
    // that case.
    if (!expected.isEmpty()) {
        // Each result is inserted at the top of the list, which turns the order round: Dan, Cat,
        // Bob, Ann ends as Ann, Bob, Cat, Dan.
        QStringList reversed = expected;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(listNames(), reversed);
    }
    QVERIFY(m_prompter.texts().isEmpty());
}

// A search without a match empties the table and disables all page buttons, but the label keeps
// the count of the last search that found something.
void tst_CPatientSearchDlg::noMatchKeepsPageLabel()
{
    storeMany(3);
    CPatientSearchDlg dlg(m_list);
    QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 3, 第 1/1 页"));
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("nobody"));
    QCOMPARE(column(dlg, 1), QStringList());
    QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 3, 第 1/1 页"));
    QCOMPARE(buttonStates(dlg), QStringLiteral("dddd"));
}

// The search compares whole stored values, so its choices must be spelled and ordered as in the
// dialog that writes them. The stored value is the item data; the visible text may be translated.
void tst_CPatientSearchDlg::choiceListsMatchPatientDialog()
{
    CPatientSearchDlg dlg(m_list);
    const QStringList columns{"DiagnosisChief", "DiagnosisAngel", "DiagnosisAnteroposterior", "DiagnosisVertical",
                              "DiagnosisClinical", "DiagnosisDifficulty", "DiagnosisFunctional", "DiagnosisTMJ",
                              "DiagnosisPeriodontal", "TreatmentType", "TreatmentBrands", "TreatmentSelfLigate",
                              "TreatmentExtraction", "TreatmentPattern", "TreatmentSurgery"};
    for (const QString &c : columns) {
        // Relies on the naming rule that the box for a column is called m_combo followed by the
        // column name. The check below names the column whose box is not found.
        auto *combo = dlg.findChild<QComboBox *>(QStringLiteral("m_combo") + c);
        QVERIFY2(combo, qPrintable(c));
        QStringList stored;
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            stored << combo->itemData(i).toString();
            shown << combo->itemText(i);
        }
        QCOMPARE(stored, CPatientInfoDlg::choiceValues(c));
        // With the Chinese translation loaded the shown entries are the stored ones.
        QCOMPARE(shown, stored);
    }
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelDiagnosisChief"))->text(), QStringLiteral("主诉:"));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelDiagnosisClinical"))->text(), QStringLiteral("临床诊断："));
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelTreatmentType"))->text(), QStringLiteral("矫治系统:"));
    QCOMPARE(dlg.findChild<QCheckBox *>(QStringLiteral("m_checkMale"))->text(), QStringLiteral("男"));
    QCOMPARE(dlg.findChild<QCheckBox *>(QStringLiteral("m_checkFemale"))->text(), QStringLiteral("女"));
}

void tst_CPatientSearchDlg::tableCells()
{
    store("Ann", "Dr Wu", "1", "1");
    CPatientSearchDlg dlg(m_list);
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("m_tablePatients"));
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"编号", "名字", "性别", "生日", "初诊年龄", "初诊时间", "主治医生", "治疗状态", "结束时间"}));
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
        cells << table->item(0, c)->text();
        QCOMPARE(table->item(0, c)->textAlignment(), int(Qt::AlignCenter));
    }
    // Codes are shown as text, gender "1" as 女 and state "1" as 治疗完成, and the two unset dates stay
    // empty.
    QCOMPARE(cells, (QStringList{"1", "Ann", "女", "", "12", "2021-03-04", "Dr Wu", "治疗完成", ""}));
    // The first cell carries the whole record as user data, so a row leads back to its patient
    // without another query.
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).value<CPatientRecord>().PatientName, QStringLiteral("Ann"));
}

void tst_CPatientSearchDlg::clickShowsPatientInList()
{
    store("Ann");
    store("Bob");
    m_list->showPatientByName(QStringLiteral("Ann"));
    QCOMPARE(listNames(), QStringList{"Ann"});
    CPatientSearchDlg dlg(m_list);
    dlg.show();
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("m_tablePatients"));
    QCOMPARE(column(dlg, 1), (QStringList{"Bob", "Ann"}));
    // The cell clicked is the empty birthday, so the patient has to be found through the row and
    // not through the cell's own text.
    dlg.slot_click_patinet_table(table->item(0, 3));
    QCOMPARE(listNames(), (QStringList{"Bob", "Ann"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Bob"));
    QVERIFY(dlg.isVisible());
    // A patient the list shows is selected, not added again; a double click also closes the dialog.
    dlg.slot_double_click_patinet_table(table->item(1, 1));
    QCOMPARE(listNames(), (QStringList{"Bob", "Ann"}));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Ann"));
    QVERIFY(!dlg.isVisible());
    // Closing by double click counts as rejected; only OK gives Accepted.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void tst_CPatientSearchDlg::actionsWaitForAJob()
{
    store("Ann");
    store("Bob");
    m_list->showPatientByName(QStringLiteral("Ann"));
    CPatientSearchDlg dlg(m_list);
    dlg.show();
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("m_tablePatients"));
    QCOMPARE(column(dlg, 1), (QStringList{"Bob", "Ann"}));
    // As while the list's save before a switch turns the event loop: what the turn lets through.
    g_app->beginBusy();
    // Bob is not in the list yet, so a click that got through would add him and change the current
    // patient.
    dlg.slot_click_patinet_table(table->item(0, 3));
    dlg.slot_double_click_patinet_table(table->item(0, 1));
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("B"));
    dlg.findChild<QPushButton *>(QStringLiteral("m_btnOK"))->click();
    // The clicks are refused and the search waits: the table the job's caller read from stays as it was.
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Ann"));
    QCOMPARE(listNames(), QStringList{"Ann"});
    QVERIFY(dlg.isVisible());
    QCOMPARE(column(dlg, 1), (QStringList{"Bob", "Ann"}));
    g_app->endBusy();
    // The delayed search runs some time after the job ends, so the table is polled instead of
    // being read once.
    QTRY_COMPARE_WITH_TIMEOUT(column(dlg, 1), QStringList{"Bob"}, kWaitMs);
    // Only the search is made up for. The refused clicks and OK are dropped, so Ann stays current
    // and the dialog stays open.
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Ann"));
    QVERIFY(dlg.isVisible());
}

void tst_CPatientSearchDlg::okHandsResultsToList()
{
    storeMany(12);
    m_list->showPatientByName(QStringLiteral("P03"));
    {
        CPatientSearchDlg dlg(m_list);
        // OK without a match is still accepted, but it must not empty the list: P03 stays.
        dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("nobody"));
        dlg.findChild<QPushButton *>(QStringLiteral("m_btnOK"))->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(listNames(), QStringList{"P03"});
    }
    CPatientSearchDlg dlg(m_list);
    dlg.findChild<QPushButton *>(QStringLiteral("m_btnOK"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // Every result, not only the page shown: inserted in result order, each at the top.
    QCOMPARE(listNames().size(), 12);
    QCOMPARE(listNames().first(), QStringLiteral("P01"));
    QCOMPARE(listNames().last(), QStringLiteral("P12"));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("P01"));

    CPatientSearchDlg cancelled(m_list);
    cancelled.findChild<QPushButton *>(QStringLiteral("m_btnCancel"))->click();
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void tst_CPatientSearchDlg::exportFoundPatients_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("folders");
    // The two buttons differ in scope: the first exports the patients found, the second the whole
    // database whatever the filter. Bob has another doctor, so he appears only in the second row.
    QTest::newRow("list") << "m_btnExportSel" << QStringList{"Ann", "张三"};
    QTest::newRow("all") << "m_btnExportAll" << QStringList{"Ann", "Bob", "张三"};
}

void tst_CPatientSearchDlg::exportFoundPatients()
{
    QFETCH(QString, button);
    QFETCH(QStringList, folders);
    store("Ann", "Dr Wu");
    store("Bob", "Dr Li");
    store(QStringLiteral("张三"), "Dr Wu");
    // Gives Ann a file two folders deep, which shows later that the package holds the folder's
    // whole tree and not just its top level.
    QVERIFY(makePath(joinPath3(getPatientDir(QStringLiteral("Ann")), "image_align", "2021-03-04")));
    QVERIFY(writeFileBytes(joinPath(joinPath3(getPatientDir(QStringLiteral("Ann")), "image_align", "2021-03-04"),
                                    "a.jpg"),
                           QByteArray(100, 'x')));
    CPatientSearchDlg dlg(m_list);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientDoctor"))->setText(QStringLiteral("Wu"));
    QCOMPARE(resultNames(dlg), (QStringList{"张三", "Ann"}));

    // Cancelled: nothing written, nothing shown.
    m_prompter.paths = {QString()};
    click(dlg, button.toLatin1().constData());
    QCOMPARE(m_prompter.captions, QStringList{"Export Patient"});
    QVERIFY(m_prompter.texts().isEmpty());

    QTemporaryDir out;
    const QString package = joinPath(out.path(), QStringLiteral("found.vxpk"));
    m_prompter.clear();
    m_prompter.paths = {package};
    click(dlg, button.toLatin1().constData());
    QVERIFY(QFileInfo(package).isFile());
    // The first part of each entry path is the patient's folder, so the distinct first parts are
    // the patients in the package.
    QStringList tops;
    for (const QString &entry : zipEntries(package)) {
        const QString top = entry.section(QLatin1Char('/'), 0, 0);
        if (!tops.contains(top))
            tops << top;
    }
    tops.sort();
    QStringList want = folders;
    want.sort();
    QCOMPARE(tops, want);
    QVERIFY(zipEntries(package).contains(QStringLiteral("Ann/image_align/2021-03-04/a.jpg")));
    QVERIFY(zipEntries(package).contains(QStringLiteral("张三/config.conf")));
    // Both places marked %1 take the same number, so with two folders the text reports 2 patients
    // and 2 successes.
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导出 %1 个患者, 成功 %1 个!").arg(folders.size())});
    // The patients' folders are left as they were.
    QVERIFY(QFileInfo(joinPath(getPatientDir(QStringLiteral("Ann")), "Ann.vxpf")).isFile());
}

void tst_CPatientSearchDlg::exportSelectedWithoutResultAsksNothing()
{
    store("Ann");
    CPatientSearchDlg dlg(m_list);
    dlg.findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(QStringLiteral("nobody"));
    // A usable path is ready on purpose: if the dialog did ask, the package would be written and
    // the last check would fail.
    m_prompter.paths = {joinPath(m_root.path(), QStringLiteral("never.vxpk"))};
    click(dlg, "m_btnExportSel");
    QVERIFY(m_prompter.captions.isEmpty());
    QVERIFY(m_prompter.texts().isEmpty());
    QVERIFY(!QFileInfo::exists(joinPath(m_root.path(), QStringLiteral("never.vxpk"))));
}

void tst_CPatientSearchDlg::importThenSearchesAgain()
{
    store("Ann");
    store("Bob");
    QTemporaryDir out;
    const QString package = joinPath(out.path(), QStringLiteral("two.vxpk"));
    {
        CPatientSearchDlg dlg(m_list);
        m_prompter.paths = {package};
        click(dlg, "m_btnExportAll");
        QVERIFY(QFileInfo(package).isFile());
    }
    // The package lies in a directory of its own, outside the patients folder, so it survives the
    // change.
    init();   // an empty patients folder and database
    CPatientSearchDlg dlg(m_list);
    QCOMPARE(resultNames(dlg), QStringList());
    // The cancelled import comes first, while the database is empty, so a wrongly started one
    // could not go unnoticed.
    m_prompter.paths = {QString()};
    click(dlg, "m_btnImportAll");
    QVERIFY(m_prompter.texts().isEmpty());   // cancelled: no summary
    m_prompter.clear();
    m_prompter.paths = {package};
    click(dlg, "m_btnImportAll");
    QCOMPARE(m_prompter.captions, QStringList{"导入患者"});
    QCOMPARE(m_prompter.texts(), QStringList{"导入 2 个患者， 成功 2个, 重命名 0个, 覆盖 0个."});
    // The import repeats the search by itself; no filter was touched and no button but the import
    // was pressed.
    QCOMPARE(resultNames(dlg).size(), 2);
    QVERIFY(resultNames(dlg).contains(QStringLiteral("Ann")) && resultNames(dlg).contains(QStringLiteral("Bob")));
    QCOMPARE(pageLabel(dlg), QStringLiteral("全部患者: 2, 第 1/1 页"));
    QVERIFY(QFileInfo(joinPath(getPatientDir(QStringLiteral("Ann")), "Ann.vxpf")).isFile());
    // The list is not changed from here, only its count caption.
    QVERIFY(listNames().isEmpty());
    // The count comes out as 2 although the list has no rows, so it follows the stored patients
    // and not the rows shown.
    QCOMPARE(m_list->patientCount(), 2);
}

// Hands the meta-type registration to the fixture, since the table keeps patient records in
// QVariant values.
int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_CPatientSearchDlg>(argc, argv, [] { registerPatientMetaTypes(); });
}

#include "tst_cpatientsearchdlg.moc"
