// A group page's shown cells get their views from one run on the pixel pool: nothing is decoded or cut on the
// GUI thread with more than one thread, the pictures are stored in the cells' order, and the cells show the same
// pixels whatever the thread count, turned and mirrored ones too.
#include "photos/sorting/widgets/cellpicturesahead.h"

#include "common/patientfixture.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/pixelpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const char *const kViews[] = {"正面", "正面微笑", "侧面", "上颌牙列", "下颌牙列", "右侧咬合", "正面咬合", "左侧咬合"};

// A photo whose every view differs, so that a picture landing in the wrong cell shows.
QString writePhoto(const QString &path, int seed)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 5 + seed * 31) & 255, (y / 5 + seed * 17) & 255, (x * y / 97 + seed * 53) & 255);
    }
    if (!image.save(path, "JPG"))
        qFatal("cannot write the test photo");
    return path;
}

} // namespace

class tst_cellPicturesAhead : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shownCellsDecodeOnThePool_data();
    void shownCellsDecodeOnThePool();
    void cellsShowTheSamePixelsAtEveryThreadCount();
    void hiddenCellsAskForNothing();
    void damagedPhotoLeavesOnlyItsCellEmpty();
    void editedCellMakesItsOwnViewAgain();

private:
    // Builds the group page and shows it as the controller shows a group (its first page holding the shared
    // cells), painted once.
    void showGroup();
    // A session holding a copy of m_record, and its group page with the stored cells restored (not shown).
    void makeGroup();
    std::vector<QImage> grabCells();

    QTemporaryDir m_dir;
    align_group_info m_record;
    std::unique_ptr<sortingSession> m_session;
    std::unique_ptr<imageAlignGroup> m_group;
};

void tst_cellPicturesAhead::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_record.time_name = QStringLiteral("2024-05-06");
    for (int i = 0; i < 8; ++i) {
        align_cell_info c;
        c.dir_name = m_record.time_name;
        c.class_name = QString::fromUtf8(kViews[i]);
        c.image_path = writePhoto(m_dir.filePath(QStringLiteral("%1.jpg").arg(i)), i);
        c.bbox = QRectF(160 + 10 * i, 120, 1360, i < 3 ? 960 : 640);
        // Turned and mirrored views are made on the pool as well.
        c.rotateDegree = i == 2 ? 7 : i == 6 ? -12 : 0;
        c.flipHor = i == 5;
        c.flipVer = i == 6;
        m_record.cell_list.push_back(c);
    }
}

void tst_cellPicturesAhead::init()
{
    cellPictureCache::forget();
    cellPictureCache::resetDecodes();
    cellPicturesAhead::resetViewsMade();
}

void tst_cellPicturesAhead::cleanup()
{
    m_group.reset();
    m_session.reset();
    PixelPool::setThreadCount(0);
    cellPictureCache::forget();
}

void tst_cellPicturesAhead::makeGroup()
{
    m_group.reset();
    m_session = std::make_unique<sortingSession>();
    align_group_info *held = m_session->addGroup(std::make_unique<align_group_info>(m_record));
    m_group = std::make_unique<imageAlignGroup>(*m_session, held);
    m_group->restoreCells(m_dir.path(), held);
}

void tst_cellPicturesAhead::showGroup()
{
    makeGroup();
    m_group->m_pageStack.setCurrentIndex(0);
    auto *mode = qobject_cast<imageAlignMode *>(m_group->m_pageStack.currentWidget());
    QVERIFY(mode);
    mode->showMode(0);
    m_group->resize(1200, 900);
    m_group->show();
    QCoreApplication::processEvents();
    m_group->grab();
}

std::vector<QImage> tst_cellPicturesAhead::grabCells()
{
    std::vector<QImage> shown;
    for (myLabelSplite *cell : m_group->m_cells)
        shown.push_back(cell->grab().toImage());
    return shown;
}

void tst_cellPicturesAhead::shownCellsDecodeOnThePool_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("4 threads") << 4;
    QTest::newRow("8 threads") << 8;
}

void tst_cellPicturesAhead::shownCellsDecodeOnThePool()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    showGroup();
    QCOMPARE(int(m_group->m_cells.size()), 8);
    const cellPictureCache::decodeRecord record = cellPictureCache::decodes();
    QCOMPARE(record.callingThread, 0);
    QCOMPARE(record.pool, 8);
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 8);
    // Stored in the cells' order, once each.
    QStringList paths;
    for (myLabelSplite *cell : m_group->m_cells) {
        QVERIFY(cell->isVisible());
        QVERIFY(cell->m_viewPixmap && !cell->m_viewPixmap->isNull());
        paths << cell->picturePath();
    }
    // (Whole pictures decoded in idle time may follow.)
    QCOMPARE(record.stored.mid(0, paths.size()), paths);
    // Painting again reads nothing.
    grabCells();
    QCOMPARE(cellPictureCache::decodes().callingThread, 0);
    QCOMPARE(cellPictureCache::decodes().pool, 8);
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 8);
}

void tst_cellPicturesAhead::cellsShowTheSamePixelsAtEveryThreadCount()
{
    PixelPool::setThreadCount(1);
    showGroup();
    const std::vector<QImage> one = grabCells();
    QCOMPARE(cellPictureCache::decodes().callingThread + cellPictureCache::decodes().pool, 8);
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 0);   // each cell made its own
    m_group.reset();
    cellPictureCache::forget();
    cellPictureCache::resetDecodes();

    PixelPool::setThreadCount(4);
    showGroup();
    const std::vector<QImage> four = grabCells();
    QCOMPARE(cellPictureCache::decodes().callingThread, 0);
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 8);
    QCOMPARE(four.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i) {
        QVERIFY(!one[i].isNull());
        QCOMPARE(four[i], one[i]);
    }
    // Each cell shows its own photo: neighbours differ.
    for (size_t i = 1; i < four.size(); ++i)
        QVERIFY(four[i] != four[i - 1]);
}

void tst_cellPicturesAhead::hiddenCellsAskForNothing()
{
    makeGroup();
    QVERIFY(cellPicturesAhead::requestsOf(m_group->m_cells).empty());
    m_group->m_pageStack.setCurrentIndex(0);
    qobject_cast<imageAlignMode *>(m_group->m_pageStack.currentWidget())->showMode(0);
    m_group->resize(1200, 900);
    m_group->show();
    QCoreApplication::processEvents();
    const std::vector<cellPictureRequest> requests = cellPicturesAhead::requestsOf(m_group->m_cells);
    QCOMPARE(int(requests.size()), 8);
    for (size_t i = 0; i < requests.size(); ++i) {
        QCOMPARE(requests[i].path, m_group->m_cells[i]->picturePath());
        QVERIFY(requests[i].minScale > 0 && requests[i].minScale < 1);
    }
}

void tst_cellPicturesAhead::damagedPhotoLeavesOnlyItsCellEmpty()
{
    // The third photo's file is cut after its header: the pool's decode fails for it alone.
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.jpg"));
    QFile source(m_record.cell_list[2].image_path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray head = source.read(600);
    QFile cut(damaged);
    QVERIFY(cut.open(QIODevice::WriteOnly) && cut.write(head) == head.size());
    cut.close();
    const align_group_info whole = m_record;
    m_record.cell_list[2].image_path = damaged;
    PixelPool::setThreadCount(4);
    showGroup();
    m_record = whole;

    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 7);
    for (size_t i = 0; i < m_group->m_cells.size(); ++i) {
        myLabelSplite *cell = m_group->m_cells[i];
        QVERIFY(cell->m_viewPixmap);
        QCOMPARE(cell->m_viewPixmap->isNull(), i == 2);
    }
    // The damaged file is as it was.
    QFile after(damaged);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), head);
}

void tst_cellPicturesAhead::editedCellMakesItsOwnViewAgain()
{
    PixelPool::setThreadCount(4);
    showGroup();
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 8);
    myLabelSplite *cell = m_group->m_cells[3];
    const QImage before = cell->grab().toImage();
    cellAdjustments turned = cell->adjustments();
    turned.rotateDegree = 20;
    cell->setAdjustments(turned);
    const QImage after = cell->grab().toImage();
    // One cell to make: it makes it itself, from the picture already decoded.
    QCOMPARE(cellPicturesAhead::viewsMadeOnThePool(), 8);
    QCOMPARE(cellPictureCache::decodes().pool, 8);
    QCOMPARE(cellPictureCache::decodes().callingThread, 0);
    QVERIFY(after != before);
    turned.rotateDegree = 0;
    cell->setAdjustments(turned);
    QCOMPARE(cell->grab().toImage(), before);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_cellPicturesAhead>(argc, argv);
}

#include "tst_cellpicturesahead.moc"
