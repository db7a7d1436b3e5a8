#include "slideshow/slideiconjobs.h"

#include "shell/picturebounds.h"
#include "shell/pixelpool.h"
#include "slideshow/slideimage.h"

#include <QBuffer>

#include <algorithm>
#include <utility>

slideIconJobs::slideIconJobs(std::vector<QString> paths, const QSize &size)
    : m_paths(std::move(paths))
    , m_size(size)
{
    if (m_paths.empty() || size.isEmpty())
        return;
    // Icons are small: two per thread keep the pool busy while the GUI thread takes the ones before them.
    m_jobs = std::make_unique<PixelPool::PictureJobs>(int(m_paths.size()), [this](int i) -> PixelPool::PictureJobs::work {
        return [path = m_paths[size_t(i)], size = m_size]() {
            QByteArray bytes = pictureReadShelf::read(path);
            if (bytes.isEmpty())
                return QImage();
            QImage icon;
            {
                QBuffer device(&bytes);
                device.open(QIODevice::ReadOnly);
                icon = loadFittedSlideImage(&device, size.width(), size.height(), 1);
            }
            pictureReadShelf::giveBack(std::move(bytes));
            return icon;
        };
    }, 2 * PixelPool::threadCount());
    m_jobs->start();
}

slideIconJobs::~slideIconJobs() = default;

QImage slideIconJobs::take(const QString &path, const QSize &size, const std::function<void()> &idle)
{
    if (!m_jobs || size != m_size)
        return QImage();
    const auto it = std::find(m_paths.begin() + std::ptrdiff_t(m_next), m_paths.end(), path);
    if (it == m_paths.end())
        return QImage();
    const int index = int(it - m_paths.begin());
    m_next = size_t(index) + 1;
    return m_jobs->take(index, idle);
}
