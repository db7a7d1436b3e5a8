// The one context a long job runs in (photo import, QR scan and sort, sorting save, package export and import):
// the caller's idle, where the event loop turns; the job's progress; a stop flag the job checks before each step;
// and the job's disk lane, one helper thread on which its file steps (write, sync, rename, remove, copy) run in
// the job's order while the calling thread turns. Core code turns only here: no job runs the event loop itself, and a
// call that is not handed the context never turns.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

class jobContext
{
public:
    // Lets pending events run once (the widget layer gives the event loop's or a progress dialog's turn).
    using Idle = std::function<void()>;
    // value in 0..maximum, with the label to show (empty for jobs that have none).
    using Progress = std::function<void(int value, int maximum, const QString &label)>;

    // Without idle nothing turns: waits block and file steps run on the calling thread (command-line tools).
    jobContext() = default;
    explicit jobContext(Idle idle, Progress progress = {});
    jobContext(const jobContext &) = delete;
    jobContext &operator=(const jobContext &) = delete;

    bool turns() const { return bool(m_idle); }
    // Runs idle once, counted; nothing without one. Jobs turn between two steps and every few milliseconds of a
    // wait; whatever idle runs may ask for the stop.
    void turn();
    // Times idle ran.
    int turnCount() const { return m_turnCount; }

    // Hands value, maximum and label to the progress when one of them changed since the last step, then turns:
    // a job turns at least once a step.
    void step(int value, int maximum, const QString &label = QString());
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Asks the job to stop: it takes no further step, leaves what it wrote whole and says what it did. Any thread.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // Runs work on the disk lane and returns its result, the calling thread turning every few milliseconds
    // meanwhile; without idle, work runs on the calling thread. The lane is one thread for every job: steps run
    // one at a time in the order asked. work must touch only what its job owns (no widget, record or message,
    // nothing an event handler may touch meanwhile); what it throws comes back as Result{}.
    template <typename Result>
    Result onDisk(const std::function<Result()> &work);
    // onDisk of a step with no result.
    void onDiskDo(const std::function<void()> &work);
    // Starts work on the disk lane, behind the steps asked before it, and returns at once: the caller goes on
    // and takes the result later (await, or wait_for to look whether it is in). Without idle, work runs now
    // and the result is ready. What work may touch, and what it throws, as onDisk.
    template <typename Result>
    std::future<Result> startOnDisk(std::function<Result()> work);
    // Steps run on the lane so far.
    int diskSteps() const { return m_diskSteps; }
    // True on the disk lane's thread.
    static bool onLane();

    // Waits for result, turning every few milliseconds meanwhile (blocking without idle). The slice runs from
    // the last turn, not from the start of the wait: a run of short steps, each in before a slice is over,
    // still turns every few milliseconds.
    template <typename Result>
    Result await(std::future<Result> &result);

    // Everything written to the file system of path reaches the disk on the lane while the caller turns, so
    // that the step after it that waits for the disk's journal (a database commit) finds little left to wait
    // for. Nothing without idle; errors show in the later step.
    void settleDisk(const QString &path);

private:
    // Starts task on the lane.
    static void post(std::function<void()> task);
    static constexpr std::chrono::milliseconds kWaitSlice{5};
    // Turns when a slice has passed since the last turn.
    void turnIfDue();

    Idle m_idle;
    Progress m_progress;
    std::atomic<bool> m_stop{false};
    int m_turnCount = 0;
    std::chrono::steady_clock::time_point m_lastTurn = std::chrono::steady_clock::now();
    int m_diskSteps = 0;
    int m_lastValue = -1;
    int m_lastMaximum = -1;
    QString m_lastLabel;
};

template <typename Result>
Result jobContext::await(std::future<Result> &result)
{
    if (m_idle) {
        while (result.wait_until(m_lastTurn + kWaitSlice) != std::future_status::ready)
            turn();
        turnIfDue();
    }
    return result.get();
}

template <typename Result>
Result jobContext::onDisk(const std::function<Result()> &work)
{
    std::future<Result> done = startOnDisk<Result>(work);
    return await(done);
}

template <typename Result>
std::future<Result> jobContext::startOnDisk(std::function<Result()> work)
{
    const auto task = std::make_shared<std::packaged_task<Result()>>([work = std::move(work)]() noexcept -> Result {
        try {
            return work ? work() : Result();
        } catch (...) {
            return Result();
        }
    });
    std::future<Result> done = task->get_future();
    if (!m_idle) {
        (*task)();
        return done;
    }
    ++m_diskSteps;
    post([task]() { (*task)(); });
    return done;
}
