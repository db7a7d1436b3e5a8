// Patient packages (".vxpk"): export of patient folders with their "config.conf" into one zip file, and the
// import that creates new patients or merges into existing ones. No widgets: the panel shows the progress
// dialog and calls the report functions.
#pragma once

#include "patients/cpatientrecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CPatientDB;
class LanePatientDB;
class jobContext;

// True while a package export or import runs. They share the staging folder: a job asked for meanwhile (from
// the events its context's turns let through) does not start.
bool packageJobRunning();

// The staging folder of package jobs: "vxpk" in the signed-in account's own settings folder, never inside
// the patients folder; empty without a usable account name. The jobs remove it when they end.
QString packageStagingDir();

// The "config.conf" text of one patient (indented JSON, CR LF line ends) and its reader. The reader is false
// for a text that is not a JSON object; the record's PatientID stays -1.
QByteArray patientConfigBytes(const CPatientRecord &patient);
bool readPatientConfig(const QByteArray &bytes, CPatientRecord &patient);

struct PatientMergeResult
{
    bool changed = false;   // a time point, sorting result or slide was written or replaced
    QStringList failures;   // what could not be merged, relative to the patient folder ('/' form)
};

// Copies into patientDir (the folder of an existing patient) what the staged srcPatientDir has and that
// folder lacks. A time point whose "image_zoo" holds pictures, a custom group of the day (its folder has
// no "image_zoo") and an existing sorting result stay as they are. Files equal to the package's are not
// written again, so a merge of the same package twice changes nothing. File work alone, on the calling thread
// (the importer runs it on its context's disk lane); it never turns.
PatientMergeResult mergePatientFolderFiles(const QString &patientDir, const QString &recordFileName,
                                           const QString &srcPatientDir);
// The same; true when anything on disk changed.
bool mergePatientFolderInto(const QString &patientDir, const QString &recordFileName, const QString &srcPatientDir);
// The same for the existing patient named by patient.PatientName in the current patients folder.
bool mergePatientFolder(const CPatientRecord &patient, const QString &srcPatientDir);

struct PackageExportResult
{
    // Busy: another package job was running; nothing was done.
    // Nothing also for a run stopped through its context (stopped): the package is not written.
    enum class Outcome { Nothing, NoPatientStaged, CompressFailed, Written, Busy };
    enum class Failure { MissingFolder, InvalidName, StageFailed, ConfigWriteFailed, CopyFailed };
    struct PatientFailure
    {
        QString patientName;
        Failure failure;
    };

    Outcome outcome = Outcome::Nothing;
    int total = 0;          // patients handed in
    int succeeded = 0;      // patients in the package
    bool stopped = false;   // the context's stop came first; an existing package file stays as it was
    std::vector<PatientFailure> failures;
};

// Writes patients (folders of patientsDir) into packageFile through stagingDir, which is emptied first and
// removed at the end. An existing packageFile is replaced only by a complete package.
// Zip entry names are UTF-8 with the UTF-8 flag set; links in patient folders are never followed or packed.
// The enciphered "image.zoo", "image.align" and "ppt.align" go into the package as their plain JSON text (a
// file that deciphers under neither key pair goes as it is), so that any account can import the patient.
class PatientPackageExporter
{
public:
    PatientPackageExporter(QString packageFile, std::vector<CPatientRecord> patients, QString patientsDir,
                           QString stagingDir);
    // In context: a progress step for each patient staged (0 to n of 5 x patients) and for each file packed (up
    // to 5 x patients), with "正在导出......", the stop checked before each; every file step (staging, reading,
    // the package's entries, its commit, the cleanup) runs on the context's disk lane in order.
    PackageExportResult run(jobContext &context);

    // The messages of a finished run through the application's message functions, as the user sees them.
    static void report(const PackageExportResult &result);
    static QString summaryText(const PackageExportResult &result);

private:
    QString m_packageFile;
    std::vector<CPatientRecord> m_patients;
    QString m_patientsDir;
    QString m_stagingDir;
};

struct PackageImportResult
{
    bool busy = false;                 // another package job was running; nothing was done
    bool unpackFailed = false;         // the package could not be opened or holds no folder
    bool stopped = false;              // the context's stop came before every patient was taken
    int total = 0;                     // patients taken from the package
    int succeeded = 0;
    int renamed = 0;
    int overwritten = 0;
    QStringList rejectedEntries;       // zip entries refused as unsafe, not extracted
    QStringList failedPatients;        // staged folders not imported: bad name, unsafe entries, failed database
    QStringList mergeFailures;         // PatientName + "/" + what of an existing patient could not be merged
    std::vector<CPatientRecord> created;   // new patients with their PatientIDs, in creation order
};

// Unpacks packageFile entry by entry into stagingDir (emptied first) and imports its patients into
// patientsDir and the database db (open for the whole run); stagingDir is removed at the end. A patient
// counts as imported only once its row is stored. Entries with absolute paths, drive letters,
// "..", backslashes or of link type are refused; nothing is written outside stagingDir. A patient is taken
// only from the folder holding its "config.conf", and not at all when that folder had a refused entry.
// Plain state files are enciphered under this account's key pair 1; enciphered ones (older packages) are
// taken as they are.
class PatientPackageImporter
{
public:
    PatientPackageImporter(QString packageFile, QString patientsDir, QString stagingDir);
    // In context: a progress step for each patient (0 to the patients found, with "正在导入......" and the
    // package's path), the stop checked before each; the extraction and every file step of a patient run on
    // the context's disk lane, and so do the rows, through a connection of the lane's own to db's file
    // (LanePatientDB), so that their commits wait for the disk there; the searches go through db, here, in
    // order. db holds no transaction during the run.
    PackageImportResult run(CPatientDB &db, jobContext &context);

    // Extraction alone: the entries written (relative paths) and those refused. False when the package
    // cannot be read. With configs, each top-level folder's "config.conf" is read into it by folder name
    // instead of being written (still listed as extracted): nothing has to be removed from the folder before
    // it becomes the patient's, and on a disk that trims freed blocks every removal waits for the disk. File
    // work alone, on the calling thread; it never turns.
    static bool extractPackage(const QString &packageFile, const QString &stagingDir, QStringList &extracted,
                               QStringList &rejected, QHash<QString, QByteArray> *configs = nullptr);
    // True when a zip entry name may be written below the staging folder.
    static bool isSafeEntryName(const QString &name);

    static void report(const PackageImportResult &result);
    static QString summaryText(const PackageImportResult &result);

private:
    void importPatient(CPatientDB &db, LanePatientDB &rows, jobContext &context, const QString &subDir,
                       PackageImportResult &result);
    // The record of the staged folder subDir; false (a refused one counted in result) when it is not imported.
    bool takeRecord(const QString &subDir, CPatientRecord &record, PackageImportResult &result) const;
    // Turns name into the first free one of name, name_1, name_2, ...; false when none can be used.
    bool freeName(CPatientDB &db, jobContext &context, QString &name) const;
    // Places the staged folder source as a new patient's and adds its row through rows.
    void addNewPatient(CPatientDB &db, LanePatientDB &rows, jobContext &context, const QString &subDir,
                       const QString &source, CPatientRecord record, PackageImportResult &result);
    enum class NameState { Free, Taken, Unusable };
    NameState nameState(CPatientDB &db, jobContext &context, const QString &name) const;

    QString m_packageFile;
    QString m_patientsDir;
    QString m_stagingDir;
    QStringList m_tainted;             // top-level folders with a refused entry
    QHash<QString, QByteArray> m_configs;   // each top-level folder's "config.conf"
};
