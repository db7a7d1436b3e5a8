#include "photos/library/pictureimportjob.h"

#include "photos/library/imagelibindex.h"
#include "photos/library/storablepicture.h"
#include "shell/coremessages.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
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

void pictureImportJob::report(jobContext &context, int value)
{
    if (value <= m_lastValue)
        return;
    m_lastValue = value;
    context.step(value, m_maximum);
}

bool pictureImportJob::run(jobContext &context)
{
    const QString libDir = m_libDir;
    if (!context.onDisk<bool>([libDir]() { return makePath(libDir); }))
        return false;
    int count = 0;
    for (const image_time_info &group : m_groups)
        count += int(group.file_list.size());
    m_maximum = count + 2;
    report(context, 1);
    int done = 0;
    bool whole = true;
    for (image_time_info &group : m_groups) {
        if (context.stopRequested() && !group.file_list.empty()) {
            whole = false;
            break;
        }
        if (!importGroup(context, group, done + 2)) {
            whole = false;
            break;
        }
        done += int(group.file_list.size());
    }
    m_result.stopped = !whole;
    if (!m_result.stopped)
        report(context, m_maximum);
    return true;
}

void pictureImportJob::fail(const image_file_info &photo, const QString &timePoint, const QString &reason, bool told,
                             pictureFault fault)
{
    qWarning("photo %s not imported: %s", qPrintable(photo.file_name), qPrintable(reason));
    m_result.failed.push_back({photo.file_name, timePoint, reason, told, fault});
}

namespace {

// Decoded on the pool from the bytes the pool read.
struct prepared
{
    bool made = false;
    storablePicture::Result picture;
    QImage thumbnail;
};

// Pool work: reads the photo and makes its stored picture and thumbnail; what it throws comes back as a
// damaged photo.
prepared makeStorable(const QString &source, const pictureImportJob::Thumbnailer &thumbnailer)
{
    prepared ready;
    ready.made = true;
    pictureFault readFault = pictureFault::None;
    try {
        const QByteArray bytes = readPictureFile(source, {}, &readFault);
        if (readFault != pictureFault::None) {
            ready.picture.fault = readFault;
            return ready;
        }
        ready.picture = storablePicture::fromFileBytes(bytes);
        if (thumbnailer && !ready.picture.jpeg.isEmpty())
            ready.thumbnail = thumbnailer(ready.picture.jpeg);
    } catch (...) {
        ready.picture = storablePicture::Result();
        ready.picture.fault = pictureFault::Damaged;
        ready.thumbnail = QImage();
    }
    return ready;
}

// What one photo's disk step found or did; a step that threw comes back as a copy not written.
struct storeStep
{
    enum Outcome { Duplicate, IndexUnwritable, NotRead, Undecoded, NoFolder, IndexFailed, CopyFailed, Stored };
    Outcome outcome = CopyFailed;
    QString copy;
    QString error = QStringLiteral("the photo could not be stored");
    QJsonArray list;   // the index's list once the photo is stored
};

// A group's index as its import found it and as it writes it, with the checks and the disk step of each photo.
// File work of the disk lane.
class groupStore
{
public:
    groupStore(const QString &zooDir, const QJsonArray &stored) : list(stored), m_zooDir(zooDir), m_stored(stored) {}

    QJsonArray list;            // the index as written
    bool indexWritable = true;  // false once a write of the index failed

    // An entry whose file is gone holds no photo: the photo may be imported again. Looks at the disk.
    bool isDuplicate(const image_file_info &photo) const
    {
        return std::any_of(m_stored.begin(), m_stored.end(), [&photo, this](const QJsonValue &v) {
            const QJsonObject e = v.toObject();
            return e.value(QStringLiteral("src_file_name")).toString() == photo.src_file_name
                && e.value(QStringLiteral("src_file_datetime")).toString() == photo.src_file_datetime
                && zooEntryHasFile(m_zooDir, v);
        });
    }

    // One photo's disk step, in the order of the checks of one thread: decided again in order (copies written
    // before this one may have brought an entry's file back), then the folder, the entry and the copy. The
    // entry is written before the picture: an interruption between the two leaves an entry without a file,
    // which lists nothing and gives way when its number is taken again, never a photo no index names.
    storeStep store(const image_file_info &photo, const prepared &ready) const
    {
        storeStep step;
        step.outcome = storeStep::Duplicate;
        if (isDuplicate(photo))
            return step;
        step.outcome = storeStep::IndexUnwritable;
        if (!indexWritable)
            return step;
        step.outcome = storeStep::NotRead;
        if (!ready.made)
            return step;
        step.outcome = storeStep::Undecoded;
        if (!ready.picture.decoded)
            return step;
        step.outcome = storeStep::NoFolder;
        if (!makePath(m_zooDir))
            return step;
        step.copy = nextFreePicturePath(m_zooDir);
        step.list = list;
        removeZooEntries(step.list, fileNameOf(step.copy));
        step.list.append(zooEntry(fileNameOf(step.copy), photo.src_file_name, photo.src_file_datetime));
        step.outcome = storeStep::IndexFailed;
        if (!writeZooIndex(m_zooDir, importIndex(step.list)))
            return step;
        step.outcome = storeStep::CopyFailed;
        step.error.clear();
        if (!pictureImportJob::saveEncodedImage(ready.picture.jpeg, step.copy, &step.error)) {
            // Best effort: an entry left without its file is harmless.
            writeZooIndex(m_zooDir, importIndex(list));
            return step;
        }
        step.outcome = storeStep::Stored;
        return step;
    }

private:
    QString m_zooDir;
    QJsonArray m_stored;   // the index as the group started
};

} // namespace

bool pictureImportJob::importGroup(jobContext &context, image_time_info &group, int firstValue)
{
    const QString timePointDir = joinPath(m_libDir, group.dir_name);
    const QString zooDir = zooDirOf(timePointDir);
    struct opened
    {
        ZooIndexState state = ZooIndexState::Unreadable;   // a read that threw: left untouched
        QJsonObject index;
    };
    const opened start = context.onDisk<opened>([&zooDir]() {
        opened o;
        o.state = readZooIndexOrFiles(zooDir, o.index);
        return o;
    });
    if (start.state == ZooIndexState::Unreadable || start.state == ZooIndexState::Unparsable) {
        // Rewriting it would drop the photos it lists.
        if (m_reportedIndexes.insert(zooDir).second)
            showZooIndexFailure(start.state);
        for (const image_file_info &photo : group.file_list)
            fail(photo, timePointDir, QStringLiteral("the time point's index cannot be read"), true);
        return true;
    }
    const Thumbnailer thumbnailer = m_groupStart ? m_groupStart(group, context) : Thumbnailer();
    groupStore zoo(zooDir, start.index.value(QStringLiteral("img_list")).toArray());
    // The photos that were in the index as the group started are not read at all.
    const std::vector<char> known = context.onDisk<std::vector<char>>([&group, &zoo]() {
        std::vector<char> flags;
        flags.reserve(group.file_list.size());
        for (const image_file_info &photo : group.file_list)
            flags.push_back(zoo.isDuplicate(photo) ? 1 : 0);
        return flags;
    });
    const int count = int(group.file_list.size());
    const int taken = PixelPool::runInOrder<prepared>(
        count,
        [&group, &known, &thumbnailer](int i) -> std::function<prepared()> {
            if (size_t(i) < known.size() && known[size_t(i)])
                return []() { return prepared(); };
            return [source = group.file_list[size_t(i)].file_name, &thumbnailer]() {
                return makeStorable(source, thumbnailer);
            };
        },
        [&](int i, prepared &&ready) {
            report(context, firstValue + i);
            image_file_info &photo = group.file_list[size_t(i)];
            storeStep step = context.onDisk<storeStep>([&]() { return zoo.store(photo, ready); });
            if (step.outcome == storeStep::NotRead) {
                // Known as the group started, its entry's file gone since: read and stored now.
                PixelPool::runInOrder<prepared>(
                    1, [&photo, &thumbnailer](int) -> std::function<prepared()> {
                        return [source = photo.file_name, &thumbnailer]() { return makeStorable(source, thumbnailer); };
                    },
                    [&ready](int, prepared &&made) { ready = std::move(made); }, 1, &context);
                if (!ready.made)
                    return;   // stopped meanwhile
                step = context.onDisk<storeStep>([&]() { return zoo.store(photo, ready); });
            }
            switch (step.outcome) {
            case storeStep::Duplicate:
            case storeStep::NotRead:
                return;
            case storeStep::IndexUnwritable:
                fail(photo, timePointDir, QStringLiteral("the time point's index cannot be written"));
                return;
            case storeStep::Undecoded: {
                // Said once for the whole run by the caller, with the others.
                const pictureFault fault =
                    ready.picture.fault == pictureFault::None ? pictureFault::Damaged : ready.picture.fault;
                fail(photo, timePointDir, QString::fromLatin1(pictureFaultTexts(fault).en), false, fault);
                return;
            }
            case storeStep::NoFolder:
                fail(photo, timePointDir, QStringLiteral("the photo folder cannot be made"));
                return;
            case storeStep::IndexFailed:
                zoo.indexWritable = false;
                m_result.unwrittenIndexes.push_back(timePointDir);
                fail(photo, timePointDir, QStringLiteral("the time point's index cannot be written"));
                return;
            case storeStep::CopyFailed:
                // No notice per photo: a full disk fails every photo after it, and the caller tells once.
                fail(photo, timePointDir, step.error);
                return;
            case storeStep::Stored:
                break;
            }
            zoo.list = step.list;
            photo.file_name = step.copy;
            m_result.stored.push_back(step.copy);
            if (m_stored)
                m_stored(group, photo, ready.thumbnail, context);
        },
        0, &context);
    return taken == count;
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
