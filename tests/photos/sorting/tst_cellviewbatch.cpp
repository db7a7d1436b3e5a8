// Saving many views from their values: the same bytes at any pool size and once the pictures are decoded, an
// unreadable picture failing alone, and the look-ups turning the caller's idle before the first write.
#include "photos/sorting/cellviewbatch.h"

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

VEXILO_TEST_MAIN(tst_cellViewBatch)

#include "tst_cellviewbatch.moc"
