// Pure pixel work (decoding, scaling, turning, encoding pictures held in memory) on Qt's global thread pool,
// with a bounded number of pictures in flight and every result handed back on the calling thread in order.
#pragma once

#include <QRunnable>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <future>
#include <memory>

namespace PixelPool {

// Threads pixel work may use: QThread::idealThreadCount(), unless setThreadCount or the environment variable
// VEXILO_PIXEL_THREADS gives another positive number. 1 runs every piece of work on the calling thread.
int threadCount();
// 0 goes back to the default. For tests and benchmarks; call it from the GUI thread between jobs.
void setThreadCount(int count);
// Pictures in flight at most for the current thread count (decoded or being decoded, not yet applied).
int inFlight();

// Runs count items: prepare(i) on the calling thread in index order gives the pure work of item i (it may read
// a file; the work must touch no widget, record or file), the work runs on the pool, and apply(i, result)
// runs on the calling thread in index order. prepare(i) runs before apply(i) and at most inFlight() items
// ahead of it. With one thread each work runs inline between its prepare and its apply.
template <typename Result>
void runInOrder(int count, const std::function<std::function<Result()>(int index)> &prepare,
                const std::function<void(int index, Result &&result)> &apply)
{
    if (count <= 0)
        return;
    if (threadCount() <= 1) {
        for (int i = 0; i < count; ++i) {
            const std::function<Result()> work = prepare(i);
            apply(i, work());
        }
        return;
    }
    const int window = inFlight();
    std::deque<std::future<Result>> pending;
    int next = 0;
    for (int i = 0; i < count; ++i) {
        for (; next < count && next - i < window; ++next) {
            auto task = std::make_shared<std::packaged_task<Result()>>(prepare(next));
            pending.push_back(task->get_future());
            QThreadPool::globalInstance()->start(QRunnable::create([task]() { (*task)(); }));
        }
        Result result = pending.front().get();
        pending.pop_front();
        apply(i, std::move(result));
    }
}

} // namespace PixelPool
