#include "shell/pixelpool.h"

#include <QThread>

#include <algorithm>

#include <atomic>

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

int inFlight()
{
    return 2 * threadCount();
}

} // namespace PixelPool
