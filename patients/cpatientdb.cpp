/*
 * Stores patients and their visits in two SQLite tables linked by PatientID, and reads them back
 * as CPatientRecord objects that hold their visits. insertPatient and savePatient open a
 * savepoint, write the patient row, then pass each visit to insertTreatment or updateTreatment; a
 * failure there is shown by the method whose statement failed and travels up as -1, without a
 * second message. The full searches build a WHERE clause with its bound values and hand both to
 * runPatientQuery, which loads the patients first and their visits second. Results are appended to
 * the caller's vector, which is not cleared. The QR code log shares the connection m_db but has
 * its own class.
 */
#include "patients/cpatientdb.h"

#include "patients/cpatientrecord.h"
#include "patients/patientdbstatements.h"
#include "patients/qrrecordlog.h"
#include "patients/sqlcipherdriver.h"

#include <QMultiHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace PatientDbSql;

namespace {

// SELECT * fixes no column position, so newPatientID looks PatientID up by name in the row.
const char *const kSelectNewestPatient = "SELECT * FROM PatientName ORDER BY PatientID DESC";
// visitOf reads these seven columns by position, so this list and the one in
// kSelectFoundTreatments must keep the same order.
const char *const kSelectTreatments =
    "SELECT PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord, TreatmentComments "
    "FROM TreatmentRecord WHERE PatientID = ? ORDER BY PID";
// The visits of every patient a search finds (%1: its WHERE clause, or nothing), in each patient's PID order;
// the index on PatientID (which ends in PID) delivers them in this order without sorting.
const char *const kSelectFoundTreatments =
    "SELECT PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord, TreatmentComments "
    "FROM TreatmentRecord WHERE PatientID IN (SELECT PatientID FROM PatientName%1) ORDER BY PatientID, PID";

// PatientID comes first, which puts text field i at column i + 1 in runPatientQuery.
QString patientColumns()
{
    return QStringLiteral("PatientID, ") + CPatientRecord::textFieldNames().join(QStringLiteral(", "));
}

} // namespace

CPatientDB::CPatientDB(const QString &connection)
    : m_connection(connection.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connection)
{
    // Qt looks a driver up by name when a connection is added, so the registration has to come
    // before that.
    registerSqlCipherDriver();
    registerPatientMetaTypes();
}

CPatientDB::~CPatientDB() = default;

// ---- patients ----

qint64 CPatientDB::newPatientID()
{
    // Picks one above the largest stored ID, 0 for an empty table and -1 on failure. As 0 is a
    // valid ID, callers must test for a negative result, not for zero.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kSelectNewestPatient))) {
        showError("查询患者数量错误! 错误码: %1", "Search patient count failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    // Only the first row counts: the index on PatientID makes this one step, not a table scan.
    if (!query.next()) {
        // next() returns false for a failed step as well as for no row. Without this check a read
        // error would pass for an empty table and hand out 0, which may be taken.
        if (query.lastError().isValid()) {
            showError("查询患者数量错误! 错误码: %1", "Search patient count failed! Error code: %1",
                      query.lastError().text());
            return -1;
        }
        qCDebug(lcPatientDb) << "PatientName rows: 0";
        return 0;
    }
    // With 41 as the largest, the new patient gets 42. Gaps lower down stay unused, but once
    // patient 41 is deleted and 40 is the largest, 41 is given out again; visits left behind under
    // 41 would then show up with the new patient.
    const qint64 largest = query.value(query.record().indexOf(QStringLiteral("PatientID"))).toLongLong();
    qCDebug(lcPatientDb) << "PatientName rows: at least 1, largest PatientID" << largest;
    return largest + 1;
}

// The record must not be null. Its PatientID is replaced, and each visit is inserted as new
// whatever index it carries: three visits of a patient without older rows get 1, 2 and 3. Returns
// 1, or -1 with the record unchanged.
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
    // The copy covers the visits too, because insertTreatment writes PatientID and TreatmentIndex
    // into them one by one before a later one may fail.
    const CPatientRecord before = *record;
    auto fail = [&] {
        QSqlQuery undo(m_db);
        // ROLLBACK TO undoes the changes but leaves the savepoint itself open; the RELEASE after
        // it closes that. Without it, a transaction begun by this savepoint would stay open.
        undo.exec(QStringLiteral("ROLLBACK TO insertPatient"));
        undo.exec(QStringLiteral("RELEASE insertPatient"));
        *record = before;
        return -1;
    };
    record->PatientID = id;

    const QStringList &names = CPatientRecord::textFieldNames();
    QStringList marks;
    // The two extra marks are for PatientID and PatientDir, so 10 text fields would need 12. The
    // values are bound by position and must follow the column list: ID, text fields, PatientDir.
    for (int i = 0; i < names.size() + 2; ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO PatientName (PatientID, %1, PatientDir) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QVariantList values;
    values << record->PatientID;
    for (CPatientRecord::TextField field : CPatientRecord::textFields()) {
        const QString &text = record->*field;
        // An empty state is stored as "0" when the row is created; updatePatient has no such
        // replacement.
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
    // Releasing an outermost savepoint commits, so this can fail as a commit can. Inside a
    // caller's transaction it only merges the changes, and the caller's own commit decides.
    if (!savepoint.exec(QStringLiteral("RELEASE insertPatient"))) {
        const QString error = savepoint.lastError().text();
        fail();
        showError("Insert患者table失败! 错误码: %1", "Insert patient table failed! Error code: %1", error);
        return -1;
    }
    return 1;
}

// Writes every text column, empty ones included, so the record has to be fully loaded. One from
// searchPatientSummaries carries three text fields and would overwrite the other columns with
// whatever its constructor left there. An UPDATE that matches no row is not an SQL error and also
// returns 1. Visits are left to savePatient.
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
    // The ID fills the mark in the WHERE clause, which stands last, so it is bound after all the
    // columns.
    values << QStringLiteral(" ") << record->PatientID;

    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("Update患者信息失败! 错误码: %1", "Update patient table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

// Saves a stored patient with its visits as one unit. Visits are added or updated, not removed:
// the row of a visit taken out of record->treatments stays in the table.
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
        // Restoring the visits is enough, since updatePatient takes the record as const. Without
        // it a visit from an undone insert would keep its new index, and the next save would
        // update a row that does not exist.
        record->treatments = visitsBefore;
        return -1;
    };
    if (updatePatient(record) != 1)
        return fail();
    for (CTreatmentRecord &visit : record->treatments) {
        // -1 marks a visit not stored yet. With indices 1, 2 and -1, the first two are updated and
        // the third is inserted as 3. An update finds its row by the visit's own PatientID, not
        // the record's.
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

// Removes the patient row and its visits together. Success is 0 here, not 1 as for insert and
// update. The record must not be null; only its PatientID is used.
int CPatientDB::deletePatient(const CPatientRecord *record)
{
    // This starts a plain transaction, and SQLite does not nest those, so unlike the savepoint
    // methods it cannot run inside a transaction the caller holds.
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
    // deleteTreatments has already shown its message, so only the rollback is left to do.
    if (deleteTreatments(record->PatientID) < 0) {
        m_db.rollback();
        return -1;
    }
    if (!m_db.commit()) {
        // Read before rollback(), which can replace the connection's last error.
        const QString error = m_db.lastError().text();
        m_db.rollback();
        showError("删除患者table失败! 错误码: %1", "Delete patient table failed! Error code: %1", error);
        return -1;
    }
    return 0;
}

// Preparing is kept apart from readTreatments, so one prepared query can be run for several
// patients in turn.
bool CPatientDB::prepareTreatmentQuery(QSqlQuery &visits)
{
    visits.setForwardOnly(true);
    return visits.prepare(QString::fromLatin1(kSelectTreatments));
}

namespace {

// After the rows of a patient query were stepped through: false, after the message, when a step failed.
bool patientRowsRead(const QSqlQuery &query)
{
    // next() ends a loop with false both after the last row and on an error; only lastError tells
    // a complete result from a cut-off one.
    if (!query.lastError().isValid())
        return true;
    logError(query.lastError());
    showError("查询患者table失败! 错误码: %1", "Search patient table failed! Error code: %1", query.lastError().text());
    return false;
}

// Moves the records of found to the end of out.
void appendRecords(std::vector<CPatientRecord> &found, std::vector<CPatientRecord> *out)
{
    // An empty target takes over the whole vector by a swap, so no record is moved. Otherwise the
    // records are moved one by one and those left in found are no longer usable.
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
    // The positions follow the column lists of the two visit SELECTs. A NULL number reads as 0.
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
    // Binding starts again at the first mark after each exec, so the same prepared query accepts
    // the next patient's ID. Rows go straight into out, and those read before a failing step stay
    // there.
    visits.addBindValue(patientID);
    if (!visits.exec())
        return false;
    while (visits.next())
        out->push_back(visitOf(visits));
    return !visits.lastError().isValid();
}

// Loads whole patients, newest ID first, in two statements: one for the patient rows, one for the
// visits of all of them. The clause holds only marks, and values fills them in order. An empty
// clause selects every patient. On failure out is left untouched.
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
    // Maps a PatientID to its positions in found. Positions stay valid while the vector grows,
    // where pointers to its elements would not.
    QMultiHash<qint64, size_t> rowsOfID;
    const auto &fields = CPatientRecord::textFields();
    while (query.next()) {
        CPatientRecord record;
        record.PatientID = query.value(0).toLongLong();
        // Pairs column i + 1 with field i, which works only while textFieldNames and textFields
        // list the fields in the same order.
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
        // The subquery repeats the patient search with the same marks, so the same values are
        // bound a second time.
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
            // Entries with equal keys are adjacent in the hash, so the loop ends at the first
            // other key. A visit whose patient is not in found matches nothing and is dropped.
            while (it != rowsOfID.cend() && it.key() == visit.PatientID) {
                const size_t row = it.value();
                // Stepping on first shows whether another row still needs the visit. With two rows
                // of ID 7, the first gets a copy and the second takes the visit itself; moving it
                // earlier would leave the second with an emptied one.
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
    // Reached only when both reads are complete, so the caller does not see patients without their
    // visits.
    appendRecords(found, out);
    return 1;
}

namespace {

// The WHERE clause of a list search, its values appended to values.
QString searchWhere(const QString &name, const QString &birthday, const QString &doctor, const QString &clinic,
                    bool exactName, QVariantList *values)
{
    // Conditions and values are added in pairs, which keeps the n-th mark matched to the n-th
    // value. Name "Li" and doctor "Wu" give two conditions joined by AND, with the values *Li* and
    // *Wu*.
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
    // Empty fields set no condition. The others match anywhere in the column, whatever exactName
    // says, as that flag concerns the name alone.
    const std::pair<const QString *, const char *> contains[] = {
        {&birthday, "PatientBirthday"}, {&doctor, "PatientDoctor"}, {&clinic, "PatientClinic"}};
    for (const auto &c : contains) {
        if (c.first->isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(c.second));
        *values << QStringLiteral("*") + *c.first + QStringLiteral("*");
    }
    // With no field filled in, the name is matched against a lone star, so the clause is never
    // empty and the join below has something to join.
    if (conditions.isEmpty()) {
        conditions << globCondition(QStringLiteral("PatientName"));
        *values << QStringLiteral("*");
    }
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

} // namespace

// Returns complete records with their visits; searchPatientSummaries takes the same arguments and
// finds rows by the same clause, but reads far less of each.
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

// Fills only the ID, name, date and state and reads no visits, which suits lists. The other
// members stay as constructed, so load a patient in full, for example through readPatients, before
// changing and saving it.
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

// IDs without a row are skipped, and an empty list returns 1 without a query. The result is
// ordered by descending ID, not in the order of ids.
int CPatientDB::readPatients(const QVector<qint64> &ids, std::vector<CPatientRecord> *out)
{
    // Bound in groups: SQLite takes at most 999 parameters per statement.
    const int kGroup = 500;
    std::vector<CPatientRecord> found;
    // 1200 IDs run as groups of 500, 500 and 200. An ID repeated within a group is found once, but
    // one repeated in another group is found again and appears twice.
    for (int first = 0; first < ids.size(); first += kGroup) {
        const int count = std::min(kGroup, ids.size() - first);
        QVariantList values;
        QStringList marks;
        for (int i = first; i < first + count; ++i) {
            values << ids.at(i);
            marks << QStringLiteral("?");
        }
        const QString where = QStringLiteral(" WHERE PatientID IN (%1)").arg(marks.join(QLatin1Char(',')));
        // Collects into found rather than out, so a failure in a later group discards the earlier
        // ones too.
        if (runPatientQuery(where, values, &found) < 0)
            return -1;
    }
    // Each group arrives sorted, but the groups may overlap in range: {9, 3} followed by {7, 5}
    // has to become 9, 7, 5, 3.
    std::stable_sort(found.begin(), found.end(),
                     [](const CPatientRecord &a, const CPatientRecord &b) { return a.PatientID > b.PatientID; });
    appendRecords(found, out);
    return 1;
}

// Uses the text fields of filter as search terms that must all match; its ID and visits are
// ignored.
int CPatientDB::advancedSearchPatients(const CPatientRecord *filter, std::vector<CPatientRecord> *out)
{
    QStringList conditions;
    QVariantList values;
    const std::pair<CPatientRecord::TextField, const char *> containsFields[] = {
        {&CPatientRecord::PatientName, "PatientName"},   {&CPatientRecord::PatientDoctor, "PatientDoctor"},
        {&CPatientRecord::PatientClinic, "PatientClinic"}, {&CPatientRecord::PatientGender, "PatientGender"},
        {&CPatientRecord::PatientProcState, "PatientProcState"}};
    // These five match anywhere in the column, as each value is put between stars.
    for (const auto &f : containsFields) {
        const QString &value = filter->*f.first;
        if (value.isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(f.second));
        values << QStringLiteral("*") + value + QStringLiteral("*");
    }
    const auto &fields = CPatientRecord::textFields();
    const QStringList &names = CPatientRecord::textFieldNames();
    // The name must be in textFieldNames: indexOf gives -1 for a missing one, and the loop would
    // then index before the first field.
    const int firstPattern = names.indexOf(QStringLiteral("DiagnosisChief"));
    for (int i = firstPattern; i < CPatientRecord::kTextFieldCount; ++i) {
        const QString &value = filter->*fields[i];
        if (value.isEmpty())
            continue;
        conditions << globCondition(names.at(i));
        // From DiagnosisChief on, the value is itself the pattern. No stars are added, so a caller
        // who wants a match in the middle of the text has to supply them.
        values << value;
    }
    // An empty filter leaves the clause out and returns all patients, whereas searchWhere falls
    // back to a star pattern.
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return runPatientQuery(where, values, out);
}

namespace {

// Appends each different value of one column and returns 0, not 1, on success. DISTINCT treats
// NULL as a value of its own, which arrives here as an empty string.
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
    // Gives one above the patient's largest index, or 1 when there are no visits. Indices 1, 2 and
    // 5 lead to 6; the gap is not filled. Numbering is per patient, so an index identifies a visit
    // only together with its PatientID.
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
        // The descending order puts the largest index in the first row. The remaining rows are
        // stepped through only for the count in the log.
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

// Visits inserted in a row must go one after another: each call reads the largest index again and
// so counts the visit stored just before it.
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
    // The caller's visit changes only after the insert succeeded. If an enclosing savepoint is
    // rolled back later, that caller has to restore it, as both fail lambdas do.
    visit->TreatmentIndex = int(index);
    return 1;
}

// PatientID and TreatmentIndex select the row and are not changed themselves. As in updatePatient,
// a pair that matches no row still returns 1.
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
    // If preparing fails, the read is skipped, and visits.lastError() describes whichever of the
    // two steps failed.
    if (!prepareTreatmentQuery(visits) || !readTreatments(visits, patientID, out)) {
        logError(visits.lastError());
        showError("查询Treatment table失败! 错误码: %1", "Search 查询Treatment table failed! Error code: %1",
                  visits.lastError().text());
        return -1;
    }
    return 1;
}

// Opens no transaction, so deletePatient can call it within its own. A patient without visits is
// no error and gives 0.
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
    // The four QR code methods each build a QRRecordLog on m_db for a single call and pass its
    // result on unchanged. The pointers to rows and filters are dereferenced here, so they must
    // not be null.
    return QRRecordLog(m_db).insert(*row);
}

int CPatientDB::searchQRCodeRecords(const qrcode_record *filter, std::vector<qrcode_record> *out)
{
    return QRRecordLog(m_db).search(*filter, out);
}

int CPatientDB::deleteQRCodeRecord(const qrcode_record *row)
{
    return QRRecordLog(m_db).remove(*row);
}

int CPatientDB::dropQRCodeTable()
{
    return QRRecordLog(m_db).dropTable();
}
