// The slide icons of a loading slide page, read and decoded on Qt's thread pool a few slides ahead of the one
// the page takes; the rows, their progress steps and the pixmaps stay on the GUI thread in the slides' order.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace PixelPool {
class PictureJobs;
}

class slideIconJobs
{
public:
    // Icons of size for paths, as loadFittedSlideImage(path, size, centred) gives them. Each file is read by the
    // pool thread that decodes it: the reads of many slides go on side by side, none on the calling thread.
    slideIconJobs(std::vector<QString> paths, const QSize &size);
    ~slideIconJobs();
    slideIconJobs(const slideIconJobs &) = delete;
    slideIconJobs &operator=(const slideIconJobs &) = delete;

    // The icon of path at size when it is one of the coming slides (slides before it are dropped); null when
    // it is none of them, or its file cannot be read or holds no picture within bounds. idle runs every few
    // milliseconds while the icon is awaited.
    QImage take(const QString &path, const QSize &size, const std::function<void()> &idle = {});

private:
    std::vector<QString> m_paths;
    QSize m_size;
    size_t m_next = 0;
    std::unique_ptr<PixelPool::PictureJobs> m_jobs;
};
