// Tests of CPatientDB on real SQLCipher files, cross-checked with the sqlcipher command-line tool.
#include "patients/cpatientdb.h"
#include "patients/patientdbstatements.h"

#include "common/corefixture.h"
#include "common/sqlciphertool.h"
#include "patients/cpatientrecord.h"
#include "patients/qrcoderecord.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

const char *const kPassphrase = "Test-Pass-16chr!";

// Filled by captureHandler and kept across tests, so a test that reads it clears it before it
// installs the handler.
QString g_capturedDebug;
// What qInstallMessageHandler returned when captureHandler went in. captureHandler forwards to it,
// and the two logging tests put it back when they have finished capturing.
QtMessageHandler g_previousHandler = nullptr;

// Collects what the database logs, at whatever level: a warning or info line lands in
// g_capturedDebug as well, not just debug output. The category pointer may be null, so it is
// tested before it is compared.
void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "vexilo.db")
        g_capturedDebug += message + QLatin1Char('\n');
    // Warnings and worse still reach the normal handler; debug messages stop here, so switching
    // the database's debug output on does not flood the test log.
    if (g_previousHandler && type != QtDebugMsg)
        g_previousHandler(type, context, message);
}

// Still null while installFilter applies databaseDebugOn to the categories already registered,
// because its return value is stored only afterwards. From then on it is the filter that
// databaseDebugOn calls first.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// The database's debug output on, whatever the logging rules of the environment say (CTest turns it off).
void databaseDebugOn(QLoggingCategory *category)
{
    // The earlier filter applies the logging rules and must come first: run after the line below,
    // it could switch the database's debug output off again.
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "vexilo.db") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// The sqlcipher tool on file with the test passphrase set before script.
QString runCli(const QString &file, const QString &script, bool *ok = nullptr, QString *errors = nullptr)
{
    const QString key = QStringLiteral("PRAGMA key='%1';\n").arg(QString::fromLatin1(kPassphrase));
    return runSqlcipherTool(file, key + script, ok, errors);
}

// Text of an SQL script from the test data folder, read as UTF-8. A file that cannot be opened
// gives an empty string, which makeFixture turns into a test failure.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(VEXILO_TEST_DATA "/patients/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A patient with plain values in the basic columns. The ID, the state, the diagnosis texts and the
// visits stay as the record's constructor leaves them; a test sets those it needs, and
// insertPatient assigns the ID.
CPatientRecord makePatient(const QString &name, const QString &birthday = QStringLiteral("2000-01-01"),
                           const QString &doctor = QStringLiteral("DrA"), const QString &clinic = QStringLiteral("C1"))
{
    CPatientRecord r;
    r.PatientName = name;
    r.PatientBirthday = birthday;
    r.PatientAge = QStringLiteral("20");
    r.PatientGender = QStringLiteral("0");
    r.PatientDate = QStringLiteral("2020-01-01");
    r.PatientDoctor = doctor;
    r.PatientClinic = clinic;
    r.LastTime = QStringLiteral("2020-01-01 08:00:00");
    r.PatientDateEnd = QStringLiteral("0-00-00");
    return r;
}

// Columns of a table as the sqlcipher tool lists them: "name|default" per column, in order.
QStringList cliColumns(const QString &file, const QString &table)
{
    // table_info prints one line per column: position, name, type, not-null flag, default,
    // primary-key flag. A line such as "28|PatientProcState|TEXT|0|'0'|0" becomes
    // "PatientProcState|'0'"; without a default the entry ends in the bar.
    const QString out = runCli(file, QStringLiteral("PRAGMA table_info(%1);\n").arg(table));
    QStringList columns;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // Lines with fewer than the six fields are no column description and are left out; this
        // also keeps at(4) within the list.
        if (parts.size() >= 6)
            columns << parts.at(1) + QLatin1Char('|') + parts.at(4);
    }
    return columns;
}

// Keeps the order of the records, so comparing the result with an expected list checks the sorting
// of a search as well as its hits.
QStringList namesOf(const std::vector<CPatientRecord> &patients)
{
    QStringList names;
    for (const CPatientRecord &p : patients)
        names << p.PatientName;
    return names;
}

// Content of the enciphered test files. readableWithPair1 compares against it, so a file counts as
// readable only when it deciphers to exactly this document.
const QJsonDocument kJson(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("photos"), 3}});

} // namespace

// QtTest runs initTestCase once, and init and cleanup around each test function and each of its
// data rows. A test works on its own patients folder and message recorder. It starts either with
// initDataBase, the program's full start with configuration row and upgrade, or with openDb, which
// gives usable tables but no configuration row.
class tst_CPatientDB : public QObject
{
    Q_OBJECT

private:
    // Asked of g_app at each call rather than stored, since init changes the settings before each
    // test.
    QString dbFile() const { return g_app->databaseFile(); }
    void writeInstallPassphrase(const QString &pass);
    // Builds the database file from a script with the sqlcipher tool, so an old layout does not
    // depend on the class under test.
    void makeFixture(const QString &sqlFile, const QString &extraSql = QString());
    // The three enciphered files of one time point and the slide list, written with key pair 2.
    void writeOldPatientFiles(const QString &patientName);
    bool readableWithPair1(const QString &patientName);
    void openDb(CPatientDB &db);

    // Holds the folders patients1, patients2 and so on that init makes. The directory is removed
    // with its contents when the test object is destroyed.
    QTemporaryDir m_root;
    // Owned by the test object: created in init, deleted in cleanup. Its boxes are the messages
    // the user would have seen, so an empty list means the operation stayed silent.
    RecordingMessages *m_prompter = nullptr;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshDatabase();
    void reopenKeepsOneConfigurationRow();
    void wrongPassphraseRefused();
    void emptyPathGivesMinusOne();
    void upgradeFromVersion1();
    void upgradeFromVersion2();
    void refusesVersion4();
    void refusesTwoConfigurationRows();
    void interruptedUpgradeRecovers_data();
    void interruptedUpgradeRecovers();
    void failedUpgradeStepRollsBack();
    void upgradeTablesGuards();
    void searchPatients_data();
    void searchPatients();
    void readPatientsByID();
    void advancedSearch_data();
    void advancedSearch();
    void idReuseAndVisitNumbering();
    void insertStoresEmptyTextsAndState();
    void commitsRemoveNoFile();
    void updatePatientAndVisit();
    void insertStopsWithoutNewId();
    void insertPatientIsOneTransaction_data();
    void insertPatientIsOneTransaction();
    void failedVisitInsertLeavesNoIndex();
    void savePatientIsOneTransaction_data();
    void savePatientIsOneTransaction();
    void failedConfigurationInsertStopsStart();
    void deletePatientIsOneTransaction();
    void selectDoctorsAndClinics();
    void qrCodeRecords();
    void configureWrites();
    void statementsQuietByDefault();
    void debugOutputHasNoValues();
    void foundVisitsMatchPerPatientRead_data();
    void foundVisitsMatchPerPatientRead();
};

// Makes pass the installation's database passphrase. The settings are saved first and reloaded
// afterwards, since reload takes them from the file. The other generated settings change with each
// call, and the passphrase stays in force for later tests until this is called again.
void tst_CPatientDB::writeInstallPassphrase(const QString &pass)
{
    InstallSettings settings = InstallSettings::generate();
    settings.dbPassphrase = pass;
    QVERIFY(settings.save(InstallSettings::defaultFilePath()));
    InstallSettings::reload();
    QCOMPARE(InstallSettings::instance().dbPassphrase, pass);
}

void tst_CPatientDB::makeFixture(const QString &sqlFile, const QString &extraSql)
{
    // The whole script runs in one tool call, with extraSql after it, so extraSql can use the
    // tables and rows the script has made.
    const QString sql = fixture(sqlFile);
    QVERIFY(!sql.isEmpty());
    bool ok = false;
    QString errors;
    // The line break keeps extraSql from being joined to the script's last line if that has no
    // line end of its own.
    runCli(dbFile(), sql + QLatin1Char('\n') + extraSql, &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
}

void tst_CPatientDB::writeOldPatientFiles(const QString &patientName)
{
    // The folders are made first, then the files: image_zoo/image.zoo and image.align under the
    // time point 2020-01-01, and ppt_align/ppt.align directly under the alignment folder.
    const CipherKeyPair pair2 = fileKeyPair(2);
    const QString align = getPatientImageAlignDir(patientName);
    const QString timePoint = joinPath(align, QStringLiteral("2020-01-01"));
    QVERIFY(QDir().mkpath(joinPath(timePoint, QStringLiteral("image_zoo"))));
    QVERIFY(QDir().mkpath(joinPath(align, QStringLiteral("ppt_align"))));
    QVERIFY(writeEncryptedJson(joinPath3(timePoint, QStringLiteral("image_zoo"), QStringLiteral("image.zoo")), kJson,
                               true, pair2));
    QVERIFY(writeEncryptedJson(joinPath(timePoint, QStringLiteral("image.align")), kJson, true, pair2));
    QVERIFY(writeEncryptedJson(joinPath3(align, QStringLiteral("ppt_align"), QStringLiteral("ppt.align")), kJson, true,
                               pair2));
    // Proves the starting point. If pair 1 could read the files already, a later check that the
    // upgrade re-enciphered them would pass without any migration.
    QVERIFY(!readableWithPair1(patientName));
}

// True only if all three files decipher with pair 1 and hold kJson; the first missing or different
// one ends the check. A false result therefore means that at least one file is not migrated, not
// that none is.
bool tst_CPatientDB::readableWithPair1(const QString &patientName)
{
    const CipherKeyPair pair1 = fileKeyPair(1);
    const QString align = getPatientImageAlignDir(patientName);
    const QString timePoint = joinPath(align, QStringLiteral("2020-01-01"));
    const QStringList files = {joinPath3(timePoint, QStringLiteral("image_zoo"), QStringLiteral("image.zoo")),
                               joinPath(timePoint, QStringLiteral("image.align")),
                               joinPath3(align, QStringLiteral("ppt_align"), QStringLiteral("ppt.align"))};
    for (const QString &path : files) {
        QJsonDocument doc;
        // The content is compared as well as the return value, so a wrong key that still gave some
        // document would not count as success.
        if (!readEncryptedJson(path, doc, pair1) || doc != kJson)
            return false;
    }
    return true;
}

// Opens the database without the start sequence of initDataBase. QCOMPARE returns from this helper
// only: on failure the test is marked as failed, but the caller goes on with its next statement.
void tst_CPatientDB::openDb(CPatientDB &db)
{
    QCOMPARE(db.openDataBase(dbFile()), 0);
}

void tst_CPatientDB::initTestCase()
{
    QVERIFY(m_root.isValid());
    writeInstallPassphrase(QString::fromLatin1(kPassphrase));
    // Fills two key sets that share no byte: 0x11 to 0x20 and 0x21 to 0x30 for the first, 0x81 to
    // 0x90 and 0x91 to 0xa0 for the second. The migration tests depend on the pairs being
    // different.
    for (int i = 0; i < 16; ++i) {
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x11 + i);
        g_app->m_fileIv[i] = static_cast<unsigned char>(0x21 + i);
        g_app->m_fileKey2[i] = static_cast<unsigned char>(0x81 + i);
        g_app->m_fileIv2[i] = static_cast<unsigned char>(0x91 + i);
    }
}

void tst_CPatientDB::init()
{
    // Counts over the whole run, data rows included, so no two runs of a test share a folder or a
    // database file.
    static int n = 0;
    const QString dir = m_root.filePath(QStringLiteral("patients%1").arg(++n));
    QVERIFY(QDir().mkpath(dir));
    // Back to the default settings first, so that a DBVersion read by one test is not taken for
    // the result of the next. The folder is set after this, or the reset would wipe it.
    g_app->m_settings = app_settings();
    g_app->m_settings.PatientsDir = dir;
    m_prompter = new RecordingMessages;
}

// QtTest calls this after a failed test too, so the recorder is freed and the next init starts
// with a new one.
void tst_CPatientDB::cleanup()
{
    delete m_prompter;
    m_prompter = nullptr;
}

// A first start in an empty folder must give the version-3 layout and one configuration row. The
// result is checked twice: in the settings in memory, and in the file through the sqlcipher tool.
void tst_CPatientDB::freshDatabase()
{
    CPatientDB db;
    QVERIFY(db.initDataBase());
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    // init has set the settings back to their defaults, so the version and the period seen here
    // were put there by initDataBase.
    QCOMPARE(g_app->m_settings.DBVersion, 3);
    QCOMPARE(g_app->m_settings.BackupPeriod, 1);

    bool ok = false;
    QString errors;
    // The tool separates columns with a bar and rows with a line break, so "3|1" is exactly one
    // row with version 3 and period 1.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion, BackupPeriod FROM AppConfigure;\n"), &ok, &errors),
             QStringLiteral("3|1"));
    QVERIFY2(ok, qPrintable(errors));
    // Ordering by rowid lists the tables in the order they were created. The NOT LIKE leaves out
    // SQLite's own internal tables.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                             "'sqlite%' ORDER BY rowid;\n")),
             QStringLiteral("AppConfigure\nPatientName\nTreatmentRecord\nQRCodeRecord"));
    // The version-3 layout at once: PatientProcState last (no default), TreatmentComments last.
    const QStringList patientColumns = cliColumns(dbFile(), QStringLiteral("PatientName"));
    // One column more than the 28 of version 2, which failedUpgradeStepRollsBack counts.
    QCOMPARE(patientColumns.size(), 29);
    // Nothing after the bar means no default. An upgraded file differs here: its entry is
    // "PatientProcState|'0'", because the column was added to rows that already existed.
    QCOMPARE(patientColumns.last(), QStringLiteral("PatientProcState|"));
    QCOMPARE(patientColumns.at(6), QStringLiteral("PatientDir|"));
    QCOMPARE(cliColumns(dbFile(), QStringLiteral("TreatmentRecord")).last(), QStringLiteral("TreatmentComments|"));
    QCOMPARE(cliColumns(dbFile(), QStringLiteral("QRCodeRecord")),
             QStringList({"PID|", "PatientName|", "PatientTrueID|", "PatientBirthday|", "PatientGender|",
                          "PatientDoctor|", "QRCodeDateTime|", "Photographyer|", "QrComments|"}));
}

// A second start must find the configuration row of the first and not add another.
void tst_CPatientDB::reopenKeepsOneConfigurationRow()
{
    {
        // The block destroys the first object before the next start, as if the program had been
        // closed in between.
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    // Without this the 3 left by the first start would satisfy the check below even if the second
    // start read nothing from the file.
    g_app->m_settings.DBVersion = 0;
    CPatientDB again;
    QVERIFY(again.initDataBase());
    QCOMPARE(g_app->m_settings.DBVersion, 3);
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT count(*) FROM AppConfigure;\n")), QStringLiteral("1"));
    QVERIFY(m_prompter->boxes.empty());
}

// A start with another passphrase must fail with messages and leave the file as it was.
void tst_CPatientDB::wrongPassphraseRefused()
{
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    writeInstallPassphrase(QStringLiteral("Other-Pass-16chr"));
    CPatientDB db;
    QVERIFY(!db.initDataBase());
    // The messages are copied and the right passphrase is put back before they are checked: a
    // failing check returns at once and would leave the other passphrase to the tests that follow.
    const QStringList texts = m_prompter->texts();
    writeInstallPassphrase(QString::fromLatin1(kPassphrase));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("创建初始化配置表失败! 错误码: ")), qPrintable(texts.at(0)));
    // SQLite's own error text. With the wrong key the first page does not decipher to a valid
    // header, so the file is not recognised as a database.
    QVERIFY2(texts.at(0).contains(QLatin1String("not a database")), qPrintable(texts.at(0)));
    QCOMPARE(texts.at(1), QStringLiteral("初始化患者数据库失败!"));
    // The right passphrase still opens the file: nothing was written under the wrong one.
    CPatientDB right;
    openDb(right);
    QCOMPARE(right.getDBVersion(), 3);
    right.closeDataBase();
}

// An empty path is refused with a return value alone; no message appears.
void tst_CPatientDB::emptyPathGivesMinusOne()
{
    CPatientDB db;
    QCOMPARE(db.openDataBase(QString()), -1);
    QVERIFY(m_prompter->boxes.empty());
}

// Takes a version-1 file to version 3 and checks the version stamp, the two added columns, the
// patients' files and the rows as a search returns them. One of the patients has texts outside
// Latin script, so names must survive the way to the folder and back.
void tst_CPatientDB::upgradeFromVersion1()
{
    // ".." names no folder: the migration must not reach the folder above the patients folder.
    makeFixture(QStringLiteral("schema-v1.sql"),
                QStringLiteral("INSERT INTO PatientName (PatientID, PatientName, PatientBirthday, PatientAge, "
                               "PatientGender, PatientDir, PatientDate, PatientDoctor) "
                               "VALUES (5, '..', '', '', '0', ' ', '', '');\n"));
    writeOldPatientFiles(QStringLiteral("Li"));      // NULL clinic: must still be listed for the migration
    writeOldPatientFiles(QStringLiteral("张三"));

    CPatientDB db;
    QVERIFY(db.initDataBase());
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QCOMPARE(g_app->m_settings.DBVersion, 3);
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion, BackupPeriod FROM AppConfigure;\n")),
             QStringLiteral("3|1"));
    // The default matters here: SQLite gives existing rows the default of an added column, so old
    // patients read as state "0" instead of NULL.
    QCOMPARE(cliColumns(dbFile(), QStringLiteral("PatientName")).last(), QStringLiteral("PatientProcState|'0'"));
    QCOMPARE(cliColumns(dbFile(), QStringLiteral("TreatmentRecord")).last(), QStringLiteral("TreatmentComments|"));
    QVERIFY(readableWithPair1(QStringLiteral("Li")));
    QVERIFY(readableWithPair1(QStringLiteral("张三")));
    // This is where the name ".." would lead if it were used as a patient folder: one level above
    // the patients folder.
    QVERIFY(!QDir(g_app->patientsDir() + QStringLiteral("/../image_align")).exists());

    CPatientDB read;
    openDb(read);
    std::vector<CPatientRecord> all;
    QCOMPARE(read.searchPatients(QString(), QString(), QString(), QString(), &all, false), 1);
    read.closeDataBase();
    // Searches return the newest patient first, that is, the highest PatientID. The row ".." was
    // added with ID 5 and so leads the list.
    QCOMPARE(namesOf(all), QStringList({QStringLiteral(".."), QStringLiteral("张三"), QStringLiteral("Li")}));
    QCOMPARE(all.at(2).PatientProcState, QStringLiteral("0"));
    // A NULL clinic arrives as an empty text; QCOMPARE treats a null and an empty QString as
    // equal.
    QCOMPARE(all.at(2).PatientClinic, QString());
    QCOMPARE(all.at(2).DiagnosisChief, QStringLiteral("牙列拥挤"));
    QCOMPARE(int(all.at(2).treatments.size()), 1);
    // The column was added without a default, so the old visit holds NULL there and reads as an
    // empty text.
    QCOMPARE(all.at(2).treatments.at(0).TreatmentComments, QString());
    QCOMPARE(all.at(2).treatments.at(0).TreatmentContent, QStringLiteral("初诊"));
    QCOMPARE(all.at(1).treatments.at(0).XRecord, 1);
}

// From version 2 only the state column is added. Files in pair 2 are laid out on purpose: they
// would become readable with pair 1 if the file migration ran here as well.
void tst_CPatientDB::upgradeFromVersion2()
{
    makeFixture(QStringLiteral("schema-v2.sql"));
    writeOldPatientFiles(QStringLiteral("Li"));
    CPatientDB db;
    QVERIFY(db.initDataBase());
    QVERIFY(m_prompter->boxes.empty());
    // Two queries in one call, one line of output each: version 3, then the state "0" of the
    // single patient, filled in by the column's default.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion FROM AppConfigure;\n"
                                             "SELECT PatientProcState FROM PatientName;\n")),
             QStringLiteral("3\n0"));
    // Version 2 files already use key pair 1: nothing is migrated.
    QVERIFY(!readableWithPair1(QStringLiteral("Li")));
}

// A file of a higher version than the program knows is refused with one message, and its version
// stamp stays at 4.
void tst_CPatientDB::refusesVersion4()
{
    makeFixture(QStringLiteral("schema-v2.sql"), QStringLiteral("UPDATE AppConfigure SET DBVersion = 4;\n"));
    CPatientDB db;
    QVERIFY(!db.initDataBase());
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("更新患者数据库失败!")});
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion FROM AppConfigure;\n")), QStringLiteral("4"));
}

// AppConfigure must hold one row. With two there is no telling which version applies, so the start
// is refused.
void tst_CPatientDB::refusesTwoConfigurationRows()
{
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    bool ok = false;
    runCli(dbFile(), QStringLiteral("INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (3, 1);\n"), &ok);
    QVERIFY(ok);
    {
        CPatientDB db;
        openDb(db);
        app_settings settings;
        // readConfigure gives 1 for one row, 0 for none (see configureWrites) and -1 for more. It
        // shows no message itself; the one below comes from the start sequence.
        QCOMPARE(db.readConfigure(&settings), -1);
        db.closeDataBase();
        QVERIFY(m_prompter->boxes.empty());
    }

    CPatientDB start;
    QVERIFY(!start.initDataBase());
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("初始化数据库失败!")});
}

void tst_CPatientDB::interruptedUpgradeRecovers_data()
{
    QTest::addColumn<QString>("fixtureFile");
    QTest::addColumn<QString>("halfDone");
    // Whether the patient's files must be readable with pair 1 afterwards: true when the file
    // still says version 1, false from version 2 on.
    QTest::addColumn<bool>("migrates");
    // An older program ran the first statement of a step and stopped before stamping the version.
    QTest::newRow("v1, comments column added") << "schema-v1.sql"
        << "ALTER TABLE TreatmentRecord ADD COLUMN TreatmentComments TEXT;" << true;
    // Both columns added, stopped before the file migration (the version is still 1).
    QTest::newRow("v1, both columns, files not migrated") << "schema-v1.sql"
        << "ALTER TABLE TreatmentRecord ADD COLUMN TreatmentComments TEXT;"
           "ALTER TABLE PatientName ADD COLUMN PatientProcState TEXT default '0';" << true;
    QTest::newRow("v2, state column added") << "schema-v2.sql"
        << "ALTER TABLE PatientName ADD COLUMN PatientProcState TEXT default '0';" << false;
}

// Runs a normal start on a half-upgraded file. SQLite refuses to add a column that is already
// there, so the upgrade has to get past an existing column and still finish the remaining work and
// the stamp.
void tst_CPatientDB::interruptedUpgradeRecovers()
{
    QFETCH(QString, fixtureFile);
    QFETCH(QString, halfDone);
    QFETCH(bool, migrates);
    makeFixture(fixtureFile, halfDone);
    writeOldPatientFiles(QStringLiteral("Li"));
    CPatientDB db;
    QVERIFY(db.initDataBase());
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion FROM AppConfigure;\n")), QStringLiteral("3"));
    // Compares with the expectation in both directions: a version-1 file must still get its
    // migration, and a version-2 file must not.
    QCOMPARE(readableWithPair1(QStringLiteral("Li")), migrates);
}

void tst_CPatientDB::failedUpgradeStepRollsBack()
{
    // The stamp of the step fails: its ALTER must not stay applied.
    makeFixture(QStringLiteral("schema-v2.sql"),
                QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON AppConfigure "
                               "BEGIN SELECT RAISE(ABORT, 'blocked'); END;\n"));
    // The trigger aborts each UPDATE of AppConfigure, which is how the new version is written.
    // SQLite can roll back an ALTER TABLE, so the added column has to disappear together with the
    // failed stamp.
    CPatientDB db;
    QVERIFY(!db.initDataBase());
    const QStringList texts = m_prompter->texts();
    QCOMPARE(texts.size(), 2);
    // The first message carries the cause, here the trigger's text; the second is the general one
    // of the start sequence.
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("升级数据库失败! 错误码: ")), qPrintable(texts.at(0)));
    QVERIFY(texts.at(0).contains(QLatin1String("blocked")));
    QCOMPARE(texts.at(1), QStringLiteral("更新患者数据库失败!"));
    QVERIFY(!cliColumns(dbFile(), QStringLiteral("PatientName")).contains(QStringLiteral("PatientProcState|'0'")));
    // Still the 28 columns of version 2, so the name check above did not pass merely because the
    // column had another default.
    QCOMPARE(cliColumns(dbFile(), QStringLiteral("PatientName")).size(), 28);
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion FROM AppConfigure;\n")), QStringLiteral("2"));

    // Once the cause is gone the next start upgrades.
    bool ok = false;
    runCli(dbFile(), QStringLiteral("DROP TRIGGER block;\n"), &ok);
    QVERIFY(ok);
    // Drops the two messages of the failed start, so the check after the second one counts only
    // new messages.
    m_prompter->clear();
    CPatientDB again;
    QVERIFY(again.initDataBase());
    QVERIFY(m_prompter->boxes.empty());
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT DBVersion FROM AppConfigure;\n")), QStringLiteral("3"));
}

// Version pairs that are no valid upgrade: the same version twice, a target above 3, and a start
// below 1. Each gives -1 with no message.
void tst_CPatientDB::upgradeTablesGuards()
{
    CPatientDB db;
    openDb(db);
    QCOMPARE(db.upgradeTables(3, 3), -1);
    QCOMPARE(db.upgradeTables(1, 4), -1);
    QCOMPARE(db.upgradeTables(0, 3), -1);
    db.closeDataBase();
    QVERIFY(m_prompter->boxes.empty());
}

void tst_CPatientDB::searchPatients_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<QString>("clinic");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("expected");

    // The rows of searchPatients in reverse order of insertion, since results come newest first.
    // The expected lists below follow the same order.
    const QStringList all = {"Lee", "[x]", "a?b", "O'Neil", "lin", "Lin", "Li"};
    QTest::newRow("all empty") << "" << "" << "" << "" << false << all;
    // A star matches any text, so it selects the same patients as an empty field.
    QTest::newRow("all star") << "*" << "*" << "*" << "*" << false << all;
    QTest::newRow("contains") << "Li" << "" << "" << "" << false << QStringList{"Lin", "Li"};
    // The star may stand inside the text: "L*e" finds "Lee", where it covers the first "e" or
    // nothing.
    QTest::newRow("letter star letter") << "L*e" << "" << "" << "" << false << QStringList{"Lee"};
    // Together with the "contains" row this fixes the case rule: "li" finds only "lin", and "Li"
    // finds "Lin" and "Li" but not "lin".
    QTest::newRow("case sensitive") << "li" << "" << "" << "" << false << QStringList{"lin"};
    QTest::newRow("quote") << "O'N" << "" << "" << "" << false << QStringList{"O'Neil"};
    // As a pattern "a?b" would also fit "axb"; among these rows only the name with a real question
    // mark matches.
    QTest::newRow("question mark is one char") << "a?b" << "" << "" << "" << false << QStringList{"a?b"};
    // An "i" or an "e" followed by "n". This fits "lin" and "Lin"; "O'Neil" has no such pair, and
    // "[x]" is not matched by its brackets.
    QTest::newRow("brackets are a set") << "[ie]n" << "" << "" << "" << false << QStringList{"lin", "Lin"};
    QTest::newRow("exact name") << "Li" << "" << "" << "" << true << QStringList{"Li"};
    QTest::newRow("exact with quote") << "O'Neil" << "" << "" << "" << true << QStringList{"O'Neil"};
    // In an exact search the star is an ordinary character, and no patient is called "L*".
    QTest::newRow("exact is not a pattern") << "L*" << "" << "" << "" << true << QStringList{};
    QTest::newRow("birthday") << "" << "1999" << "" << "" << false << QStringList{"Lin", "Li"};
    // Fields are combined with AND: "Li" contains the "L" too but belongs to DrA, so it is missing
    // here.
    QTest::newRow("doctor and name") << "L" << "" << "DrB" << "" << false << QStringList{"Lee", "Lin"};
    QTest::newRow("clinic") << "" << "" << "" << "北" << false << QStringList{"lin"};
    QTest::newRow("search box: name and stars") << "Li" << "*" << "*" << "*" << false << QStringList{"Lin", "Li"};
}

void tst_CPatientDB::searchPatients()
{
    QFETCH(QString, name);
    QFETCH(QString, birthday);
    QFETCH(QString, doctor);
    QFETCH(QString, clinic);
    QFETCH(bool, exact);
    QFETCH(QStringList, expected);

    CPatientDB db;
    openDb(db);
    const struct { const char *name, *birthday, *doctor, *clinic; } rows[] = {
        {"Li", "1999-01-01", "DrA", "C1"},  {"Lin", "1999-02-02", "DrB", "C1"}, {"lin", "2001-01-01", "DrA", "北京"},
        {"O'Neil", "2002-01-01", "DrA", "C2"}, {"a?b", "2003-01-01", "DrA", "C2"},
        {"[x]", "2004-01-01", "DrA", "C2"}, {"Lee", "2005-01-01", "DrB", "C3"}};
    // Inserted through the class itself, first row first, so the IDs rise in this order and the
    // searches return it reversed.
    for (const auto &row : rows) {
        CPatientRecord r = makePatient(QString::fromUtf8(row.name), QString::fromUtf8(row.birthday),
                                       QString::fromUtf8(row.doctor), QString::fromUtf8(row.clinic));
        QCOMPARE(db.insertPatient(&r), 1);
    }
    // An older row with NULL in the optional columns is still one of "all patients".
    QSqlQuery q(db.m_db);
    // In SQL a comparison with NULL is not true, so a plain pattern match on the clinic would drop
    // this patient. The rows that expect "Li" in the result would then fail.
    QVERIFY(q.exec(QStringLiteral("UPDATE PatientName SET PatientClinic = NULL, LastTime = NULL WHERE PatientName = 'Li'")));

    std::vector<CPatientRecord> out;
    QCOMPARE(db.searchPatients(name, birthday, doctor, clinic, &out, exact), 1);
    // The list's summaries: the same patients in the same order, with only what a row shows.
    std::vector<CPatientRecord> summaries;
    QCOMPARE(db.searchPatientSummaries(name, birthday, doctor, clinic, &summaries, exact), 1);
    db.closeDataBase();
    QCOMPARE(namesOf(out), expected);
    // The sizes are compared first because the loop uses the same index in both lists.
    QCOMPARE(summaries.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        QCOMPARE(summaries[i].PatientID, out[i].PatientID);
        QCOMPARE(summaries[i].PatientName, out[i].PatientName);
        QCOMPARE(summaries[i].PatientDate, out[i].PatientDate);
        QCOMPARE(summaries[i].PatientProcState, out[i].PatientProcState);
        // The inserted patients all have a doctor, so an empty one shows that the summary search
        // did not fill the field.
        QVERIFY(summaries[i].PatientDoctor.isEmpty());
        QVERIFY(summaries[i].treatments.empty());
    }
    QVERIFY(m_prompter->boxes.empty());
}

// Reads patients by a list of IDs and compares them with the result of a full search over the same
// file.
void tst_CPatientDB::readPatientsByID()
{
    CPatientDB db;
    openDb(db);
    // More patients than one statement binds, so the IDs go in several groups.
    const int count = 1203;
    // One transaction around the 1203 inserts saves a commit for each patient. insertPatient must
    // therefore also work inside a transaction that is already open.
    QVERIFY(db.m_db.transaction());
    for (int i = 0; i < count; ++i) {
        CPatientRecord r = makePatient(QStringLiteral("P%1").arg(i));
        r.treatments.resize(size_t(i % 3));
        for (size_t k = 0; k < r.treatments.size(); ++k)
            r.treatments[k].TreatmentContent = QStringLiteral("v%1-%2").arg(i).arg(k);
        QCOMPARE(db.insertPatient(&r), 1);
    }
    QVERIFY(db.m_db.commit());
    std::vector<CPatientRecord> all;
    QCOMPARE(db.searchPatients(QString(), QString(), QString(), QString(), &all, false), 1);
    QCOMPARE(int(all.size()), count);

    // Every third patient, in an odd order, one twice, and IDs never stored.
    QVector<qint64> ids;
    QSet<qint64> wanted;
    // Steps through 1202, 1199 and so on down to 2, which makes 401 patients. With the repeated ID
    // and the two unknown ones, readPatients gets 404 IDs.
    for (int i = count - 1; i >= 0; i -= 3) {
        ids.prepend(all[size_t(i)].PatientID);
        wanted.insert(all[size_t(i)].PatientID);
    }
    // The stored IDs run from 0 to 1202, so neither 999999 nor -1 belongs to a patient.
    ids << ids.first() << 999999 << -1;
    std::vector<CPatientRecord> read;
    QCOMPARE(db.readPatients(ids, &read), 1);
    db.closeDataBase();
    // Compared with the set, not with the list: a repeated ID gives one record, and an unknown ID
    // gives none and is no error.
    QCOMPARE(int(read.size()), wanted.size());
    for (size_t i = 0; i < read.size(); ++i) {
        // Strictly greater, so this rules out a patient returned twice as well as a wrong order
        // across the groups of IDs.
        if (i > 0)
            QVERIFY(read[i - 1].PatientID > read[i].PatientID);   // newest first
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const CPatientRecord &r) { return r.PatientID == read[i].PatientID; });
        QVERIFY(same != all.end());
        QVERIFY(wanted.contains(read[i].PatientID));
        QCOMPARE(read[i].PatientName, same->PatientName);
        QCOMPARE(read[i].PatientDoctor, same->PatientDoctor);
        QCOMPARE(read[i].treatments.size(), same->treatments.size());
        for (size_t k = 0; k < read[i].treatments.size(); ++k)
            QCOMPARE(read[i].treatments[k].TreatmentContent, same->treatments[k].TreatmentContent);
    }
    std::vector<CPatientRecord> none;
    CPatientDB again;
    openDb(again);
    // An empty list is a valid request: success, no records and no message.
    QCOMPARE(again.readPatients({}, &none), 1);
    again.closeDataBase();
    QVERIFY(none.empty());
    QVERIFY(m_prompter->boxes.empty());
}

// The expected names are in newest-first order, so C, inserted last, comes first. The field column
// holds a record field name, except for the word "three", which advancedSearch handles itself.
void tst_CPatientDB::advancedSearch_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no filter") << "" << "" << QStringList{"C", "B", "A"};
    QTest::newRow("gender contains") << "PatientGender" << "1" << QStringList{"B"};
    // A and C set no state of their own; insertPatient stores "0" for them, which this row relies
    // on.
    QTest::newRow("state contains") << "PatientProcState" << "0" << QStringList{"C", "A"};
    QTest::newRow("diagnosis whole value") << "DiagnosisChief" << "拥挤" << QStringList{"A"};
    // Diagnosis fields are compared as a whole, unlike gender and state: part of the text finds
    // nothing unless stars are written around it, as in the next row.
    QTest::newRow("diagnosis not partial") << "DiagnosisChief" << "拥" << QStringList{};
    QTest::newRow("diagnosis pattern") << "DiagnosisChief" << "*挤*" << QStringList{"B", "A"};
    // advancedSearch sets this column to NULL for C, and a star must still find that patient.
    QTest::newRow("star matches NULL too") << "TreatmentBrands" << "*" << QStringList{"C", "B", "A"};
    QTest::newRow("three filters") << "three" << "" << QStringList{"B"};
}

void tst_CPatientDB::advancedSearch()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    CPatientDB db;
    openDb(db);
    CPatientRecord a = makePatient(QStringLiteral("A"));
    a.DiagnosisChief = QStringLiteral("拥挤");
    CPatientRecord b = makePatient(QStringLiteral("B"), QStringLiteral("2000-01-01"), QStringLiteral("DrB"));
    b.PatientGender = QStringLiteral("1");
    b.PatientProcState = QStringLiteral("1");
    b.DiagnosisChief = QStringLiteral("严重拥挤");
    b.TreatmentType = QStringLiteral("固定矫治");
    CPatientRecord c = makePatient(QStringLiteral("C"));
    for (CPatientRecord *r : {&a, &b, &c})
        QCOMPARE(db.insertPatient(r), 1);
    QSqlQuery q(db.m_db);
    QVERIFY(q.exec(QStringLiteral("UPDATE PatientName SET TreatmentBrands = NULL WHERE PatientName = 'C'")));

    CPatientRecord filter;
    // B alone meets all three conditions; the gender already excludes A and C, and so does the
    // doctor.
    if (field == QLatin1String("three")) {
        filter.PatientDoctor = QStringLiteral("DrB");
        filter.PatientGender = QStringLiteral("1");
        filter.TreatmentType = QStringLiteral("固定矫治");
    } else if (!field.isEmpty()) {
        // The names and the member pointers are parallel lists, so the position of a name selects
        // the field that receives the value.
        const int i = CPatientRecord::textFieldNames().indexOf(field);
        // A misspelt field name in the data gives -1, which must not be used as an index.
        QVERIFY(i >= 0);
        filter.*CPatientRecord::textFields()[i] = value;
    }
    // Fields the advanced search does not use.
    filter.PatientBirthday = QStringLiteral("1800-01-01");
    filter.PatientAge = QStringLiteral("999");
    std::vector<CPatientRecord> out;
    QCOMPARE(db.advancedSearchPatients(&filter, &out), 1);
    db.closeDataBase();
    QCOMPARE(namesOf(out), expected);
}

// Patient numbers start at 0 and visit numbers at 1. The insert calls choose both themselves and
// write them back into the record.
void tst_CPatientDB::idReuseAndVisitNumbering()
{
    CPatientDB db;
    openDb(db);
    // An empty table gives 0, so 0 is a real patient number and must not be read as "none".
    QCOMPARE(db.newPatientID(), qint64(0));
    CPatientRecord first = makePatient(QStringLiteral("First"));
    CTreatmentRecord visit;
    visit.TreatmentIndex = -1;
    visit.TreatmentTime = QStringLiteral("2020-01-01");
    visit.TreatmentContent = QStringLiteral("初诊");
    // Two copies of the same visit, both with -1: they are stored as separate rows with the
    // indices 1 and 2.
    first.treatments = {visit, visit};
    QCOMPARE(db.insertPatient(&first), 1);
    QCOMPARE(first.PatientID, qint64(0));
    QCOMPARE(first.treatments.at(0).TreatmentIndex, 1);
    QCOMPARE(first.treatments.at(1).TreatmentIndex, 2);

    CPatientRecord second = makePatient(QStringLiteral("Second"));
    QCOMPARE(db.insertPatient(&second), 1);
    QCOMPARE(second.PatientID, qint64(1));
    QCOMPARE(db.nextTreatmentIndex(1), qint64(1));
    CTreatmentRecord v = visit;
    // An index set by the caller does not count: insertTreatment replaces the 42 with the
    // patient's next free one, here 1.
    v.TreatmentIndex = 42;
    QCOMPARE(db.insertTreatment(1, &v), 1);
    QCOMPARE(v.TreatmentIndex, 1);
    QCOMPARE(v.PatientID, qint64(1));
    // First has the visits 1 and 2, so 3 is next. The visit just stored for patient 1 does not
    // affect this count.
    QCOMPARE(db.nextTreatmentIndex(0), qint64(3));

    // Deleting the newest patient frees its number; its visits go with it.
    QCOMPARE(db.deletePatient(&second), 0);
    CPatientRecord third = makePatient(QStringLiteral("Third"));
    QCOMPARE(db.insertPatient(&third), 1);
    // The freed number 1 is given out again. If the visits of the deleted patient had stayed, they
    // would now appear under Third, so the read below must find none.
    QCOMPARE(third.PatientID, qint64(1));
    std::vector<CTreatmentRecord> visits;
    QCOMPARE(db.selectTreatments(1, &visits), 1);
    QVERIFY(visits.empty());
    QCOMPARE(db.selectTreatments(0, &visits), 1);
    QCOMPARE(int(visits.size()), 2);
    QCOMPARE(visits.at(1).TreatmentIndex, 2);
    db.closeDataBase();
    QVERIFY(m_prompter->boxes.empty());
}

// A record with nothing but a name: insertPatient must store usable values in the remaining
// columns.
void tst_CPatientDB::insertStoresEmptyTextsAndState()
{
    {
        CPatientDB db;
        openDb(db);
        CPatientRecord r;
        r.PatientName = QStringLiteral("王五");
        QCOMPARE(db.insertPatient(&r), 1);
        db.closeDataBase();
    }
    // Independent reader: every text column is '' (not NULL), state "0", PatientDir one blank.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT count(*) FROM PatientName WHERE PatientClinic IS NULL OR "
                                             "DiagnosisNotes IS NULL OR TreatmentSurgery IS NULL;\n"
                                             "SELECT PatientProcState, quote(PatientDir), quote(PatientClinic) "
                                             "FROM PatientName;\n")),
             QStringLiteral("0\n0|' '|''"));
    CPatientDB read;
    openDb(read);
    std::vector<CPatientRecord> out;
    QCOMPARE(read.searchPatients(QStringLiteral("王五"), QString(), QString(), QString(), &out, true), 1);
    read.closeDataBase();
    QCOMPARE(int(out.size()), 1);
    QCOMPARE(out.at(0).PatientProcState, QStringLiteral("0"));
    QVERIFY(out.at(0).reserved.isEmpty());
}

void tst_CPatientDB::commitsRemoveNoFile()
{
    // Each commit clears the kept journal's header: no file is made and removed per transaction.
    CPatientDB db;
    // The first insert comes before the watch is set, so the creation of the journal file is not
    // counted; only the later commits are.
    openDb(db);
    CPatientRecord first;
    first.PatientName = QStringLiteral("赵六");
    QCOMPARE(db.insertPatient(&first), 1);
#ifdef Q_OS_LINUX
    // Non-blocking, so that the read below returns at once when there is nothing to report instead
    // of waiting for an event.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The watch is on the folder, because making or removing a file is an event of the folder that
    // holds it.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(QFileInfo(dbFile()).absolutePath()).constData(),
                              IN_DELETE | IN_CREATE) >= 0);
#endif
    for (int i = 0; i < 3; ++i) {
        CPatientRecord r;
        r.PatientName = QStringLiteral("钱%1").arg(i);
        QCOMPARE(db.insertPatient(&r), 1);
    }
#ifdef Q_OS_LINUX
    char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    ::close(watch);
    // -1 means that no event was waiting: the three commits neither created nor deleted a file
    // there.
    QCOMPARE(n, ssize_t(-1));
#endif
    db.closeDataBase();
    // Checked after closing: the journal is kept beside the database and not removed with the
    // connection.
    QVERIFY(QFileInfo::exists(dbFile() + QStringLiteral("-journal")));
    // The journal left beside the file is no unfinished transaction: every row stays, for any reader.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT count(*) FROM PatientName;\n")), QStringLiteral("4"));
    CPatientDB read;
    openDb(read);
    std::vector<CPatientRecord> out;
    QCOMPARE(read.searchPatients(QString(), QString(), QString(), QString(), &out, false), 1);
    read.closeDataBase();
    QCOMPARE(int(out.size()), 4);
}

// Changes a stored patient and one of its visits, then reads both back through a search.
void tst_CPatientDB::updatePatientAndVisit()
{
    CPatientDB db;
    openDb(db);
    CPatientRecord r = makePatient(QStringLiteral("D'Arcy"));
    CTreatmentRecord visit;
    visit.TreatmentTime = QStringLiteral("2020-01-01");
    visit.TreatmentContent = QStringLiteral("a");
    r.treatments = {visit};
    QCOMPARE(db.insertPatient(&r), 1);
    // Quotes and statement text in a name must be stored as plain characters. The exact search
    // below finds the patient by this very name, which also shows that the table still exists.
    r.PatientName = QStringLiteral("D'Arcy '; DROP TABLE PatientName; --");
    // Insert turned the empty state into "0"; an update must not do that, so the state is emptied
    // here before saving.
    r.PatientProcState = QString();
    r.DiagnosisNotes = QStringLiteral("备注 \"quoted\"");
    QCOMPARE(db.updatePatient(&r), 1);
    // Copied from the record after the insert, so it carries the index that was assigned. The
    // update must change this row and leave the index at 1.
    CTreatmentRecord changed = r.treatments.at(0);
    changed.TreatmentComments = QStringLiteral("复诊");
    changed.PhotoRecord = 1;
    QCOMPARE(db.updateTreatment(&changed), 1);

    std::vector<CPatientRecord> out;
    QCOMPARE(db.searchPatients(r.PatientName, QString(), QString(), QString(), &out, true), 1);
    db.closeDataBase();
    QCOMPARE(int(out.size()), 1);
    QCOMPARE(out.at(0).PatientName, r.PatientName);
    QCOMPARE(out.at(0).PatientProcState, QString());     // updatePatient writes the state even when empty
    QCOMPARE(out.at(0).DiagnosisNotes, r.DiagnosisNotes);
    QCOMPARE(int(out.at(0).treatments.size()), 1);
    QCOMPARE(out.at(0).treatments.at(0).TreatmentComments, QStringLiteral("复诊"));
    QCOMPARE(out.at(0).treatments.at(0).PhotoRecord, 1);
    QCOMPARE(out.at(0).treatments.at(0).TreatmentIndex, 1);

    // A record never stored (ID -1) updates nothing, not even a row with ID -1.
    CPatientRecord unsaved = makePatient(QStringLiteral("unsaved"));
    // -1 stands for "not stored yet". An update that finds no row must report failure, or the
    // caller would believe the patient was saved.
    unsaved.PatientID = -1;
    openDb(db);
    QCOMPARE(db.updatePatient(&unsaved), -1);
    db.closeDataBase();
}

void tst_CPatientDB::insertStopsWithoutNewId()
{
    {
        // A complete start first, so that the failures below come from the renamed tables and not
        // from a missing one.
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    // A table that cannot be read makes newPatientID / nextTreatmentIndex fail: nothing may be inserted.
    CPatientDB db;
    openDb(db);
    QSqlQuery q(db.m_db);
    // Under the new name the table is missing for the class, while the rows can still be counted
    // through the old data.
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE PatientName RENAME TO PatientNameOld")));
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE TreatmentRecord RENAME TO TreatmentRecordOld")));
    CPatientRecord r = makePatient(QStringLiteral("X"));
    QCOMPARE(db.insertPatient(&r), -1);
    // One message, from the query for the new number: the insert stops there and does not go on to
    // fail a second time.
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.startsWith(QStringLiteral("查询患者数量错误! 错误码: ")));
    m_prompter->clear();
    CTreatmentRecord visit;
    QCOMPARE(db.insertTreatment(0, &visit), -1);
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.startsWith(QStringLiteral("查询治疗记录数量错误! 错误码: ")));
    // The default value, untouched: no index is written into a visit that was not stored.
    QCOMPARE(visit.TreatmentIndex, 0);
    // If the error value -1 were taken for a patient number, a row with that ID would be left
    // behind.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM PatientNameOld WHERE PatientID = -1")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    db.closeDataBase();
}

// The table named here rejects its second row. The last case runs the failing insert inside a
// transaction opened by the caller.
void tst_CPatientDB::insertPatientIsOneTransaction_data()
{
    QTest::addColumn<QString>("blockedTable");
    QTest::addColumn<bool>("outerTransaction");
    QTest::newRow("visit fails") << "TreatmentRecord" << false;
    QTest::newRow("row fails") << "PatientName" << false;
    QTest::newRow("visit fails, inside a transaction") << "TreatmentRecord" << true;
}

void tst_CPatientDB::insertPatientIsOneTransaction()
{
    QFETCH(QString, blockedTable);
    QFETCH(bool, outerTransaction);
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    CPatientDB db;
    openDb(db);
    QSqlQuery q(db.m_db);
    CPatientRecord first = makePatient(QStringLiteral("First"));
    QCOMPARE(db.insertPatient(&first), 1);
    // The trigger fires once the table holds more than one row. On TreatmentRecord the first visit
    // passes and the second fails, so a patient row and a visit are already written and must be
    // undone. On PatientName, First is row one, so the new patient itself fails.
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block AFTER INSERT ON %1 WHEN (SELECT count(*) FROM %1) > 1 "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END").arg(blockedTable)));
    // SQLite has no nested BEGIN, so insertPatient must undo its own work here without ending the
    // caller's transaction.
    if (outerTransaction)
        QVERIFY(db.m_db.transaction());
    CPatientRecord r = makePatient(QStringLiteral("X"));
    CTreatmentRecord visit;
    visit.TreatmentIndex = -1;
    visit.TreatmentContent = QStringLiteral("a");
    r.treatments = {visit, visit};
    QCOMPARE(db.insertPatient(&r), -1);
    // One message for the whole failed insert, not one for each row that is undone.
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.contains(QLatin1String("blocked")));
    // The record is as it came: no number, no visit indices.
    QCOMPARE(r.PatientID, qint64(-1));
    QCOMPARE(r.treatments.at(0).TreatmentIndex, -1);
    QCOMPARE(r.treatments.at(1).TreatmentIndex, -1);
    // The outer transaction must still be open and able to commit after the failure, and it must
    // carry nothing of the rejected patient.
    if (outerTransaction)
        QVERIFY(db.m_db.commit());
    db.closeDataBase();
    // Only First remains, and it has no visits. A leftover patient row would give 2, a leftover
    // first visit a 1 in the second line.
    QCOMPARE(runCli(dbFile(), QStringLiteral("SELECT count(*) FROM PatientName;\n"
                                             "SELECT count(*) FROM TreatmentRecord;\n")),
             QStringLiteral("1\n0"));
}

// A rejected visit must come back as it went in, so that the same object can be saved again later.
void tst_CPatientDB::failedVisitInsertLeavesNoIndex()
{
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    CPatientDB db;
    openDb(db);
    CPatientRecord r = makePatient(QStringLiteral("X"));
    QCOMPARE(db.insertPatient(&r), 1);
    QSqlQuery q(db.m_db);
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON TreatmentRecord "
                                  "BEGIN SELECT RAISE(ABORT, 'blocked'); END")));
    CTreatmentRecord visit;
    visit.TreatmentIndex = -1;
    QCOMPARE(db.insertTreatment(r.PatientID, &visit), -1);
    // Without an index the next save inserts it again instead of updating a row that does not exist.
    QCOMPARE(visit.TreatmentIndex, -1);
    QVERIFY(q.exec(QStringLiteral("DROP TRIGGER block")));
    // The same visit object is used again, and the rejected attempt has not used up a number: it
    // gets index 1.
    QCOMPARE(db.insertTreatment(r.PatientID, &visit), 1);
    QCOMPARE(visit.TreatmentIndex, 1);
    QCOMPARE(visit.PatientID, r.PatientID);
    db.closeDataBase();
}

// Each failing row blocks a later step of the save than the one before it, so more finished work
// has to be undone. The text goes into a CREATE TRIGGER statement; an empty one means that nothing
// is blocked and the save must succeed.
void tst_CPatientDB::savePatientIsOneTransaction_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("outerTransaction");
    QTest::newRow("saved") << QString() << false;
    QTest::newRow("row fails") << "BEFORE UPDATE ON PatientName" << false;
    // The condition on the index lets the patient row through and stops at the first visit; the
    // next case stops at the second, after the first has been updated.
    QTest::newRow("first visit fails") << "BEFORE UPDATE ON TreatmentRecord WHEN OLD.TreatmentIndex = 1" << false;
    QTest::newRow("second visit fails") << "BEFORE UPDATE ON TreatmentRecord WHEN OLD.TreatmentIndex = 2" << false;
    QTest::newRow("new visit fails") << "BEFORE INSERT ON TreatmentRecord" << false;
    QTest::newRow("new visit fails, inside a transaction") << "BEFORE INSERT ON TreatmentRecord" << true;
}

void tst_CPatientDB::savePatientIsOneTransaction()
{
    QFETCH(QString, trigger);
    QFETCH(bool, outerTransaction);
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
    }
    CPatientDB db;
    openDb(db);
    CPatientRecord stored = makePatient(QStringLiteral("Li"));
    CTreatmentRecord visit;
    visit.TreatmentTime = QStringLiteral("2020-01-01");
    visit.TreatmentContent = QStringLiteral("first");
    CTreatmentRecord second = visit;
    second.TreatmentContent = QStringLiteral("second");
    stored.treatments = {visit, second};
    QCOMPARE(db.insertPatient(&stored), 1);
    // All columns of both tables as the tool prints them. It is the reference for the failing
    // cases, where the file must look exactly the same afterwards.
    const QString before = runCli(dbFile(), QStringLiteral("SELECT * FROM PatientName; SELECT * FROM TreatmentRecord;\n"));
    QVERIFY(before.contains(QLatin1String("second")));

    // The loaded patient as the information page hands it back: row and both visits edited, one visit added.
    CPatientRecord edited = stored;
    // The copy keeps the IDs and indices that insertPatient assigned, so these edits lead to
    // updates and not to new rows.
    edited.DiagnosisNotes = QStringLiteral("edited");
    edited.treatments[0].TreatmentContent = QStringLiteral("first edited");
    edited.treatments[1].TreatmentContent = QStringLiteral("second edited");
    CTreatmentRecord added;
    added.PatientID = stored.PatientID;
    // -1 is what tells savePatient to insert this visit; the other two have the indices 1 and 2
    // and are updated.
    added.TreatmentIndex = -1;
    added.TreatmentTime = QStringLiteral("2020-02-02");
    added.TreatmentContent = QStringLiteral("added");
    edited.treatments.push_back(added);
    QSqlQuery q(db.m_db);
    if (!trigger.isEmpty())
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block %1 BEGIN SELECT RAISE(ABORT, 'blocked'); END").arg(trigger)));
    if (outerTransaction)
        QVERIFY(db.m_db.transaction());
    // The result is kept and judged only after the outer transaction is committed and the database
    // is closed, so the tool sees the final state of the file.
    const int rc = db.savePatient(&edited);
    if (outerTransaction)
        QVERIFY(db.m_db.commit());
    db.closeDataBase();

    const QString after = runCli(dbFile(), QStringLiteral("SELECT * FROM PatientName; SELECT * FROM TreatmentRecord;\n"));
    if (trigger.isEmpty()) {
        QCOMPARE(rc, 1);
        QVERIFY(m_prompter->boxes.empty());
        // The two stored visits have 1 and 2, so the added one receives 3, written back into the
        // record.
        QCOMPARE(edited.treatments.at(2).TreatmentIndex, 3);
        std::vector<CPatientRecord> out;
        openDb(db);
        QCOMPARE(db.searchPatients(QStringLiteral("Li"), QString(), QString(), QString(), &out, true), 1);
        db.closeDataBase();
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0].DiagnosisNotes, QStringLiteral("edited"));
        QCOMPARE(out[0].treatments.size(), size_t(3));
        QCOMPARE(out[0].treatments[1].TreatmentContent, QStringLiteral("second edited"));
        QCOMPARE(out[0].treatments[2].TreatmentContent, QStringLiteral("added"));
        return;
    }
    // Nothing stored, one message, and the added visit still has no index, so the next save inserts it.
    QCOMPARE(rc, -1);
    // The edits of the patient row and of the visits before the blocked step must be gone too,
    // also after the outer transaction was committed.
    QCOMPARE(after, before);
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY2(m_prompter->boxes.front().text.contains(QLatin1String("blocked")), qPrintable(m_prompter->boxes.front().text));
    QCOMPARE(edited.treatments.at(2).TreatmentIndex, -1);
    // The visit that was already stored keeps its index; only the failed insert is taken back.
    QCOMPARE(edited.treatments.at(1).TreatmentIndex, 2);
}

// A start that cannot store its configuration row must fail instead of running without one.
void tst_CPatientDB::failedConfigurationInsertStopsStart()
{
    {
        CPatientDB db;
        // Opening alone makes the tables but no configuration row. This leaves room to add the
        // trigger before initDataBase tries to insert one.
        openDb(db);
        QSqlQuery q(db.m_db);
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON AppConfigure "
                                      "BEGIN SELECT RAISE(ABORT, 'blocked'); END")));
        db.closeDataBase();
    }
    CPatientDB db;
    QVERIFY(!db.initDataBase());
    const QStringList texts = m_prompter->texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.at(0).startsWith(QStringLiteral("Insert程序配置信息失败! 错误码: ")));
    QCOMPARE(texts.at(1), QStringLiteral("初始化数据库失败!"));
}

void tst_CPatientDB::deletePatientIsOneTransaction()
{
    CPatientDB db;
    openDb(db);
    CPatientRecord r = makePatient(QStringLiteral("Kept"));
    // Two visits with default values; they only need to exist, so that the delete has rows the
    // trigger can protect.
    r.treatments = {CTreatmentRecord(), CTreatmentRecord()};
    QCOMPARE(db.insertPatient(&r), 1);
    QSqlQuery q(db.m_db);
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER block BEFORE DELETE ON TreatmentRecord "
                                  "BEGIN SELECT RAISE(ABORT, 'visits locked'); END")));
    // The visits cannot be deleted, so the patient must stay as well. Whatever was removed before
    // the error has to be rolled back.
    QCOMPARE(db.deletePatient(&r), -1);
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.startsWith(QStringLiteral("删除治疗记录table失败! 错误码: ")));
    std::vector<CPatientRecord> out;
    QCOMPARE(db.searchPatients(QString(), QString(), QString(), QString(), &out, false), 1);
    QCOMPARE(int(out.size()), 1);
    // The patient is still there with both visits, not merely as a bare row.
    QCOMPARE(int(out.at(0).treatments.size()), 2);

    QVERIFY(q.exec(QStringLiteral("DROP TRIGGER block")));
    // Success is 0 here, whereas the insert and search calls return 1.
    QCOMPARE(db.deletePatient(&r), 0);
    out.clear();
    QCOMPARE(db.searchPatients(QString(), QString(), QString(), QString(), &out, false), 1);
    QVERIFY(out.empty());
    // Counts the table directly, because a search would not show visits whose patient is gone.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TreatmentRecord")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    db.closeDataBase();
}

void tst_CPatientDB::selectDoctorsAndClinics()
{
    CPatientDB db;
    openDb(db);
    CPatientRecord a = makePatient(QStringLiteral("a"), QString(), QStringLiteral("A"), QStringLiteral("X"));
    CPatientRecord b = makePatient(QStringLiteral("b"), QString(), QStringLiteral("A"), QStringLiteral("Y"));
    // This patient has no doctor and shares the clinic "X" with the first one, so both lists meet
    // a repeated value.
    CPatientRecord c = makePatient(QStringLiteral("c"), QString(), QString(), QStringLiteral("X"));
    for (CPatientRecord *r : {&a, &b, &c})
        QCOMPARE(db.insertPatient(r), 1);
    std::vector<QString> doctors;
    QCOMPARE(db.selectDoctors(&doctors), 0);
    // Each value appears once, and the empty doctor is an entry of its own. It stands after "A",
    // so the list is not in ascending order, where an empty text would come first.
    QCOMPARE(doctors, (std::vector<QString>{QStringLiteral("A"), QString()}));
    std::vector<QString> clinics;
    QCOMPARE(db.selectClinics(&clinics), 0);
    QCOMPARE(clinics, (std::vector<QString>{QStringLiteral("X"), QStringLiteral("Y")}));
    db.closeDataBase();
}

void tst_CPatientDB::qrCodeRecords()
{
    CPatientDB db;
    openDb(db);
    qrcode_record one;
    one.PatientName = QStringLiteral("张三");
    one.PatientTrueID = QStringLiteral("ID-1");
    one.PatientGender = QStringLiteral("0");
    one.PatientBirthday = QStringLiteral("1990-01-01");
    one.PatientDoctor = QStringLiteral("DrA");
    one.QRCodeDateTime = QStringLiteral("2021-01-01 10:00:00");
    one.Photographyer = QStringLiteral("P");
    one.QrComments = QStringLiteral("c'1");
    // Differs from the first record only in name, gender and time. The filter and the delete below
    // must therefore tell them apart by these.
    qrcode_record two = one;
    two.PatientName = QStringLiteral("李四");
    two.PatientGender = QStringLiteral("1");
    two.QRCodeDateTime = QStringLiteral("2021-02-02 10:00:00");
    QCOMPARE(db.insertQRCodeRecord(&one), 1);
    QCOMPARE(db.insertQRCodeRecord(&two), 1);

    std::vector<qrcode_record> out;
    qrcode_record filter;
    // A filter with no field set selects all records, as in the patient searches.
    QCOMPARE(db.searchQRCodeRecords(&filter, &out), 1);
    QCOMPARE(int(out.size()), 2);
    QCOMPARE(out.at(0).PatientName, one.PatientName);   // insertion order
    QCOMPARE(out.at(0).PatientBirthday, one.PatientBirthday);
    QCOMPARE(out.at(0).PatientGender, one.PatientGender);
    QCOMPARE(out.at(0).QrComments, one.QrComments);

    out.clear();
    filter.PatientGender = QStringLiteral("1");
    // No record has this time, so the single hit below shows that the search ignores the field.
    filter.QRCodeDateTime = QStringLiteral("never used");
    QCOMPARE(db.searchQRCodeRecords(&filter, &out), 1);
    QCOMPARE(int(out.size()), 1);
    QCOMPARE(out.at(0).PatientName, two.PatientName);

    QCOMPARE(db.deleteQRCodeRecord(&one), 0);
    out.clear();
    const qrcode_record none;
    QCOMPARE(db.searchQRCodeRecords(&none, &out), 1);
    // The record of the other patient stays, although it shares the true ID, the doctor and the
    // comment with the deleted one.
    QCOMPARE(int(out.size()), 1);
    QCOMPARE(db.dropQRCodeTable(), 0);
    // Without its table the search fails with -1 and one message, which differs from finding
    // nothing: that gives 1 and an empty list.
    QCOMPARE(db.searchQRCodeRecords(&none, &out), -1);
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.startsWith(QStringLiteral("查询二维码table失败! 错误码: ")));
    db.closeDataBase();
}

// Walks through the configuration table from no row, through insert and update, to a closed
// connection.
void tst_CPatientDB::configureWrites()
{
    CPatientDB db;
    openDb(db);
    app_settings s;
    // 0 means that the table is there but has no row yet; getDBVersion then reports version 0.
    QCOMPARE(db.readConfigure(&s), 0);
    QCOMPARE(db.getDBVersion(), 0);
    QCOMPARE(db.updateConfigure(&s), 0);                 // no row: nothing changes
    s.DBVersion = 3;
    s.BackupPeriod = 7;
    QCOMPARE(db.insertConfigure(&s), 0);
    // Different from the 7 just inserted, so the value read back must come from the update.
    s.BackupPeriod = 9;
    QCOMPARE(db.updateConfigure(&s), 0);
    app_settings read;
    QCOMPARE(db.readConfigure(&read), 1);
    QCOMPARE(read.DBVersion, 3);
    QCOMPARE(read.BackupPeriod, 9);
    QCOMPARE(db.getDBVersion(), 3);
    db.closeDataBase();
    // Statements without an open connection fail with their message.
    QCOMPARE(db.insertConfigure(&s), -1);
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(m_prompter->boxes.front().text.startsWith(QStringLiteral("Insert程序配置信息失败! 错误码: ")));
}

// With the default logging rules a start, an insert and a search must print nothing in the
// database's category. captureHandler takes all levels, so a stray warning would fail the test
// too.
void tst_CPatientDB::statementsQuietByDefault()
{
    g_capturedDebug.clear();
    g_previousHandler = qInstallMessageHandler(captureHandler);
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
        CPatientDB ops;
        openDb(ops);
        CPatientRecord r = makePatient(QStringLiteral("Quiet"));
        QCOMPARE(ops.insertPatient(&r), 1);
        std::vector<CPatientRecord> out;
        QCOMPARE(ops.searchPatients(QStringLiteral("Quiet"), QString(), QString(), QString(), &out, false), 1);
        ops.closeDataBase();
    }
    // The handler is put back before the checks, so their own output goes the normal way again.
    qInstallMessageHandler(g_previousHandler);
    // The default threshold: debug and info off, warnings on. Real problems therefore stay visible
    // while the statements do not.
    QVERIFY(!lcPatientDb().isDebugEnabled());
    QVERIFY(!lcPatientDb().isInfoEnabled());
    QVERIFY(lcPatientDb().isWarningEnabled());
    QCOMPARE(g_capturedDebug, QString());
}

// With debug output on, the statements may be printed but not the values bound to them, since
// those are patient data.
void tst_CPatientDB::debugOutputHasNoValues()
{
    g_capturedDebug.clear();
    // Applies to the categories at once and to those registered later, so the filter goes in
    // before the first database call.
    g_previousFilter = QLoggingCategory::installFilter(databaseDebugOn);
    g_previousHandler = qInstallMessageHandler(captureHandler);
    {
        CPatientDB db;
        QVERIFY(db.initDataBase());
        CPatientDB ops;
        openDb(ops);
        // The name, doctor, clinic and visit texts all begin with "Secret", so one search of the
        // captured text covers them all; the birthday is found by its year.
        CPatientRecord r = makePatient(QStringLiteral("SecretName"), QStringLiteral("1977-07-07"),
                                       QStringLiteral("SecretDoctor"), QStringLiteral("SecretClinic"));
        r.treatments = {CTreatmentRecord()};
        r.treatments[0].TreatmentContent = QStringLiteral("SecretVisit");
        QCOMPARE(ops.insertPatient(&r), 1);
        QCOMPARE(ops.updatePatient(&r), 1);
        std::vector<CPatientRecord> out;
        QCOMPARE(ops.searchPatients(QStringLiteral("SecretName"), QString(), QString(), QString(), &out, false), 1);
        // The complete record serves as the filter, so its values are bound in this search as
        // well.
        QCOMPARE(ops.advancedSearchPatients(&r, &out), 1);
        std::vector<QString> doctors;
        QCOMPARE(ops.selectDoctors(&doctors), 0);
        QCOMPARE(ops.deletePatient(&r), 0);
        ops.closeDataBase();
    }
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::installFilter(g_previousFilter);
    // These two checks prove that something was captured, for an empty text would pass the checks
    // below. The question mark shows that the pattern is printed as a placeholder.
    QVERIFY(g_capturedDebug.contains(QLatin1String("INSERT INTO PatientName")));
    QVERIFY(g_capturedDebug.contains(QLatin1String("WHERE IFNULL(PatientName, '') GLOB ?")));
    for (const char *secret : {"Secret", "1977", kPassphrase})
        QVERIFY2(!g_capturedDebug.contains(QLatin1String(secret)), secret);
}

void tst_CPatientDB::foundVisitsMatchPerPatientRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<bool>("advanced");
    // The expected counts include "Lin Twin", the row the test adds through the tool, so "all" is
    // 7 and not 6.
    QTest::addColumn<int>("patients");
    QTest::newRow("all") << QString() << QString() << false << 7;
    // Lin, Lu, Li Ming and Lin Twin contain a capital "L".
    QTest::newRow("name L") << QStringLiteral("L") << QString() << false << 4;
    // Wang, Zhao and Qin, which stand at the odd positions of the name list, and Lin Twin.
    QTest::newRow("doctor") << QString() << QStringLiteral("DrB") << false << 4;
    QTest::newRow("advanced, no filter") << QString() << QString() << true << 7;
    // The name is matched as part of the text: Lin, Qin, Li Ming (in "Ming") and Lin Twin contain
    // "in".
    QTest::newRow("advanced, name") << QStringLiteral("in") << QString() << true << 4;
    QTest::newRow("nobody") << QStringLiteral("Nobody") << QString() << false << 0;
}

// Searches read the visits of all patients found with one statement; each patient must get exactly what the
// per-patient read (selectTreatments) gives, in the same order.
void tst_CPatientDB::foundVisitsMatchPerPatientRead()
{
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    QFETCH(bool, advanced);
    QFETCH(int, patients);
    {
        CPatientDB db;
        openDb(db);
        const QStringList names = {QStringLiteral("Lin"), QStringLiteral("Wang"), QStringLiteral("Lu"),
                                   QStringLiteral("Zhao"), QStringLiteral("Li Ming"), QStringLiteral("Qin")};
        std::vector<CPatientRecord> stored;
        for (int i = 0; i < names.size(); ++i) {
            CPatientRecord r = makePatient(names.at(i), QStringLiteral("2000-01-01"),
                                           i % 2 ? QStringLiteral("DrB") : QStringLiteral("DrA"));
            QCOMPARE(db.insertPatient(&r), 1);
            // Stored after the insert, so the copy has the assigned PatientID that the visits
            // below need.
            stored.push_back(r);
        }
        // Visits interleaved across patients, so PID order and patient order differ; "Wang" and "Qin" have none.
        const int visitsOf[] = {0, 2, 3, 0, 4, 2, 0, 3, 4, 4};
        for (int k = 0; k < int(std::size(visitsOf)); ++k) {
            CTreatmentRecord v;
            // The day is padded to two digits, so k = 1 gives 2021-01-02. The two flags below
            // alternate in opposite directions, so swapped columns would show.
            v.TreatmentTime = QStringLiteral("2021-01-%1").arg(k + 1, 2, 10, QLatin1Char('0'));
            v.TreatmentContent = QStringLiteral("visit %1").arg(k);
            v.PhotoRecord = k % 2;
            v.XRecord = (k + 1) % 2;
            v.TreatmentComments = QStringLiteral("comment %1").arg(k);
            QCOMPARE(db.insertTreatment(stored[visitsOf[k]].PatientID, &v), 1);
        }
        db.closeDataBase();
    }
    // Older rows: a visit index below an earlier one, NULL texts, a visit of no patient, and a second row with
    // the PatientID of "Zhao" (both rows carry its visits).
    bool ok = false;
    QString errors;
    // Written with the tool because the class would number the visit itself and hand out a free
    // PatientID. The columns left out of the INSERT take their defaults.
    runCli(dbFile(),
           QStringLiteral("INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent) "
                          "VALUES (2, 0, '2019-12-31', 'earlier');\n"
                          "INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent) "
                          "VALUES (99, 1, '2020-01-01', 'orphan');\n"
                          "INSERT INTO PatientName (PatientID, PatientName, PatientBirthday, PatientAge, PatientGender, "
                          "PatientDir, PatientDate, PatientDoctor) "
                          "VALUES (3, 'Lin Twin', '2000-01-01', '20', '0', ' ', '2020-01-01', 'DrB');\n"),
           &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));

    CPatientDB db;
    openDb(db);
    std::vector<CPatientRecord> found;
    if (advanced) {
        CPatientRecord filter;
        filter.PatientName = name;
        QCOMPARE(db.advancedSearchPatients(&filter, &found), 1);
    } else {
        QCOMPARE(db.searchPatients(name, QString(), doctor, QString(), &found, false), 1);
    }
    QCOMPARE(int(found.size()), patients);

    // Turns each visit into one text line with all seven fields, so a single comparison covers the
    // values, the number of visits and their order.
    const auto rows = [](const std::vector<CTreatmentRecord> &visits) {
        QStringList out;
        for (const CTreatmentRecord &v : visits)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(v.PatientID)
                       .arg(v.TreatmentIndex)
                       .arg(v.TreatmentTime, v.TreatmentContent)
                       .arg(v.PhotoRecord)
                       .arg(v.XRecord)
                       .arg(v.TreatmentComments);
        return out;
    };
    int withVisits = 0;
    int without = 0;
    for (const CPatientRecord &p : found) {
        std::vector<CTreatmentRecord> perPatient;
        QCOMPARE(db.selectTreatments(p.PatientID, &perPatient), 1);
        QCOMPARE(rows(p.treatments), rows(perPatient));
        // Picks the counter by the result of the per-patient read and raises that one.
        ++(perPatient.empty() ? without : withVisits);
    }
    if (patients == 7) {
        // Lin, Lu, Zhao, Li Ming and Lin Twin have visits, the last because it shares Zhao's
        // number 3; Wang and Qin have none. Without these counts the comparison could pass on
        // empty lists.
        QCOMPARE(withVisits, 5);
        QCOMPARE(without, 2);
        // Newest first, the numbers run 5, 4, 3, 3, 2, 1, 0, so Lu with number 2 is the third from
        // the end.
        const CPatientRecord &lu = found[found.size() - 3];
        QCOMPARE(lu.PatientName, QStringLiteral("Lu"));
        // The visit with index 0 was added last and comes last, so visits are returned in the
        // order they were stored and not by index. Its missing flags read as 0 and its missing
        // comment as an empty text.
        QCOMPARE(rows(lu.treatments), QStringList({QStringLiteral("2|1|2021-01-02|visit 1|1|0|comment 1"),
                                                   QStringLiteral("2|2|2021-01-06|visit 5|1|0|comment 5"),
                                                   QStringLiteral("2|0|2019-12-31|earlier|0|0|")}));
    }
    db.closeDataBase();
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
}

int main(int argc, char **argv)
{
    // Logging as in a normal run: CTest's rules would hide what the database prints by default.
    qunsetenv("QT_LOGGING_RULES");
    // This variable names a file with logging rules and would have the same effect. Both are
    // removed before the application starts, because Qt reads them when it sets up logging.
    qunsetenv("QT_LOGGING_CONF");
    return CoreFixture::runTest<tst_CPatientDB>(argc, argv);
}

#include "tst_cpatientdb.moc"
