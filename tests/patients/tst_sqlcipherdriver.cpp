// Tests of the "SQLITECIPHER" Qt SQL driver on real encrypted files, checked against the sqlcipher tool.
#include "patients/sqlcipherdriver.h"

#include "common/sqlciphertool.h"
#include "common/teststartup.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// The first option names the cipher scheme and the second asks for the REGEXP function. openDb()
// uses both by default; tests that leave out the second check that REGEXP is then missing, or that
// an idle connection made with it is not handed over.
const char *const kOptions = "QSQLITE_USE_CIPHER=sqlcipher; QSQLITE_ENABLE_REGEXP";
// Shared by the driver and the tool, so a file written by one can be opened by the other. It holds
// no single quote, which keyScript() relies on.
const char *const kPass = "k3y-Of-16-chars!";

// Gives the opening line of a tool script. It has to come before any statement that reads the
// file, because SQLCipher needs the key for the first page. The passphrase is placed between the
// single quotes as it stands, so callers pass one without a quote in it.
QString keyScript(const QString &pass)
{
    return QStringLiteral("PRAGMA key='%1';\n").arg(pass);
}

// A temporary table lives in its connection only: whether a connection sees it tells the sqlite3 connection
// that made it from another one, whatever addresses the allocator hands out.
bool markConnection(const QSqlDatabase &db)
{
    // Creating the table fails if it is already there, so a connection can be marked once. The
    // result tells the caller whether the mark was set.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("CREATE TEMP TABLE connection_marker (v int)"));
}

// Looks up the table made by markConnection() in the schema of temporary objects, which SQLite
// keeps per connection. A count query yields a row even when nothing matches, so an unmarked
// connection gives 0 and false; a query that fails gives false as well.
bool seesMarker(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE name = 'connection_marker'"))
        && q.next() && q.value(0).toInt() == 1;
}

// One behaviour seen through Qt's SQL classes, written as text so two drivers' answers compare as a whole.
// dir: a folder of the run's own for further files.
using SqlProbe = std::function<QString(QSqlDatabase &db, const QString &dir)>;

// Runs the statements in order and stops at the first that fails, leaving the earlier ones in
// effect. An empty result means success; otherwise the text names the statement and its error, so
// a probe can return it as its answer and the comparison then shows the cause.
QString runAll(QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery q(db);
    for (const QString &sql : statements) {
        if (!q.exec(sql))
            return QStringLiteral("failed: ") + sql + QStringLiteral(": ") + q.lastError().text();
    }
    return QString();
}

// Turns a column or value type into text for a probe's answer. An untyped column gets a visible
// word, so it can't be mistaken for a missing entry in the joined list.
QString typeName(QVariant::Type type)
{
    return type == QVariant::Invalid ? QStringLiteral("Invalid") : QString::fromLatin1(QVariant::typeToName(type));
}

} // namespace

// QTest data columns store their values in QVariant, which needs the type declared here before
// addColumn() and QFETCH can use it. The macro specializes a Qt template and therefore stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(SqlProbe)

class tst_SqlCipherDriver : public QObject
{
    Q_OBJECT

private:
    // The defaults let a test open a file the common way with just its path; tests about keys or
    // options replace one of them.
    QSqlDatabase openDb(const QString &file, const QString &pass = QString::fromLatin1(kPass),
                        const QString &options = QString::fromLatin1(kOptions));
    // Path for the running test function or data row, chosen by init(). The file itself does not
    // exist until the test creates it, which the refusal tests depend on.
    QString m_dbFile;
    // One folder serves the whole run, so files of different tests must not share a name. Qt
    // removes it together with the test object.
    QTemporaryDir m_dir;
    // Counts the calls of openDb() and is not reset between tests. Connection names, file names
    // from init() and some passphrases are built from it to keep them apart.
    int m_connections = 0;
    // Connections that cleanup() still has to close and remove. A test that calls addDatabase()
    // itself must add its name here.
    QStringList m_names;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void driverIsRegistered();
    void roundTrip_data();
    void roundTrip();
    void namedAndRepeatedPlaceholders();
    void nullAndEmptyTextStayApart();
    void integersAndBlobs();
    void transactionCommitAndRollback();
    void lastInsertIdAndRowsAffected();
    void wrongPassphraseFailsOpen();
    void emptyPassphraseRefused();
    void unknownCipherSchemeRefused();
    void cliReadsDriverFile();
    void driverReadsCliFile();
    void fileIsEncrypted();
    void regexpFunction_data();
    void regexpFunction();
    void invalidRegexpIsAnError();
    void scrollableAndForwardOnly();
    void errorsCarryCodes();
    void multipleStatementsRefused();
    void tablesRecordAndPrimaryIndex();
    void closeWithLiveQuery();
    void rawKeyMatchesPassphrase_data();
    void rawKeyMatchesPassphrase();
    void rawKeyOfKnownVectors_data();
    void rawKeyOfKnownVectors();
    void newFileKeyDerivedOnce();
    void columnTextsReadBackExactly();
    void closedConnectionIsReused();
    void idleConnectionNotTakenAfterChange_data();
    void idleConnectionNotTakenAfterChange();
    void openTransactionIsNotKept();
    void behavesAsQSqlite_data();
    void behavesAsQSqlite();
    void attachWithKey();
};

// Registers a new connection under a name of its own and tries to open it. A failure is not
// reported here: the handle comes back either way, and the caller looks at isOpen() and
// lastError(). Two calls for the same file give two Qt connections, which is how the tests on
// reuse tell a reopened file from a handle they already hold.
QSqlDatabase tst_SqlCipherDriver::openDb(const QString &file, const QString &pass, const QString &options)
{
    const QString name = QStringLiteral("c%1").arg(++m_connections);
    // Noted before the connection is made, so cleanup() also removes it when opening fails.
    m_names << name;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("SQLITECIPHER"), name);
    db.setDatabaseName(file);
    db.setPassword(pass);
    db.setConnectOptions(options);
    db.open();
    return db;
}

void tst_SqlCipherDriver::initTestCase()
{
    // Has to run before the first addDatabase() with this driver name, or Qt would find no such
    // driver. QTest calls this slot once, ahead of the others, and runs no tests if the check
    // below fails.
    registerSqlCipherDriver();
    QVERIFY(m_dir.isValid());
}

void tst_SqlCipherDriver::init()
{
    // The counter goes after the extension and tells data rows of one function apart. In a full
    // run driverIsRegistered gets "driverIsRegistered.db0" and opens one connection, so the first
    // roundTrip row gets "roundTrip.db1" and the second, after one more openDb(), "roundTrip.db2".
    m_dbFile = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()) + QString::number(m_connections));
}

// QTest calls this after each test function and data row, also when a failed check made the test
// return early. Connections a test left open are therefore closed here and do not reach the next
// one.
void tst_SqlCipherDriver::cleanup()
{
    for (const QString &name : qAsConst(m_names)) {
        {
            // The handle lives in a block of its own because removeDatabase() requires that no
            // QSqlDatabase object still refers to the connection. Passing false fetches it without
            // opening it again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    m_names.clear();
}

void tst_SqlCipherDriver::driverIsRegistered()
{
    QVERIFY(QSqlDatabase::drivers().contains(QStringLiteral("SQLITECIPHER")));
    QSqlDatabase db = openDb(m_dbFile);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Qt's classes consult these flags before they use a capability: without Transactions, for
    // instance, transaction() returns false without starting anything.
    QVERIFY(db.driver()->hasFeature(QSqlDriver::PreparedQueries));
    QVERIFY(db.driver()->hasFeature(QSqlDriver::Transactions));
    QVERIFY(db.driver()->hasFeature(QSqlDriver::LastInsertId));
}

void tst_SqlCipherDriver::roundTrip_data()
{
    // Each text is both stored and searched for. The quotes and the placeholder-like row must pass
    // through binding as plain data; the emoji lies outside the basic plane, so it takes two
    // UTF-16 units in QString and four bytes in UTF-8.
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << QStringLiteral("Hello world");
    QTest::newRow("chinese") << QStringLiteral("张三丰 正畸 患者");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"x\"; DROP TABLE t; --");
    QTest::newRow("placeholder-like") << QStringLiteral("? :name ?1");
    QTest::newRow("emoji") << QStringLiteral("牙齿 \U0001F600");
    // 5000 characters of three UTF-8 bytes each make 15000 bytes, far more than one 1024-byte
    // page, so the value has to spill over several pages.
    QTest::newRow("long") << QString(5000, QChar(0x4E2D));
}

void tst_SqlCipherDriver::roundTrip()
{
    QFETCH(QString, text);
    QSqlDatabase db = openDb(m_dbFile);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, v text)")));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)")));
    q.addBindValue(text);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    QSqlQuery s(db);
    // Searching with the bound text proves that the stored value equals it inside SQLite too. A
    // conversion error that happened the same way on writing and reading would slip past the
    // comparison below only if it also matched here.
    QVERIFY(s.prepare(QStringLiteral("SELECT v FROM t WHERE v = ?")));
    s.addBindValue(text);
    QVERIFY(s.exec());
    QVERIFY(s.next());
    QCOMPARE(s.value(0).toString(), text);
    QVERIFY(!s.next());
}

void tst_SqlCipherDriver::namedAndRepeatedPlaceholders()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (a text, b text, c integer)")));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (a, b, c) VALUES (:a, :b, :c)")));
    // Bound in another order than the statement names them, so the values have to be assigned by
    // name and not by position.
    q.bindValue(QStringLiteral(":c"), 7);
    q.bindValue(QStringLiteral(":a"), QStringLiteral("甲"));
    q.bindValue(QStringLiteral(":b"), QStringLiteral("乙"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Re-executing the same prepared statement with new values.
    q.bindValue(QStringLiteral(":a"), QStringLiteral("x"));
    q.bindValue(QStringLiteral(":b"), QStringLiteral("y"));
    q.bindValue(QStringLiteral(":c"), 8);
    QVERIFY(q.exec());

    QSqlQuery s(db);
    // One name stands in two places and is bound once. The first row matches through b, not a, so
    // it is found only if the second occurrence received the value as well; the row holding x and
    // y stays out.
    QVERIFY(s.prepare(QStringLiteral("SELECT a, b, c FROM t WHERE a = :v OR b = :v ORDER BY c")));
    s.bindValue(QStringLiteral(":v"), QStringLiteral("乙"));
    QVERIFY2(s.exec(), qPrintable(s.lastError().text()));
    QVERIFY(s.next());
    QCOMPARE(s.value(0).toString(), QStringLiteral("甲"));
    QCOMPARE(s.value(1).toString(), QStringLiteral("乙"));
    QCOMPARE(s.value(2).toLongLong(), 7LL);
    QVERIFY(!s.next());
}

void tst_SqlCipherDriver::nullAndEmptyTextStayApart()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id integer, v text)")));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?)")));
    q.addBindValue(1);
    // A QVariant that has a type but no value is how Qt passes NULL; the empty string bound for
    // the second row has a value.
    q.addBindValue(QVariant(QVariant::String));
    QVERIFY(q.exec());
    // After an exec() positional binding starts again at the first placeholder, so the prepared
    // statement takes the next row without another prepare().
    q.addBindValue(2);
    q.addBindValue(QStringLiteral(""));
    QVERIFY(q.exec());

    // Asked in SQL first, so that the two rows are known to differ in the file and not just in
    // what Qt returns.
    QVERIFY(q.exec(QStringLiteral("SELECT id FROM t WHERE v IS NULL")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(!q.next());
    QVERIFY(q.exec(QStringLiteral("SELECT id FROM t WHERE v = ''")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QVERIFY(!q.next());

    QVERIFY(q.exec(QStringLiteral("SELECT v FROM t ORDER BY id")));
    QVERIFY(q.next());
    QVERIFY(q.isNull(0));
    QVERIFY(q.value(0).isNull());
    QVERIFY(q.next());
    // The comparison at the end can't tell the two cases apart, because a null QString equals an
    // empty one. These three checks do: the column, the variant and the string must each be
    // non-null.
    QVERIFY(!q.isNull(0));
    QVERIFY(!q.value(0).isNull());
    QVERIFY(!q.value(0).toString().isNull());
    QCOMPARE(q.value(0).toString(), QString());
}

void tst_SqlCipherDriver::integersAndBlobs()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (n integer, d real, b blob)")));
    // The length is given because the data starts with a zero byte and has another inside; taken
    // as a C string it would be empty.
    const QByteArray blob("\x00\x01\xff zero\x00tail", 12);
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)")));
    // This is 2^53 + 1, which a double can't hold: it would come back as 9007199254740992. The
    // check thus fails if integers pass through floating point on the way in or out.
    q.addBindValue(qint64(9007199254740993LL));
    q.addBindValue(2.5);
    q.addBindValue(blob);
    QVERIFY(q.exec());
    QVERIFY(q.exec(QStringLiteral("SELECT n, d, b FROM t")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 9007199254740993LL);
    QCOMPARE(q.value(1).toDouble(), 2.5);
    QCOMPARE(q.value(2).toByteArray(), blob);
}

void tst_SqlCipherDriver::transactionCommitAndRollback()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('kept')")));
    QVERIFY(db.commit());
    QVERIFY(db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('dropped')")));
    QVERIFY(db.rollback());
    // A commit without a transaction is an error, not a silent success.
    QVERIFY(!db.commit());
    QCOMPARE(db.lastError().type(), QSqlError::TransactionError);
    // Closed before the tool looks, so the answer comes from the file and not from anything this
    // connection still holds.
    db.close();

    bool ok = false;
    // An independent reader confirms both outcomes at once: the committed row is in the file and
    // the rolled back one is not.
    const QString out = runSqlcipherTool(m_dbFile, keyScript(QString::fromLatin1(kPass)) + "SELECT v FROM t;\n", &ok);
    QVERIFY(ok);
    QCOMPARE(out, QStringLiteral("kept"));
}

void tst_SqlCipherDriver::lastInsertIdAndRowsAffected()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, v text)")));
    // The statement is prepared anew in each turn, and ids of a fresh AUTOINCREMENT table run from
    // 1, so the loop counter is the id to expect.
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)")));
        q.addBindValue(QString::number(i));
        QVERIFY(q.exec());
        QCOMPARE(q.lastInsertId().toLongLong(), qlonglong(i));
        QCOMPARE(q.numRowsAffected(), 1);
    }
    // Ids 2 and 3 match, which gives the count of two checked next; the figure must not be left
    // over from the last insert.
    QVERIFY(q.exec(QStringLiteral("UPDATE t SET v = 'x' WHERE id >= 2")));
    QCOMPARE(q.numRowsAffected(), 2);
}

void tst_SqlCipherDriver::wrongPassphraseFailsOpen()
{
    {
        QSqlDatabase db = openDb(m_dbFile);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('secret')")));
        // The file has to be complete before it is opened with another key. The block also ends
        // the query and the handle.
        db.close();
    }
    // SQLCipher does not notice a wrong key when it is set; the first page read simply fails to
    // decode. The driver therefore has to read something during open() for the error to appear
    // here and not at the first query.
    QSqlDatabase wrong = openDb(m_dbFile, QStringLiteral("another-passwd!!"));
    QVERIFY(!wrong.isOpen());
    QVERIFY(wrong.isOpenError());
    QCOMPARE(wrong.lastError().type(), QSqlError::ConnectionError);
    // Both sides of the message matter: the native code and SQLite's own words stay available to
    // callers, while the full text also names the likely cause for the user.
    QCOMPARE(wrong.lastError().nativeErrorCode(), QStringLiteral("26")); // SQLITE_NOTADB
    QVERIFY2(wrong.lastError().databaseText().contains(QLatin1String("not a database")),
             qPrintable(wrong.lastError().text()));
    QVERIFY(wrong.lastError().text().contains(QLatin1String("wrong passphrase")));

    // The right passphrase still opens it: the failed attempt changed nothing.
    QSqlDatabase right = openDb(m_dbFile);
    QVERIFY(right.isOpen());
    QSqlQuery q(right);
    QVERIFY(q.exec(QStringLiteral("SELECT v FROM t")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("secret"));
}

void tst_SqlCipherDriver::emptyPassphraseRefused()
{
    // With no passphrase SQLCipher would create an ordinary unencrypted database. The open must
    // fail before SQLite touches the disk, hence the check that no file appeared.
    QSqlDatabase db = openDb(m_dbFile, QString());
    QVERIFY(!db.isOpen());
    QVERIFY(db.isOpenError());
    QVERIFY(db.lastError().text().contains(QLatin1String("passphrase")));
    QVERIFY(!QFile::exists(m_dbFile));
}

void tst_SqlCipherDriver::unknownCipherSchemeRefused()
{
    // As with a missing passphrase, the refusal has to come before the file is created, so an
    // option the driver can't honour leaves nothing behind.
    QSqlDatabase db = openDb(m_dbFile, QString::fromLatin1(kPass), QStringLiteral("QSQLITE_USE_CIPHER=rc4"));
    QVERIFY(!db.isOpen());
    QVERIFY(!QFile::exists(m_dbFile));
}

void tst_SqlCipherDriver::cliReadsDriverFile()
{
    {
        QSqlDatabase db = openDb(m_dbFile);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE AppConfigure (PID integer PRIMARY KEY AUTOINCREMENT, "
                                      "DBVersion integer NOT NULL, BackupPeriod integer)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE n (v text)")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (?, ?)")));
        q.addBindValue(3);
        q.addBindValue(1);
        QVERIFY(q.exec());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO n VALUES (?)")));
        q.addBindValue(QStringLiteral("李四"));
        QVERIFY(q.exec());
        db.close();
    }
    bool ok = false;
    QString errors;
    // The parameters spelled out, so the check does not rest on the tool's defaults being the driver's.
    const QString pinned = QStringLiteral("PRAGMA kdf_iter = 64000;\nPRAGMA fast_kdf_iter = 2;\n"
                                          "PRAGMA cipher_use_hmac = ON;\nPRAGMA cipher_hmac_pgno = le;\n"
                                          "PRAGMA cipher_hmac_salt_mask = \"x'3a'\";\nPRAGMA cipher_page_size = 1024;\n");
    // The tool prints one line per row and puts a bar between columns, so the values 3 and 1 read
    // "3|1", and the text from the second table follows on its own line.
    QString out = runSqlcipherTool(m_dbFile, keyScript(QString::fromLatin1(kPass)) + pinned
                                       + "SELECT DBVersion, BackupPeriod FROM AppConfigure;\nSELECT v FROM n;\n",
                                   &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QCOMPARE(out, QStringLiteral("3|1\n李四"));

    // Other key-derivation parameters do not open it: the file really uses these ones.
    out = runSqlcipherTool(m_dbFile,
                           keyScript(QString::fromLatin1(kPass)) + "PRAGMA kdf_iter = 4000;\nSELECT v FROM n;\n",
                           &ok, &errors);
    // The passphrase is right here, but fewer rounds give another key, and a wrong key looks the
    // same as a file that is no database.
    QVERIFY(!ok);
    QVERIFY(errors.contains(QLatin1String("not a database")));
    out = runSqlcipherTool(m_dbFile, keyScript(QStringLiteral("wrong")) + "SELECT v FROM n;\n", &ok, &errors);
    QVERIFY(!ok);
}

void tst_SqlCipherDriver::driverReadsCliFile()
{
    bool ok = false;
    QString errors;
    // The opposite direction of cliReadsDriverFile(): the tool creates the file with its default
    // settings, and the driver must open it without being told any.
    runSqlcipherTool(m_dbFile, keyScript(QString::fromLatin1(kPass))
                               + "CREATE TABLE t (v text);\nINSERT INTO t VALUES ('命令行');\n", &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QSqlDatabase db = openDb(m_dbFile);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT v FROM t")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("命令行"));
}

void tst_SqlCipherDriver::fileIsEncrypted()
{
    // Made of ASCII characters, so its Latin-1 bytes are the same as its UTF-8 bytes and the
    // search below would find it in an unencrypted file.
    const QString marker = QStringLiteral("PLAINTEXT-MARKER-7f3a9c");
    {
        QSqlDatabase db = openDb(m_dbFile);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
        // Repeating the row spreads the marker widely, which makes one unencrypted spot more
        // likely to be caught.
        for (int i = 0; i < 50; ++i) {
            q.addBindValue(marker);
            QVERIFY(q.exec());
        }
        db.close();
    }
    QFile file(m_dbFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Guards the checks after it, which would pass on an empty file. One page of 1024 bytes is the
    // least a written database has.
    QVERIFY(bytes.size() >= 1024);
    QVERIFY(!bytes.contains(marker.toLatin1()));
    // SQLite stores the text of each CREATE statement in its schema table, and an unencrypted file
    // begins with the fixed header named on the next line. In a SQLCipher file the first 16 bytes
    // are the salt instead.
    QVERIFY(!bytes.contains("CREATE TABLE"));
    QVERIFY(!bytes.startsWith("SQLite format 3"));
}

void tst_SqlCipherDriver::regexpFunction_data()
{
    // Counts refer to the four rows regexpFunction() inserts: two names that start with the same
    // character, "Li 123" and NULL. The digits pattern matches just "Li 123"; "^li" matches
    // nothing because the search is case-sensitive.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("count");
    QTest::newRow("prefix") << QStringLiteral("^张") << 2;
    QTest::newRow("anywhere") << QStringLiteral("三") << 1;
    QTest::newRow("digits") << QStringLiteral("\\d{3}") << 1;
    QTest::newRow("none") << QStringLiteral("^王") << 0;
    QTest::newRow("case") << QStringLiteral("^li") << 0;
}

void tst_SqlCipherDriver::regexpFunction()
{
    QFETCH(QString, pattern);
    QFETCH(int, count);
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
    // The NULL row must neither match nor raise an error, whatever the pattern.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('张三'), ('张四'), ('Li 123'), (NULL)")));
    // The same pattern twice: the second run comes from the pattern cache.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(q.prepare(QStringLiteral("SELECT count(*) FROM t WHERE v REGEXP ?")));
        q.addBindValue(pattern);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), count);
    }
}

void tst_SqlCipherDriver::invalidRegexpIsAnError()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('a')")));
    // The function is called per row, so the table needs the one inserted above: on an empty table
    // the broken pattern would not be evaluated and the query would succeed.
    QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM t WHERE v REGEXP '(('")));
    QVERIFY(q.lastError().text().contains(QLatin1String("invalid regular expression")));

    // Without the option there is no REGEXP function.
    QSqlDatabase plain = openDb(m_dir.filePath(QStringLiteral("plain.db")), QString::fromLatin1(kPass),
                                QStringLiteral("QSQLITE_USE_CIPHER=sqlcipher"));
    QSqlQuery p(plain);
    // SQLite parses the REGEXP operator but ships no function behind it, so the statement fails
    // unless the driver has registered one.
    QVERIFY(!p.exec(QStringLiteral("SELECT 'a' REGEXP 'a'")));
}

void tst_SqlCipherDriver::scrollableAndForwardOnly()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (n integer)")));
    // One transaction around the ten inserts saves a separate commit for every row.
    QVERIFY(db.transaction());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
    for (int i = 0; i < 10; ++i) {
        q.addBindValue(i);
        QVERIFY(q.exec());
    }
    QVERIFY(db.commit());

    QSqlQuery s(db);
    QVERIFY(s.exec(QStringLiteral("SELECT n FROM t ORDER BY n")));
    // SQLite can only step forward, so going back from row 5 to row 0 and from row 9 to row 8
    // needs rows the result has kept. Positions count from 0, which makes 9 the last of ten and
    // seek(10) a failure.
    QVERIFY(s.seek(5));
    QCOMPARE(s.value(0).toInt(), 5);
    QVERIFY(s.first());
    QCOMPARE(s.value(0).toInt(), 0);
    QVERIFY(s.last());
    QCOMPARE(s.value(0).toInt(), 9);
    QCOMPARE(s.at(), 9);
    QVERIFY(s.previous());
    QCOMPARE(s.value(0).toInt(), 8);
    QVERIFY(!s.seek(10));

    QSqlQuery f(db);
    // Set before exec(), since it decides whether the result keeps the rows it passes.
    f.setForwardOnly(true);
    QVERIFY(f.exec(QStringLiteral("SELECT n FROM t ORDER BY n")));
    int expected = 0;
    while (f.next())
        QCOMPARE(f.value(0).toInt(), expected++);
    // Also catches a loop that ended early or never ran, which the comparisons inside it would not
    // notice.
    QCOMPARE(expected, 10);

    QVERIFY(f.exec(QStringLiteral("SELECT n FROM t ORDER BY n")));
    // Moving to the end is allowed in forward-only mode, because it is reached by stepping on from
    // the start.
    QVERIFY(f.last());
    QCOMPARE(f.value(0).toInt(), 9);

    QVERIFY(f.exec(QStringLiteral("SELECT n FROM t WHERE n > 100")));
    QVERIFY(!f.next());
    // An empty result is still a successful query: next() returns false, yet the query stays
    // active and is no error.
    QVERIFY(f.isActive());
}

void tst_SqlCipherDriver::errorsCarryCodes()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(!q.exec(QStringLiteral("SELECT * FROM missing_table")));
    QCOMPARE(q.lastError().type(), QSqlError::StatementError);
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1")); // SQLITE_ERROR
    QVERIFY(q.lastError().databaseText().contains(QLatin1String("no such table")));

    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text NOT NULL)")));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
    q.addBindValue(QVariant(QVariant::String));
    QVERIFY(!q.exec());
    // The plain result code is expected. SQLite's extended code for this case would be 1299, which
    // is 19 + 5 * 256, so the driver has to report the low byte or leave extended codes off.
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("19")); // SQLITE_CONSTRAINT
    QVERIFY(q.lastError().text().contains(QLatin1String("NOT NULL")));

    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
    // Preparing again drops the values bound before. The mismatch between one placeholder and no
    // values must be reported instead of silently storing NULL, which here would give the
    // constraint error once more.
    QVERIFY(!q.exec()); // no value bound
    QVERIFY(q.lastError().text().contains(QLatin1String("Parameter count mismatch")));
}

void tst_SqlCipherDriver::multipleStatementsRefused()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    // SQLite compiles one statement at a time and returns the rest of the text, which the driver
    // must look at before it runs the first. That nothing ran shows on the next line: creating
    // table a succeeds, so the refused call did not create it. Blanks after the semicolon are not
    // a second statement.
    QVERIFY(!q.exec(QStringLiteral("CREATE TABLE a (v text); CREATE TABLE b (v text)")));
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE a (v text);  ")));
    QVERIFY(!db.tables().contains(QStringLiteral("b")));
}

void tst_SqlCipherDriver::tablesRecordAndPrimaryIndex()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE PatientName (PID integer PRIMARY KEY AUTOINCREMENT, "
                                  "PatientID integer NOT NULL, PatientName text NOT NULL, PatientClinic text)")));
    QVERIFY(q.exec(QStringLiteral("CREATE VIEW v AS SELECT PatientName FROM PatientName")));
    // AUTOINCREMENT makes SQLite add its internal table sqlite_sequence. The exact comparison
    // requires the driver to leave it out, and to keep tables and views apart.
    QCOMPARE(db.tables(QSql::Tables), QStringList{QStringLiteral("PatientName")});
    QCOMPARE(db.tables(QSql::Views), QStringList{QStringLiteral("v")});

    const QSqlRecord rec = db.record(QStringLiteral("PatientName"));
    // Column positions start at 0: field 1 is PatientID, declared integer, and field 2 is the
    // column that shares its name with the table and is required through NOT NULL.
    QCOMPARE(rec.count(), 4);
    QCOMPARE(rec.fieldName(2), QStringLiteral("PatientName"));
    QCOMPARE(rec.field(1).type(), QVariant::Int);
    QCOMPARE(rec.field(2).requiredStatus(), QSqlField::Required);

    const QSqlIndex pk = db.primaryIndex(QStringLiteral("PatientName"));
    QCOMPARE(pk.count(), 1);
    QCOMPARE(pk.fieldName(0), QStringLiteral("PID"));

    // No rows exist, so the names and the number of columns have to come from the prepared
    // statement itself.
    QVERIFY(q.exec(QStringLiteral("SELECT PID, PatientName FROM PatientName")));
    QCOMPARE(q.record().count(), 2);
    QCOMPARE(q.record().indexOf(QStringLiteral("PatientName")), 1);
}

void tst_SqlCipherDriver::closeWithLiveQuery()
{
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (n integer)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES (1), (2)")));
    // In forward-only mode the rows are not read ahead, so after one next() the statement is still
    // in the middle of its result when the database is closed.
    q.setForwardOnly(true);
    QVERIFY(q.exec(QStringLiteral("SELECT n FROM t")));
    QVERIFY(q.next());
    db.close();
    // The query outlives its connection. It must fail cleanly, and the driver must have let go of
    // the unfinished statement, or the connection could not have been closed.
    QVERIFY(!q.exec(QStringLiteral("SELECT n FROM t")));
    // The same Qt connection opens again with the settings it already has; a new query then finds
    // both rows.
    QVERIFY(db.open());
    QSqlQuery again(db);
    QVERIFY(again.exec(QStringLiteral("SELECT count(*) FROM t")));
    QVERIFY(again.next());
    QCOMPARE(again.value(0).toInt(), 2);
}

void tst_SqlCipherDriver::rawKeyMatchesPassphrase_data()
{
    // The three writers are the ways a file can get its salt: from the tool, from the driver for a
    // path that does not exist, and from the driver for a file that exists with no bytes in it.
    QTest::addColumn<QString>("writer");
    QTest::newRow("written by the tool") << QStringLiteral("tool");
    QTest::newRow("new file written by the driver") << QStringLiteral("driver");
    QTest::newRow("empty file written by the driver") << QStringLiteral("empty");
}

// Existing files are keyed with the cached PBKDF2 result instead of the passphrase: both must open the same files.
void tst_SqlCipherDriver::rawKeyMatchesPassphrase()
{
    QFETCH(QString, writer);
    // Made unique by the writer and the connection counter, so no earlier test can have left its
    // key in the cache and the derivation counts below are exact.
    const QString pass = QStringLiteral("raw-%1-%2").arg(writer).arg(m_connections);
    bool ok = false;
    QString errors;
    // The counter belongs to the process and keeps growing, so the test works with differences
    // from this value.
    const int derivations = SqlCipherDriver::keyDerivationCount();
    if (writer == QLatin1String("tool")) {
        runSqlcipherTool(m_dbFile, keyScript(pass) + "CREATE TABLE t (v text);\nINSERT INTO t VALUES ('one');\n", &ok,
                         &errors);
        QVERIFY2(ok, qPrintable(errors));
    } else {
        if (writer == QLatin1String("empty")) {
            // Opening for writing and leaving the block creates the file with length zero; the
            // driver then has to treat it like a new one.
            QFile empty(m_dbFile);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        QSqlDatabase db = openDb(m_dbFile, pass);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('one')")));
        db.close();
    }

    QFile file(m_dbFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // SQLCipher keeps the salt unencrypted in the first 16 bytes of the file, where it can be read
    // without the key.
    const QByteArray salt = file.read(16);
    file.close();
    QCOMPARE(salt.size(), 16);

    // The tool, keyed with the raw key alone, reads the passphrase file: the derivation is SQLCipher's own. A
    // file the driver made has its key derived already, once, for the salt it gave the file.
    const QByteArray key = SqlCipherDriver::rawKey(pass.toUtf8(), salt);
    QCOMPARE(key.size(), 32);
    // One derivation in all three cases, at different moments. For a file of the tool it happens
    // in the rawKey() call above, since the tool derives in its own process; for the other two it
    // happened in openDb(), and rawKey() finds the result in the cache.
    QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations + 1);
    QString out = runSqlcipherTool(m_dbFile,
                                   QStringLiteral("PRAGMA key = \"x'%1'\";\nSELECT v FROM t;\n")
                                       .arg(QString::fromLatin1(key.toHex())),
                                   &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QCOMPARE(out, QStringLiteral("one"));

    // The driver opens the existing file with the cached key, several times, without deriving again, and what
    // it writes the tool reads with the passphrase.
    for (int round = 0; round < 3; ++round) {
        QSqlDatabase db = openDb(m_dbFile, pass);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
        q.addBindValue(QStringLiteral("round %1").arg(round));
        QVERIFY(q.exec());
        db.close();
    }
    // Still the single derivation from before: opening, writing and closing three times added
    // none.
    QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations + 1);
    out = runSqlcipherTool(m_dbFile, keyScript(pass) + "SELECT v FROM t ORDER BY rowid;\n", &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QCOMPARE(out, QStringLiteral("one\nround 0\nround 1\nround 2"));

    // A wrong passphrase gives a wrong derived key, and the open still fails.
    QSqlDatabase wrong = openDb(m_dbFile, pass + QLatin1Char('x'));
    QVERIFY(!wrong.isOpen());
    QCOMPARE(wrong.lastError().nativeErrorCode(), QStringLiteral("26")); // SQLITE_NOTADB
    // The changed passphrase is a new pair with the same salt, so it costs a derivation of its
    // own, the second since the start of the test.
    QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations + 2);
}

// PBKDF2-HMAC-SHA1, 64000 rounds, 32 bytes: the keys as Qt's own PBKDF2 (QPasswordDigestor) and Python's
// hashlib.pbkdf2_hmac give them.
void tst_SqlCipherDriver::rawKeyOfKnownVectors_data()
{
    // The salt and key columns are hex text: 32 digits for 16 bytes and 64 digits for 32 bytes.
    // SHA-1 yields 20 bytes per PBKDF2 block, so a key takes one full block and 12 bytes of a
    // second; the literals are split there, at 40 and 24 digits.
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("the tests' passphrase") << QByteArray(kPass) << QByteArray("0156d6dfddd44cb66065d89a7e246919")
                                           << QByteArray("d7b8a98d8f2d70bdf07682fbba7f01594673a78f"
                                                         "6a4dce12d9ecc676457c24e4");
    // The passphrase counts as UTF-8 bytes, not as UTF-16 units: five characters of three bytes
    // each give 15 bytes.
    QTest::newRow("UTF-8 passphrase") << QStringLiteral("张三的口令").toUtf8()
                                      << QByteArray("ffeeddccbbaa99887766554433221100")
                                      << QByteArray("81d15e61833a09d095d10b7074de316fcdcb5073"
                                                    "4369fd8bae6519720ca84b5f");
    QTest::newRow("one letter, zero salt") << QByteArray("a") << QByteArray("00000000000000000000000000000000")
                                           << QByteArray("038306fb47952c9746fea04d05a01c06e970a669"
                                                         "068dbd78413484c7c9026424");
}

void tst_SqlCipherDriver::rawKeyOfKnownVectors()
{
    QFETCH(QByteArray, passphrase);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, key);
    // Compared as hex text, so a failure prints readable digits.
    QCOMPARE(SqlCipherDriver::rawKey(passphrase, QByteArray::fromHex(salt)).toHex(), key);
}

// A new file gets a salt of its own, random, and its key is derived once: for its making and for every later open
// in this process. The tool opens it with the passphrase.
void tst_SqlCipherDriver::newFileKeyDerivedOnce()
{
    // Connections left by earlier tests would otherwise stay in the list; from here on the loop
    // empties it itself.
    SqlCipherDriver::closeIdleConnections();
    const QStringList files = {m_dir.filePath(QStringLiteral("salted-1.db")), m_dir.filePath(QStringLiteral("salted-2.db"))};
    QList<QByteArray> salts;
    for (const QString &path : files) {
        // Taken anew for each file. Both files have the same passphrase, so one more derivation
        // per file also shows that the second does not share the salt of the first.
        const int derivations = SqlCipherDriver::keyDerivationCount();
        {
            QSqlDatabase db = openDb(path);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QVERIFY(runAll(db, {QStringLiteral("CREATE TABLE t (v text)"),
                                QStringLiteral("INSERT INTO t VALUES ('salted')")}).isEmpty());
            db.close();
        }
        QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations + 1);
        // Opened afresh, not from the idle list: keyed again, from the key in memory.
        SqlCipherDriver::closeIdleConnections();
        QSqlDatabase again = openDb(path);
        QVERIFY2(again.isOpen(), qPrintable(again.lastError().text()));
        QSqlQuery q(again);
        QVERIFY(q.exec(QStringLiteral("SELECT v FROM t")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("salted"));
        // Ends the SELECT before the close, so the connection has no statement still running.
        q.finish();
        again.close();
        SqlCipherDriver::closeIdleConnections();
        QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations + 1);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        salts << file.read(16);
        bool ok = false;
        QString errors;
        // The tool gets the passphrase and derives the key itself, which works only if the salt in
        // the file is the one the driver derived with.
        QCOMPARE(runSqlcipherTool(path, keyScript(QString::fromLatin1(kPass)) + "SELECT v FROM t;\n", &ok, &errors),
                 QStringLiteral("salted"));
        QVERIFY2(ok, qPrintable(errors));
    }
    QCOMPARE(salts.at(0).size(), 16);
    QVERIFY(salts.at(0) != salts.at(1));
    // A salt of zero bytes would mean that none had been generated. Comparing the two files alone
    // would miss it if just one were affected.
    QVERIFY(salts.at(0) != QByteArray(16, '\0') && salts.at(1) != QByteArray(16, '\0'));
}

void tst_SqlCipherDriver::columnTextsReadBackExactly()
{
    // Repeated short texts (shared between rows), texts that never repeat, long repeated texts, NULL and ''.
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id integer, a text, b text, c text)")));
    const QString longText = QString(200, QChar(0x6b63));
    // Every seventh row is NULL, and the others cycle through three short texts by i % 3: row 1
    // gets the empty text, row 2 the Chinese character, row 3 "x", and row 7 is NULL again. NULL
    // and '' thus turn up close to shared texts.
    auto a = [](int i) { return i % 7 == 0 ? QVariant(QVariant::String) : QVariant(QStringList{"x", "", "张"}.at(i % 3)); };
    auto b = [](int i) { return QStringLiteral("unique %1").arg(i); };
    // Two long texts of 201 characters alternate and differ in their last character, so a
    // comparison that looked at the start or the length alone would mix them up.
    auto c = [&longText](int i) { return longText + QString::number(i % 2); };
    QVERIFY(db.transaction());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?)")));
    const int rows = 300;
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(a(i));
        q.addBindValue(b(i));
        q.addBindValue(c(i));
        QVERIFY(q.exec());
    }
    QVERIFY(db.commit());
    // Both modes are read, because one hands rows on as they come and the other keeps them for
    // seeking.
    for (bool forwardOnly : {true, false}) {
        QSqlQuery read(db);
        read.setForwardOnly(forwardOnly);
        QVERIFY(read.exec(QStringLiteral("SELECT id, a, b, c FROM t ORDER BY id")));
        QStringList kept;
        int i = 0;
        for (; read.next(); ++i) {
            QCOMPARE(read.value(0).toInt(), i);
            QCOMPARE(read.isNull(1), a(i).isNull());
            // The string itself has to carry the difference between NULL and ''; the comparison on
            // the next line treats the two as equal.
            QCOMPARE(read.value(1).toString().isNull(), a(i).isNull());
            QCOMPARE(read.value(1).toString(), a(i).toString());
            QCOMPARE(read.value(2).toString(), b(i));
            QCOMPARE(read.value(3).toString(), c(i));
            QString edited = read.value(1).toString();
            edited.append(QLatin1Char('!'));   // a shared text changes only in the copy edited
            kept << edited;
        }
        QCOMPARE(i, rows);
        // Checked after the whole result was read, so a kept string that a later row had
        // overwritten would show. For a NULL row the expected text is just "!".
        for (int k = 0; k < rows; ++k)
            QCOMPARE(kept.at(k), a(k).toString() + QLatin1Char('!'));
        if (!forwardOnly) {
            // Goes back after the end was reached. Row 9 is not a multiple of 7 and 9 % 3 is 0, so
            // column a must hold "x".
            QVERIFY(read.seek(9));
            QCOMPARE(read.value(1).toString(), a(9).toString());
            QCOMPARE(read.value(2).toString(), b(9));
        }
    }
}

void tst_SqlCipherDriver::closedConnectionIsReused()
{
    // An empty list at the start makes the count of 1 further down refer to this test's own
    // connection.
    SqlCipherDriver::closeIdleConnections();
    QSqlDatabase db = openDb(m_dbFile);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('one')")));
    QVERIFY(markConnection(db));
    QVERIFY(seesMarker(db));
    db.close();
    // Closing in Qt does not end the SQLite connection: the driver keeps it, already keyed, for
    // the next open that asks for the same.
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), 1);
    const int derivations = SqlCipherDriver::keyDerivationCount();

    // Another connection of the same file, passphrase and options takes it, with what was written.
    QSqlDatabase again = openDb(m_dbFile);
    QVERIFY2(again.isOpen(), qPrintable(again.lastError().text()));
    // The temporary table is visible, so this is the very connection that was marked. Taking it
    // removes it from the list, which keeps two users from sharing it, and needs no new key.
    QVERIFY(seesMarker(again));
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), 0);
    QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations);
    QSqlQuery read(again);
    QVERIFY(read.exec(QStringLiteral("SELECT v FROM t")));
    QVERIFY(read.next());
    QCOMPARE(read.value(0).toString(), QStringLiteral("one"));
    // The REGEXP function of the options came along.
    QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM t WHERE v REGEXP '^o'")));
    QVERIFY(read.next());
    QCOMPARE(read.value(0).toInt(), 1);
    // The result is ended first, so the connection goes back to the idle list with nothing
    // running.
    read.finish();
    again.close();

    // The sqlcipher tool sees the file as written: an idle connection holds nothing back.
    bool ok = false;
    QCOMPARE(runSqlcipherTool(m_dbFile, keyScript(QString::fromLatin1(kPass)) + "SELECT v FROM t;\n", &ok),
             QStringLiteral("one"));
    QVERIFY(ok);
    // Ends the kept connection, so the file is no longer held open and later tests start with an
    // empty list.
    SqlCipherDriver::closeIdleConnections();
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), 0);
}

void tst_SqlCipherDriver::idleConnectionNotTakenAfterChange_data()
{
    // The first three rows change the file behind the idle connection, the last two change what
    // the new open asks for. In none of them may the marked connection be handed out.
    QTest::addColumn<QString>("change");
    QTest::newRow("written by the sqlcipher tool") << "tool";
    QTest::newRow("file replaced") << "replaced";
    QTest::newRow("file removed") << "removed";
    QTest::newRow("another passphrase") << "passphrase";
    QTest::newRow("other options") << "options";
}

void tst_SqlCipherDriver::idleConnectionNotTakenAfterChange()
{
    QFETCH(QString, change);
    SqlCipherDriver::closeIdleConnections();
    {
        QSqlDatabase db = openDb(m_dbFile);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('before')")));
        // The mark is how the later open is told apart from this connection; without it, a reused
        // connection and a new one could give the same rows.
        QVERIFY(markConnection(db));
        q.finish();
        db.close();
    }
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), 1);
    const QString pass = QString::fromLatin1(kPass);
    // Rows the new connection must see, joined with commas. It stays empty for the passphrase
    // case, which returns before the comparison.
    QString expected;
    QString openPass = pass;
    QString options = QString::fromLatin1(kOptions);
    bool ok = false;
    if (change == QLatin1String("tool")) {
        QTest::qWait(20);   // a later modification time even on a coarse clock
        runSqlcipherTool(m_dbFile, keyScript(pass) + "INSERT INTO t VALUES ('after');\n", &ok);
        QVERIFY(ok);
        expected = QStringLiteral("before,after");
    } else if (change == QLatin1String("replaced")) {
        // Another database now stands under the name; the idle connection still has the old file open.
        QVERIFY(QFile::remove(m_dbFile));
        runSqlcipherTool(m_dbFile, keyScript(pass) + "CREATE TABLE t (v text); INSERT INTO t VALUES ('new');\n", &ok);
        QVERIFY(ok);
        expected = QStringLiteral("new");
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(m_dbFile));
        // Opening a path with no file creates an empty database, so the later SELECT fails and is
        // recorded under this label. Seeing the row "before" would mean that the deleted file was
        // still being read.
        expected = QStringLiteral("<no table>");
    } else if (change == QLatin1String("passphrase")) {
        openPass = QStringLiteral("another-passwd!!");
    } else {
        options = QStringLiteral("QSQLITE_USE_CIPHER=sqlcipher");
        expected = QStringLiteral("before");
    }
    QSqlDatabase db = openDb(m_dbFile, openPass, options);
    if (change == QLatin1String("passphrase")) {
        QVERIFY(!db.isOpen());   // an idle connection never opens a file for a wrong passphrase
        // The connection stays in the list, since it still fits the file and its own passphrase;
        // the failed open has no claim on it.
        QCOMPARE(SqlCipherDriver::idleConnectionCount(), 1);
        return;
    }
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // A connection of its own: the idle one is not taken; it is closed for good, but for other options.
    QVERIFY(!seesMarker(db));
    // When the file has changed, the idle connection is of no further use and is dropped, which
    // leaves 0. With other options it remains valid for an open that asks for its own, which
    // leaves 1.
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), change == QLatin1String("options") ? 1 : 0);
    QSqlQuery q(db);
    QStringList values;
    // A failing SELECT is one of the expected outcomes, so it becomes a value to compare and not a
    // test failure.
    if (q.exec(QStringLiteral("SELECT v FROM t ORDER BY rowid"))) {
        while (q.next())
            values << q.value(0).toString();
    } else {
        values << QStringLiteral("<no table>");
    }
    QCOMPARE(values.join(QLatin1Char(',')), expected);
    if (change == QLatin1String("options")) {
        // The marked connection had the function registered. Its absence shows once more that the
        // new one was set up from its own options.
        QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM t WHERE v REGEXP 'b'")));   // no REGEXP asked for
    }
}

void tst_SqlCipherDriver::openTransactionIsNotKept()
{
    SqlCipherDriver::closeIdleConnections();
    {
        QSqlDatabase db = openDb(m_dbFile);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (v text)")));
        // The table is created before the transaction begins and is therefore committed; just the
        // row belongs to the transaction left open.
        QVERIFY(db.transaction());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES ('pending')")));
        q.finish();
        // Keeping this connection would pass an unfinished transaction, with its lock on the file,
        // to whoever opens it next.
        db.close();
    }
    // Closed inside its transaction: closed for good, and what it had not committed is gone.
    QCOMPARE(SqlCipherDriver::idleConnectionCount(), 0);
    bool ok = false;
    // The count of 0, and not an error, shows that the table survived while the pending row was
    // rolled back.
    QCOMPARE(runSqlcipherTool(m_dbFile, keyScript(QString::fromLatin1(kPass)) + "SELECT count(*) FROM t;\n", &ok),
             QStringLiteral("0"));
    QVERIFY(ok);
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output is included after the
// declaration. Slots defined below this point still belong to the same translation unit and are
// found when linking.
VEXILO_TEST_GUILESS_MAIN(tst_SqlCipherDriver)
#include "tst_sqlcipherdriver.moc"

void tst_SqlCipherDriver::behavesAsQSqlite_data()
{
    QTest::addColumn<SqlProbe>("probe");
    QTest::addColumn<QString>("expected");

    // The lambdas copy this list because they run in behavesAsQSqlite(), after this function has
    // returned. Several expected texts rest on its two rows and on id being the rowid.
    const QStringList people = {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(20), n INT)"),
                                QStringLiteral("INSERT INTO t VALUES (1, 'Ann', 5), (2, 'Bo', 7)")};

    QTest::newRow("column table name") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT t.name AS name, 1 + 1 AS two FROM t ORDER BY id")) || !q.next())
            return q.lastError().text();
        const QSqlRecord rec = q.record();
        // A name qualified by its table must find the column at index 0 and read "Ann". The
        // computed column comes from no table, so its table name is empty and the brackets stay
        // empty.
        return QStringLiteral("%1 %2 %3 [%4]")
            .arg(rec.indexOf(QStringLiteral("t.name")))
            .arg(q.value(QStringLiteral("t.name")).toString(), rec.field(0).tableName(), rec.field(1).tableName());
    }) << QStringLiteral("0 Ann t []");

    QTest::newRow("default value without quotes") << SqlProbe([](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, {QStringLiteral("CREATE TABLE d (id INTEGER PRIMARY KEY, "
                                                        "v varchar(20) DEFAULT 'defaultVal', k INT DEFAULT 42, "
                                                        "e text)")});
        if (!made.isEmpty())
            return made;
        const QSqlRecord rec = db.record(QStringLiteral("d"));
        // SQLite reports a default as the SQL text of its expression, quotes included. The text
        // default has to lose them, the number stays 42, and a column without a default gives an
        // empty value.
        return QStringLiteral("%1 %2 [%3]")
            .arg(rec.field(QStringLiteral("v")).defaultValue().toString(),
                 rec.field(QStringLiteral("k")).defaultValue().toString(),
                 rec.field(QStringLiteral("e")).defaultValue().toString());
    }) << QStringLiteral("defaultVal 42 []");

    QTest::newRow("schema-qualified table") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        // As a table name the dot separates schema and table, so each part is quoted by itself; as
        // a field name the dot is part of the name and the whole is quoted once.
        const QString escaped = db.driver()->escapeIdentifier(QStringLiteral("main.t"), QSqlDriver::TableName);
        const QString field = db.driver()->escapeIdentifier(QStringLiteral("a.b"), QSqlDriver::FieldName);
        QSqlTableModel model(nullptr, db);
        model.setTable(QStringLiteral("main.t"));
        const bool selected = model.select();
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(escaped, field)
            .arg(db.record(QStringLiteral("main.t")).count())
            .arg(db.primaryIndex(QStringLiteral("main.t")).fieldName(0))
            .arg(selected ? model.rowCount() : -1)
            .arg(model.data(model.index(1, 1)).toString());
    }) << QStringLiteral("\"main\".\"t\" \"a.b\" 3 id 2 Bo");

    QTest::newRow("attached schema table") << SqlProbe([](QSqlDatabase &db, const QString &dir) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS adb KEY ?"));
        // Each driver's run gets a folder of its own, so both can use the same file name without
        // opening each other's database.
        q.addBindValue(QDir(dir).filePath(QStringLiteral("attached.db")));
        q.addBindValue(QString::fromLatin1(kPass));
        if (!q.exec())
            return q.lastError().text();
        const QString made = runAll(db, {QStringLiteral("CREATE TABLE adb.o (oid INTEGER PRIMARY KEY, what text)"),
                                         QStringLiteral("INSERT INTO adb.o VALUES (3, 'brace')")});
        if (!made.isEmpty())
            return made;
        QSqlTableModel model(nullptr, db);
        model.setTable(QStringLiteral("adb.o"));
        const bool selected = model.select();
        const QString answer = QStringLiteral("%1 %2 %3 %4")
                                   .arg(db.record(QStringLiteral("adb.o")).count())
                                   .arg(db.primaryIndex(QStringLiteral("adb.o")).fieldName(0))
                                   .arg(selected ? model.rowCount() : -1)
                                   .arg(model.data(model.index(0, 1)).toString());
        // Releases the model's query before the detach, since SQLite refuses to detach a database
        // that a statement is still using.
        model.clear();
        runAll(db, {QStringLiteral("DETACH DATABASE adb")});
        return answer;
    }) << QStringLiteral("2 oid 1 brace");

    QTest::newRow("bracketed table") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        QSqlTableModel model(nullptr, db);
        model.setTable(QStringLiteral("[t]"));
        const bool selected = model.select();
        // Names already in brackets must come back unchanged instead of being quoted again, and
        // record(), primaryIndex() and the model have to accept them as the same table.
        return QStringLiteral("%1 %2 %3 %4")
            .arg(db.driver()->escapeIdentifier(QStringLiteral("[main].[t]"), QSqlDriver::TableName))
            .arg(db.record(QStringLiteral("[t]")).count())
            .arg(db.primaryIndex(QStringLiteral("[t]")).count())
            .arg(selected ? model.rowCount() : -1);
    }) << QStringLiteral("[main].[t] 3 1 2");

    QTest::newRow("bracketed name with a dot") << SqlProbe([](QSqlDatabase &db, const QString &dir) {
        // One table named "t.dot", in the main file and in an attached one: the dot inside brackets is no schema.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS adb KEY ?"));
        q.addBindValue(QDir(dir).filePath(QStringLiteral("attached-dot.db")));
        q.addBindValue(QString::fromLatin1(kPass));
        if (!q.exec())
            return q.lastError().text();
        // The two tables have the same name but different rows, so the answer shows which file was
        // read. Were the dot taken as a separator, the lookup would go to a schema "t", which does
        // not exist.
        const QString made = runAll(db, {QStringLiteral("CREATE TABLE [t.dot] (id int primary key, \"p.name\" text)"),
                                         QStringLiteral("INSERT INTO [t.dot] VALUES (1, 'Andy')"),
                                         QStringLiteral("CREATE TABLE adb.[t.dot] (id int primary key, x text)"),
                                         QStringLiteral("INSERT INTO adb.[t.dot] VALUES (2, 'there')")});
        if (!made.isEmpty())
            return made;
        QStringList seen;
        for (const QString &name : {QStringLiteral("[t.dot]"), QStringLiteral("adb.[t.dot]")}) {
            // The model is created inside the loop, so its query is gone before the database is
            // detached.
            QSqlTableModel model(nullptr, db);
            model.setTable(name);
            seen << (model.select() ? QStringLiteral("%1:%2").arg(model.data(model.index(0, 0)).toInt())
                                          .arg(model.data(model.index(0, 1)).toString())
                                    : model.lastError().text());
        }
        runAll(db, {QStringLiteral("DETACH DATABASE adb")});
        return seen.join(QLatin1Char(' '));
    }) << QStringLiteral("1:Andy 2:there");

    QTest::newRow("INT and INTEGER columns are int") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT id, n, name FROM t")) || !q.next())
            return q.lastError().text();
        const QSqlRecord table = db.record(QStringLiteral("t"));
        // The declared type and the value type differ on purpose: columns declared INT or INTEGER
        // are reported as int, while the value read is a 64-bit qlonglong.
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(typeName(q.record().field(0).type()), typeName(q.record().field(1).type()),
                 typeName(q.record().field(2).type()), typeName(table.field(0).type()),
                 typeName(table.field(QStringLiteral("n")).type()), typeName(q.value(0).type()));
    }) << QStringLiteral("int int QString int int qlonglong");

    QTest::newRow("computed columns typed by the first row") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT SUM(n), COUNT(*), AVG(n), MAX(name), NULL, x'00' FROM t")))
            return q.lastError().text();
        QStringList types;
        // The record is read before any next(), so the driver must know the storage class of the
        // first row right after exec(). SUM gives the integer 12 and AVG the real number 6; a NULL
        // has no type to report.
        for (int i = 0; i < q.record().count(); ++i)
            types << typeName(q.record().field(i).type());
        // No row: no storage class to go by.
        if (!q.exec(QStringLiteral("SELECT n + 1 FROM t WHERE id < 0")))
            return q.lastError().text();
        types << typeName(q.record().field(0).type());
        return types.join(QLatin1Char(' '));
    }) << QStringLiteral("int int double QString Invalid QByteArray Invalid");

    QTest::newRow("nothing after the first statement") << SqlProbe([](QSqlDatabase &db, const QString &) {
        QSqlQuery q(db);
        const bool two = q.exec(QStringLiteral("SELECT 1;;"));
        const bool other = q.exec(QStringLiteral("SELECT 1; SELECT 2"));
        const bool one = q.exec(QStringLiteral("SELECT 1; \n "));
        // The flags print as 0 or 1. In the first text a lone semicolon remains after the first
        // statement and is refused like a second statement; in the third just blanks and a line
        // break remain, which is allowed.
        return QStringLiteral("%1 %2 %3").arg(two).arg(other).arg(one);
    }) << QStringLiteral("0 0 1");

    QTest::newRow("dbms type") << SqlProbe([](QSqlDatabase &db, const QString &) {
        return QString::number(db.driver()->dbmsType() == QSqlDriver::SQLite);
    }) << QStringLiteral("1");

    QTest::newRow("change notifications") << SqlProbe([people](QSqlDatabase &db, const QString &) {
        const QString made = runAll(db, people);
        if (!made.isEmpty())
            return made;
        QSqlDriver *driver = db.driver();
        QStringList heard;
        const QMetaObject::Connection connection = QObject::connect(
            driver, QOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>::of(
                        &QSqlDriver::notification),
            [&heard](const QString &name, QSqlDriver::NotificationSource, const QVariant &rowid) {
                heard << name + QLatin1Char('#') + rowid.toString();
            });
        const bool feature = driver->hasFeature(QSqlDriver::EventNotifications);
        const bool subscribed = driver->subscribeToNotification(QStringLiteral("t"));
        const QStringList names = driver->subscribedToNotifications();
        runAll(db, {QStringLiteral("INSERT INTO t VALUES (9, 'Cy', 1)"), QStringLiteral("DELETE FROM t WHERE id = 1")});
        // Lets notifications that were queued for the event loop arrive before the answer is put
        // together; this program has no loop running during a test.
        QCoreApplication::processEvents();
        const bool unsubscribed = driver->unsubscribeFromNotification(QStringLiteral("t"));
        // Must go unheard: the expected list ends with the insert of row 9 and the deletion of row
        // 1.
        runAll(db, {QStringLiteral("INSERT INTO t VALUES (10, 'Di', 1)")});
        QCoreApplication::processEvents();
        // The lambda holds a reference to a local list, while the driver lives on after the probe.
        // The connection must end before the list does.
        QObject::disconnect(connection);
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(feature)
            .arg(subscribed)
            .arg(names.join(QLatin1Char(',')), heard.join(QLatin1Char(',')))
            .arg(unsubscribed)
            .arg(driver->subscribedToNotifications().size());
    }) << QStringLiteral("1 1 t t#9,t#1 1 0");
}

// The same probe through SQLITECIPHER on an encrypted file and through Qt's QSQLITE on a plain one, both on the
// SQLite that SQLCipher brings (the plugin's sqlite3 calls resolve to the library this test links).
void tst_SqlCipherDriver::behavesAsQSqlite()
{
    QFETCH(SqlProbe, probe);
    QFETCH(QString, expected);
    QVERIFY(QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE")));

    // Separate folders, made anew for every data row, give each probe an empty start in both
    // drivers.
    QTemporaryDir plainDir;
    QTemporaryDir cipherDir;
    QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
    // The name "plain" is used again by the next data row, which works because cleanup() removes
    // the connection in between. openDb() sees to this by itself for the other one.
    m_names << QStringLiteral("plain");
    plain.setDatabaseName(plainDir.filePath(QStringLiteral("plain.db")));
    QVERIFY2(plain.open(), qPrintable(plain.lastError().text()));
    QSqlDatabase cipher = openDb(cipherDir.filePath(QStringLiteral("cipher.db")));
    QVERIFY2(cipher.isOpen(), qPrintable(cipher.lastError().text()));

    QSqlQuery plainVersion(QStringLiteral("SELECT sqlite_version()"), plain);
    QSqlQuery cipherVersion(QStringLiteral("SELECT sqlite_version()"), cipher);
    QVERIFY(plainVersion.next() && cipherVersion.next());
    // With equal SQLite versions, a difference between the answers comes from the drivers and not
    // from the engine beneath them.
    QCOMPARE(plainVersion.value(0).toString(), cipherVersion.value(0).toString());
    // Something in the file for the check below, whatever the probe writes.
    QVERIFY(runAll(cipher, {QStringLiteral("CREATE TABLE written (v text)")}).isEmpty());

    const QString fromPlain = probe(plain, plainDir.path());
    const QString fromCipher = probe(cipher, cipherDir.path());
    // The plain side is checked first: if it fails, the expectation does not describe Qt's driver,
    // and a result from the other side would say little.
    QCOMPARE(fromPlain, expected);
    QCOMPARE(fromCipher, expected);
    plain.close();
    cipher.close();

    // Still an encrypted file, readable with the passphrase only.
    QFile file(cipherDir.filePath(QStringLiteral("cipher.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    bool ok = false;
    runSqlcipherTool(file.fileName(), keyScript(QString::fromLatin1(kPass)) + "SELECT count(*) FROM sqlite_master;\n",
                     &ok);
    QVERIFY(ok);
    // The same query without a key must fail. Together with the successful run above it shows that
    // the passphrase is what opens the file.
    runSqlcipherTool(file.fileName(), "SELECT count(*) FROM sqlite_master;\n", &ok);
    QVERIFY(!ok);
}

// ATTACH of another encrypted file gives its passphrase with KEY; the attached file is written encrypted.
void tst_SqlCipherDriver::attachWithKey()
{
    const QString other = m_dir.filePath(QStringLiteral("attached-other.db"));
    // Differs from the main file's passphrase, so the attach can succeed only with the value given
    // through KEY, not with the key of the connection.
    const QString otherPass = QStringLiteral("another passphrase");
    {
        QSqlDatabase first = openDb(other, otherPass);
        QVERIFY(first.isOpen());
        QVERIFY(runAll(first, {QStringLiteral("CREATE TABLE visit (v text)"),
                               QStringLiteral("INSERT INTO visit VALUES ('kept')")}).isEmpty());
        first.close();
    }
    QSqlDatabase db = openDb(m_dbFile);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(runAll(db, {QStringLiteral("CREATE TABLE main_only (v text)")}).isEmpty());

    QSqlQuery q(db);
    QVERIFY(q.prepare(QStringLiteral("ATTACH DATABASE ? AS other KEY ?")));
    q.addBindValue(other);
    q.addBindValue(otherPass);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Writing through the attached name puts a new row into the other file under that file's own
    // key, which the tool confirms at the end.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO other.visit VALUES ('added')")));
    QVERIFY(q.exec(QStringLiteral("SELECT v FROM other.visit ORDER BY rowid")));
    QStringList seen;
    while (q.next())
        seen << q.value(0).toString();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(seen, (QStringList{QStringLiteral("kept"), QStringLiteral("added")}));
    QCOMPARE(db.record(QStringLiteral("other.visit")).count(), 1);
    QVERIFY(q.exec(QStringLiteral("DETACH DATABASE other")));

    // A wrong passphrase does not attach it.
    QVERIFY(q.prepare(QStringLiteral("ATTACH DATABASE ? AS other KEY ?")));
    q.addBindValue(other);
    q.addBindValue(QStringLiteral("not it"));
    // SQLite may refuse at the attach itself or at the first read of the attached file, and either
    // counts as refusal. The second query runs only if the attach went through.
    QVERIFY(!q.exec() || !q.exec(QStringLiteral("SELECT count(*) FROM other.visit")));
    db.close();

    bool ok = false;
    QFile file(other);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("added"));
    // Read with the attached file's passphrase, the tool sees the row from the first connection
    // and the one added through the attach, in the order they were inserted.
    const QString out = runSqlcipherTool(other, keyScript(otherPass) + "SELECT v FROM visit ORDER BY rowid;\n", &ok);
    QVERIFY(ok);
    QCOMPARE(out, QStringLiteral("kept\nadded"));
}
