// The thumbnails the library page holds: a bounded set of pictures, the least recently shown dropped first, and
// the pictures not held read again on the pixel pool when their rows come near the screen.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class thumbnailCache : public QObject
{
    Q_OBJECT
public:
    // Pictures held at most by default: a few screens of thumbnails, whatever the number of photos.
    static constexpr int kDefaultCapacity = 160;

    explicit thumbnailCache(QObject *parent = nullptr);
    // Loads not started are dropped; those running finish alone, their pictures unused.
    ~thumbnailCache() override;

    // A key for one thumbnail, never handed out twice in a run.
    static quint64 nextSerial();

    // The picture held for serial, marked as the most recently shown; null when none is held. held says whether
    // one is (an unreadable photo is held as a null picture, so that it is not read again and again).
    QPixmap picture(quint64 serial, bool *held = nullptr);
    bool holds(quint64 serial) const;
    // Holds picture for serial, dropping the least recently shown beyond capacity; a load waiting for serial is
    // dropped.
    void put(quint64 serial, const QPixmap &picture);
    // Reads serial's picture with work on the pixel pool unless it is held or already asked for; work touches no
    // widget or shared state. The pictures are held in the order asked, each told by pictureLoaded.
    void request(quint64 serial, std::function<QImage()> work);
    // Drops serial's picture and its load (a thumbnail that went away).
    void forget(quint64 serial);
    bool pending(quint64 serial) const;

    // The thumbnails view has on screen now. Their pictures stay when others come in, beyond the bound if a
    // screen shows more rows than it (a scroll
    // repaints only the rows it uncovers, so the rows still shown are not marked as shown again), and reading
    // ahead leaves room for all the views' rows on screen. A view scrolled out of sight gets no paint to say so:
    // its rows count as shown no longer once nothing of it is visible.
    void setShownBy(const QWidget *view, const std::vector<quint64> &serials);
    // Pictures that may be read ahead of the rows on screen without pushing out one of them.
    int roomAhead();
    bool shownNow(quint64 serial) const { return m_pinned.count(serial) > 0; }
    // The thumbnails on screen in all views.
    int shownCount() const { return int(m_pinned.size()); }

    int heldCount() const { return int(m_held.size()); }
    int pendingCount() const { return int(m_loads.size()); }
    int capacity() const { return m_capacity; }
    // At least 1; pictures beyond it go at once, but for those of rows on screen.
    void setCapacity(int capacity);

signals:
    void pictureLoaded(quint64 serial);

private:
    struct load;
    void trim();
    void startLoads();
    void collect();

    using order = std::list<quint64>;   // most recently shown first
    struct entry
    {
        QPixmap picture;
        order::iterator place;
    };
    order m_order;
    std::unordered_map<quint64, entry> m_held;
    std::deque<std::unique_ptr<load>> m_loads;   // in the order asked; the first ones started
    void unpin(const std::vector<quint64> &serials);
    void dropViewsOutOfSight();
    std::unordered_map<const QWidget *, std::vector<quint64>> m_shown;   // thumbnails on screen, by view
    std::unordered_set<const QWidget *> m_watched;   // views whose end is connected
    std::unordered_map<quint64, int> m_pinned;   // the thumbnails on screen, with the number of views showing each
    QTimer m_collector;
    int m_capacity = kDefaultCapacity;
};
