// The patient database as a long job's disk lane writes it: a connection of the lane's own, so that a row's
// commit waits for the disk there while the calling thread turns.
#pragma once

#include <QString>

#include <memory>

class CPatientDB;
class CPatientRecord;
class jobContext;

// Opened on the lane at the first row, once per job (the driver keeps the key, so no key is derived again),
// used there by the job's steps in their order, closed and removed there by close() or the destructor: a Qt
// connection is used only on the thread that opened it. The caller's own connection holds no transaction
// meanwhile, and nothing else writes the database while the job runs (the window's busy guard). Failures are
// said on the calling thread after the step, with the messages CPatientDB gives. Without a turning context the
// steps run on the calling thread.
class LanePatientDB
{
public:
    // path and passphrase: those of the caller's connection, read on the calling thread. Opens nothing yet.
    LanePatientDB(jobContext &context, QString path, QString passphrase);
    ~LanePatientDB();
    LanePatientDB(const LanePatientDB &) = delete;
    LanePatientDB &operator=(const LanePatientDB &) = delete;

    // CPatientDB::insertPatient on the lane: 1 with record's PatientID and visit indices set, or -1 after the
    // message, the record left as it came. A connection that cannot be opened fails this and every later
    // row of the job, its message said once.
    int insertPatient(CPatientRecord *record);
    // Closes the connection on the lane and removes it; nothing when none was opened.
    void close();

private:
    bool openOnLane();

    jobContext &m_context;
    QString m_path;
    QString m_passphrase;
    QString m_connection;
    std::unique_ptr<CPatientDB> m_db;   // made, used and destroyed on the lane only
    bool m_openFailed = false;          // written on the lane, read by the lane's next step
    bool m_used = false;                // a step was asked since the last close (calling thread)
};
