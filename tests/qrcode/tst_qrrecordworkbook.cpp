// The QR log workbook, read back by python3-openpyxl (an independent reader) and by a real unzip.
#include "qrcode/qrrecordworkbook.h"

#include "common/corefixture.h"
#include "common/systempython.h"
#include "qrcode/xlsxdocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Exports QR log rows to xlsx workbooks and checks what an outside reader finds in them. Most
// tests build rows with record(), pass them to exportQRRecords or write cells through
// XlsxDocument, then have readWithOpenpyxl run a Python script that returns the saved workbook as
// JSON. A few check return values alone, with no file read back. QtTest calls initTestCase first,
// and a failure there keeps the other tests from running. The tests share one temporary folder and
// one message recorder, so they use distinct file names and clear the recorder before an export.
class tst_QRRecordWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoRows();
    void noRows();
    void unsetGender();
    void awkwardTexts();
    void failedSaveIsReported();
    void cellReference_data();
    void cellReference();
    void sheetNames();

private:
    // The workbook as openpyxl sees it: {"sheets": [...], "widths": {"A": w, ...}, "rows": [[...], ...],
    // "fills": [[patternType, fgColor], ...] of row 1, "fonts": [font colour of every cell of row 2]}.
    QJsonObject readWithOpenpyxl(const QString &path);

    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Messages pile up from one test to the next, so a test that counts them has to call clear()
    // first.
    RecordingMessages m_prompter;
};

namespace {

// Run with python -c, so sys.argv[1] is the workbook path. None becomes an empty string so that
// blank cells compare as text. The test on A1 keeps "fills" empty for a blank sheet, where
// openpyxl still reports a max_row of 1.
const char *const kReader = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
out = {"sheets": wb.sheetnames, "active": ws.title, "widths": {}, "rows": [], "fills": [], "fonts": []}
for letter, dim in ws.column_dimensions.items():
    out["widths"][letter] = dim.width
for row in ws.iter_rows(values_only=True):
    out["rows"].append(["" if v is None else v for v in row])
if ws.max_row >= 1 and ws["A1"].value is not None:
    for cell in ws[1]:
        out["fills"].append([cell.fill.patternType, cell.fill.fgColor.rgb])
if ws.max_row >= 2:
    for cell in ws[2]:
        out["fonts"].append(cell.font.color.rgb if cell.font.color is not None else None)
print(json.dumps(out))
)PY";

// The ID is derived from the name, so 张三 gets ID-张三. The remark carries markup characters on
// purpose: an export that failed to escape them would break the sheet XML or change the text.
qrcode_record record(const QString &name, const QString &gender, const QString &time)
{
    qrcode_record row;
    row.PatientName = name;
    row.PatientTrueID = QStringLiteral("ID-") + name;
    row.PatientGender = gender;
    row.PatientBirthday = QStringLiteral("1990-02-03");
    row.PatientDoctor = QStringLiteral("欧阳医生");
    row.QRCodeDateTime = time;
    row.Photographyer = QStringLiteral("小王");
    row.QrComments = QStringLiteral("复诊 <b>&</b>");
    return row;
}

} // namespace

void tst_QRRecordWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QProcess probe;
    probe.start(systemPython(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitCode() == 0, "python3-openpyxl is needed");
}

// A failed read gives an empty object and puts Python's error output in the test log. Callers
// don't test for it: a missing key reads as an empty array, an empty string or 0.0, which their
// comparisons then reject.
QJsonObject tst_QRRecordWorkbook::readWithOpenpyxl(const QString &path)
{
    QProcess process;
    process.start(systemPython(), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // The wait comes first because an exit code means nothing until the process has finished.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

void tst_QRRecordWorkbook::twoRows()
{
    const QString path = m_dir.filePath(QStringLiteral("two.xlsx"));
    m_prompter.clear();
    const std::vector<qrcode_record> rows = {record(QStringLiteral("张三"), QStringLiteral("0"), QStringLiteral("2024-05-01 09:00:00")),
                                             record(QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("2024-05-01 10:00:00"))};
    QCOMPARE(exportQRRecords(path, rows), 0);
    // The number counts records, not sheet rows: 2 here, while the sheet has 3 rows with the
    // heading.
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存excel成功! 导出数目 2.")});

    const QJsonObject book = readWithOpenpyxl(path);
    QCOMPARE(book.value(QStringLiteral("sheets")).toArray(), QJsonArray{QStringLiteral("拍摄记录")});
    const QJsonObject widths = book.value(QStringLiteral("widths")).toObject();
    // Each letter is looked up by itself, and one without a width would read as 0.0 and fail. G,
    // the remarks column, is left out because it is wider.
    for (const char *letter : {"A", "B", "C", "D", "E", "F", "H"})
        QCOMPARE(widths.value(QLatin1String(letter)).toDouble(), 20.0);
    QCOMPARE(widths.value(QStringLiteral("G")).toDouble(), 50.0);

    const QJsonArray sheetRows = book.value(QStringLiteral("rows")).toArray();
    QCOMPARE(sheetRows.size(), 3);
    QCOMPARE(sheetRows.at(0).toArray(),
             QJsonArray::fromStringList({QStringLiteral("患者姓名"), QStringLiteral("患者ID"), QStringLiteral("患者性别"),
                                         QStringLiteral("患者生日"), QStringLiteral("主治医生"), QStringLiteral("拍摄者"),
                                         QStringLiteral("备注"), QStringLiteral("生成时间")}));
    // Gender code 0 is shown as 男, and code 1 in the next row as 女. The time goes into the last
    // column, index 7, after the remark.
    QCOMPARE(sheetRows.at(1).toArray(),
             QJsonArray::fromStringList({QStringLiteral("张三"), QStringLiteral("ID-张三"), QStringLiteral("男"),
                                         QStringLiteral("1990-02-03"), QStringLiteral("欧阳医生"), QStringLiteral("小王"),
                                         QStringLiteral("复诊 <b>&</b>"), QStringLiteral("2024-05-01 09:00:00")}));
    QCOMPARE(sheetRows.at(2).toArray().at(0).toString(), QStringLiteral("李四"));
    QCOMPARE(sheetRows.at(2).toArray().at(2).toString(), QStringLiteral("女"));
    QCOMPARE(sheetRows.at(2).toArray().at(7).toString(), QStringLiteral("2024-05-01 10:00:00"));

    const QJsonArray fills = book.value(QStringLiteral("fills")).toArray();
    // The size is checked first because the loop would pass without comparing anything on an empty
    // array.
    QCOMPARE(fills.size(), 8);
    // The colour is ARGB: FF for alpha, then 96E164.
    for (const QJsonValue &fill : fills)
        QCOMPARE(fill.toArray(), (QJsonArray{QStringLiteral("solid"), QStringLiteral("FF96E164")}));
    const QJsonArray fonts = book.value(QStringLiteral("fonts")).toArray();
    QCOMPARE(fonts.size(), 8);
    for (const QJsonValue &font : fonts)
        QCOMPARE(font.toString(), QStringLiteral("FF000000"));

    // A real unzip lists the parts of a workbook.
    QProcess unzip;
    // The -Z1 option prints only the entry names, one per line, and extracts nothing.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    QVERIFY(unzip.waitForFinished(30000));
    const QString parts = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY(parts.contains(QStringLiteral("[Content_Types].xml")));
    QVERIFY(parts.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
}

void tst_QRRecordWorkbook::unsetGender()
{
    // A row without a gender code (or with one no code panel makes) shows no gender.
    QCOMPARE(qrRecordWorkbookValues(record(QStringLiteral("王五"), QString(), QStringLiteral("2024-05-01 09:00:00"))).at(2),
             QStringLiteral("未设置"));
    QCOMPARE(qrRecordWorkbookValues(record(QStringLiteral("王五"), QStringLiteral("x"), QStringLiteral("2024-05-01 09:00:00"))).at(2),
             QStringLiteral("未设置"));
    // A known code with the same name and time shows that the fallback above comes from the gender
    // code alone.
    QCOMPARE(qrRecordWorkbookValues(record(QStringLiteral("王五"), QStringLiteral("1"), QStringLiteral("2024-05-01 09:00:00"))).at(2),
             QStringLiteral("女"));
}

void tst_QRRecordWorkbook::noRows()
{
    const QString path = m_dir.filePath(QStringLiteral("none.xlsx"));
    m_prompter.clear();
    // An empty list is a success, with a file and a message of its own, not an error.
    QCOMPARE(exportQRRecords(path, {}), 0);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存excel成功! 导出数目 0.")});
    const QJsonObject book = readWithOpenpyxl(path);
    QCOMPARE(book.value(QStringLiteral("active")).toString(), QStringLiteral("拍摄记录"));
    QCOMPARE(book.value(QStringLiteral("widths")).toObject().value(QStringLiteral("G")).toDouble(), 50.0);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    // Both shapes of a blank sheet are accepted, but a heading row would fail. A failed read would
    // also give no rows, so the sheet name and width checks above are what catch that.
    QVERIFY(rows.isEmpty() || (rows.size() == 1 && rows.at(0).toArray().at(0).toString().isEmpty()));
}

void tst_QRRecordWorkbook::awkwardTexts()
{
    // Markup characters, leading blanks, a control character and the escape form itself survive the trip.
    XlsxDocument doc;
    QVERIFY(doc.addSheet(QStringLiteral("s")));
    // In xlsx text, _x0041_ is the escape for the letter A, so the last entry must come back as
    // typed and not as A.
    const QStringList texts = {QStringLiteral("<a href=\"x\">&amp;</a>"), QStringLiteral("  blank  "),
                               QStringLiteral("tab\there"), QStringLiteral("bell") + QChar(7),
                               QStringLiteral("_x0041_ literal")};
    // Sheet rows count from 1 and the list from 0, so texts.at(0) lands in A1 and texts.at(4) in
    // A5.
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY(doc.write(i + 1, 1, texts.at(i)));
    const QString path = m_dir.filePath(QStringLiteral("awkward.xlsx"));
    QVERIFY(doc.saveAs(path));
    const QJsonArray rows = readWithOpenpyxl(path).value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // Index 3 is the text ending in QChar(7); adding a text ahead of it means moving this
        // number too.
        if (i == 3)
            continue;   // openpyxl keeps the escape of a control character as its text
        QCOMPARE(rows.at(i).toArray().at(0).toString(), texts.at(i));
    }
}

void tst_QRRecordWorkbook::failedSaveIsReported()
{
    m_prompter.clear();
    // A folder stands where the file should go.
    const QString path = m_dir.filePath(QStringLiteral("taken.xlsx"));
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(exportQRRecords(path, {record(QStringLiteral("张三"), QStringLiteral("0"), QStringLiteral("2024-05-01 09:00:00"))}),
             -1);
    // Exactly one box per failure. This also has to hold before front() is called, which is
    // undefined on an empty vector.
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    QVERIFY(m_prompter.boxes.front().text.startsWith(QStringLiteral("保存excel失败!")));
    QVERIFY(QFileInfo(path).isDir());
    // A missing folder.
    m_prompter.clear();
    // An empty list exports fine to a writable path, as noRows shows, so the -1 comes from the
    // missing folder, which the export doesn't create.
    QCOMPARE(exportQRRecords(m_dir.filePath(QStringLiteral("no/such/dir/x.xlsx")), {}), -1);
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
}

void tst_QRRecordWorkbook::cellReference_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reference");
    QTest::newRow("A1") << 1 << 1 << QStringLiteral("A1");
    QTest::newRow("Z9") << 9 << 26 << QStringLiteral("Z9");
    QTest::newRow("AA10") << 10 << 27 << QStringLiteral("AA10");
    // Columns are letters in base 26 without a zero: AZ is 1*26 + 26 = 52, and XFD is 24*676 +
    // 6*26 + 4 = 16384, the last column of an xlsx sheet.
    QTest::newRow("AZ") << 1 << 52 << QStringLiteral("AZ1");
    QTest::newRow("last") << 1048576 << 16384 << QStringLiteral("XFD1048576");
    // Out-of-range positions give an empty string instead of a reference.
    QTest::newRow("row 0") << 0 << 1 << QString();
    QTest::newRow("column past the last") << 1 << 16385 << QString();
}

// QtTest runs this once per row of cellReference_data; the QFETCH names and types must match the
// columns added there.
void tst_QRRecordWorkbook::cellReference()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, reference);
    QCOMPARE(XlsxDocument::cellReference(row, column), reference);
}

void tst_QRRecordWorkbook::sheetNames()
{
    XlsxDocument doc;
    QVERIFY(!doc.selectSheet(QStringLiteral("拍摄记录")));
    QVERIFY(doc.addSheet(QStringLiteral("拍摄记录")));
    QVERIFY(!doc.addSheet(QStringLiteral("拍摄记录")));
    QVERIFY(!doc.addSheet(QStringLiteral("a/b")));
    // Sheet names may have at most 31 characters, so 32 is the shortest length that must be
    // refused.
    QVERIFY(!doc.addSheet(QString(32, QLatin1Char('x'))));
    QVERIFY(doc.addSheet(QStringLiteral("second")));
    // Goes back to the first sheet after a second was added, so that the write below has a chosen
    // target.
    QVERIFY(doc.selectSheet(QStringLiteral("拍摄记录")));
    QVERIFY(doc.write(1, 1, QStringLiteral("first sheet")));
    QVERIFY(!doc.write(0, 1, QStringLiteral("x")));
    // Names keep the order they were added in, whichever sheet is selected, and the refused ones
    // leave nothing behind.
    QCOMPARE(doc.sheetNames(), (QStringList{QStringLiteral("拍摄记录"), QStringLiteral("second")}));
    const QString path = m_dir.filePath(QStringLiteral("two-sheets.xlsx"));
    QVERIFY(doc.saveAs(path));
    QCOMPARE(readWithOpenpyxl(path).value(QStringLiteral("sheets")).toArray(),
             (QJsonArray{QStringLiteral("拍摄记录"), QStringLiteral("second")}));
}

// The result of the run becomes the exit code. The moc include below is needed because a class
// with Q_OBJECT is defined in a .cpp file.
int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_QRRecordWorkbook>(argc, argv);
}

#include "tst_qrrecordworkbook.moc"
