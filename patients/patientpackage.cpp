#include "patients/patientpackage.h"

#include "patients/cpatientdb.h"
#include "shell/calyraapplication.h"
#include "shell/filehelpers.h"
#include "slideshow/pptalignfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <sys/stat.h>

namespace {

const char *const kConfigName = "config.conf";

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

// Removes a folder and what it holds; links inside are removed, never entered. Unlike removeDir, empty
// parents stay.
bool removeTreeOnly(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.isSymLink())
        return QFile::remove(dir);
    if (!info.exists())
        return true;
    return QDir(dir).removeRecursively();
}

bool resetDir(const QString &dir)
{
    return !dir.isEmpty() && removeTreeOnly(dir) && QDir().mkpath(dir);
}

// Folder tree copy that neither follows nor copies links; false on the first failure.
bool copyTreeNoLinks(const QString &src, const QString &dst, bool overwrite)
{
    if (!QFileInfo(dst).isDir() && !QDir().mkpath(dst))
        return false;
    const QFileInfoList entries = QDir(src).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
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
            if (!QFile::copy(entry.filePath(), to))
                return false;
        }
    }
    return true;
}

bool hasPicture(const QString &dir)
{
    return !listImageFileNames(dir).isEmpty();
}

// Adds dir (relative name rel, "" for the root) and everything below it to zip; links are skipped.
bool compressTree(QuaZip &zip, const QString &dir, const QString &rel, const std::function<void()> &onFile)
{
    if (!rel.isEmpty()) {
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(rel + QLatin1Char('/'), dir)))
            return false;
        entry.close();
        if (entry.getZipError() != UNZ_OK)
            return false;
    }
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        if (info.isSymLink())
            continue;
        const QString name = rel.isEmpty() ? info.fileName() : rel + QLatin1Char('/') + info.fileName();
        if (info.isDir()) {
            if (!compressTree(zip, info.filePath(), name, onFile))
                return false;
        } else if (info.isFile()) {
            QFile in(info.filePath());
            if (!in.open(QIODevice::ReadOnly))
                return false;
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, info.filePath())))
                return false;
            const bool copied = JlCompress::copyData(in, out);
            out.close();
            if (!copied || out.getZipError() != UNZ_OK)
                return false;
            onFile();
        }
    }
    return true;
}

int countFiles(const QString &dir)
{
    int n = 0;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : entries) {
        if (info.isSymLink())
            continue;
        n += info.isDir() ? countFiles(info.filePath()) : 1;
    }
    return n;
}

} // namespace

QString packageStagingDir()
{
    return g_app ? joinPath(g_app->userTempDir(), QStringLiteral("vxpk")) : QString();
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

bool mergePatientFolderInto(const QString &patientDir, const QString &recordFileName, const QString &srcPatientDir)
{
    const QString srcAlign = joinPath(srcPatientDir, QStringLiteral("image_align"));
    const QString dstAlign = joinPath(patientDir, QStringLiteral("image_align"));
    const QStringList subDirs = listSubDirNames(srcAlign);
    if (subDirs.isEmpty())
        return false;
    const QString dstResult = joinPath(dstAlign, QStringLiteral("align_result"));
    if (!makePath(dstAlign) || !makePath(dstResult))
        return false;

    bool copied = false;
    for (const QString &name : subDirs) {
        if (!isAllDigits(QString(name).remove(QLatin1Char('-'))))
            continue;
        const QString dst = joinPath(dstAlign, name);
        if (QFileInfo(dst).isDir() && hasPicture(joinPath(dst, QStringLiteral("image_zoo"))))
            continue;
        if (copyTreeNoLinks(joinPath(srcAlign, name), dst, true))
            copied = true;
    }

    const QString srcResult = joinPath(srcAlign, QStringLiteral("align_result"));
    if (subDirs.contains(QStringLiteral("align_result"))) {
        for (const QString &name : listSubDirNames(srcResult)) {
            const QString dst = joinPath(dstResult, name);
            if (pathExists(dst))
                continue;
            if (copyTreeNoLinks(joinPath(srcResult, name), dst, true))
                copied = true;
        }
    }

    if (subDirs.contains(QStringLiteral("ppt_align"))) {
        const QString srcPpt = joinPath(srcAlign, QStringLiteral("ppt_align"));
        const QString dstPpt = joinPath(dstAlign, QStringLiteral("ppt_align"));
        if (QFileInfo(dstPpt).isDir()) {
            std::vector<QString> added;
            for (const QString &name : listImageFileNames(srcPpt)) {
                const QString from = joinPath(srcPpt, name);
                const QString to = joinPath(dstPpt, name);
                if (QFileInfo(from).isSymLink() || pathExists(to) || QFileInfo(to).isSymLink())
                    continue;
                if (copyFile(from, to, false))
                    added.push_back(to);
            }
            if (!added.empty()) {
                copied = true;
                mergePptAlignFile(dstPpt, added);
            }
        } else if (copyTreeNoLinks(srcPpt, dstPpt, true)) {
            copied = true;
        }
    }

    const QString recordFile = joinPath(patientDir, recordFileName);
    const QString srcRecord = joinPath(srcPatientDir, recordFileName);
    if (!pathExists(recordFile) && QFileInfo(srcRecord).isFile() && !QFileInfo(srcRecord).isSymLink())
        copyFile(srcRecord, recordFile, false);
    return copied;
}

bool mergePatientFolder(const CPatientRecord &patient, const QString &srcPatientDir)
{
    if (!isValidPatientName(patient.PatientName))
        return false;
    return mergePatientFolderInto(getPatientDir(patient), patient.PatientName + QStringLiteral(".vxpf"),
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
    if (m_packageFile.isNull() || m_patients.empty())
        return result;
    if (!resetDir(m_stagingDir))
        return result;

    const int n = static_cast<int>(m_patients.size());
    const QString label = g_app ? g_app->langText("正在导出......", "Exporting......") : QString();
    result.total = n;
    for (int i = 0; i < n; ++i) {
        progress(i, 5 * n, label);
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
        if (!writeFileBytes(joinPath(staged, QLatin1String(kConfigName)), patientConfigBytes(patient))) {
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::ConfigWriteFailed});
            removeTreeOnly(staged);
            continue;
        }
        if (!copyTreeNoLinks(patientDir, staged, true)) {
            // A half-copied patient is not shipped.
            result.failures.push_back({patient.PatientName, PackageExportResult::Failure::CopyFailed});
            removeTreeOnly(staged);
            continue;
        }
        ++result.succeeded;
    }
    progress(n, 5 * n, label);

    if (result.succeeded == 0) {
        progress(5 * n, 5 * n, label);
        result.outcome = PackageExportResult::Outcome::NoPatientStaged;
        return result;
    }

    // Written beside the target and renamed at the end, so a failure never leaves half a package.
    const QString partFile = m_packageFile + QStringLiteral(".part");
    QFile::remove(partFile);
    bool ok = false;
    {
        const int files = std::max(1, countFiles(m_stagingDir));
        int done = 0;
        QuaZip zip(partFile);
        zip.setUtf8Enabled(true);
        if (zip.open(QuaZip::mdCreate)) {
            ok = compressTree(zip, m_stagingDir, QString(), [&] {
                ++done;
                progress(n + static_cast<int>(static_cast<qint64>(4 * n) * done / files), 5 * n, label);
            });
            zip.close();
            ok = ok && zip.getZipError() == UNZ_OK;
        }
    }
    if (ok) {
        QFile::remove(m_packageFile);
        ok = QFile::rename(partFile, m_packageFile);
    }
    if (!ok)
        QFile::remove(partFile);
    progress(5 * n, 5 * n, label);
    result.outcome = ok ? PackageExportResult::Outcome::Written : PackageExportResult::Outcome::CompressFailed;
    return result;
}

QString PatientPackageExporter::summaryText(const PackageExportResult &result)
{
    if (!g_app)
        return QString();
    return g_app->toQString(g_app->langStdTextFmtInt("导出 %d 个患者, ", "Export totally %d, ", result.total)
                            + g_app->langStdTextFmtInt("成功 %d 个!", "succeed %d!", result.succeeded));
}

void PatientPackageExporter::report(const PackageExportResult &result)
{
    if (!g_app)
        return;
    for (const PackageExportResult::PatientFailure &f : result.failures) {
        if (f.failure == PackageExportResult::Failure::ConfigWriteFailed)
            g_app->showLangMessage(QStringLiteral("保存导出文件失败"), QStringLiteral("Save export configure file failed!"));
        else if (f.failure == PackageExportResult::Failure::CopyFailed)
            g_app->showLangMessage(QStringLiteral("复制导出文件失败"), QStringLiteral("Copy patient files failed!"));
    }
    if (result.outcome == PackageExportResult::Outcome::CompressFailed)
        g_app->showLangMessageStd("导出患者失败!", "Export Failed!");
    else if (result.outcome == PackageExportResult::Outcome::Written)
        g_app->showMessageStd(g_app->toStdString(summaryText(result)));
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
                                            QStringList &extracted, QStringList &rejected)
{
    QuaZip zip(packageFile);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    const QString root = QFileInfo(stagingDir).canonicalFilePath();
    if (root.isEmpty())
        return false;

    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        const QString name = info.name;
        const quint32 mode = info.externalAttr >> 16;
        const bool isLink = (mode & S_IFMT) == S_IFLNK;
        if (isLink || !isSafeEntryName(name)) {
            rejected << name;
            continue;
        }
        const bool isDir = name.endsWith(QLatin1Char('/'));
        const QStringList parts = (isDir ? name.left(name.size() - 1) : name).split(QLatin1Char('/'));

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
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            in.close();
            rejected << name;
            continue;
        }
        const bool copied = JlCompress::copyData(in, out);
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

bool PatientPackageImporter::isNameFree(CPatientDB &db, const QString &name) const
{
    if (!isValidPatientName(name))
        return false;
    const QString dir = joinPath(m_patientsDir, name);
    if (QFileInfo(dir).isSymLink() || (pathExists(dir) && !isDirEmpty(dir)))
        return false;
    std::vector<CPatientRecord> rows;
    if (db.searchPatients(name, QString(), QString(), QString(), &rows, true) != 1)
        return false;
    return rows.empty();
}

void PatientPackageImporter::importPatient(CPatientDB &db, const QString &subDir, PackageImportResult &result)
{
    QByteArray bytes;
    const QString configFile = joinPath3(m_stagingDir, subDir, QLatin1String(kConfigName));
    if (!QFileInfo(configFile).isFile() || !readFileBytes(configFile, bytes) || bytes.isEmpty())
        return;
    CPatientRecord record;
    if (!readPatientConfig(bytes, record))
        return;
    // A name that is not one folder name would lead outside the patients folder: refused, and counted.
    if (!isValidPatientName(record.PatientName) || m_tainted.contains(subDir)) {
        ++result.total;
        result.failedPatients << subDir;
        return;
    }

    const QString source = joinPath(m_stagingDir, record.PatientName);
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
        if (mergePatientFolderInto(existingDir, record.PatientName + QStringLiteral(".vxpf"), source))
            ++result.overwritten;
        ++result.succeeded;
        ++result.total;
        return;
    }

    const QString baseName = record.PatientName;
    QString name = baseName;
    for (int k = 1; !isNameFree(db, name); ++k) {
        name = baseName + QStringLiteral("_%1").arg(k);
        if (!isValidPatientName(name)) {
            ++result.total;
            result.failedPatients << subDir;
            return;
        }
    }
    if (name != baseName)
        ++result.renamed;
    record.PatientName = name;

    const QString patientDir = joinPath(m_patientsDir, name);
    if (!makePath(patientDir))
        return;
    if (copyTreeNoLinks(source, patientDir, false)) {
        deleteFile(joinPath(patientDir, QLatin1String(kConfigName)));
        ++result.succeeded;
    }
    db.insertPatient(&record);
    result.created.push_back(record);
    ++result.total;
}

PackageImportResult PatientPackageImporter::run(CPatientDB &db)
{
    PackageImportResult result;
    if (!resetDir(m_stagingDir))
        return result;
    QStringList extracted;
    const bool read = extractPackage(m_packageFile, m_stagingDir, extracted, result.rejectedEntries);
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
    const QString label = (g_app ? g_app->langText("正在导入......", "Importing......") : QString())
                          + QLatin1Char('\n') + toNativePath(m_packageFile);
    for (int i = 0; i < count; ++i) {
        progress(i, count, label);
        importPatient(db, subDirs.at(i), result);
    }
    progress(count, count, label);
    return result;
}

QString PatientPackageImporter::summaryText(const PackageImportResult &result)
{
    if (!g_app)
        return QString();
    return g_app->toQString(g_app->langStdTextFmtInt("导入 %d 个患者， ", "Import totally %d, ", result.total)
                            + g_app->langStdTextFmtInt("成功 %d个, ", "succeed %d, ", result.succeeded)
                            + g_app->langStdTextFmtInt("重命名 %d个, ", "rename %d, ", result.renamed)
                            + g_app->langStdTextFmtInt("覆盖 %d个.", "overwrite %d.", result.overwritten));
}

void PatientPackageImporter::report(const PackageImportResult &result)
{
    if (!g_app)
        return;
    if (result.unpackFailed)
        g_app->showLangMessageStd("解压文件失败!", "Unzip file failed");
    if (!result.rejectedEntries.isEmpty())
        g_app->showLangMessageArg(QStringLiteral("患者文件中的不安全条目未被解压: %1"),
                                  QStringLiteral("Unsafe entries of the patient file were not extracted: %1"),
                                  result.rejectedEntries.join(QStringLiteral(", ")));
    g_app->showMessageStd(g_app->toStdString(summaryText(result)));
}
