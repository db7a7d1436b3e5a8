#include "photos/library/pictureimportjob.h"

#include "photos/library/imagelibindex.h"
#include "photos/library/storablepicture.h"
#include "shell/coremessages.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

void showSaveFailure()
{
    coreMessages()->showLangMessageStd("保存为jpeg图片失败", "Image save to jpeg failed!");
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void collectPictureGroups(const QString &libDir, const QString &srcDir, std::vector<image_time_info> &out)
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
    }
    std::stable_sort(out.begin() + long(first), out.end(), [](const image_time_info &a, const image_time_info &b) {
        return compareDate(b.dir_name, a.dir_name, true);
    });
}

pictureImportJob::pictureImportJob(QString libDir, std::vector<image_time_info> groups)
    : m_libDir(std::move(libDir)), m_groups(std::move(groups))
{
}

void pictureImportJob::report(int value)
{
    if (value == m_lastValue)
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
    int done = 0;
    for (image_time_info &group : m_groups) {
        importGroup(group, done + 2);
        done += int(group.file_list.size());
    }
    report(m_maximum);
    return true;
}

void pictureImportJob::importGroup(image_time_info &group, int firstValue)
{
    const QString zooDir = joinPath3(m_libDir, group.dir_name, QStringLiteral("image_zoo"));
    QJsonObject index;
    const ZooIndexState state = readZooIndex(zooDir, index);
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable) {
        // Rewriting it would drop the photos it lists.
        showZooIndexFailure(state);
        return;
    }
    const QJsonArray stored = index.value(QStringLiteral("img_list")).toArray();
    QJsonArray list = stored;
    // An entry whose file is gone holds no photo: the photo may be imported again.
    auto isDuplicate = [&stored, &zooDir](const image_file_info &photo) {
        return std::any_of(stored.begin(), stored.end(), [&photo, &zooDir](const QJsonValue &v) {
            const QJsonObject e = v.toObject();
            return e.value(QStringLiteral("src_file_name")).toString() == photo.src_file_name
                && e.value(QStringLiteral("src_file_datetime")).toString() == photo.src_file_datetime
                && zooEntryHasFile(zooDir, v);
        });
    };
    // Sources are read and the copies written here in file order; decoding and encoding run on the pixel pool.
    struct prepared
    {
        bool made = false;
        storablePicture::Result picture;
    };
    PixelPool::runInOrder<prepared>(
        int(group.file_list.size()),
        [&group, &isDuplicate](int i) -> std::function<prepared()> {
            const image_file_info &photo = group.file_list[size_t(i)];
            if (isDuplicate(photo))
                return []() { return prepared(); };
            const QByteArray bytes = readFileBytes(photo.file_name);
            return [bytes]() { return prepared{true, storablePicture::fromFileBytes(bytes)}; };
        },
        [&](int i, prepared &&ready) {
            report(firstValue + i);
            image_file_info &photo = group.file_list[size_t(i)];
            // Decided again in order: copies written before this one may have brought an entry's file back.
            if (isDuplicate(photo))
                return;
            if (!ready.made)
                ready.picture = storablePicture::fromFileBytes(readFileBytes(photo.file_name));
            const QString copy = storeEncoded(ready.picture, zooDir);
            if (copy.isEmpty() || !pathExists(copy))
                return;
            removeZooEntries(list, fileNameOf(copy));
            list.append(zooEntry(fileNameOf(copy), photo.src_file_name, photo.src_file_datetime));
            photo.file_name = copy;
            if (m_stored)
                m_stored(group, photo);
        });
    QJsonObject rewritten;
    rewritten.insert(QStringLiteral("img_list"), list);
    rewritten.insert(QStringLiteral("version"), 1);
    writeZooIndex(zooDir, rewritten);
}

QImage pictureImportJob::readStorableImage(const QString &srcPath)
{
    return storablePicture::decode(readFileBytes(srcPath));
}

QString pictureImportJob::storePicture(const QString &srcPath, const QString &zooDir)
{
    return storeEncoded(storablePicture::fromFileBytes(readFileBytes(srcPath)), zooDir);
}

QString pictureImportJob::storeEncoded(const storablePicture::Result &picture, const QString &zooDir)
{
    if (!picture.decoded) {
        showSaveFailure();
        return QString();
    }
    if (!makePath(zooDir))
        return QString();
    const QString target = nextFreePicturePath(zooDir);
    QSaveFile file(target);
    bool saved = !picture.jpeg.isEmpty() && file.open(QIODevice::WriteOnly);
    saved = saved && file.write(picture.jpeg) == picture.jpeg.size();
    saved = saved && file.commit();
    if (!saved) {
        file.cancelWriting();
        showSaveFailure();
        return QString();
    }
    return target;
}

bool rotatePictureFile(const QString &path, int degrees)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    QTransform transform;
    transform.rotate(degrees);
    const QImage turned = picture.transformed(transform, Qt::SmoothTransformation);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpg");
    if (!writer.write(turned)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
