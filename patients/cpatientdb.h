// The encrypted patient database: configuration row, patients, treatment visits and the QR code log.
// Patients and visits in cpatientdb.cpp; connection, schema, upgrade steps and configuration row in
// patientdbschema.cpp; the QR code log in QRRecordLog (qrrecordlog.h).
#pragma once

#include "patients/databasehelper.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

class CPatientRecord;
class CTreatmentRecord;
class QSqlQuery;
class qrcode_record;
struct app_settings;

// Made on the stack per operation group: openDataBase, statements, closeDataBase. Every open registers its Qt
// connection anew (the default one unless named at construction), so only one CPatientDB per connection name
// may be open at a time. All operations run on the GUI thread,
// show their failure in a message box and return the failure code (-1); values are always bound parameters.
class CPatientDB : public DataBaseHelper
{
public:
    static constexpr int kProgramVersion = 3;

    // While one lives, failures go to the log instead of a message box: for reads made while a widget paints,
    // where a modal box would paint inside the paint. GUI thread only.
    class QuietErrors
    {
    public:
        QuietErrors();
        ~QuietErrors();
        QuietErrors(const QuietErrors &) = delete;
        QuietErrors &operator=(const QuietErrors &) = delete;
    };

    // connection: the Qt connection name to register; empty for Qt's default connection.
    explicit CPatientDB(const QString &connection = QString());
    ~CPatientDB() override;

    // Connection and schema. 0 / -1; an empty path gives -1 without a message.
    int openDataBase(const QString &path);
    // The same with the passphrase given: for a connection opened off the GUI thread, the passphrase read there.
    int openDataBase(const QString &path, const QString &passphrase);
    void closeDataBase();
    // Start-up: opens CalyraApplication::databaseFile, upgrades it and reads (or writes) the configuration
    // row into coreServices()->settings(). False after a message; the caller ends the process.
    bool initDataBase();
    int upgradeDataBase();
    int upgradeTables(int storedVersion, int programVersion);
    // DBVersion of the last configuration row, 0 without one, -1 on failure.
    int getDBVersion();
    // 1 row read, 0 no row, -1 failure or more than one row (the latter without a message).
    int readConfigure(app_settings *settings);
    int insertConfigure(const app_settings *settings);
    int updateConfigure(const app_settings *settings);

    // Patients. newPatientID: largest PatientID + 1, 0 for an empty table, -1 on failure.
    qint64 newPatientID();
    // 1 / -1; sets record->PatientID and the visits' indices. The row and its visits share one transaction:
    // on failure nothing is stored and the record is left as it was.
    int insertPatient(CPatientRecord *record);
    int updatePatient(const CPatientRecord *record);
    // 1 / -1: the stored patient's row and all its visits in one transaction; visits with TreatmentIndex -1
    // are inserted (and receive their index), the others updated. On any failure nothing is stored, the
    // record is left as it came and one message names the failure.
    int savePatient(CPatientRecord *record);
    // 0 / -1; the patient row and its visits go in one transaction.
    int deletePatient(const CPatientRecord *record);
    // 1 / -1; appends to out (not cleared), newest PatientID first, each with its visits.
    int searchPatients(const QString &name, const QString &birthday, const QString &doctor, const QString &clinic,
                       std::vector<CPatientRecord> *out, bool exactName);
    int advancedSearchPatients(const CPatientRecord *filter, std::vector<CPatientRecord> *out);
    // The same patients as searchPatients, as summaries: PatientID, PatientName, PatientDate and
    // PatientProcState only, no visits (what a list row shows). 1 / -1; appends to out.
    int searchPatientSummaries(const QString &name, const QString &birthday, const QString &doctor,
                               const QString &clinic, std::vector<CPatientRecord> *out, bool exactName);
    // Whole records (every field, the visits) of the given PatientIDs, newest first; IDs not stored are left
    // out. 1 / -1; appends to out.
    int readPatients(const QVector<qint64> &ids, std::vector<CPatientRecord> *out);
    // 0 / -1; appends the distinct values in database order.
    int selectDoctors(std::vector<QString> *out);
    int selectClinics(std::vector<QString> *out);

    // Visits. nextTreatmentIndex: largest index + 1, 1 without visits, -1 on failure.
    qint64 nextTreatmentIndex(qint64 patientID);
    // 1 / -1; sets visit->PatientID and visit->TreatmentIndex once the row is stored; on failure the visit is
    // left as it was.
    int insertTreatment(qint64 patientID, CTreatmentRecord *visit);
    int updateTreatment(const CTreatmentRecord *visit);
    int selectTreatments(qint64 patientID, std::vector<CTreatmentRecord> *out);
    int deleteTreatments(qint64 patientID);

    // QR code log. insert / search: 1 / -1; delete / drop: 0 / -1.
    int insertQRCodeRecord(const qrcode_record *row);
    int searchQRCodeRecords(const qrcode_record *filter, std::vector<qrcode_record> *out);
    int deleteQRCodeRecord(const qrcode_record *row);
    int dropQRCodeTable();

    int m_dbVersion = kProgramVersion;
    QSqlDatabase m_db;

private:
    QString m_connection;
    enum class StepStamp { Stamp, Defer };
    int runUpgradeStep(int fromVersion, StepStamp stamp);
    // Reads the patients matching where (" WHERE ..." with ? placeholders bound to values in order, or empty for
    // all), newest PatientID first, with their visits; 1, or -1 after the message (nothing appended then).
    int runPatientQuery(const QString &where, const QVariantList &values, std::vector<CPatientRecord> *out);
    int runSummaryQuery(const QString &where, const QVariantList &values, std::vector<CPatientRecord> *out);
    bool readTreatments(QSqlQuery &visits, qint64 patientID, std::vector<CTreatmentRecord> *out);
    bool prepareTreatmentQuery(QSqlQuery &visits);
};
