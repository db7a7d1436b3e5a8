#include "qrcode/qrphotosorter.h"

#include "patients/cpatientrecord.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotoreader.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

void report(const QRSortProgress &progress, int value, int maximum)
{
    if (progress)
        progress(value, maximum);
}

QString canonicalDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// A reader of its own for each photo: the decoder keeps state from one picture to the next, and a fresh one
// reads a photo the same on whichever thread and after whichever photo it runs.
QString decodePhoto(const QByteArray &bytes)
{
    QRPhotoReader reader;
    return reader.decodeBytes(bytes);
}

void applyCode(qrcode_file &file, const QString &text)
{
    PatientQRText code;
    if (!PatientQRText::parse(text, code))
        return;
    file.PatientName = code.name;
    file.PatientTrueID = code.recordNumber;
    file.PatientBirthday = code.birthday;
    file.PatientGender = code.gender;
    file.PatientDoctor = code.doctor;
    file.QRCodeDateTime = code.time;
}

} // namespace

std::vector<qrcode_file> QRPhotoSorter::scanFolder(const QString &importDir, const QRSortProgress &progress)
{
    std::vector<qrcode_file> files;
    report(progress, 1, 5);
    const std::vector<QString> paths = listFilePaths(importDir);
    report(progress, 2, 5);
    files.reserve(paths.size());
    for (const QString &path : paths) {
        qrcode_file file;
        file.FilePath = path;
        file.FileDateTime = photoDateTime(path);
        files.push_back(std::move(file));
    }
    std::stable_sort(files.begin(), files.end(), compareQRFileTime);
    report(progress, 3, 5);
    // Files are read here, the codes decoded on the pixel pool, the records filled here in capture order.
    PixelPool::runInOrder<QString>(
        int(files.size()),
        [&files](int i) -> std::function<QString()> {
            QFile picture(files[size_t(i)].FilePath);
            const QByteArray bytes = picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
            return [bytes]() { return decodePhoto(bytes); };
        },
        [&files](int i, QString &&text) { applyCode(files[size_t(i)], text); });
    report(progress, 4, 5);
    report(progress, 5, 5);
    return files;
}

QStringList QRPhotoSorter::doctorsOf(const std::vector<qrcode_file> &files)
{
    QStringList doctors;
    for (const qrcode_file &file : files) {
        if (!file.PatientDoctor.isEmpty() && !doctors.contains(file.PatientDoctor))
            doctors << file.PatientDoctor;
    }
    return doctors;
}

bool QRPhotoSorter::isFolderInside(const QString &path, const QString &exportDir)
{
    const QString root = canonicalDir(exportDir);
    const QString folder = canonicalDir(path);
    if (root.isEmpty() || folder.isEmpty() || folder == root)
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return folder.startsWith(prefix);
}

QString QRPhotoSorter::makeGroupFolder(const QString &exportDir, const qrcode_file &code)
{
    // Both names come from a photographed code: each must be one plain folder name.
    if (!isValidPatientName(code.PatientDoctor) || !isValidPatientName(code.PatientName))
        return QString();
    const QString doctorDir = joinPath(exportDir, code.PatientDoctor);
    const QString folder = joinPath3(exportDir, code.PatientDoctor, code.PatientName);
    // A link standing in the export folder could lead the copies elsewhere.
    if (QFileInfo(doctorDir).isSymLink() || QFileInfo(folder).isSymLink())
        return QString();
    if (!makePath(folder) || !isFolderInside(folder, exportDir))
        return QString();
    return folder;
}

std::vector<qrcode_file> QRPhotoSorter::sortIntoGroups(std::vector<qrcode_file> &files, const QString &exportDir,
                                                       const QString &doctor, const QRSortProgress &progress)
{
    std::vector<qrcode_file> groups;
    report(progress, 1, 3);
    const QString chosen = doctor.isEmpty() ? commonDoctor() : doctor;
    report(progress, 2, 3);
    QString groupDir;
    for (qrcode_file &file : files) {
        if (file.isCodePhoto()) {
            if (file.PatientDoctor.isEmpty())
                file.PatientDoctor = commonDoctor();
            groupDir.clear();
            if (chosen != commonDoctor() && chosen != file.PatientDoctor)
                continue;
            groupDir = makeGroupFolder(exportDir, file);
            if (groupDir.isEmpty())
                continue;
            file.ExportDir = groupDir;
            groups.push_back(file);
            continue;
        }
        if (groupDir.isEmpty())
            continue;
        const QString name = fileNameOf(file.FilePath);
        if (name.isEmpty())
            continue;
        copyFile(file.FilePath, joinPath(groupDir, name), true);
    }
    report(progress, 3, 3);
    return groups;
}
