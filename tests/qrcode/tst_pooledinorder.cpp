// Pool work applied in order on the calling thread while its event loop turns: events are handled while a
// result is awaited, results come in index order whatever order the pool finishes them in, work that throws
// gives an empty result, and the items in flight stay within the window.
#include "qrcode/pooledinorder.h"

#include "common/corefixture.h"
#include "shell/pixelpool.h"

#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

class tst_PooledInOrder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void eventsAreHandledWhileWaiting();
    void resultsInIndexOrder_data();
    void resultsInIndexOrder();
    void workThatThrowsGivesEmpty_data();
    void workThatThrowsGivesEmpty();
    void inFlightStaysWithinWindow();
};

void tst_PooledInOrder::cleanup()
{
    PixelPool::setThreadCount(0);
}

void tst_PooledInOrder::eventsAreHandledWhileWaiting()
{
    // The first item's work can only finish once this thread has handled an event posted before the run: a
    // run that blocks this thread until the work is done would let it give up after a long wait instead.
    PixelPool::setThreadCount(4);
    QSemaphore handled;
    QTimer::singleShot(0, [&handled]() { handled.release(); });
    std::vector<int> results;
    pooledInOrder::run<int>(
        3,
        [&handled](int i) -> std::function<int()> {
            if (i > 0)
                return [i]() { return i; };
            return [&handled]() { return handled.tryAcquire(1, 60000) ? 100 : -1; };
        },
        [&results](int, int &&result) { results.push_back(result); });
    QCOMPARE(results, (std::vector<int>{100, 1, 2}));
}

void tst_PooledInOrder::resultsInIndexOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("eight threads") << 8;
}

void tst_PooledInOrder::resultsInIndexOrder()
{
    // Each even item waits until the odd one after it has finished, so the pool finishes each pair second first;
    // they are still applied first to last, each after its own prepare.
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    constexpr int kCount = 12;
    std::vector<std::unique_ptr<QSemaphore>> done;
    for (int i = 0; i < kCount; ++i)
        done.push_back(std::make_unique<QSemaphore>());
    std::vector<int> prepared;
    std::vector<int> applied;
    pooledInOrder::run<int>(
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
        });
    std::vector<int> all;
    for (int i = 0; i < kCount; ++i)
        all.push_back(i);
    QCOMPARE(prepared, all);
    QCOMPARE(applied, all);
}

void tst_PooledInOrder::workThatThrowsGivesEmpty_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("pool") << 4;
}

void tst_PooledInOrder::workThatThrowsGivesEmpty()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    std::vector<QString> results;
    pooledInOrder::run<QString>(
        4,
        [](int i) -> std::function<QString()> {
            return [i]() -> QString {
                if (i == 1)
                    throw std::runtime_error("broken picture");
                return QString::number(i);
            };
        },
        [&results](int, QString &&text) { results.push_back(text); });
    QCOMPARE(results, (std::vector<QString>{QStringLiteral("0"), QString(), QStringLiteral("2"), QStringLiteral("3")}));
}

void tst_PooledInOrder::inFlightStaysWithinWindow()
{
    PixelPool::setThreadCount(4);
    constexpr int kWindow = 3;
    int prepared = 0;
    int applied = 0;
    int most = 0;
    pooledInOrder::run<int>(
        40,
        [&](int i) -> std::function<int()> {
            ++prepared;
            most = std::max(most, prepared - applied);
            return [i]() { return i; };
        },
        [&](int i, int &&result) {
            QCOMPARE(result, i);
            ++applied;
        },
        kWindow);
    QCOMPARE(prepared, 40);
    QCOMPARE(applied, 40);
    QVERIFY2(most <= kWindow, qPrintable(QString::number(most)));
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PooledInOrder>(argc, argv);
}

#include "tst_pooledinorder.moc"
