// Pure pixel work (decoding, scaling, turning, encoding pictures held in memory) on Qt's global thread pool,
// with a bounded number of pictures in flight and every result handed back on the calling thread in order.
// Two forms over one thread setting: runInOrder for a loop that applies each result as it comes, PictureJobs
// for pictures taken one by one later (a save, the next slide). With one thread one piece of work runs at a
// time, still on a pool thread, so that the calling thread can turn its job's event loop while it waits. Work that
// throws gives an empty result (a default Result, a null picture): nothing thrown on the pool comes back to the
// calling thread.
#pragma once

#include "shell/jobcontext.h"

#include <QImage>
#include <QRunnable>
#include <QThreadPool>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace PixelPool {

// Threads pixel work may use: QThread::idealThreadCount(), unless setThreadCount or the environment variable
// VEXILO_PIXEL_THREADS gives another positive number. 1 runs one piece of work at a time.
int threadCount();
// 0 goes back to the default. For tests and benchmarks; call it from the GUI thread between jobs.
void setThreadCount(int count);
// Pictures in flight at most for the current thread count (decoded or being decoded, not yet applied):
// perThread for each thread. Large pictures keep the default; small ones (thumbnails) may take more, so that the
// pool keeps working while the calling thread is busy with the results before them.
int inFlight(int perThread = 2);
// Preparing pieces of work for longer than this without a turn is what runInOrder never does.
constexpr std::chrono::milliseconds kPrepareSlice{4};

// work(), or an empty Result when it throws: what a job on the pool returns.
template <typename Result>
Result runCaught(const std::function<Result()> &work) noexcept
{
    try {
        return work ? work() : Result();
    } catch (...) {
        return Result();
    }
}

// Runs count items: prepare(i) on the calling thread in index order gives the pure work of item i (no file,
// widget or record: a file the work needs is read by the work itself, on the pool), the work runs on the pool,
// and apply(i, result) runs on the calling thread in index order. prepare(i) runs before apply(i) and at most
// window items ahead of it (0: inFlight()); with one thread each work runs between its prepare and its apply,
// nothing else in flight. context, when given, turns on the calling thread once the items that fit the window
// are prepared (and every kPrepareSlice while preparing them) and every few milliseconds while a result is
// awaited; once its stop is asked no further item is prepared or applied, and
// the work in flight is waited for and dropped. Returns the items applied.
template <typename Result>
int runInOrder(int count, const std::function<std::function<Result()>(int index)> &prepare,
               const std::function<void(int index, Result &&result)> &apply, int window = 0,
               jobContext *context = nullptr)
{
    if (count <= 0)
        return 0;
    if (threadCount() <= 1)
        window = 1;
    else if (window <= 0)
        window = inFlight();
    const auto stopped = [context]() { return context && context->stopRequested(); };
    std::deque<std::future<Result>> pending;
    std::deque<std::future<void>> ending;   // each work's captures let go, in start order
    int next = 0;
    int applied = 0;
    for (int i = 0; i < count && !stopped(); ++i) {
        // Every piece that fits the window starts before the caller turns, unless preparing them takes long:
        // a turn between two starts would hold the pieces after it back for as long as the turn lasts.
        auto lastTurn = std::chrono::steady_clock::now();
        bool started = false;
        for (; next < count && next - i < window && !stopped(); ++next) {
            auto result = std::make_shared<std::promise<Result>>();
            auto gone = std::make_shared<std::promise<void>>();
            pending.push_back(result->get_future());
            ending.push_back(gone->get_future());
            // What the work holds is let go on the pool once its result is handed over: not on the calling
            // thread with the result, nor in the way of the result.
            QThreadPool::globalInstance()->start(
                QRunnable::create([work = prepare(next), result, gone]() mutable {
                    result->set_value(runCaught(work));
                    work = nullptr;
                    gone->set_value();
                }));
            started = true;
            if (context && std::chrono::steady_clock::now() - lastTurn >= kPrepareSlice) {
                context->turn();
                lastTurn = std::chrono::steady_clock::now();
                started = false;
            }
        }
        if (context && started)
            context->turn();
        if (pending.empty() || stopped())
            break;
        Result result = context ? context->await(pending.front()) : pending.front().get();
        pending.pop_front();
        if (stopped())
            break;
        apply(i, std::move(result));
        ++applied;
        while (!ending.empty() && ending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            ending.pop_front();
    }
    // The work still in flight, or still letting go, may hold what the caller lent to prepare: it ends before
    // the caller goes on.
    for (std::future<void> &left : ending) {
        if (context)
            context->await(left);
        else
            left.wait();
    }
    return applied;
}

// Pictures made on the pool and taken on the calling (GUI) thread in job order. A few jobs run ahead of the
// one taken, so that the pictures in flight stay bounded. A job dropped (skipped by a take, or left when the
// jobs are destroyed) that has not started is cancelled: it never runs and nothing waits for it.
class PictureJobs
{
public:
    // The pixel work of one job: it runs on a pool thread and must touch no widget, file or shared state.
    using work = std::function<QImage()>;

    // count jobs; prepare(i) runs on the calling thread, in order and at most ahead jobs before the one taken
    // (it reads what the job needs, e.g. a file's bytes) and returns the work. ahead 0 means threadCount(); with
    // one thread it is 1, so that one job runs at a time.
    PictureJobs(int count, std::function<work(int)> prepare, int ahead = 0);
    // Cancels the jobs that have not started and waits only for those running.
    ~PictureJobs();
    PictureJobs(const PictureJobs &) = delete;
    PictureJobs &operator=(const PictureJobs &) = delete;

    int count() const { return m_count; }
    // Prepares the first jobs and starts them on the pool now rather than at the first take().
    void start();
    // The picture of job i, waiting for it; idle, when given, runs on the calling thread every few milliseconds
    // meanwhile. Jobs are taken in order; a job skipped is dropped when a later one is taken. Null for an index
    // out of range or taken before, and when the work threw.
    QImage take(int i, const std::function<void()> &idle = {});
    // True when take(i) would not wait: job i is done, or it has no work. False before it is prepared and once
    // it is taken.
    bool ready(int i) const;

private:
    struct slot;
    // The pool side of one job: skipped when cancelled before it starts.
    static void runSlot(const std::shared_ptr<slot> &s, const work &w);
    void launchUpTo(int end);
    // Drops job i: cancelled when it has not started, left to finish alone when it has.
    void drop(int i);

    int m_count = 0;
    int m_ahead = 1;
    int m_launched = 0;   // jobs prepared so far
    int m_taken = 0;      // the next job that may be taken
    std::function<work(int)> m_prepare;
    std::vector<std::shared_ptr<slot>> m_slots;
};

} // namespace PixelPool
