/*
 * Holds the base that package export and import share: the flag for a running job, work on the
 * staging folder, tests for names inside a patient folder, and the conversion between a
 * CPatientRecord and its "config.conf" JSON. The exporter asks packageJobRunning first, then
 * creates a RunningJob and empties the staging folder with resetDir. Writer and reader of the JSON
 * walk the same key table, so a text member added there is handled in both directions.
 */
#include "patients/patientpackage.h"

#include "patients/patientpackage_p.h"
#include "shell/coreservices.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

bool g_jobRunning = false;

// Record members of "config.conf" in the order the writer adds them.
const char *const kRecordKeys[] = {
    "PatientName", "PatientBirthday", "PatientAge", "PatientGender", "PatientProcState", "PatientDate",
    "PatientDoctor", "PatientClinic", "LastTime", "PatientDateEnd", "DiagnosisChief", "DiagnosisAngel",
    "DiagnosisAnteroposterior", "DiagnosisVertical", "DiagnosisClinical", "DiagnosisDifficulty",
    "DiagnosisFunctional", "DiagnosisTMJ", "DiagnosisPeriodontal", "DiagnosisNotes", "TreatmentType",
    "TreatmentBrands", "TreatmentSelfLigate", "TreatmentExtraction", "TreatmentPattern", "TreatmentSurgery"};

// The pointer leads into r and is valid only as long as r is. It is null for an unknown key, but
// the callers dereference it unchecked, so each entry of kRecordKeys must also be in
// textFieldNames(), whose order has to match textFields().
QString *recordField(CPatientRecord &r, const QString &key)
{
    const QStringList &names = CPatientRecord::textFieldNames();
    const int i = names.indexOf(key);
    if (i < 0)
        return nullptr;
    return &(r.*(CPatientRecord::textFields()[static_cast<size_t>(i)]));
}

} // namespace

namespace packageFiles {

bool copyWhole(const QString &src, const QString &dst, bool overwrite)
{
    return copyFile(src, dst, overwrite, []() {});
}

RunningJob::RunningJob()
{
    // A flag, not a count: the first RunningJob to end clears it, so check packageJobRunning()
    // before creating one. The exporter declares its own before the StagingCleanup, so the flag
    // falls last.
    g_jobRunning = true;
}

RunningJob::~RunningJob()
{
    g_jobRunning = false;
}

QFileInfoList folderEntries(const QString &dir)
{
    // Hidden and system entries are listed too; one left out here would stay behind in
    // removeTreeOnly and make its rmdir fail.
    return QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::IgnoreCase);
}

bool removeTreeOnly(const QString &dir)
{
    // The link test comes first because exists() and isDir() look at the target: a dangling link
    // would pass as already gone. Only the link itself is removed.
    const QFileInfo info(dir);
    if (info.isSymLink())
        return QFile::remove(dir);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    bool removed = true;
    const QFileInfoList entries = folderEntries(dir);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            // The recursive call stands left of &&, so it still runs after an earlier failure and
            // as much as possible is removed.
            removed = removeTreeOnly(entry.filePath()) && removed;
            continue;
        }
        QFile file(entry.filePath());
        // A read-only file goes as QDir::removeRecursively lets it go.
        if (!file.remove() && !(file.setPermissions(file.permissions() | QFile::WriteUser) && file.remove()))
            removed = false;
    }
    return QDir().rmdir(dir) && removed;
}

bool resetDir(const QString &dir)
{
    // An empty path, which packageStagingDir gives without a user folder, is refused, and the job
    // does not start.
    return !dir.isEmpty() && removeTreeOnly(dir) && QDir().mkpath(dir);
}

bool isTimePointFolder(const QString &name)
{
    // "2024-01-05" becomes "20240105" and passes; "--" becomes empty and fails.
    const QString digits = QString(name).remove(QLatin1Char('-'));
    return !digits.isEmpty() && isAllDigits(digits);
}

bool isCipheredStateFile(const QString &relPath)
{
    // relPath is relative to the patient folder and uses '/'. The depth must match exactly, so a
    // file of the same name elsewhere is not taken for a state file.
    const QStringList parts = relPath.split(QLatin1Char('/'));
    if (parts.size() < 3 || parts.at(0) != patientLayout::imageAlignDirName())
        return false;
    if (parts.size() == 4)
        return isTimePointFolder(parts.at(1)) && parts.at(2) == patientLayout::imageZooDirName()
               && parts.at(3) == patientLayout::imageZooFileName();
    if (parts.size() == 3)
        return (isTimePointFolder(parts.at(1)) && parts.at(2) == patientLayout::alignFileName())
               || (parts.at(1) == patientLayout::pptAlignDirName() && parts.at(2) == patientLayout::pptAlignFileName());
    return false;
}

} // namespace packageFiles

bool packageJobRunning()
{
    return g_jobRunning;
}

QString packageStagingDir()
{
    const QString userDir = coreServices()->userDir();
    return userDir.isEmpty() ? QString() : joinPath(userDir, QStringLiteral("vxpk"));
}

QByteArray patientConfigBytes(const CPatientRecord &patient)
{
    // recordField needs a record it may modify, hence the copy.
    CPatientRecord copy = patient;
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("type"), 1);
    for (const char *key : kRecordKeys)
        root.insert(QLatin1String(key), *recordField(copy, QLatin1String(key)));
    if (!patient.treatments.empty()) {
        QJsonArray visits;
        for (const CTreatmentRecord &t : patient.treatments) {
            visits.append(QJsonObject {{QStringLiteral("TreatmentIndex"), t.TreatmentIndex},
                                       {QStringLiteral("TreatmentTime"), t.TreatmentTime},
                                       {QStringLiteral("TreatmentContent"), t.TreatmentContent},
                                       {QStringLiteral("PhotoRecord"), t.PhotoRecord},
                                       {QStringLiteral("XRecord"), t.XRecord},
                                       {QStringLiteral("TreatmentComments"), t.TreatmentComments}});
        }
        root.insert(QStringLiteral("treatments"), visits);
    }
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // The file is a Windows text file wherever it is written.
    text.replace("\r\n", "\n");
    // Runs after the line above, or an existing CR LF would become CR CR LF. Line breaks inside
    // values are escaped in JSON and stay untouched.
    text.replace("\n", "\r\n");
    return text;
}

bool readPatientConfig(const QByteArray &bytes, CPatientRecord &patient)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    // Reset only after the parse succeeded: on false the caller's record is unchanged. Members
    // that are missing or not strings become empty.
    patient = CPatientRecord();
    for (const char *key : kRecordKeys) {
        const QString name = QLatin1String(key);
        // The age follows from the birthday; the package's text is not taken over.
        if (name == QLatin1String("PatientAge"))
            continue;
        *recordField(patient, name) = root.value(name).toString();
    }
    const QJsonValue last = root.value(QStringLiteral("LastTime"));
    // Only a missing or null "LastTime" gets the current time; an empty string stays empty.
    if (last.isUndefined() || last.isNull())
        patient.LastTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QJsonArray visits = root.value(QStringLiteral("treatments")).toArray();
    for (const QJsonValue &v : visits) {
        const QJsonObject o = v.toObject();
        CTreatmentRecord t;
        t.TreatmentIndex = o.value(QStringLiteral("TreatmentIndex")).toInt(0);
        t.TreatmentTime = o.value(QStringLiteral("TreatmentTime")).toString();
        t.TreatmentContent = o.value(QStringLiteral("TreatmentContent")).toString();
        t.PhotoRecord = o.value(QStringLiteral("PhotoRecord")).toInt(0);
        t.XRecord = o.value(QStringLiteral("XRecord")).toInt(0);
        t.TreatmentComments = o.value(QStringLiteral("TreatmentComments")).toString();
        patient.treatments.push_back(t);
    }
    return true;
}
