#include "qrcode/qrphotosorter.h"

#include "patients/cpatientrecord.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotoreader.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"
#include "shell/picturebounds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The capture time of path as photoDateTime gives it, with its EXIF sub-second digits; a file whose header is
// no picture's has no EXIF block to read, so only its modification time is taken and the file itself is not read.
photoCaptureTime captureTime(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && !QRPhotoReader::isPictureHeader(&file)) {
        const QFileInfo info(path);
        return {info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QString()};
    }
    return photoCaptureTimeOf(path);
}

// Where a file stands among those of the same second: its sub-second time (none counts as the second's start),
// then its name.
struct sameSecondKey
{
    QString fraction;   // nine digits
    QString name;

    bool operator<(const sameSecondKey &other) const
    {
        if (fraction != other.fraction)
            return fraction < other.fraction;
        return name < other.name;
    }
};

sameSecondKey sameSecondKeyOf(const QString &path, const QString &subSecond)
{
    return {subSecond.left(9).leftJustified(9, QLatin1Char('0')), fileNameOf(path)};
}

QString canonicalDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// The readers of one scan's decodes, each kept with its buffers from one photo to the next: as many as decode at
// the same time, freed with the scan. Any thread.
class readerShelf
{
public:
    std::unique_ptr<QRPhotoReader> take()
    {
        QMutexLocker lock(&m_mutex);
        if (m_readers.empty())
            return std::make_unique<QRPhotoReader>();
        std::unique_ptr<QRPhotoReader> reader = std::move(m_readers.back());
        m_readers.pop_back();
        return reader;
    }
    void giveBack(std::unique_ptr<QRPhotoReader> reader)
    {
        QMutexLocker lock(&m_mutex);
        m_readers.push_back(std::move(reader));
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<QRPhotoReader>> m_readers;
};

// The code text of a photo's bytes, on any thread; empty for no code and for anything the decode throws. The
// bytes go back to the read shelf for the next photo's read.
QString decodePhoto(QByteArray &&bytes, readerShelf &readers)
{
    QString text;
    try {
        std::unique_ptr<QRPhotoReader> reader = readers.take();
        text = reader->decodeBytes(bytes);
        readers.giveBack(std::move(reader));
    } catch (...) {
        text.clear();
    }
    pictureReadShelf::giveBack(std::move(bytes));
    return text;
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

std::vector<qrcode_file> QRPhotoSorter::scanFolder(const QString &importDir, jobContext &context)
{
    std::vector<qrcode_file> files;
    context.step(1, 5);
    const std::vector<QString> paths = context.onDisk<std::vector<QString>>([&importDir]() {
        return listFilePaths(importDir);
    });
    // Steps 1 to 5, with one step for each photo dated after 2 and one for each photo decoded after 3.
    const int count = int(paths.size());
    const int maximum = 5 + 2 * count;
    context.step(2, maximum);
    files.reserve(paths.size());
    std::vector<sameSecondKey> keys;
    keys.reserve(paths.size());
    for (const QString &path : paths) {
        if (context.stopRequested())
            return files;
        qrcode_file file;
        file.FilePath = path;
        const photoCaptureTime time = context.onDisk<photoCaptureTime>([&path]() { return captureTime(path); });
        file.FileDateTime = time.dateTime;
        keys.push_back(sameSecondKeyOf(path, time.subSecond));
        files.push_back(std::move(file));
        context.step(2 + int(files.size()), maximum);
    }
    // Earliest first; photos of the same second by their sub-second time, then by name, so that a patient's
    // photos taken just after his code follow it. Each time is parsed once, not in every comparison.
    std::vector<size_t> order(files.size());
    std::vector<qint64> times(files.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        times[i] = dateTimeOrderKey(files[i].FileDateTime);
    }
    std::stable_sort(order.begin(), order.end(), [&times, &keys](size_t a, size_t b) {
        if (times[a] != times[b])
            return times[a] < times[b];
        return keys[a] < keys[b];
    });
    std::vector<qrcode_file> sorted;
    sorted.reserve(files.size());
    for (const size_t i : order)
        sorted.push_back(std::move(files[i]));
    files = std::move(sorted);
    context.step(3 + count, maximum);
    // Each file is read and its code decoded on the pixel pool, the records filled here in capture order, one
    // step each as its result comes. The read buffers and the readers' pictures are used again from one photo to
    // the next: memory already in use, not fresh pages for every photo on every thread.
    readerShelf readers;
    PixelPool::runInOrder<QString>(
        count,
        [&files, &readers](int i) -> std::function<QString()> {
            return [path = files[size_t(i)].FilePath, &readers]() {
                // A file whose header names no picture format, or a picture out of bounds, is not read further.
                return decodePhoto(pictureReadShelf::read(path), readers);
            };
        },
        [&files, &context, count, maximum](int i, QString &&text) {
            applyCode(files[size_t(i)], text);
            context.step(4 + count + i, maximum);
        },
        0, &context);
    if (context.stopRequested())
        return files;
    context.step(4 + 2 * count, maximum);
    context.step(5 + 2 * count, maximum);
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
                                                       const QString &doctor, jobContext &context,
                                                       QRSortReport *outcome)
{
    QRSortReport local;
    QRSortReport &out = outcome ? *outcome : local;
    out = QRSortReport();
    std::vector<qrcode_file> groups;
    // Steps 1 to 3, with one step for each photo (a group started or a copy) after 2.
    const int maximum = 3 + int(files.size());
    context.step(1, maximum);
    const QString chosen = doctor.isEmpty() ? commonDoctor() : doctor;
    context.step(2, maximum);
    int step = 2;
    QString groupDir;
    // The refused code whose photographs are being passed over, if any.
    int refused = -1;
    for (qrcode_file &file : files) {
        if (context.stopRequested()) {
            out.stopped = true;
            return groups;
        }
        context.step(++step, maximum);
        if (file.isCodePhoto()) {
            if (file.PatientDoctor.isEmpty())
                file.PatientDoctor = commonDoctor();
            groupDir.clear();
            refused = -1;
            if (chosen != commonDoctor() && chosen != file.PatientDoctor)
                continue;
            QRSortReport::Reason why = QRSortReport::UnusableName;
            const qrcode_file code = file;
            groupDir = context.onDisk<QString>([&]() { return makeGroupFolder(exportDir, code, why); });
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
        const QString source = file.FilePath;
        if (!name.isEmpty() && context.onDisk<bool>([&]() { return copyFile(source, target, true); }))
            ++out.copied;
        else
            out.failedCopies.push_back({file.FilePath, target});
    }
    context.step(maximum, maximum);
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
