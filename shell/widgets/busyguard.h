// The window's one busy guard: held while a job turns the event loop (a progress dialog, a message box or file
// dialog, the sorting save, a wait for the pool or the disk), so that an action those turns let through (a
// queued key or click, a timer) is refused or waits instead of changing what the job holds.
#pragma once

#include <functional>

class QObject;

class busyGuard
{
public:
    busyGuard();
    ~busyGuard();
    busyGuard(const busyGuard &) = delete;
    busyGuard &operator=(const busyGuard &) = delete;

    // A job holds the guard: an action started now is refused, or waits through whenFree.
    static bool isHeld();
    // Runs action once no job holds the guard, from the event loop (never inside the call that released it),
    // and not at all when context is gone by then. Waiting actions run in the order they came; one that
    // starts a job leaves the rest waiting for its end.
    static void whenFree(QObject *context, std::function<void()> action);

    // The counted form of the scope, for a job whose start and end are in different calls.
    static void hold();
    static void release();
};
