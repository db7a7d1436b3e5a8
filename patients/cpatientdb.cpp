#include "patients/cpatientdb.h"

#include "patients/cpatientrecord.h"
#include "patients/qrcoderecord.h"
#include "patients/sqlcipherdriver.h"
#include "shell/apptypes.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QLoggingCategory>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

Q_LOGGING_CATEGORY(lcPatientDb, "vexilo.db")

namespace {

const char *const kConnectOptions = "QSQLITE_USE_CIPHER=sqlcipher; QSQLITE_ENABLE_REGEXP";

// Upgrade step "from" version n is kUpgradeSteps[n - 1]: an ALTER, then the stamp of the next version.
const char *const kUpgradeSteps[] = {
    "ALTER TABLE TreatmentRecord ADD COLUMN TreatmentComments TEXT; UPDATE AppConfigure SET DBVersion = 2 ",
    "ALTER TABLE PatientName ADD COLUMN PatientProcState TEXT default '0'; UPDATE AppConfigure SET DBVersion = 3 ",
};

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
const char *const kCreateTreatmentRecord =
    "CREATE TABLE IF NOT EXISTS TreatmentRecord (PID integer PRIMARY KEY AUTOINCREMENT, "
    "PatientID integer NOT NULL, TreatmentIndex integer NOT NULL, TreatmentTime text NOT NULL, "
    "TreatmentContent text NOT NULL, PhotoRecord integer, XRecord integer, TreatmentComments text)";
const char *const kCreateQRCodeRecord =
    "CREATE TABLE IF NOT EXISTS QRCodeRecord (PID integer PRIMARY KEY AUTOINCREMENT, PatientName text NOT NULL, "
    "PatientTrueID text, PatientBirthday text, PatientGender text NOT NULL, PatientDoctor text, "
    "QRCodeDateTime text NOT NULL, Photographyer text, QrComments text)";
// Lookups by PatientID (newest patient, a patient's visits); indexes change nothing that is stored.
const char *const kIndexPatientID = "CREATE INDEX IF NOT EXISTS PatientName_PatientID ON PatientName (PatientID)";
const char *const kIndexTreatmentPatientID =
    "CREATE INDEX IF NOT EXISTS TreatmentRecord_PatientID ON TreatmentRecord (PatientID)";

const char *const kSelectConfigure = "SELECT * FROM AppConfigure WHERE DBVersion GLOB '*'";
const char *const kSelectNewestPatient = "SELECT * FROM PatientName ORDER BY PatientID DESC";
const char *const kSelectTreatments =
    "SELECT PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord, TreatmentComments "
    "FROM TreatmentRecord WHERE PatientID = ? ORDER BY PID";
// The visits of every patient a search finds (%1: its WHERE clause, or nothing), in each patient's PID order;
// the index on PatientID (which ends in PID) delivers them in this order without sorting.
const char *const kSelectFoundTreatments =
    "SELECT PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord, TreatmentComments "
    "FROM TreatmentRecord WHERE PatientID IN (SELECT PatientID FROM PatientName%1) ORDER BY PatientID, PID";

const char *const kQrColumns[] = {"PatientName", "PatientTrueID", "PatientGender", "PatientBirthday",
                                  "PatientDoctor", "QRCodeDateTime", "Photographyer", "QrComments"};

QString qrField(const qrcode_record &row, int i)
{
    switch (i) {
    case 0: return row.PatientName;
    case 1: return row.PatientTrueID;
    case 2: return row.PatientGender;
    case 3: return row.PatientBirthday;
    case 4: return row.PatientDoctor;
    case 5: return row.QRCodeDateTime;
    case 6: return row.Photographyer;
    default: return row.QrComments;
    }
}

void setQrField(qrcode_record &row, int i, const QString &value)
{
    switch (i) {
    case 0: row.PatientName = value; break;
    case 1: row.PatientTrueID = value; break;
    case 2: row.PatientGender = value; break;
    case 3: row.PatientBirthday = value; break;
    case 4: row.PatientDoctor = value; break;
    case 5: row.QRCodeDateTime = value; break;
    case 6: row.Photographyer = value; break;
    default: row.QrComments = value; break;
    }
}

// A text value always goes in as text: a null QString would otherwise become NULL, which GLOB never matches.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

// Read side of the same rule: NULL (older rows) reads as an empty text.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

// How many CPatientDB::QuietErrors live now.
int g_quietErrors = 0;

void showError(const char *zh, const char *en, const QString &errorText)
{
    // Qt refuses a statement on a closed connection without setting an error.
    const QString error = errorText.trimmed().isEmpty() ? QStringLiteral("database not open") : errorText;
    if (g_quietErrors == 0)
        coreMessages()->showLangMessageArg(QString::fromUtf8(zh), QString::fromUtf8(en), error);
    else
        qCWarning(lcPatientDb).noquote() << QString::fromUtf8(en).arg(error);
}

void showStdMessage(const char *zh, const char *en)
{
    if (g_quietErrors == 0)
        coreMessages()->showLangMessageStd(zh, en);
    else
        qCWarning(lcPatientDb) << en;
}

void logStatement(const QString &sql)
{
    qCDebug(lcPatientDb).noquote() << sql;
}

void logError(const QSqlError &error)
{
    qCDebug(lcPatientDb).noquote() << "failed:" << error.text();
}

// Prepares and runs sql with values; logs the statement (placeholders only) and, on failure, the error.
bool runStatement(QSqlQuery &query, const QString &sql, const QVariantList &values, bool log = true)
{
    if (log)
        logStatement(sql);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok && log)
        logError(query.lastError());
    return ok;
}

// Runs an AppConfigure statement binding DBVersion then BackupPeriod: 0 on success, -1 after showing zh/en.
int writeConfigure(const QSqlDatabase &db, const QString &sql, const app_settings *settings, const char *zh,
                   const char *en)
{
    QSqlQuery query(db);
    if (!runStatement(query, sql, {settings->DBVersion, settings->BackupPeriod})) {
        showError(zh, en, query.lastError().text());
        return -1;
    }
    return 0;
}

QString patientColumns()
{
    return QStringLiteral("PatientID, ") + CPatientRecord::textFieldNames().join(QStringLiteral(", "));
}

// "x GLOB ?" on a column that may hold NULL in older rows: NULL is matched as an empty text.
QString globCondition(const QString &column)
{
    return QStringLiteral("IFNULL(%1, '') GLOB ?").arg(column);
}

} // namespace

CPatientDB::QuietErrors::QuietErrors()
{
    ++g_quietErrors;
}

CPatientDB::QuietErrors::~QuietErrors()
{
    --g_quietErrors;
}

CPatientDB::CPatientDB(const QString &connection)
    : m_connection(connection.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connection)
{
    registerSqlCipherDriver();
    registerPatientMetaTypes();
}

CPatientDB::~CPatientDB() = default;

// ---- connection and schema ----

int CPatientDB::openDataBase(const QString &path)
{
    if (path.isEmpty())
        return -1;
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    m_db = QSqlDatabase::addDatabase(SqlCipherDriver::driverName(), m_connection);
    m_db.setDatabaseName(path);
    m_db.setUserName(QString());
    m_db.setPassword(InstallSettings::instance().dbPassphrase);
    m_db.setConnectOptions(QString::fromLatin1(kConnectOptions));
    if (!m_db.open()) {
        showError("创建初始化配置表失败! 错误码: %1", "Configure database was created failed! Error code: %1",
                  m_db.lastError().text());
        return -1;
    }

    struct Create
    {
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
        bool ok = query.exec(QString::fromLatin1(create.sql));
        if (ok && create.index)
            ok = query.exec(QString::fromLatin1(create.index));
        if (!ok) {
            showError(create.zh, create.en, query.lastError().text());
            closeDataBase();
            return -1;
        }
    }
    return 0;
}

void CPatientDB::closeDataBase()
{
    m_db.close();
}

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
    db.closeDataBase();
    if (read == 1)
        return true;
    showStdMessage("初始化数据库失败!", "Failed to setup measurement data base!");
    return false;
}

int CPatientDB::getDBVersion()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectConfigure))) {
        showError("创建初始化配置表失败! 错误码: %1", "Configure database was created failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    const int column = query.record().indexOf(QStringLiteral("DBVersion"));
    int version = 0;
    while (query.next())
        version = query.value(column).toInt();
    return version;
}

int CPatientDB::upgradeDataBase()
{
    const int version = getDBVersion();
    if (version < 0)
        return -1;
    if (version == 0 || version == m_dbVersion)
        return 0;
    if (version != 1)
        return upgradeTables(version, m_dbVersion);

    // From version 1 the patient files still carry key pair 2. The version stays 1 until they are migrated,
    // so an interrupted migration runs again at the next start (the column steps are then skipped).
    if (m_dbVersion > kProgramVersion)
        return -1;
    for (int from = 1; from < m_dbVersion; ++from) {
        if (runUpgradeStep(from, StepStamp::Defer) < 0)
            return -1;
    }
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

int CPatientDB::upgradeTables(int storedVersion, int programVersion)
{
    if (storedVersion > 2 || programVersion > kProgramVersion || storedVersion < 1)
        return -1;
    for (int from = storedVersion; from < programVersion; ++from) {
        if (runUpgradeStep(from, StepStamp::Stamp) < 0)
            return -1;
    }
    return 0;
}

int CPatientDB::runUpgradeStep(int fromVersion, StepStamp stamp)
{
    const QString step = QString::fromLatin1(kUpgradeSteps[fromVersion - 1]);
    logStatement(step);
    const QStringList pieces = step.split(QLatin1Char(';'));

    auto fail = [this](const QSqlError &error) {
        logError(error);
        m_db.rollback();
        showError("升级数据库失败! 错误码: %1", "Update database failed! Error code: %1", error.text());
        return -1;
    };

    // One transaction per step: a step is applied whole or not at all.
    if (!m_db.transaction())
        return fail(m_db.lastError());
    static const QRegularExpression addColumn(QStringLiteral("^\\s*ALTER TABLE (\\w+) ADD COLUMN (\\w+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.isEmpty())
            continue;
        const bool isStamp = piece.startsWith(QLatin1String("UPDATE AppConfigure"), Qt::CaseInsensitive);
        if (isStamp && stamp == StepStamp::Defer)
            continue;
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
    if (rows > 1)
        return -1;
    if (rows == 0)
        return 0;
    if (settings) {
        settings->DBVersion = version;
        settings->BackupPeriod = period;
    }
    return 1;
}

int CPatientDB::insertConfigure(const app_settings *settings)
{
    return writeConfigure(m_db, QStringLiteral("INSERT INTO AppConfigure (DBVersion, BackupPeriod) VALUES (?, ?)"),
                          settings, "Insert程序配置信息失败! 错误码: %1",
                          "Insert configure table failed! Error code: %1");
}

int CPatientDB::updateConfigure(const app_settings *settings)
{
    return writeConfigure(m_db, QStringLiteral("UPDATE AppConfigure SET DBVersion = ?, BackupPeriod = ?"), settings,
                          "Update程序配置信息失败! 错误码: %1", "Update configure table failed! Error code: %1");
}

// ---- patients ----

qint64 CPatientDB::newPatientID()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectNewestPatient))) {
        showError("查询患者数量错误! 错误码: %1", "Search patient count failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    // Only the first row counts: the index on PatientID makes this one step, not a table scan.
    if (!query.next()) {
        if (query.lastError().isValid()) {
            showError("查询患者数量错误! 错误码: %1", "Search patient count failed! Error code: %1",
                      query.lastError().text());
            return -1;
        }
        qCDebug(lcPatientDb) << "PatientName rows: 0";
        return 0;
    }
    const qint64 largest = query.value(query.record().indexOf(QStringLiteral("PatientID"))).toLongLong();
    qCDebug(lcPatientDb) << "PatientName rows: at least 1, largest PatientID" << largest;
    return largest + 1;
}

int CPatientDB::insertPatient(CPatientRecord *record)
{
    const qint64 id = newPatientID();
    if (id < 0)
        return -1;
    // The row and its visits go in together or not at all; a failure leaves the record as it came. A savepoint
    // also nests inside a transaction the caller holds.
    QSqlQuery savepoint(m_db);
    if (!savepoint.exec(QStringLiteral("SAVEPOINT insertPatient"))) {
        showError("Insert患者table失败! 错误码: %1", "Insert patient table failed! Error code: %1",
                  savepoint.lastError().text());
        return -1;
    }
    const CPatientRecord before = *record;
    auto fail = [&] {
        QSqlQuery undo(m_db);
        undo.exec(QStringLiteral("ROLLBACK TO insertPatient"));
        undo.exec(QStringLiteral("RELEASE insertPatient"));
        *record = before;
        return -1;
    };
    record->PatientID = id;

    const QStringList &names = CPatientRecord::textFieldNames();
    QStringList marks;
    for (int i = 0; i < names.size() + 2; ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO PatientName (PatientID, %1, PatientDir) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QVariantList values;
    values << record->PatientID;
    for (CPatientRecord::TextField field : CPatientRecord::textFields()) {
        const QString &text = record->*field;
        if (field == &CPatientRecord::PatientProcState && text.isEmpty())
            values << QStringLiteral("0");
        else
            values << textValue(text);
    }
    values << QStringLiteral(" ");

    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        const QString error = query.lastError().text();
        fail();
        showError("Insert患者table失败! 错误码: %1", "Insert patient table failed! Error code: %1", error);
        return -1;
    }
    for (CTreatmentRecord &visit : record->treatments) {
        if (insertTreatment(record->PatientID, &visit) != 1)
            return fail();
    }
    if (!savepoint.exec(QStringLiteral("RELEASE insertPatient"))) {
        const QString error = savepoint.lastError().text();
        fail();
        showError("Insert患者table失败! 错误码: %1", "Insert patient table failed! Error code: %1", error);
        return -1;
    }
    return 1;
}

int CPatientDB::updatePatient(const CPatientRecord *record)
{
    // A record that was never stored has no row to update.
    if (!record || record->PatientID < 0)
        return -1;
    QStringList sets;
    for (const QString &name : CPatientRecord::textFieldNames())
        sets << name + QStringLiteral(" = ?");
    sets << QStringLiteral("PatientDir = ?");
    const QString sql = QStringLiteral("UPDATE PatientName SET %1 WHERE PatientID = ?").arg(sets.join(QStringLiteral(", ")));
    QVariantList values;
    for (CPatientRecord::TextField field : CPatientRecord::textFields())
        values << textValue(record->*field);
    values << QStringLiteral(" ") << record->PatientID;

    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("Update患者信息失败! 错误码: %1", "Update patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int CPatientDB::savePatient(CPatientRecord *record)
{
    if (!record || record->PatientID < 0)
        return -1;
    // A savepoint also nests inside a transaction the caller holds.
    QSqlQuery savepoint(m_db);
    if (!savepoint.exec(QStringLiteral("SAVEPOINT savePatient"))) {
        showError("Update患者信息失败! 错误码: %1", "Update patient table failed! Error code: %1",
                  savepoint.lastError().text());
        return -1;
    }
    // Each statement reports its own failure; what ran before it is undone and the visits lose the indices
    // this save gave them.
    const std::vector<CTreatmentRecord> visitsBefore = record->treatments;
    auto fail = [&] {
        QSqlQuery undo(m_db);
        undo.exec(QStringLiteral("ROLLBACK TO savePatient"));
        undo.exec(QStringLiteral("RELEASE savePatient"));
        record->treatments = visitsBefore;
        return -1;
    };
    if (updatePatient(record) != 1)
        return fail();
    for (CTreatmentRecord &visit : record->treatments) {
        const int rc = visit.TreatmentIndex == -1 ? insertTreatment(record->PatientID, &visit) : updateTreatment(&visit);
        if (rc != 1)
            return fail();
    }
    if (!savepoint.exec(QStringLiteral("RELEASE savePatient"))) {
        const QString error = savepoint.lastError().text();
        fail();
        showError("Update患者信息失败! 错误码: %1", "Update patient table failed! Error code: %1", error);
        return -1;
    }
    return 1;
}

int CPatientDB::deletePatient(const CPatientRecord *record)
{
    if (!m_db.transaction()) {
        showError("删除患者table失败! 错误码: %1", "Delete patient table failed! Error code: %1",
                  m_db.lastError().text());
        return -1;
    }
    QSqlQuery query(m_db);
    if (!runStatement(query, QStringLiteral("DELETE FROM PatientName WHERE PatientID = ?"), {record->PatientID})) {
        const QString error = query.lastError().text();
        m_db.rollback();
        showError("删除患者table失败! 错误码: %1", "Delete patient table failed! Error code: %1", error);
        return -1;
    }
    if (deleteTreatments(record->PatientID) < 0) {
        m_db.rollback();
        return -1;
    }
    if (!m_db.commit()) {
        const QString error = m_db.lastError().text();
        m_db.rollback();
        showError("删除患者table失败! 错误码: %1", "Delete patient table failed! Error code: %1", error);
        return -1;
    }
    return 0;
}

bool CPatientDB::prepareTreatmentQuery(QSqlQuery &visits)
{
    visits.setForwardOnly(true);
    return visits.prepare(QString::fromLatin1(kSelectTreatments));
}

namespace {

// After the rows of a patient query were stepped through: false, after the message, when a step failed.
bool patientRowsRead(const QSqlQuery &query)
{
    if (!query.lastError().isValid())
        return true;
    logError(query.lastError());
    showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1", query.lastError().text());
    return false;
}

// Moves the records of found to the end of out.
void appendRecords(std::vector<CPatientRecord> &found, std::vector<CPatientRecord> *out)
{
    if (out->empty()) {
        out->swap(found);
        return;
    }
    out->reserve(out->size() + found.size());
    for (CPatientRecord &record : found)
        out->push_back(std::move(record));
}

// The current row of a query on the visit columns.
CTreatmentRecord visitOf(const QSqlQuery &visits)
{
    CTreatmentRecord visit;
    visit.PatientID = visits.value(0).toLongLong();
    visit.TreatmentIndex = visits.value(1).toInt();
    visit.TreatmentTime = textOf(visits.value(2));
    visit.TreatmentContent = textOf(visits.value(3));
    visit.PhotoRecord = visits.value(4).toInt();
    visit.XRecord = visits.value(5).toInt();
    visit.TreatmentComments = textOf(visits.value(6));
    return visit;
}

} // namespace

bool CPatientDB::readTreatments(QSqlQuery &visits, qint64 patientID, std::vector<CTreatmentRecord> *out)
{
    visits.addBindValue(patientID);
    if (!visits.exec())
        return false;
    while (visits.next())
        out->push_back(visitOf(visits));
    return !visits.lastError().isValid();
}

int CPatientDB::runPatientQuery(const QString &where, const QVariantList &values, std::vector<CPatientRecord> *out)
{
    const QString sql = QStringLiteral("SELECT %1 FROM PatientName%2 ORDER BY PatientID DESC").arg(patientColumns(), where);
    logStatement(sql);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        logError(query.lastError());
        showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        logError(query.lastError());
        showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    // Nothing is appended unless the visits are read as well.
    std::vector<CPatientRecord> found;
    QMultiHash<qint64, size_t> rowsOfID;
    const auto &fields = CPatientRecord::textFields();
    while (query.next()) {
        CPatientRecord record;
        record.PatientID = query.value(0).toLongLong();
        for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i)
            record.*fields[i] = textOf(query.value(i + 1));
        rowsOfID.insert(record.PatientID, found.size());
        found.push_back(std::move(record));
    }
    if (!patientRowsRead(query))
        return -1;
    query.finish();

    // One statement reads the visits of every patient found, instead of one per patient.
    if (!found.empty()) {
        QSqlQuery visits(m_db);
        const QString visitSql = QString::fromLatin1(kSelectFoundTreatments).arg(where);
        if (!runStatement(visits, visitSql, values)) {
            showError("查询Treatment table失败! 错误码: %1", "Search 查询Treatment table failed! Error code: %1",
                      visits.lastError().text());
            return -1;
        }
        while (visits.next()) {
            CTreatmentRecord visit = visitOf(visits);
            // A PatientID is one row; only a duplicate one costs a copy.
            auto it = rowsOfID.constFind(visit.PatientID);
            while (it != rowsOfID.cend() && it.key() == visit.PatientID) {
                const size_t row = it.value();
                ++it;
                if (it != rowsOfID.cend() && it.key() == visit.PatientID)
                    found[row].treatments.push_back(visit);
                else
                    found[row].treatments.push_back(std::move(visit));
            }
        }
        if (visits.lastError().isValid()) {
            logError(visits.lastError());
            showError("查询Treatment table失败! 错误码: %1", "Search 查询Treatment table failed! Error code: %1",
                      visits.lastError().text());
            return -1;
        }
    }
    appendRecords(found, out);
    return 1;
}

namespace {

// The WHERE clause of a list search, its values appended to values.
QString searchWhere(const QString &name, const QString &birthday, const QString &doctor, const QString &clinic,
                    bool exactName, QVariantList *values)
{
    QStringList conditions;
    if (!name.isEmpty()) {
        if (exactName) {
            conditions << QStringLiteral("PatientName = ?");
            *values << name;
        } else {
            conditions << globCondition(QStringLiteral("PatientName"));
            *values << QStringLiteral("*") + name + QStringLiteral("*");
        }
    }
    const std::pair<const QString *, const char *> contains[] = {
        {&birthday, "PatientBirthday"}, {&doctor, "PatientDoctor"}, {&clinic, "PatientClinic"}};
    for (const auto &c : contains) {
        if (c.first->isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(c.second));
        *values << QStringLiteral("*") + *c.first + QStringLiteral("*");
    }
    if (conditions.isEmpty()) {
        conditions << globCondition(QStringLiteral("PatientName"));
        *values << QStringLiteral("*");
    }
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

} // namespace

int CPatientDB::searchPatients(const QString &name, const QString &birthday, const QString &doctor,
                               const QString &clinic, std::vector<CPatientRecord> *out, bool exactName)
{
    QVariantList values;
    const QString where = searchWhere(name, birthday, doctor, clinic, exactName, &values);
    return runPatientQuery(where, values, out);
}

int CPatientDB::searchPatientSummaries(const QString &name, const QString &birthday, const QString &doctor,
                                       const QString &clinic, std::vector<CPatientRecord> *out, bool exactName)
{
    QVariantList values;
    const QString where = searchWhere(name, birthday, doctor, clinic, exactName, &values);
    return runSummaryQuery(where, values, out);
}

int CPatientDB::runSummaryQuery(const QString &where, const QVariantList &values, std::vector<CPatientRecord> *out)
{
    const QString sql =
        QStringLiteral("SELECT PatientID, PatientName, PatientDate, PatientProcState FROM PatientName%1 "
                       "ORDER BY PatientID DESC").arg(where);
    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    std::vector<CPatientRecord> found;
    while (query.next()) {
        CPatientRecord record;
        record.PatientID = query.value(0).toLongLong();
        record.PatientName = textOf(query.value(1));
        record.PatientDate = textOf(query.value(2));
        record.PatientProcState = textOf(query.value(3));
        found.push_back(std::move(record));
    }
    if (!patientRowsRead(query))
        return -1;
    appendRecords(found, out);
    return 1;
}

int CPatientDB::readPatients(const QVector<qint64> &ids, std::vector<CPatientRecord> *out)
{
    // Bound in groups: SQLite takes at most 999 parameters per statement.
    const int kGroup = 500;
    std::vector<CPatientRecord> found;
    for (int first = 0; first < ids.size(); first += kGroup) {
        const int count = std::min(kGroup, ids.size() - first);
        QVariantList values;
        QStringList marks;
        for (int i = first; i < first + count; ++i) {
            values << ids.at(i);
            marks << QStringLiteral("?");
        }
        const QString where = QStringLiteral(" WHERE PatientID IN (%1)").arg(marks.join(QLatin1Char(',')));
        if (runPatientQuery(where, values, &found) < 0)
            return -1;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CPatientRecord &a, const CPatientRecord &b) { return a.PatientID > b.PatientID; });
    appendRecords(found, out);
    return 1;
}

int CPatientDB::advancedSearchPatients(const CPatientRecord *filter, std::vector<CPatientRecord> *out)
{
    QStringList conditions;
    QVariantList values;
    const std::pair<CPatientRecord::TextField, const char *> containsFields[] = {
        {&CPatientRecord::PatientName, "PatientName"},   {&CPatientRecord::PatientDoctor, "PatientDoctor"},
        {&CPatientRecord::PatientClinic, "PatientClinic"}, {&CPatientRecord::PatientGender, "PatientGender"},
        {&CPatientRecord::PatientProcState, "PatientProcState"}};
    for (const auto &f : containsFields) {
        const QString &value = filter->*f.first;
        if (value.isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(f.second));
        values << QStringLiteral("*") + value + QStringLiteral("*");
    }
    const auto &fields = CPatientRecord::textFields();
    const QStringList &names = CPatientRecord::textFieldNames();
    const int firstPattern = names.indexOf(QStringLiteral("DiagnosisChief"));
    for (int i = firstPattern; i < CPatientRecord::kTextFieldCount; ++i) {
        const QString &value = filter->*fields[i];
        if (value.isEmpty())
            continue;
        conditions << globCondition(names.at(i));
        values << value;
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return runPatientQuery(where, values, out);
}

namespace {

int selectDistinct(QSqlDatabase &db, const QString &sql, std::vector<QString> *out)
{
    QSqlQuery query(db);
    if (!runStatement(query, sql, {})) {
        showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    int count = 0;
    while (query.next()) {
        out->push_back(query.value(0).toString());
        ++count;
    }
    qCDebug(lcPatientDb) << "distinct values:" << count;
    return 0;
}

} // namespace

int CPatientDB::selectDoctors(std::vector<QString> *out)
{
    return selectDistinct(m_db, QStringLiteral("SELECT  DISTINCT PatientDoctor FROM PatientName "), out);
}

int CPatientDB::selectClinics(std::vector<QString> *out)
{
    return selectDistinct(m_db, QStringLiteral("SELECT  DISTINCT PatientClinic FROM PatientName "), out);
}

// ---- visits ----

qint64 CPatientDB::nextTreatmentIndex(qint64 patientID)
{
    QSqlQuery query(m_db);
    if (!runStatement(query,
                      QStringLiteral("SELECT TreatmentIndex FROM TreatmentRecord WHERE PatientID = ? "
                                     "ORDER BY TreatmentIndex DESC"),
                      {patientID}, false)) {
        showError("查询治疗记录数量错误! 错误码: %1", "Search Treatment record count failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    int rows = 0;
    qint64 largest = 0;
    while (query.next()) {
        if (rows == 0)
            largest = query.value(0).toLongLong();
        ++rows;
    }
    if (query.lastError().isValid()) {
        showError("查询治疗记录数量错误! 错误码: %1", "Search Treatment record count failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    qCDebug(lcPatientDb) << "TreatmentRecord rows of the patient:" << rows;
    return rows == 0 ? 1 : largest + 1;
}

int CPatientDB::insertTreatment(qint64 patientID, CTreatmentRecord *visit)
{
    const qint64 index = nextTreatmentIndex(patientID);
    if (index < 0)
        return -1;
    QSqlQuery query(m_db);
    if (!runStatement(query,
                      QStringLiteral("INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, "
                                     "TreatmentContent, PhotoRecord, XRecord, TreatmentComments) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {patientID, index, textValue(visit->TreatmentTime), textValue(visit->TreatmentContent),
                       visit->PhotoRecord, visit->XRecord, textValue(visit->TreatmentComments)})) {
        showError("Insert处理记录table失败! 错误码: %1", "Insert treatment table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    // Only a stored visit has an index: one without is inserted again by the next save.
    visit->PatientID = patientID;
    visit->TreatmentIndex = int(index);
    return 1;
}

int CPatientDB::updateTreatment(const CTreatmentRecord *visit)
{
    QSqlQuery query(m_db);
    if (!runStatement(query,
                      QStringLiteral("UPDATE TreatmentRecord SET TreatmentTime = ?, TreatmentContent = ?, "
                                     "PhotoRecord = ?, XRecord = ?, TreatmentComments = ? "
                                     "WHERE PatientID = ? AND TreatmentIndex = ?"),
                      {textValue(visit->TreatmentTime), textValue(visit->TreatmentContent), visit->PhotoRecord,
                       visit->XRecord, textValue(visit->TreatmentComments), visit->PatientID,
                       visit->TreatmentIndex})) {
        showError("Update治疗记录失败! 错误码: %1", "Update treatment table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int CPatientDB::selectTreatments(qint64 patientID, std::vector<CTreatmentRecord> *out)
{
    QSqlQuery visits(m_db);
    logStatement(QString::fromLatin1(kSelectTreatments));
    if (!prepareTreatmentQuery(visits) || !readTreatments(visits, patientID, out)) {
        logError(visits.lastError());
        showError("查询Treatment table失败! 错误码: %1", "Search 查询Treatment table failed! Error code: %1",
                  visits.lastError().text());
        return -1;
    }
    return 1;
}

int CPatientDB::deleteTreatments(qint64 patientID)
{
    QSqlQuery query(m_db);
    if (!runStatement(query, QStringLiteral("DELETE FROM TreatmentRecord WHERE PatientID = ?"), {patientID})) {
        showError("删除治疗记录table失败! 错误码: %1", "Delete treatment table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 0;
}

// ---- QR code log ----

int CPatientDB::insertQRCodeRecord(const qrcode_record *row)
{
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < 8; ++i) {
        columns << QString::fromLatin1(kQrColumns[i]);
        values << textValue(qrField(*row, i));
    }
    const QString sql = QStringLiteral("INSERT INTO QRCodeRecord (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(columns.join(QStringLiteral(", ")));
    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("Insert二维码记录table失败! 错误码: %1", "Insert QRCode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int CPatientDB::searchQRCodeRecords(const qrcode_record *filter, std::vector<qrcode_record> *out)
{
    QStringList conditions;
    QVariantList values;
    // Every field but QRCodeDateTime filters, as "contains", in the table's column order.
    const int filterFields[] = {0, 1, 3, 2, 4, 6, 7};
    for (int i : filterFields) {
        const QString value = qrField(*filter, i);
        if (value.isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(kQrColumns[i]));
        values << QStringLiteral("*") + value + QStringLiteral("*");
    }
    QStringList columns;
    for (const char *c : kQrColumns)
        columns << QString::fromLatin1(c);
    QString sql = QStringLiteral("SELECT %1 FROM QRCodeRecord").arg(columns.join(QStringLiteral(", ")));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY PID");
    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("查询二维码table失败! 错误码: %1", "Search qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    while (query.next()) {
        qrcode_record row;
        for (int i = 0; i < 8; ++i)
            setQrField(row, i, textOf(query.value(i)));
        out->push_back(std::move(row));
    }
    if (query.lastError().isValid()) {
        showError("查询二维码table失败! 错误码: %1", "Search qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int CPatientDB::deleteQRCodeRecord(const qrcode_record *row)
{
    QSqlQuery query(m_db);
    if (!runStatement(query,
                      QStringLiteral("DELETE FROM QRCodeRecord WHERE PatientName = ? AND IFNULL(PatientDoctor, '') = ?"),
                      {textValue(row->PatientName), textValue(row->PatientDoctor)})) {
        showError("删除二维码记录table失败! 错误码: %1", "Delete qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 0;
}

int CPatientDB::dropQRCodeTable()
{
    QSqlQuery query(m_db);
    if (!runStatement(query, QStringLiteral("DROP TABLE IF EXISTS QRCodeRecord"), {})) {
        showError("删除二维码记录table失败! 错误码: %1", "Delete qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 0;
}
