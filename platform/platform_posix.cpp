#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSystemSemaphore>
#include <QWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef __linux__
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <sys/shm.h>
#include <unistd.h>

namespace Platform {

QString drivesRoot()
{
    QString root = qEnvironmentVariable("VEXILO_DRIVES");
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.vexilo/drives");
    return QDir::cleanPath(root);
}

static bool isDriveLetterPath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 128 && (path.size() == 2 || path.at(2) == QLatin1Char('/')
                                          || path.at(2) == QLatin1Char('\\'));
}

QString drivePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!isDriveLetterPath(p))
        return p;
    const QString letter = p.left(1).toUpper();
    QString rest = p.mid(2);
    if (rest.isEmpty())
        rest = QStringLiteral("/");
    return drivesRoot() + QLatin1Char('/') + letter + rest;
}

bool isFixedDisk(const QString &drive)
{
    if (!isDriveLetterPath(drive))
        return false;
    const QString letter = drive.left(1).toUpper();
    // C: is the system disk; any other letter counts as fixed when its folder exists.
    if (letter == QLatin1String("C"))
        return true;
    return QFileInfo(drivesRoot() + QLatin1Char('/') + letter).isDir();
}

QChar nativeSeparator()
{
    return QDir::separator();
}

QByteArray fileIdentity(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    const qint64 fields[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
}

QSettings *openClassesRegistry()
{
    const QString file = drivesRoot() + QStringLiteral("/registry/HKEY_CURRENT_USER/Software/Classes.ini");
    QDir().mkpath(QFileInfo(file).absolutePath());
    return new QSettings(file, QSettings::IniFormat);
}

void activateWindow(QWindow *window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->showNormal();
    window->raise();
    window->requestActivate();
}

// The file name QSharedMemory derives its System V key from (qsharedmemory.cpp, makePlatformSafeKey).
static QString sharedMemoryKeyFile(const QString &qtKey)
{
    QString result = QStringLiteral("qipc_sharedmemory_");
    for (QChar ch : qtKey) {
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')))
            result += ch;
    }
    result += QLatin1String(QCryptographicHash::hash(qtKey.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir::tempPath() + QLatin1Char('/') + result;
}

bool clearStaleSharedMemory(const QString &qtKey)
{
    const QByteArray file = QFile::encodeName(sharedMemoryKeyFile(qtKey));
    if (!QFile::exists(QString::fromLocal8Bit(file)))
        return false;
    // QSharedMemory holds this semaphore from creating its segment until it is attached: taking it keeps a
    // segment that is just being created (nobody attached yet) from passing for a stale one.
    QSystemSemaphore lock(qtKey, 1, QSystemSemaphore::Open);
    if (!lock.acquire())
        return false;
    struct Release
    {
        QSystemSemaphore &semaphore;
        ~Release() { semaphore.release(); }
    } release{lock};
    const key_t key = ftok(file.constData(), 'Q');
    if (key == -1)
        return false;
    const int id = shmget(key, 0, 0400);
    if (id == -1)
        return false;
    shmid_ds ds {};
    if (shmctl(id, IPC_STAT, &ds) == -1)
        return false;
    // The kernel detaches a process when it dies, so a segment nobody is attached to has no live owner.
    if (ds.shm_nattch > 0)
        return false;
    return shmctl(id, IPC_RMID, nullptr) == 0;
}

namespace {

// errno of a data sync of handle: 0 when its data is on the disk.
int syncedOrError(int handle)
{
    if (handle < 0)
        return EBADF;
    int result = 0;
    do
        result = ::fdatasync(handle);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

bool syncFileData(int handle, QString *cause)
{
    const int error = syncedOrError(handle);
    if (error != 0 && cause)
        *cause = qt_error_string(error);
    return error == 0;
}

#ifdef __linux__
namespace {

// One io_uring that runs data syncs side by side; its rings are unmapped when it goes.
class syncRing
{
public:
    explicit syncRing(unsigned entries)
    {
        io_uring_params params;
        std::memset(&params, 0, sizeof params);
        m_fd = int(::syscall(__NR_io_uring_setup, entries, &params));
        if (m_fd < 0)
            return;
        // Kernels before 5.4 map the completion ring apart: they sync in turn instead.
        if (!(params.features & IORING_FEAT_SINGLE_MMAP))
            return;
        m_ringSize = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                              params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        m_entriesSize = params.sq_entries * sizeof(io_uring_sqe);
        void *ring = ::mmap(nullptr, m_ringSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                            IORING_OFF_SQ_RING);
        void *entriesMap = ::mmap(nullptr, m_entriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                                  IORING_OFF_SQES);
        m_ring = ring == MAP_FAILED ? nullptr : static_cast<char *>(ring);
        m_entries = entriesMap == MAP_FAILED ? nullptr : static_cast<io_uring_sqe *>(entriesMap);
        m_params = params;
    }
    ~syncRing()
    {
        if (m_entries)
            ::munmap(m_entries, m_entriesSize);
        if (m_ring)
            ::munmap(m_ring, m_ringSize);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    syncRing(const syncRing &) = delete;
    syncRing &operator=(const syncRing &) = delete;

    bool usable() const { return m_ring && m_entries; }

    // Syncs the data of handles together, as many at a time as the ring holds; state[i] becomes 0 when
    // handles[i] is synced and the errno of its sync when it failed, and stays -1 where the ring could not take it.
    void sync(const std::vector<int> &handles, std::vector<int> &state)
    {
        for (size_t first = 0; first < handles.size(); first += m_params.sq_entries)
            if (!syncSome(handles, first, std::min<size_t>(handles.size() - first, m_params.sq_entries), state))
                return;
    }

private:
    bool syncSome(const std::vector<int> &handles, size_t first, size_t count, std::vector<int> &state)
    {
        const auto *sqMask = at<unsigned>(m_params.sq_off.ring_mask);
        auto *sqTail = at<unsigned>(m_params.sq_off.tail);
        auto *sqArray = at<unsigned>(m_params.sq_off.array);
        unsigned tail = *sqTail;
        for (size_t i = first; i < first + count; ++i) {
            const unsigned slot = tail & *sqMask;
            io_uring_sqe &entry = m_entries[slot];
            std::memset(&entry, 0, sizeof entry);
            entry.opcode = IORING_OP_FSYNC;
            entry.fd = handles[i];
            entry.fsync_flags = IORING_FSYNC_DATASYNC;
            entry.user_data = i;
            sqArray[slot] = slot;
            ++tail;
        }
        __atomic_store_n(sqTail, tail, __ATOMIC_RELEASE);
        long submitted = -1;
        do
            submitted = ::syscall(__NR_io_uring_enter, m_fd, unsigned(count), unsigned(count),
                                  IORING_ENTER_GETEVENTS, nullptr, 0);
        while (submitted < 0 && errno == EINTR);
        if (submitted <= 0)
            return false;
        auto *cqHead = at<unsigned>(m_params.cq_off.head);
        const auto *cqTail = at<unsigned>(m_params.cq_off.tail);
        const auto *cqMask = at<unsigned>(m_params.cq_off.ring_mask);
        const auto *completions = at<io_uring_cqe>(m_params.cq_off.cqes);
        // Every submitted sync is reaped before the ring goes: the kernel still writes its completion.
        for (unsigned reaped = 0; reaped < unsigned(submitted);) {
            unsigned head = *cqHead;
            const unsigned end = __atomic_load_n(cqTail, __ATOMIC_ACQUIRE);
            for (; head != end; ++head, ++reaped) {
                const io_uring_cqe &done = completions[head & *cqMask];
                if (done.user_data < state.size())
                    state[size_t(done.user_data)] = done.res >= 0 ? 0 : -done.res;
            }
            __atomic_store_n(cqHead, head, __ATOMIC_RELEASE);
            if (reaped < unsigned(submitted)
                && ::syscall(__NR_io_uring_enter, m_fd, 0, unsigned(submitted) - reaped, IORING_ENTER_GETEVENTS,
                             nullptr, 0) < 0
                && errno != EINTR)
                return false;
        }
        return size_t(submitted) == count;
    }

    template <typename T>
    T *at(unsigned offset) const
    {
        return reinterpret_cast<T *>(m_ring + offset);
    }

    int m_fd = -1;
    io_uring_params m_params {};
    char *m_ring = nullptr;
    io_uring_sqe *m_entries = nullptr;
    size_t m_ringSize = 0;
    size_t m_entriesSize = 0;
};

} // namespace
#endif

bool syncFilesData(const std::vector<int> &handles, std::vector<QString> *causes)
{
    // -1: not synced yet, 0: on the disk, else the errno of its sync.
    std::vector<int> state(handles.size(), -1);
#ifdef __linux__
    if (handles.size() > 1) {
        syncRing ring(unsigned(std::min<size_t>(handles.size(), 64)));
        if (ring.usable())
            ring.sync(handles, state);
    }
#endif
    if (causes)
        causes->assign(handles.size(), QString());
    bool synced = true;
    for (size_t i = 0; i < handles.size(); ++i) {
        // A file the ring could not take, or whose sync it was interrupted in, is synced on its own.
        if (state[i] < 0 || state[i] == EINTR)
            state[i] = syncedOrError(handles[i]);
        if (state[i] != 0 && causes)
            (*causes)[i] = qt_error_string(state[i]);
        synced = synced && state[i] == 0;
    }
    return synced;
}

bool startFileWrites(int handle, qint64 offset, qint64 length)
{
    if (handle < 0 || offset < 0 || length < 0)
        return false;
#ifdef __linux__
    return ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
#else
    return ::fcntl(handle, F_GETFD) != -1;
#endif
}

bool waitForFileWrites(int handle, qint64 offset, qint64 length)
{
    if (handle < 0 || offset < 0 || length < 0)
        return false;
#ifdef __linux__
    return ::sync_file_range(handle, offset, length,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
        == 0;
#else
    return syncFileData(handle);
#endif
}

bool syncFileSystemOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
#ifdef __linux__
    const bool synced = ::syncfs(fd) == 0;
#else
    const bool synced = ::fsync(fd) == 0;
#endif
    ::close(fd);
    return synced;
}

void shareOneHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    // A fixed mapping bound also fixes the trim bound at 128 KB: every free at the top of the heap would hand its
    // pages back, and the next picture of a job would fault them in again.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace Platform
