/*
 * Keeps the error to inject and the count of failed syncs in atomics, so a test can set and read
 * them while other threads sync.
 */
#include "common/failingsync.h"

#include <atomic>
#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_error{0};
std::atomic<int> g_failed{0};

} // namespace

extern "C" int fdatasync(int fd)
{
    if (const int error = g_error.load()) {
        g_failed.fetch_add(1);
        errno = error;
        return -1;
    }
    // Goes straight to the kernel, since calling fdatasync here would re-enter this function.
    return int(::syscall(SYS_fdatasync, fd));
}

namespace failingSync {

void failWith(int error)
{
    g_failed.store(0);
    g_error.store(error);
}

int failedCount()
{
    return g_failed.load();
}

} // namespace failingSync
