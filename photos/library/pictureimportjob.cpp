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
#include "shell/stagedfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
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
};

// A photo handed to the disk lane: what its checks need, and what the pool made of it.
struct batchPhoto
{
    int index = 0;   // in the group's file_list
    QString srcName;
    QString srcTime;
    prepared ready;
};

// A group's index as its import found it and as it writes it, with the checks and the disk step of a batch of
// photos. Owned by the disk lane while a batch is on it.
class groupStore
{
public:
    groupStore(const QString &zooDir, const QJsonArray &stored) : m_list(stored), m_zooDir(zooDir), m_stored(stored)
    {
    }

    // An entry whose file is gone holds no photo: the photo may be imported again. Looks at the disk.
    bool isDuplicate(const QString &srcName, const QString &srcTime) const
    {
        return std::any_of(m_stored.begin(), m_stored.end(), [&](const QJsonValue &v) {
            const QJsonObject e = v.toObject();
            return e.value(QStringLiteral("src_file_name")).toString() == srcName
                && e.value(QStringLiteral("src_file_datetime")).toString() == srcTime && zooEntryHasFile(m_zooDir, v);
        });
    }

    // The disk step of photos, in their order as the checks of one thread make it: each is decided again
    // (copies written before it may have brought an entry's file back), its folder made and the next free
    // number not taken by the photos before it given to it. Then one index naming every copy of the batch
    // and the copies are staged, their data synced in one wait, and the index renamed into place before the
    // copies are, in photo order: an interruption leaves entries without files, which list nothing and give
    // way when their number is taken again, never a photo no index names. The entry of a copy that cannot be
    // written is taken out of the index again (best effort: an entry without its file is harmless).
    std::vector<storeStep> store(const std::vector<batchPhoto> &photos)
    {
        std::vector<storeStep> steps(photos.size());
        QJsonArray next = m_list;
        std::vector<size_t> storing;
        int first = 0;
        for (size_t k = 0; k < photos.size(); ++k) {
            const batchPhoto &photo = photos[k];
            storeStep &step = steps[k];
            step.outcome = storeStep::Duplicate;
            if (isDuplicate(photo.srcName, photo.srcTime))
                continue;
            step.outcome = storeStep::IndexUnwritable;
            if (!m_indexWritable)
                continue;
            step.outcome = storeStep::NotRead;
            if (!photo.ready.made)
                continue;
            step.outcome = storeStep::Undecoded;
            if (!photo.ready.picture.decoded)
                continue;
            step.outcome = storeStep::NoFolder;
            if (!makePath(m_zooDir))
                continue;
            int number = 0;
            step.copy = nextFreePicturePath(m_zooDir, first, &number);
            first = number + 1;
            removeZooEntries(next, fileNameOf(step.copy));
            next.append(zooEntry(fileNameOf(step.copy), photo.srcName, photo.srcTime));
            step.outcome = storeStep::CopyFailed;
            storing.push_back(k);
        }
        if (storing.empty())
            return steps;

        stagedFile index;
        if (!index.stage(zooIndexPath(m_zooDir), zooIndexBytes(importIndex(next)))) {
            indexFailed(steps, storing);
            return steps;
        }
        std::vector<std::unique_ptr<stagedFile>> copies;
        std::vector<stagedFile *> synced{&index};
        for (size_t k : storing) {
            storeStep &step = steps[k];
            const QByteArray &jpeg = photos[k].ready.picture.jpeg;
            auto copy = std::make_unique<stagedFile>();
            step.error.clear();
            if (copy->stage(step.copy, jpeg, &step.error)) {
                copy->startWriteback();
                synced.push_back(copy.get());
            } else {
                step.error = stagedFile::causeOf(step.error, step.copy);
            }
            copies.push_back(std::move(copy));
        }
        stagedFile::syncTogether(synced);
        if (!index.commit()) {
            // The copies staged go with their stagedFile.
            indexFailed(steps, storing);
            return steps;
        }
        bool allWritten = true;
        for (size_t c = 0; c < storing.size(); ++c) {
            storeStep &step = steps[storing[c]];
            stagedFile &copy = *copies[c];
            if (copy.isStaged()) {
                if (copy.commit(&step.error))
                    step.outcome = storeStep::Stored;
                else
                    step.error = stagedFile::causeOf(step.error, step.copy);
            }
            if (step.outcome != storeStep::Stored) {
                removeZooEntries(next, fileNameOf(step.copy));
                allWritten = false;
            }
        }
        if (!allWritten)
            writeZooIndex(m_zooDir, importIndex(next));
        m_list = next;
        return steps;
    }

private:
    // Every photo about to be stored fails with the index: the first says the write failed, the others that
    // the index cannot be written; no later photo of the group is stored.
    void indexFailed(std::vector<storeStep> &steps, const std::vector<size_t> &storing)
    {
        qWarning("image.zoo could not be written in %s", qPrintable(m_zooDir));
        m_indexWritable = false;
        for (size_t k : storing) {
            steps[k].outcome = k == storing.front() ? storeStep::IndexFailed : storeStep::IndexUnwritable;
            steps[k].copy.clear();
        }
    }

    QJsonArray m_list;            // the index as written
    bool m_indexWritable = true;  // false once a write of the index failed
    QString m_zooDir;
    QJsonArray m_stored;          // the index as the group started
};

// Photos, and bytes of their encoded copies, held for the disk lane at most while a batch is on it: beyond
// either the calling thread waits for the lane before taking more, so that a slow disk holds a few megabytes
// of copies back, not the pool's whole output.
constexpr size_t kBatchLimit = 16;
constexpr qint64 kBatchBytes = 8ll * 1024 * 1024;

// The text a photo's failed step is told with; Undecoded and the outcomes that store or skip have none.
QString failureReason(const storeStep &step)
{
    switch (step.outcome) {
    case storeStep::IndexUnwritable:
    case storeStep::IndexFailed:
        return QStringLiteral("the time point's index cannot be written");
    case storeStep::NoFolder:
        return QStringLiteral("the photo folder cannot be made");
    case storeStep::CopyFailed:
        return step.error;
    case storeStep::Duplicate:
    case storeStep::NotRead:
    case storeStep::Undecoded:
    case storeStep::Stored:
        break;
    }
    return QString();
}

// A group's photos on their way to the disk lane, in batches: those prepared while the batch before was
// written go together, so that a slow disk costs one sync a batch rather than two a photo, and the pool goes
// on meanwhile. Outcomes are handed to apply in photo order once their batch is in.
class batchedStore
{
public:
    using Apply = std::function<void(batchPhoto &photo, const storeStep &step)>;

    batchedStore(jobContext &context, groupStore &zoo, const image_time_info &group,
                 const pictureImportJob::Thumbnailer &thumbnailer, Apply apply)
        : m_context(context), m_zoo(zoo), m_group(group), m_thumbnailer(thumbnailer), m_apply(std::move(apply))
    {
    }
    batchedStore(const batchedStore &) = delete;
    batchedStore &operator=(const batchedStore &) = delete;
    // The lane holds the batch and the store: a batch still on it is waited for.
    ~batchedStore()
    {
        if (m_written.valid())
            m_written.wait();
    }

    // Photo index prepared by the pool: it waits for the next batch. The batch on the lane is taken first
    // when it is in, or when too much waits for it.
    void add(int index, prepared &&ready)
    {
        const image_file_info &photo = m_group.file_list[size_t(index)];
        m_pendingBytes += ready.picture.jpeg.size();
        m_pending.push_back({index, photo.src_file_name, photo.src_file_datetime, std::move(ready)});
        if (m_written.valid()
            && (m_pending.size() >= kBatchLimit || m_pendingBytes >= kBatchBytes
                || m_written.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
            finish();
        if (!m_written.valid())
            post();
    }

    // Takes what is on the lane, then writes what waits for it unless the stop came. True when nothing was
    // left unwritten.
    bool drain()
    {
        finish();
        post();
        finish();
        return m_pending.empty();
    }

private:
    void post()
    {
        if (m_pending.empty() || m_context.stopRequested())
            return;
        m_onLane = std::move(m_pending);
        m_pending.clear();
        m_pendingBytes = 0;
        m_written = m_context.startOnDisk<std::vector<storeStep>>(
            [zoo = &m_zoo, batch = &m_onLane]() { return zoo->store(*batch); });
    }

    // Takes the batch's outcomes in photo order.
    void finish()
    {
        if (!m_written.valid())
            return;
        std::vector<storeStep> steps = m_context.await(m_written);
        std::vector<batchPhoto> batch = std::move(m_onLane);
        m_onLane.clear();
        steps.resize(batch.size());   // a step that threw: its photos' copies not written
        for (size_t k = 0; k < batch.size(); ++k) {
            if (steps[k].outcome == storeStep::NotRead && !storeAgain(batch[k], steps[k]))
                continue;   // stopped meanwhile
            m_apply(batch[k], steps[k]);
        }
    }

    // A photo known as the group started whose entry's file is gone since: read and stored now, in its place.
    // False when the stop came before it was read.
    bool storeAgain(batchPhoto &item, storeStep &step)
    {
        item.ready = prepared();
        PixelPool::runInOrder<prepared>(
            1, [this, &item](int) -> std::function<prepared()> {
                return [source = m_group.file_list[size_t(item.index)].file_name, &thumbnailer = m_thumbnailer]() {
                    return makeStorable(source, thumbnailer);
                };
            },
            [&item](int, prepared &&made) { item.ready = std::move(made); }, 1, &m_context);
        if (!item.ready.made)
            return false;
        const std::vector<batchPhoto> one{item};
        std::vector<storeStep> again =
            m_context.onDisk<std::vector<storeStep>>([zoo = &m_zoo, &one]() { return zoo->store(one); });
        step = again.empty() ? storeStep() : again.front();
        return true;
    }

    jobContext &m_context;
    groupStore &m_zoo;
    const image_time_info &m_group;
    const pictureImportJob::Thumbnailer &m_thumbnailer;
    Apply m_apply;
    std::vector<batchPhoto> m_pending;   // prepared, not yet on the lane
    qint64 m_pendingBytes = 0;
    std::vector<batchPhoto> m_onLane;    // the batch on the lane; nothing else touches it or the store meanwhile
    std::future<std::vector<storeStep>> m_written;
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
            flags.push_back(zoo.isDuplicate(photo.src_file_name, photo.src_file_datetime) ? 1 : 0);
        return flags;
    });

    batchedStore batches(context, zoo, group, thumbnailer, [&](batchPhoto &item, const storeStep &step) {
        image_file_info &photo = group.file_list[size_t(item.index)];
        if (step.outcome == storeStep::Stored) {
            photo.file_name = step.copy;
            m_result.stored.push_back(step.copy);
            if (m_stored)
                m_stored(group, photo, item.ready.thumbnail, context);
            return;
        }
        if (step.outcome == storeStep::IndexFailed)
            m_result.unwrittenIndexes.push_back(timePointDir);
        if (step.outcome == storeStep::Undecoded) {
            // Said once for the whole run by the caller, with the others.
            const pictureFault fault =
                item.ready.picture.fault == pictureFault::None ? pictureFault::Damaged : item.ready.picture.fault;
            fail(photo, timePointDir, QString::fromLatin1(pictureFaultTexts(fault).en), false, fault);
            return;
        }
        // No notice per photo for a copy not written: a full disk fails every photo after it, and the caller
        // tells once.
        const QString reason = failureReason(step);
        if (!reason.isEmpty())
            fail(photo, timePointDir, reason);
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
            batches.add(i, std::move(ready));
        },
        0, &context);
    // What is still on the lane is taken; what waits for it goes too, unless the stop came.
    return batches.drain() && taken == count;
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
    stagedFile file;
    QString cause;
    if (file.stage(target, jpeg, &cause) && file.commit(&cause))
        return true;
    if (error)
        *error = stagedFile::causeOf(cause, target);
    return false;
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

bool rotatePictureFile(const QString &path, int degrees, QString *cause)
{
    const auto failed = [cause](const QString &why) {
        if (cause)
            *cause = why;
        return false;
    };
    // A photo cut short or damaged stays as it is: its turned copy would hold the missing part as made-up pixels
    // in a file that reads whole. readPictureFile keeps to the picture bounds and says why it gives no bytes.
    pictureFault fault = pictureFault::None;
    QByteArray bytes = readPictureFile(path, {}, &fault);
    if (fault == pictureFault::None)
        fault = pictureDataFault(bytes);
    if (fault != pictureFault::None)
        return failed(pictureFaultShown(fault));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    device.close();
    bytes.clear();
    if (picture.isNull())
        return failed(pictureFaultShown(pictureFault::Damaged));
    QTransform transform;
    transform.rotate(degrees);
    QString error;
    return pictureImportJob::saveStorableImage(picture.transformed(transform, Qt::SmoothTransformation), path,
                                               &error)
        || failed(error);
}
