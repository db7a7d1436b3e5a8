#include "slideshow/slideiconjobs.h"

#include "shell/picturebounds.h"
#include "shell/pixelpool.h"
#include "slideshow/slideimage.h"

#include <QBuffer>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

// What the workers and the page share. A worker takes the next slide while it lies within the window, decodes
// it without the lock and stores the icon; it ends when the window is full or the slides are done, so that no
// pool thread ever waits for the page (the page may itself wait for another pool job meanwhile). take() starts
// workers again as the window moves on.
struct slideIconJobs::shared
{
    shared(std::vector<QString> p, const QSize &s, int w, int threads)
        : paths(std::move(p)), size(s), window(w), maxWorkers(threads), icons(paths.size()), done(paths.size(), false)
    {
    }

    class worker : public QRunnable
    {
    public:
        explicit worker(std::shared_ptr<shared> s) : m_shared(std::move(s)) { setAutoDelete(true); }
        void run() override { m_shared->work(this); }

    private:
        std::shared_ptr<shared> m_shared;
    };

    // Starts workers while slides lie within the window and fewer workers run than the pool has threads.
    // Lock held.
    void pump(const std::shared_ptr<shared> &self)
    {
        int startable = std::min(int(paths.size()), taken + window) - next;
        for (; !stopped && startable > 0 && running < maxWorkers; --startable) {
            ++running;
            auto *w = new worker(self);
            queued.push_back(w);
            QThreadPool::globalInstance()->start(w);
        }
    }

    void work(QRunnable *self)
    {
        QMutexLocker lock(&mutex);
        queued.erase(std::remove(queued.begin(), queued.end(), self), queued.end());
        while (!stopped && next < int(paths.size()) && next < taken + window) {
            const int i = next++;
            lock.unlock();
            QImage icon = PixelPool::runCaught<QImage>([this, i]() { return decode(paths[size_t(i)], size); });
            lock.relock();
            icons[size_t(i)] = std::move(icon);
            done[size_t(i)] = true;
            changed.wakeAll();
        }
        --running;
        changed.wakeAll();
    }

    static QImage decode(const QString &path, const QSize &size)
    {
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
    }

    const std::vector<QString> paths;
    const QSize size;
    const int window;
    const int maxWorkers;

    QMutex mutex;
    QWaitCondition changed;
    std::vector<QImage> icons;
    std::vector<bool> done;
    int next = 0;       // the next slide a worker takes
    int taken = 0;      // slides before it are taken or dropped by the page
    int running = 0;    // workers started and not ended
    bool stopped = false;
    std::vector<QRunnable *> queued;   // workers started that have not begun to run
};

slideIconJobs::slideIconJobs(std::vector<QString> paths, const QSize &size, int ahead)
{
    if (paths.empty() || size.isEmpty())
        return;
    const int threads = PixelPool::threadCount();
    // Icons are small (270 x 162 takes 170 kB): six a thread, at least eight, keep the pool busy while the page
    // paints itself and its dialog (tens of milliseconds at the first turn); with two a thread the pool stood
    // idle through it.
    const int window = ahead > 0 ? std::max(2, ahead) : std::max(8, 6 * threads);
    m_shared = std::make_shared<shared>(std::move(paths), size, window, threads);
    QMutexLocker lock(&m_shared->mutex);
    m_shared->pump(m_shared);
}

slideIconJobs::~slideIconJobs()
{
    if (!m_shared)
        return;
    QMutexLocker lock(&m_shared->mutex);
    m_shared->stopped = true;
    // Workers still queued are taken off the pool's queue (a worker the pool has just picked waits for this lock,
    // then sees the stop); only those decoding are waited for, each finishing its icon.
    for (QRunnable *w : m_shared->queued) {
        if (QThreadPool::globalInstance()->tryTake(w)) {
            delete w;
            --m_shared->running;
        }
    }
    m_shared->queued.clear();
    while (m_shared->running > 0)
        m_shared->changed.wait(&m_shared->mutex);
}

QImage slideIconJobs::take(const QString &path, const QSize &size, const std::function<void()> &idle)
{
    if (!m_shared || size != m_shared->size)
        return QImage();
    const std::vector<QString> &paths = m_shared->paths;
    const auto it = std::find(paths.begin() + std::ptrdiff_t(m_next), paths.end(), path);
    if (it == paths.end())
        return QImage();
    const int index = int(it - paths.begin());
    m_next = size_t(index) + 1;

    QMutexLocker lock(&m_shared->mutex);
    // Slides skipped are dropped: their icons go, and none not begun is decoded.
    for (int k = m_shared->taken; k < index; ++k)
        m_shared->icons[size_t(k)] = QImage();
    m_shared->next = std::max(m_shared->next, index);
    m_shared->taken = index + 1;
    m_shared->pump(m_shared);
    while (!m_shared->done[size_t(index)]) {
        if (!idle) {
            m_shared->changed.wait(&m_shared->mutex);
        } else if (!m_shared->changed.wait(&m_shared->mutex, 10)) {
            lock.unlock();
            idle();
            lock.relock();
        }
    }
    return std::move(m_shared->icons[size_t(index)]);
}
