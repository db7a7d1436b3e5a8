// The slide icons of a loading slide page, decoded on Qt's thread pool a few slides ahead of the rows the views
// insert; the rows, their progress steps and the pixmaps stay on the GUI thread in the slides' order.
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
    // Icons of size for paths, as loadFittedSlideImage(path, size, centred) gives them. Each file is read on
    // the calling thread when its decode starts, in parts with idle (when given) run between them.
    slideIconJobs(std::vector<QString> paths, const QSize &size, std::function<void()> idle = {});
    ~slideIconJobs();
    slideIconJobs(const slideIconJobs &) = delete;
    slideIconJobs &operator=(const slideIconJobs &) = delete;

    // The icon of path at size when it is one of the coming slides (slides before it are dropped); null
    // otherwise, and then the caller decodes it. idle runs every few milliseconds while the icon is awaited.
    QImage take(const QString &path, const QSize &size, const std::function<void()> &idle = {});

private:
    std::vector<QString> m_paths;
    QSize m_size;
    std::function<void()> m_idle;
    size_t m_next = 0;
    std::unique_ptr<PixelPool::PictureJobs> m_jobs;
};
