// Pure pixel work (decoding, scaling, encoding a picture held in memory) on Qt's global thread pool, with the
// results taken back on the calling (GUI) thread in the order of the jobs. A few jobs run ahead of the one
// taken, so that the pictures in flight stay bounded.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class pictureJobs
{
public:
    // The pixel work of one job: it runs on a pool thread and must touch no widget, file or shared state.
    using work = std::function<QImage()>;

    // count jobs; prepare(i) runs on the calling thread, in order and at most ahead jobs before the one taken
    // (it reads what the job needs, e.g. a file's bytes) and returns the work. ahead 0 means threads().
    pictureJobs(int count, std::function<work(int)> prepare, int ahead = 0);
    // Waits for the jobs still running.
    ~pictureJobs();
    pictureJobs(const pictureJobs &) = delete;
    pictureJobs &operator=(const pictureJobs &) = delete;

    int count() const { return m_count; }
    // Prepares the first jobs and starts them on the pool now rather than at the first take().
    void start();
    // The picture of job i, waiting for it. Jobs are taken in order; a job skipped is dropped when a later one
    // is taken. Null for an index out of range or taken before.
    QImage take(int i);

    // Threads for picture work: QThread::idealThreadCount() unless setThreads gave a number. With 1 every job
    // runs on the calling thread when it is taken (the one-thread setting of the tests).
    static int threads();
    // n <= 0 restores the default.
    static void setThreads(int n);

private:
    struct slot;
    void launchUpTo(int end);

    int m_count = 0;
    int m_ahead = 1;
    int m_launched = 0;   // jobs prepared so far
    int m_taken = 0;      // the next job that may be taken
    std::function<work(int)> m_prepare;
    std::vector<std::shared_ptr<slot>> m_slots;
};
