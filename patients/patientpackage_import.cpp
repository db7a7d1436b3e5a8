#include "patients/patientpackage.h"

#include "patients/cpatientdb.h"
#include "patients/lanepatientdb.h"
#include "patients/patientpackage_p.h"
#include "patients/zipdirectory.h"
#include "platform/platform.h"
#include "shell/coremessages.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/patientlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

using namespace packageFiles;

namespace {

// Unix file-type bits a zip entry carries in the high half of its external attributes (as in st_mode).
constexpr quint32 kZipModeTypeMask = 0170000;
constexpr quint32 kZipModeSymlink = 0120000;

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

namespace {

// What the first file step of a patient's import found, on the disk lane.
struct stagedPatient
{
    bool enciphered = false;
    bool folderThere = false;   // a patient folder of that name stands
};

stagedPatient encipherStagedPatient(const QString &source, const QString &existingDir)
{
    stagedPatient s;
    s.enciphered = encipherStagedStateFiles(source);
    s.folderThere = s.enciphered && QFileInfo(existingDir).isDir() && !QFileInfo(existingDir).isSymLink();
    return s;
}

// True when the database holds exactly one patient of record's name, of the same gender and doctor.
bool isStoredPatient(CPatientDB &db, const CPatientRecord &record)
{
    std::vector<CPatientRecord> rows;
    return db.searchPatients(record.PatientName, QString(), QString(), QString(), &rows, true) == 1
           && rows.size() == 1 && rows.front().PatientGender == record.PatientGender
           && rows.front().PatientDoctor == record.PatientDoctor;
}

// Merges the staged folder source into the existing patient's folder, on the disk lane, and counts it.
void mergeIntoExisting(jobContext &context, const CPatientRecord &record, const QString &existingDir,
                       const QString &source, PackageImportResult &result)
{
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
}

// What placing a new patient's folder did, on the disk lane.
struct placedPatient
{
    bool made = false;        // the patient's folder stands
    bool copied = false;      // with the package's files in it
    bool dirExisted = false;
};

// The folder extracted for this patient holds no links (extraction makes none), so it is moved in whole
// when it can be, under the free name itself: a folder made there first would have to be removed again,
// and a removal can wait long for a disk that trims what is freed. Across disks it is copied.
placedPatient placePatientFolder(const QString &source, const QString &patientDir, const QString &patientsDir)
{
    placedPatient p;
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
}

} // namespace

bool PatientPackageImporter::takeRecord(const QString &subDir, CPatientRecord &record,
                                        PackageImportResult &result) const
{
    // A folder without a record is no patient; one with a refused entry (its record included) fails.
    const auto config = m_configs.constFind(subDir);
    if (config == m_configs.cend())
        return false;
    if (m_tainted.contains(subDir)) {
        ++result.total;
        result.failedPatients << subDir;
        return false;
    }
    if (config->isEmpty() || !readPatientConfig(*config, record))
        return false;
    // A name that is not one folder name would lead outside the patients folder: refused, and counted.
    if (!isValidPatientName(record.PatientName)) {
        ++result.total;
        result.failedPatients << subDir;
        return false;
    }
    return true;
}

bool PatientPackageImporter::freeName(CPatientDB &db, jobContext &context, QString &name) const
{
    const QString baseName = name;
    // A failed search (the database gone) or a name too long for a folder ends this patient as failed.
    for (int k = 1;; ++k) {
        const NameState state = nameState(db, context, name);
        if (state == NameState::Free)
            return true;
        if (state == NameState::Unusable)
            return false;
        name = baseName + QStringLiteral("_%1").arg(k);
    }
}

void PatientPackageImporter::addNewPatient(CPatientDB &db, LanePatientDB &rows, jobContext &context,
                                           const QString &subDir, const QString &source, CPatientRecord record,
                                           PackageImportResult &result)
{
    const QString baseName = record.PatientName;
    QString name = baseName;
    if (!freeName(db, context, name)) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }
    record.PatientName = name;

    const QString patientDir = joinPath(m_patientsDir, name);
    const QString patientsDir = m_patientsDir;
    const placedPatient placed = context.onDisk<placedPatient>([&]() {
        return placePatientFolder(source, patientDir, patientsDir);
    });
    if (!placed.made)
        return;
    ++result.total;
    // The events go through between placing the folder and adding its row. The file system is synced, so that
    // the folder is on the disk before the row that names it, and the row's commit finds little left to wait for.
    context.turn();
    context.settleDisk(patientDir);
    // Without its row the folder names nobody: what this import placed goes again.
    if (rows.insertPatient(&record) != 1) {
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

void PatientPackageImporter::importPatient(CPatientDB &db, LanePatientDB &rows, jobContext &context,
                                           const QString &subDir, PackageImportResult &result)
{
    CPatientRecord record;
    if (!takeRecord(subDir, record, result))
        return;

    // The patient's files come from the folder that holds its "config.conf", never from another folder
    // that this one names: that one may be refused for an unsafe entry.
    const QString source = joinPath(m_stagingDir, subDir);
    const QString existingDir = joinPath(m_patientsDir, record.PatientName);
    const stagedPatient ready = context.onDisk<stagedPatient>([&source, &existingDir]() {
        return encipherStagedPatient(source, existingDir);
    });
    if (!ready.enciphered) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }
    if (ready.folderThere && isStoredPatient(db, record))
        mergeIntoExisting(context, record, existingDir, source, result);
    else
        addNewPatient(db, rows, context, subDir, source, record, result);
}

PackageImportResult PatientPackageImporter::run(CPatientDB &db, jobContext &context)
{
    PackageImportResult result;
    if (packageJobRunning()) {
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
    // The rows go in on the disk lane, their commits waiting for the disk there while this thread turns.
    LanePatientDB rows(context, db.m_db.databaseName(), db.m_db.password());
    for (int i = 0; i < count; ++i) {
        if (context.stopRequested()) {
            result.stopped = true;
            return result;
        }
        context.step(i, count, label);
        importPatient(db, rows, context, subDirs.at(i), result);
    }
    rows.close();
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
