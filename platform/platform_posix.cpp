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

bool syncFileData(int handle)
{
    return handle >= 0 && ::fdatasync(handle) == 0;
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
