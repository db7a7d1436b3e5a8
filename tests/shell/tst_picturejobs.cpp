/*
 * Checks that PixelPool::PictureJobs makes pictures on other threads and hands them out by index.
 * A test sets the thread count, then builds the jobs from a prepare function that returns the work
 * for an index, and some tests also bound how far ahead work may be prepared. Taking an index
 * gives its picture, or a null one when there is none to give. Semaphores hold works at known
 * points and atomics count them, so most checks rest on order and not on timing. The thread count
 * outlives a test and has to be put back after it.
 */
#include "shell/pixelpool.h"

#include "common/teststartup.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

class tst_PictureJobs : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void preparedAtMostAheadOfTheTakenJob();
    void oneThreadRunsOneJobAtATimeOffTheCaller();
    void takeTurnsTheCallerWhileItWaits_data();
    void takeTurnsTheCallerWhileItWaits();
    void skippedAndRepeatedTakes();
    void readyWithoutWaiting();
    void emptyWorkGivesNull();
    void workThatThrowsGivesNull_data();
    void workThatThrowsGivesNull();
    void droppedJobsThatHaveNotStartedNeverRun();
    void aRunningJobIsWaitedFor();
};

namespace {

// A picture that tells which job made it.
QImage picture(int i)
{
    // Width and colour both depend on the index, so a result in the wrong place cannot compare
    // equal: picture(3) is 11 x 4 with red 3 and green 252.
    QImage image(8 + i, 4, QImage::Format_RGB32);
    image.fill(qRgb(i, 255 - i, 7));
    return image;
}

// Holds every thread of Qt's global pool until released, so that jobs started meanwhile wait in its queue.
class heldPool
{
public:
    // Starts one blocking task for each thread the pool may have and returns only when all of them
    // have begun, so no thread is left to take another task.
    heldPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int t = 0; t < m_threads; ++t)
            QThreadPool::globalInstance()->start([this]() {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_threads);
    }
    ~heldPool() { release(); }
    void release()
    {
        // The tests release by hand and the destructor does so again. With 4 threads the first
        // call gives 4 permits and the second 4 - 4 = 0.
        m_gate.release(m_threads - m_released);
        m_released = m_threads;
        // Waits for the held tasks, which still use the semaphores of this object, and for
        // whatever was queued behind them. Counts read afterwards are final.
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    // Read once, so that starting, waiting and releasing agree on the number.
    const int m_threads;
    int m_released = 0;
    QSemaphore m_started, m_gate;
};

// Bound on a wait that only a broken build reaches.
const int kBrokenMs = 30000;

} // namespace

void tst_PictureJobs::cleanup()
{
    // Runs after every test and data row, a failed one too. Zero brings back the default count, so
    // no test inherits the threads of the one before.
    PixelPool::setThreadCount(0);
}

void tst_PictureJobs::resultsComeInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

void tst_PictureJobs::resultsComeInOrder()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    QCOMPARE(PixelPool::threadCount(), threads);
    std::vector<int> prepared;
    PixelPool::PictureJobs jobs(20, [&prepared](int i) -> PixelPool::PictureJobs::work {
        // The vector has no lock, so this relies on prepare not being called from several threads
        // at once.
        prepared.push_back(i);
        // Later jobs finish first on the pool: the order of the results must not follow it.
        return [i]() {
            // Job 0 sleeps 4000 microseconds and job 19 only 200.
            QThread::usleep(unsigned(20 - i) * 200);
            return picture(i);
        };
    });
    for (int i = 0; i < 20; ++i)
        QCOMPARE(jobs.take(i), picture(i));
    // Each index must be prepared exactly once and in rising order.
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[size_t(i)] = i;
    QCOMPARE(prepared, expected);
}

void tst_PictureJobs::preparedAtMostAheadOfTheTakenJob()
{
    PixelPool::setThreadCount(4);
    int prepared = 0;
    std::atomic<int> running {0}, most {0};
    PixelPool::PictureJobs jobs(12, [&](int i) -> PixelPool::PictureJobs::work {
        ++prepared;
        return [i, &running, &most]() {
            const int now = ++running;
            int seen = most.load();
            // Raises the recorded maximum without a lock. A failed exchange reloads seen, so with
            // now = 3 and another thread storing 2 first, the loop tries again against 2. It ends
            // once the stored value is at least now.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            QThread::usleep(500);
            --running;
            return picture(i);
        };
    }, 3);
    QCOMPARE(prepared, 0);   // nothing before the first take
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(jobs.take(i), picture(i));
        // With 3 ahead, taking job 0 allows jobs 0 to 2 to be prepared, and taking job 9 allows
        // all 12. The minimum stops the bound from growing past the count.
        QVERIFY(prepared <= std::min(12, i + 3));
    }
    // Four threads are allowed, so it is the window of 3 that sets this limit.
    QVERIFY(most.load() <= 3);
}

void tst_PictureJobs::oneThreadRunsOneJobAtATimeOffTheCaller()
{
    PixelPool::setThreadCount(1);
    std::atomic<int> running{0}, most{0}, onCaller{0};
    QThread *caller = QThread::currentThread();
    // The window of 4 is wider than the single thread, so several works may be prepared at once
    // while still only one runs.
    PixelPool::PictureJobs jobs(8, [&](int i) -> PixelPool::PictureJobs::work {
        return [&, i]() {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            if (QThread::currentThread() == caller)
                ++onCaller;
            QThread::usleep(300);
            --running;
            return picture(i);
        };
    }, 4);
    jobs.start();
    for (int i = 0; i < 8; ++i)
        QCOMPARE(jobs.take(i), picture(i));
    QCOMPARE(onCaller.load(), 0);
    // Equality also shows that the works ran and were counted, which an upper bound would not.
    QCOMPARE(most.load(), 1);
}

void tst_PictureJobs::takeTurnsTheCallerWhileItWaits_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 3;
}

// Each job finishes only after the caller has turned (run idle) while it waited: a take that blocked, or ran
// the job on the calling thread, would never see it.
void tst_PictureJobs::takeTurnsTheCallerWhileItWaits()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    QSemaphore turned;
    std::atomic<int> waiting{0};
    PixelPool::PictureJobs jobs(6, [&](int i) -> PixelPool::PictureJobs::work {
        return [&, i]() {
            ++waiting;
            // The time limit turns a take that never calls idle into a null picture and a failed
            // comparison, where a plain acquire would hang the test.
            const bool ok = turned.tryAcquire(1, kBrokenMs);
            --waiting;
            return ok ? picture(i) : QImage();
        };
    }, 1);
    int idles = 0;
    const auto idle = [&]() {
        ++idles;
        // An idle call that finds no job waiting leaves no permit behind, so turns made before a
        // job began do not let it through.
        if (waiting.load() > 0)
            turned.release();
    };
    for (int i = 0; i < 6; ++i)
        QCOMPARE(jobs.take(i, idle), picture(i));
    // Each of the 6 jobs uses up one permit and an idle call gives at most one, so fewer than 6
    // calls could not have finished them.
    QVERIFY(idles >= 6);
}

void tst_PictureJobs::readyWithoutWaiting()
{
    PixelPool::setThreadCount(2);
    // Declared before the jobs, so it is destroyed after them: the works hold it by reference.
    // Each release lets one job through.
    QSemaphore gate;
    PixelPool::PictureJobs jobs(2, [&gate](int i) -> PixelPool::PictureJobs::work {
        return [&gate, i]() {
            gate.acquire();
            return picture(i);
        };
    }, 1);
    QVERIFY(!jobs.ready(0));   // not prepared yet
    jobs.start();
    QVERIFY(!jobs.ready(0));   // held at its gate
    QVERIFY(!jobs.ready(1));
    gate.release();
    // Finishing happens on another thread some time after the gate opens, so the check is repeated
    // until it holds or the time runs out.
    QTRY_VERIFY_WITH_TIMEOUT(jobs.ready(0), kBrokenMs);
    QCOMPARE(jobs.take(0), picture(0));
    QVERIFY(!jobs.ready(0));   // taken
    // Job 1 needs its own permit before it is taken, or the take would wait for ever.
    gate.release();
    QCOMPARE(jobs.take(1), picture(1));
}

void tst_PictureJobs::skippedAndRepeatedTakes()
{
    PixelPool::setThreadCount(3);
    PixelPool::PictureJobs jobs(6, [](int i) -> PixelPool::PictureJobs::work { return [i]() { return picture(i); }; });
    // The first take jumps over jobs 0 and 1, which gives them up: job 1 can no longer be had
    // afterwards.
    QCOMPARE(jobs.take(2), picture(2));
    QVERIFY(jobs.take(2).isNull());   // taken before
    QVERIFY(jobs.take(1).isNull());   // skipped
    QCOMPARE(jobs.take(5), picture(5));
    // With 6 jobs the last index is 5, so 6 and -1 lie just outside on either side and give a null
    // picture.
    QVERIFY(jobs.take(6).isNull());
    QVERIFY(jobs.take(-1).isNull());
}

void tst_PictureJobs::emptyWorkGivesNull()
{
    for (int threads : {1, 2}) {
        PixelPool::setThreadCount(threads);
        PixelPool::PictureJobs jobs(2, [](int i) -> PixelPool::PictureJobs::work {
            // An empty work stands for a job with nothing to run. Its take gives null, and the job
            // after it must still come through.
            if (i == 0)
                return {};
            return []() { return picture(1); };
        });
        QVERIFY(jobs.take(0).isNull());
        QCOMPARE(jobs.take(1), picture(1));
    }
}

void tst_PictureJobs::workThatThrowsGivesNull_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 3;
}

void tst_PictureJobs::workThatThrowsGivesNull()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    PixelPool::PictureJobs jobs(4, [](int i) -> PixelPool::PictureJobs::work {
        return [i]() -> QImage {
            if (i == 1)
                throw std::runtime_error("decoder failed");
            // An int is no std::exception, so a handler for that type alone would let it escape
            // from the worker thread and end the program.
            if (i == 2)
                throw 2;
            return picture(i);
        };
    });
    QCOMPARE(jobs.take(0), picture(0));
    QVERIFY(jobs.take(1).isNull());
    QVERIFY(jobs.take(2).isNull());
    // A job after the two failures still gives its picture, so a throw must not stop the jobs or
    // use up a thread.
    QCOMPARE(jobs.take(3), picture(3));
}

void tst_PictureJobs::droppedJobsThatHaveNotStartedNeverRun()
{
    PixelPool::setThreadCount(2);
    std::atomic<int> ran {0};
    {
        // The pool has to be filled before the jobs start, or some of them would run at once.
        heldPool held;
        auto jobs = std::make_unique<PixelPool::PictureJobs>(6, [&ran](int i) -> PixelPool::PictureJobs::work {
            return [&ran, i]() {
                ++ran;
                return picture(i);
            };
        }, 6);
        jobs->start();
        // Every job waits in the queue: dropping them waits for none.
        QSemaphore destroyed;
        // Destroys the jobs on a thread of its own, so that a destructor that waits for the queue
        // shows up as a timeout and not as a hang.
        std::thread destroyer([&jobs, &destroyed]() {
            jobs.reset();
            destroyed.release();
        });
        // The outcome is only stored here. QVERIFY leaves the function on failure, and destroying
        // a std::thread that was not joined ends the program, so the pool is released and the
        // thread joined first.
        const bool returned = destroyed.tryAcquire(1, kBrokenMs);
        held.release();
        destroyer.join();
        QVERIFY(returned);
    }
    // The pool has run empty by now, so a dropped job that was still in the queue would have run
    // and been counted.
    QCOMPARE(ran.load(), 0);
}

void tst_PictureJobs::aRunningJobIsWaitedFor()
{
    PixelPool::setThreadCount(2);
    QSemaphore started, gate;
    int written = 0;
    auto jobs = std::make_unique<PixelPool::PictureJobs>(1, [&](int) -> PixelPool::PictureJobs::work {
        return [&]() {
            started.release();
            gate.acquire();
            written = 7;   // what the caller captured is still there
            return picture(0);
        };
    });
    jobs->start();
    // The job must have begun before the destructor is called, since one still in the queue would
    // simply be dropped.
    QVERIFY(started.tryAcquire(1, kBrokenMs));
    QSemaphore destroyed;
    std::thread destroyer([&jobs, &destroyed]() {
        jobs.reset();
        destroyed.release();
    });
    // The job cannot finish before the gate opens, so neither can the destructor.
    QVERIFY(!destroyed.tryAcquire(1, 0));
    gate.release();
    destroyer.join();
    QVERIFY(destroyed.tryAcquire(1, 0));
    // Read only after the join, when the destructor has returned and the job's write is done, so a
    // plain int is enough.
    QCOMPARE(written, 7);
}

VEXILO_TEST_GUILESS_MAIN(tst_PictureJobs)
#include "tst_picturejobs.moc"
