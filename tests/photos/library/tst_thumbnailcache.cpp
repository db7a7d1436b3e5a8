// Tests of the library page's thumbnail cache: a bounded number of pictures, the least recently shown dropped,
// loads on the pixel pool taken in the order asked, and loads of thumbnails gone never shown.
#include "photos/library/widgets/thumbnailcache.h"

#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "shell/pixelpool.h"

#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

namespace {

QPixmap colourPixmap(int shade)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, 40));
    return QPixmap::fromImage(image);
}

// A picture whose colour says which load made it.
std::function<QImage()> colourWork(int shade, std::shared_ptr<std::atomic<int>> onGuiThread = {})
{
    QThread *gui = QThread::currentThread();
    return [shade, gui, onGuiThread]() {
        if (onGuiThread && QThread::currentThread() == gui)
            ++*onGuiThread;
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QColor(shade, 255 - shade, 40));
        return image;
    };
}

QList<quint64> serialsOf(const QSignalSpy &spy)
{
    QList<quint64> serials;
    for (const QList<QVariant> &call : spy)
        serials << call.at(0).toULongLong();
    return serials;
}

} // namespace

class tst_ThumbnailCache : public QObject
{
    Q_OBJECT

private slots:
    void serialsAreNeverReused();
    void rowsOnScreenStayWhenOthersComeIn();
    void holdsAtMostItsCapacity_data();
    void holdsAtMostItsCapacity();
    void loadsRunOnThePoolAndArriveInOrder_data();
    void loadsRunOnThePoolAndArriveInOrder();
    void forgottenLoadIsNeitherHeldNorTold();
    void loadsScrolledPastAreNeverStarted();
    void unreadablePhotoIsHeldAsNull();
};

void tst_ThumbnailCache::serialsAreNeverReused()
{
    QSet<quint64> seen;
    for (int i = 0; i < 1000; ++i) {
        const quint64 serial = thumbnailCache::nextSerial();
        QVERIFY(serial != 0);
        QVERIFY(!seen.contains(serial));
        seen.insert(serial);
    }
}

void tst_ThumbnailCache::holdsAtMostItsCapacity_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("put");
    QTest::newRow("under") << 8 << 5;
    QTest::newRow("at") << 8 << 8;
    QTest::newRow("far over") << 8 << 500;
    QTest::newRow("one") << 1 << 20;
}

void tst_ThumbnailCache::holdsAtMostItsCapacity()
{
    QFETCH(int, capacity);
    QFETCH(int, put);
    thumbnailCache cache;
    cache.setCapacity(capacity);
    std::vector<quint64> serials;
    for (int i = 0; i < put; ++i) {
        serials.push_back(thumbnailCache::nextSerial());
        cache.put(serials.back(), colourPixmap(i % 256));
        // The first one is shown again after each put: it is the last to go.
        if (capacity > 1)
            QVERIFY(!cache.picture(serials.front()).isNull());
        QVERIFY(cache.heldCount() <= capacity);
    }
    QCOMPARE(cache.heldCount(), std::min(put, capacity));
    if (capacity > 1)
        QVERIFY(cache.holds(serials.front()));
    // The newest are held, the oldest not shown since are gone.
    QVERIFY(cache.holds(serials.back()));
    if (put > capacity)
        QVERIFY(!cache.holds(serials[1]));
    bool held = true;
    QVERIFY(cache.picture(thumbnailCache::nextSerial(), &held).isNull());
    QVERIFY(!held);
}

void tst_ThumbnailCache::loadsRunOnThePoolAndArriveInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("4 threads") << 4;
}

void tst_ThumbnailCache::loadsRunOnThePoolAndArriveInOrder()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    const auto resetThreads = qScopeGuard([] { PixelPool::setThreadCount(0); });
    thumbnailCache cache;
    QSignalSpy loaded(&cache, &thumbnailCache::pictureLoaded);
    auto onGui = std::make_shared<std::atomic<int>>(0);
    QList<quint64> asked;
    for (int i = 0; i < 12; ++i) {
        asked << thumbnailCache::nextSerial();
        cache.request(asked.back(), colourWork(i * 20, onGui));
        // Asked twice: read once.
        cache.request(asked.back(), colourWork(255, onGui));
    }
    QCOMPARE(cache.pendingCount(), 12);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 12, kWaitMs);
    QCOMPARE(serialsOf(loaded), asked);
    QCOMPARE(onGui->load(), 0);
    QCOMPARE(cache.pendingCount(), 0);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(cache.picture(asked[i]).toImage().pixelColor(0, 0), QColor(i * 20, 255 - i * 20, 40));
}

void tst_ThumbnailCache::forgottenLoadIsNeitherHeldNorTold()
{
    PixelPool::setThreadCount(1);
    const auto resetThreads = qScopeGuard([] { PixelPool::setThreadCount(0); });
    thumbnailCache cache;
    QSignalSpy loaded(&cache, &thumbnailCache::pictureLoaded);
    // The first load waits on a gate, so that the thumbnail goes while it is running.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    const quint64 running = thumbnailCache::nextSerial();
    cache.request(running, [opened]() {
        opened.wait();
        return QImage(4, 4, QImage::Format_RGB32);
    });
    const quint64 waiting = thumbnailCache::nextSerial();
    cache.request(waiting, colourWork(10));
    const quint64 kept = thumbnailCache::nextSerial();
    cache.request(kept, colourWork(20));
    cache.forget(running);
    cache.forget(waiting);
    QCOMPARE(cache.pendingCount(), 1);
    gate->set_value();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWaitMs);
    QCOMPARE(serialsOf(loaded), QList<quint64>{kept});
    QVERIFY(!cache.holds(running));
    QVERIFY(!cache.holds(waiting));
    QVERIFY(cache.holds(kept));
    // A picture put while its load waits wins over the load.
    const quint64 replaced = thumbnailCache::nextSerial();
    cache.request(replaced, colourWork(30));
    cache.put(replaced, colourPixmap(200));
    QCOMPARE(cache.pendingCount(), 0);
    QTest::qWait(20);
    QCOMPARE(cache.picture(replaced).toImage().pixelColor(0, 0), QColor(200, 55, 40));
}

void tst_ThumbnailCache::loadsScrolledPastAreNeverStarted()
{
    PixelPool::setThreadCount(1);
    const auto resetThreads = qScopeGuard([] { PixelPool::setThreadCount(0); });
    thumbnailCache cache;
    cache.setCapacity(4);
    QSignalSpy loaded(&cache, &thumbnailCache::pictureLoaded);
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    const quint64 first = thumbnailCache::nextSerial();
    cache.request(first, [opened]() {
        opened.wait();
        return QImage(4, 4, QImage::Format_RGB32);
    });
    // Twenty more asked while the first runs, as a fast scroll does: only the last ones asked are read.
    auto ran = std::make_shared<std::atomic<int>>(0);
    QList<quint64> later;
    for (int i = 0; i < 20; ++i) {
        later << thumbnailCache::nextSerial();
        cache.request(later.back(), [ran]() {
            ++*ran;
            return QImage(4, 4, QImage::Format_RGB32);
        });
        QVERIFY(cache.pendingCount() <= cache.capacity());
    }
    gate->set_value();
    QTRY_COMPARE_WITH_TIMEOUT(cache.pendingCount(), 0, kWaitMs);
    QCOMPARE(ran->load(), 3);
    QCOMPARE(serialsOf(loaded), (QList<quint64>{first, later[17], later[18], later[19]}));
    QVERIFY(cache.heldCount() <= 4);
}

void tst_ThumbnailCache::unreadablePhotoIsHeldAsNull()
{
    thumbnailCache cache;
    QSignalSpy loaded(&cache, &thumbnailCache::pictureLoaded);
    const quint64 serial = thumbnailCache::nextSerial();
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto broken = [runs]() -> QImage {
        ++*runs;
        throw std::runtime_error("cut short");
    };
    cache.request(serial, broken);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWaitMs);
    bool held = false;
    QVERIFY(cache.picture(serial, &held).isNull());
    QVERIFY(held);
    // Painted again: not read again.
    cache.request(serial, broken);
    QCOMPARE(cache.pendingCount(), 0);
    QCOMPARE(runs->load(), 1);
}

void tst_ThumbnailCache::rowsOnScreenStayWhenOthersComeIn()
{
    thumbnailCache cache;
    cache.setCapacity(3);
    QWidget view;
    view.resize(40, 40);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Three rows on screen, painted long before two read ahead come in.
    cache.setShownBy(&view, {1, 2, 3});
    for (quint64 serial : {1, 2, 3})
        cache.put(serial, colourPixmap(int(serial) * 20));
    QCOMPARE(cache.roomAhead(), 0);
    cache.put(4, colourPixmap(80));
    cache.put(5, colourPixmap(100));
    for (quint64 serial : {1, 2, 3})
        QVERIFY2(cache.holds(serial), qPrintable(QString::number(serial)));
    QCOMPARE(cache.heldCount(), 3);
    // A screen showing more rows than the bound holds all of them.
    cache.setShownBy(&view, {1, 2, 3, 4});
    cache.put(4, colourPixmap(80));
    QCOMPARE(cache.heldCount(), 4);
    // Scrolled on: the rows gone from the screen go first.
    cache.setShownBy(&view, {4, 6});
    cache.put(6, colourPixmap(120));
    QCOMPARE(cache.heldCount(), 3);
    QVERIFY(cache.holds(4) && cache.holds(6));
    // A view out of sight shows nothing: its rows may go.
    view.hide();
    QCOMPARE(cache.roomAhead(), 3);
    QCOMPARE(cache.shownCount(), 0);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_ThumbnailCache>(argc, argv);
}

#include "tst_thumbnailcache.moc"
