#include "patients/patientpackage.h"

#include "patients/cpatientdb.h"
#include "patients/zipdirectory.h"
#include "platform/platform.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/patientlayout.h"
#include "slideshow/pptalignfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace {

const char *const kConfigName = "config.conf";

// Bytes of file work in one part: a read, a write, a wait for the disk's writeback.
constexpr qint64 kTurnBytes = 1 << 20;

// Copies src to dst through the whole-file writer (temporary file, flush, sync, rename), as every copy of a
// package job is made: on the disk lane, nothing to let through between its parts.
bool copyWhole(const QString &src, const QString &dst, bool overwrite)
{
    return copyFile(src, dst, overwrite, []() {});
}

bool g_jobRunning = false;

// Marks a package job as running for its lifetime.
class RunningJob
{
public:
    RunningJob() { g_jobRunning = true; }
    ~RunningJob() { g_jobRunning = false; }
    RunningJob(const RunningJob &) = delete;
    RunningJob &operator=(const RunningJob &) = delete;
};

// Unix file-type bits a zip entry carries in the high half of its external attributes (as in st_mode).
constexpr quint32 kZipModeTypeMask = 0170000;
constexpr quint32 kZipModeSymlink = 0120000;

// Record members of "config.conf" in the order the writer adds them.
const char *const kRecordKeys[] = {
    "PatientName", "PatientBirthday", "PatientAge", "PatientGender", "PatientProcState", "PatientDate",
    "PatientDoctor", "PatientClinic", "LastTime", "PatientDateEnd", "DiagnosisChief", "DiagnosisAngel",
    "DiagnosisAnteroposterior", "DiagnosisVertical", "DiagnosisClinical", "DiagnosisDifficulty",
    "DiagnosisFunctional", "DiagnosisTMJ", "DiagnosisPeriodontal", "DiagnosisNotes", "TreatmentType",
    "TreatmentBrands", "TreatmentSelfLigate", "TreatmentExtraction", "TreatmentPattern", "TreatmentSurgery"};

QString *recordField(CPatientRecord &r, const QString &key)
{
    const QStringList &names = CPatientRecord::textFieldNames();
    const int i = names.indexOf(key);
    if (i < 0)
        return nullptr;
    return &(r.*(CPatientRecord::textFields()[static_cast<size_t>(i)]));
}

// Everything in dir, hidden files and links included, by name ignoring case.
QFileInfoList folderEntries(const QString &dir)
{
    return QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::IgnoreCase);
}

// Removes a folder and what it holds, entry by entry; links inside are removed, never entered. Unlike
// removeDir, empty parents stay. Keeps going past an entry that cannot go; false when anything stayed.
// The file helpers below are file work alone: a job runs them on its context's disk lane.
bool removeTreeOnly(const QString &dir)
{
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
    return !dir.isEmpty() && removeTreeOnly(dir) && QDir().mkpath(dir);
}

// Staged photos and the plain "config.conf" texts do not outlive the job, whatever its outcome; they go on the
// job's disk lane.
class StagingCleanup
{
public:
    StagingCleanup(const QString &dir, jobContext &context) : m_dir(dir), m_context(context) {}
    ~StagingCleanup()
    {
        if (!m_dir.isEmpty()) {
            const QString dir = m_dir;
            m_context.onDisk<bool>([dir]() { return removeTreeOnly(dir); });
        }
    }
    StagingCleanup(const StagingCleanup &) = delete;
    StagingCleanup &operator=(const StagingCleanup &) = delete;

private:
    QString m_dir;
    jobContext &m_context;
};

// Folder tree copy that neither follows nor copies links; false on the first failure.
bool copyTreeNoLinks(const QString &src, const QString &dst, bool overwrite)
{
    if (!QFileInfo(dst).isDir() && !QDir().mkpath(dst))
        return false;
    const QFileInfoList entries = folderEntries(src);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString to = joinPath(dst, entry.fileName());
        if (entry.isDir()) {
            if (QFileInfo(to).isSymLink() || !copyTreeNoLinks(entry.filePath(), to, overwrite))
                return false;
        } else if (entry.isFile()) {
            const QFileInfo toInfo(to);
            if (toInfo.isSymLink() || toInfo.isDir())
                return false;
            if (toInfo.exists()) {
                if (!overwrite)
                    return false;
                if (!QFile::remove(to))
                    return false;
            }
            if (!copyWhole(entry.filePath(), to, false))
                return false;
        }
    }
    return true;
}

// True when both regular files hold the same bytes.
bool sameFileBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kTurnBytes);
        if (x.isEmpty() || x != fb.read(kTurnBytes))
            return false;
    }
    return true;
}

// Merges the tree src into dst: missing files are copied, a file of the same name with other bytes is replaced
// (whole copy, then rename). Links are neither followed nor copied. changed tells whether anything on disk
// changed; the paths that could not be written (relative to dst, '/' form) go to failed.
void mergeTreeOver(const QString &src, const QString &dst, const QString &rel, bool &changed, QStringList &failed)
{
    const QFileInfo dstInfo(dst);
    if (dstInfo.isSymLink() || (dstInfo.exists() && !dstInfo.isDir())) {
        failed << rel;
        return;
    }
    if (!dstInfo.exists()) {
        if (!QDir().mkpath(dst)) {
            failed << rel;
            return;
        }
        changed = true;
    }
    const QFileInfoList entries = folderEntries(src);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString to = joinPath(dst, entry.fileName());
        const QString toRel = rel + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            mergeTreeOver(entry.filePath(), to, toRel, changed, failed);
            continue;
        }
        if (!entry.isFile())
            continue;
        const QFileInfo toInfo(to);
        if (toInfo.isSymLink() || toInfo.isDir()) {
            failed << toRel;
            continue;
        }
        if (toInfo.exists() && sameFileBytes(entry.filePath(), to))
            continue;
        if (copyWhole(entry.filePath(), to, true))
            changed = true;
        else
            failed << toRel;
    }
}

bool hasPicture(const QString &dir)
{
    return !listImageFileNames(dir).isEmpty();
}

bool isTimePointFolder(const QString &name)
{
    const QString digits = QString(name).remove(QLatin1Char('-'));
    return !digits.isEmpty() && isAllDigits(digits);
}

// The enciphered JSON files of a patient folder, by their path below it ('/' form): a time point's photo
// index "image_zoo/image.zoo" and sorting state "image.align", and the slide list "ppt_align/ppt.align".
bool isCipheredStateFile(const QString &relPath)
{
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

// The JSON text of an enciphered state file under the account's key pair 1 (or 2, for a file the
// sign-in has not migrated yet); false when neither gives a JSON document.
bool decipherStateText(const QByteArray &cipher, QByteArray &text)
{
    for (int pair = 1; pair <= 2; ++pair) {
        QJsonDocument doc;
        const CipherKeyPair keys = fileKeyPair(pair);
        if (decryptJsonDocument(cipher, keys, doc)) {
            text = cutAtFirstZero(aesCbcDecrypt128(cipher, keys.key, keys.iv));
            return true;
        }
    }
    return false;
}

// A package carries the state files as plain JSON text, like "config.conf": any account can take them in.
bool isPlainStateText(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray());
}

// Writes bytes over the staged file at path from its start and waits until they are on the disk. The file is
// not replaced: that would free the old copy's blocks, and a removal can wait long for a disk that trims what is
// freed. Only for a file of the staging folder (nobody reads it meanwhile) that bytes do not make shorter.
bool overwriteStagedFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || file.size() > bytes.size()
        || file.write(bytes) != bytes.size())
        return false;
    return Platform::syncFileData(file.handle());
}

// Enciphers the plain state files of a staged patient folder under this account's key pair 1, in place (a
// cipher text is never shorter than its plain text). Files already enciphered (older packages) are left as they
// are. False when a file cannot be rewritten.
bool encipherStagedStateFiles(const QString &patientDir)
{
    const QString alignDir = patientLayout::imageAlignDir(patientDir);
    const QString align = patientLayout::imageAlignDirName();
    const QChar slash = QLatin1Char('/');
    QStringList files;
    for (const QString &name : listSubDirNames(alignDir)) {
        files << align + slash + name + slash + patientLayout::imageZooDirName() + slash
                     + patientLayout::imageZooFileName()
              << align + slash + name + slash + patientLayout::alignFileName();
    }
    files << align + slash + patientLayout::pptAlignDirName() + slash + patientLayout::pptAlignFileName();
    const CipherKeyPair keys = fileKeyPair(1);
    for (const QString &rel : files) {
        if (!isCipheredStateFile(rel))
            continue;
        const QString path = joinPath(patientDir, rel);
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink())
            continue;
        QByteArray bytes;
        if (!readFileBytes(path, bytes))
            return false;
        if (!isPlainStateText(bytes))
            continue;
        const QByteArray cipher = aesCbcEncrypt128(bytes, keys.key, keys.iv);
        if (!overwriteStagedFile(path, cipher) && !writeFileBytes(path, cipher))
            return false;
    }
    return true;
}

// Buffer of the package copy loops: large reads and writes, few system calls.
const qint64 kCopyBufferSize = 4 * 1024 * 1024;

// One entry of a package: a folder ("name/") or a file whose bytes come from path.
struct PackageEntry
{
    QString name;
    QString path;
    bool isDir = false;
};

// One patient on its way into the package: its staged "config.conf" and the entries of its folder.
struct ExportPatient
{
    QString name;
    QString stagedDir;
    std::vector<PackageEntry> entries;
    int files = 0;
};

// Pictures are already compressed; deflating them again costs time and saves next to nothing.
bool isCompressedPicture(const QString &name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

// Lists dir below the entry name rel as the package holds it: each folder, then what it holds in name
// order; links are skipped. At the top (top set) a "config.conf" left in the folder is not packed (the staged
// one describes the record as stored now), and a folder of that name fails the patient.
bool collectTree(const QString &dir, const QString &rel, bool top, std::vector<PackageEntry> &out, int &files)
{
    const QFileInfoList entries = folderEntries(dir);
    for (const QFileInfo &info : entries) {
        if (info.isSymLink())
            continue;
        const QString name = rel + QLatin1Char('/') + info.fileName();
        const bool isConfig = top && info.fileName() == QLatin1String(kConfigName);
        if (info.isDir()) {
            if (isConfig)
                return false;
            out.push_back({name + QLatin1Char('/'), info.filePath(), true});
            if (!collectTree(info.filePath(), name, false, out, files))
                return false;
        } else if (info.isFile()) {
            if (isConfig)
                continue;
            out.push_back({name, info.filePath(), false});
            ++files;
        }
    }
    return true;
}

// Points the package's state-file entries at plain copies staged below stagingDir (same entry names). A file
// that deciphers under neither key pair (a damaged one) goes as it is. False when a copy cannot be staged.
bool stagePlainStateFiles(const QString &stagingDir, std::vector<PackageEntry> &entries)
{
    for (PackageEntry &entry : entries) {
        if (entry.isDir || !isCipheredStateFile(entry.name.section(QLatin1Char('/'), 1)))
            continue;
        QByteArray bytes;
        QByteArray text;
        if (!readFileBytes(entry.path, bytes))
            return false;
        if (!decipherStateText(bytes, text))
            continue;
        const QString staged = joinPath(stagingDir, entry.name);
        if (!makePath(QFileInfo(staged).path()) || !writeFileBytes(staged, text))
            return false;
        entry.path = staged;
    }
    return true;
}

// ZipFailed first: a step that throws on the disk lane comes back as the default, a failure.
enum class EntryOutcome { ZipFailed, SourceFailed, Written };

// Writes one entry, a megabyte at a time.
EntryOutcome addEntry(QuaZip &zip, const PackageEntry &entry, QByteArray &buffer)
{
    QuaZipFile out(&zip);
    if (entry.isDir) {
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path)))
            return EntryOutcome::ZipFailed;
        out.close();
        return out.getZipError() == UNZ_OK ? EntryOutcome::Written : EntryOutcome::ZipFailed;
    }
    QFile in(entry.path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return EntryOutcome::SourceFailed;
    const bool store = isCompressedPicture(entry.name);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path), nullptr, 0, store ? 0 : Z_DEFLATED,
                  store ? 0 : Z_DEFAULT_COMPRESSION))
        return EntryOutcome::ZipFailed;
    EntryOutcome outcome = EntryOutcome::Written;
    const qint64 slice = std::min<qint64>(buffer.size(), kTurnBytes);
    for (;;) {
        const qint64 n = in.read(buffer.data(), slice);
        if (n < 0) {
            outcome = EntryOutcome::SourceFailed;
            break;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            outcome = EntryOutcome::ZipFailed;
            break;
        }
    }
    out.close();
    if (outcome == EntryOutcome::Written && out.getZipError() != UNZ_OK)
        outcome = EntryOutcome::ZipFailed;
    return outcome;
}

// Keeps the unwritten part of a growing file small: every few megabytes the disk writes of the new part are
// started, and what lies more than two windows behind is waited for. Without it, gigabytes wait in the page cache
// for the flush to disk in QSaveFile::commit(), and the job's last step waits for all of them at once. File work
// of the disk lane. Where the system cannot start the writes of a part, each wait brings the whole file to the
// disk (Platform::waitForFileWrites).
class WritebackPacer
{
public:
    explicit WritebackPacer(QFileDevice &file) : m_file(file) {}
    // False once the file could not take its buffered bytes.
    bool step() { return pace(false); }
    // Before the commit: everything written is waited for.
    bool drain() { return pace(true); }

private:
    bool pace(bool all)
    {
        if (m_failed)
            return false;
        const qint64 pos = m_file.pos();
        if (!all && pos >= m_started && pos - m_started < kWindow)
            return true;
        if (!m_file.flush()) {
            m_failed = true;
            return false;
        }
        // The size on the disk's side, past a header the zip writer went back to.
        const int fd = m_file.handle();
        const qint64 size = m_file.size();
        if (fd < 0 || (!all && size - m_started < kWindow))
            return true;
        // Errors here only mean the data waits for commit(), which reports them.
        if (size > m_started)
            Platform::startFileWrites(fd, m_started, size - m_started);
        m_started = std::max<qint64>(m_started, size);
        const qint64 waitTo = all ? m_started : m_started - 2 * kWindow;
        if (m_waited < waitTo) {
            Platform::waitForFileWrites(fd, m_waited, waitTo - m_waited);
            m_waited = waitTo;
        }
        return true;
    }

    static constexpr qint64 kWindow = 4 * kTurnBytes;
    QFileDevice &m_file;
    qint64 m_started = 0;   // disk writes started below this offset
    qint64 m_waited = 0;    // and finished below this one
    bool m_failed = false;
};

// The package being written: its file and zip, made, filled entry by entry and committed on the disk lane.
struct PackageWriter
{
    QByteArray buffer;
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<QuaZip> zip;
    std::unique_ptr<WritebackPacer> pacer;
    bool paced = true;

    bool open(const QString &packageFile)
    {
        buffer = QByteArray(static_cast<int>(kCopyBufferSize), Qt::Uninitialized);
        file = std::make_unique<QSaveFile>(packageFile);
        if (!file->open(QIODevice::WriteOnly))
            return false;
        zip = std::make_unique<QuaZip>(file.get());
        zip->setAutoClose(false);
        zip->setUtf8Enabled(true);
        if (!zip->open(QuaZip::mdCreate))
            return false;
        pacer = std::make_unique<WritebackPacer>(*file);
        return true;
    }
    EntryOutcome add(const PackageEntry &entry)
    {
        paced = pacer->step() && paced;
        const EntryOutcome outcome = addEntry(*zip, entry, buffer);
        paced = pacer->step() && paced;
        return outcome;
    }
    // Closes the zip and commits the file when ok, else leaves an existing package as it was.
    bool finish(bool ok)
    {
        bool written = false;
        if (zip && zip->isOpen()) {
            zip->close();
            if (ok && zip->getZipError() == UNZ_OK)
                paced = pacer->drain() && paced;
            written = ok && paced && zip->getZipError() == UNZ_OK;
        }
        if (file) {
            if (written)
                written = commitSaveFile(*file);
            else
                file->cancelWriting();
        }
        pacer.reset();
        zip.reset();
        file.reset();
        return written;
    }
};

// Writes every patient's entries into packageFile, each entry one step of the context's disk lane. It is
// replaced only by a complete package: an existing file stays as it was until then. On a patient's unreadable
// file, failedPatient is its index and the file is to be written again without it. onFile follows every file
// packed, on the calling thread; a stop of the context before an entry leaves the package unwritten.
bool writePackage(jobContext &context, const QString &packageFile, const std::vector<ExportPatient> &patients,
                  int &failedPatient, const std::function<void()> &onFile)
{
    failedPatient = -1;
    PackageWriter writer;
    bool ok = context.onDisk<bool>([&]() { return writer.open(packageFile); });
    for (size_t i = 0; i < patients.size() && ok; ++i) {
        for (const PackageEntry &entry : patients[i].entries) {
            if (context.stopRequested()) {
                ok = false;
                break;
            }
            const EntryOutcome outcome = context.onDisk<EntryOutcome>([&]() { return writer.add(entry); });
            if (outcome != EntryOutcome::Written) {
                if (outcome == EntryOutcome::SourceFailed)
                    failedPatient = static_cast<int>(i);
                ok = false;
                break;
            }
            if (!entry.isDir)
                onFile();
            else
                context.turn();
        }
    }
    return context.onDisk<bool>([&]() { return writer.finish(ok); });
}

// Copies one zip entry into out, a megabyte at a time; false on a short write or a damaged entry.
bool extractEntry(QuaZipFile &in, QFile &out, QByteArray &buffer)
{
    const qint64 slice = std::min<qint64>(buffer.size(), kTurnBytes);
    // Each file is on the disk before the next is written: gigabytes left waiting in the page cache would
    // make a later write wait for all of them at once.
    WritebackPacer pacer(out);
    for (;;) {
        const qint64 n = in.read(buffer.data(), slice);
        if (n < 0)
            return false;
        if (n == 0)
            return pacer.drain();
        if (out.write(buffer.constData(), n) != n || !pacer.step())
            return false;
    }
}

// Reads a patient's "config.conf" entry whole; false for a damaged entry or one far larger than a record.
bool readConfigEntry(QuaZipFile &in, QByteArray &out)
{
    constexpr qint64 kMaxConfigBytes = 16 << 20;
    out.clear();
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = in.read(chunk, sizeof chunk);
        if (n < 0 || out.size() + n > kMaxConfigBytes)
            return false;
        if (n == 0)
            return true;
        out.append(chunk, int(n));
    }
}

} // namespace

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
    patient = CPatientRecord();
    for (const char *key : kRecordKeys) {
        const QString name = QLatin1String(key);
        // The age follows from the birthday; the package's text is not taken over.
        if (name == QLatin1String("PatientAge"))
            continue;
        *recordField(patient, name) = root.value(name).toString();
    }
    const QJsonValue last = root.value(QStringLiteral("LastTime"));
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

PatientMergeResult mergePatientFolderFiles(const QString &patientDir, const QString &recordFileName,
                                           const QString &srcPatientDir)
{
    PatientMergeResult result;
    const QString alignName = patientLayout::imageAlignDirName();
    const QString srcAlign = patientLayout::imageAlignDir(srcPatientDir);
    const QString dstAlign = patientLayout::imageAlignDir(patientDir);
    const QStringList subDirs = listSubDirNames(srcAlign);
    if (subDirs.isEmpty())
        return result;
    const QString dstResult = patientLayout::alignResultDir(dstAlign);
    if (!makePath(dstAlign) || !makePath(dstResult)) {
        result.failures << alignName;
        return result;
    }

    for (const QString &name : subDirs) {
        if (!isAllDigits(QString(name).remove(QLatin1Char('-'))))
            continue;
        const QString dst = joinPath(dstAlign, name);
        const QFileInfo dstInfo(dst);
        if (dstInfo.isDir() && !dstInfo.isSymLink()) {
            // A photographed time point stays as it is; so does a custom group of the day (a folder of its
            // own sorting without photos): the package's copy of it may be older.
            const QFileInfo zoo(patientLayout::zooDir(dst));
            if (hasPicture(zoo.filePath()) || (!zoo.exists() && !isDirEmpty(dst)))
                continue;
        }
        mergeTreeOver(joinPath(srcAlign, name), dst, alignName + QLatin1Char('/') + name, result.changed,
                      result.failures);
    }

    const QString resultName = patientLayout::alignResultDirName();
    if (subDirs.contains(resultName)) {
        const QString srcResult = patientLayout::alignResultDir(srcAlign);
        for (const QString &name : listSubDirNames(srcResult)) {
            const QString dst = joinPath(dstResult, name);
            if (pathExists(dst) || QFileInfo(dst).isSymLink())
                continue;
            mergeTreeOver(joinPath(srcResult, name), dst, alignName + QLatin1Char('/') + resultName + QLatin1Char('/') + name,
                          result.changed, result.failures);
        }
    }

    const QString pptName = patientLayout::pptAlignDirName();
    if (subDirs.contains(pptName)) {
        const QString pptRel = alignName + QLatin1Char('/') + pptName;
        const QString srcPpt = patientLayout::pptAlignDir(srcAlign);
        const QString dstPpt = patientLayout::pptAlignDir(dstAlign);
        const QFileInfo dstPptInfo(dstPpt);
        if (dstPptInfo.isSymLink()) {
            result.failures << pptRel;
        } else if (dstPptInfo.isDir()) {
            std::vector<QString> added;
            for (const QString &name : listImageFileNames(srcPpt)) {
                const QString from = joinPath(srcPpt, name);
                const QString to = joinPath(dstPpt, name);
                if (QFileInfo(from).isSymLink() || pathExists(to) || QFileInfo(to).isSymLink())
                    continue;
                if (copyWhole(from, to, false))
                    added.push_back(to);
                else
                    result.failures << pptRel + QLatin1Char('/') + name;
            }
            if (!added.empty()) {
                result.changed = true;
                // Slides copied but not listed would not be shown.
                if (!mergePptAlignFile(dstPpt, added))
                    result.failures << pptRel + QLatin1Char('/') + patientLayout::pptAlignFileName();
            }
        } else {
            mergeTreeOver(srcPpt, dstPpt, pptRel, result.changed, result.failures);
        }
    }

    const QString recordFile = joinPath(patientDir, recordFileName);
    const QString srcRecord = joinPath(srcPatientDir, recordFileName);
    if (!pathExists(recordFile) && !QFileInfo(recordFile).isSymLink() && QFileInfo(srcRecord).isFile()
        && !QFileInfo(srcRecord).isSymLink()) {
        if (!copyWhole(srcRecord, recordFile, false))
            result.failures << recordFileName;
    }
    return result;
}

bool mergePatientFolderInto(const QString &patientDir, const QString &recordFileName, const QString &srcPatientDir)
{
    return mergePatientFolderFiles(patientDir, recordFileName, srcPatientDir).changed;
}

bool mergePatientFolder(const CPatientRecord &patient, const QString &srcPatientDir)
{
    if (!isValidPatientName(patient.PatientName))
        return false;
    return mergePatientFolderInto(getPatientDir(patient), patient.PatientName + patientLayout::recordFileSuffix(),
                                  srcPatientDir);
}

// ---- export ----

PatientPackageExporter::PatientPackageExporter(QString packageFile, std::vector<CPatientRecord> patients,
                                               QString patientsDir, QString stagingDir)
    : m_packageFile(std::move(packageFile)), m_patients(std::move(patients)),
      m_patientsDir(std::move(patientsDir)), m_stagingDir(std::move(stagingDir))
{
}

namespace {

// What staging one patient for the export did, on the disk lane.
enum class StageOutcome { Failed, MissingFolder, StageFailed, ConfigWriteFailed, CopyFailed, Staged };

} // namespace

PackageExportResult PatientPackageExporter::run(jobContext &context)
{
    PackageExportResult result;
    if (g_jobRunning) {
        result.outcome = PackageExportResult::Outcome::Busy;
        return result;
    }
    if (m_packageFile.isNull() || m_patients.empty())
        return result;
    const RunningJob running;
    const QString stagingDir = m_stagingDir;
    if (!context.onDisk<bool>([stagingDir]() { return resetDir(stagingDir); }))
        return result;
    const StagingCleanup cleanup(m_stagingDir, context);

    const int n = static_cast<int>(m_patients.size());
    const QString label = coreMessages()->langText("正在导出......", "Exporting......");
    result.total = n;
    // Only "config.conf" is staged; the patients' files go from their folders straight into the package.
    std::vector<ExportPatient> shipped;
    QStringList shippedNames;
    for (int i = 0; i < n; ++i) {
        if (context.stopRequested()) {
            result.stopped = true;
            return result;
        }
        context.step(i, 5 * n, label);
        const CPatientRecord &patient = m_patients[static_cast<size_t>(i)];
        // An empty or path-like name would stage (and ship) the wrong folder.
        if (!isValidPatientName(patient.PatientName)) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::InvalidName});
            continue;
        }
        const QString patientDir = joinPath(m_patientsDir, patient.PatientName);
        const QString staged = joinPath(m_stagingDir, patient.PatientName);
        const QString configFile = joinPath(staged, QLatin1String(kConfigName));
        const QByteArray config = patientConfigBytes(patient);
        ExportPatient item;
        item.name = patient.PatientName;
        item.stagedDir = staged;
        item.entries.push_back({patient.PatientName + QLatin1Char('/'), patientDir, true});
        item.entries.push_back({patient.PatientName + QLatin1Char('/') + QLatin1String(kConfigName), configFile, false});
        item.files = 1;
        const StageOutcome staging = context.onDisk<StageOutcome>([&]() {
            const QFileInfo dirInfo(patientDir);
            if (!dirInfo.isDir() || dirInfo.isSymLink())
                return StageOutcome::MissingFolder;
            if (!makePath(staged))
                return StageOutcome::StageFailed;
            if (!writeFileBytes(configFile, config)) {
                removeTreeOnly(staged);
                return StageOutcome::ConfigWriteFailed;
            }
            if (!collectTree(patientDir, patient.PatientName, true, item.entries, item.files)
                || !stagePlainStateFiles(stagingDir, item.entries)) {
                removeTreeOnly(staged);
                return StageOutcome::CopyFailed;
            }
            return StageOutcome::Staged;
        });
        switch (staging) {
        case StageOutcome::MissingFolder:
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::MissingFolder});
            continue;
        case StageOutcome::StageFailed:
        case StageOutcome::Failed:
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::StageFailed});
            continue;
        case StageOutcome::ConfigWriteFailed:
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::ConfigWriteFailed});
            continue;
        case StageOutcome::CopyFailed:
            // A patient that cannot be packed whole is not shipped.
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::CopyFailed});
            continue;
        case StageOutcome::Staged:
            break;
        }
        ++result.succeeded;
        // The same patient twice is packed once.
        if (!shippedNames.contains(item.name)) {
            shippedNames << item.name;
            shipped.push_back(std::move(item));
        }
    }
    context.step(n, 5 * n, label);

    // A patient with an unreadable file is dropped and the package written again without it.
    bool ok = false;
    int shown = n;
    while (!shipped.empty()) {
        int files = 0;
        for (const ExportPatient &p : shipped)
            files += p.files;
        files = std::max(1, files);
        int done = 0;
        int failed = -1;
        ok = writePackage(context, m_packageFile, shipped, failed, [&] {
            ++done;
            const int value = n + static_cast<int>(static_cast<qint64>(4 * n) * done / files);
            shown = std::max(value, shown);
            context.step(shown, 5 * n, label);
        });
        if (context.stopRequested()) {
            result.stopped = true;
            return result;
        }
        if (ok || failed < 0)
            break;
        result.failures.push_back({shipped[static_cast<size_t>(failed)].name, PackageExportResult::Failure::CopyFailed});
        --result.succeeded;
        const QString dropped = shipped[static_cast<size_t>(failed)].stagedDir;
        context.onDisk<bool>([dropped]() { return removeTreeOnly(dropped); });
        shipped.erase(shipped.begin() + failed);
    }
    if (shipped.empty()) {
        context.step(5 * n, 5 * n, label);
        result.outcome = PackageExportResult::Outcome::NoPatientStaged;
        return result;
    }
    context.step(5 * n, 5 * n, label);
    result.outcome = ok ? PackageExportResult::Outcome::Written : PackageExportResult::Outcome::CompressFailed;
    return result;
}

QString PatientPackageExporter::summaryText(const PackageExportResult &result)
{
    CoreMessages *m = coreMessages();
    return m->toQString(m->langStdTextFmtInt("导出 %d 个患者, ", "Export totally %d, ", result.total)
                        + m->langStdTextFmtInt("成功 %d 个!", "succeed %d!", result.succeeded));
}

void PatientPackageExporter::report(const PackageExportResult &result)
{
    for (const PackageExportResult::PatientFailure &f : result.failures) {
        if (f.failure == PackageExportResult::Failure::ConfigWriteFailed)
            coreMessages()->showLangMessage(QStringLiteral("保存导出文件失败"),
                                            QStringLiteral("Save export configure file failed!"));
        else if (f.failure == PackageExportResult::Failure::CopyFailed)
            coreMessages()->showLangMessage(QStringLiteral("复制导出文件失败"),
                                            QStringLiteral("Copy patient files failed!"));
    }
    if (result.outcome == PackageExportResult::Outcome::CompressFailed)
        coreMessages()->showLangMessageStd("导出患者失败!", "Export Failed!");
    else if (result.outcome == PackageExportResult::Outcome::Written)
        coreMessages()->showMessageStd(coreMessages()->toStdString(summaryText(result)));
}

// ---- import ----

PatientPackageImporter::PatientPackageImporter(QString packageFile, QString patientsDir, QString stagingDir)
    : m_packageFile(std::move(packageFile)), m_patientsDir(std::move(patientsDir)),
      m_stagingDir(std::move(stagingDir))
{
}

bool PatientPackageImporter::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')))
        return false;
    QString path = name;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return false;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

namespace {

// The extraction of a package entry by entry, each entry one piece of file work (a job runs each on its disk lane
// and turns between them). What PatientPackageImporter::extractPackage says of the whole.
class PackageExtraction
{
public:
    PackageExtraction(const QString &packageFile, const QString &stagingDir, QStringList &extracted,
                      QStringList &rejected, QHash<QString, QByteArray> *configs)
        : m_packageFile(packageFile), m_stagingDir(stagingDir), m_extracted(extracted), m_rejected(rejected),
          m_configs(configs)
    {
    }

    // Opens the package at its first entry; false when it cannot be read.
    bool open()
    {
        m_zip = std::make_unique<QuaZip>(m_packageFile);
        if (!zipDirectoryFits(m_packageFile) || !m_zip->open(QuaZip::mdUnzip))
            return false;
        m_root = QFileInfo(m_stagingDir).canonicalFilePath();
        if (m_root.isEmpty())
            return false;
        m_buffer = QByteArray(static_cast<int>(kCopyBufferSize), Qt::Uninitialized);
        m_more = m_zip->goToFirstFile();
        return true;
    }
    // True while entries are left to extract.
    bool more() const { return m_more && !m_failed; }
    // Extracts or refuses the current entry and goes to the next.
    void next()
    {
        if (!more())
            return;
        if (!entry())
            m_failed = true;
        else
            m_more = m_zip->goToNextFile();
    }
    // Closes the package: false when it could not be read to its end.
    bool close()
    {
        if (!m_zip)
            return false;
        if (m_zip->isOpen())
            m_zip->close();
        const bool whole = !m_failed && m_zip->getZipError() == UNZ_OK;
        m_zip.reset();
        return whole;
    }

private:
    // False when the package cannot be read further.
    bool entry()
    {
        QuaZip &zip = *m_zip;
        const QString &root = m_root;
        QByteArray &buffer = m_buffer;
        QStringList &extracted = m_extracted;
        QStringList &rejected = m_rejected;
        QHash<QString, QByteArray> *configs = m_configs;
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        const QString name = info.name;
        const quint32 mode = info.externalAttr >> 16;
        const bool isLink = (mode & kZipModeTypeMask) == kZipModeSymlink;
        if (isLink || !PatientPackageImporter::isSafeEntryName(name)) {
            rejected << name;
            return true;
        }
        const bool isDir = name.endsWith(QLatin1Char('/'));
        const QStringList parts = (isDir ? name.left(name.size() - 1) : name).split(QLatin1Char('/'));
        const bool configNamed = parts.size() >= 2 && parts.at(1) == QLatin1String(kConfigName);
        // A patient's "config.conf" is its record, never a folder.
        if (configs && configNamed && (isDir || parts.size() > 2)) {
            rejected << name;
            return true;
        }

        // Walk down from the staging folder: every folder on the way must be a real folder of ours.
        QString path = root;
        bool safe = true;
        const int folders = isDir ? parts.size() : parts.size() - 1;
        for (int i = 0; i < folders && safe; ++i) {
            path = path + QLatin1Char('/') + parts.at(i);
            const QFileInfo step(path);
            if (step.isSymLink())
                safe = false;
            else if (!step.exists())
                safe = QDir().mkdir(path);
            else
                safe = step.isDir();
        }
        if (!safe) {
            rejected << name;
            return true;
        }
        if (isDir) {
            extracted << name;
            return true;
        }
        const QString target = path + QLatin1Char('/') + parts.last();
        const QFileInfo targetInfo(target);
        if (targetInfo.isSymLink() || targetInfo.isDir()) {
            rejected << name;
            return true;
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            rejected << name;
            return true;
        }
        if (configs && configNamed) {
            QByteArray record;
            const bool read = readConfigEntry(in, record);
            in.close();
            if (!read || in.getZipError() != UNZ_OK) {
                configs->insert(parts.at(0), QByteArray());
                rejected << name;
                return true;
            }
            configs->insert(parts.at(0), record);
            extracted << name;
            return true;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            in.close();
            rejected << name;
            return true;
        }
        const bool copied = extractEntry(in, out, buffer);
        in.close();
        out.close();
        if (!copied || in.getZipError() != UNZ_OK) {
            QFile::remove(target);
            rejected << name;
            return true;
        }
        extracted << name;
        return true;
    }

    QString m_packageFile;
    QString m_stagingDir;
    QStringList &m_extracted;
    QStringList &m_rejected;
    QHash<QString, QByteArray> *m_configs;
    std::unique_ptr<QuaZip> m_zip;
    QString m_root;
    QByteArray m_buffer;
    bool m_more = false;
    bool m_failed = false;
};

} // namespace

bool PatientPackageImporter::extractPackage(const QString &packageFile, const QString &stagingDir,
                                            QStringList &extracted, QStringList &rejected,
                                            QHash<QString, QByteArray> *configs)
{
    PackageExtraction extraction(packageFile, stagingDir, extracted, rejected, configs);
    if (!extraction.open()) {
        extraction.close();
        return false;
    }
    while (extraction.more())
        extraction.next();
    return extraction.close();
}

PatientPackageImporter::NameState PatientPackageImporter::nameState(CPatientDB &db, jobContext &context,
                                                                    const QString &name) const
{
    if (!isValidPatientName(name))
        return NameState::Unusable;
    const QString dir = joinPath(m_patientsDir, name);
    if (context.onDisk<bool>([&dir]() { return QFileInfo(dir).isSymLink() || (pathExists(dir) && !isDirEmpty(dir)); }))
        return NameState::Taken;
    std::vector<CPatientRecord> rows;
    if (db.searchPatients(name, QString(), QString(), QString(), &rows, true) != 1)
        return NameState::Unusable;
    return rows.empty() ? NameState::Free : NameState::Taken;
}

void PatientPackageImporter::importPatient(CPatientDB &db, jobContext &context, const QString &subDir,
                                           PackageImportResult &result)
{
    // A folder without a record is no patient; one with a refused entry (its record included) fails.
    const auto config = m_configs.constFind(subDir);
    if (config == m_configs.cend())
        return;
    if (m_tainted.contains(subDir)) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }
    CPatientRecord record;
    if (config->isEmpty() || !readPatientConfig(*config, record))
        return;
    // A name that is not one folder name would lead outside the patients folder: refused, and counted.
    if (!isValidPatientName(record.PatientName)) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }

    // The patient's files come from the folder that holds its "config.conf", never from another folder
    // that this one names: that one may be refused for an unsafe entry.
    const QString source = joinPath(m_stagingDir, subDir);
    const QString existingDir = joinPath(m_patientsDir, record.PatientName);
    struct staged
    {
        bool enciphered = false;
        bool folderThere = false;   // a patient folder of that name stands
    };
    const staged ready = context.onDisk<staged>([&source, &existingDir]() {
        staged s;
        s.enciphered = encipherStagedStateFiles(source);
        s.folderThere = s.enciphered && QFileInfo(existingDir).isDir() && !QFileInfo(existingDir).isSymLink();
        return s;
    });
    if (!ready.enciphered) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }
    bool existing = false;
    if (ready.folderThere) {
        std::vector<CPatientRecord> rows;
        if (db.searchPatients(record.PatientName, QString(), QString(), QString(), &rows, true) == 1
            && rows.size() == 1 && rows.front().PatientGender == record.PatientGender
            && rows.front().PatientDoctor == record.PatientDoctor)
            existing = true;
    }

    if (existing) {
        const QString recordFileName = record.PatientName + patientLayout::recordFileSuffix();
        const PatientMergeResult merged = context.onDisk<PatientMergeResult>([&]() {
            return mergePatientFolderFiles(existingDir, recordFileName, source);
        });
        if (merged.changed)
            ++result.overwritten;
        ++result.total;
        // A patient merged in part is not reported as merged.
        if (merged.failures.isEmpty())
            ++result.succeeded;
        for (const QString &file : merged.failures)
            result.mergeFailures << record.PatientName + QLatin1Char('/') + file;
        return;
    }

    const QString baseName = record.PatientName;
    QString name = baseName;
    // A failed search (the database gone) or a name too long for a folder ends this patient as failed.
    for (int k = 1;; ++k) {
        const NameState state = nameState(db, context, name);
        if (state == NameState::Free)
            break;
        if (state == NameState::Unusable) {
            ++result.total;
            result.failedPatients << subDir;
            return;
        }
        name = baseName + QStringLiteral("_%1").arg(k);
    }
    record.PatientName = name;

    const QString patientDir = joinPath(m_patientsDir, name);
    const QString patientsDir = m_patientsDir;
    struct placing
    {
        bool made = false;        // the patient's folder stands
        bool copied = false;      // with the package's files in it
        bool dirExisted = false;
    };
    // The folder extracted for this patient holds no links (extraction makes none), so it is moved in whole
    // when it can be, under the free name itself: a folder made there first would have to be removed again,
    // and a removal can wait long for a disk that trims what is freed. Across disks it is copied. Then the file
    // system is synced, so that the row's commit finds the folder's changes on the disk already.
    const placing placed = context.onDisk<placing>([&]() {
        placing p;
        p.dirExisted = pathExists(patientDir);
        bool moved = false;
        const QFileInfo sourceInfo(source);
        if (sourceInfo.isDir() && !sourceInfo.isSymLink() && makePath(patientsDir)) {
            if (!p.dirExisted)
                moved = QDir().rename(source, patientDir);
            else if (isDirEmpty(patientDir) && QDir().rmdir(patientDir))
                moved = QDir().rename(source, patientDir);
        }
        if (!moved && !makePath(patientDir))
            return p;
        p.made = true;
        p.copied = moved || copyTreeNoLinks(source, patientDir, false);
        return p;
    });
    if (!placed.made)
        return;
    ++result.total;
    // The events go through between placing the folder and adding its row.
    context.turn();
    context.settleDisk(patientDir);
    // Without its row the folder names nobody: what this import placed goes again.
    if (db.insertPatient(&record) != 1) {
        const bool dirExisted = placed.dirExisted;
        context.onDisk<bool>([&patientDir, dirExisted]() {
            removeTreeOnly(patientDir);
            if (dirExisted)
                QDir().mkpath(patientDir);
            return true;
        });
        result.failedPatients << subDir;
        return;
    }
    if (placed.copied)
        ++result.succeeded;
    if (name != baseName)
        ++result.renamed;
    result.created.push_back(record);
}

PackageImportResult PatientPackageImporter::run(CPatientDB &db, jobContext &context)
{
    PackageImportResult result;
    if (g_jobRunning) {
        result.busy = true;
        return result;
    }
    const RunningJob running;
    const QString stagingDir = m_stagingDir;
    if (!context.onDisk<bool>([stagingDir]() { return resetDir(stagingDir); }))
        return result;
    const StagingCleanup cleanup(m_stagingDir, context);
    QStringList extracted;
    m_configs.clear();
    struct unpacked
    {
        bool read = false;
        QStringList subDirs;
    };
    // One entry a step of the disk lane, with a turn between two.
    PackageExtraction extraction(m_packageFile, stagingDir, extracted, result.rejectedEntries, &m_configs);
    unpacked package;
    if (context.onDisk<bool>([&extraction]() { return extraction.open(); })) {
        while (!context.stopRequested() && context.onDisk<bool>([&extraction]() {
            extraction.next();
            return extraction.more();
        }))
            context.turn();
    }
    package = context.onDisk<unpacked>([&]() {
        unpacked u;
        u.read = extraction.close() && !context.stopRequested();
        u.subDirs = listSubDirNames(stagingDir);
        return u;
    });
    if (context.stopRequested()) {
        result.stopped = true;
        return result;
    }
    for (const QString &entry : result.rejectedEntries) {
        // The first element in either separator: a backslash entry still names its patient folder.
        const QString top = QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), 0, 0);
        if (!top.isEmpty() && isSafeEntryName(top) && !m_tainted.contains(top))
            m_tainted << top;
    }
    const QStringList &subDirs = package.subDirs;
    if (!package.read && extracted.isEmpty()) {
        result.unpackFailed = true;
        return result;
    }
    if (extracted.isEmpty() || subDirs.isEmpty()) {
        result.unpackFailed = true;
        return result;
    }

    const int count = subDirs.size();
    const QString label = coreMessages()->langText("正在导入......", "Importing......")
                          + QLatin1Char('\n') + toNativePath(m_packageFile);
    for (int i = 0; i < count; ++i) {
        if (context.stopRequested()) {
            result.stopped = true;
            return result;
        }
        context.step(i, count, label);
        importPatient(db, context, subDirs.at(i), result);
    }
    context.step(count, count, label);
    return result;
}

QString PatientPackageImporter::summaryText(const PackageImportResult &result)
{
    CoreMessages *m = coreMessages();
    return m->toQString(m->langStdTextFmtInt("导入 %d 个患者， ", "Import totally %d, ", result.total)
                        + m->langStdTextFmtInt("成功 %d个, ", "succeed %d, ", result.succeeded)
                        + m->langStdTextFmtInt("重命名 %d个, ", "rename %d, ", result.renamed)
                        + m->langStdTextFmtInt("覆盖 %d个.", "overwrite %d.", result.overwritten));
}

void PatientPackageImporter::report(const PackageImportResult &result)
{
    if (result.busy)
        return;
    if (result.unpackFailed)
        coreMessages()->showLangMessageStd("解压文件失败!", "Unzip file failed");
    if (!result.rejectedEntries.isEmpty())
        coreMessages()->showLangMessageArg(QStringLiteral("患者文件中的不安全条目未被解压: %1"),
                                           QStringLiteral("Unsafe entries of the patient file were not extracted: %1"),
                                           result.rejectedEntries.join(QStringLiteral(", ")));
    QString text = summaryText(result);
    // What an existing patient could not take over is said in the same summary, after the counts.
    if (!result.mergeFailures.isEmpty())
        text += QLatin1Char('\n') + coreMessages()->langText("未能合并: ", "Not merged: ")
                + result.mergeFailures.join(QStringLiteral(", "));
    coreMessages()->showMessageStd(coreMessages()->toStdString(text));
}
