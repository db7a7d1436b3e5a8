#include "qrcode/qrphotosorter.h"

#include "patients/cpatientrecord.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotoreader.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"
#include "shell/picturebounds.h"

#include <QDateTime>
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

// The capture time of path as photoDateTime gives it; a file whose header is no picture's has no EXIF block
// to read, so only its modification time is taken and the file itself is not read.
QString captureTime(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && !QRPhotoReader::isPictureHeader(&file)) {
        const QFileInfo info(path);
        return info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return photoDateTime(path);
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
        file.FileDateTime = captureTime(path);
        files.push_back(std::move(file));
    }
    std::stable_sort(files.begin(), files.end(), compareQRFileTime);
    report(progress, 3, 5);
    // Files are read here, the codes decoded on the pixel pool, the records filled here in capture order.
    PixelPool::runInOrder<QString>(
        int(files.size()),
        [&files](int i) -> std::function<QString()> {
            // A file whose header names no picture format is not read further.
            QFile picture(files[size_t(i)].FilePath);
            const QByteArray bytes = picture.open(QIODevice::ReadOnly) && QRPhotoReader::isPictureHeader(&picture)
                ? readPictureBytes(&picture)
                : QByteArray();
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

QString QRPhotoSorter::makeGroupFolder(const QString &exportDir, const qrcode_file &code, QRSortReport::Reason &why)
{
    // Both names come from a photographed code: each must be one plain folder name, by the rule the code
    // panel applies before it makes a code.
    why = QRSortReport::UnusableName;
    if (!isValidPatientName(code.PatientDoctor) || !isValidPatientName(code.PatientName))
        return QString();
    why = QRSortReport::FolderNotMade;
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
                                                       const QString &doctor, const QRSortProgress &progress,
                                                       QRSortReport *outcome)
{
    QRSortReport local;
    QRSortReport &out = outcome ? *outcome : local;
    out = QRSortReport();
    std::vector<qrcode_file> groups;
    report(progress, 1, 3);
    const QString chosen = doctor.isEmpty() ? commonDoctor() : doctor;
    report(progress, 2, 3);
    QString groupDir;
    // The refused code whose photographs are being passed over, if any.
    int refused = -1;
    for (qrcode_file &file : files) {
        if (file.isCodePhoto()) {
            if (file.PatientDoctor.isEmpty())
                file.PatientDoctor = commonDoctor();
            groupDir.clear();
            refused = -1;
            if (chosen != commonDoctor() && chosen != file.PatientDoctor)
                continue;
            QRSortReport::Reason why = QRSortReport::UnusableName;
            groupDir = makeGroupFolder(exportDir, file, why);
            if (groupDir.isEmpty()) {
                out.refused.push_back({file, why, {}});
                refused = int(out.refused.size()) - 1;
                continue;
            }
            file.ExportDir = groupDir;
            groups.push_back(file);
            continue;
        }
        if (groupDir.isEmpty()) {
            if (refused >= 0)
                out.refused[size_t(refused)].photos << file.FilePath;
            continue;
        }
        const QString name = fileNameOf(file.FilePath);
        const QString target = name.isEmpty() ? QString() : joinPath(groupDir, name);
        if (!name.isEmpty() && copyFile(file.FilePath, target, true))
            ++out.copied;
        else
            out.failedCopies.push_back({file.FilePath, target});
    }
    report(progress, 3, 3);
    return groups;
}

QString QRSortReport::text() const
{
    QStringList lines;
    if (!refused.empty()) {
        lines << QStringLiteral("以下二维码未能分选, 其后的照片未复制, 仍只在导入目录中:");
        for (const RefusedCode &entry : refused) {
            const QString why = entry.reason == UnusableName ? QStringLiteral("医生或患者名字不能用作文件夹名")
                                                             : QStringLiteral("无法创建分选文件夹");
            QStringList names;
            for (const QString &photo : entry.photos)
                names << fileNameOf(photo);
            lines << QStringLiteral("%1 / %2 (%3): %4, %5 张照片%6")
                         .arg(entry.code.PatientDoctor, entry.code.PatientName, fileNameOf(entry.code.FilePath), why)
                         .arg(entry.photos.size())
                         .arg(names.isEmpty() ? QString() : QStringLiteral(": ") + names.join(QStringLiteral(", ")));
        }
    }
    if (!failedCopies.empty()) {
        lines << QStringLiteral("以下照片未能复制到分选文件夹:");
        for (const FailedCopy &copy : failedCopies)
            lines << QStringLiteral("%1 -> %2").arg(copy.source, copy.target);
    }
    return lines.join(QLatin1Char('\n'));
}
