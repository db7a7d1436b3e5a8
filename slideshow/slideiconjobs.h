// The slide icons of a loading slide page, read and decoded on Qt's thread pool a few slides ahead of the one
// the page takes; the rows, their progress steps and the pixmaps stay on the GUI thread in the slides' order.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class slideIconJobs
{
public:
    // Icons of size for paths, as loadFittedSlideImage(path, size, centred) gives them. Each file is read by the
    // pool thread that decodes it. As many workers as the pixel pool has threads (PixelPool::threadCount())
    // go through the slides in order, at most ahead slides beyond the last one taken (0: six a thread, at least
    // eight): with one thread one icon is decoded at a time, the next ones while the page takes the one before.
    slideIconJobs(std::vector<QString> paths, const QSize &size, int ahead = 0);
    // Icons not started are never decoded; this waits only for those being decoded.
    ~slideIconJobs();
    slideIconJobs(const slideIconJobs &) = delete;
    slideIconJobs &operator=(const slideIconJobs &) = delete;

    // The icon of path at size when it is one of the coming slides (slides before it are dropped); null when
    // it is none of them, or its file cannot be read or holds no picture within bounds. idle runs every few
    // milliseconds while the icon is awaited.
    QImage take(const QString &path, const QSize &size, const std::function<void()> &idle = {});

private:
    struct shared;
    std::shared_ptr<shared> m_shared;
    size_t m_next = 0;
};
