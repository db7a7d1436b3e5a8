#include "photos/sorting/cellpicturecache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include <list>

namespace {

struct entry
{
    QString path;
    qint64 stamp = 0;
    qint64 fileSize = 0;
    QImage image;
};

std::list<entry> &entries()
{
    static std::list<entry> list;   // most recently used first
    return list;
}

qint64 &budgetBytes()
{
    static qint64 bytes = 160ll * 1024 * 1024;
    return bytes;
}

void trim()
{
    auto &list = entries();
    qint64 used = 0;
    for (auto it = list.begin(); it != list.end();) {
        used += it->image.sizeInBytes();
        if (it != list.begin() && used > budgetBytes()) {
            used -= it->image.sizeInBytes();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

QImage cellPictureCache::picture(const QString &path)
{
    if (path.isEmpty())
        return QImage();
    const QFileInfo info(path);
    if (!info.isFile()) {
        forget(path);
        return QImage();
    }
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch();
    const qint64 fileSize = info.size();
    auto &list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->path != path)
            continue;
        if (it->stamp == stamp && it->fileSize == fileSize) {
            list.splice(list.begin(), list, it);
            return list.front().image;
        }
        list.erase(it);
        break;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    list.push_front(entry{path, stamp, fileSize, image});
    trim();
    return image;
}

void cellPictureCache::forget(const QString &path)
{
    auto &list = entries();
    if (path.isEmpty()) {
        list.clear();
        return;
    }
    list.remove_if([&path](const entry &e) { return e.path == path; });
}

void cellPictureCache::setBudget(qint64 bytes)
{
    budgetBytes() = bytes < 0 ? 0 : bytes;
    trim();
}

qint64 cellPictureCache::budget()
{
    return budgetBytes();
}
