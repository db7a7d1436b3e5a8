#include "patients/patientpackage.h"

#include "patients/patientpackage_p.h"
#include "shell/coremessages.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace packageFiles;

namespace {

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

} // namespace

PatientPackageExporter::PatientPackageExporter(QString packageFile, std::vector<CPatientRecord> patients,
                                               QString patientsDir, QString stagingDir)
    : m_packageFile(std::move(packageFile)), m_patients(std::move(patients)),
      m_patientsDir(std::move(patientsDir)), m_stagingDir(std::move(stagingDir))
{
}

namespace {

// What staging one patient for the export did, on the disk lane.
enum class StageOutcome { Failed, MissingFolder, StageFailed, ConfigWriteFailed, CopyFailed, Staged };

// Stages patient's "config.conf" below stagingDir and lists its folder (in patientsDir) as item's entries, on
// the context's disk lane.
StageOutcome stagePatient(jobContext &context, const CPatientRecord &patient, const QString &patientsDir,
                          const QString &stagingDir, ExportPatient &item)
{
    const QString patientDir = joinPath(patientsDir, patient.PatientName);
    const QString staged = joinPath(stagingDir, patient.PatientName);
    const QString configFile = joinPath(staged, QLatin1String(kConfigName));
    const QByteArray config = patientConfigBytes(patient);
    item.name = patient.PatientName;
    item.stagedDir = staged;
    item.entries.push_back({patient.PatientName + QLatin1Char('/'), patientDir, true});
    item.entries.push_back({patient.PatientName + QLatin1Char('/') + QLatin1String(kConfigName), configFile, false});
    item.files = 1;
    return context.onDisk<StageOutcome>([&]() {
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
}

// The failure a patient's staging outcome means; false for a staged patient.
bool stageFailure(StageOutcome staging, PackageExportResult::Failure &failure)
{
    switch (staging) {
    case StageOutcome::MissingFolder:
        failure = PackageExportResult::Failure::MissingFolder;
        return true;
    case StageOutcome::StageFailed:
    case StageOutcome::Failed:
        failure = PackageExportResult::Failure::StageFailed;
        return true;
    case StageOutcome::ConfigWriteFailed:
        failure = PackageExportResult::Failure::ConfigWriteFailed;
        return true;
    case StageOutcome::CopyFailed:
        // A patient that cannot be packed whole is not shipped.
        failure = PackageExportResult::Failure::CopyFailed;
        return true;
    case StageOutcome::Staged:
        break;
    }
    return false;
}

} // namespace

PackageExportResult PatientPackageExporter::run(jobContext &context)
{
    PackageExportResult result;
    if (packageJobRunning()) {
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
        ExportPatient item;
        const StageOutcome staging = stagePatient(context, patient, m_patientsDir, stagingDir, item);
        PackageExportResult::Failure failure = PackageExportResult::Failure::StageFailed;
        if (stageFailure(staging, failure)) {
            result.failures.push_back({patient.PatientName, failure});
            continue;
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
