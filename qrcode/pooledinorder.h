// Pixel work on the pixel pool with each result applied on the calling (GUI) thread in order as soon as it is
// there, the event loop turning while a result is awaited, so a window stays alive through a long scan.
#pragma once

#include "shell/pixelpool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace pooledInOrder {

// Runs count items as PixelPool::runInOrder does: prepare(i) on the calling thread in index order gives the
// pure work of item i, the work runs on the pool, apply(i, result) runs on the calling thread in index order,
// at most window items (0: PixelPool::inFlight()) prepared and not yet applied. While the result of the next
// item is not there, the calling thread runs its event loop; results arrive through it. Work that throws gives
// Result{}. With one thread one item is in flight at a time; without an application object the results are
// waited for as runInOrder does.
template <typename Result>
void run(int count, const std::function<std::function<Result()>(int index)> &prepare,
         const std::function<void(int index, Result &&result)> &apply, int window = 0)
{
    if (count <= 0)
        return;
    if (!QCoreApplication::instance()) {
        PixelPool::runInOrder<Result>(count, prepare, apply, window);
        return;
    }
    if (PixelPool::threadCount() <= 1)
        window = 1;
    else if (window <= 0)
        window = PixelPool::inFlight();

    // Results are handed over as queued calls to this object and stored on this thread, which waits for them
    // by handling its events. The call a job posts is its last act, so every job is done with the object once
    // all results are in.
    QObject receiver;
    std::map<int, Result> arrived;
    auto deliver = [&receiver, &arrived](int index, Result &&result) {
        auto shared = std::make_shared<Result>(std::move(result));
        QMetaObject::invokeMethod(
            &receiver, [&arrived, index, shared]() { arrived.emplace(index, std::move(*shared)); },
            Qt::QueuedConnection);
    };

    int next = 0;
    for (int i = 0; i < count; ++i) {
        for (; next < count && next - i < window; ++next) {
            std::function<Result()> work = prepare(next);
            const int index = next;
            QThreadPool::globalInstance()->start(QRunnable::create([work = std::move(work), index, deliver]() {
                Result result{};
                try {
                    if (work)
                        result = work();
                } catch (...) {
                    result = Result{};
                }
                deliver(index, std::move(result));
            }));
            // A prepare reads a file: the first window's are not run back to back without events between them.
            QCoreApplication::processEvents();
        }
        auto found = arrived.find(i);
        while (found == arrived.end()) {
            // Sleeps until an event comes (a result is one), handles what is there, and returns.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            found = arrived.find(i);
        }
        Result result = std::move(found->second);
        arrived.erase(found);
        apply(i, std::move(result));
    }
}

} // namespace pooledInOrder
