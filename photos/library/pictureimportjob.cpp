#include "photos/library/pictureimportjob.h"

#include "photos/library/imagelibindex.h"
#include "photos/library/storablepicture.h"
#include "shell/coremessages.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"
#include "shell/picturefault.h"
#include "shell/pixelpool.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void showSaveFailure(const QString &file)
{
    coreMessages()->showLangMessageArg(QStringLiteral("保存为jpeg图片失败: %1"),
                                       QStringLiteral("Image save to jpeg failed: %1"), toNativePath(file));
}

void showReadFailure(const QString &file, pictureFault fault)
{
    const pictureFaultText cause = pictureFaultTexts(fault);
    coreMessages()->showLangMessageArg(QStringLiteral("读取图片失败: %1"), QStringLiteral("Read image failed: %1"),
                                       toNativePath(file) + QStringLiteral(" (")
                                           + coreMessages()->langText(cause.zh, cause.en) + QLatin1Char(')'));
}

QJsonObject importIndex(const QJsonArray &list)
{
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    index.insert(QStringLiteral("version"), 1);
    return index;
}

} // namespace

void collectPictureGroups(const QString &libDir, const QString &srcDir, std::vector<image_time_info> &out,
                          const std::function<void()> &turn)
{
    const size_t first = out.size();
    for (const QString &name : listImageFileNames(srcDir)) {
        image_file_info photo;
        const QString path = joinPath(srcDir, name);
        photo.src_file_name = fileNameOf(path);
        photo.src_file_datetime = photoDateTime(path);
        photo.file_name = path;
        const QString day = photo.src_file_datetime.left(10);
        auto group = std::find_if(out.begin() + long(first), out.end(),
                                  [&day](const image_time_info &g) { return g.dir_name == day; });
        if (group == out.end()) {
            image_time_info added;
            added.lib_dir = libDir;
            added.dir_name = day;
            out.push_back(added);
            group = out.end() - 1;
        }
        group->file_list.push_back(photo);
        if (turn)
            turn();
    }
    std::stable_sort(out.begin() + long(first), out.end(), [](const image_time_info &a, const image_time_info &b) {
        return compareDate(b.dir_name, a.dir_name, true);
    });
}

void pictureImportResult::append(const pictureImportResult &other)
{
    stored.insert(stored.end(), other.stored.begin(), other.stored.end());
    failed.insert(failed.end(), other.failed.begin(), other.failed.end());
    unwrittenIndexes.insert(unwrittenIndexes.end(), other.unwrittenIndexes.begin(), other.unwrittenIndexes.end());
}

QString pictureImportResult::notice() const
{
    CoreMessages *messages = coreMessages();
    QStringList parts;
    if (!indexWritten()) {
        QStringList folders;
        for (const QString &dir : unwrittenIndexes)
            folders << toNativePath(dir);
        parts << messages->langText("写入图片库配置文件失败, 图片未导入: %1",
                                    "Write image lib configure failed, images not imported: %1")
                     .arg(folders.join(QStringLiteral(", ")));
    }
    // Photos that could not be read whole: each cause once, with every file it struck.
    std::vector<std::pair<pictureFault, QStringList>> unread;
    for (const Failure &failure : failed) {
        if (failure.fault == pictureFault::None)
            continue;
        auto cause = std::find_if(unread.begin(), unread.end(),
                                  [&failure](const auto &entry) { return entry.first == failure.fault; });
        if (cause == unread.end())
            cause = unread.insert(unread.end(), {failure.fault, QStringList()});
        cause->second << toNativePath(failure.source);
    }
    if (!unread.empty()) {
        QString text = messages->langText("读取图片失败, 图片未导入:", "Read image failed, images not imported:");
        for (const auto &cause : unread)
            text += QLatin1Char('\n') + pictureFaultShown(cause.first) + QStringLiteral(": ")
                    + cause.second.join(QStringLiteral(", "));
        parts << text;
    }
    // Copies that could not be written: each time point folder once, with the first cause given for it.
    QStringList folders;
    QStringList causes;
    for (const Failure &failure : failed) {
        if (failure.told || failure.fault != pictureFault::None
            || std::find(unwrittenIndexes.begin(), unwrittenIndexes.end(), failure.timePoint)
                   != unwrittenIndexes.end())
            continue;
        const QString folder = toNativePath(failure.timePoint);
        if (folders.contains(folder))
            continue;
        folders << folder;
        causes << folder + QStringLiteral(" (") + failure.reason + QLatin1Char(')');
    }
    if (!causes.isEmpty())
        parts << messages->langText("保存为jpeg图片失败, 图片未导入: %1",
                                    "Image save to jpeg failed, images not imported: %1")
                     .arg(causes.join(QStringLiteral(", ")));
    return parts.join(QLatin1Char('\n'));
}

pictureImportJob::pictureImportJob(QString libDir, std::vector<image_time_info> groups)
    : m_libDir(std::move(libDir)), m_groups(std::move(groups))
{
}

void pictureImportJob::report(int value)
{
    if (value <= m_lastValue)
        return;
    m_lastValue = value;
    if (m_progress)
        m_progress(value, m_maximum);
}

bool pictureImportJob::run()
{
    if (!makePath(m_libDir))
        return false;
    int count = 0;
    for (const image_time_info &group : m_groups)
        count += int(group.file_list.size());
    m_maximum = count + 2;
    report(1);
    // The index and every copy reach the disk while the event loop turns.
    const writeTurns turns(m_idle);
    int done = 0;
    for (image_time_info &group : m_groups) {
        importGroup(group, done + 2);
        done += int(group.file_list.size());
    }
    report(m_maximum);
    return true;
}

void pictureImportJob::fail(const image_file_info &photo, const QString &timePoint, const QString &reason, bool told,
                             pictureFault fault)
{
    qWarning("photo %s not imported: %s", qPrintable(photo.file_name), qPrintable(reason));
    m_result.failed.push_back({photo.file_name, timePoint, reason, told, fault});
}

void pictureImportJob::importGroup(image_time_info &group, int firstValue)
{
    const QString timePointDir = joinPath(m_libDir, group.dir_name);
    const QString zooDir = zooDirOf(timePointDir);
    QJsonObject index;
    const ZooIndexState state = readZooIndexOrFiles(zooDir, index);
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable) {
        // Rewriting it would drop the photos it lists.
        if (m_reportedIndexes.insert(zooDir).second)
            showZooIndexFailure(state);
        for (const image_file_info &photo : group.file_list)
            fail(photo, timePointDir, QStringLiteral("the time point's index cannot be read"), true);
        return;
    }
    const Thumbnailer thumbnailer = m_groupStart ? m_groupStart(group) : Thumbnailer();
    const QJsonArray stored = index.value(QStringLiteral("img_list")).toArray();
    QJsonArray list = stored;
    bool indexWritable = true;
    // An entry whose file is gone holds no photo: the photo may be imported again.
    auto isDuplicate = [&stored, &zooDir](const image_file_info &photo) {
        return std::any_of(stored.begin(), stored.end(), [&photo, &zooDir](const QJsonValue &v) {
            const QJsonObject e = v.toObject();
            return e.value(QStringLiteral("src_file_name")).toString() == photo.src_file_name
                && e.value(QStringLiteral("src_file_datetime")).toString() == photo.src_file_datetime
                && zooEntryHasFile(zooDir, v);
        });
    };
    // Sources are read, indexes and copies written here in file order; decoding and encoding run on the pool.
    struct prepared
    {
        bool made = false;
        storablePicture::Result picture;
        QImage thumbnail;
    };
    // Pool work on the bytes read, or on why none were: what it throws comes back as a damaged photo.
    auto make = [&thumbnailer](const QByteArray &bytes, pictureFault readFault) {
        prepared ready;
        ready.made = true;
        if (readFault != pictureFault::None) {
            ready.picture.fault = readFault;
            return ready;
        }
        try {
            ready.picture = storablePicture::fromFileBytes(bytes);
            if (thumbnailer && !ready.picture.jpeg.isEmpty())
                ready.thumbnail = thumbnailer(ready.picture.jpeg);
        } catch (...) {
            ready.picture = storablePicture::Result();
            ready.picture.fault = pictureFault::Damaged;
            ready.thumbnail = QImage();
        }
        return ready;
    };
    // Read in parts with the event loop turning between them; a file far larger than its picture is not.
    auto read = [this, &make](const image_file_info &photo) {
        pictureFault fault = pictureFault::None;
        const QByteArray bytes = readPictureFile(photo.file_name, m_idle, &fault);
        return [bytes, fault, &make]() { return make(bytes, fault); };
    };
    PixelPool::runInOrder<prepared>(
        int(group.file_list.size()),
        [&group, &isDuplicate, &read](int i) -> std::function<prepared()> {
            const image_file_info &photo = group.file_list[size_t(i)];
            if (isDuplicate(photo))
                return []() { return prepared(); };
            return read(photo);
        },
        [&](int i, prepared &&ready) {
            report(firstValue + i);
            image_file_info &photo = group.file_list[size_t(i)];
            // Decided again in order: copies written before this one may have brought an entry's file back.
            if (isDuplicate(photo))
                return;
            if (!indexWritable) {
                fail(photo, timePointDir, QStringLiteral("the time point's index cannot be written"));
                return;
            }
            if (!ready.made)
                ready = read(photo)();
            if (!ready.picture.decoded) {
                // Said once for the whole run by the caller, with the others.
                const pictureFault fault =
                    ready.picture.fault == pictureFault::None ? pictureFault::Damaged : ready.picture.fault;
                fail(photo, timePointDir, QString::fromLatin1(pictureFaultTexts(fault).en), false, fault);
                return;
            }
            if (!makePath(zooDir)) {
                fail(photo, timePointDir, QStringLiteral("the photo folder cannot be made"));
                return;
            }
            const QString copy = nextFreePicturePath(zooDir);
            // The entry is written before the picture: an interruption between the two leaves an entry without a
            // file, which lists nothing and gives way when its number is taken again, never a photo no index names.
            QJsonArray next = list;
            removeZooEntries(next, fileNameOf(copy));
            next.append(zooEntry(fileNameOf(copy), photo.src_file_name, photo.src_file_datetime));
            if (!writeZooIndex(zooDir, importIndex(next))) {
                indexWritable = false;
                m_result.unwrittenIndexes.push_back(timePointDir);
                fail(photo, timePointDir, QStringLiteral("the time point's index cannot be written"));
                return;
            }
            QString error;
            if (!saveEncodedImage(ready.picture.jpeg, copy, &error)) {
                // No notice per photo: a full disk fails every photo after it, and the caller tells once.
                fail(photo, timePointDir, error);
                // Best effort: an entry left without its file is harmless.
                writeZooIndex(zooDir, importIndex(list));
                return;
            }
            list = next;
            photo.file_name = copy;
            m_result.stored.push_back(copy);
            if (m_stored)
                m_stored(group, photo, ready.thumbnail);
        }, 0, m_idle);
}

QImage pictureImportJob::readStorableImage(const QString &srcPath)
{
    const QByteArray bytes = readPictureFile(srcPath);
    return pictureDataFault(bytes) == pictureFault::None ? storablePicture::decode(bytes) : QImage();
}

bool pictureImportJob::saveStorableImage(const QImage &image, const QString &target, QString *error)
{
    // The same bytes QImageWriter writes into the file; written whole, the cause of a failure is known.
    return saveEncodedImage(storablePicture::encode(image), target, error);
}

bool pictureImportJob::saveEncodedImage(const QByteArray &jpeg, const QString &target, QString *error)
{
    if (jpeg.isEmpty()) {
        if (error)
            *error = QStringLiteral("the picture cannot be encoded");
        return false;
    }
    // Unbuffered, and a short write tried again: only the write that fails says why (a full disk, a size
    // limit); a buffered flush or a short write alone gives "Unknown error".
    QSaveFile file(target);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qint64 done = 0; written && done < jpeg.size();) {
        const qint64 n = file.write(jpeg.constData() + done, jpeg.size() - done);
        written = n > 0;
        done += std::max<qint64>(n, 0);
    }
    if (!written) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return commitSaveFile(file, error);
}

QString pictureImportJob::storePicture(const QString &srcPath, const QString &zooDir)
{
    pictureFault fault = pictureFault::None;
    const QByteArray bytes = readPictureFile(srcPath, {}, &fault);
    const storablePicture::Result picture =
        fault == pictureFault::None ? storablePicture::fromFileBytes(bytes) : storablePicture::Result();
    if (!picture.decoded) {
        showReadFailure(srcPath, fault != pictureFault::None ? fault : picture.fault);
        return QString();
    }
    if (!makePath(zooDir))
        return QString();
    const QString target = nextFreePicturePath(zooDir);
    QString error;
    if (!saveEncodedImage(picture.jpeg, target, &error)) {
        showSaveFailure(srcPath + QStringLiteral(" -> ") + target + QStringLiteral(" (") + error + QLatin1Char(')'));
        return QString();
    }
    return target;
}

bool rotatePictureFile(const QString &path, int degrees)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage picture = pictureWithinBounds(reader) ? reader.read() : QImage();
    if (picture.isNull())
        return false;
    QTransform transform;
    transform.rotate(degrees);
    const QImage turned = picture.transformed(transform, Qt::SmoothTransformation);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpg");
    if (!writer.write(turned) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
