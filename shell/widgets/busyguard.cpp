/*
 * Counts the holders of the guard and queues actions until the count is zero. The last release, or
 * whenFree with no holder, posts a zero timer that drains the queue from the event loop. The
 * globals have no lock, so calls must come from one thread.
 */
#include "shell/widgets/busyguard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

struct waitingAction
{
    QPointer<QObject> context;
    std::function<void()> action;
};

int g_held = 0;
bool g_flushPosted = false;
bool g_flushing = false;

std::deque<waitingAction> &waiting()
{
    static std::deque<waitingAction> actions;
    return actions;
}

void runWaiting()
{
    g_flushPosted = false;
    // An action that turns the event loop without the guard must not run the next one inside itself.
    if (g_flushing)
        return;
    g_flushing = true;
    // Tested again before each action: if the first calls hold(), the second stays queued until
    // the release posts a new run.
    while (!waiting().empty() && !busyGuard::isHeld()) {
        // Taken off the queue first, as the action may itself call whenFree.
        waitingAction next = std::move(waiting().front());
        waiting().pop_front();
        if (next.context)
            next.action();
    }
    g_flushing = false;
}

void postRunWaiting()
{
    if (g_flushPosted || waiting().empty() || !QCoreApplication::instance())
        return;
    g_flushPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &runWaiting);
}

} // namespace

busyGuard::busyGuard()
{
    hold();
}

busyGuard::~busyGuard()
{
    release();
}

bool busyGuard::isHeld()
{
    return g_held > 0;
}

void busyGuard::hold()
{
    ++g_held;
}

void busyGuard::release()
{
    if (g_held <= 0)
        return;
    if (--g_held == 0)
        postRunWaiting();
}

void busyGuard::whenFree(QObject *context, std::function<void()> action)
{
    waiting().push_back({QPointer<QObject>(context), std::move(action)});
    if (!isHeld())
        postRunWaiting();
}
