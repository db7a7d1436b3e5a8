// Pixel work on the thread pool: results applied in order on the calling thread, a bounded window of work in
// flight, and one thread running one work at a time off the calling thread.
#include "shell/pixelpool.h"

#include "common/teststartup.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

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
    void eventsAreHandledWhileWaiting();
    void laterWorkFinishingFirstIsAppliedInOrder_data();
    void laterWorkFinishingFirstIsAppliedInOrder();
    void stopEndsTheRunBeforeTheNextItem_data();
    void stopEndsTheRunBeforeTheNextItem();
    void slowPreparesTurnBetweenThem();
    void whatWorkHoldsIsLetGoOnThePool_data();
    void whatWorkHoldsIsLetGoOnThePool();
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
    jobContext context([&]() {
        ++idles;
        if (waiting)
            turned.release();
    });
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
        1, &context);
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

void tst_PixelPool::eventsAreHandledWhileWaiting()
{
    // The first item's work can only finish once this thread has handled an event posted before the run: a run
    // that blocked this thread until the work is done would see it give up after a long wait instead.
    PixelPool::setThreadCount(4);
    QSemaphore handled;
    QTimer::singleShot(0, [&handled]() { handled.release(); });
    jobContext context([]() { QCoreApplication::processEvents(); });
    std::vector<int> results;
    PixelPool::runInOrder<int>(
        3,
        [&handled](int i) -> std::function<int()> {
            if (i > 0)
                return [i]() { return i; };
            return [&handled]() { return handled.tryAcquire(1, 60000) ? 100 : -1; };
        },
        [&results](int, int &&result) { results.push_back(result); }, 0, &context);
    QCOMPARE(results, (std::vector<int>{100, 1, 2}));
}

void tst_PixelPool::laterWorkFinishingFirstIsAppliedInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("eight threads") << 8;
}

void tst_PixelPool::laterWorkFinishingFirstIsAppliedInOrder()
{
    // Each even item waits until the odd one after it has finished, so the pool finishes each pair second first;
    // they are still applied first to last, each after its own prepare, the caller turning meanwhile.
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    constexpr int kCount = 12;
    std::vector<std::unique_ptr<QSemaphore>> done;
    for (int i = 0; i < kCount; ++i)
        done.push_back(std::make_unique<QSemaphore>());
    std::vector<int> prepared;
    std::vector<int> applied;
    jobContext context([]() {});
    const int count = PixelPool::runInOrder<int>(
        kCount,
        [&](int i) -> std::function<int()> {
            prepared.push_back(i);
            const bool waits = threads > 1 && i % 2 == 0;
            QSemaphore *after = waits ? done[size_t(i + 1)].get() : nullptr;
            QSemaphore *mine = done[size_t(i)].get();
            return [i, after, mine]() {
                if (after) {
                    after->acquire();
                    after->release();
                }
                mine->release();
                return i * i;
            };
        },
        [&](int i, int &&result) {
            QCOMPARE(result, i * i);
            QVERIFY(std::find(prepared.begin(), prepared.end(), i) != prepared.end());
            applied.push_back(i);
        },
        0, &context);
    std::vector<int> all(static_cast<size_t>(kCount));
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(count, kCount);
    QCOMPARE(prepared, all);
    QCOMPARE(applied, all);
    // A turn at least once the pieces that fit the window were started, and after every start after them.
    QVERIFY(context.turnCount() >= kCount - std::min(kCount, PixelPool::inFlight()) + 1);
}

// A prepare that takes longer than the slice is followed by a turn before the next piece is prepared.
void tst_PixelPool::slowPreparesTurnBetweenThem()
{
    PixelPool::setThreadCount(4);
    std::string events;
    jobContext context([&events]() { events += 'T'; });
    const int count = PixelPool::runInOrder<int>(
        8,
        [&events](int i) -> std::function<int()> {
            events += 'P';
            if (i >= 4)
                QThread::msleep(PixelPool::kPrepareSlice.count() + 2);
            return [i]() { return i; };
        },
        [&events](int, int &&) { events += 'A'; }, 8, &context);
    QCOMPARE(count, 8);
    // Each slow prepare is followed by a turn; the quick ones before them may start together.
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        at = events.find('P', at);
        QVERIFY2(at != std::string::npos, events.c_str());
        if (i >= 4)
            QVERIFY2(at + 1 < events.size() && events[at + 1] == 'T', events.c_str());
        ++at;
    }
}

void tst_PixelPool::stopEndsTheRunBeforeTheNextItem_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

// A stop asked while item 3 is applied: nothing after it is applied, and no work is left running when the run
// returns (it may hold what the caller lent it).
void tst_PixelPool::stopEndsTheRunBeforeTheNextItem()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    jobContext context([]() {});
    std::atomic<int> running{0};
    std::vector<int> applied;
    const int count = PixelPool::runInOrder<int>(
        20,
        [&running](int i) -> std::function<int()> {
            return [i, &running]() {
                ++running;
                QThread::usleep(500);
                --running;
                return i;
            };
        },
        [&](int i, int &&) {
            applied.push_back(i);
            if (i == 3)
                context.requestStop();
        },
        0, &context);
    QCOMPARE(count, 4);
    QCOMPARE(applied, (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(running.load(), 0);
}

void tst_PixelPool::whatWorkHoldsIsLetGoOnThePool_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("one thread") << 1 << false;
    QTest::newRow("pool") << 4 << false;
    QTest::newRow("pool, stopped") << 4 << true;
}

// What a work captured (a large buffer, say) is let go on the pool, after its result was handed over, and
// before the run returns: never on the calling thread with the result, even for work dropped by a stop.
void tst_PixelPool::whatWorkHoldsIsLetGoOnThePool()
{
    QFETCH(int, threads);
    QFETCH(bool, stopped);
    PixelPool::setThreadCount(threads);
    struct record
    {
        std::atomic<int> letGo{0};
        std::atomic<int> onCaller{0};
        std::atomic<int> beforeResult{0};
        std::atomic<int> resultsMade{0};
    } seen;
    // Says where and when the last copy of a capture goes.
    struct held
    {
        record *seen = nullptr;
        QThread *caller = nullptr;
        std::shared_ptr<std::atomic<bool>> made;
        ~held()
        {
            ++seen->letGo;
            if (QThread::currentThread() == caller)
                ++seen->onCaller;
            if (!made->load())
                ++seen->beforeResult;
        }
    };
    jobContext context([]() {});
    const int count = PixelPool::runInOrder<int>(
        40,
        [&](int i) -> std::function<int()> {
            auto made = std::make_shared<std::atomic<bool>>(false);
            auto capture = std::make_shared<held>();
            capture->seen = &seen;
            capture->caller = QThread::currentThread();
            capture->made = made;
            return [i, capture, made, &seen]() {
                QThread::usleep(200);
                *made = true;
                ++seen.resultsMade;
                return i;
            };
        },
        [&](int i, int &&) {
            if (stopped && i == 5)
                context.requestStop();
        },
        0, &context);
    QCOMPARE(count, stopped ? 6 : 40);
    // Every work started was let go before the run returned, none on the calling thread or before its result.
    QCOMPARE(seen.letGo.load(), seen.resultsMade.load());
    QVERIFY(seen.letGo.load() >= count);
    QCOMPARE(seen.onCaller.load(), 0);
    QCOMPARE(seen.beforeResult.load(), 0);
}

VEXILO_TEST_GUILESS_MAIN(tst_PixelPool)

#include "tst_pixelpool.moc"
