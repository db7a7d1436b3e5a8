#include "patients/patientpackage.h"

#include "patients/cpatientdb.h"
#include "patients/zipdirectory.h"
#include "platform/platform.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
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

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace {

const char *const kConfigName = "config.conf";

// Bytes of file work between two keep-alive calls: a few milliseconds on a local disk.
constexpr qint64 kTurnBytes = 1 << 20;

void turn(const PackageKeepAlive &keepAlive)
{
    if (keepAlive)
        keepAlive();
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
bool removeTreeOnly(const QString &dir, const PackageKeepAlive &keepAlive = PackageKeepAlive())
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
        turn(keepAlive);
        if (entry.isDir() && !entry.isSymLink()) {
            removed = removeTreeOnly(entry.filePath(), keepAlive) && removed;
            continue;
        }
        QFile file(entry.filePath());
        // A read-only file goes as QDir::removeRecursively lets it go.
        if (!file.remove() && !(file.setPermissions(file.permissions() | QFile::WriteUser) && file.remove()))
            removed = false;
    }
    return QDir().rmdir(dir) && removed;
}

bool resetDir(const QString &dir, const PackageKeepAlive &keepAlive)
{
    return !dir.isEmpty() && removeTreeOnly(dir, keepAlive) && QDir().mkpath(dir);
}

// Staged photos and the plain "config.conf" texts do not outlive the job, whatever its outcome.
class StagingCleanup
{
public:
    StagingCleanup(const QString &dir, const PackageKeepAlive &keepAlive) : m_dir(dir), m_keepAlive(keepAlive) {}
    ~StagingCleanup()
    {
        if (!m_dir.isEmpty())
            removeTreeOnly(m_dir, m_keepAlive);
    }
    StagingCleanup(const StagingCleanup &) = delete;
    StagingCleanup &operator=(const StagingCleanup &) = delete;

private:
    QString m_dir;
    const PackageKeepAlive &m_keepAlive;
};

// Folder tree copy that neither follows nor copies links; false on the first failure.
bool copyTreeNoLinks(const QString &src, const QString &dst, bool overwrite, const PackageKeepAlive &keepAlive)
{
    if (!QFileInfo(dst).isDir() && !QDir().mkpath(dst))
        return false;
    const QFileInfoList entries = folderEntries(src);
    for (const QFileInfo &entry : entries) {
        turn(keepAlive);
        if (entry.isSymLink())
            continue;
        const QString to = joinPath(dst, entry.fileName());
        if (entry.isDir()) {
            if (QFileInfo(to).isSymLink() || !copyTreeNoLinks(entry.filePath(), to, overwrite, keepAlive))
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
            if (!copyFile(entry.filePath(), to, false, keepAlive))
                return false;
        }
    }
    return true;
}

// True when both regular files hold the same bytes.
bool sameFileBytes(const QString &a, const QString &b, const PackageKeepAlive &keepAlive)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kTurnBytes);
        if (x.isEmpty() || x != fb.read(kTurnBytes))
            return false;
        turn(keepAlive);
    }
    return true;
}

// Merges the tree src into dst: missing files are copied, a file of the same name with other bytes is replaced
// (whole copy, then rename). Links are neither followed nor copied. changed tells whether anything on disk
// changed; the paths that could not be written (relative to dst, '/' form) go to failed.
void mergeTreeOver(const QString &src, const QString &dst, const QString &rel, bool &changed, QStringList &failed,
                   const PackageKeepAlive &keepAlive)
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
        turn(keepAlive);
        if (entry.isSymLink())
            continue;
        const QString to = joinPath(dst, entry.fileName());
        const QString toRel = rel + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            mergeTreeOver(entry.filePath(), to, toRel, changed, failed, keepAlive);
            continue;
        }
        if (!entry.isFile())
            continue;
        const QFileInfo toInfo(to);
        if (toInfo.isSymLink() || toInfo.isDir()) {
            failed << toRel;
            continue;
        }
        if (toInfo.exists() && sameFileBytes(entry.filePath(), to, keepAlive))
            continue;
        if (copyFile(entry.filePath(), to, true, keepAlive))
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
    const int handle = file.handle();
    return waitForDisk([handle]() { return Platform::syncFileData(handle); });
}

// Enciphers the plain state files of a staged patient folder under this account's key pair 1, in place (a
// cipher text is never shorter than its plain text). Files already enciphered (older packages) are left as they
// are. False when a file cannot be rewritten.
bool encipherStagedStateFiles(const QString &patientDir, const PackageKeepAlive &keepAlive)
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
        turn(keepAlive);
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
bool collectTree(const QString &dir, const QString &rel, bool top, std::vector<PackageEntry> &out, int &files,
                 const PackageKeepAlive &keepAlive)
{
    turn(keepAlive);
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
            if (!collectTree(info.filePath(), name, false, out, files, keepAlive))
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
bool stagePlainStateFiles(const QString &stagingDir, std::vector<PackageEntry> &entries,
                          const PackageKeepAlive &keepAlive)
{
    for (PackageEntry &entry : entries) {
        if (entry.isDir || !isCipheredStateFile(entry.name.section(QLatin1Char('/'), 1)))
            continue;
        turn(keepAlive);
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

enum class EntryOutcome { Written, SourceFailed, ZipFailed };

// Writes one entry, calling keepAlive after each megabyte.
EntryOutcome addEntry(QuaZip &zip, const PackageEntry &entry, QByteArray &buffer, const PackageKeepAlive &keepAlive)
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
        turn(keepAlive);
    }
    out.close();
    if (outcome == EntryOutcome::Written && out.getZipError() != UNZ_OK)
        outcome = EntryOutcome::ZipFailed;
    return outcome;
}

// Keeps the unwritten part of a growing file small: every few megabytes the disk writes of the new part are
// started, and what lies more than two windows behind is waited for, a megabyte at a time with keepAlive
// between. Without it, gigabytes wait in the page cache for the flush to disk in QSaveFile::commit(), and the
// window stands still for seconds there. Where the system cannot start the writes of a part, each wait brings
// the whole file to the disk (Platform::waitForFileWrites).
class WritebackPacer
{
public:
    WritebackPacer(QFileDevice &file, const PackageKeepAlive &keepAlive) : m_file(file), m_keepAlive(keepAlive) {}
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
        // Errors here only mean the data waits for commit(), which reports them. Even starting the writes can
        // wait for a busy disk: under the job's writeTurns scope both wait on a helper thread.
        if (size > m_started) {
            const qint64 from = m_started;
            const qint64 length = size - m_started;
            waitForDisk([fd, from, length]() { return Platform::startFileWrites(fd, from, length); });
        }
        m_started = std::max<qint64>(m_started, size);
        const qint64 waitTo = all ? m_started : m_started - 2 * kWindow;
        while (m_waited < waitTo) {
            const qint64 from = m_waited;
            const qint64 length = std::min(kTurnBytes, waitTo - m_waited);
            waitForDisk([fd, from, length]() { return Platform::waitForFileWrites(fd, from, length); });
            m_waited += length;
            turn(m_keepAlive);
        }
        return true;
    }

    static constexpr qint64 kWindow = 4 * kTurnBytes;
    QFileDevice &m_file;
    const PackageKeepAlive &m_keepAlive;
    qint64 m_started = 0;   // disk writes started below this offset
    qint64 m_waited = 0;    // and finished below this one
    bool m_failed = false;
};

// Writes every patient's entries into packageFile. It is replaced only by a complete package: an existing
// file stays as it was until then. On a patient's unreadable file, failedPatient is its index and the file
// is to be written again without it.
bool writePackage(const QString &packageFile, const std::vector<ExportPatient> &patients, int &failedPatient,
                  const std::function<void()> &onFile, const PackageKeepAlive &keepAlive)
{
    failedPatient = -1;
    // The waits for the disk, the last flush included, run while the event loop turns.
    const writeTurns turns(keepAlive);
    QByteArray buffer(static_cast<int>(kCopyBufferSize), Qt::Uninitialized);
    QSaveFile file(packageFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QuaZip zip(&file);
    zip.setAutoClose(false);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    WritebackPacer pacer(file, keepAlive);
    bool paced = true;
    const PackageKeepAlive stepped = [&] {
        paced = pacer.step() && paced;
        turn(keepAlive);
    };
    bool ok = true;
    for (size_t i = 0; i < patients.size() && ok; ++i) {
        for (const PackageEntry &entry : patients[i].entries) {
            stepped();
            const EntryOutcome outcome = addEntry(zip, entry, buffer, stepped);
            if (outcome != EntryOutcome::Written) {
                if (outcome == EntryOutcome::SourceFailed)
                    failedPatient = static_cast<int>(i);
                ok = false;
                break;
            }
            if (!entry.isDir)
                onFile();
        }
    }
    zip.close();
    if (ok && zip.getZipError() == UNZ_OK)
        paced = pacer.drain() && paced;
    if (!ok || !paced || zip.getZipError() != UNZ_OK) {
        file.cancelWriting();
        return false;
    }
    return commitSaveFile(file);
}

// Copies one zip entry into out, calling keepAlive after each megabyte; false on a short write or a damaged
// entry.
bool extractEntry(QuaZipFile &in, QFile &out, QByteArray &buffer, const PackageKeepAlive &keepAlive)
{
    const qint64 slice = std::min<qint64>(buffer.size(), kTurnBytes);
    // Each file is on the disk before the next is written: gigabytes left waiting in the page cache would
    // make a later write wait for all of them at once.
    WritebackPacer pacer(out, keepAlive);
    for (;;) {
        const qint64 n = in.read(buffer.data(), slice);
        if (n < 0)
            return false;
        if (n == 0)
            return pacer.drain();
        if (out.write(buffer.constData(), n) != n || !pacer.step())
            return false;
        turn(keepAlive);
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
                                           const QString &srcPatientDir, const PackageKeepAlive &keepAlive)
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
                      result.failures, keepAlive);
    }

    const QString resultName = patientLayout::alignResultDirName();
    if (subDirs.contains(resultName)) {
        const QString srcResult = patientLayout::alignResultDir(srcAlign);
        for (const QString &name : listSubDirNames(srcResult)) {
            const QString dst = joinPath(dstResult, name);
            if (pathExists(dst) || QFileInfo(dst).isSymLink())
                continue;
            mergeTreeOver(joinPath(srcResult, name), dst, alignName + QLatin1Char('/') + resultName + QLatin1Char('/') + name,
                          result.changed, result.failures, keepAlive);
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
                turn(keepAlive);
                const QString from = joinPath(srcPpt, name);
                const QString to = joinPath(dstPpt, name);
                if (QFileInfo(from).isSymLink() || pathExists(to) || QFileInfo(to).isSymLink())
                    continue;
                if (copyFile(from, to, false, keepAlive))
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
            mergeTreeOver(srcPpt, dstPpt, pptRel, result.changed, result.failures, keepAlive);
        }
    }

    const QString recordFile = joinPath(patientDir, recordFileName);
    const QString srcRecord = joinPath(srcPatientDir, recordFileName);
    if (!pathExists(recordFile) && !QFileInfo(recordFile).isSymLink() && QFileInfo(srcRecord).isFile()
        && !QFileInfo(srcRecord).isSymLink()) {
        if (!copyFile(srcRecord, recordFile, false, keepAlive))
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

void PatientPackageExporter::progress(int value, int maximum, const QString &label)
{
    if (value == m_lastValue && maximum == m_lastMaximum && label == m_lastLabel)
        return;
    m_lastValue = value;
    m_lastMaximum = maximum;
    m_lastLabel = label;
    if (m_progress)
        m_progress(value, maximum, label);
}

PackageExportResult PatientPackageExporter::run()
{
    PackageExportResult result;
    if (g_jobRunning) {
        result.outcome = PackageExportResult::Outcome::Busy;
        return result;
    }
    if (m_packageFile.isNull() || m_patients.empty())
        return result;
    const RunningJob running;
    if (!resetDir(m_stagingDir, m_keepAlive))
        return result;
    const StagingCleanup cleanup(m_stagingDir, m_keepAlive);

    const int n = static_cast<int>(m_patients.size());
    const QString label = coreMessages()->langText("正在导出......", "Exporting......");
    result.total = n;
    // Only "config.conf" is staged; the patients' files go from their folders straight into the package.
    std::vector<ExportPatient> shipped;
    QStringList shippedNames;
    for (int i = 0; i < n; ++i) {
        progress(i, 5 * n, label);
        turn(m_keepAlive);
        const CPatientRecord &patient = m_patients[static_cast<size_t>(i)];
        // An empty or path-like name would stage (and ship) the wrong folder.
        if (!isValidPatientName(patient.PatientName)) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::InvalidName});
            continue;
        }
        const QString patientDir = joinPath(m_patientsDir, patient.PatientName);
        const QFileInfo dirInfo(patientDir);
        if (!dirInfo.isDir() || dirInfo.isSymLink()) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::MissingFolder});
            continue;
        }
        const QString staged = joinPath(m_stagingDir, patient.PatientName);
        if (!makePath(staged)) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::StageFailed});
            continue;
        }
        const QString configFile = joinPath(staged, QLatin1String(kConfigName));
        if (!writeFileBytes(configFile, patientConfigBytes(patient))) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::ConfigWriteFailed});
            removeTreeOnly(staged, m_keepAlive);
            continue;
        }
        ExportPatient item;
        item.name = patient.PatientName;
        item.stagedDir = staged;
        item.entries.push_back({patient.PatientName + QLatin1Char('/'), patientDir, true});
        item.entries.push_back({patient.PatientName + QLatin1Char('/') + QLatin1String(kConfigName), configFile, false});
        item.files = 1;
        if (!collectTree(patientDir, patient.PatientName, true, item.entries, item.files, m_keepAlive)
            || !stagePlainStateFiles(m_stagingDir, item.entries, m_keepAlive)) {
            // A patient that cannot be packed whole is not shipped.
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::CopyFailed});
            removeTreeOnly(staged, m_keepAlive);
            continue;
        }
        ++result.succeeded;
        // The same patient twice is packed once.
        if (!shippedNames.contains(item.name)) {
            shippedNames << item.name;
            shipped.push_back(std::move(item));
        }
    }
    progress(n, 5 * n, label);

    // A patient with an unreadable file is dropped and the package written again without it.
    bool ok = false;
    while (!shipped.empty()) {
        int files = 0;
        for (const ExportPatient &p : shipped)
            files += p.files;
        files = std::max(1, files);
        int done = 0;
        int failed = -1;
        ok = writePackage(m_packageFile, shipped, failed, [&] {
            ++done;
            const int value = n + static_cast<int>(static_cast<qint64>(4 * n) * done / files);
            progress(std::max(value, m_lastValue), 5 * n, label);
        }, m_keepAlive);
        if (ok || failed < 0)
            break;
        result.failures.push_back({shipped[static_cast<size_t>(failed)].name, PackageExportResult::Failure::CopyFailed});
        --result.succeeded;
        removeTreeOnly(shipped[static_cast<size_t>(failed)].stagedDir, m_keepAlive);
        shipped.erase(shipped.begin() + failed);
    }
    if (shipped.empty()) {
        progress(5 * n, 5 * n, label);
        result.outcome = PackageExportResult::Outcome::NoPatientStaged;
        return result;
    }
    progress(5 * n, 5 * n, label);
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

void PatientPackageImporter::progress(int value, int maximum, const QString &label)
{
    if (value == m_lastValue && maximum == m_lastMaximum && label == m_lastLabel)
        return;
    m_lastValue = value;
    m_lastMaximum = maximum;
    m_lastLabel = label;
    if (m_progress)
        m_progress(value, maximum, label);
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

bool PatientPackageImporter::extractPackage(const QString &packageFile, const QString &stagingDir,
                                            QStringList &extracted, QStringList &rejected,
                                            const PackageKeepAlive &keepAlive, QHash<QString, QByteArray> *configs)
{
    QuaZip zip(packageFile);
    if (!zipDirectoryFits(packageFile) || !zip.open(QuaZip::mdUnzip))
        return false;
    const QString root = QFileInfo(stagingDir).canonicalFilePath();
    if (root.isEmpty())
        return false;
    QByteArray buffer(static_cast<int>(kCopyBufferSize), Qt::Uninitialized);

    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        turn(keepAlive);
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        const QString name = info.name;
        const quint32 mode = info.externalAttr >> 16;
        const bool isLink = (mode & kZipModeTypeMask) == kZipModeSymlink;
        if (isLink || !isSafeEntryName(name)) {
            rejected << name;
            continue;
        }
        const bool isDir = name.endsWith(QLatin1Char('/'));
        const QStringList parts = (isDir ? name.left(name.size() - 1) : name).split(QLatin1Char('/'));
        const bool configNamed = parts.size() >= 2 && parts.at(1) == QLatin1String(kConfigName);
        // A patient's "config.conf" is its record, never a folder.
        if (configs && configNamed && (isDir || parts.size() > 2)) {
            rejected << name;
            continue;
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
            continue;
        }
        if (isDir) {
            extracted << name;
            continue;
        }
        const QString target = path + QLatin1Char('/') + parts.last();
        const QFileInfo targetInfo(target);
        if (targetInfo.isSymLink() || targetInfo.isDir()) {
            rejected << name;
            continue;
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            rejected << name;
            continue;
        }
        if (configs && configNamed) {
            QByteArray record;
            const bool read = readConfigEntry(in, record);
            in.close();
            if (!read || in.getZipError() != UNZ_OK) {
                configs->insert(parts.at(0), QByteArray());
                rejected << name;
                continue;
            }
            configs->insert(parts.at(0), record);
            extracted << name;
            continue;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            in.close();
            rejected << name;
            continue;
        }
        const bool copied = extractEntry(in, out, buffer, keepAlive);
        in.close();
        out.close();
        if (!copied || in.getZipError() != UNZ_OK) {
            QFile::remove(target);
            rejected << name;
            continue;
        }
        extracted << name;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

PatientPackageImporter::NameState PatientPackageImporter::nameState(CPatientDB &db, const QString &name) const
{
    if (!isValidPatientName(name))
        return NameState::Unusable;
    const QString dir = joinPath(m_patientsDir, name);
    if (QFileInfo(dir).isSymLink() || (pathExists(dir) && !isDirEmpty(dir)))
        return NameState::Taken;
    std::vector<CPatientRecord> rows;
    if (db.searchPatients(name, QString(), QString(), QString(), &rows, true) != 1)
        return NameState::Unusable;
    return rows.empty() ? NameState::Free : NameState::Taken;
}

void PatientPackageImporter::importPatient(CPatientDB &db, const QString &subDir, PackageImportResult &result)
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
    if (!encipherStagedStateFiles(source, m_keepAlive)) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }
    // Each write above and the row below wait for the disk: the events go through between them.
    turn(m_keepAlive);
    const QString existingDir = joinPath(m_patientsDir, record.PatientName);
    bool existing = false;
    if (QFileInfo(existingDir).isDir() && !QFileInfo(existingDir).isSymLink()) {
        std::vector<CPatientRecord> rows;
        if (db.searchPatients(record.PatientName, QString(), QString(), QString(), &rows, true) == 1
            && rows.size() == 1 && rows.front().PatientGender == record.PatientGender
            && rows.front().PatientDoctor == record.PatientDoctor)
            existing = true;
    }

    if (existing) {
        const PatientMergeResult merged =
            mergePatientFolderFiles(existingDir, record.PatientName + patientLayout::recordFileSuffix(), source,
                                    m_keepAlive);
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
        const NameState state = nameState(db, name);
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
    const bool dirExisted = pathExists(patientDir);
    // The folder extracted for this patient holds no links (extraction makes none), so it is moved in whole
    // when it can be, under the free name itself: a folder made there first would have to be removed again,
    // and a removal can wait long for a disk that trims what is freed. Across disks it is copied.
    bool placed = false;
    const QFileInfo sourceInfo(source);
    if (sourceInfo.isDir() && !sourceInfo.isSymLink() && makePath(m_patientsDir)) {
        if (!dirExisted) {
            placed = QDir().rename(source, patientDir);
        } else if (isDirEmpty(patientDir) && QDir().rmdir(patientDir)) {
            turn(m_keepAlive);
            placed = QDir().rename(source, patientDir);
        }
    }
    if (!placed && !makePath(patientDir))
        return;
    const bool copied = placed || copyTreeNoLinks(source, patientDir, false, m_keepAlive);
    ++result.total;
    // The folder's move waits for the disk's journal while gigabytes are written back: the events go through
    // before the wait for the disk, and the row's commit finds the folder's changes on the disk already.
    turn(m_keepAlive);
    settleDiskTurning(patientDir);
    // Without its row the folder names nobody: what this import placed goes again.
    if (db.insertPatient(&record) != 1) {
        removeTreeOnly(patientDir, m_keepAlive);
        if (dirExisted)
            QDir().mkpath(patientDir);
        result.failedPatients << subDir;
        return;
    }
    if (copied)
        ++result.succeeded;
    if (name != baseName)
        ++result.renamed;
    result.created.push_back(record);
}

PackageImportResult PatientPackageImporter::run(CPatientDB &db)
{
    PackageImportResult result;
    if (g_jobRunning) {
        result.busy = true;
        return result;
    }
    const RunningJob running;
    // The waits for the disk run on a helper thread while the events go through.
    const writeTurns turns(m_keepAlive);
    if (!resetDir(m_stagingDir, m_keepAlive))
        return result;
    const StagingCleanup cleanup(m_stagingDir, m_keepAlive);
    QStringList extracted;
    m_configs.clear();
    const bool read =
        extractPackage(m_packageFile, m_stagingDir, extracted, result.rejectedEntries, m_keepAlive, &m_configs);
    for (const QString &entry : result.rejectedEntries) {
        // The first element in either separator: a backslash entry still names its patient folder.
        const QString top = QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), 0, 0);
        if (!top.isEmpty() && isSafeEntryName(top) && !m_tainted.contains(top))
            m_tainted << top;
    }
    const QStringList subDirs = listSubDirNames(m_stagingDir);
    if (!read && extracted.isEmpty()) {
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
        progress(i, count, label);
        turn(m_keepAlive);
        importPatient(db, subDirs.at(i), result);
    }
    progress(count, count, label);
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
