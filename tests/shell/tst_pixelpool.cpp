// Pixel work on the thread pool: results applied in order on the calling thread, a bounded window of work in
// flight, and one thread running one work at a time off the calling thread.
#include "shell/pixelpool.h"

#include "common/teststartup.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>

class tst_PixelPool : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PixelPool::setThreadCount(0); }
    void appliesInOrderWithinTheWindow_data();
    void appliesInOrderWithinTheWindow();
    void defaultIsTheIdealThreadCount();
    void callerTurnsWhileWorkRuns_data();
    void callerTurnsWhileWorkRuns();
    void workThatThrowsGivesAnEmptyResult_data();
    void workThatThrowsGivesAnEmptyResult();
};

void tst_PixelPool::appliesInOrderWithinTheWindow_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("window");   // 0: the default
    QTest::newRow("one thread") << 1 << 40 << 0;
    QTest::newRow("two threads") << 2 << 40 << 0;
    QTest::newRow("eight threads") << 8 << 100 << 0;
    QTest::newRow("fewer items than the window") << 8 << 3 << 0;
    QTest::newRow("nothing") << 4 << 0 << 0;
    QTest::newRow("a window narrower than the threads") << 4 << 40 << 2;
    QTest::newRow("a wide window") << 4 << 100 << 32;
    QTest::newRow("one thread, a window") << 1 << 20 << 5;
}

void tst_PixelPool::appliesInOrderWithinTheWindow()
{
    QFETCH(int, threads);
    QFETCH(int, count);
    QFETCH(int, window);
    PixelPool::setThreadCount(threads);
    QCOMPARE(PixelPool::threadCount(), threads);
    const int ahead = window > 0 ? window : PixelPool::inFlight();
    QThread *caller = QThread::currentThread();
    std::vector<int> prepared, applied;
    std::atomic<int> running{0}, mostRunning{0}, offCaller{0};
    bool preparedOnCaller = true, withinWindow = true;
    PixelPool::runInOrder<int>(
        count,
        [&](int i) -> std::function<int()> {
            preparedOnCaller = preparedOnCaller && QThread::currentThread() == caller;
            // Never more than the window ahead of the results applied.
            withinWindow = withinWindow && (threads == 1 ? i == int(applied.size()) : i - int(applied.size()) < ahead);
            prepared.push_back(i);
            return [&, i]() {
                const int now = ++running;
                int most = mostRunning.load();
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                }
                if (QThread::currentThread() != caller)
                    ++offCaller;
                // Later items finish first more often than not.
                QThread::usleep(unsigned(200 * ((count - i) % 5)));
                --running;
                return i * i;
            };
        },
        [&](int i, int &&result) {
            QCOMPARE(QThread::currentThread(), caller);
            QCOMPARE(result, i * i);
            QVERIFY(std::find(prepared.begin(), prepared.end(), i) != prepared.end());
            applied.push_back(i);
        },
        window);
    std::vector<int> all(static_cast<size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    QVERIFY(preparedOnCaller);
    QVERIFY(withinWindow);
    QCOMPARE(prepared, all);
    QCOMPARE(applied, all);
    QVERIFY(mostRunning.load() <= (threads == 1 ? 1 : ahead));
    // Every work runs on the pool, one thread too: the caller is free to turn its event loop meanwhile.
    QCOMPARE(offCaller.load(), count);
}

void tst_PixelPool::callerTurnsWhileWorkRuns_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

// Each work waits until the caller has turned (run idle) since the work began: run on the calling thread or
// waited for without turning, it would never finish.
void tst_PixelPool::callerTurnsWhileWorkRuns()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    QSemaphore turned;
    std::atomic<bool> waiting{false};
    int idles = 0;
    bool allTurned = true;
    std::vector<int> applied;
    PixelPool::runInOrder<int>(
        12,
        [&](int i) -> std::function<int()> {
            return [&, i]() {
                waiting = true;
                const bool ok = turned.tryAcquire(1, 30000);
                waiting = false;
                return ok ? i : -1;
            };
        },
        [&](int i, int &&result) {
            allTurned = allTurned && result == i;
            applied.push_back(i);
        },
        1,
        [&]() {
            ++idles;
            if (waiting)
                turned.release();
        });
    QVERIFY(allTurned);
    QCOMPARE(int(applied.size()), 12);
    QVERIFY(idles >= 12);
}

void tst_PixelPool::defaultIsTheIdealThreadCount()
{
    PixelPool::setThreadCount(0);
    const int expected = qEnvironmentVariableIntValue("VEXILO_PIXEL_THREADS") > 0
        ? qEnvironmentVariableIntValue("VEXILO_PIXEL_THREADS")
        : std::max(1, QThread::idealThreadCount());
    QCOMPARE(PixelPool::threadCount(), expected);
    QCOMPARE(PixelPool::inFlight(), 2 * expected);
    QCOMPARE(PixelPool::inFlight(8), 8 * expected);
    QCOMPARE(PixelPool::inFlight(0), expected);
    PixelPool::setThreadCount(3);
    QCOMPARE(PixelPool::threadCount(), 3);
}

void tst_PixelPool::workThatThrowsGivesAnEmptyResult_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

void tst_PixelPool::workThatThrowsGivesAnEmptyResult()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    QStringList applied;
    PixelPool::runInOrder<QString>(
        6,
        [](int i) -> std::function<QString()> {
            return [i]() -> QString {
                if (i % 3 == 1)
                    throw std::runtime_error("decoder failed");
                return QString::number(i);
            };
        },
        [&applied](int, QString &&result) { applied << result; });
    QCOMPARE(applied, QStringList({"0", "", "2", "3", "", "5"}));
}

VEXILO_TEST_GUILESS_MAIN(tst_PixelPool)

#include "tst_pixelpool.moc"
