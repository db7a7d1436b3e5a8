/*
 * Jobs move through slots shared by the calling thread and the pool. launchUpTo prepares a job and
 * queues its work, a pool thread stores the image in the slot under its mutex, and take waits
 * there and moves the image out. With one thread the work stays in the slot and runs inside take.
 */
#include "shell/picturejobs.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

namespace {

int &threadSetting()
{
    static int n = 0;
    return n;
}

} // namespace

struct pictureJobs::slot
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    bool pooled = false;
    work deferred;   // one-thread setting: run when taken
    QImage image;
};

// The window is fixed here, so a later setThreads changes where new jobs run but not how many are
// prepared ahead.
pictureJobs::pictureJobs(int count, std::function<work(int)> prepare, int ahead)
    : m_count(std::max(0, count))
    , m_ahead(std::max(1, ahead > 0 ? ahead : threads()))
    , m_prepare(std::move(prepare))
    , m_slots(size_t(m_count))
{
}

pictureJobs::~pictureJobs()
{
    for (const std::shared_ptr<slot> &s : m_slots) {
        // A deferred slot never sets done, so waiting for one would not end.
        if (!s || !s->pooled)
            continue;
        QMutexLocker lock(&s->mutex);
        while (!s->done)
            s->finished.wait(&s->mutex);
    }
}

int pictureJobs::threads()
{
    return threadSetting() > 0 ? threadSetting() : std::max(1, QThread::idealThreadCount());
}

void pictureJobs::setThreads(int n)
{
    threadSetting() = std::max(0, n);
}

void pictureJobs::launchUpTo(int end)
{
    end = std::min(end, m_count);
    const bool pool = threads() > 1;
    for (; m_launched < end; ++m_launched) {
        auto s = std::make_shared<slot>();
        // Empty work leaves the slot neither pooled nor deferred; take then returns a null image
        // without waiting.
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

void pictureJobs::start()
{
    launchUpTo(m_taken + m_ahead);
}

QImage pictureJobs::take(int i)
{
    if (i < m_taken || i >= m_count)
        return QImage();
    // Jobs skipped over are dropped: a running one keeps its slot alive until it finishes.
    for (int k = m_taken; k < i; ++k)
        m_slots[size_t(k)].reset();
    m_taken = i + 1;
    // m_ahead is at least 1, so slot i exists from here on, even without start(). With ahead 3,
    // start() launches jobs 0 to 2, take(0) adds none and take(1) launches job 3.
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
