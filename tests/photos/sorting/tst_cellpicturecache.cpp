// The sorting cells' picture cache: reduced decodes, header sizes, view rectangles read from files, and whole
// pictures decoded in idle time.
#include "photos/sorting/cellpicturecache.h"

#include "photos/sorting/celladjustments.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"
#include "shell/pixelpool.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The seed shifts red by its own amount and blue by three times as much, so pictures of one size
// stay distinct and an entry cached under the wrong path shows in a comparison.
QImage pattern(int w, int h, int seed = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x / 4 + seed) & 255, (y / 4) & 255, (x * y / 64 + 3 * seed) & 255));
    return image;
}

QString write(const QString &path, const QImage &image, const char *format)
{
    // The format is passed on its own because some tests save under a name without a suffix.
    // QVERIFY returns without a value and so cannot stand in a function that returns a path;
    // qFatal ends the run instead.
    if (!image.save(path, format))
        qFatal("cannot write the test picture");
    return path;
}

// A rewritten file's time moved on, so that the rewrite shows even within the file system's time resolution.
void touchLater(const QString &path)
{
    // setFileTime needs an open file, and ReadWrite keeps the content, where WriteOnly alone would
    // truncate it.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime))
        qFatal("cannot touch the test picture");
}

QImage whole(const QString &path)
{
    QImageReader reader(path);
    // The format is taken from the file's bytes, as the name p used by several tests tells nothing
    // about it. Reading here goes past the cache, which makes the result a reference for it.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

class tst_cellPictureCache : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scaledPicture_data();
    void scaledPicture();
    void smallestFittingDecodeServes();
    void pictureSizeFromTheHeader();
    void readCut_data();
    void readCut();
    void readCutIntoKeptPixels_data();
    void readCutIntoKeptPixels();
    void prefetchDecodesInIdleTime();
    void heldIdleDecodesWaitForTheLastRelease();
    void decodedPictureReadsNothingByItself();
    void changedFileIsNotTakenFromAnIdleDecode();
    void prefetchStaysWithinTheBudget();
    void forgetDropsQueuedDecodes();
    void heldBytesStayWithinTheBudget();
    void decodeAheadGivesWhatTheViewsRead_data();
    void decodeAheadGivesWhatTheViewsRead();
    void decodeAheadReadsARewrittenFile();

private:
    // Held by pointer so that init() can put a new directory in its place; the old one is then
    // removed with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt runs this before each test function and each data row. The cache and its budget are static,
// so without the reset the pictures or the small budget of one test would carry over into the
// next.
void tst_cellPictureCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    cellPictureCache::forget();
    cellPictureCache::setBudget(512ll * 1024 * 1024);
}

void tst_cellPictureCache::cleanup()
{
    // The decodeAhead tests set their own number of threads, so it goes back to 0 here, which also
    // happens when a check has failed.
    PixelPool::setThreadCount(0);
    cellPictureCache::forget();
}

void tst_cellPictureCache::scaledPicture_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("minScale");
    QTest::addColumn<QSize>("size");
    // A JPEG can be decoded at eighths of its size, and the smallest eighth that reaches minScale
    // is taken. 0.1 is served by 1/8; 0.126 just passes 0.125 and needs 2/8, or 200 x 150; 0.3
    // needs 3/8.
    QTest::newRow("jpeg, an eighth") << "JPG" << 0.1 << QSize(100, 75);
    QTest::newRow("jpeg, just over an eighth") << "JPG" << 0.126 << QSize(200, 150);
    QTest::newRow("jpeg, three eighths") << "JPG" << 0.3 << QSize(300, 225);
    QTest::newRow("jpeg, whole") << "JPG" << 1.0 << QSize(800, 600);
    // Scales outside the range are limited: above 1 the picture is not enlarged, and 0 still gives
    // one eighth.
    QTest::newRow("jpeg, larger than whole") << "JPG" << 2.5 << QSize(800, 600);
    QTest::newRow("jpeg, zero") << "JPG" << 0.0 << QSize(100, 75);
    QTest::newRow("png is read whole") << "PNG" << 0.1 << QSize(800, 600);
}

void tst_cellPictureCache::scaledPicture()
{
    QFETCH(QString, format);
    QFETCH(double, minScale);
    QFETCH(QSize, size);
    const QString path = write(m_dir->filePath("p"), pattern(800, 600), qPrintable(format));
    const QImage image = cellPictureCache::scaledPicture(path, minScale);
    QCOMPARE(image.size(), size);
    // After a reduced decode the size reported is still that of the picture in the file, not that
    // of the smaller image just cached.
    QCOMPARE(cellPictureCache::pictureSize(path), QSize(800, 600));
    if (size == QSize(800, 600))
        QCOMPARE(image, whole(path));
    QVERIFY(cellPictureCache::scaledPicture(m_dir->filePath("none.jpg"), minScale).isNull());
}

void tst_cellPictureCache::smallestFittingDecodeServes()
{
    const QString path = write(m_dir->filePath("p.jpg"), pattern(800, 600), "JPG");
    QCOMPARE(cellPictureCache::picture(path).size(), QSize(800, 600));
    QCOMPARE(cellPictureCache::scaledPicture(path, 0.3).size(), QSize(800, 600));   // the whole one serves
    cellPictureCache::forget();
    QCOMPARE(cellPictureCache::scaledPicture(path, 0.1).size(), QSize(100, 75));
    QCOMPARE(cellPictureCache::scaledPicture(path, 0.5).size(), QSize(400, 300));
    QCOMPARE(cellPictureCache::scaledPicture(path, 0.1).size(), QSize(100, 75));   // not the larger one
    // Now 1/8 and 4/8 are both held. 1/8 is too small for 0.4, so 4/8 is given; a fresh decode
    // would come out the same, since 3/8 is only 0.375.
    QCOMPARE(cellPictureCache::scaledPicture(path, 0.4).size(), QSize(400, 300));
}

void tst_cellPictureCache::pictureSizeFromTheHeader()
{
    const QString path = write(m_dir->filePath("p.jpg"), pattern(320, 200), "JPG");
    QCOMPARE(cellPictureCache::pictureSize(path), QSize(320, 200));
    QVERIFY(cellPictureCache::decodedPicture(path).isNull());   // the size alone decodes nothing
    // A rewritten file is measured again.
    write(path, pattern(64, 48), "JPG");
    touchLater(path);
    QCOMPARE(cellPictureCache::pictureSize(path), QSize(64, 48));
    // The size remembered from the last call must not outlive the file: once it is removed, the
    // answer is an invalid size.
    QFile::remove(path);
    QVERIFY(!cellPictureCache::pictureSize(path).isValid());
}

void tst_cellPictureCache::readCut_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QRectF>("bbox");
    QTest::addColumn<QRect>("cut");
    QTest::newRow("jpeg inside") << "JPG" << QRectF(101.7, 33.2, 400.9, 250.5) << QRect(101, 33, 400, 250);
    // The rectangle reaches past both edges and is cut back to what the picture has: 800 - 500 =
    // 300 columns and 600 - 400 = 200 rows.
    QTest::newRow("jpeg over the edge") << "JPG" << QRectF(500, 400, 600, 600) << QRect(500, 400, 300, 200);
    QTest::newRow("png inside") << "PNG" << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
    QTest::newRow("jpeg outside") << "JPG" << QRectF(900, 700, 50, 50) << QRect();
    QTest::newRow("jpeg empty rectangle") << "JPG" << QRectF() << QRect();
}

void tst_cellPictureCache::readCut()
{
    QFETCH(QString, format);
    QFETCH(QRectF, bbox);
    QFETCH(QRect, cut);
    const QString path = write(m_dir->filePath("p"), pattern(800, 600), qPrintable(format));
    // The image starts out with 7 x 7 pixels, so that a failed read has to clear it; a null image
    // left untouched would prove nothing.
    QImage out(7, 7, QImage::Format_RGB32);
    QCOMPARE(cellPictureCache::readCut(path, bbox, out), !cut.isEmpty());
    if (cut.isEmpty()) {
        QVERIFY(out.isNull());
        return;
    }
    // The same pixels as a whole decode cut by Qt.
    QCOMPARE(out, whole(path).copy(cut));
    QVERIFY(cellPictureCache::decodedPicture(path).isNull());   // nothing cached
    // Read again into the same buffer.
    QVERIFY(cellPictureCache::readCut(path, bbox, out));
    QCOMPARE(out, whole(path).copy(cut));
    QVERIFY(!cellPictureCache::readCut(m_dir->filePath("none.jpg"), bbox, out));
}

void tst_cellPictureCache::readCutIntoKeptPixels_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("gray");
    QTest::addColumn<bool>("inPlace");   // the reader decodes into the kept memory
    QTest::newRow("jpeg") << "JPG" << false << true;
    QTest::newRow("gray jpeg") << "JPG" << true << false;
    QTest::newRow("png") << "PNG" << false << false;
}

void tst_cellPictureCache::readCutIntoKeptPixels()
{
    QFETCH(QString, format);
    QFETCH(bool, gray);
    QFETCH(bool, inPlace);
    QImage picture = pattern(800, 600, 3);
    if (gray)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QString path = write(m_dir->filePath("p"), picture, qPrintable(format));
    const QImage reference = whole(path);
    // Rectangles of three sizes, the largest first, then smaller ones, then one over the edge, in one memory.
    const QRectF boxes[] = {QRectF(10, 10, 700, 500), QRectF(101.7, 33.2, 400.9, 250.5), QRectF(0, 0, 5, 3),
                            QRectF(500, 400, 600, 600), QRectF(10, 10, 700, 500)};
    // When the reader decodes in place, out only points into this memory. The vector is declared
    // before out and so is destroyed after it, and it must not be resized while out is in use.
    std::vector<uchar> pixels;
    QImage out;
    const uchar *first = nullptr;
    for (const QRectF &bbox : boxes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(cellPictureCache::readCut(&file, bbox, out, &pixels));
        QCOMPARE(out, reference.copy(cellCutRect(bbox, reference.size())));
        // For a gray JPEG and a PNG only the pixels are checked, not where they lie in memory.
        if (!inPlace)
            continue;
        // constBits() never detaches, whereas bits() could copy shared pixels and report another
        // address.
        QCOMPARE(out.constBits(), static_cast<const uchar *>(pixels.data()));
        // The first rectangle is one of the two largest, 700 x 500. The last repeats it after
        // smaller ones, so memory given up in between would show as a new address.
        if (!first)
            first = pixels.data();
        QCOMPARE(static_cast<const uchar *>(pixels.data()), first);   // never grown after the largest
    }
    // A picture that cannot be read leaves nothing shown.
    QFile none(m_dir->filePath("none.jpg"));
    QVERIFY(!cellPictureCache::readCut(&none, boxes[0], out, &pixels));
    QVERIFY(out.isNull());
}

void tst_cellPictureCache::prefetchDecodesInIdleTime()
{
    const QString a = write(m_dir->filePath("a.jpg"), pattern(640, 480, 1), "JPG");
    const QString b = write(m_dir->filePath("b.png"), pattern(200, 100, 2), "PNG");
    cellPictureCache::setIdleSlice(1);
    cellPictureCache::prefetch(a);
    cellPictureCache::prefetch(b);
    cellPictureCache::prefetch(a);   // queued once
    // No event has been processed since the calls, so no decode can have run yet and the count is
    // exact: a once and b once.
    QCOMPARE(cellPictureCache::pendingPrefetches(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(cellPictureCache::pendingPrefetches(), 0, kWaitMs);
    QCOMPARE(cellPictureCache::decodedPicture(a), whole(a));
    QCOMPARE(cellPictureCache::decodedPicture(b), whole(b));
    // Cached whole: not queued again.
    cellPictureCache::prefetch(a);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 0);
    // The slice is static and init() does not reset it, so the test sets it to 8 for those that
    // follow.
    cellPictureCache::setIdleSlice(8);
}

void tst_cellPictureCache::heldIdleDecodesWaitForTheLastRelease()
{
    // Two jobs hold the decodes back, one after the other; the decodes go on only once both let go.
    const QString a = write(m_dir->filePath("a.jpg"), pattern(640, 480, 1), "JPG");
    cellPictureCache::setIdleSlice(1);
    cellPictureCache::holdIdleDecodes();
    cellPictureCache::prefetch(a);
    cellPictureCache::holdIdleDecodes();
    const auto turns = [](int count) {
        for (int turn = 0; turn < count; ++turn)
            QCoreApplication::processEvents();
    };
    // That nothing happens can only be shown by giving it the chance, so the loop turns 200 times
    // under two holds and again under the one that is left.
    turns(200);
    cellPictureCache::releaseIdleDecodes();
    turns(200);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);
    // holdsWhole() only looks. decodedPicture() would finish the queued decode on the spot and so
    // undo what is being checked.
    QVERIFY(!cellPictureCache::holdsWhole(a));
    cellPictureCache::releaseIdleDecodes();
    QTRY_COMPARE_WITH_TIMEOUT(cellPictureCache::pendingPrefetches(), 0, kWaitMs);
    QCOMPARE(cellPictureCache::decodedPicture(a), whole(a));
    // A release more than held changes nothing.
    cellPictureCache::releaseIdleDecodes();
    // Emptying the cache is needed for the next prefetch to queue anything: a picture already held
    // whole is not queued, and the wait below would pass without a decode.
    cellPictureCache::forget();
    cellPictureCache::prefetch(a);
    QTRY_COMPARE_WITH_TIMEOUT(cellPictureCache::pendingPrefetches(), 0, kWaitMs);
    cellPictureCache::setIdleSlice(8);
}

void tst_cellPictureCache::decodedPictureReadsNothingByItself()
{
    const QString path = write(m_dir->filePath("p.jpg"), pattern(640, 480), "JPG");
    QVERIFY(cellPictureCache::decodedPicture(path).isNull());
    QVERIFY(!cellPictureCache::scaledPicture(path, 0.1).isNull());
    QVERIFY(cellPictureCache::decodedPicture(path).isNull());   // a reduced decode is not the whole picture
    // A queued decode is finished on the spot, without the event loop.
    cellPictureCache::prefetch(path);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);
    QCOMPARE(cellPictureCache::decodedPicture(path), whole(path));
    QCOMPARE(cellPictureCache::pendingPrefetches(), 0);
}

void tst_cellPictureCache::changedFileIsNotTakenFromAnIdleDecode()
{
    const QString path = write(m_dir->filePath("p.jpg"), pattern(640, 480, 1), "JPG");
    cellPictureCache::prefetch(path);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);
    write(path, pattern(320, 240, 5), "JPG");
    touchLater(path);
    // decodedPicture() would otherwise finish the queued decode. Since the file has changed in the
    // meantime it gives nothing, and the picture() call that follows reads the new content.
    QVERIFY(cellPictureCache::decodedPicture(path).isNull());
    QCOMPARE(cellPictureCache::picture(path), whole(path));
    QCOMPARE(cellPictureCache::picture(path).size(), QSize(320, 240));
}

void tst_cellPictureCache::prefetchStaysWithinTheBudget()
{
    // Each picture takes 640 x 480 x 4 bytes decoded; the budget holds two.
    const qint64 one = 640 * 480 * 4;
    // One picture takes 1228800 bytes, so the budget is 2457700: two fit with 100 bytes to spare,
    // and three would need 3686400.
    cellPictureCache::setBudget(2 * one + 100);
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << write(m_dir->filePath(QStringLiteral("%1.jpg").arg(i)), pattern(640, 480, i), "JPG");
    for (const QString &path : paths)
        cellPictureCache::prefetch(path);
    // The third request is turned away when it is made, not after decoding. Queued pictures thus
    // count against the budget before a byte of them is decoded.
    QCOMPARE(cellPictureCache::pendingPrefetches(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(cellPictureCache::pendingPrefetches(), 0, kWaitMs);
    QVERIFY(!cellPictureCache::decodedPicture(paths[0]).isNull());
    QVERIFY(!cellPictureCache::decodedPicture(paths[1]).isNull());
    QVERIFY(cellPictureCache::decodedPicture(paths[2]).isNull());
    // A decode asked for pushes the oldest out.
    QVERIFY(!cellPictureCache::picture(paths[2]).isNull());
    // paths[0] is the oldest by either measure: it was queued first, and the checks above asked
    // for paths[1] after it.
    QVERIFY(cellPictureCache::decodedPicture(paths[0]).isNull());
}

void tst_cellPictureCache::heldBytesStayWithinTheBudget()
{
    // Each picture takes 640 x 480 x 4 bytes decoded; the budget holds two.
    const qint64 one = 640 * 480 * 4;
    cellPictureCache::setBudget(2 * one + 100);
    cellPictureCache::setIdleSlice(1);
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << write(m_dir->filePath(QStringLiteral("%1.jpg").arg(i)), pattern(640, 480, i), "JPG");
    // Loans can exceed the budget, so the bound stops at zero. With three pictures lent, 2457700 -
    // 3686400 is negative, and nothing at all may be held.
    const auto within = []() {
        return cellPictureCache::heldBytes()
               <= std::max<qint64>(0, cellPictureCache::budget() - cellPictureCache::lent());
    };
    // Turns the event loop until the idle-time decodes are done, checking between every two turns.
    const auto idle = [&within]() {
        // The number of turns is limited so that a decode that never ends cannot hang the test.
        // Running out of turns also gives true, so whether a picture is held has to be asked
        // separately.
        for (int turn = 0; turn < 10000 && cellPictureCache::pendingPrefetches() > 0; ++turn) {
            QCoreApplication::processEvents();
            if (!within())
                return false;
        }
        return true;
    };
    QVERIFY(!cellPictureCache::picture(paths[0]).isNull());
    QVERIFY(!cellPictureCache::picture(paths[1]).isNull());
    QCOMPARE(cellPictureCache::heldBytes(), 2 * one);
    QVERIFY(!cellPictureCache::picture(paths[2]).isNull());
    QVERIFY(within());
    // An idle-time decode under way counts with the pictures held.
    cellPictureCache::prefetch(paths[3]);
    QVERIFY(idle());
    QVERIFY(cellPictureCache::holdsWhole(paths[3]));

    // A save borrows one picture's bytes, then all of them.
    cellPictureCache::lend(one);
    // 1228900 bytes of the budget are left, room for one picture. No event has been processed
    // since the loan, so the pictures above that bound must go within lend() itself.
    QVERIFY(within());
    cellPictureCache::prefetch(paths[0]);
    QVERIFY(idle());
    QVERIFY(!cellPictureCache::picture(paths[1]).isNull());
    QVERIFY(within());
    // Loans add up: with the one before, three pictures are lent against a budget for two, and
    // everything held has to go.
    cellPictureCache::lend(2 * one);
    QVERIFY(within());
    QCOMPARE(cellPictureCache::heldBytes(), 0);
    // Asked for while everything is lent: given, not kept; a queued decode waits.
    QCOMPARE(cellPictureCache::picture(paths[2]), whole(paths[2]));
    QVERIFY(within());
    cellPictureCache::prefetch(paths[2]);
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
        QVERIFY(within());
    }
    // The request is still queued after 50 turns, so a loan delays a decode without cancelling it.
    // In prefetchStaysWithinTheBudget a picture beyond the budget itself was not queued at all.
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);
    // Given back: the waiting decode goes on.
    cellPictureCache::lend(-3 * one);
    // The negative loan matches the two made before, one and then two pictures. No new prefetch
    // follows, so giving the bytes back has to be enough to let the waiting decode run.
    QCOMPARE(cellPictureCache::lent(), 0);
    QVERIFY(idle());
    QCOMPARE(cellPictureCache::pendingPrefetches(), 0);
    QVERIFY(cellPictureCache::holdsWhole(paths[2]));
    QCOMPARE(cellPictureCache::decodedPicture(paths[2]), whole(paths[2]));
    cellPictureCache::setIdleSlice(8);
}

void tst_cellPictureCache::forgetDropsQueuedDecodes()
{
    const QString a = write(m_dir->filePath("a.jpg"), pattern(640, 480, 1), "JPG");
    const QString b = write(m_dir->filePath("b.jpg"), pattern(640, 480, 2), "JPG");
    cellPictureCache::prefetch(a);
    cellPictureCache::prefetch(b);
    cellPictureCache::forget(a);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);
    cellPictureCache::forget();
    QCOMPARE(cellPictureCache::pendingPrefetches(), 0);
    // While b was queued this call would have decoded it on the spot; a null picture shows that
    // forget() really took it out of the queue.
    QVERIFY(cellPictureCache::decodedPicture(b).isNull());
    // A removed file is dropped from the queue when it is asked for.
    cellPictureCache::prefetch(a);
    QVERIFY(QFile::remove(a));
    QVERIFY(cellPictureCache::decodedPicture(a).isNull());
    QCOMPARE(cellPictureCache::pendingPrefetches(), 0);
}

void tst_cellPictureCache::decodeAheadGivesWhatTheViewsRead_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

void tst_cellPictureCache::decodeAheadGivesWhatTheViewsRead()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    const QString a = write(m_dir->filePath("a.jpg"), pattern(800, 600, 1), "JPG");
    const QString b = write(m_dir->filePath("b.jpg"), pattern(640, 480, 2), "JPG");
    const QString c = write(m_dir->filePath("c.png"), pattern(200, 100, 3), "PNG");
    const QString text = m_dir->filePath("text.jpg");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no picture") > 0);
    file.close();
    // The list mixes what decodeAhead has to cope with: the same request twice, one picture at two
    // scales, a PNG, a file that is no picture and a path where no file exists.
    const std::vector<cellPictureRequest> requests = {
        {a, 0.1}, {b, 0.3}, {c, 0.2}, {text, 0.5}, {a, 0.1}, {b, 1.0}, {m_dir->filePath("none.jpg"), 0.2}};

    // What each view reads by itself.
    std::vector<QImage> alone;
    for (const cellPictureRequest &r : requests) {
        // The cache is emptied before each read, so that each result is a decode of its own and
        // not one served from a larger picture read earlier.
        cellPictureCache::forget();
        alone.push_back(cellPictureCache::scaledPicture(r.path, r.minScale));
    }
    cellPictureCache::forget();

    cellPictureCache::decodeAhead(requests);
    // With one thread decodeAhead leaves the work to the reads, so nothing is held afterwards. The
    // checks use holds() before the first scaledPicture() call, which would fill the cache itself.
    const bool pooled = threads > 1;
    QCOMPARE(cellPictureCache::holds(a, 0.1), pooled);
    QCOMPARE(cellPictureCache::holds(b, 0.3), pooled);
    QCOMPARE(cellPictureCache::holds(c, 0.2), pooled);   // a PNG is read whole
    QVERIFY(!cellPictureCache::holdsWhole(b));           // whole pictures are left to the view's read
    QVERIFY(!cellPictureCache::holds(text, 0.5));
    // The order matters here: b at 0.3 is read before b at 1.0. Once the whole picture is cached
    // it also serves smaller scales, and 0.3 would then give 640 x 480 pixels.
    for (size_t i = 0; i < requests.size(); ++i)
        QCOMPARE(cellPictureCache::scaledPicture(requests[i].path, requests[i].minScale), alone[i]);
    QCOMPARE(alone[0].size(), QSize(100, 75));
    // Entries 3 and 6 are the text file and the missing one. Both give a null picture and do not
    // keep the other requests from being decoded.
    QVERIFY(alone[3].isNull());
    QVERIFY(alone[6].isNull());
}

void tst_cellPictureCache::decodeAheadReadsARewrittenFile()
{
    // More than one thread is needed for decodeAhead to decode in advance; with one, the holds()
    // check below would fail.
    PixelPool::setThreadCount(4);
    const QString a = write(m_dir->filePath("a.jpg"), pattern(800, 600, 1), "JPG");
    const QString b = write(m_dir->filePath("b.jpg"), pattern(640, 480, 2), "JPG");
    QVERIFY(!cellPictureCache::scaledPicture(a, 0.25).isNull());
    // The cached decode of a's old content is not taken for its new one.
    write(a, pattern(320, 240, 5), "JPG");
    touchLater(a);
    cellPictureCache::decodeAhead({{a, 0.25}, {b, 0.25}});
    QVERIFY(cellPictureCache::holds(a, 0.25));
    QCOMPARE(cellPictureCache::pictureSize(a), QSize(320, 240));
    // A quarter of the new 320 x 240 picture is 80 x 60. The decode cached from the old content
    // would have 200 x 150 pixels.
    QCOMPARE(cellPictureCache::scaledPicture(a, 0.25).size(), QSize(80, 60));
}

// Nothing here opens a window, but the idle-time decodes need an event loop that the tests can
// turn.
VEXILO_TEST_GUILESS_MAIN(tst_cellPictureCache)
#include "tst_cellpicturecache.moc"
