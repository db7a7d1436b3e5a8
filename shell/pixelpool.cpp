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
    enum phase { Queued, Running, Done, Cancelled };

    QMutex mutex;
    QWaitCondition finished;
    phase now = Queued;
    bool pooled = false;
    QRunnable *runnable = nullptr;   // while Queued: the pool's runnable, alive until it starts
    QImage image;
};

void PictureJobs::runSlot(const std::shared_ptr<slot> &s, const work &w)
{
    {
        QMutexLocker lock(&s->mutex);
        s->runnable = nullptr;
        if (s->now == slot::Cancelled)
            return;
        s->now = slot::Running;
    }
    QImage image = runCaught(w);
    QMutexLocker lock(&s->mutex);
    s->image = std::move(image);
    s->now = slot::Done;
    s->finished.wakeAll();
}

PictureJobs::PictureJobs(int count, std::function<work(int)> prepare, int ahead)
    : m_count(std::max(0, count))
    , m_ahead(threadCount() <= 1 ? 1 : std::max(1, ahead > 0 ? ahead : threadCount()))
    , m_prepare(std::move(prepare))
    , m_slots(size_t(m_count))
{
}

PictureJobs::~PictureJobs()
{
    for (int i = 0; i < m_launched; ++i)
        drop(i);
}

void PictureJobs::drop(int i)
{
    std::shared_ptr<slot> s = std::move(m_slots[size_t(i)]);
    if (!s || !s->pooled)
        return;
    QMutexLocker lock(&s->mutex);
    if (s->now == slot::Queued) {
        s->now = slot::Cancelled;
        // Still queued (its runnable cannot have been deleted: starting it needs this lock): taken off the
        // queue, so that its bytes go now. When the pool has just picked it, it sees the cancel and returns.
        if (s->runnable && QThreadPool::globalInstance()->tryTake(s->runnable))
            delete s->runnable;
        s->runnable = nullptr;
        return;
    }
    // A running job shares nothing with these jobs but its slot; it is waited for so that no work outlives
    // what its caller may have captured by reference.
    while (s->now == slot::Running)
        s->finished.wait(&s->mutex);
}

void PictureJobs::launchUpTo(int end)
{
    end = std::min(end, m_count);
    for (; m_launched < end; ++m_launched) {
        auto s = std::make_shared<slot>();
        work w = m_prepare ? m_prepare(m_launched) : work();
        if (w) {
            s->pooled = true;
            QRunnable *runnable = QRunnable::create([s, w = std::move(w)]() { runSlot(s, w); });
            {
                QMutexLocker lock(&s->mutex);
                s->runnable = runnable;
            }
            QThreadPool::globalInstance()->start(runnable);
        }
        m_slots[size_t(m_launched)] = std::move(s);
    }
}

void PictureJobs::start()
{
    launchUpTo(m_taken + m_ahead);
}

bool PictureJobs::ready(int i) const
{
    if (i < m_taken || i >= m_launched)
        return false;
    const std::shared_ptr<slot> &s = m_slots[size_t(i)];
    if (!s || !s->pooled)
        return true;
    QMutexLocker lock(&s->mutex);
    return s->now == slot::Done;
}

QImage PictureJobs::take(int i, const std::function<void()> &idle)
{
    if (i < m_taken || i >= m_count)
        return QImage();
    for (int k = m_taken; k < std::min(i, m_launched); ++k)
        drop(k);
    m_taken = i + 1;
    launchUpTo(i + m_ahead);
    // Held here: idle may destroy these jobs; the slot outlives them.
    const std::shared_ptr<slot> held = m_slots[size_t(i)];
    QImage image;
    if (held->pooled) {
        QMutexLocker lock(&held->mutex);
        while (held->now != slot::Done) {
            if (!idle) {
                held->finished.wait(&held->mutex);
            } else if (!held->finished.wait(&held->mutex, 10)) {
                lock.unlock();
                idle();
                lock.relock();
            }
        }
        image = std::move(held->image);
        held->image = QImage();
    }
    return image;
}

} // namespace PixelPool
