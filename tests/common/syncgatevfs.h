// A SQLite file layer for tests, put in front of the default one while it lives: it counts the writes and syncs of
// one database file and its journal by the thread that makes them, and holds a sync made off the test's own thread
// until that thread lets it go (release), so that a test sees what the test's thread did while a commit waited
// for the disk, whatever the disk's speed. A sync on the test's own thread is never held: nothing can hang. The
// layer and its file calls stay for the process (connections opened through it may outlive the gate); the idle
// connections the driver keeps are closed when the gate goes.
#pragma once

#include "patients/sqlcipherdriver.h"
#include "shell/jobcontext.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

class syncGateVfs
{
public:
    // Connections opened from now on to path (an existing file) or its journal go through the gate; earlier
    // ones (the driver's idle connections among them) do not.
    explicit syncGateVfs(const QString &path)
        : m_path(QFileInfo(path).canonicalFilePath().toUtf8()), m_testThread(std::this_thread::get_id())
    {
        std::lock_guard<std::mutex> lock(gateMutex());
        s_gate = this;
        static sqlite3_vfs *const real = sqlite3_vfs_find(nullptr);
        s_real = real;
        sqlite3_vfs &vfs = layer();
        vfs = *real;
        vfs.zName = "vexilo-syncgate";
        vfs.szOsFile = int(sizeof(gateFile)) + real->szOsFile;
        vfs.xOpen = &syncGateVfs::open;
        vfs.pAppData = nullptr;
        setMethods();
        sqlite3_vfs_register(&vfs, 1);
    }
    ~syncGateVfs()
    {
        disarm();
        SqlCipherDriver::closeIdleConnections();
        std::lock_guard<std::mutex> lock(gateMutex());
        sqlite3_vfs_register(s_real, 1);
        s_gate = nullptr;
    }
    syncGateVfs(const syncGateVfs &) = delete;
    syncGateVfs &operator=(const syncGateVfs &) = delete;

    // From arm() to disarm() the counts run and the syncs off the test's thread wait for release().
    void arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_syncsHere = m_syncsOnLane = m_syncsElsewhere = m_writesHere = m_writesElsewhere = m_writesOnLane = 0;
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_released = true;
        m_changed.notify_all();
    }
    // Lets a held sync go; true when one was waiting, i.e. this thread runs while a commit waits for the disk.
    // A sync let go but not yet woken is not held any more: it is not let go, nor counted, twice.
    bool release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_waiting || m_released)
            return false;
        m_released = true;
        m_changed.notify_all();
        return true;
    }

    int syncsHere() const { return locked(m_syncsHere); }        // syncs on the test's thread
    int syncsOnLane() const { return locked(m_syncsOnLane); }    // syncs on the disk lane
    int writesHere() const { return locked(m_writesHere); }      // writes on the test's thread
    int writesOnLane() const { return locked(m_writesOnLane); }
    int writesElsewhere() const { return locked(m_writesElsewhere); }   // neither here nor on the lane

private:
    struct gateFile
    {
        sqlite3_file base;
        sqlite3_file *real;
        bool watched;
    };

    int locked(const int &value) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return value;
    }

    static sqlite3_file *realOf(sqlite3_file *file) { return reinterpret_cast<gateFile *>(file)->real; }
    static const sqlite3_io_methods &realMethods(sqlite3_file *file) { return *realOf(file)->pMethods; }

    static sqlite3_vfs &layer()
    {
        static sqlite3_vfs vfs {};
        return vfs;
    }
    static sqlite3_io_methods &methods()
    {
        static sqlite3_io_methods m {};
        return m;
    }
    // Guards s_gate against a file call of another thread while a gate comes or goes.
    static std::mutex &gateMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Every call goes on to the real file; the shared-memory and mapping calls only where the real file has them.
    static void setMethods()
    {
        sqlite3_io_methods &m = methods();
        m.iVersion = 3;
        m.xClose = [](sqlite3_file *f) { return realMethods(f).xClose(realOf(f)); };
        m.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return realMethods(f).xRead(realOf(f), b, n, o); };
        m.xWrite = &syncGateVfs::write;
        m.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return realMethods(f).xTruncate(realOf(f), n); };
        m.xSync = &syncGateVfs::sync;
        m.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return realMethods(f).xFileSize(realOf(f), n); };
        m.xLock = [](sqlite3_file *f, int l) { return realMethods(f).xLock(realOf(f), l); };
        m.xUnlock = [](sqlite3_file *f, int l) { return realMethods(f).xUnlock(realOf(f), l); };
        m.xCheckReservedLock = [](sqlite3_file *f, int *r) { return realMethods(f).xCheckReservedLock(realOf(f), r); };
        m.xFileControl = [](sqlite3_file *f, int op, void *a) { return realMethods(f).xFileControl(realOf(f), op, a); };
        m.xSectorSize = [](sqlite3_file *f) { return realMethods(f).xSectorSize(realOf(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file *f) { return realMethods(f).xDeviceCharacteristics(realOf(f)); };
        m.xShmMap = [](sqlite3_file *f, int r, int s, int e, void volatile **p) {
            return realMethods(f).iVersion >= 2 ? realMethods(f).xShmMap(realOf(f), r, s, e, p) : SQLITE_IOERR;
        };
        m.xShmLock = [](sqlite3_file *f, int o, int n, int flags) {
            return realMethods(f).iVersion >= 2 ? realMethods(f).xShmLock(realOf(f), o, n, flags) : SQLITE_IOERR;
        };
        m.xShmBarrier = [](sqlite3_file *f) {
            if (realMethods(f).iVersion >= 2)
                realMethods(f).xShmBarrier(realOf(f));
        };
        m.xShmUnmap = [](sqlite3_file *f, int d) {
            return realMethods(f).iVersion >= 2 ? realMethods(f).xShmUnmap(realOf(f), d) : SQLITE_OK;
        };
        m.xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) {
            if (realMethods(f).iVersion >= 3)
                return realMethods(f).xFetch(realOf(f), o, n, p);
            *p = nullptr;
            return SQLITE_OK;
        };
        m.xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) {
            return realMethods(f).iVersion >= 3 ? realMethods(f).xUnfetch(realOf(f), o, p) : SQLITE_OK;
        };
    }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *f = reinterpret_cast<gateFile *>(file);
        f->real = reinterpret_cast<sqlite3_file *>(f + 1);
        {
            std::lock_guard<std::mutex> lock(gateMutex());
            f->watched = name && s_gate && !s_gate->m_path.isEmpty()
                         && std::strncmp(name, s_gate->m_path.constData(), size_t(s_gate->m_path.size())) == 0;
        }
        const int rc = s_real->xOpen(s_real, name, f->real, flags, outFlags);
        if (!f->real->pMethods) {
            file->pMethods = nullptr;
            return rc;
        }
        file->pMethods = &methods();
        return rc;
    }

    // The gate's count of a watched file's call, while a gate lives (it waits for the count's end to go).
    static void countOn(sqlite3_file *file, bool isSync)
    {
        if (!reinterpret_cast<gateFile *>(file)->watched)
            return;
        std::unique_lock<std::mutex> lock(gateMutex());
        syncGateVfs *gate = s_gate;
        lock.unlock();
        if (gate)
            gate->count(isSync);
    }

    static int write(sqlite3_file *file, const void *data, int n, sqlite3_int64 offset)
    {
        countOn(file, false);
        return realOf(file)->pMethods->xWrite(realOf(file), data, n, offset);
    }

    static int sync(sqlite3_file *file, int flags)
    {
        countOn(file, true);
        return realOf(file)->pMethods->xSync(realOf(file), flags);
    }

    // Counts a write or sync; a sync off the test's thread waits while armed until released.
    void count(bool isSync)
    {
        const bool here = std::this_thread::get_id() == m_testThread;
        const bool lane = jobContext::onLane();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_armed)
            return;
        if (!isSync) {
            ++(here ? m_writesHere : lane ? m_writesOnLane : m_writesElsewhere);
            return;
        }
        ++(here ? m_syncsHere : lane ? m_syncsOnLane : m_syncsElsewhere);
        if (here)
            return;
        m_released = false;
        m_waiting = true;
        m_changed.wait(lock, [this] { return m_released; });
        m_waiting = false;
    }

    static inline syncGateVfs *s_gate = nullptr;
    static inline sqlite3_vfs *s_real = nullptr;
    QByteArray m_path;
    std::thread::id m_testThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_waiting = false;
    bool m_released = false;
    int m_syncsHere = 0;
    int m_syncsOnLane = 0;
    int m_syncsElsewhere = 0;
    int m_writesHere = 0;
    int m_writesOnLane = 0;
    int m_writesElsewhere = 0;
};

// Lets each held sync of a gate go from a 1 ms timer of the test's thread while it runs: each release shows the
// thread's event loop turned while a commit waited. onRelease runs at each one, on the test's thread.
class syncGateTimer
{
public:
    syncGateTimer(syncGateVfs &gate, std::function<void()> onRelease = {})
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &gate, onRelease]() {
            if (!gate.release())
                return;
            ++m_released;
            if (onRelease)
                onRelease();
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    int released() const { return m_released; }

private:
    QTimer m_timer;
    int m_released = 0;
};
