/*
 * Keeps one slide decoded ahead of its showing. prepare reads the file on the calling thread and
 * hands the bytes to a one-picture job; take collects the image and empties the holder. Path,
 * size, modification time and byte count are kept beside the job and decide whether its image
 * still counts.
 */
#include "slideshow/preparedslide.h"

#include "shell/picturebounds.h"
#include "shell/pixelpool.h"
#include "slideshow/slideimage.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <utility>

preparedSlide::preparedSlide() = default;

preparedSlide::~preparedSlide() = default;

void preparedSlide::clear()
{
    // m_size and m_stamp may keep old values, because holds() is tested before they are compared.
    m_jobs.reset();
    m_path.clear();
    m_bytes = -1;
}

bool preparedSlide::holdsCurrent(const QString &path, const QSize &size) const
{
    if (!holds() || path != m_path || size != m_size)
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.lastModified().toMSecsSinceEpoch() == m_stamp && info.size() == m_bytes;
}

void preparedSlide::prepare(const QString &path, const QSize &size)
{
    // Asking again for the same unchanged slide keeps the running decode instead of restarting it.
    if (holdsCurrent(path, size))
        return;
    clear();
    if (path.isEmpty() || size.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QFileInfo info(file);
    // A file far larger than its picture is left to the viewer's own decode from the file.
    QByteArray bytes = readPictureBytes(&file);
    if (bytes.isEmpty())
        return;
    m_path = path;
    m_size = size;
    m_stamp = info.lastModified().toMSecsSinceEpoch();
    m_bytes = info.size();
    // The work holds its own bytes and size and uses no member of this object, so it can run on
    // another thread.
    m_jobs = std::make_unique<PixelPool::PictureJobs>(1, [bytes = std::move(bytes), size](int) -> PixelPool::PictureJobs::work {
        return [bytes, size]() mutable {
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            return loadFittedSlideImage(&device, size.width(), size.height(), 1);
        };
    });
    m_jobs->start();
}

bool preparedSlide::preparing(const QString &path, const QSize &size) const
{
    return holds() && path == m_path && size == m_size;
}

bool preparedSlide::ready(const QString &path, const QSize &size) const
{
    return preparing(path, size) && m_jobs->ready(0);
}

QImage preparedSlide::take(const QString &path, const QSize &size)
{
    if (!holds() || path != m_path || size != m_size)
        return QImage();
    // The file is checked again because it may have been rewritten since prepare.
    const bool current = holdsCurrent(path, size);
    const QImage image = current ? m_jobs->take(0) : QImage();
    clear();
    return image;
}
