// Saving many views from their values: the same bytes at any pool size and once the pictures are decoded, an
// unreadable picture failing alone, the look-ups turning the caller's idle before the first write, the views
// coming into place in order, a failed write told once, and a failed sync leaving the last save's views.
#include "photos/sorting/cellviewbatch.h"

#include "common/failingsync.h"
#include "common/teststartup.h"
#include "photos/sorting/cellpicturecache.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A JPEG photograph-like picture with structure in both directions.
QString writePhoto(const QString &dir, const QString &name, int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed * 40) & 255, (y * 5) & 255, ((x ^ y) + seed) & 255));
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path, "JPG", 90))
        qFatal("cannot write the test picture");
    return path;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_cellViewBatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void poolOneThreadAndDecodedPicturesWriteTheSameBytes();
    void unreadablePictureFailsAndOthersAreSaved();
    void manyViewsTurnBeforeTheFirstWrite();
    void viewsComeIntoPlaceInOrder_data();
    void viewsComeIntoPlaceInOrder();
    void failedWriteIsToldOnceAndTheOthersAreWritten_data();
    void failedWriteIsToldOnceAndTheOthersAreWritten();
    void failedSyncLeavesTheLastSave();

private:
    // Saves every view into folder name with a batch over all of them; false when a save failed.
    bool saveAll(const QString &name);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<cellViewSource> m_views;
    std::vector<QString> m_names;
};

void tst_cellViewBatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    cellPictureCache::forget();
    m_views.clear();
    m_names.clear();
    // Views with and without a watermark, from pictures of different sizes; two cells share a picture.
    const QString a = writePhoto(m_dir->path(), "a.jpg", 900, 700, 1);
    const QString b = writePhoto(m_dir->path(), "b.jpg", 640, 960, 2);
    const struct
    {
        const char *view;
        QString picture;
        QRectF rect;
        const char *text;
    } cells[] = {
        {"正面", a, QRectF(100.5, 50.2, 600.7, 500.9), ""},
        {"侧面", b, QRectF(0, 0, 640, 960), "VEXILO"},
        {"正面微笑", a, QRectF(300, 200, 400.4, 300), "VX"},
        {"上颌牙列", b, QRectF(20.3, 600, 500, 300), ""},
    };
    for (const auto &c : cells) {
        // As a cell 400 pixels wide on screen shows it.
        const cellWatermark mark{QString::fromUtf8(c.text), QStringLiteral("DejaVu Sans"), 24, QColor(255, 0, 0, 100),
                                 30};
        m_views.push_back(cellViewSource{c.picture, c.rect, mark, 400});
        m_names.push_back(QString::fromUtf8(c.view));
    }
    cellPictureCache::forget();
}

void tst_cellViewBatch::cleanup()
{
    PixelPool::setThreadCount(0);
    m_views.clear();
    cellPictureCache::forget();
}

bool tst_cellViewBatch::saveAll(const QString &name)
{
    const QString dir = QDir(m_dir->path()).filePath(name);
    QDir().mkpath(dir);
    cellViewBatch batch(m_views);
    bool ok = true;
    for (int i = 0; i < batch.count(); ++i)
        ok = batch.save(i, QDir(dir).filePath(m_names[size_t(i)] + QStringLiteral(".jpg"))) && ok;
    return ok;
}

void tst_cellViewBatch::poolOneThreadAndDecodedPicturesWriteTheSameBytes()
{
    PixelPool::setThreadCount(1);
    QVERIFY(saveAll("one"));
    PixelPool::setThreadCount(4);
    QVERIFY(saveAll("pool"));
    // The rectangles were read ahead: no whole picture was decoded for the saves.
    for (const cellViewSource &view : m_views)
        QVERIFY(!cellPictureCache::holdsWhole(view.picturePath));
    // The same saves once the whole pictures are decoded.
    for (const cellViewSource &view : m_views)
        QVERIFY(!cellPictureCache::picture(view.picturePath).isNull());
    QVERIFY(saveAll("warm"));
    for (size_t i = 0; i < m_views.size(); ++i) {
        const cellViewSource &view = m_views[i];
        const QString name = m_names[i] + QStringLiteral(".jpg");
        const QByteArray one = contents(QDir(m_dir->path()).filePath("one/" + name));
        QVERIFY(!one.isEmpty());
        QCOMPARE(contents(QDir(m_dir->path()).filePath("pool/" + name)), one);
        QCOMPARE(contents(QDir(m_dir->path()).filePath("warm/" + name)), one);
        // A single view's own save agrees too.
        const QString alone = QDir(m_dir->path()).filePath("alone.jpg");
        cellPictureCache::forget();
        QVERIFY(saveCellView(alone, view.picturePath, view.bbox, view.mark, view.viewWidth));
        QCOMPARE(contents(alone), one);
    }
    // The view without a watermark is the plain cut.
    const QImage saved(QDir(m_dir->path()).filePath(QStringLiteral("pool/正面.jpg")));
    QCOMPARE(saved.size(), QSize(600, 500));
}

void tst_cellViewBatch::unreadablePictureFailsAndOthersAreSaved()
{
    const QString broken = QDir(m_dir->path()).filePath("broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    m_views[1].picturePath = broken;
    // A picture removed after the batch was made is read when its turn comes, and fails then.
    const QString removed = QDir(m_dir->path()).filePath("removed.jpg");
    QVERIFY(QFile::copy(m_views[3].picturePath, removed));
    m_views[3].picturePath = removed;
    const QString dir = QDir(m_dir->path()).filePath("pool");
    QDir().mkpath(dir);
    PixelPool::setThreadCount(2);   // the third view's rectangle is read only when the first is taken
    cellViewBatch batch(m_views);
    QVERIFY(QFile::remove(removed));
    for (int i = 0; i < batch.count(); ++i)
        QCOMPARE(batch.save(i, QDir(dir).filePath(m_names[size_t(i)] + ".jpg")), i == 0 || i == 2);
    for (size_t i = 0; i < m_views.size(); ++i) {
        const QString saved = QDir(m_dir->path()).filePath("pool/" + m_names[i] + ".jpg");
        QCOMPARE(QFile::exists(saved), i == 0 || i == 2);
    }
}

// A save of thousands of views looks each one up (a stat, a picture header) before the first is made: the
// caller's idle runs during those look-ups too, not only once the views come.
void tst_cellViewBatch::manyViewsTurnBeforeTheFirstWrite()
{
    const QString small = writePhoto(m_dir->path(), "small.jpg", 64, 48, 3);
    const int count = 320;
    std::vector<cellViewSource> views;
    for (int i = 0; i < count; ++i)
        views.push_back(cellViewSource{small, QRectF(i % 8, 0, 40, 30), cellWatermark{}, 200});
    PixelPool::setThreadCount(1);
    cellViewBatch batch(std::move(views));
    int idles = 0;
    jobContext context([&idles]() { ++idles; });
    int idlesBeforeFirst = -1;
    int asked = 0;
    batch.saveInOrder(
        [&](int, const cellViewBatch::commitViews &) {
            if (idlesBeforeFirst < 0)
                idlesBeforeFirst = idles;
            ++asked;
            return QString();   // nothing written
        },
        {}, context);
    QCOMPARE(asked, count);
    const int lookups = 2 * count;
    QVERIFY2(idlesBeforeFirst >= lookups / int(cellViewBatch::kViewsPerTurn), qPrintable(QString::number(idlesBeforeFirst)));
}

void tst_cellViewBatch::viewsComeIntoPlaceInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
    QTest::newRow("eight threads") << 8;
}

// More views than are staged at once: each comes into place after the ones before it and before the ones after,
// with the bytes of its own save, when the caller asks for the views so far and in batches otherwise.
void tst_cellViewBatch::viewsComeIntoPlaceInOrder()
{
    QFETCH(int, threads);
    std::vector<cellViewSource> views;
    for (int round = 0; round < 3; ++round)
        views.insert(views.end(), m_views.begin(), m_views.end());
    const int count = int(views.size());
    QVERIFY(size_t(count) > cellViewBatch::kStagedAtMost);
    const QString dir = QDir(m_dir->path()).filePath(QStringLiteral("ordered"));
    QVERIFY(QDir().mkpath(dir));
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(QDir(dir).filePath(QStringLiteral("%1-%2.jpg").arg(i).arg(m_names[size_t(i) % m_names.size()])));
    // How many of the views stand in place, or -1 when they are not the first ones.
    const auto inPlace = [&paths]() {
        int first = 0;
        while (first < int(paths.size()) && QFile::exists(paths[size_t(first)]))
            ++first;
        for (size_t j = size_t(first); j < paths.size(); ++j)
            if (QFile::exists(paths[j]))
                return -1;
        return first;
    };
    const int askAt = 5;
    std::vector<int> told;
    QString fault;
    PixelPool::setThreadCount(threads);
    cellViewBatch batch(views);
    jobContext context([]() { QCoreApplication::processEvents(); });
    batch.saveInOrder(
        [&](int i, const cellViewBatch::commitViews &commit) {
            const int standing = inPlace();
            if (standing < 0 || standing > i)
                fault += QStringLiteral("asked for %1 with %2 in place; ").arg(i).arg(standing);
            if (i == askAt) {
                commit();
                if (inPlace() != askAt)
                    fault += QStringLiteral("%1 in place after the commit; ").arg(inPlace());
            }
            return paths[size_t(i)];
        },
        [&](int i, const cellViewOutcome &outcome) {
            told.push_back(i);
            if (!outcome.written || !outcome.error.isEmpty())
                fault += QStringLiteral("%1 not written: %2; ").arg(i).arg(outcome.error);
            // Told once it stands in place with every view before it; the views after it may follow in the
            // same commit.
            if (inPlace() < i + 1)
                fault += QStringLiteral("%1 told with %2 in place; ").arg(i).arg(inPlace());
        },
        context);
    PixelPool::setThreadCount(0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all[size_t(i)] = i;
    QCOMPARE(told, all);
    // Nothing but the views is left in the folder, each with the bytes of its own save.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), count);
    const QString alone = QDir(m_dir->path()).filePath(QStringLiteral("alone.jpg"));
    for (int i = 0; i < count; ++i) {
        cellPictureCache::forget();
        QVERIFY(batch.save(i, alone));
        QCOMPARE(contents(paths[size_t(i)]), contents(alone));
    }
}

void tst_cellViewBatch::failedWriteIsToldOnceAndTheOthersAreWritten_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

// A view whose file cannot be written, between others: it is told once, in its place, with its file and cause;
// the views before and after it are written.
void tst_cellViewBatch::failedWriteIsToldOnceAndTheOthersAreWritten()
{
    QFETCH(int, threads);
    const QString dir = QDir(m_dir->path()).filePath(QStringLiteral("pool"));
    QVERIFY(QDir().mkpath(dir));
    const int failing = 1;
    const QString missing = QDir(m_dir->path()).filePath(QStringLiteral("missing/侧面.jpg"));
    const auto pathOf = [&](int i) {
        return i == failing ? missing : QDir(dir).filePath(m_names[size_t(i)] + QStringLiteral(".jpg"));
    };
    std::vector<std::pair<int, cellViewOutcome>> told;
    PixelPool::setThreadCount(threads);
    cellViewBatch batch(m_views);
    jobContext context([]() { QCoreApplication::processEvents(); });
    batch.saveInOrder([&](int i, const cellViewBatch::commitViews &) { return pathOf(i); },
                      [&](int i, const cellViewOutcome &outcome) { told.emplace_back(i, outcome); }, context);
    PixelPool::setThreadCount(0);
    QCOMPARE(int(told.size()), batch.count());
    for (int i = 0; i < batch.count(); ++i) {
        const cellViewOutcome &outcome = told[size_t(i)].second;
        QCOMPARE(told[size_t(i)].first, i);
        QVERIFY(outcome.pictureRead);
        QCOMPARE(outcome.written, i != failing);
        QCOMPARE(QFile::exists(pathOf(i)), i != failing);
        if (i == failing)
            QVERIFY2(outcome.error.startsWith(QDir::toNativeSeparators(missing) + QStringLiteral(": ")),
                     qPrintable(outcome.error));
        else
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    }
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), batch.count() - 1);
    QVERIFY(!QFileInfo::exists(QFileInfo(missing).path()));
}

// A view's data could not be brought to the disk: it is told with its file and the system's cause, and the view
// of the last save stays as it was. One view: several are synced in the kernel's ring, which cannot be made to fail
// here.
void tst_cellViewBatch::failedSyncLeavesTheLastSave()
{
    m_views.resize(1);
    const QString dir = QDir(m_dir->path()).filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(dir));
    const auto pathOf = [&](int i) { return QDir(dir).filePath(m_names[size_t(i)] + QStringLiteral(".jpg")); };
    PixelPool::setThreadCount(4);
    cellViewBatch batch(m_views);
    jobContext context([]() { QCoreApplication::processEvents(); });
    const auto saveAll = [&](std::vector<std::pair<int, cellViewOutcome>> &told) {
        batch.saveInOrder([&](int i, const cellViewBatch::commitViews &) { return pathOf(i); },
                          [&](int i, const cellViewOutcome &outcome) { told.emplace_back(i, outcome); }, context);
    };
    std::vector<std::pair<int, cellViewOutcome>> first;
    saveAll(first);
    std::vector<QByteArray> before;
    for (int i = 0; i < batch.count(); ++i)
        before.push_back(contents(pathOf(i)));
    // The second save's views differ from the first's, so that a view put in place would show.
    for (cellViewSource &view : m_views)
        view.bbox.translate(3, 2);
    cellViewBatch moved(m_views);
    std::vector<std::pair<int, cellViewOutcome>> told;
    {
        const failingSync::scope failing(EIO);
        moved.saveInOrder([&](int i, const cellViewBatch::commitViews &) { return pathOf(i); },
                          [&](int i, const cellViewOutcome &outcome) { told.emplace_back(i, outcome); }, context);
    }
    PixelPool::setThreadCount(0);
    QCOMPARE(int(told.size()), batch.count());
    for (int i = 0; i < batch.count(); ++i) {
        QVERIFY(first[size_t(i)].second.written);
        QVERIFY(!before[size_t(i)].isEmpty());
        QCOMPARE(told[size_t(i)].first, i);
        QVERIFY(told[size_t(i)].second.pictureRead);
        QVERIFY(!told[size_t(i)].second.written);
        QCOMPARE(told[size_t(i)].second.error, QDir::toNativeSeparators(pathOf(i)) + QStringLiteral(": ")
                     + qt_error_string(EIO));
        QCOMPARE(contents(pathOf(i)), before[size_t(i)]);
    }
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), batch.count());
}

VEXILO_TEST_MAIN(tst_cellViewBatch)

#include "tst_cellviewbatch.moc"
