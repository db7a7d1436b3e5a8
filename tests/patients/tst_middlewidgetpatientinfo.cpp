// The patient information page: shown fields, edit marking, visit rows through page and database, clearing.
#include "patients/widgets/middlewidgetpatientinfo.h"

#include "common/awayfrommidnight.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/widgets/infolabelleft.h"
#include "patients/widgets/infolabelright.h"
#include "patients/widgets/listwidgetitemcheck.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "patients/widgets/patientlistbuddy.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/installsettings.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "common/teststartup.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Used on both sides: initTestCase() puts it into the install settings for the application, and
// runCli() gives it to the command line tool. The two must agree, or the tool cannot read the
// database the page wrote.
const char *const kPassphrase = "Page-Pass-16chr!";

using LabelMember = infoLabelLeft *middleWidgetPatientInfo::*;

// Ties a label of the page to the record field it shows. Both are pointers to members, so one
// table serves any page and any record, although each test builds its own page.
struct ShownField
{
    LabelMember label;
    QString CPatientRecord::*value;
    const char *caption;    // shown through the Chinese translation
};

// One table drives the tests for the empty page, the filled page and the cleared page. A label
// that is not listed here is covered by none of those loops, so a new field on the page needs a
// row and a new count in showFillsEveryField().
const std::vector<ShownField> &shownFields()
{
    using P = middleWidgetPatientInfo;
    using R = CPatientRecord;
    static const std::vector<ShownField> table = {
        {&P::m_labelName, &R::PatientName, "姓名："},
        {&P::m_labelBirthday, &R::PatientBirthday, "生日："},
        {&P::m_labelAge, &R::PatientAge, "初诊年龄："},
        {&P::m_labelGender, &R::PatientGender, "性别："},
        {&P::m_labelDoctor, &R::PatientDoctor, "主治医生："},
        {&P::m_labelDate, &R::PatientDate, "初诊时间："},
        {&P::m_labelDateEnd, &R::PatientDateEnd, "结束时间："},
        {&P::m_labelClinic, &R::PatientClinic, "就诊机构："},
        {&P::m_labelChief, &R::DiagnosisChief, "主诉："},
        {&P::m_labelAngel, &R::DiagnosisAngel, "安氏分类："},
        {&P::m_labelAnteroposterior, &R::DiagnosisAnteroposterior, "矢状向分类："},
        {&P::m_labelVertical, &R::DiagnosisVertical, "垂直向分类："},
        {&P::m_labelClinical, &R::DiagnosisClinical, "临床分类："},
        {&P::m_labelDifficulty, &R::DiagnosisDifficulty, "难度："},
        {&P::m_labelFunctional, &R::DiagnosisFunctional, "功能因素："},
        {&P::m_labelTMJ, &R::DiagnosisTMJ, "关节："},
        {&P::m_labelPeriodontal, &R::DiagnosisPeriodontal, "牙周状况："},
        {&P::m_labelNotes, &R::DiagnosisNotes, "备注："},
        {&P::m_labelTreatmentType, &R::TreatmentType, "矫治系统："},
        {&P::m_labelBrands, &R::TreatmentBrands, "品牌："},
        {&P::m_labelSelfLigate, &R::TreatmentSelfLigate, "自锁："},
        {&P::m_labelExtraction, &R::TreatmentExtraction, "拔牙："},
        {&P::m_labelPattern, &R::TreatmentPattern, "拔牙模式："},
        {&P::m_labelSurgery, &R::TreatmentSurgery, "手术："},
    };
    return table;
}

// An index of -1 stands for a visit that has no stored row yet; x and photo are 0 or 1.
CTreatmentRecord makeVisit(qint64 patientID, int index, const QString &time, const QString &content, int x, int photo,
                           const QString &comments)
{
    CTreatmentRecord v;
    v.PatientID = patientID;
    v.TreatmentIndex = index;
    v.TreatmentTime = time;
    v.TreatmentContent = content;
    v.XRecord = x;
    v.PhotoRecord = photo;
    v.TreatmentComments = comments;
    return v;
}

// Compares the seven fields that makeVisit() sets. A field added to the visit record must be added
// here and in describe(), or a difference in it goes unnoticed.
bool sameVisit(const CTreatmentRecord &a, const CTreatmentRecord &b)
{
    return a.PatientID == b.PatientID && a.TreatmentIndex == b.TreatmentIndex && a.TreatmentTime == b.TreatmentTime
        && a.TreatmentContent == b.TreatmentContent && a.XRecord == b.XRecord && a.PhotoRecord == b.PhotoRecord
        && a.TreatmentComments == b.TreatmentComments;
}

// Gives a failed comparison something readable, such as 7/1/2020-01-02/a/0/0/c.
QString describe(const CTreatmentRecord &v)
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
        .arg(v.PatientID)
        .arg(v.TreatmentIndex)
        .arg(v.TreatmentTime, v.TreatmentContent)
        .arg(v.XRecord)
        .arg(v.PhotoRecord)
        .arg(v.TreatmentComments);
}

// Runs a script on the encrypted file with the separate sqlcipher program, so what the application
// stored is checked without its own database code. The key statement goes first because nothing
// can be read before it. The result is the trimmed standard output; a tool that does not start
// gives a marker text, which makes the caller's comparison fail with a clear reason.
QString runCli(const QString &file, const QString &script)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    if (!p.waitForStarted(10000))
        return QStringLiteral("<no sqlcipher>");
    p.write((QStringLiteral("PRAGMA key='%1';\n").arg(QString::fromLatin1(kPassphrase)) + script).toUtf8());
    // End of input is what makes the tool finish; with the channel open it would wait for more
    // statements until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Every run gets its own page, prompter and patients folder, but the main window with its patient
// list and its modified flag is shared by all of them. init() and cleanup() therefore reset the
// flag, and the tests that fill the list empty it again. Table rows are reached by column: 0 holds
// the date, 1 the treatment text, 2 the X-ray and photo marks, 3 the comment.
class tst_MiddleWidgetPatientInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithOneEmptyRow();
    void showFillsEveryField();
    void displayRules_data();
    void displayRules();
    void storedTextIsNotRichText();
    void editsSetTheFlag_data();
    void editsSetTheFlag();
    void textEditResizesRow();
    void visitRowsRoundTrip();
    void onlyEnteredVisitsCollected_data();
    void onlyEnteredVisitsCollected();
    void patientWithoutVisitsGetsOneEmptyRow();
    void unreadableDateKeepsInitialDate();
    void databaseRoundTrip();
    void indexesWrittenBackOnlyForStoredVisits();
    void clearEmptiesEverything();
    void resizePlacesColumnAndButton();
    void marksUpdateListEntry();
    void importPhotoFolder_data();
    void importPhotoFolder();

private:
    QTableWidget *table() const { return m_page->m_tableTreatment; }
    // The editors are cell widgets and not table items, so item() is null for these cells. The
    // cast gives null as well if the row does not exist or the widget has another type.
    QDateEdit *dateCell(int row) const { return qobject_cast<QDateEdit *>(table()->cellWidget(row, 0)); }
    QTextEdit *textCell(int row, int column) const
    {
        return qobject_cast<QTextEdit *>(table()->cellWidget(row, column));
    }
    listWidgetItemCheck *marksCell(int row) const
    {
        return qobject_cast<listWidgetItemCheck *>(table()->cellWidget(row, 2));
    }
    // Edits on the page are recorded in the main window's patient list, not in the page, so the
    // flag outlives the page that set it.
    bool modified() const { return g_mainWindow->m_middleWidget.m_patientList->m_infoModified; }
    void setModified(bool on) { g_mainWindow->m_middleWidget.m_patientList->m_infoModified = on; }
    CPatientRecord fullRecord() const;

    QTemporaryDir m_root;
    // Declared before the page so that the page is destroyed first, the same order as in
    // cleanup().
    std::unique_ptr<RecordingPrompter> m_prompter;
    std::unique_ptr<middleWidgetPatientInfo> m_page;
};

// Gives each text field a different value, 值1, 值2 and so on, so a label bound to the wrong field
// shows up. Dates and gender are then replaced by realistic values because the page applies
// display rules to them.
CPatientRecord tst_MiddleWidgetPatientInfo::fullRecord() const
{
    CPatientRecord r;
    r.PatientID = 7;
    int n = 0;
    for (CPatientRecord::TextField field : CPatientRecord::textFields())
        r.*field = QStringLiteral("值%1").arg(++n);
    r.PatientBirthday = QStringLiteral("1990-03-04");
    r.PatientDate = QStringLiteral("2021-05-06");
    r.PatientDateEnd = QStringLiteral("2022-07-08");
    r.PatientGender = QStringLiteral("1");
    return r;
}

void tst_MiddleWidgetPatientInfo::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(g_app->loadTranslator());
    InstallSettings settings = InstallSettings::generate();
    // Replaces the generated passphrase by the known one. It has to be saved and reloaded before a
    // test opens a database, since the application and runCli() must use the same key.
    settings.dbPassphrase = QString::fromLatin1(kPassphrase);
    QVERIFY(settings.save(InstallSettings::defaultFilePath()));
    InstallSettings::reload();
    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    // The tests reach the patient list and the function bar through g_mainWindow, so it must be
    // the window just made.
    QCOMPARE(g_mainWindow, window);
}

void tst_MiddleWidgetPatientInfo::init()
{
    // Static, so it keeps counting over tests and data rows: patients1, patients2 and so on. A
    // database left by one run is never seen by the next.
    static int n = 0;
    const QString dir = m_root.filePath(QStringLiteral("patients%1").arg(++n));
    QVERIFY(QDir().mkpath(dir));
    g_app->m_settings.PatientsDir = dir;
    // Pages show today in new rows; the tests compare with it.
    awayFromMidnight();
    // In place before the page is built, so that boxes raised during construction are recorded
    // too.
    m_prompter.reset(new RecordingPrompter);
    m_page.reset(new middleWidgetPatientInfo(g_mainWindow->m_loadedPatient));
    m_page->resize(1000, 700);
    // Comes last, after the page has been built and resized, so a test starts from an unmodified
    // state whatever those steps did.
    setModified(false);
}

// The flag is cleared after the page is gone, so nothing the page does while it is torn down can
// leak into the next test.
void tst_MiddleWidgetPatientInfo::cleanup()
{
    m_page.reset();
    m_prompter.reset();
    setModified(false);
}

void tst_MiddleWidgetPatientInfo::startsWithOneEmptyRow()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("middleWidgetPatientInfo"));
    QCOMPARE(table()->columnCount(), 4);
    const QStringList headers = {QStringLiteral("时间"), QStringLiteral("治疗"), QStringLiteral("辅助"),
                                 QStringLiteral("备注")};
    for (int c = 0; c < 4; ++c)
        QCOMPARE(table()->horizontalHeaderItem(c)->text(), headers.at(c));
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(table()->rowHeight(0), 40);
    for (int c = 0; c < 4; ++c)
        QVERIFY(!table()->item(0, c));
    QCOMPARE(dateCell(0)->date(), QDate::currentDate());
    QCOMPARE(textCell(0, 1)->toPlainText(), QString());
    // The comment editor carries the TreatmentIndex of its row in this property; -1 means the
    // visit is not in the database yet.
    QCOMPARE(textCell(0, 3)->property("record_idx").toInt(), -1);
    QVERIFY(!marksCell(0)->m_checkXRay->isChecked());
    QVERIFY(!marksCell(0)->m_checkPhoto->isChecked());
    QCOMPARE(marksCell(0)->m_checkXRay->text(), QStringLiteral("影像"));
    QCOMPARE(marksCell(0)->m_checkPhoto->text(), QStringLiteral("相片"));
    for (const ShownField &f : shownFields())
        QCOMPARE((m_page.get()->*f.label)->text(), QString());
    // Building the page with its first row does not count as an edit.
    QVERIFY(!modified());
}

void tst_MiddleWidgetPatientInfo::showFillsEveryField()
{
    const CPatientRecord record = fullRecord();
    m_page->setPatientInfo(record);
    QCOMPARE(int(shownFields().size()), 24);
    for (const ShownField &f : shownFields()) {
        infoLabelLeft *label = m_page.get()->*f.label;
        // The record holds "1" and the page shows 女. It is the one field here whose text differs
        // from the stored value; the full dates pass through unchanged.
        const QString expected = f.value == &CPatientRecord::PatientGender ? QStringLiteral("女") : record.*f.value;
        QCOMPARE(label->text(), expected);
        QCOMPARE(label->alignment(), Qt::AlignLeft);
        // The caption sits beside its value in the same cell.
        const QList<infoLabelRight *> captions = label->parentWidget()->findChildren<infoLabelRight *>();
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.first()->text(), QString::fromUtf8(f.caption));
        QCOMPARE(captions.first()->alignment(), Qt::AlignRight);
    }
    // 24 distinct value labels.
    QSet<infoLabelLeft *> labels;
    // The set drops repeats, so two rows of the table that name the same label would leave fewer
    // than 24.
    for (const ShownField &f : shownFields())
        labels.insert(m_page.get()->*f.label);
    QCOMPARE(labels.size(), 24);
    QVERIFY(!modified());
}

// Only the exact text "0-00-00" stands for no date and is hidden; the shorter "0-00-0" is kept as
// ordinary text. Gender "0" and "1" have names, and both the empty value and an unknown "2" are
// shown as 未设置.
void tst_MiddleWidgetPatientInfo::displayRules_data()
{
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("shownBirthday");
    QTest::addColumn<QString>("shownGender");
    QTest::newRow("no date, female") << "0-00-00" << "1" << "" << "女";
    QTest::newRow("date, male") << "2001-02-03" << "0" << "2001-02-03" << "男";
    QTest::newRow("empty date, other gender") << "" << "2" << "" << "未设置";
    QTest::newRow("odd text kept, empty gender") << "0-00-0" << "" << "0-00-0" << "未设置";
}

void tst_MiddleWidgetPatientInfo::displayRules()
{
    QFETCH(QString, birthday);
    QFETCH(QString, gender);
    QFETCH(QString, shownBirthday);
    QFETCH(QString, shownGender);
    CPatientRecord record = fullRecord();
    // The same text goes into all three date fields, because one rule must hold for each of them.
    record.PatientBirthday = birthday;
    record.PatientDate = birthday;
    record.PatientDateEnd = birthday;
    record.PatientGender = gender;
    m_page->setPatientInfo(record);
    QCOMPARE(m_page->m_labelBirthday->text(), shownBirthday);
    QCOMPARE(m_page->m_labelDate->text(), shownBirthday);
    QCOMPARE(m_page->m_labelDateEnd->text(), shownBirthday);
    QCOMPARE(m_page->m_labelGender->text(), shownGender);
}

void tst_MiddleWidgetPatientInfo::storedTextIsNotRichText()
{
    CPatientRecord record = fullRecord();
    record.PatientName = QStringLiteral("<b>Li</b>");
    m_page->setPatientInfo(record);
    // By default a QLabel guesses the format and would render this name as bold text without its
    // tags. Plain text shows what was typed and lets getPatientInfo() read it back unchanged.
    QCOMPARE(m_page->m_labelName->textFormat(), Qt::PlainText);
    CPatientRecord back = record;
    m_page->getPatientInfo(back);
    QCOMPARE(back.PatientName, QStringLiteral("<b>Li</b>"));
}

// Loading a record or adding a blank row leaves the flag alone, since neither holds anything to
// save. A change in any of the five editors of a row sets it.
void tst_MiddleWidgetPatientInfo::editsSetTheFlag_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("expected");
    QTest::newRow("add row") << "add" << false;
    QTest::newRow("load again") << "load" << false;
    QTest::newRow("date") << "date" << true;
    QTest::newRow("treatment text") << "content" << true;
    QTest::newRow("comment") << "comments" << true;
    QTest::newRow("x-ray mark") << "xray" << true;
    QTest::newRow("photo mark") << "photo" << true;
}

void tst_MiddleWidgetPatientInfo::editsSetTheFlag()
{
    QFETCH(QString, edit);
    QFETCH(bool, expected);
    CPatientRecord record = fullRecord();
    record.treatments = {makeVisit(7, 1, QStringLiteral("2020-01-02"), QStringLiteral("a"), 0, 0, QStringLiteral("c")),
                         makeVisit(7, 2, QStringLiteral("2020-02-03"), QStringLiteral("b"), 1, 1, QString())};
    m_page->setPatientInfo(record);
    QVERIFY(!modified());
    // The second row starts with both marks set, so clicking one clears it: removing a mark counts
    // as an edit just as setting one does.
    const int row = 1;
    if (edit == QLatin1String("add"))
        m_page->m_btnAddTreatment->click();
    else if (edit == QLatin1String("load"))
        m_page->setPatientInfo(record);
    else if (edit == QLatin1String("date"))
        dateCell(row)->setDate(QDate(2020, 3, 4));
    else if (edit == QLatin1String("content"))
        QTest::keyClicks(textCell(row, 1), QStringLiteral("x"));
    else if (edit == QLatin1String("comments"))
        QTest::keyClicks(textCell(row, 3), QStringLiteral("y"));
    else if (edit == QLatin1String("xray"))
        marksCell(row)->m_checkXRay->click();
    else if (edit == QLatin1String("photo"))
        marksCell(row)->m_checkPhoto->click();
    QCOMPARE(modified(), expected);
}

void tst_MiddleWidgetPatientInfo::textEditResizesRow()
{
    CPatientRecord record = fullRecord();
    record.treatments = {makeVisit(7, 1, QStringLiteral("2020-01-02"),
                                   QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5"), 0, 0, QString())};
    m_page->setPatientInfo(record);
    // The height of the text depends on the width it is laid out in, so the page has to be on
    // screen before heights are compared.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Loading five lines leaves the row at its standard height; it grows once the user types.
    QCOMPARE(table()->rowHeight(0), 40);
    QTextEdit *content = textCell(0, 1);
    content->moveCursor(QTextCursor::End);
    QTest::keyClick(content, Qt::Key_Return);
    QTest::keyClicks(content, QStringLiteral("line 6"));
    // Taken after the last key, because the document grows with each line. The two extra pixels
    // are part of the row height that the page sets.
    const int expected = int(content->document()->size().height() + 2);
    QVERIFY2(expected > 40, qPrintable(QString::number(expected)));
    QCOMPARE(table()->rowHeight(0), expected);
    // The editor knows its row through this property, which must match its place in the table.
    QCOMPARE(content->property("row").toInt(), 0);
}

void tst_MiddleWidgetPatientInfo::visitRowsRoundTrip()
{
    CPatientRecord record = fullRecord();
    // The indexes run 3, 1, 2 on purpose: rows follow the order of the vector and are not sorted
    // by index. The texts cover a line break, an empty treatment and a comment that looks like
    // markup.
    record.treatments = {
        makeVisit(7, 3, QStringLiteral("2019-12-31"), QStringLiteral("拔牙 first"), 1, 0, QStringLiteral("note")),
        makeVisit(7, 1, QStringLiteral("2020-02-29"), QStringLiteral("two\nlines"), 0, 1, QString()),
        makeVisit(7, 2, QStringLiteral("2021-01-01"), QString(), 1, 1, QStringLiteral("<i>kept</i>")),
    };
    m_page->setPatientInfo(record);
    QCOMPARE(table()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table()->rowHeight(row), 40);
        QCOMPARE(textCell(row, 1)->property("row").toInt(), row);
        QCOMPARE(textCell(row, 3)->property("row").toInt(), row);
    }

    CPatientRecord back;
    back.PatientID = 7;
    // Starts with a leftover visit of another patient. getPatientInfo() must replace the list and
    // not append to it, so the count is 3 and not 4.
    back.treatments = {makeVisit(99, 9, QString(), QString(), 0, 0, QString())};
    QCOMPARE(m_page->getPatientInfo(back), 3);
    QCOMPARE(back.PatientName, record.PatientName);
    QCOMPARE(int(back.treatments.size()), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sameVisit(back.treatments[size_t(i)], record.treatments[size_t(i)]),
                 qPrintable(describe(back.treatments[size_t(i)])));

    // A row added on the page is no visit until something is entered in it; then it is collected last, with
    // index -1 and the record's PatientID.
    m_page->m_btnAddTreatment->click();
    QVERIFY(!modified());
    // The blank fourth row is skipped, although it already shows a date.
    QCOMPARE(m_page->getPatientInfo(back), 3);
    marksCell(3)->m_checkXRay->click();
    QCOMPARE(m_page->getPatientInfo(back), 4);
    const CTreatmentRecord added = back.treatments.back();
    // The date is that of the new row itself; ticking the X-ray mark did not touch it, and it is
    // today's.
    QVERIFY2(sameVisit(added, makeVisit(7, -1, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), QString(),
                                        1, 0, QString())),
             qPrintable(describe(added)));
}

// Changing any one editor is enough to make the row a visit, including the date alone.
void tst_MiddleWidgetPatientInfo::onlyEnteredVisitsCollected_data()
{
    QTest::addColumn<int>("edit");   // 0 nothing, 1 date, 2 text, 3 comment, 4 photo mark
    QTest::addColumn<int>("visits");
    QTest::newRow("nothing entered") << 0 << 0;
    QTest::newRow("date") << 1 << 1;
    QTest::newRow("treatment text") << 2 << 1;
    QTest::newRow("comment") << 3 << 1;
    QTest::newRow("photo mark") << 4 << 1;
}

void tst_MiddleWidgetPatientInfo::onlyEnteredVisitsCollected()
{
    QFETCH(int, edit);
    QFETCH(int, visits);
    // A loaded patient without visits shows one empty row dated today.
    CPatientRecord record = fullRecord();
    record.PatientID = 7;
    m_page->setPatientInfo(record);
    QCOMPARE(table()->rowCount(), 1);
    if (edit == 1)
        dateCell(0)->setDate(QDate(2020, 3, 4));
    else if (edit == 2)
        textCell(0, 1)->setPlainText(QStringLiteral("初诊"));
    else if (edit == 3)
        textCell(0, 3)->setPlainText(QStringLiteral("note"));
    else if (edit == 4)
        marksCell(0)->m_checkPhoto->click();
    CPatientRecord back = record;
    QCOMPARE(m_page->getPatientInfo(back), visits);
    QCOMPARE(int(back.treatments.size()), visits);

    // Indexes handed back go to the rows that were collected.
    m_page->m_btnAddTreatment->click();
    textCell(1, 1)->setPlainText(QStringLiteral("second"));
    m_page->getPatientInfo(back);
    // Numbers the collected visits from 1 as a database would. With nothing entered in row 0, the
    // list holds row 1 alone and its visit gets index 1; otherwise rows 0 and 1 get 1 and 2.
    for (size_t i = 0; i < back.treatments.size(); ++i)
        back.treatments[i].TreatmentIndex = int(i) + 1;
    m_page->setTreatmentIndexes(back.treatments);
    // The indexes must be matched to the collected rows and not to table positions. Matching by
    // position would give the blank row 0 the index meant for row 1, and the next save would
    // insert that visit a second time.
    QCOMPARE(textCell(1, 3)->property("record_idx").toInt(), visits + 1);
    QCOMPARE(textCell(0, 3)->property("record_idx").toInt(), visits == 1 ? 1 : -1);
}

void tst_MiddleWidgetPatientInfo::patientWithoutVisitsGetsOneEmptyRow()
{
    CPatientRecord record = fullRecord();
    // A patient with a visit is loaded first, so a row, text or index left over from that patient
    // would show in the checks below.
    record.treatments = {makeVisit(7, 1, QStringLiteral("2020-01-02"), QStringLiteral("a"), 0, 0, QString())};
    m_page->setPatientInfo(record);
    record.treatments.clear();
    m_page->setPatientInfo(record);
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(textCell(0, 3)->property("record_idx").toInt(), -1);
    QCOMPARE(dateCell(0)->date(), QDate::currentDate());
    QCOMPARE(textCell(0, 1)->toPlainText(), QString());
    QVERIFY(!modified());
}

void tst_MiddleWidgetPatientInfo::unreadableDateKeepsInitialDate()
{
    // Read from a fresh date edit, so the test does not depend on the start date that Qt uses.
    const QDate initial = QDateEdit().date();
    CPatientRecord record = fullRecord();
    // Day first with slashes does not fit yyyy-MM-dd, so the text gives no valid date and the cell
    // keeps the one it was created with.
    record.treatments = {makeVisit(7, 1, QStringLiteral("02/01/2020"), QStringLiteral("a"), 0, 0, QString())};
    m_page->setPatientInfo(record);
    QCOMPARE(dateCell(0)->date(), initial);
    QCOMPARE(dateCell(0)->displayFormat(), QStringLiteral("yyyy-MM-dd"));
}

// Takes visits the whole way round: from the database to the page, through edits and two saves,
// then out again through the command line tool, through CPatientDB and through a reloaded page.
// All three readings must agree.
void tst_MiddleWidgetPatientInfo::databaseRoundTrip()
{
    CPatientRecord patient = fullRecord();
    patient.PatientName = QStringLiteral("王五");
    {
        // Kept in its own scope so that this object is gone before the next one opens the file.
        CPatientDB init;
        QVERIFY(init.initDataBase());
    }
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        QCOMPARE(db.insertPatient(&patient), 1);
        // Patient and index are 0 here because insertTreatment() is handed the patient's ID
        // separately; the row is stored with index 1, as the query further down shows.
        CTreatmentRecord first = makeVisit(0, 0, QStringLiteral("2020-01-02"), QStringLiteral("bonding"), 1, 0,
                                           QStringLiteral("upper"));
        QCOMPARE(db.insertTreatment(patient.PatientID, &first), 1);
        // The list is filled from the database, so the page receives the visit with its stored
        // index and can later update that row.
        patient.treatments.clear();
        QCOMPARE(db.selectTreatments(patient.PatientID, &patient.treatments), 1);
        db.closeDataBase();
    }
    QCOMPARE(int(patient.treatments.size()), 1);
    m_page->setPatientInfo(patient);

    // The user edits the stored visit and adds two.
    textCell(0, 1)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textCell(0, 1), QStringLiteral(" wire"));
    m_page->m_btnAddTreatment->click();
    QTest::keyClicks(textCell(1, 1), QStringLiteral("check-up"));
    marksCell(1)->m_checkPhoto->click();
    m_page->m_btnAddTreatment->click();
    // The third visit consists of a date only, which is enough for it to be collected and stored.
    dateCell(2)->setDate(QDate(2024, 2, 29));
    QVERIFY(modified());

    // What the patient list's save does: insert the new visits, update the others, hand the indexes back.
    auto save = [this](CPatientRecord &rec) {
        m_page->getPatientInfo(rec);
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        for (CTreatmentRecord &visit : rec.treatments) {
            // New visits are told apart by their index alone. Inserting one writes its new index
            // into the visit, which is how it reaches setTreatmentIndexes() below.
            if (visit.TreatmentIndex == -1)
                QCOMPARE(db.insertTreatment(rec.PatientID, &visit), 1);
            else
                QCOMPARE(db.updateTreatment(&visit), 1);
        }
        db.closeDataBase();
        // Without this step the rows would keep -1, and the next save would insert the same visits
        // again.
        m_page->setTreatmentIndexes(rec.treatments);
    };
    CPatientRecord collected = patient;
    save(collected);
    // Starts from the record as first loaded, so the indexes can come from the page only. This
    // second save must update all three visits; if the page had not kept the indexes, the table
    // would hold five rows instead of three.
    CPatientRecord again = patient;
    save(again);

    // Columns are separated by bars, and an empty treatment text leaves nothing between two of
    // them, as in the third line.
    QCOMPARE(runCli(g_app->databaseFile(),
                    QStringLiteral("SELECT TreatmentIndex, TreatmentTime, TreatmentContent, XRecord, PhotoRecord "
                                   "FROM TreatmentRecord WHERE PatientID = %1 ORDER BY TreatmentIndex;\n")
                        .arg(patient.PatientID)),
             QStringLiteral("1|2020-01-02|bonding wire|1|0\n2|%1|check-up|0|1\n3|2024-02-29||0|0")
                 .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

    std::vector<CTreatmentRecord> stored;
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        // The result 1 means success and is not a number of rows: three visits are read here.
        QCOMPARE(db.selectTreatments(patient.PatientID, &stored), 1);
        db.closeDataBase();
    }
    QCOMPARE(stored.size(), size_t(3));
    CPatientRecord fromPage = patient;
    QCOMPARE(m_page->getPatientInfo(fromPage), 3);
    for (size_t i = 0; i < 3; ++i)
        QVERIFY2(sameVisit(fromPage.treatments[i], stored[i]),
                 qPrintable(describe(fromPage.treatments[i]) + QStringLiteral(" vs ") + describe(stored[i])));

    // Reloading the stored record shows the same rows.
    CPatientRecord reloaded = patient;
    reloaded.treatments = stored;
    m_page->setPatientInfo(reloaded);
    CPatientRecord fromReload = patient;
    QCOMPARE(m_page->getPatientInfo(fromReload), 3);
    for (size_t i = 0; i < 3; ++i)
        QVERIFY(sameVisit(fromReload.treatments[i], stored[i]));
    // None of the loads and saves may have raised a message box.
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
}

// Handing indexes back must touch the rows that were really stored and leave the others at -1, so
// that a failed insert is tried again. One visit is already stored, one gets its index now and one
// gets none.
void tst_MiddleWidgetPatientInfo::indexesWrittenBackOnlyForStoredVisits()
{
    CPatientRecord record = fullRecord();
    record.treatments = {makeVisit(7, 4, QStringLiteral("2020-01-02"), QStringLiteral("a"), 0, 0, QString())};
    m_page->setPatientInfo(record);
    m_page->m_btnAddTreatment->click();
    m_page->m_btnAddTreatment->click();
    textCell(1, 1)->setPlainText(QStringLiteral("b"));
    textCell(2, 1)->setPlainText(QStringLiteral("c"));
    // Setting the two texts marked the page as modified; clearing the flag here lets the later
    // check show that setTreatmentIndexes() does not count as an edit.
    setModified(false);

    CPatientRecord collected = record;
    m_page->getPatientInfo(collected);
    collected.treatments[1].TreatmentIndex = 5;     // stored
    // treatments[2] stays -1: its insert failed, so the next save tries again
    collected.treatments.resize(2);                   // and a row the save never saw keeps its index too
    // The list has two entries for three rows. The rows end up with 4, 5 and -1: the first two
    // from the list, the last one untouched.
    m_page->setTreatmentIndexes(collected.treatments);

    CPatientRecord back = record;
    QCOMPARE(m_page->getPatientInfo(back), 3);
    QCOMPARE(back.treatments[0].TreatmentIndex, 4);
    QCOMPARE(back.treatments[1].TreatmentIndex, 5);
    QCOMPARE(back.treatments[2].TreatmentIndex, -1);
    QVERIFY(!modified());

    // The reverse case, with five entries for three rows: the surplus is ignored and the third row
    // takes its 9.
    std::vector<CTreatmentRecord> tooMany(5, makeVisit(7, 9, QString(), QString(), 0, 0, QString()));
    m_page->setTreatmentIndexes(tooMany);
    QCOMPARE(m_page->getPatientInfo(back), 3);
    QCOMPARE(back.treatments[2].TreatmentIndex, 9);
}

void tst_MiddleWidgetPatientInfo::clearEmptiesEverything()
{
    CPatientRecord record = fullRecord();
    record.treatments = {makeVisit(7, 1, QStringLiteral("2020-01-02"), QStringLiteral("a"), 1, 1, QString()),
                         makeVisit(7, 2, QStringLiteral("2020-01-03"), QStringLiteral("b"), 0, 0, QString())};
    m_page->setPatientInfo(record);
    m_page->clearPatientInfo();
    for (const ShownField &f : shownFields())
        QCOMPARE((m_page.get()->*f.label)->text(), QString());
    // Clearing leaves no row at all, unlike loading a patient without visits, which leaves one
    // blank row.
    QCOMPARE(table()->rowCount(), 0);
    CPatientRecord back = record;
    QCOMPARE(m_page->getPatientInfo(back), 0);
    QVERIFY(back.treatments.empty());
    // getPatientInfo() overwrites the name with the empty label text, but PatientID is not shown
    // on the page, so the record keeps its own.
    QCOMPARE(back.PatientName, QString());
    QCOMPARE(back.PatientID, qint64(7));
    QVERIFY(!modified());
}

void tst_MiddleWidgetPatientInfo::resizePlacesColumnAndButton()
{
    // The second width does not divide evenly: 1357 * 6 / 10 is 814 in whole numbers, while 1000
    // gives 600.
    for (const QSize &size : {QSize(1000, 700), QSize(1357, 800)}) {
        m_page->resize(size);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QCOMPARE(table()->columnWidth(1), size.width() * 6 / 10);
        const QRect t = table()->geometry();
        // The button stands outside the table, one pixel to its right and 40 pixels below its top
        // edge, so it has to be moved whenever the table changes size.
        QCOMPARE(m_page->m_btnAddTreatment->pos(), QPoint(t.x() + t.width() + 1, t.y() + 40));
        QCOMPARE(m_page->m_btnAddTreatment->size(), QSize(32, 32));
        QVERIFY(m_page->m_btnAddTreatment->isVisible());
    }
    // The right margin leaves room for the button inside the page.
    QVERIFY(m_page->m_btnAddTreatment->geometry().right() < m_page->width());
}

// The buttons of the current list entry show whether the patient has X-ray or photo marks in any
// visit. They must follow each click at once, before anything is saved.
void tst_MiddleWidgetPatientInfo::marksUpdateListEntry()
{
    middleWidgetPatientList *list = g_mainWindow->m_middleWidget.m_patientList;
    list->clearPatientList();
    CPatientRecord entry = fullRecord();
    entry.PatientName = QStringLiteral("Mark");
    list->insertPatientItem(entry);
    PatientListBuddy *buddy = list->rowWidget(0);
    QVERIFY(buddy);
    // isHidden() reads the button's own state, whereas isVisible() would also depend on the main
    // window being on screen.
    QVERIFY(buddy->m_btnXRay->isHidden());
    QVERIFY(buddy->m_btnPhoto->isHidden());

    CPatientRecord record = entry;
    record.treatments = {makeVisit(7, 1, QStringLiteral("2020-01-02"), QString(), 0, 0, QString()),
                         makeVisit(7, 2, QStringLiteral("2020-01-03"), QString(), 0, 0, QString())};
    m_page->setPatientInfo(record);
    marksCell(1)->m_checkXRay->click();
    QVERIFY(!buddy->m_btnXRay->isHidden());
    QVERIFY(buddy->m_btnPhoto->isHidden());
    QVERIFY(modified());
    // From here both rows have an X-ray mark and row 0 has a photo mark. The marks of all rows
    // count together, so a button goes away only when its last mark does.
    marksCell(0)->m_checkXRay->click();
    marksCell(0)->m_checkPhoto->click();
    marksCell(1)->m_checkXRay->click();     // row 0 still has an X-ray mark
    QVERIFY(!buddy->m_btnXRay->isHidden());
    QVERIFY(!buddy->m_btnPhoto->isHidden());
    marksCell(0)->m_checkXRay->click();     // the last X-ray mark goes
    QVERIFY(buddy->m_btnXRay->isHidden());
    QVERIFY(!buddy->m_btnPhoto->isHidden());
    marksCell(0)->m_checkPhoto->click();
    QVERIFY(buddy->m_btnPhoto->isHidden());

    // The list and the flag belong to the shared main window and would be carried into the next
    // test.
    setModified(false);
    list->clearPatientList();
}

// A patient's photo folder is named after the patient. "a/b" would be two folder levels, so it is
// refused like having no patient at all.
void tst_MiddleWidgetPatientInfo::importPhotoFolder_data()
{
    QTest::addColumn<QString>("patient");    // empty: no patient listed
    QTest::addColumn<bool>("switches");
    QTest::newRow("no current patient") << "" << false;
    QTest::newRow("name that is no folder") << "a/b" << false;
    QTest::newRow("current patient") << "赵六" << true;
}

void tst_MiddleWidgetPatientInfo::importPhotoFolder()
{
    QFETCH(QString, patient);
    QFETCH(bool, switches);
    middleWidgetPatientList *list = g_mainWindow->m_middleWidget.m_patientList;
    list->clearPatientList();
    if (!patient.isEmpty()) {
        CPatientRecord entry = fullRecord();
        entry.PatientName = patient;
        list->insertPatientItem(entry);
        // The import works for the selected patient, so inserting the entry is followed by
        // selecting it.
        list->selectRow(0);
    }
    middleWidgetFunctions *functions = g_mainWindow->m_middleWidget.m_functions;
    // Starts from a known function page, since the window may still show another one.
    functions->m_btnFunction[0]->click();
    QCOMPARE(functions->m_stackedWidget->currentIndex(), 0);

    myPushButton *import = nullptr;
    // The button is looked up by its Chinese text, so this also depends on the translator loaded
    // in initTestCase().
    for (myPushButton *button : m_page->findChildren<myPushButton *>())
        if (button->text() == QStringLiteral("导入图片"))
            import = button;
    QVERIFY(import);
    QCOMPARE(import->toolTip(), QStringLiteral("导入患者图片库目录"));
    QCOMPARE(m_page->m_btnAddTreatment->toolTip(), QStringLiteral("增加治疗记录"));
    import->click();

    // Page 1 comes up when the patient has a usable folder name; otherwise the view stays where it
    // was.
    QCOMPARE(functions->m_stackedWidget->currentIndex(), switches ? 1 : 0);
    // The library folder is made when photos are written into it, not by asking for it.
    if (switches)
        QVERIFY(!QFileInfo::exists(getPatientImageAlignDir(patient)));
    // A refused import is silent: no message box, and no change to the patient.
    QVERIFY(m_prompter->boxes.empty());
    QVERIFY(!modified());
    // Goes back to the first function, so the shared window is left as it was found.
    functions->m_btnFunction[0]->click();
    list->clearPatientList();
}

// The start-up object comes before the application and the resources after it. The test object is
// declared last and so destroyed first, which means its page and its prompter are gone before the
// application object.
int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    initVexiloResources();
    tst_MiddleWidgetPatientInfo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_middlewidgetpatientinfo.moc"
