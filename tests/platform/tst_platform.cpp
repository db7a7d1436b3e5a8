// Tests of the POSIX platform layer: drive paths, the stale shared-memory clean-up against real segments, bringing
// written data to the disk and the heap's policy.
#include "platform/platform.h"

#include "common/teststartup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSharedMemory>
#include <QFile>
#include <QFileInfo>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// The System V id of the segment QSharedMemory keeps under qtKey (its key file, as Qt derives it), or -1.
int segmentId(const QString &qtKey)
{
    QString name = QStringLiteral("qipc_sharedmemory_");
    for (QChar ch : qtKey) {
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')))
            name += ch;
    }
    name += QLatin1String(QCryptographicHash::hash(qtKey.toUtf8(), QCryptographicHash::Sha1).toHex());
    const key_t key = ftok(QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name).constData(), 'Q');
    return key == -1 ? -1 : shmget(key, 0, 0400);
}

int attachedCount(int id)
{
    shmid_ds ds {};
    return shmctl(id, IPC_STAT, &ds) == 0 ? int(ds.shm_nattch) : -1;
}

// Bytes of this process in memory (/proc/self/statm), or -1.
[[maybe_unused]] qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// The same without allocating: a read that allocates between a free and the next malloc would take the freed
// block's place.
[[maybe_unused]] qint64 residentBytesAsIs()
{
    char text[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    const char *field = std::strchr(text, ' ');
    return field ? std::strtoll(field + 1, nullptr, 10) * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void drivePath_data();
    void drivePath();
    void liveSegmentKept();
    void staleSegmentCleared();
    void segmentBeingCreatedKept();
    void syncFileSystemOfAPath_data();
    void syncFileSystemOfAPath();
    void fileWritesOfAPart_data();
    void fileWritesOfAPart();
    void filesSyncedTogether_data();
    void filesSyncedTogether();
    void largeBlockGoesBackWhenFreed();
    void freedBlockBelowTheBoundStaysForTheNext();
};

void tst_Platform::drivePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "C:/ProgramData/Vexilo" << "/drives/C/ProgramData/Vexilo";
    QTest::newRow("backslashes") << "d:\\Vexilo\\x" << "/drives/D/Vexilo/x";
    QTest::newRow("bare drive") << "D:" << "/drives/D/";
    QTest::newRow("no drive letter") << "/tmp/a" << "/tmp/a";
}

void tst_Platform::drivePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    qputenv("VEXILO_DRIVES", "/drives");
    QCOMPARE(Platform::drivePath(path), expected);
    qunsetenv("VEXILO_DRIVES");
}

void tst_Platform::liveSegmentKept()
{
    const QString key = QStringLiteral("vexilo_test_live_%1").arg(QCoreApplication::applicationPid());
    QSharedMemory memory(key);
    QVERIFY(memory.create(16));
    QVERIFY(!Platform::clearStaleSharedMemory(key));
    QSharedMemory other(key);
    QVERIFY(other.attach());
}

void tst_Platform::staleSegmentCleared()
{
    const QString key = QStringLiteral("vexilo_test_stale_%1").arg(QCoreApplication::applicationPid());
    QSharedMemory memory(key);
    QVERIFY(memory.create(16));
    // A crashed owner: the kernel detached it, the segment stays.
    QVERIFY(shmdt(memory.data()) == 0);
    const int id = segmentId(key);
    QVERIFY(id != -1);
    QCOMPARE(attachedCount(id), 0);
    QVERIFY(Platform::clearStaleSharedMemory(key));
    QCOMPARE(segmentId(key), -1);
}

void tst_Platform::segmentBeingCreatedKept()
{
    // Another process is inside QSharedMemory::create: the segment exists, nobody is attached yet, and the
    // creator holds the key's semaphore until it has attached.
    const QString key = QStringLiteral("vexilo_test_creating_%1").arg(QCoreApplication::applicationPid());
    QSharedMemory memory(key);
    QVERIFY(memory.create(16));
    QVERIFY(shmdt(memory.data()) == 0);
    const int id = segmentId(key);
    QVERIFY(id != -1);
    QSystemSemaphore lock(key, 1, QSystemSemaphore::Open);
    QVERIFY(lock.acquire());

    std::atomic<bool> done {false};
    bool cleared = true;
    std::thread other([&] {
        cleared = Platform::clearStaleSharedMemory(key);
        done = true;
    });
    QTest::qWait(300);
    const bool waited = !done;
    // The creator attaches, then lets go of the lock.
    void *attached = shmat(id, nullptr, SHM_RDONLY);
    lock.release();
    other.join();
    QVERIFY(waited);
    QVERIFY(!cleared);
    QCOMPARE(segmentId(key), id);
    QVERIFY(attached != reinterpret_cast<void *>(-1));
    shmdt(attached);
    shmctl(id, IPC_RMID, nullptr);
}

void tst_Platform::syncFileSystemOfAPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("synced");
    QTest::newRow("folder") << QString() << true;
    QTest::newRow("file just written") << QStringLiteral("written.bin") << true;
    QTest::newRow("missing") << QStringLiteral("missing/none.bin") << false;
}

void tst_Platform::syncFileSystemOfAPath()
{
    QFETCH(QString, name);
    QFETCH(bool, synced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile written(dir.filePath(QStringLiteral("written.bin")));
    QVERIFY(written.open(QIODevice::WriteOnly));
    QCOMPARE(written.write(QByteArray(1 << 20, 'v')), qint64(1 << 20));
    written.close();
    const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
    QCOMPARE(Platform::syncFileSystemOf(path), synced);
    // Nothing was changed by it.
    QCOMPARE(QFileInfo(written.fileName()).size(), qint64(1 << 20));
}

void tst_Platform::fileWritesOfAPart_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("done");
    QTest::newRow("the part written last") << true << qint64(3 << 20) << qint64(1 << 20) << true;
    QTest::newRow("the whole file") << true << qint64(0) << qint64(4 << 20) << true;
    QTest::newRow("past the end") << true << qint64(3 << 20) << qint64(8 << 20) << true;
    QTest::newRow("nothing") << true << qint64(0) << qint64(0) << true;
    QTest::newRow("a negative offset") << true << qint64(-1) << qint64(1 << 20) << false;
    QTest::newRow("a negative length") << true << qint64(0) << qint64(-1) << false;
    QTest::newRow("a closed file") << false << qint64(0) << qint64(1 << 20) << false;
}

void tst_Platform::fileWritesOfAPart()
{
    QFETCH(bool, open);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(bool, done);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("growing.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes(4 << 20, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    QVERIFY(file.flush());
    const int handle = open ? file.handle() : -1;
    QCOMPARE(Platform::startFileWrites(handle, offset, length), done);
    QCOMPARE(Platform::waitForFileWrites(handle, offset, length), done);
    // The file goes on growing and reads back whole.
    QCOMPARE(file.write("tail"), qint64(4));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes + "tail");
}

void tst_Platform::filesSyncedTogether_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("closed");   // index of a handle that is not one, -1 for none
    QTest::addColumn<bool>("synced");
    QTest::newRow("none") << 0 << -1 << true;
    QTest::newRow("one file") << 1 << -1 << true;
    QTest::newRow("a time point's views") << 8 << -1 << true;
    QTest::newRow("more than one ring holds") << 70 << -1 << true;
    QTest::newRow("a closed file among them") << 5 << 2 << false;
    QTest::newRow("only a closed file") << 1 << 0 << false;
}

void tst_Platform::filesSyncedTogether()
{
    QFETCH(int, count);
    QFETCH(int, closed);
    QFETCH(bool, synced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<int> handles;
    for (int i = 0; i < count; ++i) {
        files.push_back(std::make_unique<QFile>(dir.filePath(QStringLiteral("%1.bin").arg(i))));
        QVERIFY(files.back()->open(QIODevice::WriteOnly));
        QCOMPARE(files.back()->write(QByteArray(20000 + i, char('a' + i % 26))), qint64(20000 + i));
        QVERIFY(files.back()->flush());
        handles.push_back(i == closed ? -1 : files.back()->handle());
    }
    QCOMPARE(Platform::syncFilesData(handles), synced);
    // Every file goes on as it was and reads back whole.
    for (int i = 0; i < count; ++i) {
        QCOMPARE(files[size_t(i)]->write("tail"), qint64(4));
        files[size_t(i)]->close();
        QVERIFY(files[size_t(i)]->open(QIODevice::ReadOnly));
        QCOMPARE(files[size_t(i)]->readAll(), QByteArray(20000 + i, char('a' + i % 26)) + "tail");
    }
}

void tst_Platform::largeBlockGoesBackWhenFreed()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#else
    Platform::shareOneHeap();
    const size_t mb = 1024 * 1024;
    const auto touch = [](unsigned char *block, size_t size) {
        std::memset(block, 7, size);
        volatile unsigned char *read = block;
        return read[size / 2] == 7;
    };
    // A larger block freed first: glibc would otherwise take the blocks up to its size from the heap from then on.
    auto *larger = static_cast<unsigned char *>(std::malloc(31 * mb));
    QVERIFY(larger && touch(larger, 31 * mb));
    std::free(larger);
    const qint64 before = residentBytes();
    auto *block = static_cast<unsigned char *>(std::malloc(20 * mb));
    QVERIFY(block && touch(block, 20 * mb));
    const qint64 touched = residentBytes();
    std::free(block);
    const qint64 after = residentBytes();
    QVERIFY2(touched - before > qint64(15 * mb) && touched - after > qint64(15 * mb),
             qPrintable(QStringLiteral("%1 before, %2 touched, %3 after").arg(before).arg(touched).arg(after)));
#endif
}

void tst_Platform::freedBlockBelowTheBoundStaysForTheNext()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#else
    Platform::shareOneHeap();
    const size_t mb = 1024 * 1024;
    // A photo's gray copy: below the bound for mapped blocks, so it comes from the top of the heap. Freed, its
    // pages stay resident for the next photo instead of being faulted in afresh. Nothing allocates between the
    // free and the next malloc: that would take the freed block's place.
    auto *block = static_cast<unsigned char *>(std::malloc(12 * mb));
    auto *next = block;
    qint64 touched = -1;
    qint64 freed = -1;
    qint64 again = -1;
    if (block) {
        std::memset(block, 7, 12 * mb);
        touched = residentBytesAsIs();
        std::free(block);
        freed = residentBytesAsIs();
        next = static_cast<unsigned char *>(std::malloc(12 * mb));
        if (next)
            std::memset(next, 9, 12 * mb);
        again = residentBytesAsIs();
        std::free(next);
    }
    QVERIFY(block && next && touched > 0);
    QVERIFY2(touched - freed < qint64(4 * mb) && again - touched < qint64(4 * mb),
             qPrintable(QStringLiteral("%1 touched, %2 freed, %3 with the next").arg(touched).arg(freed).arg(again)));
#endif
}

VEXILO_TEST_GUILESS_MAIN(tst_Platform)
#include "tst_platform.moc"
