// One slide picture fitted to the full-screen viewer, prepared before it is shown: decoded on the pixel pool.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace PixelPool {
class PictureJobs;
}

class preparedSlide
{
public:
    preparedSlide();
    ~preparedSlide();
    preparedSlide(const preparedSlide &) = delete;
    preparedSlide &operator=(const preparedSlide &) = delete;

    // Starts preparing loadFittedSlideImage(path, size, centred); the file is read now, on the calling thread.
    // Drops an earlier preparation.
    void prepare(const QString &path, const QSize &size);
    // The prepared picture when it was prepared for path at size and the file has not changed since (a decode
    // still running is waited for), which uses it up; null otherwise. A preparation of another path or size is
    // kept, one of a changed file dropped.
    QImage take(const QString &path, const QSize &size);
    // True while a preparation waits to be taken; preparing says for path at size.
    bool holds() const { return m_jobs != nullptr; }
    bool preparing(const QString &path, const QSize &size) const;
    // True when the preparation for path at size is done: take() gives it without waiting.
    bool ready(const QString &path, const QSize &size) const;
    void clear();

private:
    bool holdsCurrent(const QString &path, const QSize &size) const;

    QString m_path;
    QSize m_size;
    qint64 m_stamp = 0;
    qint64 m_bytes = -1;
    std::unique_ptr<PixelPool::PictureJobs> m_jobs;
};
