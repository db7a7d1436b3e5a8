// CPatientDB's connection and schema: the tables and indexes made on open, the upgrade steps between
// database versions and the configuration row.
#include "patients/cpatientdb.h"

#include "patients/cpatientrecord.h"
#include "patients/patientdbstatements.h"
#include "patients/sqlcipherdriver.h"
#include "shell/apptypes.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>

using namespace PatientDbSql;

namespace {

// Read by the driver while it opens, so they have to be set before open().
const char *const kConnectOptions = "QSQLITE_USE_CIPHER=sqlcipher; QSQLITE_ENABLE_REGEXP";

// Upgrade step "from" version n is kUpgradeSteps[n - 1]: an ALTER, then the stamp of the next version.
const char *const kUpgradeSteps[] = {
    "ALTER TABLE TreatmentRecord ADD COLUMN TreatmentComments TEXT; UPDATE AppConfigure SET DBVersion = 2 ",
    "ALTER TABLE PatientName ADD COLUMN PatientProcState TEXT default '0'; UPDATE AppConfigure SET DBVersion = 3 ",
};

// IF NOT EXISTS lets these statements run on every open. They do not alter a table that is already
// there, so a new column has to be added both here and as an upgrade step.
const char *const kCreateAppConfigure =
    "CREATE TABLE IF NOT EXISTS AppConfigure (PID integer PRIMARY KEY AUTOINCREMENT, DBVersion integer NOT NULL, "
    "BackupPeriod integer)";
const char *const kCreatePatientName =
    "CREATE TABLE IF NOT EXISTS PatientName (PID integer PRIMARY KEY AUTOINCREMENT, PatientID integer NOT NULL, "
    "PatientName text NOT NULL, PatientBirthday text NOT NULL, PatientAge text NOT NULL, "
    "PatientGender text NOT NULL, PatientDir text NOT NULL, PatientDate text NOT NULL, "
    "PatientDoctor text NOT NULL, PatientClinic text, LastTime text, PatientDateEnd text, "
    "DiagnosisChief text, DiagnosisAngel text, DiagnosisAnteroposterior text, DiagnosisVertical text, "
    "DiagnosisClinical text, DiagnosisDifficulty text, DiagnosisFunctional text, DiagnosisTMJ text, "
    "DiagnosisPeriodontal text, DiagnosisNotes text, TreatmentType text, TreatmentBrands text, "
    "TreatmentSelfLigate text, TreatmentExtraction text, TreatmentPattern text, TreatmentSurgery text, "
    "PatientProcState text)";
// One row per visit, tied to the patient by PatientID alone. No foreign key is declared, so
// deleting a patient's row does not remove its visits by itself.
const char *const kCreateTreatmentRecord =
    "CREATE TABLE IF NOT EXISTS TreatmentRecord (PID integer PRIMARY KEY AUTOINCREMENT, "
    "PatientID integer NOT NULL, TreatmentIndex integer NOT NULL, TreatmentTime text NOT NULL, "
    "TreatmentContent text NOT NULL, PhotoRecord integer, XRecord integer, TreatmentComments text)";
// The patient is held here as copied text without the PatientID, so a later rename in PatientName
// does not reach these rows.
const char *const kCreateQRCodeRecord =
    "CREATE TABLE IF NOT EXISTS QRCodeRecord (PID integer PRIMARY KEY AUTOINCREMENT, PatientName text NOT NULL, "
    "PatientTrueID text, PatientBirthday text, PatientGender text NOT NULL, PatientDoctor text, "
    "QRCodeDateTime text NOT NULL, Photographyer text, QrComments text)";
// Lookups by PatientID (newest patient, a patient's visits); indexes change nothing that is stored.
const char *const kIndexPatientID = "CREATE INDEX IF NOT EXISTS PatientName_PatientID ON PatientName (PatientID)";
const char *const kIndexTreatmentPatientID =
    "CREATE INDEX IF NOT EXISTS TreatmentRecord_PatientID ON TreatmentRecord (PatientID)";

// GLOB '*' matches every value that is not NULL, and DBVersion is NOT NULL, so this returns all
// rows of the table.
const char *const kSelectConfigure = "SELECT * FROM AppConfigure WHERE DBVersion GLOB '*'";

// Runs an AppConfigure statement binding DBVersion then BackupPeriod: 0 on success, -1 after showing zh/en.
int writeConfigure(const QSqlDatabase &db, const QString &sql, const app_settings *settings, const char *zh,
                   const char *en)
{
    // The values are bound by position, so sql must have its two placeholders in that order.
    // settings must not be null.
    QSqlQuery query(db);
    if (!runStatement(query, sql, {settings->DBVersion, settings->BackupPeriod})) {
        showError(zh, en, query.lastError().text());
        return -1;
    }
    return 0;
}

} // namespace

int CPatientDB::openDataBase(const QString &path)
{
    return openDataBase(path, InstallSettings::instance().dbPassphrase);
}

// Replaces the connection named m_connection and opens path with the given passphrase, then makes
// the missing tables and indexes. Returns 0, or -1 on failure. An empty path is refused without a
// message, before the present connection is touched.
int CPatientDB::openDataBase(const QString &path, const QString &passphrase)
{
    if (path.isEmpty())
        return -1;
    // m_db has to let go of the connection first: Qt warns about removing one that a QSqlDatabase
    // object still refers to, and queries on that object stop working.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    m_db = QSqlDatabase::addDatabase(SqlCipherDriver::driverName(), m_connection);
    m_db.setDatabaseName(path);
    m_db.setUserName(QString());
    m_db.setPassword(passphrase);
    m_db.setConnectOptions(QString::fromLatin1(kConnectOptions));
    if (!m_db.open()) {
        showError("创建初始化配置表失败! 错误码: %1", "Configure database was created failed! Error code: %1",
                  m_db.lastError().text());
        return -1;
    }
    // The rollback journal stays between transactions, its header cleared at each commit, instead of being made
    // and removed for every one: a removal waits for a disk that trims freed blocks (and, on Windows, for a
    // scanner looking at each new file). Only a journal grown past the limit by a large transaction is cut.
    {
        // Neither result is checked, as the tables can be made under another journal mode too. The
        // limit is in bytes: 4 * 1024 * 1024 = 4194304, so 4 MiB.
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("PRAGMA journal_mode = PERSIST"));
        query.exec(QStringLiteral("PRAGMA journal_size_limit = 4194304"));
    }

    struct Create
    {
        // The index is null for a table that has none.
        const char *sql;
        const char *index;
        const char *zh;
        const char *en;
    };
    const Create creates[] = {
        {kCreateAppConfigure, nullptr, "创建初始化配置表失败! 错误码: %1",
         "Configure database was created failed! Error code: %1"},
        {kCreatePatientName, kIndexPatientID, "初始化患者table失败! 错误码: %1",
         "Patinet database was created failed! Error code: %1"},
        {kCreateTreatmentRecord, kIndexTreatmentPatientID, "初始化患者治疗记录table失败! 错误码: %1",
         "Patinet treatment record database was created failed! Error code: %1"},
        {kCreateQRCodeRecord, nullptr, "初始化二维码生成记录table失败! 错误码: %1",
         "QRCode generate record database was created failed! Error code: %1"},
    };
    for (const Create &create : creates) {
        QSqlQuery query(m_db);
        // The index runs only after its table exists. Both use the same query, so lastError()
        // below belongs to whichever of them failed.
        bool ok = query.exec(QString::fromLatin1(create.sql));
        if (ok && create.index)
            ok = query.exec(QString::fromLatin1(create.index));
        if (!ok) {
            showError(create.zh, create.en, query.lastError().text());
            // Closed here, so the caller has nothing to close after this -1. Tables made earlier
            // in the loop stay, and the next open passes over them.
            closeDataBase();
            return -1;
        }
    }
    return 0;
}

// The connection name stays registered here; a later openDataBase removes it before adding it
// again.
void CPatientDB::closeDataBase()
{
    m_db.close();
}

// Opens the database, upgrades it and then loads its configuration row into the application's
// settings. The upgrade comes before the read, so the settings receive the version stamped by the
// upgrade and not the older one. Each exit after a successful open closes the connection.
bool CPatientDB::initDataBase()
{
    CPatientDB db;
    const QString file = coreServices()->databaseFile();
    if (db.openDataBase(file) < 0) {
        showStdMessage("初始化患者数据库失败!", "Failed to setup patient data base!");
        return false;
    }
    if (db.upgradeDataBase() < 0) {
        db.closeDataBase();
        showStdMessage("更新患者数据库失败!", "Failed to update patient data base!");
        return false;
    }
    app_settings &settings = *coreServices()->settings();
    const int read = db.readConfigure(&settings);
    // No row means a database that was never configured. upgradeDataBase left it alone because
    // getDBVersion gave 0, so the row is written with the current version.
    if (read == 0) {
        settings.DBVersion = db.m_dbVersion;
        settings.BackupPeriod = 1;
        const int inserted = db.insertConfigure(&settings);
        db.closeDataBase();
        if (inserted == 0)
            return true;
        showStdMessage("初始化数据库失败!", "Failed to setup measurement data base!");
        return false;
    }
    // What remains is 1 for exactly one row, or -1 for a failed query or several rows.
    db.closeDataBase();
    if (read == 1)
        return true;
    showStdMessage("初始化数据库失败!", "Failed to setup measurement data base!");
    return false;
}

// Returns the stored version, 0 when the table has no row, or -1 after a message. With several
// rows the last one read counts; readConfigure is the one that refuses them.
int CPatientDB::getDBVersion()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectConfigure))) {
        showError("创建初始化配置表失败! 错误码: %1", "Configure database was created failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    // The statement selects *, so the column is found by name and not by a fixed position.
    const int column = query.record().indexOf(QStringLiteral("DBVersion"));
    int version = 0;
    while (query.next())
        version = query.value(column).toInt();
    return version;
}

// Brings the stored version up to m_dbVersion and returns 0 when that is done or nothing was
// needed, else -1. Version 1 takes the longer way below because patient files change along with
// the tables; other versions need table steps only.
int CPatientDB::upgradeDataBase()
{
    const int version = getDBVersion();
    if (version < 0)
        return -1;
    // Version 0 has no configuration row yet, and initDataBase writes it afterwards.
    if (version == 0 || version == m_dbVersion)
        return 0;
    // Version 2 with m_dbVersion 3 runs just the step from 2. A stored version above 2 that
    // differs from m_dbVersion is refused by upgradeTables.
    if (version != 1)
        return upgradeTables(version, m_dbVersion);

    // From version 1 the patient files still carry key pair 2. The version stays 1 until they are migrated,
    // so an interrupted migration runs again at the next start (the column steps are then skipped).
    if (m_dbVersion > kProgramVersion)
        return -1;
    // With m_dbVersion 3 this runs the steps from 1 and from 2: both columns are added while
    // DBVersion still reads 1.
    for (int from = 1; from < m_dbVersion; ++from) {
        if (runUpgradeStep(from, StepStamp::Defer) < 0)
            return -1;
    }
    // '*' is the GLOB pattern that matches any text, so no filter narrows the list.
    std::vector<CPatientRecord> patients;
    const QString all = QStringLiteral("*");
    if (searchPatients(all, all, all, all, &patients, false) < 0)
        return -1;
    // A name that cannot be a folder name names no patient folder: nothing of it is touched.
    patients.erase(std::remove_if(patients.begin(), patients.end(),
                                  [](const CPatientRecord &p) { return !isValidPatientName(p.PatientName); }),
                   patients.end());
    // The files lie beside this database, which need not be the patients folder in force.
    migratePatientFiles(dirPathOf(m_db.databaseName()), patients);

    // Has to stay after migratePatientFiles: once the version is no longer 1, the next start does
    // not come this way again.
    const QString stamp = QStringLiteral("UPDATE AppConfigure SET DBVersion = %1").arg(m_dbVersion);
    QSqlQuery query(m_db);
    logStatement(stamp);
    if (!query.exec(stamp)) {
        logError(query.lastError());
        showError("升级数据库失败! 错误码: %1", "Update database failed! Error code: %1", query.lastError().text());
        return -1;
    }
    return 0;
}

// Runs the steps from storedVersion up to programVersion, each stamping its own version. If a
// later step fails, the earlier ones stay committed and the next upgrade starts from the version
// they stamped. From 1 to 3 it runs kUpgradeSteps[0] and [1].
int CPatientDB::upgradeTables(int storedVersion, int programVersion)
{
    // Keeps fromVersion - 1 inside the two entries of kUpgradeSteps; a further step needs this
    // bound raised as well.
    if (storedVersion > 2 || programVersion > kProgramVersion || storedVersion < 1)
        return -1;
    for (int from = storedVersion; from < programVersion; ++from) {
        if (runUpgradeStep(from, StepStamp::Stamp) < 0)
            return -1;
    }
    return 0;
}

// Applies one entry of kUpgradeSteps. fromVersion starts at 1 and is not checked here, so the
// callers keep it in range. With StepStamp::Defer the columns are added but the version stays.
int CPatientDB::runUpgradeStep(int fromVersion, StepStamp stamp)
{
    const QString step = QString::fromLatin1(kUpgradeSteps[fromVersion - 1]);
    logStatement(step);
    // SQLite's driver executes one statement per exec, so the step is cut at its semicolons. A
    // step must therefore not contain a semicolon inside a text literal.
    const QStringList pieces = step.split(QLatin1Char(';'));

    // Returns -1 so that a failing line can return its result directly. The error is taken before
    // rollback() runs, so the message names the first cause.
    auto fail = [this](const QSqlError &error) {
        logError(error);
        m_db.rollback();
        showError("升级数据库失败! 错误码: %1", "Update database failed! Error code: %1", error.text());
        return -1;
    };

    // One transaction per step: a step is applied whole or not at all.
    if (!m_db.transaction())
        return fail(m_db.lastError());
    // For the first step it captures TreatmentRecord as the table and TreatmentComments as the
    // column.
    static const QRegularExpression addColumn(QStringLiteral("^\\s*ALTER TABLE (\\w+) ADD COLUMN (\\w+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.isEmpty())
            continue;
        // The stamp is known by its opening words alone, so a new step must begin its stamp the
        // same way or Defer would run it.
        const bool isStamp = piece.startsWith(QLatin1String("UPDATE AppConfigure"), Qt::CaseInsensitive);
        if (isStamp && stamp == StepStamp::Defer)
            continue;
        // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a column that exists. A table
        // newly made by openDataBase already has these columns too.
        const QRegularExpressionMatch match = addColumn.match(piece);
        // A column already there comes from an earlier, interrupted upgrade: the step goes on from it.
        if (match.hasMatch() && m_db.record(match.captured(1)).contains(match.captured(2))) {
            qCDebug(lcPatientDb).noquote() << "column already present:" << match.captured(1) << match.captured(2);
            continue;
        }
        QSqlQuery query(m_db);
        if (!query.exec(piece))
            return fail(query.lastError());
    }
    if (!m_db.commit())
        return fail(m_db.lastError());
    return 0;
}

// Returns 1 for exactly one row, 0 for none, and -1 for a failed query or more than one row. Only
// the result 1 writes to settings.
int CPatientDB::readConfigure(app_settings *settings)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectConfigure))) {
        showError("查询配置信息失败! 错误码: %1", "Search configure table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    const QSqlRecord rec = query.record();
    const int versionColumn = rec.indexOf(QStringLiteral("DBVersion"));
    const int periodColumn = rec.indexOf(QStringLiteral("BackupPeriod"));
    int rows = 0;
    int version = 0;
    int period = 0;
    while (query.next()) {
        ++rows;
        version = query.value(versionColumn).toInt();
        period = query.value(periodColumn).toInt();
    }
    qCDebug(lcPatientDb) << "AppConfigure rows:" << rows;
    // No message is shown here for several rows; initDataBase shows its own on -1.
    if (rows > 1)
        return -1;
    if (rows == 0)
        return 0;
    // settings may be null, and the call then only tells whether the row is there.
    if (settings) {
        settings->DBVersion = version;
        settings->BackupPeriod = period;
    }
    return 1;
}

// Adds a row without looking for an existing one. Call it only after readConfigure returned 0, as
// a second row makes every later readConfigure fail.
int CPatientDB::insertConfigure(const app_settings *settings)
{
    return writeConfigure(m_db, QStringLiteral("INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (?, ?)"),
                          settings, "Insert程序配置信息失败! 错误码: %1",
                          "Insert configure table failed! Error code: %1");
}

// There is no WHERE, so it relies on the table holding one row. On an empty table it changes
// nothing and still returns 0.
int CPatientDB::updateConfigure(const app_settings *settings)
{
    return writeConfigure(m_db, QStringLiteral("UPDATE AppConfigure SET DBVersion = ?, BackupPeriod = ?"), settings,
                          "Update程序配置信息失败! 错误码: %1", "Update configure table failed! Error code: %1");
}
