// Tests of the SQLite C wrapper DataBaseHelper on an in-memory database.
#include "patients/databasehelper.h"

#include "common/teststartup.h"

#include <QtTest>

// Checks the wrapper on a separate in-memory SQLite database per test, so the slots share nothing
// and can run in any order. Results come back by two routes: getTable() holds a whole result
// addressed by cell until freeTable(), while selectData() leaves a statement that nextBlob() steps
// through until it returns null.
class tst_DataBaseHelper : public QObject
{
    Q_OBJECT

private slots:
    void tableAndCells();
    void blobs();
    void errorsAndClosedHandle();
};

void tst_DataBaseHelper::tableAndCells()
{
    DataBaseHelper db;
    QCOMPARE(db.getRowCount(), 0);
    QVERIFY(db.openDB(":memory:"));
    QVERIFY(db.execSQL("CREATE TABLE t (a text, b integer); INSERT INTO t VALUES ('x', 1), ('y', NULL);"));
    QVERIFY(db.getTable("SELECT a, b FROM t ORDER BY a"));
    QCOMPARE(db.getRowCount(), 2);
    QCOMPARE(db.getColCount(), 2);
    // Cells count from the header row: with two columns, cell 0 is the name "a" and cell 2 the
    // first value, which getValue() addresses as row 0, column 0.
    QCOMPARE(db.getCell(0), std::string("a"));
    QCOMPARE(db.getCell(2), std::string("x"));
    QCOMPARE(db.getValue(0, 1), std::string("1"));
    QCOMPARE(db.getValue(1, 0), std::string("y"));
    // NULL, a row past the end and a cell past the end all read as an empty string.
    QCOMPARE(db.getValue(1, 1), std::string());
    QCOMPARE(db.getValue(2, 0), std::string());
    QCOMPARE(db.getCell(99), std::string());
    db.freeTable();
    QCOMPARE(db.getRowCount(), 0);
    QCOMPARE(db.getColCount(), 0);
    db.closeDB();
}

void tst_DataBaseHelper::blobs()
{
    DataBaseHelper db;
    QVERIFY(db.openDB(":memory:"));
    QVERIFY(db.execSQL("CREATE TABLE b (id integer, data blob)"));
    // The explicit length keeps the leading zero byte, where a C string would end.
    const QByteArray bytes("\x00\x01\x02zz", 5);
    QVERIFY(db.execBlobSQL("INSERT INTO b VALUES (1, ?)", bytes.constData(), bytes.size()));
    QVERIFY(db.execBlobSQL("INSERT INTO b VALUES (2, ?)", "abc", 3));
    QVERIFY(db.selectData("b", "data", "id = 1"));
    int len = 0;
    const void *p = db.nextBlob(&len);
    QVERIFY(p);
    QCOMPARE(QByteArray(static_cast<const char *>(p), len), bytes);
    QVERIFY(!db.nextBlob());
    // A null condition selects both rows.
    QVERIFY(db.selectData("b", "data", nullptr));
    QVERIFY(db.nextBlob());
    QVERIFY(db.nextBlob());
    QVERIFY(!db.nextBlob());
    db.finalizeStmt();
}

void tst_DataBaseHelper::errorsAndClosedHandle()
{
    DataBaseHelper db;
    QVERIFY(!db.execSQL("SELECT 1"));
    QVERIFY(db.openDB(":memory:"));
    QVERIFY(!db.execSQL("SELECT * FROM missing"));
    QVERIFY(QString::fromStdString(db.getLastError()).contains(QLatin1String("no such table")));
    QVERIFY(!db.getTable("SELEC"));
    QVERIFY(!db.selectData("missing", "*", nullptr));
    // Longer text is cut to 1023 characters.
    db.setLastError(std::string(5000, 'e'));
    QCOMPARE(db.getLastError().size(), size_t(1023));
}

VEXILO_TEST_GUILESS_MAIN(tst_DataBaseHelper)
#include "tst_databasehelper.moc"
