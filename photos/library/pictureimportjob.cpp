#include "photos/library/pictureimportjob.h"

#include "photos/library/imagelibindex.h"
#include "shell/coremessages.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"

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

constexpr int kLargestSide = 2000;

void showSaveFailure(const QString &file)
{
    coreMessages()->showLangMessageArg(QStringLiteral("保存为jpeg图片失败: %1"),
                                       QStringLiteral("Image save to jpeg failed: %1"), toNativePath(file));
}

QJsonObject importIndex(const QJsonArray &list)
{
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    index.insert(QStringLiteral("version"), 1);
    return index;
}

// A copy the JPEG writer stores faithfully: gray stays gray, everything else becomes opaque RGB.
QImage storableFormat(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return flat;
    }
    if (image.format() == QImage::Format_Indexed8 && image.isGrayscale())
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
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

void pictureImportJob::fail(const image_file_info &photo, const QString &reason)
{
    qWarning("photo %s not imported: %s", qPrintable(photo.file_name), qPrintable(reason));
    m_result.failed.push_back({photo.file_name, reason});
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
            fail(photo, QStringLiteral("the time point's index cannot be read"));
        return;
    }
    const QJsonArray stored = index.value(QStringLiteral("img_list")).toArray();
    QJsonArray list = stored;
    bool indexWritable = true;
    for (size_t i = 0; i < group.file_list.size(); ++i) {
        report(firstValue + int(i));
        image_file_info &photo = group.file_list[i];
        // An entry whose file is gone holds no photo: the photo may be imported again.
        const bool duplicate = std::any_of(stored.begin(), stored.end(), [&photo, &zooDir](const QJsonValue &v) {
            const QJsonObject e = v.toObject();
            return e.value(QStringLiteral("src_file_name")).toString() == photo.src_file_name
                && e.value(QStringLiteral("src_file_datetime")).toString() == photo.src_file_datetime
                && zooEntryHasFile(zooDir, v);
        });
        if (duplicate)
            continue;
        if (!indexWritable) {
            fail(photo, QStringLiteral("the time point's index cannot be written"));
            continue;
        }
        const QImage image = readStorableImage(photo.file_name);
        if (image.isNull()) {
            showSaveFailure(photo.file_name);
            fail(photo, QStringLiteral("not a readable picture"));
            continue;
        }
        if (!makePath(zooDir)) {
            fail(photo, QStringLiteral("the photo folder cannot be made"));
            continue;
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
            fail(photo, QStringLiteral("the time point's index cannot be written"));
            continue;
        }
        QString error;
        if (!saveStorableImage(image, copy, &error)) {
            showSaveFailure(photo.file_name + QStringLiteral(" -> ") + copy + QStringLiteral(" (") + error
                            + QLatin1Char(')'));
            fail(photo, error);
            // Best effort: an entry left without its file is harmless.
            writeZooIndex(zooDir, importIndex(list));
            continue;
        }
        list = next;
        photo.file_name = copy;
        m_result.stored.push_back(copy);
        if (m_stored)
            m_stored(group, photo);
    }
}

QImage pictureImportJob::readStorableImage(const QString &srcPath)
{
    QImageReader reader(srcPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? raw.transposed() : raw;
    if (raw.isValid() && (upright.width() > kLargestSide || upright.height() > kLargestSide)) {
        const int width = std::max(1, upright.width() / 2);
        const int height = std::max(1, int(std::lround(double(upright.height()) * width / upright.width())));
        // Asking the decoder for the reduced size lets libjpeg scale while decoding.
        reader.setScaledSize(turned ? QSize(height, width) : QSize(width, height));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    return storableFormat(image);
}

bool pictureImportJob::saveStorableImage(const QImage &image, const QString &target, QString *error)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "jpg");
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    // commit() does not report a short write of the buffered tail; flush() does.
    if (!file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QString pictureImportJob::storePicture(const QString &srcPath, const QString &zooDir)
{
    const QImage image = readStorableImage(srcPath);
    if (image.isNull()) {
        showSaveFailure(srcPath);
        return QString();
    }
    if (!makePath(zooDir))
        return QString();
    const QString target = nextFreePicturePath(zooDir);
    QString error;
    if (!saveStorableImage(image, target, &error)) {
        showSaveFailure(srcPath + QStringLiteral(" -> ") + target + QStringLiteral(" (") + error + QLatin1Char(')'));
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
    if (!writer.write(turned) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
