/*
 * Runs a job's file steps on one shared pool thread while the job's own thread waits in short
 * slices and lets idle run. The header's templates wrap a step and hand it to post(), which marks
 * the lane's thread while the step runs, so that onLane() can tell. turn() restarts the slice that
 * await() measures.
 */
#include "shell/jobcontext.h"

#include "platform/platform.h"

#include <QRunnable>
#include <QThreadPool>

namespace {

thread_local bool t_onLane = false;

// The disk lane: one thread, its steps run in the order they came.
QThreadPool &lane()
{
    static QThreadPool *const pool = [] {
        static QThreadPool one;
        one.setMaxThreadCount(1);
        // An idle lane keeps its thread: a job's steps come a few milliseconds apart.
        one.setExpiryTimeout(-1);
        return &one;
    }();
    return *pool;
}

} // namespace

jobContext::jobContext(Idle idle, Progress progress)
    : m_idle(std::move(idle))
    , m_progress(std::move(progress))
{
}

void jobContext::turn()
{
    if (!m_idle)
        return;
    ++m_turnCount;
    m_idle();
    // Taken after idle returns, so the time a slow idle used does not make the next turn due at
    // once.
    m_lastTurn = std::chrono::steady_clock::now();
}

void jobContext::turnIfDue()
{
    if (std::chrono::steady_clock::now() - m_lastTurn >= kWaitSlice)
        turn();
}

void jobContext::step(int value, int maximum, const QString &label)
{
    // The members start at -1, so a first step of 0 of 0 is still reported.
    if (value != m_lastValue || maximum != m_lastMaximum || label != m_lastLabel) {
        m_lastValue = value;
        m_lastMaximum = maximum;
        m_lastLabel = label;
        if (m_progress)
            m_progress(value, maximum, label);
    }
    turn();
}

void jobContext::onDiskDo(const std::function<void()> &work)
{
    onDisk<bool>([&work]() {
        if (work)
            work();
        return true;
    });
}

bool jobContext::onLane()
{
    return t_onLane;
}

void jobContext::settleDisk(const QString &path)
{
    if (m_idle && !path.isEmpty())
        onDisk<bool>([path]() { return Platform::syncFileSystemOf(path); });
}

void jobContext::post(std::function<void()> task)
{
    lane().start(QRunnable::create([task = std::move(task)]() {
        t_onLane = true;
        // The wrapper made by startOnDisk catches what the work throws, so the flag is reset after
        // a failed step too.
        task();
        t_onLane = false;
    }));
}
