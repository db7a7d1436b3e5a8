// The thumbnails the library page holds: a bounded set of pictures, the least recently shown dropped first, and
// the pictures not held read again on the pixel pool when their rows come near the screen.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QTimer>

#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <unordered_map>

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

    // How many thumbnails view has on screen now; the views' sum is what reading ahead leaves room for.
    void setShownBy(const QObject *view, int count);
    // Pictures that may be read ahead of the rows on screen without pushing out one of them.
    int roomAhead() const;

    int heldCount() const { return int(m_held.size()); }
    int pendingCount() const { return int(m_loads.size()); }
    int capacity() const { return m_capacity; }
    // At least 1; pictures beyond it go at once.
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
    std::unordered_map<const QObject *, int> m_shown;   // thumbnails on screen, by view
    QTimer m_collector;
    int m_capacity = kDefaultCapacity;
};
