// The QR code window on a real database and a real shoot folder: the code of the form, the QR log and its
// workbook, and the intake that turns the shoot into patients with their photo libraries.
#include "qrcode/widgets/qrinfodlg.h"

#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "common/sqlciphertool.h"
#include "common/syncgatevfs.h"
#include "intakefixture.h"
#include "patients/widgets/middlewidgetpatientinfo.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "qrcode/qrphotoreader.h"
#include "qrcode/qrphotosorter.h"
#include "patients/sqlcipherdriver.h"
#include "shell/jobcontext.h"
#include "shell/installsettings.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mydateedit.h"
#include "shell/widgets/mypushbutton.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QProcess>
#include <QtTest>

#include <algorithm>

// Drives the QR window the way a user does, by filling its fields and clicking its buttons, then
// compares what the window, the message boxes, the database and the disk hold afterwards. One main
// window and one generated shoot folder are built in initTestCase() and shared by the tests, while
// init() gives each test a fresh patients folder and an emptied prompter. File dialogs and
// questions are answered from queues in m_prompter, so a test queues its paths and answers before
// the click that needs them. The intake tests go through sortShoot(), which files the shoot into
// an export folder, and then click the patient import that turns the table's rows into stored
// patients.
class tst_QRInfoDlg : public QObject
{
    Q_OBJECT

public slots:
    // Must stay a slot, because QDesktopServices calls its handler by name. It is public because
    // Qt Test runs private slots as test functions.
    void openedUrl(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase();
    void init();
    void windowWithoutStoredRows();
    void windowWithStoredRows();
    void codeOfTheForm();
    void requiredFields_data();
    void requiredFields();
    void commaIsRefused();
    void unusableNamesMakeNoCode_data();
    void unusableNamesMakeNoCode();
    void tooLongTextIsNotRecorded();
    void recordAndFilter();
    void failedInsertShowsNoRow();
    void exportWorkbook();
    void sortNeedsFolders();
    void intake();
    void yesClosesTheWindow();
    void vanishedGroupIsNotImported();
    void damagedPhotosOfTheIntakeAreToldOnce();
    void createdPatientsReachTheListBySignal();
    void intakeRowsCommitOnTheLane();
    void screenshots();

private:
    void storeQRRow(const QString &name, const QString &gender, const QString &doctor, const QString &time);
    // Returns -1 when the database cannot be opened, so a comparison with an expected count fails
    // instead of passing as "no rows".
    int storedQRRows();
    QStringList listedNames() const;
    QStringList tableColumn(QTableWidget *table, int column) const;
    // Runs "分选" on the shoot into exportDir.
    void sortShoot(QRInfoDlg &dlg, const QString &exportDir);
    // The whole X screen into dir/name with ImageMagick's import.
    void grabScreen(const QString &dir, const QString &name);

    // Parent of the folders the tests make; QTemporaryDir deletes the whole tree when the test
    // object goes.
    QTemporaryDir m_root;
    // Queues of paths and answers for the dialogs, and a record of the boxes and captions that
    // were shown. clear() leaves paths alone: exportWorkbook() queues a path first, clears, and
    // still gets its file written.
    RecordingPrompter m_prompter;
    // Set in initTestCase() and shared by the tests; m_list points to a widget inside this window.
    MainWindow *m_window = nullptr;
    middleWidgetPatientList *m_list = nullptr;
    // Made once and sorted again by several tests, which works because sorting copies the
    // photographs and leaves the shoot as it was.
    QString m_shoot;
    // Target of the "linkdoc" link that some tests place in the export folder. It has to stay
    // empty, as a file appearing here would mean that the sort wrote through the link.
    QString m_outside;
    QList<QUrl> m_opened;
    // Raised by init() before each test function and each data row, so names such as export-7 do
    // not collide within m_root.
    int m_round = 0;
};

namespace {

const char *const kPassphrase = "QR-Pass-16chars!";

} // namespace

// The order matters: the settings are saved with the known passphrase and reloaded before the
// application loads its startup settings, and the main window comes after that.
void tst_QRInfoDlg::initTestCase()
{
    InstallSettings settings = InstallSettings::generate();
    settings.dbPassphrase = QString::fromLatin1(kPassphrase);
    QVERIFY(settings.save(InstallSettings::defaultFilePath()));
    InstallSettings::reload();
    PatientFixture::setFileKey(0x31);
    QVERIFY(g_app->loadStartupSettings());
    m_window = PatientFixture::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_list = m_window->m_middleWidget.m_patientList;
    m_shoot = m_root.filePath(QStringLiteral("shoot"));
    m_outside = m_root.filePath(QStringLiteral("outside"));
    QVERIFY(IntakeFixture::make(m_shoot, m_root.filePath(QStringLiteral("unused-export")), m_outside));
    // File links opened through QDesktopServices now land in m_opened, so no file manager starts
    // and a test can check which folder was asked for.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
}

// Runs before each data row too. The list is reloaded after the folder has changed, otherwise it
// would still show the patients of the previous round. Paths and answers are emptied separately so
// that a leftover entry cannot answer the next test's dialog.
void tst_QRInfoDlg::init()
{
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    m_list->showAllPatients();
    m_prompter.clear();
    m_prompter.paths.clear();
    m_prompter.answers.clear();
    m_prompter.defaultAnswer = false;
    m_opened.clear();
}

// Writes a QR row directly to the database, without the window. The photographer is the same for
// each row, which windowWithStoredRows() relies on when it expects one entry in that combo box.
void tst_QRInfoDlg::storeQRRow(const QString &name, const QString &gender, const QString &doctor, const QString &time)
{
    qrcode_record row;
    row.PatientName = name;
    row.PatientGender = gender;
    row.PatientDoctor = doctor;
    row.QRCodeDateTime = time;
    row.Photographyer = QStringLiteral("小王");
    CPatientDB db;
    // The calls report success differently: openDataBase() gives 0, insertQRCodeRecord() gives 1.
    // A failed QCOMPARE in a helper marks the test as failed but returns from the helper alone, so
    // the caller carries on.
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    QCOMPARE(db.insertQRCodeRecord(&row), 1);
    db.closeDataBase();
}

int tst_QRInfoDlg::storedQRRows()
{
    std::vector<qrcode_record> rows;
    CPatientDB db;
    // The QtTest macros return without a value and so do not compile in a function that returns
    // int; the -1 carries the failure to the caller's comparison.
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return -1;
    // A record with nothing filled in serves as the filter that matches all rows.
    const qrcode_record all;
    db.searchQRCodeRecords(&all, &rows);
    db.closeDataBase();
    return int(rows.size());
}

// Names from the top of the patient list downwards, read from the records behind the items and not
// from the text drawn.
QStringList tst_QRInfoDlg::listedNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->m_listPatients->count(); ++i)
        names << m_list->itemRecord(m_list->m_listPatients->item(i)).PatientName;
    return names;
}

QStringList tst_QRInfoDlg::tableColumn(QTableWidget *table, int column) const
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return out;
}

// State of a new window on an empty log: nothing to offer in the doctor combo box, an empty table
// and no code drawn.
void tst_QRInfoDlg::windowWithoutStoredRows()
{
    QRInfoDlg dlg(m_window);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Vexilo图分选"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Nine tenths of the screen in integer arithmetic: a 1920 x 1080 screen gives 1728 x 972.
    QCOMPARE(dlg.size(), QSize(screen.width() * 9 / 10, screen.height() * 9 / 10));
    QCOMPARE(dlg.m_groupCode->title(), QStringLiteral("二维码生成"));
    QCOMPARE(dlg.m_groupSort->title(), QStringLiteral("图片分选"));
    QVERIFY(dlg.m_radioFemale->isChecked());
    // An invalid date stands for "no birthday entered"; codeOfTheForm() shows that it goes into
    // the code as an empty field.
    QVERIFY(!dlg.m_dateEditPatientBirth->date().isValid());
    QCOMPARE(dlg.m_comboDoctor->count(), 0);
    // Blue marks a required field that is still empty. The label turns black once the field holds
    // more than blanks, as requiredFields() checks.
    QCOMPARE(dlg.m_labelPatientName->styleSheet(), QStringLiteral("color:#0000ff;"));
    QCOMPARE(dlg.m_labelDoctor->styleSheet(), QStringLiteral("color:#0000ff;"));
    QCOMPARE(dlg.m_tableRecords->columnCount(), 8);
    QCOMPARE(dlg.m_tableResult->columnCount(), 7);
    QCOMPARE(dlg.m_tableRecords->horizontalHeaderItem(5)->text(), QStringLiteral("生成时间"));
    QCOMPARE(dlg.m_tableResult->horizontalHeaderItem(6)->text(), QStringLiteral("导出目录"));
    QVERIFY(!dlg.m_editImportDir->isEnabled());
    QVERIFY(!dlg.m_editExportDir->isEnabled());
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
}

// The stored rows feed the combo boxes. Three rows with the doctors 欧阳, 李, 欧阳 give two entries, so
// a repeated doctor is listed once.
void tst_QRInfoDlg::windowWithStoredRows()
{
    storeQRRow(QStringLiteral("甲"), QStringLiteral("0"), QStringLiteral("欧阳医生"), QStringLiteral("2024-01-01 08:00:00"));
    storeQRRow(QStringLiteral("乙"), QStringLiteral("1"), QStringLiteral("李医生"), QStringLiteral("2024-01-01 09:00:00"));
    storeQRRow(QStringLiteral("丙"), QStringLiteral("1"), QStringLiteral("欧阳医生"), QStringLiteral("2024-01-01 10:00:00"));
    QRInfoDlg dlg(m_window);
    QCOMPARE(dlg.m_comboDoctor->count(), 2);
    QCOMPARE(dlg.m_comboDoctor->currentText(), QStringLiteral("欧阳医生"));
    QCOMPARE(dlg.m_comboPhotographer->count(), 1);
    // The doctor is filled in from the log, so its label is no longer in the colour of a missing
    // field.
    QCOMPARE(dlg.m_labelDoctor->styleSheet(), QStringLiteral("color:#000000;"));
    // Filling the combo boxes rebuilt nothing.
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
}

// Checks the six fields of a code in their order (name, record number, birthday, gender, doctor,
// time) and then that the picture in the label decodes to the same text.
void tst_QRInfoDlg::codeOfTheForm()
{
    QRInfoDlg dlg(m_window);
    // The window takes most of the screen; a clinic's screen, not the test platform's small one.
    dlg.resize(1728, 972);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_comboDoctor->setEditText(QStringLiteral("欧阳医生"));
    // The blanks around the name must be gone from the code: "  张晓燕 " is expected back as "张晓燕".
    dlg.m_editPatientName->setText(QStringLiteral("  张晓燕 "));
    QStringList fields;
    QVERIFY(dlg.buildPatientQRCode(fields, true));
    QCOMPARE(fields.size(), 6);
    // With only name and doctor given, the record number and the birthday stay in place as empty
    // strings. Positions are therefore fixed, and gender is always the fourth field: 1 for female,
    // which is preselected, and 0 for male.
    QCOMPARE(fields.mid(0, 5), (QStringList{QStringLiteral("张晓燕"), QString(), QString(), QStringLiteral("1"),
                                            QStringLiteral("欧阳医生")}));
    QVERIFY(QDateTime::fromString(fields.at(5), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());

    dlg.m_radioMale->click();
    dlg.m_dateEditPatientBirth->setDate(QDate(1999, 3, 7));
    dlg.m_editPatientID->setText(QStringLiteral("HX-1"));
    // The same list is passed again, so buildPatientQRCode() has to replace its content. If it
    // appended, the first five entries would still be those of the first call.
    QVERIFY(dlg.buildPatientQRCode(fields, false));
    QCOMPARE(fields.mid(0, 5), (QStringList{QStringLiteral("张晓燕"), QStringLiteral("HX-1"), QStringLiteral("1999-03-07"),
                                            QStringLiteral("0"), QStringLiteral("欧阳医生")}));
    // The label shows a code that reads back to the fields (on a white margin, as when printed).
    const QPixmap shown = dlg.m_labelQRCode->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), dlg.m_labelQRCode->size());
    // 80 pixels more in both directions and drawing at 40, 40 leave a white border of 40 pixels on
    // all four sides, which a reader needs to find the code.
    QImage paper(shown.width() + 80, shown.height() + 80, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawPixmap(40, 40, shown);
    }
    QRPhotoReader reader;
    // The text of a code is its fields joined by commas, for example 张晓燕,HX-1,1999-03-07,0,欧阳医生
    // and then the time. Nothing escapes a comma inside a field, which is why commaIsRefused()
    // exists.
    QCOMPARE(reader.decodeImage(paper), fields.join(QLatin1Char(',')));
    QVERIFY(m_prompter.boxes.empty());
}

// Blanks count as missing for both fields. When both are missing the user is asked for the name
// alone, so one click brings one message.
void tst_QRInfoDlg::requiredFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << QString() << QStringLiteral("欧阳医生") << QStringLiteral("请输入患者名字");
    QTest::newRow("blank name") << QStringLiteral("  ") << QStringLiteral("欧阳医生") << QStringLiteral("请输入患者名字");
    QTest::newRow("neither: the name first") << QString() << QString() << QStringLiteral("请输入患者名字");
    QTest::newRow("no doctor") << QStringLiteral("张三") << QStringLiteral(" ") << QStringLiteral("请输入主治医生");
}

// A click on record with a required field missing must show the one message, draw no code and
// store no row.
void tst_QRInfoDlg::requiredFields()
{
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    QFETCH(QString, message);
    QRInfoDlg dlg(m_window);
    dlg.m_editPatientName->setText(name);
    dlg.m_comboDoctor->setEditText(doctor);
    m_prompter.clear();
    dlg.m_pushButtonRecord->click();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(storedQRRows(), 0);
    // The expectation follows the row's data: in "no doctor" the name 张三 is present and its label
    // is black, in the other rows it is blank and blue.
    QCOMPARE(dlg.m_labelPatientName->styleSheet(),
             name.trimmed().isEmpty() ? QStringLiteral("color:#0000ff;") : QStringLiteral("color:#000000;"));
}

// Commas are stopped twice: the fields drop them as they are typed, and recording checks the text
// again for those that arrive without key presses.
void tst_QRInfoDlg::commaIsRefused()
{
    QRInfoDlg dlg(m_window);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Sent as single key presses, so the comma alone is dropped and the letters after it still
    // arrive.
    QTest::keyClicks(dlg.m_editPatientName, QStringLiteral("ab,cd"));
    QCOMPARE(dlg.m_editPatientName->text(), QStringLiteral("abcd"));
    QTest::keyClicks(dlg.m_editPatientID, QStringLiteral("1,2"));
    QCOMPARE(dlg.m_editPatientID->text(), QStringLiteral("12"));
    // The keys go to the line edit inside the combo box, which is where a user's typing ends up.
    QTest::keyClicks(dlg.m_comboDoctor->lineEdit(), QStringLiteral("Dr,Wang"));
    QCOMPARE(dlg.m_comboDoctor->currentText(), QStringLiteral("DrWang"));
    // A comma that reaches a field another way still makes no code and no record.
    dlg.m_comboDoctor->setEditText(QStringLiteral("王,医生"));
    m_prompter.clear();
    dlg.m_pushButtonRecord->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("患者信息中不能含有逗号\",\"")});
    QCOMPARE(storedQRRows(), 0);
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
    // Photographer and comments are not part of the code: their commas are stored.
    dlg.m_comboDoctor->setEditText(QStringLiteral("王医生"));
    dlg.m_lineEditComments->setText(QStringLiteral("a,b"));
    m_prompter.clear();
    dlg.m_pushButtonRecord->click();
    QVERIFY(m_prompter.boxes.empty());
    // One row in total: the refused attempt left nothing behind, and this one was stored with the
    // name "abcd" and the number "12" typed above.
    QCOMPARE(storedQRRows(), 1);
}

// Patient and doctor become folder names below the export folder, so text that cannot be one
// folder name is refused when the code is made. The rows cover path separators, dots at either
// end, a device name reserved by Windows, and characters Windows does not allow. The plain
// literals are read as UTF-8 into the QString columns.
void tst_QRInfoDlg::unusableNamesMakeNoCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<QString>("message");
    const QString doctor = QStringLiteral("欧阳医生");
    const QString name = QStringLiteral("张三");
    QTest::newRow("slash in the name") << "A/B" << doctor << "患者名字不能用作文件夹名: A/B";
    QTest::newRow("backslash in the name") << "A\\B" << doctor << "患者名字不能用作文件夹名: A\\B";
    QTest::newRow("trailing dot") << "张三." << doctor << "患者名字不能用作文件夹名: 张三.";
    QTest::newRow("leading dot") << ".张三" << doctor << "患者名字不能用作文件夹名: .张三";
    QTest::newRow("dot dot") << ".." << doctor << "患者名字不能用作文件夹名: ..";
    QTest::newRow("device name") << "CON" << doctor << "患者名字不能用作文件夹名: CON";
    QTest::newRow("colon") << "a:b" << doctor << "患者名字不能用作文件夹名: a:b";
    QTest::newRow("slash in the doctor") << name << "Dr/Wang" << "主治医生名字不能用作文件夹名: Dr/Wang";
    QTest::newRow("doctor with trailing dot") << name << "Dr." << "主治医生名字不能用作文件夹名: Dr.";
    QTest::newRow("doctor with a star") << name << "Dr*" << "主治医生名字不能用作文件夹名: Dr*";
}

// Checks one name or doctor in two places that must agree: the form, which makes no code, and the
// sorter, which files nothing under it.
void tst_QRInfoDlg::unusableNamesMakeNoCode()
{
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    QFETCH(QString, message);
    QRInfoDlg dlg(m_window);
    dlg.m_comboDoctor->setEditText(doctor);
    dlg.m_editPatientName->setText(name);
    // Entering the text draws no code. The message is expected from the click on record.
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
    m_prompter.clear();
    dlg.m_pushButtonRecord->click();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(storedQRRows(), 0);
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);

    // The sort refuses the same names: a code made elsewhere with them starts no group.
    qrcode_file code;
    code.FilePath = m_root.filePath(QStringLiteral("code.jpg"));
    code.PatientName = name;
    code.PatientDoctor = doctor;
    code.QRCodeDateTime = QStringLiteral("2024-05-01 08:00:00");
    qrcode_file photo;
    photo.FilePath = m_root.filePath(QStringLiteral("photo.jpg"));
    std::vector<qrcode_file> files{code, photo};
    const QString exportDir = m_root.filePath(QStringLiteral("export-names-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QRSortReport report;
    jobContext quiet;
    // Besides returning no group, the sorter must report the code once, with its reason and the
    // photograph that was left unfiled, and must not have created a folder in the export
    // directory.
    QVERIFY(QRPhotoSorter::sortIntoGroups(files, exportDir, QRPhotoSorter::commonDoctor(), quiet, &report).empty());
    QCOMPARE(int(report.refused.size()), 1);
    QCOMPARE(report.refused[0].reason, QRSortReport::UnusableName);
    QCOMPARE(report.refused[0].photos, QStringList{photo.FilePath});
    QVERIFY(QDir(exportDir).isEmpty());
}

// The character is an ordinary one, so the name passes the folder name check and length alone can
// refuse it: 450 characters of three bytes each are 1350 bytes in UTF-8, before the other fields.
void tst_QRInfoDlg::tooLongTextIsNotRecorded()
{
    QRInfoDlg dlg(m_window);
    dlg.m_comboDoctor->setEditText(QStringLiteral("欧阳医生"));
    dlg.m_editPatientName->setText(QString(450, QChar(0x5F20)));
    QVERIFY(dlg.m_labelQRCode->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(m_prompter.boxes.empty());   // typing shows no message
    // The same text that was passed over silently while typing must now be explained, because the
    // user asked for a record.
    dlg.m_pushButtonRecord->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("患者信息过长, 无法生成二维码!")});
    QCOMPARE(storedQRRows(), 0);
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
}

// Recording stores the row and lists it at once. After that the form acts as a filter on the
// table, so changing the name or the gender rebuilds the rows.
void tst_QRInfoDlg::recordAndFilter()
{
    QRInfoDlg dlg(m_window);
    dlg.m_comboDoctor->setEditText(QStringLiteral("欧阳医生"));
    dlg.m_comboPhotographer->setEditText(QStringLiteral(" 小王 "));
    dlg.m_lineEditComments->setText(QStringLiteral(" 初诊 "));
    dlg.m_editPatientName->setText(QStringLiteral("张三"));
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
    dlg.m_pushButtonRecord->click();
    QCOMPARE(storedQRRows(), 1);
    QCOMPARE(dlg.m_tableRecords->rowCount(), 1);
    QCOMPARE(tableColumn(dlg.m_tableRecords, 0), QStringList{QStringLiteral("张三")});
    QCOMPARE(tableColumn(dlg.m_tableRecords, 2), QStringList{QStringLiteral("女")});
    // The photographer and the comment were entered with blanks around them and are stored
    // trimmed.
    QCOMPARE(tableColumn(dlg.m_tableRecords, 6), QStringList{QStringLiteral("小王")});
    QCOMPARE(tableColumn(dlg.m_tableRecords, 7), QStringList{QStringLiteral("初诊")});
    QCOMPARE(dlg.m_tableRecords->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    // The comment column is the exception to the centred cells.
    QVERIFY(dlg.m_tableRecords->item(0, 7)->textAlignment() != int(Qt::AlignCenter));

    dlg.m_editPatientName->setText(QStringLiteral("张三丰"));
    dlg.m_pushButtonRecord->click();
    dlg.m_editPatientName->setText(QStringLiteral("李四"));
    dlg.m_pushButtonRecord->click();
    QCOMPARE(storedQRRows(), 3);
    // Part of a name narrows the list to the names that contain it, newest first.
    dlg.m_editPatientName->setText(QStringLiteral("张"));
    // The times stored have a resolution of one second and these rows are recorded in quick
    // succession, so the order must hold for equal times as well. 李四 drops out because the name
    // does not contain 张.
    QCOMPARE(tableColumn(dlg.m_tableRecords, 0), (QStringList{QStringLiteral("张三丰"), QStringLiteral("张三")}));
    dlg.m_editPatientName->setText(QString());
    // An empty name does not restrict the list, though the doctor, the photographer and the gender
    // are still set and match all three rows.
    QCOMPARE(tableColumn(dlg.m_tableRecords, 0),
             (QStringList{QStringLiteral("李四"), QStringLiteral("张三丰"), QStringLiteral("张三")}));
    QCOMPARE(dlg.m_labelPatientName->styleSheet(), QStringLiteral("color:#0000ff;"));
    // The other gender lists none of them.
    dlg.m_radioMale->click();
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
}

// A row must appear in the table only once the database has taken it. The trigger makes the insert
// fail inside a database that otherwise opens and reads as usual.
void tst_QRInfoDlg::failedInsertShowsNoRow()
{
    // The database refuses every new QR row.
    bool ok = false;
    QString errors;
    runSqlcipherTool(g_app->databaseFile(),
                     QStringLiteral("PRAGMA key='%1';\nCREATE TRIGGER refuse BEFORE INSERT ON QRCodeRecord "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;\n")
                         .arg(QString::fromLatin1(kPassphrase)),
                     &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QRInfoDlg dlg(m_window);
    dlg.m_comboDoctor->setEditText(QStringLiteral("欧阳医生"));
    dlg.m_editPatientName->setText(QStringLiteral("张三"));
    m_prompter.clear();
    dlg.m_pushButtonRecord->click();
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    // Compares the fixed beginning alone; what follows it is left open.
    QVERIFY(m_prompter.boxes.front().text.startsWith(QStringLiteral("Insert二维码记录table失败!")));
    QCOMPARE(dlg.m_tableRecords->rowCount(), 0);
}

// Runs three exports from one window: a good one, one where the save dialog gives no path, and one
// that cannot be written.
void tst_QRInfoDlg::exportWorkbook()
{
    storeQRRow(QStringLiteral("甲"), QStringLiteral("0"), QStringLiteral("欧阳医生"), QStringLiteral("2024-01-01 08:00:00"));
    storeQRRow(QStringLiteral("乙"), QStringLiteral("1"), QStringLiteral("李医生"), QStringLiteral("2024-01-01 09:00:00"));
    QRInfoDlg dlg(m_window);
    // The form does not filter the export.
    dlg.m_editPatientName->setText(QStringLiteral("甲"));
    const QString file = m_root.filePath(QStringLiteral("records-%1.xlsx").arg(m_round));
    // One path for one dialog. The first export uses it up, so the second click below finds the
    // queue empty, which counts as cancelled.
    m_prompter.paths = {file};
    m_prompter.clear();
    dlg.m_pushButtonExcel->click();
    QCOMPARE(m_prompter.captions, QStringList{QStringLiteral("另存为")});
    // Two rows exported although the form names 甲, which matches one of them.
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存excel成功! 导出数目 2.")});
    QVERIFY(QFileInfo(file).size() > 0);
    // Cancelled: nothing.
    m_prompter.clear();
    dlg.m_pushButtonExcel->click();
    QVERIFY(m_prompter.boxes.empty());
    // A folder in the way: the failure is shown.
    m_prompter.paths = {m_root.path()};
    dlg.m_pushButtonExcel->click();
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    QVERIFY(m_prompter.boxes.front().text.startsWith(QStringLiteral("保存excel失败!")));
}

// Goes through the reasons for which sorting stops before it starts: no folders chosen, then an
// import folder without pictures. The result table stays empty and the doctor filter stays on 全部.
void tst_QRInfoDlg::sortNeedsFolders()
{
    QRInfoDlg dlg(m_window);
    dlg.m_pushButtonStart->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("图片导入/导出路径无效!")});
    // A cancelled folder dialog, or a folder that does not exist, sets nothing.
    m_prompter.paths = {QString(), m_root.filePath(QStringLiteral("missing"))};
    dlg.m_pushButtonImport->click();
    dlg.m_pushButtonImport->click();
    QVERIFY(dlg.m_editImportDir->text().isEmpty());
    QCOMPARE(m_prompter.captions, (QStringList{QStringLiteral("设置图片文件导入路径"), QStringLiteral("设置图片文件导入路径")}));
    const QString empty = m_root.filePath(QStringLiteral("empty-%1").arg(m_round));
    QVERIFY(makePath(empty));
    // The same empty folder serves for import and export, so both paths are valid and the
    // remaining complaint is about the empty import folder.
    m_prompter.paths = {empty, empty};
    dlg.m_pushButtonImport->click();
    dlg.m_pushButtonExport->click();
    QCOMPARE(dlg.m_editImportDir->text(), empty);
    m_prompter.clear();
    dlg.m_pushButtonStart->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("图片导入文件夹为空!")});
    QCOMPARE(dlg.m_tableResult->rowCount(), 0);
    QCOMPARE(dlg.m_comboDoctorList->currentText(), QStringLiteral("全部"));
}

void tst_QRInfoDlg::sortShoot(QRInfoDlg &dlg, const QString &exportDir)
{
    // Paths are handed out in order, so the shoot must come first for the import button and
    // exportDir second. exportDir has to exist, because the window does not accept a missing
    // folder.
    m_prompter.paths = {m_shoot, exportDir};
    dlg.m_pushButtonImport->click();
    dlg.m_pushButtonExport->click();
    dlg.m_pushButtonStart->click();
}

// Follows the whole intake: sort, result table, folder links, patient import, then a second run
// that must change nothing. It also guards what was there before, namely a patient with a similar
// name and an unsaved edit of the loaded patient.
void tst_QRInfoDlg::intake()
{
    // A stored patient whose name holds a new one's, and the loaded patient with an edit not yet stored.
    CPatientRecord longer;
    // 王五六 contains 王五, the name of a patient in the shoot. A search for part of a name would take
    // 王五 as already stored and skip him; the import has to compare whole names.
    longer.PatientName = QStringLiteral("王五六");
    longer.PatientDoctor = QStringLiteral("欧阳医生");
    PatientFixture::storePatient(longer);
    CPatientRecord loaded;
    loaded.PatientName = QStringLiteral("张三丰");
    CTreatmentRecord visit;
    visit.TreatmentTime = QStringLiteral("2024-04-01");
    visit.TreatmentContent = QStringLiteral("初诊");
    loaded.treatments = {visit};
    PatientFixture::storePatient(loaded);
    // The patients were stored behind the window's back, so the list is read again before a row
    // can be selected.
    m_list->showAllPatients();
    m_list->selectRow(int(listedNames().indexOf(QStringLiteral("张三丰"))));
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("张三丰"));
    middleWidgetPatientInfo *page = m_window->m_middleWidget.m_functions->m_pagePatientInfo;
    CPatientRecord edited = m_list->m_curRecord;
    QCOMPARE(int(edited.treatments.size()), 1);
    // The edit exists on the page alone, and the flag tells the list that there is something to
    // save. The database still says 初诊 until the import makes the list let go of this patient.
    edited.treatments[0].TreatmentContent = QStringLiteral("复诊待存");
    page->setPatientInfo(edited);
    m_list->m_infoModified = true;

    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    // A folder of the export directory that is really a link to somewhere else. Photographs for
    // the doctor "linkdoc" must not be written through it, hence the check below that m_outside is
    // still empty.
    QVERIFY(QFile::link(m_outside, joinPath(exportDir, QStringLiteral("linkdoc"))));
    QRInfoDlg dlg(m_window);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    sortShoot(dlg, exportDir);
    // The codes that could not be filed are named, with the photographs that stayed in the import folder.
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    const QString notice = m_prompter.boxes.front().text;
    QVERIFY2(notice.startsWith(QStringLiteral("以下二维码未能分选")), qPrintable(notice));
    for (const char *photo : {"IMG_0007.jpg", "evil-1.jpg", "IMG_0009.jpg", "evil-2.jpg", "IMG_0011.jpg", "link-1.jpg"})
        QVERIFY2(notice.contains(QLatin1String(photo)), photo);
    QVERIFY(!notice.contains(QStringLiteral("a 1.jpg")));
    QCOMPARE(dlg.sortedExportDir(), exportDir);
    QCOMPARE(dlg.m_comboDoctorList->itemText(0), QStringLiteral("全部"));
    QCOMPARE(dlg.m_comboDoctorList->itemText(1), QStringLiteral("欧阳医生"));

    // The last group at the top.
    QCOMPARE(tableColumn(dlg.m_tableResult, 1),
             (QStringList{QStringLiteral("王五"), QStringLiteral("李雷"), QStringLiteral("张晓燕")}));
    QCOMPARE(tableColumn(dlg.m_tableResult, 0),
             (QStringList{QStringLiteral("欧阳医生"), QStringLiteral("common"), QStringLiteral("欧阳医生")}));
    QCOMPARE(tableColumn(dlg.m_tableResult, 2), (QStringList{QStringLiteral("男"), QStringLiteral("男"), QStringLiteral("女")}));
    QCOMPARE(tableColumn(dlg.m_tableResult, 3), (QStringList{QString(), QStringLiteral("H2"), QString()}));
    QCOMPARE(tableColumn(dlg.m_tableResult, 4), (QStringList{QString(), QString(), QStringLiteral("1999-03-07")}));
    QStringList found = IntakeFixture::filesUnder(exportDir);
    found.sort();
    QCOMPARE(found, IntakeFixture::expectedExportFiles(true));
    QVERIFY(QDir(m_outside).isEmpty());

    // The link shows the folder as text and opens only folders of this sort.
    auto *link = qobject_cast<QLabel *>(dlg.m_tableResult->cellWidget(2, 6));
    // Row 2 is 张晓燕 and column 6 the export folder. The cell holds a label widget and no table
    // item, so tableColumn() could not read it.
    QVERIFY(link);
    const QString folder = joinPath3(exportDir, QStringLiteral("欧阳医生"), QStringLiteral("张晓燕"));
    // The href is percent-encoded and the visible text is the plain path. The two values go into
    // one arg() call because that replaces both markers in a single pass; with chained calls,
    // parts of the encoded path such as the %99 in 晓 could be taken for markers.
    QCOMPARE(link->text(), QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                    folder.toHtmlEscaped()));
    emit link->linkActivated(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    m_opened.clear();
    // Five targets that must not open: a folder outside the export, the link leading out of it, a
    // path that climbs out (欧阳医生/../.. is the parent of the export folder), a folder that does not
    // exist, and a web address. Plain paths and URLs are mixed, so the check has to cope with
    // both.
    dlg.slot_openDstDir(m_outside);
    dlg.slot_openDstDir(QUrl::fromLocalFile(joinPath(exportDir, QStringLiteral("linkdoc"))).toString());
    dlg.slot_openDstDir(joinPath(exportDir, QStringLiteral("欧阳医生/../..")));
    dlg.slot_openDstDir(joinPath(exportDir, QStringLiteral("欧阳医生/missing")));
    dlg.slot_openDstDir(QStringLiteral("https://example.com/"));
    QVERIFY(m_opened.isEmpty());

    // The import: three new patients (王五 is new beside 王五六), the earliest group at the top of the list.
    m_prompter.clear();
    // The answer "no" keeps the window open, which the second run below needs.
    m_prompter.answers = {false};
    dlg.m_pushButtonImportPatients->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导入 3 个患者成功! 关闭该图片分选窗口?")});
    QVERIFY(dlg.isVisible());
    // Each created patient is put on top of the list, so the order is the reverse of the result
    // table: 王五 is created first and ends up last.
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("张晓燕"), QStringLiteral("李雷"), QStringLiteral("王五")}));
    // The count is that of the patients the list shows.
    QCOMPARE(m_list->patientCount(), 3);
    QCOMPARE(m_list->m_labelPatientCount->text(), QStringLiteral("3 位患者"));
    {
        std::vector<CPatientRecord> found;
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        // The return value 1 says that the search worked and not how many were found;
        // vanishedGroupIsNotImported() gets 1 with an empty result.
        QCOMPARE(db.searchPatients(QStringLiteral("李雷"), QString(), QString(), QString(), &found, true), 1);
        std::vector<CPatientRecord> earlier;
        QCOMPARE(db.searchPatients(QStringLiteral("张三丰"), QString(), QString(), QString(), &earlier, true), 1);
        std::vector<CPatientRecord> female;
        QCOMPARE(db.searchPatients(QStringLiteral("张晓燕"), QString(), QString(), QString(), &female, true), 1);
        db.closeDataBase();
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found[0].PatientDoctor, QStringLiteral("common"));
        QCOMPARE(found[0].PatientProcState, QStringLiteral("0"));
        // The code's gender and record number are carried over.
        QCOMPARE(found[0].PatientGender, QStringLiteral("0"));
        // The record number from the code goes into the notes with a label in front. 张晓燕 has no
        // number, and her notes must stay empty without a bare label.
        QCOMPARE(found[0].DiagnosisNotes, QStringLiteral("病历号: H2"));
        QCOMPARE(int(female.size()), 1);
        QCOMPARE(female[0].PatientGender, QStringLiteral("1"));
        QCOMPARE(female[0].PatientBirthday, QStringLiteral("1999-03-07"));
        QVERIFY(female[0].DiagnosisNotes.isEmpty());
        QCOMPARE(g_app->genderText(female[0].PatientGender), QStringLiteral("女"));
        // The loaded patient's edit was stored before the pages and the list were emptied.
        QCOMPARE(int(earlier.size()), 1);
        QCOMPARE(int(earlier[0].treatments.size()), 1);
        QCOMPARE(earlier[0].treatments[0].TreatmentContent, QStringLiteral("复诊待存"));
    }
    // Each new patient's library holds the group's photographs in the time point of their capture day.
    const QMap<QString, QStringList> groups = IntakeFixture::expectedGroups(true);
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        // The keys have the form doctor/patient, so the part after the slash names the patient:
        // 欧阳医生/张晓燕 gives 张晓燕.
        const QString name = it.key().section(QLatin1Char('/'), 1);
        const QString day = joinPath(getPatientImageAlignDir(name), QStringLiteral("2024-05-01"));
        const QStringList photos = QDir(joinPath(day, QStringLiteral("image_zoo")))
                                       .entryList({QStringLiteral("*.jpg")}, QDir::Files);
        // A group may also hold files that are not pictures, so names ending in jpg or JPG are
        // counted. The *.jpg filter above finds both spellings, as QDir matches name filters
        // without regard to case by default.
        const int pictures = int(it.value().filter(QRegularExpression(QStringLiteral("\\.(jpg|JPG)$"))).size());
        QVERIFY2(photos.size() == pictures, qPrintable(name + QLatin1Char(' ') + photos.join(QLatin1Char(' '))));
        QVERIFY2(IntakeFixture::filesUnder(day).filter(QStringLiteral("image.zoo")).size() == 1, qPrintable(name));
    }

    // A second run adds nothing: same copies, no new patient, no question, the list as it was.
    const QStringList libraryBefore = IntakeFixture::filesUnder(g_app->patientsDir());
    m_prompter.clear();
    // Both folders are still set in the window, so no paths are queued. The refused codes are
    // reported again with the same text, since their photographs are still in the shoot.
    dlg.m_pushButtonStart->click();
    QCOMPARE(m_prompter.texts(), QStringList{notice});
    found = IntakeFixture::filesUnder(exportDir);
    found.sort();
    QCOMPARE(found, IntakeFixture::expectedExportFiles(true));
    QCOMPARE(dlg.m_tableResult->rowCount(), 3);
    m_prompter.clear();
    dlg.m_pushButtonImportPatients->click();
    // The patients exist by now, so the import creates none and has nothing to ask about.
    QVERIFY(m_prompter.boxes.empty());
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("张晓燕"), QStringLiteral("李雷"), QStringLiteral("王五")}));
    QCOMPARE(m_list->patientCount(), 5);
    QCOMPARE(IntakeFixture::filesUnder(g_app->patientsDir()), libraryBefore);
}

// Combines two things: the doctor filter limits what is listed and imported, and the answer "yes"
// closes the window after the import.
void tst_QRInfoDlg::yesClosesTheWindow()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QRInfoDlg dlg(m_window);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    sortShoot(dlg, exportDir);
    // Only one doctor's groups: the choice survives the rescan of the next "分选".
    dlg.m_comboDoctorList->setCurrentText(QStringLiteral("欧阳医生"));
    // The export is emptied so that the second sort has to file the groups anew and fill the
    // doctor list again, where a selection could get lost.
    removeDir(exportDir);
    QVERIFY(makePath(exportDir));
    dlg.m_pushButtonStart->click();
    QCOMPARE(dlg.m_comboDoctorList->currentText(), QStringLiteral("欧阳医生"));
    // 李雷 is filed under "common" and so is not listed. The import takes the listed rows, which
    // makes two patients.
    QCOMPARE(tableColumn(dlg.m_tableResult, 1), (QStringList{QStringLiteral("王五"), QStringLiteral("张晓燕")}));
    m_prompter.clear();
    m_prompter.answers = {true};
    dlg.m_pushButtonImportPatients->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("导入 2 个患者成功! 关闭该图片分选窗口?")});
    QVERIFY(!dlg.isVisible());
}

// The table can be out of date by the time of the import. A row whose folder is gone must be named
// to the user and skipped, without a patient record or folder being made for it, while the other
// rows are imported.
void tst_QRInfoDlg::vanishedGroupIsNotImported()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QVERIFY(QFile::link(m_outside, joinPath(exportDir, QStringLiteral("linkdoc"))));
    QRInfoDlg dlg(m_window);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    sortShoot(dlg, exportDir);
    QCOMPARE(dlg.m_tableResult->rowCount(), 3);
    // One group folder goes away between the sort and the import.
    const QString gone = joinPath3(exportDir, QStringLiteral("common"), QStringLiteral("李雷"));
    QVERIFY(removeDir(gone));
    m_prompter.clear();
    m_prompter.answers = {false};
    dlg.m_pushButtonImportPatients->click();
    // Two boxes in this order: first what was left out, with the path, then the question with the
    // count of those created, 2 of the 3 rows.
    QCOMPARE(m_prompter.texts(),
             (QStringList{QStringLiteral("以下患者的分选文件夹已不存在, 未导入:\n李雷 (%1)").arg(gone),
                          QStringLiteral("导入 2 个患者成功! 关闭该图片分选窗口?")}));
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("张晓燕"), QStringLiteral("王五")}));
    QVERIFY(!QFileInfo::exists(getPatientDir(QStringLiteral("李雷"))));
    {
        std::vector<CPatientRecord> found;
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        QCOMPARE(db.searchPatients(QStringLiteral("李雷"), QString(), QString(), QString(), &found, true), 1);
        db.closeDataBase();
        QVERIFY(found.empty());
    }
    // Every group gone: nothing imported, no question.
    removeDir(joinPath(exportDir, QStringLiteral("欧阳医生")));
    m_prompter.clear();
    dlg.m_pushButtonImportPatients->click();
    // One box, the notice. The question would have no created patient to count.
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    QVERIFY(m_prompter.boxes.front().text.startsWith(QStringLiteral("以下患者的分选文件夹已不存在, 未导入:")));
}

// Photographs that cannot be read are collected over the patients of one import and reported
// together, so two patients with bad files do not cause two messages. The patients are still
// created, with the pictures that can be read.
void tst_QRInfoDlg::damagedPhotosOfTheIntakeAreToldOnce()
{
    const QString shoot = m_root.filePath(QStringLiteral("damaged-%1").arg(m_round));
    QVERIFY(IntakeFixture::makeDamaged(shoot));
    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QRInfoDlg dlg(m_window);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    m_prompter.paths = {shoot, exportDir};
    dlg.m_pushButtonImport->click();
    dlg.m_pushButtonExport->click();
    dlg.m_pushButtonStart->click();
    // The sort files every photograph, read whole or not.
    QVERIFY(m_prompter.boxes.empty());
    const QMap<QString, QStringList> groups = IntakeFixture::damagedGroups();
    QStringList expected;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        for (const QString &name : it.value())
            expected << it.key() + QLatin1Char('/') + name;
    expected.sort();
    QStringList found = IntakeFixture::filesUnder(exportDir);
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(tableColumn(dlg.m_tableResult, 1), (QStringList{QStringLiteral("孙二"), QStringLiteral("钱一")}));
    // The copies are dated by their modification time: one day for all, one time point a patient.
    for (const QString &file : expected) {
        QFile copy(joinPath(exportDir, file));
        // setFileTime() needs an open file. ReadWrite keeps the content, whereas WriteOnly would
        // truncate the copies and turn each into an empty file.
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(QDateTime(QDate(2024, 5, 2), QTime(10, 0)), QFileDevice::FileModificationTime));
    }

    m_prompter.clear();
    m_prompter.answers = {false};
    dlg.m_pushButtonImportPatients->click();
    // One notice for the whole intake, one line a cause with the files of both patients (the top row's first),
    // then the question.
    auto copyOf = [&exportDir](const QString &patient, const QString &file) {
        // The message shows paths in the notation of the platform, so the expected text goes
        // through the same conversion.
        return toNativePath(joinPath(joinPath3(exportDir, QStringLiteral("欧阳医生"), patient), file));
    };
    const QString sun = QStringLiteral("孙二");
    const QString qian = QStringLiteral("钱一");
    QCOMPARE(m_prompter.texts(),
             (QStringList{QStringLiteral("读取图片失败, 图片未导入:\n"
                                         "图片不完整: %1, %2\n"
                                         "不是图片文件: %3\n"
                                         "文件为空: %4")
                              .arg(copyOf(sun, QStringLiteral("s-cut.jpg")), copyOf(qian, QStringLiteral("q-cut.jpg")),
                                   copyOf(sun, QStringLiteral("s-notes.jpg")),
                                   copyOf(qian, QStringLiteral("q-empty.jpg"))),
                          QStringLiteral("导入 2 个患者成功! 关闭该图片分选窗口?")}));
    // What reads whole is in each patient's library.
    for (const QString &patient : {sun, qian}) {
        // The time point is the day set on the copies above, 2 May 2024.
        const QString day = joinPath(getPatientImageAlignDir(patient), QStringLiteral("2024-05-02"));
        std::vector<image_file_info> listed;
        readImageLibConfig(day, listed);
        // One picture per patient: the cut, the empty and the non-image files are not in the
        // library.
        QCOMPARE(int(listed.size()), 1);
        QVERIFY(listed[0].src_file_name.endsWith(QStringLiteral("-good.jpg")));
    }
}

// Looks at the main window at the moment each patient is announced, not just at the end: the new
// patient must already be listed and current, and the previous patient's library already off the
// page.
void tst_QRInfoDlg::createdPatientsReachTheListBySignal()
{
    // Another patient loaded, its library on the page.
    CPatientRecord loaded;
    loaded.PatientName = QStringLiteral("赵钱");
    PatientFixture::storePatient(loaded);
    m_list->showAllPatients();
    m_list->selectRow(0);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("赵钱"));
    imageTimeLineCtrl *library = m_window->m_middleWidget.m_functions->m_pageImageLib->m_timeLineCtrl;
    m_window->m_middleWidget.m_functions->m_btnFunction[1]->click();
    // Makes sure that a library was shown before the import; otherwise the later check that it is
    // gone would prove nothing.
    QVERIFY(!library->m_imageLibDir.isEmpty());

    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QRInfoDlg dlg(m_window);
    sortShoot(dlg, exportDir);
    // Created from the top row down.
    const QStringList created = tableColumn(dlg.m_tableResult, 1);
    // With at least two patients, both values of the signal's second argument occur: true for the
    // first one, false afterwards.
    QVERIFY(created.size() >= 2);
    // What the list shows as each patient is said: the main window's connection runs first.
    struct Said
    {
        QString name;
        bool first;
        QString current;
        bool libraryShown;
        int rows;
    };
    std::vector<Said> said;
    // Slots run in the order in which they were connected, so this one sees the list after the
    // main window has dealt with the signal. The values are copied here because the next patient
    // changes them; the checks wait until the click has returned.
    connect(&dlg, &QRInfoDlg::patientCreated, this, [&](const CPatientRecord &record, bool first) {
        CPatientRecord current;
        m_list->getCurrentPatient(current);
        said.push_back({record.PatientName, first, current.PatientName, !library->m_imageLibDir.isEmpty(),
                        m_list->m_listPatients->count()});
    });
    m_prompter.clear();
    m_prompter.answers = {false};
    dlg.m_pushButtonImportPatients->click();
    QCOMPARE(int(said.size()), created.size());
    for (int i = 0; i < created.size(); ++i) {
        QCOMPARE(said[size_t(i)].name, created[i]);
        QCOMPARE(said[size_t(i)].first, i == 0);
        // Current in a list of this import's patients, the pages of the patient loaded before emptied.
        QCOMPARE(said[size_t(i)].current, created[i]);
        // The old entries go with the first patient and one row is added for each: 1, 2, 3 for
        // three groups. A count that started higher would mean that 赵钱 was still listed.
        QCOMPARE(said[size_t(i)].rows, i + 1);
        QVERIFY(!said[size_t(i)].libraryShown);
    }
    QStringList listed = created;
    std::reverse(listed.begin(), listed.end());
    QCOMPARE(listedNames(), listed);
    QCOMPARE(m_list->patientCount(), created.size());
}

// The intake's new rows go in on the disk lane: every write of the database comes from there, and while a
// commit's sync waits the window turns under the busy guard. The rows are those the list shows.
void tst_QRInfoDlg::intakeRowsCommitOnTheLane()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-%1").arg(m_round));
    QVERIFY(makePath(exportDir));
    QRInfoDlg dlg(m_window);
    sortShoot(dlg, exportDir);
    const QStringList created = tableColumn(dlg.m_tableResult, 1);
    QVERIFY(created.size() >= 2);
    // An SQLite connection keeps the VFS it was opened with, so idle connections are closed first.
    // The import then has to open new ones, which go through the gate.
    SqlCipherDriver::closeIdleConnections();
    syncGateVfs gate(g_app->databaseFile());
    bool busyWhileHeld = true;
    m_prompter.clear();
    m_prompter.answers = {false};
    gate.arm();
    // The click does not return while syncs are held, so the timer releases them from the event
    // loop that turns meanwhile. busyWhileHeld starts as true and therefore says something only
    // together with the count of releases checked below.
    syncGateTimer poll(gate, [&] { busyWhileHeld = busyWhileHeld && g_app->isBusy(); });
    dlg.m_pushButtonImportPatients->click();
    poll.stop();
    gate.disarm();
    const int released = poll.released();
    QCOMPARE(gate.syncsHere(), 0);
    QCOMPARE(gate.writesHere(), 0);
    QCOMPARE(gate.writesElsewhere(), 0);
    // At least one held commit for each patient, so three groups need three releases or more. The
    // equality after it shows that the releases and the syncs on the lane are the same ones.
    QVERIFY(released >= created.size());
    QCOMPARE(released, gate.syncsOnLane());
    QVERIFY(busyWhileHeld);
    QStringList listed = created;
    std::reverse(listed.begin(), listed.end());
    QCOMPARE(listedNames(), listed);
    const QString key = QStringLiteral("PRAGMA key='%1';\n").arg(InstallSettings::instance().dbPassphrase);
    bool ok = false;
    QString errors;
    const QString names = runSqlcipherTool(
        g_app->databaseFile(), key + QStringLiteral("SELECT PatientName FROM PatientName ORDER BY PatientID;\n"),
        &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    // Takes the last created.size() lines. Three names have two line breaks, so mid() starts at 2
    // + 1 - 3 = 0; earlier patients would only move the start. Ordered by ID, the rows must stand
    // in the order of the result table, top row first, which is the reverse of the patient list.
    QVERIFY2(names.split(QLatin1Char('\n')).mid(names.count(QLatin1Char('\n')) + 1 - created.size()) == created,
             qPrintable(names));
}

void tst_QRInfoDlg::grabScreen(const QString &dir, const QString &name)
{
    // Gives the window time to finish painting, because the picture is taken from the screen by
    // another process and not from the widget.
    QTest::qWait(800);
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), joinPath(dir, name)});
    QVERIFY(import.waitForFinished(60000));
    QCOMPARE(import.exitCode(), 0);
}

// Pictures of the window for the documentation, on a real X display (Xvfb): run with QT_QPA_PLATFORM=xcb and
// VEXILO_QR_SCREENSHOTS set to the folder that receives them.
void tst_QRInfoDlg::screenshots()
{
    const QString dir = qEnvironmentVariable("VEXILO_QR_SCREENSHOTS");
    // In an ordinary run this is reported as skipped. Another platform plugin has no X root window
    // for the import tool to capture.
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("screenshots are taken only with VEXILO_QR_SCREENSHOTS on an X display");
    storeQRRow(QStringLiteral("韩梅梅"), QStringLiteral("1"), QStringLiteral("欧阳医生"), QStringLiteral("2024-05-01 08:40:11"));
    storeQRRow(QStringLiteral("李雷"), QStringLiteral("0"), QStringLiteral("欧阳医生"), QStringLiteral("2024-05-01 08:52:37"));
    QRInfoDlg dlg(m_window);
    // The whole screen is captured, so the window is placed in its top left corner.
    dlg.move(0, 0);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_comboDoctor->setEditText(QStringLiteral("欧阳医生"));
    dlg.m_comboPhotographer->setEditText(QStringLiteral("小王"));
    dlg.m_lineEditComments->setText(QStringLiteral("初诊"));
    dlg.m_dateEditPatientBirth->setDate(QDate(1999, 3, 7));
    dlg.m_editPatientID->setText(QStringLiteral("HX-0815"));
    dlg.m_editPatientName->setText(QStringLiteral("张晓燕"));
    dlg.m_pushButtonRecord->click();
    dlg.m_editPatientName->setText(QString());
    dlg.m_editPatientID->setText(QString());
    dlg.m_dateEditPatientBirth->setDate(QDate());
    dlg.m_radioMale->click();
    dlg.m_radioFemale->click();
    dlg.m_editPatientID->setText(QStringLiteral("HX-0815"));
    dlg.m_dateEditPatientBirth->setDate(QDate(1999, 3, 7));
    dlg.m_editPatientName->setText(QStringLiteral("张晓燕"));
    grabScreen(dir, QStringLiteral("qrcode-window.png"));

    const QString exportDir = m_root.filePath(QStringLiteral("export-shots"));
    QVERIFY(makePath(exportDir));
    sortShoot(dlg, exportDir);
    // Answering "no" leaves the window with its results on the screen for the next picture.
    m_prompter.answers = {false};
    dlg.m_pushButtonImportPatients->click();
    grabScreen(dir, QStringLiteral("qrcode-intake-result.png"));
    // Uncovers the main window, where the first patient's library is then opened for the last
    // picture.
    dlg.hide();
    m_window->m_middleWidget.m_patientList->selectRow(0);
    m_window->m_middleWidget.m_functions->m_btnFunction[1]->click();
    grabScreen(dir, QStringLiteral("qrcode-intake-patients.png"));
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_QRInfoDlg>(argc, argv);
}

#include "tst_qrinfodlg.moc"
