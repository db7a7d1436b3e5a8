// The context of the long jobs: progress handed on only when it changed, a turn at every step, a stop flag, and
// the disk lane, on which file steps run in order off the calling thread while the caller turns.
#include "shell/jobcontext.h"

#include "common/filesizelimit.h"
#include "common/teststartup.h"
#include "shell/filehelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_JobContext : public QObject
{
    Q_OBJECT

private slots:
    void stepsHandOnChangesAndTurn();
    void diskStepsRunOnTheLaneInOrder();
    void callerTurnsWhileADiskStepWaits();
    void aRunOfShortStepsStillTurns();
    void withoutIdleStepsRunOnTheCaller();
    void diskStepThatThrowsGivesTheDefault();
    void callsNotHandedTheContextNeverTurn();
    void writesOnTheLaneAreWhole_data();
    void writesOnTheLaneAreWhole();
    void settlingTheDiskTurnsOnTheCaller();
    void stopIsSeenFromAnyThread();

private:
    QTemporaryDir m_dir;
};

void tst_JobContext::stepsHandOnChangesAndTurn()
{
    std::vector<QString> seen;
    int turns = 0;
    jobContext context([&turns]() { ++turns; }, [&seen](int value, int maximum, const QString &label) {
        seen.push_back(QStringLiteral("%1/%2 %3").arg(value).arg(maximum).arg(label));
    });
    context.step(0, 4);
    context.step(0, 4);
    context.step(1, 4);
    context.step(1, 5);
    context.step(1, 5, QStringLiteral("正在导出......"));
    context.step(1, 5, QStringLiteral("正在导出......"));
    QCOMPARE(seen, (std::vector<QString>{QStringLiteral("0/4 "), QStringLiteral("1/4 "), QStringLiteral("1/5 "),
                                         QStringLiteral("1/5 正在导出......")}));
    // A turn at every step, changed or not.
    QCOMPARE(turns, 6);
    QCOMPARE(context.turnCount(), 6);
}

void tst_JobContext::diskStepsRunOnTheLaneInOrder()
{
    jobContext context([]() {});
    QThread *caller = QThread::currentThread();
    std::vector<int> order;
    std::vector<QThread *> threads;
    bool allOnLane = true;
    for (int i = 0; i < 20; ++i) {
        const int got = context.onDisk<int>([&, i]() {
            order.push_back(i);
            threads.push_back(QThread::currentThread());
            allOnLane = allOnLane && jobContext::onLane();
            return i * 3;
        });
        QCOMPARE(got, i * 3);
    }
    QCOMPARE(context.diskSteps(), 20);
    QVERIFY(allOnLane);
    QVERIFY(!jobContext::onLane());
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(order[size_t(i)], i);
        QVERIFY(threads[size_t(i)] != caller);
    }
}

// The step can only end once the caller has turned a few times: a step run on the caller, or waited for without
// turning, would give up after a minute and fail.
void tst_JobContext::callerTurnsWhileADiskStepWaits()
{
    QSemaphore turned;
    std::atomic<bool> waiting{false};
    QThread *caller = QThread::currentThread();
    bool turnsOnCaller = true;
    jobContext context([&]() {
        turnsOnCaller = turnsOnCaller && QThread::currentThread() == caller && !jobContext::onLane();
        if (waiting)
            turned.release();
    });
    const bool done = context.onDisk<bool>([&]() {
        waiting = true;
        const bool ok = turned.tryAcquire(3, 60000);
        waiting = false;
        return ok;
    });
    QVERIFY(done);
    QVERIFY(turnsOnCaller);
    QVERIFY(context.turnCount() >= 3);
}

// Twenty steps of 2 ms, each in before a wait slice is over: a wait that measured its slice from its own start
// would never turn over the 40 ms they take. Measured from the last turn, the caller turns whenever a slice has
// passed, whatever the machine's load (the sleeps take at least their time, so at least two slices pass).
void tst_JobContext::aRunOfShortStepsStillTurns()
{
    jobContext context([]() {});
    for (int i = 0; i < 20; ++i)
        context.onDiskDo([]() { QThread::msleep(2); });
    QCOMPARE(context.diskSteps(), 20);
    QVERIFY2(context.turnCount() >= 2, qPrintable(QString::number(context.turnCount())));
}

void tst_JobContext::withoutIdleStepsRunOnTheCaller()
{
    jobContext context;
    QVERIFY(!context.turns());
    QThread *ran = nullptr;
    context.onDiskDo([&ran]() { ran = QThread::currentThread(); });
    QCOMPARE(ran, QThread::currentThread());
    context.step(1, 2);
    context.turn();
    QCOMPARE(context.turnCount(), 0);
    QCOMPARE(context.diskSteps(), 0);
}

void tst_JobContext::diskStepThatThrowsGivesTheDefault()
{
    jobContext context([]() {});
    QCOMPARE(context.onDisk<int>([]() -> int { throw std::runtime_error("disk gone"); }), 0);
    QCOMPARE(context.onDisk<QString>([]() -> QString { throw std::runtime_error("disk gone"); }), QString());
    // The lane goes on with the next step.
    QCOMPARE(context.onDisk<int>([]() { return 7; }), 7);
}

// A whole-file write, a copy or a removal made without the context runs to its end where it is called, even while
// a job's context lives on the stack: only what is handed the context turns.
void tst_JobContext::callsNotHandedTheContextNeverTurn()
{
    int turns = 0;
    jobContext context([&turns]() { ++turns; });
    const QString base = m_dir.filePath(QStringLiteral("quiet"));
    QVERIFY(makePath(base));
    const QString path = joinPath(base, QStringLiteral("image.zoo"));
    QVERIFY(writeFileBytes(path, QByteArray(3 << 20, 'z')));
    QVERIFY(copyFile(path, joinPath(base, QStringLiteral("copy.zoo")), false));
    QVERIFY(copyFile(path, joinPath(base, QStringLiteral("copy.zoo")), true));
    QVERIFY(removeDir(base));
    QCOMPARE(turns, 0);
    QCOMPARE(context.diskSteps(), 0);
}

void tst_JobContext::writesOnTheLaneAreWhole_data()
{
    QTest::addColumn<bool>("limited");
    QTest::newRow("written") << false;
    QTest::newRow("refused past 4 KiB") << true;
}

// A write on the lane while the caller turns is as whole as any other: all of it, or the old file.
void tst_JobContext::writesOnTheLaneAreWhole()
{
    QFETCH(bool, limited);
    const QString base = m_dir.filePath(QStringLiteral("lane-%1").arg(limited));
    QVERIFY(makePath(base));
    const QString path = joinPath(base, QStringLiteral("image.zoo"));
    const QByteArray old("old index");
    writeRaw(path, old);
    QByteArray bytes(4 << 20, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    QThread *caller = QThread::currentThread();
    bool idleOnCaller = true;
    bool ok = false;
    QString error;
    {
        jobContext context([&]() { idleOnCaller = idleOnCaller && QThread::currentThread() == caller; });
        std::unique_ptr<FileSizeLimit> limit;
        if (limited) {
            limit = std::make_unique<FileSizeLimit>(4096);
            QVERIFY(limit->ok());
        }
        ok = context.onDisk<bool>([&]() { return writeFileBytes(path, bytes, &error); });
    }
    QVERIFY(idleOnCaller);
    QCOMPARE(ok, !limited);
    QCOMPARE(readRaw(path), limited ? old : bytes);
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"image.zoo"});
    QCOMPARE(error.isEmpty(), !limited);
}

// The sync of a whole file system runs on the lane, the caller's idle alone on the caller; without idle, or for a
// path that is not there, nothing waits and nothing is changed.
void tst_JobContext::settlingTheDiskTurnsOnTheCaller()
{
    const QString base = m_dir.filePath(QStringLiteral("settle"));
    QVERIFY(makePath(base));
    const QString path = joinPath(base, QStringLiteral("photo.jpg"));
    const QByteArray bytes(8 << 20, 'p');
    writeRaw(path, bytes);
    jobContext quiet;
    quiet.settleDisk(base);
    QCOMPARE(quiet.diskSteps(), 0);
    QThread *caller = QThread::currentThread();
    bool idleOnCaller = true;
    {
        jobContext context([&]() { idleOnCaller = idleOnCaller && QThread::currentThread() == caller; });
        context.settleDisk(base);
        context.settleDisk(joinPath(base, QStringLiteral("missing")));
        context.settleDisk(QString());
        QCOMPARE(context.diskSteps(), 2);
    }
    QVERIFY(idleOnCaller);
    QCOMPARE(readRaw(path), bytes);
}

void tst_JobContext::stopIsSeenFromAnyThread()
{
    jobContext context([]() {});
    QVERIFY(!context.stopRequested());
    context.onDiskDo([&context]() { context.requestStop(); });
    QVERIFY(context.stopRequested());
}

VEXILO_TEST_GUILESS_MAIN(tst_JobContext)

#include "tst_jobcontext.moc"
