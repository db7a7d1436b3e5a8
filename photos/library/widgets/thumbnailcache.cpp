/*
 * Keeps pictures by serial in a map, with a list giving the order of their last use, and reads the
 * others through a queue. request() appends a load, startLoads() hands the front of the queue to
 * the thread pool, and a timer calls collect(), which moves finished pictures into the map and
 * signals them. Views report their rows through setShownBy(), and trim() passes over those when it
 * cuts the map to capacity. The map and the list must hold the same serials, so they change
 * together. Worker threads touch just their own task, which leaves the rest without locks.
 */
#include "photos/library/widgets/thumbnailcache.h"

#include "shell/pixelpool.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

// A read asked for. work is set until the load starts and result from then on; before that the
// future is not valid and must not be waited on.
struct thumbnailCache::load
{
    quint64 serial = 0;
    std::function<QImage()> work;
    std::future<QImage> result;
    bool started = false;
};

thumbnailCache::thumbnailCache(QObject *parent)
    : QObject(parent)
{
    // The pool's results are taken on this thread every few milliseconds while loads are out.
    m_collector.setInterval(4);
    connect(&m_collector, &QTimer::timeout, this, &thumbnailCache::collect);
}

// Defined here because destroying the queue needs the complete type load.
thumbnailCache::~thumbnailCache() = default;

quint64 thumbnailCache::nextSerial()
{
    static std::atomic<quint64> serial {0};
    // The first serial is 1, which leaves 0 free to mean no thumbnail.
    return ++serial;
}

QPixmap thumbnailCache::picture(quint64 serial, bool *held)
{
    const auto found = m_held.find(serial);
    if (held)
        *held = found != m_held.end();
    if (found == m_held.end())
        return QPixmap();
    // Splicing moves the node without invalidating iterators, so the place kept in the entry stays
    // right.
    m_order.splice(m_order.begin(), m_order, found->second.place);
    return found->second.picture;
}

bool thumbnailCache::holds(quint64 serial) const
{
    return m_held.count(serial) > 0;
}

bool thumbnailCache::pending(quint64 serial) const
{
    return std::any_of(m_loads.begin(), m_loads.end(),
                       [serial](const std::unique_ptr<load> &l) { return l->serial == serial; });
}

void thumbnailCache::put(quint64 serial, const QPixmap &picture)
{
    // A picture put here is newer than one being read.
    m_loads.erase(std::remove_if(m_loads.begin(), m_loads.end(),
                                 [serial](const std::unique_ptr<load> &l) { return l->serial == serial; }),
                  m_loads.end());
    const auto found = m_held.find(serial);
    if (found != m_held.end()) {
        found->second.picture = picture;
        m_order.splice(m_order.begin(), m_order, found->second.place);
    } else {
        m_order.push_front(serial);
        m_held.emplace(serial, entry {picture, m_order.begin()});
    }
    trim();
    startLoads();
}

void thumbnailCache::forget(quint64 serial)
{
    const auto found = m_held.find(serial);
    if (found != m_held.end()) {
        m_order.erase(found->second.place);
        m_held.erase(found);
    }
    m_loads.erase(std::remove_if(m_loads.begin(), m_loads.end(),
                                 [serial](const std::unique_ptr<load> &l) { return l->serial == serial; }),
                  m_loads.end());
    // A dropped load may have freed a place for one still waiting.
    startLoads();
}

void thumbnailCache::unpin(const std::vector<quint64> &serials)
{
    for (const quint64 serial : serials) {
        const auto found = m_pinned.find(serial);
        // The count is the number of views showing the serial: shown by two, it goes from 2 to 1
        // and stays pinned until the second lets go.
        if (found != m_pinned.end() && --found->second <= 0)
            m_pinned.erase(found);
    }
}

void thumbnailCache::setShownBy(const QWidget *view, const std::vector<quint64> &serials)
{
    // The view's former rows are unpinned first, so each call replaces its report instead of
    // adding to it.
    const auto before = m_shown.find(view);
    if (before != m_shown.end()) {
        unpin(before->second);
        m_shown.erase(before);
    }
    if (serials.empty()) {
        trim();
        return;
    }
    // Connected once for each view, however often it reports. By the time destroyed arrives the
    // widget part is gone, so the pointer serves as a key and is not followed.
    if (!m_watched.count(view)) {
        m_watched.insert(view);
        connect(view, &QObject::destroyed, this, [this, view]() {
            m_watched.erase(view);
            const auto found = m_shown.find(view);
            if (found != m_shown.end()) {
                unpin(found->second);
                m_shown.erase(found);
            }
        });
    }
    for (const quint64 serial : serials)
        ++m_pinned[serial];
    m_shown.emplace(view, serials);
    // Rows gone from the screen may now go.
    trim();
}

void thumbnailCache::dropViewsOutOfSight()
{
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it->first->isVisible() && !it->first->visibleRegion().isEmpty()) {
            ++it;
            continue;
        }
        unpin(it->second);
        it = m_shown.erase(it);
    }
}

int thumbnailCache::roomAhead()
{
    dropViewsOutOfSight();
    // With a capacity of 160 and 40 rows on screen, 120 may be read ahead; with 200 on screen the
    // answer is 0, not negative.
    return std::max(0, m_capacity - int(m_pinned.size()));
}

void thumbnailCache::setCapacity(int capacity)
{
    m_capacity = std::max(1, capacity);
    trim();
}

void thumbnailCache::trim()
{
    if (int(m_held.size()) <= m_capacity)
        return;
    // Done before the pins are consulted, or rows of a hidden view would keep their pictures.
    dropViewsOutOfSight();
    // The least recently shown go first; the rows on screen never: a screen showing more rows than the bound
    // holds all of them.
    for (auto it = m_order.end(); int(m_held.size()) > m_capacity && it != m_order.begin();) {
        // Walks from the back of the list. erase returns the element after the one removed, so the
        // next step back lands on the one not yet looked at.
        --it;
        if (m_pinned.count(*it))
            continue;
        m_held.erase(*it);
        it = m_order.erase(it);
    }
}

void thumbnailCache::request(quint64 serial, std::function<QImage()> work)
{
    if (holds(serial) || pending(serial))
        return;
    auto asked = std::make_unique<load>();
    asked->serial = serial;
    asked->work = std::move(work);
    m_loads.push_back(std::move(asked));
    // Rows scrolled past before their turn are not read: the oldest loads not started go first.
    while (int(m_loads.size()) > m_capacity) {
        const auto waiting = std::find_if(m_loads.begin(), m_loads.end(),
                                          [](const std::unique_ptr<load> &l) { return !l->started; });
        if (waiting == m_loads.end())
            break;
        m_loads.erase(waiting);
    }
    startLoads();
}

void thumbnailCache::startLoads()
{
    const int window = PixelPool::threadCount() <= 1 ? 1 : PixelPool::inFlight(2);
    int running = 0;
    for (const std::unique_ptr<load> &l : m_loads) {
        // Loads start from the front and new ones join at the back, so the started ones stay
        // together at the front. A finished load counts as running until collect() takes it.
        if (running >= window)
            break;
        ++running;
        if (l->started)
            continue;
        // Shared because a packaged_task cannot be copied into the runnable's function. The task
        // also outlives a load dropped meanwhile, and destroying its future does not wait for it.
        auto task = std::make_shared<std::packaged_task<QImage()>>(
            [work = std::move(l->work)]() { return PixelPool::runCaught<QImage>(work); });
        l->work = nullptr;
        l->result = task->get_future();
        l->started = true;
        QThreadPool::globalInstance()->start(QRunnable::create([task]() { (*task)(); }));
    }
    if (m_loads.empty())
        m_collector.stop();
    else if (!m_collector.isActive())
        m_collector.start();
}

void thumbnailCache::collect()
{
    // In the order asked: a picture read early waits for the ones asked before it.
    while (!m_loads.empty() && m_loads.front()->started
           && m_loads.front()->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // Taken off the queue before the signal, so a slot may call put, request or forget; the
        // loop looks at the queue afresh each time.
        const std::unique_ptr<load> done = std::move(m_loads.front());
        m_loads.pop_front();
        const QImage image = done->result.get();
        const quint64 serial = done->serial;
        const auto found = m_held.find(serial);
        if (found != m_held.end()) {
            found->second.picture = QPixmap::fromImage(image);
            m_order.splice(m_order.begin(), m_order, found->second.place);
        } else {
            m_order.push_front(serial);
            m_held.emplace(serial, entry {QPixmap::fromImage(image), m_order.begin()});
        }
        trim();
        emit pictureLoaded(serial);
    }
    startLoads();
}
