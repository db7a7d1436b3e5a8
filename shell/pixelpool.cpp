#include "shell/pixelpool.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

std::atomic<int> g_threads{0};

int environmentThreads()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VEXILO_PIXEL_THREADS", &ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

namespace PixelPool {

int threadCount()
{
    const int set = g_threads.load();
    if (set > 0)
        return set;
    static const int fromEnvironment = environmentThreads();
    if (fromEnvironment > 0)
        return fromEnvironment;
    return std::max(1, QThread::idealThreadCount());
}

void setThreadCount(int count)
{
    g_threads.store(count > 0 ? count : 0);
    // Work for more threads than the pool holds would only queue.
    if (QThreadPool::globalInstance()->maxThreadCount() < threadCount())
        QThreadPool::globalInstance()->setMaxThreadCount(threadCount());
}

int inFlight(int perThread)
{
    return std::max(1, perThread) * threadCount();
}

struct PictureJobs::slot
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    bool pooled = false;
    work deferred;   // one-thread setting: run when taken
    QImage image;
};

PictureJobs::PictureJobs(int count, std::function<work(int)> prepare, int ahead)
    : m_count(std::max(0, count))
    , m_ahead(std::max(1, ahead > 0 ? ahead : threadCount()))
    , m_prepare(std::move(prepare))
    , m_slots(size_t(m_count))
{
}

PictureJobs::~PictureJobs()
{
    for (const std::shared_ptr<slot> &s : m_slots) {
        if (!s || !s->pooled)
            continue;
        QMutexLocker lock(&s->mutex);
        while (!s->done)
            s->finished.wait(&s->mutex);
    }
}

void PictureJobs::launchUpTo(int end)
{
    end = std::min(end, m_count);
    const bool pool = threadCount() > 1;
    for (; m_launched < end; ++m_launched) {
        auto s = std::make_shared<slot>();
        work w = m_prepare ? m_prepare(m_launched) : work();
        if (!pool) {
            s->deferred = std::move(w);
        } else if (w) {
            s->pooled = true;
            QThreadPool::globalInstance()->start([s, w = std::move(w)]() {
                QImage image = w();
                QMutexLocker lock(&s->mutex);
                s->image = std::move(image);
                s->done = true;
                s->finished.wakeAll();
            });
        }
        m_slots[size_t(m_launched)] = std::move(s);
    }
}

void PictureJobs::start()
{
    launchUpTo(m_taken + m_ahead);
}

QImage PictureJobs::take(int i)
{
    if (i < m_taken || i >= m_count)
        return QImage();
    // Jobs skipped over are dropped: a running one keeps its slot alive until it finishes.
    for (int k = m_taken; k < i; ++k)
        m_slots[size_t(k)].reset();
    m_taken = i + 1;
    launchUpTo(i + m_ahead);
    slot &s = *m_slots[size_t(i)];
    QImage image;
    if (s.pooled) {
        QMutexLocker lock(&s.mutex);
        while (!s.done)
            s.finished.wait(&s.mutex);
        image = std::move(s.image);
        s.image = QImage();
    } else if (s.deferred) {
        image = s.deferred();
        s.deferred = nullptr;
    }
    return image;
}

} // namespace PixelPool
