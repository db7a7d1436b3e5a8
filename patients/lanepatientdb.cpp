/*
 * Inserts patients through a connection that is opened, used and closed only inside steps given to
 * the job context, because a Qt database connection belongs to the thread that made it. The first
 * insert opens it and later ones reuse it until close(). Errors travel back with the result and
 * are shown by the caller.
 */
#include "patients/lanepatientdb.h"

#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/patientdbstatements.h"
#include "shell/jobcontext.h"

#include <QSqlDatabase>

#include <atomic>

using namespace PatientDbSql;

namespace {

// Each lane connection registers under a name of its own.
QString nextConnectionName()
{
    static std::atomic<int> serial{0};
    return QStringLiteral("vexilo-lane-%1").arg(++serial);
}

// What a row's step hands back to the calling thread.
struct laneInsert
{
    int rc = -1;
    CPatientRecord record;
    std::vector<heldError> errors;
};

} // namespace

LanePatientDB::LanePatientDB(jobContext &context, QString path, QString passphrase)
    : m_context(context), m_path(std::move(path)), m_passphrase(std::move(passphrase)),
      m_connection(nextConnectionName())
{
}

LanePatientDB::~LanePatientDB()
{
    close();
}

bool LanePatientDB::openOnLane()
{
    if (m_db)
        return true;
    // A failed open is remembered, so later inserts return -1 without another attempt.
    if (m_openFailed)
        return false;
    auto db = std::make_unique<CPatientDB>(m_connection);
    if (db->openDataBase(m_path, m_passphrase) != 0) {
        // The object holding the connection must go first; removeDatabase expects no QSqlDatabase
        // copy still in use.
        db.reset();
        QSqlDatabase::removeDatabase(m_connection);
        m_openFailed = true;
        return false;
    }
    m_db = std::move(db);
    return true;
}

int LanePatientDB::insertPatient(CPatientRecord *record)
{
    if (!record)
        return -1;
    // The step works on copies, so the caller's record changes only after success.
    const CPatientRecord given = *record;
    m_used = true;
    const laneInsert done = m_context.onDisk<laneInsert>([this, &given]() {
        laneInsert out;
        const holdErrors held(&out.errors);
        if (!openOnLane())
            return out;
        out.record = given;
        out.rc = m_db->insertPatient(&out.record);
        return out;
    });
    showHeldErrors(done.errors);
    if (done.rc != 1)
        return -1;
    *record = done.record;
    return 1;
}

void LanePatientDB::close()
{
    // Without an insert since the last close there is nothing to release, and no step is queued.
    if (!m_used)
        return;
    m_used = false;
    m_context.onDiskDo([this]() {
        if (!m_db)
            return;
        m_db->closeDataBase();
        m_db.reset();
        QSqlDatabase::removeDatabase(m_connection);
    });
}
