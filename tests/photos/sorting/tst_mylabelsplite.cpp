/*
 * Drives photo and text cells through a real sorting session and checks the session's record, the
 * painted pixels and the saved files. Starting values go straight into the record, edits go
 * through the cell, and the session's signals make the cell show its record again. Painting
 * happens when a test grabs the cell, which also sets the scale between widget and picture pixels
 * that drags depend on. The session is shared through a global pointer that init renews, so a cell
 * must be made after init and be gone before the next one. View rectangles are in whole-picture
 * pixels, draw points relative to their corner.
 */
#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/celledits.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/straightengeometry.h"
#include "shell/widgets/toolbutton.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mypushbutton.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The test picture's blue is 120, or 0 in the band, so this gray does not occur in the picture
// itself and a match means the bar was drawn.
const QColor kBar(160, 160, 160);

// A picture with structure in both directions, written losslessly.
QString writePicture(const QString &dir, const QString &name, int w, int h, int bandY = -1)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Red grows to the right and green downwards, so a mirrored, turned or shifted view differs in
    // colour. At width 1000, red runs from 40 at the left to 40 + 149 = 189 at the right.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 + (x * 150) / w, 60 + (y * 150) / h, 120));
    // A negative bandY leaves the band out. Otherwise it covers ten rows starting five above
    // bandY: 400 gives rows 395 to 404.
    if (bandY >= 0) {
        QPainter p(&image);
        p.fillRect(0, bandY - 5, w, 10, Qt::black);
    }
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path, "PNG"))
        qFatal("cannot write the test picture");
    return path;
}

// The sorting session the cells of a test show: each cell is the one cell of a group page of its own, and
// follows its record as a group page makes its cells follow it.
sortingSession *g_session = nullptr;

std::unique_ptr<myLabelSplite> newCell(const QString &view, int cellType, const cell_template_info &base = {})
{
    // The session owns the group, while the returned cell belongs to the caller. The page is
    // opened with this one view before the cell is built, so the session already holds the record
    // that place later finds by group and view name.
    align_group_info *group = g_session->addGroup(std::make_unique<align_group_info>());
    g_session->openPage(group, {view}, cellType == myLabelSplite::TextCell, sortingSession::defaultMarkText());
    cell_template_info info = base;
    info.m_viewName = view;
    auto cell = std::make_unique<myLabelSplite>(g_session, group, info, cellType, nullptr);
    // The connections outlive this function, so they capture the plain pointer instead of the
    // local owner. The cell is also their context object, so they end with it. Each handler
    // compares the group first, because the signals are sent by the session and not by one page.
    myLabelSplite *shown = cell.get();
    QObject::connect(g_session, &sortingSession::cellChanged, shown,
                     [shown, group](const align_group_info *changed, const QString &) {
                         if (changed == group)
                             shown->showRecord();
                     });
    QObject::connect(g_session, &sortingSession::markTextChanged, shown, [shown, group](const align_group_info *changed) {
        if (changed == group)
            shown->showMarkText();
    });
    // The page was opened before the connections were made, so the first mark text has to be shown
    // by hand.
    shown->showMarkText();
    return cell;
}

// Places a change of cell's record, as a run or a restored state does (no edit).
void place(myLabelSplite *cell, const std::function<void(sorting_view_cell &)> &change)
{
    // Nothing is called on the cell itself; its refresh comes through the cellChanged connection
    // made in newCell.
    g_session->placeCell(cell->group(), cell->m_viewName, change);
}

// The view rectangle rect as a restored state sets it (the zoom factors 1), keeping the draw points.
void placeRect(myLabelSplite *cell, const QRectF &rect)
{
    // Tests that need draw points put them into the record before calling this, so setCellViewRect
    // finds them in values together with the new rectangle.
    place(cell, [&rect](sorting_view_cell &r) { setCellViewRect(r.values, r.anchors, rect, true); });
}

std::unique_ptr<myLabelSplite> makeCell(const QString &view, const QString &picture, const QRectF &rect,
                                        const QSize &cellSize)
{
    cell_template_info info;
    // The shares matter for a cell without a size, whose view width is worked out from them; see
    // saveViewOfACellNeverShown.
    info.m_aspectWidth = 3.4;
    info.m_aspectHeight = 3.9;
    auto cell = newCell(view, myLabelSplite::PhotoCell, info);
    // An empty path, or one that cannot be read, gives a null image and with it an empty picture
    // size. Reading it with QImage also bypasses cellPictureCache, so making a cell does not warm
    // the cache for the test.
    const QImage image = picture.isEmpty() ? QImage() : QImage(picture);
    place(cell.get(), [&](sorting_view_cell &r) {
        r.picturePath = picture;
        // Set before the rectangle, so that setCellViewRect gets anchors that already carry the
        // new picture's size.
        r.anchors.pictureSize = image.size();
        setCellViewRect(r.values, r.anchors, rect, true);
    });
    cell->resize(cellSize);
    // Passing QSize() asks for a cell that stays hidden and is not painted until something grabs
    // it. Zoom and drag tests work on the record alone and use this.
    if (!cellSize.isEmpty())
        cell->show();
    return cell;
}

const cellEditAnchors &anchorsOf(const myLabelSplite *cell)
{
    // This is a reference into the record, so a value needed after the next edit is copied out
    // first, as zoomInStopsAfterEighteenSteps does with its zoom factor.
    return cell->record().anchors;
}

QImage grabbed(myLabelSplite *cell)
{
    // Grabbing paints the cell at once, even when it is hidden, and so brings m_viewScale and the
    // view pixmap up to date. Several tests call this only for that effect. The fixed format lets
    // pixels be compared with opaque colours.
    return cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows of the column x that show the eye bar's gray.
std::vector<int> barRows(const QImage &image, int x)
{
    // Rows are collected from the top down, so front() and back() are the bar's first and last
    // row. The match is exact, so a blended edge pixel does not count.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == kBar.rgb())
            rows.push_back(y);
    return rows;
}

} // namespace

class tst_myLabelSplite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void zoomInStopsAfterEighteenSteps();
    void zoomOutAtTheEdges_data();
    void zoomOutAtTheEdges();
    void zoomKeepsDrawPointsOnThePicture();
    void zoomAfterDragIsCentredOnIt();
    void rotationLimits_data();
    void rotationLimits();
    void dragWithinThePicture();
    void dragClampedAtTheLeftEdge();
    void diagonalClampKeepsTheEyeBarOnTheEyes();
    void releaseOutsideDragModeClearsThePress();
    void clickWithoutMovingKeepsTheZoomedView();
    void cellNeverLaidOut();
    void flipSurvivesLaterToneSteps();
    void grayIgnoresBrightness();
    void eyeBarOnlyForFaceViews_data();
    void eyeBarOnlyForFaceViews();
    void selection();
    void emptyCells();
    void saveViewIsTheCutWithTheWatermark();
    void saveViewOfACellNeverShown();
    void saveViewFailures();
    void jpegCellIsPaintedFromAReducedDecode();
    void saveViewColdAndAfterIdleDecodeAgree_data();
    void saveViewColdAndAfterIdleDecodeAgree();
    void renderedPixmapBeforeAndAfterPainting();
    void straightenWritesTheTurnedPhoto();
    void failedStraightenWriteKeepsThePreviousState();
    void savePictureNullImage();
    void placePhotoLinksAndTakesPoints();
    void fontSlots_data();
    void fontSlots();
    void textCellFontPanel();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so it is destroyed first, while the directory with its pictures still
    // exists.
    std::unique_ptr<sortingSession> m_session;
};

void tst_myLabelSplite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The cache is shared by the whole program, so decodes left by an earlier test would otherwise
    // reach this one. The tests that count prefetches or save from a cold cache depend on the
    // clean start.
    cellPictureCache::forget();
    m_session = std::make_unique<sortingSession>();
    // Assigning m_session destroyed the former session, so the global pointer has to be renewed
    // right away. The cells are locals of the test functions and are already gone by then.
    g_session = m_session.get();
}

void tst_myLabelSplite::zoomInStopsAfterEighteenSteps()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize());
    // Eighteen steps of 0.05 lead from 1.0 to about 0.1, and each of them must be taken.
    for (int i = 0; i < 18; ++i) {
        const double before = anchorsOf(cell.get()).zoom;
        cell->zoom(-0.05);
        QVERIFY(anchorsOf(cell.get()).zoom < before);
    }
    // Compared with == because QCOMPARE allows doubles a small difference. The digits are the
    // rounding left by repeated steps, and the sizes checked next depend on the factor lying just
    // below 0.1.
    QVERIFY(anchorsOf(cell.get()).zoom == 0.09999999999999969);
    // The centre stays at (400, 300). Taking off half of about 60 x 40 gives the corner (370,
    // 280).
    const QRectF rect = cell->values().bbox1;
    // The sizes are cut toward zero: 600 * 0.0999... is just below 60.
    QCOMPARE(rect, QRectF(370, 280, 59, 39));
    // A nineteenth step would bring the factor to about 0.05. It is refused as a whole: neither
    // factor nor rectangle changes.
    cell->zoom(-0.05);
    QVERIFY(anchorsOf(cell.get()).zoom == 0.09999999999999969);
    QCOMPARE(cell->values().bbox1, rect);
}

void tst_myLabelSplite::zoomOutAtTheEdges_data()
{
    QTest::addColumn<QRectF>("initial");
    QTest::addColumn<bool>("taken");
    // One step out makes the rectangle 630 x 420 about its centre.
    QTest::newRow("ends on the right edge") << QRectF(385, 100, 600, 400) << true;
    // The row above has its centre at x 685, and 315 to each side gives 370 to 1000, exactly the
    // picture's width. Here the centre is 686, so the rectangle would end at 1001.
    QTest::newRow("crosses the right edge by one") << QRectF(386, 100, 600, 400) << false;
    QTest::newRow("ends on the bottom edge") << QRectF(100, 390, 600, 400) << true;
    QTest::newRow("crosses the bottom edge by one") << QRectF(100, 391, 600, 400) << false;
    QTest::newRow("ends on the left edge") << QRectF(15, 100, 600, 400) << true;
    // The centre is at x 314, so the left side would come to 314 - 315 = -1. Starting at 15 gives
    // 0, which is still allowed.
    QTest::newRow("crosses the left edge") << QRectF(14, 100, 600, 400) << false;
}

void tst_myLabelSplite::zoomOutAtTheEdges()
{
    QFETCH(QRectF, initial);
    QFETCH(bool, taken);
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, initial, QSize());
    cell->zoom(0.05);
    // A step that would leave the picture is dropped, not shortened to fit, so the factor and the
    // size either both change or both stay.
    QCOMPARE(anchorsOf(cell.get()).zoom, taken ? 1.05 : 1.0);
    QCOMPARE(cell->values().bbox1.size(), taken ? QSizeF(630, 420) : QSizeF(600, 400));
}

void tst_myLabelSplite::zoomKeepsDrawPointsOnThePicture()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(), QSize());
    place(cell.get(), [](sorting_view_cell &r) {
        r.values.left_draw = QPointF(150, 120);
        r.values.bottom_draw = QPointF(300, 350);
    });
    placeRect(cell.get(), QRectF(100, 100, 600, 400));
    // left_draw is relative to the rectangle's corner, so its place on the picture is (100, 100) +
    // (150, 120) = (250, 220). After two steps the corner is (130, 120), and left_draw must have
    // become (120, 100).
    const QPointF onPicture = cell->values().bbox1.topLeft() + cell->values().left_draw;
    cell->zoom(-0.05);
    cell->zoom(-0.05);
    QCOMPARE(cell->values().bbox1, QRectF(130, 120, 540, 360));
    QCOMPARE(cell->values().bbox1.topLeft() + cell->values().left_draw, onPicture);
    // The base for the next drag has to follow the zoom, or that drag would jump back to the
    // rectangle from before it.
    QCOMPARE(anchorsOf(cell.get()).dragBaseRect, cell->values().bbox1);
}

void tst_myLabelSplite::zoomAfterDragIsCentredOnIt()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize());
    // This cell has not been painted, so the scale is set by hand: one widget pixel stands for two
    // picture pixels.
    cell->m_viewScale = 0.5;
    cell->dragTo(0, 0, -50, -20);   // rectangle 100 right, 40 down in picture pixels
    // Committing makes the dragged rectangle the new starting point. The centre moves from (400,
    // 300) to (500, 340), and the zoom steps below must use the new one.
    cell->commitDrag();
    QCOMPARE(cell->values().bbox1, QRectF(200, 140, 600, 400));
    cell->zoom(-0.05);
    QCOMPARE(cell->values().bbox1.center(), QPointF(500, 340));
    cell->zoom(-0.05);
    // At factor 0.9 the size is 540 x 360, and half of that off the centre (500, 340) gives the
    // corner (230, 160).
    QCOMPARE(cell->values().bbox1, QRectF(230, 160, 540, 360));
}

void tst_myLabelSplite::rotationLimits_data()
{
    QTest::addColumn<bool>("flipHor");
    QTest::addColumn<bool>("flipVer");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << false << false << 0 << 1 << 1;
    QTest::newRow("left") << false << false << 0 << -1 << -1;
    QTest::newRow("at 180, right refused") << false << false << 180 << 1 << 180;
    QTest::newRow("at 180, left taken") << false << false << 180 << -1 << 179;
    QTest::newRow("at -180, left refused") << false << false << -180 << -1 << -180;
    // A single flip mirrors the view and so reverses the direction in which a turn is seen; two
    // flips cancel each other. The stored angle therefore falls when the user turns right under
    // one flip.
    QTest::newRow("one flip: right lowers") << true << false << 0 << 1 << -1;
    QTest::newRow("other flip: right lowers") << false << true << 5 << 1 << 4;
    QTest::newRow("both flips: right raises") << true << true << 0 << 1 << 1;
    QTest::newRow("one flip at -180: right refused") << true << false << -180 << 1 << -180;
}

void tst_myLabelSplite::rotationLimits()
{
    QFETCH(bool, flipHor);
    QFETCH(bool, flipVer);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, expected);
    // No picture is needed here, as the limits depend on the stored angle and the flips alone.
    auto cell = newCell(QStringLiteral("正面"), myLabelSplite::PhotoCell);
    place(cell.get(), [&](sorting_view_cell &r) {
        r.values.flipHor = flipHor;
        r.values.flipVer = flipVer;
        r.values.rotateDegree = start;
    });
    cell->rotate(step);
    QCOMPARE(cell->values().rotateDegree, expected);
    // The starting values were placed without an edit, so the session is modified exactly when the
    // turn was taken. A refused turn must not mark the sorting as unsaved.
    QCOMPARE(g_session->isModified(), expected != start);
}

void tst_myLabelSplite::dragWithinThePicture()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(), QSize());
    place(cell.get(), [](sorting_view_cell &r) { r.values.left_draw = QPointF(50, 60); });
    placeRect(cell.get(), QRectF(200, 200, 400, 300));
    cell->m_viewScale = 0.5;
    // The pointer moves by (40, -20), which is (80, -40) in picture pixels at scale 0.5. The
    // rectangle goes the opposite way, from (200, 200) to (120, 240), so that the picture follows
    // the pointer.
    cell->dragTo(100, 100, 140, 80);   // 80 right, 40 up in picture pixels
    QCOMPARE(cell->values().bbox1, QRectF(120, 240, 400, 300));
    // The draw point takes up the rectangle's movement: (200, 200) + (50, 60) and (120, 240) +
    // (130, 20) are both (250, 260).
    QCOMPARE(cell->values().left_draw, QPointF(130, 20));
    // Mirrored: the same pointer move goes the other way.
    cell->flip(true, false);
    // No commitDrag came in between, so this drag is measured from the rectangle at (200, 200)
    // again. With the horizontal flip x becomes 200 + 80 = 280, while y still goes to 240.
    cell->dragTo(100, 100, 140, 80);
    QCOMPARE(cell->values().bbox1, QRectF(280, 240, 400, 300));
}

void tst_myLabelSplite::dragClampedAtTheLeftEdge()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(), QSize());
    place(cell.get(), [](sorting_view_cell &r) { r.values.left_draw = QPointF(50, 60); });
    placeRect(cell.get(), QRectF(200, 200, 400, 300));
    cell->m_viewScale = 0.5;
    cell->dragTo(0, 0, 150, 0);   // 300 picture pixels, more than the 200 to the edge
    QCOMPARE(cell->values().bbox1, QRectF(0, 200, 400, 300));
    // The draw point must move by the 200 pixels the rectangle really went, not by the 300 asked
    // for. Otherwise it would slide off its spot on the picture.
    QCOMPARE(cell->values().bbox1.topLeft() + cell->values().left_draw, QPointF(250, 260));
    // Asks for 4000 picture pixels right and down. The rectangle stops at 1000 - 400 = 600 and 800
    // - 300 = 500. The draw point then lies outside it, at (-350, -240), and still marks (250,
    // 260) on the picture.
    cell->dragTo(0, 0, -2000, -2000);
    QCOMPARE(cell->values().bbox1, QRectF(600, 500, 400, 300));
    QCOMPARE(cell->values().bbox1.topLeft() + cell->values().left_draw, QPointF(250, 260));
}

void tst_myLabelSplite::diagonalClampKeepsTheEyeBarOnTheEyes()
{
    // The eyes are a black band at picture row 400; the eye bar follows left_draw.
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800, 400);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(), QSize(302, 300));
    place(cell.get(), [](sorting_view_cell &r) {
        // Relative to a rectangle that starts at row 250, this is picture row 400, the middle of
        // the black band.
        r.values.left_draw = QPointF(100, 400 - 250);
        r.values.eyeLine = true;
    });
    placeRect(cell.get(), QRectF(100, 250, 600, 400));
    cell->m_toolMode = myLabelSplite::DragToolMode;
    cell->setSelected(true);
    // Painting sets the scale: the view is 300 pixels wide inside the 302 pixel cell and shows 600
    // picture pixels.
    grabbed(cell.get());
    QCOMPARE(cell->m_viewScale, 0.5);

    // Pointer right by 300 (clamps at the left edge) and up by 60 (moves the view 120 picture pixels down).
    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(10, 200));
    QTest::mouseMove(cell.get(), QPoint(310, 140));
    // This event states that the left button is held during the move, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(310, 140), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell.get(), &move);
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(310, 140));
    // Moving left by 600 picture pixels is cut to the 100 available, while the vertical move is
    // taken in full: 250 + 120 = 370. Cutting one direction must not disturb the draw point in the
    // other.
    QCOMPARE(cell->values().bbox1, QRectF(0, 370, 600, 400));
    QCOMPARE(cell->values().bbox1.y() + cell->values().left_draw.y(), 400.0);

    // On screen the bar covers the band's rows.
    const QImage shot = grabbed(cell.get());
    const std::vector<int> rows = barRows(shot, 150);
    QVERIFY(!rows.empty());
    // The leading 1 is the frame above the view. The band's middle row is expected at 1 + 30 * 0.5
    // = 16, and the bar must reach to both sides of it.
    const double bandRow = 1 + (400 - 370) * cell->m_viewScale;
    QVERIFY2(rows.front() < bandRow && rows.back() > bandRow,
             qPrintable(QStringLiteral("%1..%2 band %3").arg(rows.front()).arg(rows.back()).arg(bandRow)));
}

void tst_myLabelSplite::releaseOutsideDragModeClearsThePress()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize(302, 300));
    grabbed(cell.get());
    cell->setSelected(true);
    cell->m_toolMode = myLabelSplite::DragToolMode;
    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(cell->m_pressed);
    // The tool changes while the button is down, so the release arrives outside drag mode. The
    // press must be forgotten all the same, or a later move would count as part of it.
    cell->m_toolMode = 0;
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!cell->m_pressed);
    // The next drag starts where its own press was.
    cell->m_toolMode = myLabelSplite::DragToolMode;
    // A click outside drag mode can change the selection, as selection() shows, so it is set again
    // before the next drag.
    cell->setSelected(true);
    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(100, 120));
    QCOMPARE(cell->m_pressPos[0], 100);
    QCOMPARE(cell->m_pressPos[1], 120);
}

void tst_myLabelSplite::clickWithoutMovingKeepsTheZoomedView()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize(302, 300));
    grabbed(cell.get());
    cell->zoom(-0.05);
    cell->zoom(-0.05);
    const QRectF zoomed = cell->values().bbox1;
    QCOMPARE(zoomed, QRectF(130, 120, 540, 360));
    cell->setSelected(true);
    cell->m_toolMode = myLabelSplite::DragToolMode;
    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(150, 150));
    QVERIFY(!cell->m_pressed);
    QCOMPARE(cell->values().bbox1, zoomed);
    // Without a move there is nothing to commit, which the false result reports. The rectangle
    // must not fall back to the one from before the zoom.
    QVERIFY(!cell->commitDrag());
    QCOMPARE(cell->values().bbox1, zoomed);

    // What is saved is what the cell shows.
    grabbed(cell.get());
    const QString saved = QDir(m_dir->path()).filePath("view.jpg");
    QVERIFY(cell->saveView(saved));
    QCOMPARE(QImage(saved).size(), QSize(540, 360));

    // A drag after it starts from the zoomed view.
    QTest::mousePress(cell.get(), Qt::LeftButton, {}, QPoint(150, 150));
    // Ten pixels to the left at a scale of 300 / 540 move the rectangle about 18 picture pixels to
    // the right. Its size must stay that of the zoomed view.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 150), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell.get(), &move);
    QTest::mouseRelease(cell.get(), Qt::LeftButton, {}, QPoint(140, 150));
    QCOMPARE(cell->values().bbox1.size(), zoomed.size());
    QVERIFY(cell->values().bbox1.x() > zoomed.x());
    QCOMPARE(cell->values().bbox1.y(), zoomed.y());
}

void tst_myLabelSplite::cellNeverLaidOut()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize());
    cell->resize(0, 0);
    // The scale of a cell without a width has to come from a substitute, because dragTo divides
    // pointer moves by it. A zero here would put infinite coordinates into the record.
    QVERIFY(cell->viewWidth() > 0);
    cell->dragTo(0, 0, 10, 10);
    QVERIFY(std::isfinite(cell->values().bbox1.x()));
    const QImage shot = cell->grab().toImage();   // paints with zero width
    Q_UNUSED(shot);
    // With no room to draw in, the paint must not keep a pixmap that a later, larger cell could
    // take for its view.
    QVERIFY(!cell->m_viewPixmap);
}

void tst_myLabelSplite::flipSurvivesLaterToneSteps()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 600, 400);
    auto cell = makeCell(QStringLiteral("上颌牙列"), pic, QRectF(0, 0, 600, 400), QSize(302, 202));
    place(cell.get(), [](sorting_view_cell &r) { r.values.brightness = 10; });
    grabbed(cell.get());
    // The tool panel's flip: the painted view is mirrored as the flip is stored.
    cell->flip(true, false);
    QVERIFY(cell->values().flipHor);
    cellAdjustments expected = cell->adjustments();
    QImage reference = renderCellView(QImage(pic), expected, 300).convertToFormat(QImage::Format_RGB32);
    QImage shot = grabbed(cell.get());
    // The cell has a frame of one pixel around the view, so pixel (2, 100) of the grab is pixel
    // (1, 99) of the rendered view. The other pixel comparisons in these tests use the same
    // offset.
    QCOMPARE(shot.pixel(2, 100), reference.pixel(1, 99));

    // The steps add up: brightness, then contrast on top of it, then gray. None of them touches
    // the flip, so each newly painted view must still be mirrored.
    for (int step = 0; step < 3; ++step) {
        cell->editValues([step](align_cell_values &v) {
            if (step == 0)
                v.brightness = 40;
            else if (step == 1)
                v.contrast = 150;
            else
                v.gray = true;
        });
        shot = grabbed(cell.get());
        reference = renderCellView(QImage(pic), cell->adjustments(), 300).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.pixel(2, 100), reference.pixel(1, 99));
        // Checked near both sides, since red differs between left and right and a lost flip would
        // swap them.
        QCOMPARE(shot.pixel(299, 100), reference.pixel(298, 99));
    }
}

void tst_myLabelSplite::grayIgnoresBrightness()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 600, 400);
    auto cell = makeCell(QStringLiteral("正面咬合"), pic, QRectF(0, 0, 600, 400), QSize(302, 202));
    cell->editValues([](align_cell_values &v) {
        v.gray = true;
        v.brightness = 20;
    });
    const QImage shot = grabbed(cell.get());
    const QRgb c = shot.pixel(150, 100);
    QCOMPARE(qRed(c), qGreen(c));
    QCOMPARE(qGreen(c), qBlue(c));
    // The reference has the same rectangle and gray but the default brightness, so an equal pixel
    // means that the value 20 had no effect.
    cellAdjustments grayOnly;
    grayOnly.bbox1 = cell->values().bbox1;
    grayOnly.gray = true;
    const QImage reference = renderCellView(QImage(pic), grayOnly, 300).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(c, reference.pixel(149, 99));
}

void tst_myLabelSplite::eyeBarOnlyForFaceViews_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("bar");
    QTest::newRow("正面") << QStringLiteral("正面") << true;
    QTest::newRow("正面微笑") << QStringLiteral("正面微笑") << true;
    QTest::newRow("侧面") << QStringLiteral("侧面") << true;
    QTest::newRow("侧面45") << QStringLiteral("侧面45") << true;
    QTest::newRow("上颌牙列") << QStringLiteral("上颌牙列") << false;
    // This name begins like the face view 正面 but is no face view, so comparing only the start of a
    // name would wrongly give it a bar.
    QTest::newRow("正面咬合") << QStringLiteral("正面咬合") << false;
    QTest::newRow("面相1") << QStringLiteral("面相1") << false;
}

void tst_myLabelSplite::eyeBarOnlyForFaceViews()
{
    QFETCH(QString, view);
    QFETCH(bool, bar);
    const QString pic = writePicture(m_dir->path(), "p.png", 600, 800);
    auto cell = makeCell(view, pic, QRectF(), QSize(322, 402));
    // The draw point is set while the rectangle is still empty, and the rectangle at (0, 0)
    // follows. The bar is thus centred on picture row 300, or view row 160 at scale 320 / 600.
    place(cell.get(), [](sorting_view_cell &r) { r.values.left_draw = QPointF(100, 300); });
    placeRect(cell.get(), QRectF(0, 0, 600, 750));
    cell->editValues([](align_cell_values &v) { v.eyeLine = true; });
    const QImage shot = grabbed(cell.get());
    const std::vector<int> rows = barRows(shot, 160);
    if (!bar) {
        QVERIFY(rows.empty());
        return;
    }
    // Bar trunc(322 * 0.125) = 40 rows from trunc(300 * 320 / 600 - 20.125) = 139, from x = 10 to x = 311.
    QCOMPARE(int(rows.size()), 40);
    QCOMPARE(rows.front(), 139);
    // The bar spans 302 columns. The two pixels just outside are checked below as well, so a bar
    // that is too wide fails as much as one that is too narrow.
    QCOMPARE(shot.pixel(10, 150), kBar.rgb());
    QCOMPARE(shot.pixel(311, 150), kBar.rgb());
    QVERIFY(shot.pixel(9, 150) != kBar.rgb());
    QVERIFY(shot.pixel(312, 150) != kBar.rgb());
    cell->editValues([](align_cell_values &v) { v.eyeLine = false; });
    QVERIFY(barRows(grabbed(cell.get()), 160).empty());
}

void tst_myLabelSplite::selection()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 600, 400);
    // Declared before the cells that point to it, so it is destroyed after them.
    imageALignTools tools;
    auto empty = makeCell(QStringLiteral("正面"), QString(), QRectF(), QSize(200, 200));
    empty->m_alignTools = &tools;
    grabbed(empty.get());
    // A cell without a picture does not take the selection.
    QTest::mouseClick(empty.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!empty->isSelected());

    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(0, 0, 600, 400), QSize(302, 202));
    cell->m_alignTools = &tools;
    grabbed(cell.get());
    // While the text tool is on, a click belongs to it and leaves the selection alone. The right
    // button does not select either.
    tools.m_btnText->setChecked(true);
    QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!cell->isSelected());
    tools.m_btnText->setChecked(false);
    QTest::mouseClick(cell.get(), Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(!cell->isSelected());
    QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(cell->isSelected());
    // isVisible is true only inside a shown widget, which makeCell ensures by showing cells that
    // have a size.
    QVERIFY(cell->m_checkMark->isVisible());
    // The session's record is where the check mark lives; a selection is no edit.
    QVERIFY(cell->record().selected);
    QVERIFY(!g_session->isModified());
    QTest::mouseClick(cell.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!cell->isSelected());
    QVERIFY(!cell->record().selected);
}

void tst_myLabelSplite::emptyCells()
{
    auto named = makeCell(QStringLiteral("正面"), QString(), QRectF(), QSize(200, 200));
    QCOMPARE(named->text(), QStringLiteral("正面"));
    QVERIFY(named->m_checkMark && named->m_btnImport && named->m_btnOpenDir && named->m_btnDelete);
    QCOMPARE(named->m_btnDelete->toolTip(), QStringLiteral("删除图片"));
    // The whole style sheet is compared as text, so a change to the button's look has to be made
    // here too.
    QCOMPARE(named->m_btnImport->styleSheet(),
             QStringLiteral("QPushButton{border-image:url(:/image/middlewidget/image_align/image_align_import1.png);"
                            "background-color:rgba(200,200,200,100);}QPushButton::hover{border-image:url(:/image/"
                            "middlewidget/image_align/image_align_import2.png);}QPushhButton::pressed{border-image:"
                            "url(:/image/middlewidget/image_align/image_align_import2.png);}"));
    const QImage shot = grabbed(named.get());
    int dark = 0;
    // Counts pixels darker than gray level 80. The limit of 20 only tells drawn text from a blank
    // cell and does not depend on the exact font.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 80;
    QVERIFY(dark > 20);   // the view name is drawn

    // Without a view name the cell only fills space: it gets neither buttons nor text.
    auto filler = makeCell(QString(), QString(), QRectF(), QSize(200, 200));
    QVERIFY(!filler->m_checkMark && !filler->m_btnImport);
    QVERIFY(filler->text().isEmpty());
}

void tst_myLabelSplite::saveViewIsTheCutWithTheWatermark()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1600, 1200);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(200.7, 100.3, 1000.9, 800.2), QSize(500, 400));
    // Turn, flip and gray are for display and must not reach the file. Pixel (5, 5) comes from
    // source column 205, where red is 40 + 19 = 59, below the blue of 120. Mirrored, it would come
    // from near column 1195 with red about 152, and in gray the two would be equal.
    place(cell.get(), [](sorting_view_cell &r) {
        r.values.rotateDegree = 10;
        r.values.flipHor = true;
        r.values.gray = true;
        r.mark.text = QStringLiteral("VEXILO 水印");
        r.mark.fontFamily = QStringLiteral("DejaVu Sans");
        r.mark.color = QColor(0, 0, 255, 100);
    });
    grabbed(cell.get());
    const QString saved = QDir(m_dir->path()).filePath("saved.jpg");
    QVERIFY(cell->saveView(saved));

    // Reference: the cut by Qt, the text at twice the on-screen size (1000 cut pixels on a 500 pixel cell).
    QImage reference = QImage(pic).copy(QRect(200, 100, 1000, 800)).convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&reference);
        p.setPen(QColor(0, 0, 255, 100));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        p.setFont(font);
        // Turning about the middle of the cut needs the origin there first, so the text rectangle
        // starts at minus half the size.
        p.translate(500, 400);
        p.rotate(-30);
        p.drawText(QRect(-500, -400, 1000, 800), Qt::AlignCenter, cell->watermark().text);
    }
    const QString referencePath = QDir(m_dir->path()).filePath("reference.jpg");
    // The reference goes through the same JPEG encoding, so the two decoded files can be compared
    // for equality.
    QVERIFY(reference.save(referencePath, "JPG"));
    const QImage a(saved), b(referencePath);
    QCOMPARE(a.size(), QSize(1000, 800));
    QCOMPARE(a, b);
    // Unturned, unmirrored, in colour.
    QVERIFY(qBlue(a.pixel(5, 5)) > qRed(a.pixel(5, 5)));
}

void tst_myLabelSplite::saveViewOfACellNeverShown()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 800, 600);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(0, 0, 800, 600), QSize());
    // A watermark is scaled by the ratio of cut to view width, so a cell without a layout still
    // needs a width. The share 3.4 / 10.2 is a third, which makes the nominal page 1200 wide.
    place(cell.get(), [](sorting_view_cell &r) { r.mark.text = QStringLiteral("W"); });
    QCOMPARE(cell->viewWidth(), 400);   // its share (3.4 of 10.2) of the nominal page width
    QVERIFY(cell->saveView(QDir(m_dir->path()).filePath("v.jpg")));
}

void tst_myLabelSplite::saveViewFailures()
{
    auto missing = makeCell(QStringLiteral("正面"), QDir(m_dir->path()).filePath("none.png"), QRectF(0, 0, 10, 10),
                            QSize(100, 100));
    QVERIFY(!missing->saveView(QDir(m_dir->path()).filePath("v.jpg")));
    // A failed save must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath("v.jpg")));

    const QString pic = writePicture(m_dir->path(), "p.png", 80, 60);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(0, 0, 80, 60), QSize(100, 100));
    QVERIFY(!cell->saveView(QDir(m_dir->path()).filePath("no/such/dir/v.jpg")));
}

void tst_myLabelSplite::jpegCellIsPaintedFromAReducedDecode()
{
    // A 1600 pixel wide JPEG on a 300 pixel cell is read at a quarter of its size; the view matches the one
    // rendered from the whole picture, and the cell's measures stay in whole-picture pixels.
    const QString png = writePicture(m_dir->path(), "p.png", 1600, 1200);
    const QString pic = QDir(m_dir->path()).filePath("p.jpg");
    QVERIFY(QImage(png).save(pic, "JPG", 95));
    auto cell = makeCell(QStringLiteral("上颌牙列"), pic, QRectF(200, 100, 1200, 900), QSize(302, 300));
    place(cell.get(), [](sorting_view_cell &r) {
        // Cleared so that painting has to find the size itself. It must record the size of the
        // whole file, 1600 x 1200, not that of the reduced decode, 400 x 300.
        r.anchors.pictureSize = QSize();
        r.values.rotateDegree = 5;
    });
    const QImage shot = grabbed(cell.get());
    QCOMPARE(anchorsOf(cell.get()).pictureSize, QSize(1600, 1200));
    QCOMPARE(cell->m_viewScale, 300.0 / 1200);
    QCOMPARE(cellPictureCache::pendingPrefetches(), 1);   // the whole picture is left for idle time

    const QImage reference = renderCellGeometry(QImage(pic), cell->adjustments(), 300).convertToFormat(
        QImage::Format_RGB32);
    // The view pixmap has no frame, so here it is compared with the reference without the one
    // pixel offset.
    const QImage view = cell->m_viewPixmap->toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(view.size(), reference.size());
    qint64 diff = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            const QRgb a = view.pixel(x, y), b = reference.pixel(x, y);
            diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    // The mean difference per colour channel. A reduced decode followed by scaling is close to the
    // full rendering but not identical, so up to 3 of 255 levels are allowed.
    const double mean = double(diff) / (3.0 * view.width() * view.height());
    QVERIFY2(mean < 3.0, qPrintable(QString::number(mean)));
    QCOMPARE(shot.size(), QSize(302, 300));

    // The whole picture follows in idle time, for the save.
    QTRY_COMPARE_WITH_TIMEOUT(cellPictureCache::pendingPrefetches(), 0, kWaitMs);
    QCOMPARE(cellPictureCache::decodedPicture(pic), QImage(pic));
}

void tst_myLabelSplite::saveViewColdAndAfterIdleDecodeAgree_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no watermark") << QString();
    QTest::newRow("watermark") << QStringLiteral("VEXILO");
}

void tst_myLabelSplite::saveViewColdAndAfterIdleDecodeAgree()
{
    // The view saved from the rectangle read off the file and the one saved from the whole decoded picture are
    // the same file.
    QFETCH(QString, text);
    const QString png = writePicture(m_dir->path(), "p.png", 1200, 900);
    const QString pic = QDir(m_dir->path()).filePath("p.jpg");
    QVERIFY(QImage(png).save(pic, "JPG", 92));
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100.5, 50.2, 700.7, 600.9), QSize(302, 300));
    place(cell.get(), [&text](sorting_view_cell &r) {
        r.mark.text = text;
        r.mark.fontFamily = QStringLiteral("DejaVu Sans");
    });
    const QString cold = QDir(m_dir->path()).filePath("cold.jpg");
    // Nothing has asked the cache for this picture yet, so this save starts without a whole
    // decode.
    QVERIFY(cell->saveView(cold));
    // Brings the whole picture into the cache, so the second save works from it.
    QVERIFY(!cellPictureCache::picture(pic).isNull());
    const QString warm = QDir(m_dir->path()).filePath("warm.jpg");
    QVERIFY(cell->saveView(warm));
    QFile a(cold), b(warm);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compared byte by byte, which covers the encoding settings as well as the pixels.
    QCOMPARE(a.readAll(), b.readAll());
    // The cut by Qt, encoded alike, when nothing is drawn on it.
    if (text.isEmpty()) {
        const QString reference = QDir(m_dir->path()).filePath("reference.jpg");
        QVERIFY(QImage(pic).copy(QRect(100, 50, 700, 600)).save(reference, "JPG"));
        QCOMPARE(QImage(warm), QImage(reference));
    }
}

void tst_myLabelSplite::renderedPixmapBeforeAndAfterPainting()
{
    const QString pic = writePicture(m_dir->path(), "p.png", 1000, 800);
    auto cell = makeCell(QStringLiteral("正面"), pic, QRectF(100, 100, 600, 400), QSize());
    place(cell.get(), [](sorting_view_cell &r) {
        r.values.flipVer = true;
        r.values.brightness = 15;
    });
    // Before the first paint there is no view to reuse, so the rectangle is rendered at its own
    // size of 600 x 400.
    const QPixmap full = cell->renderedPixmap();
    QCOMPARE(full.size(), QSize(600, 400));
    QCOMPARE(full.toImage().convertToFormat(QImage::Format_RGB32),
             renderCellView(QImage(pic), cell->adjustments()).convertToFormat(QImage::Format_RGB32));
    cell->resize(302, 202);
    cell->show();
    grabbed(cell.get());
    // Once painted, the cell hands out its view, 302 less the frame on both sides.
    QCOMPARE(cell->renderedPixmap().width(), 300);

    // A tone step not yet painted shows in the slide view; a turn not yet painted gives a fresh full view.
    cellAdjustments adjust = cell->adjustments();
    adjust.brightness = 60;
    cell->setAdjustments(adjust);
    QCOMPARE(cell->renderedPixmap().toImage().convertToFormat(QImage::Format_RGB32),
             renderCellView(QImage(pic), cell->adjustments(), 300).convertToFormat(QImage::Format_RGB32));
    adjust.rotateDegree = 5;
    cell->setAdjustments(adjust);
    // The turn changes the geometry, so the painted view is of no use any more and the width goes
    // back to the full 600. A tone step alone could still be applied to the 300 pixel view.
    QCOMPARE(cell->renderedPixmap().width(), 600);
}

void tst_myLabelSplite::straightenWritesTheTurnedPhoto()
{
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(200, 180, 170));
    const QString path = QDir(m_dir->path()).filePath("1.jpg");
    QVERIFY(photo.save(path, "JPG"));
    auto cell = makeCell(QStringLiteral("正面微笑"), QString(), QRectF(), QSize());
    align_file_info info;
    info.time_dir = m_dir->path();
    info.file_path = path;
    info.class_name = QStringLiteral("正面微笑");
    // Eight points as x, y pairs, sixteen numbers in all. Point 2 is (400, 210) and the others are
    // (300, 200), which gives a slightly sloping line.
    for (int k = 0; k < 8; ++k) {
        info.predict_pts.push_back(k == 2 ? 400 : 300);
        info.predict_pts.push_back(k == 2 ? 210 : 200);
    }
    // The photograph's class equals the cell's view, so the cell takes over reference points from
    // it for the turn.
    cell->placePhoto(info);
    cell->straighten();
    QCOMPARE(cell->m_straightPath, joinPath(m_dir->path(), QStringLiteral("正面微笑_rot.jpg")));
    const QImage out(QDir(m_dir->path()).filePath(QStringLiteral("正面微笑_rot.jpg")));
    QVERIFY(!out.isNull());
    // The expected geometry is computed from the cell's own reference points. The picture has one
    // colour, so only the size and the points are compared.
    const auto r = straightenGeometry::straighten(photo, QStringLiteral("正面微笑"), cell->m_refPoints);
    QCOMPARE(out.size(), r.crop.size());
    QCOMPARE(cell->m_alignedPoints[0], r.aligned[0]);
    QCOMPARE(cell->m_alignedPoints[1], r.aligned[1]);
    QCOMPARE(cell->m_alignedPoints[2], QPointF());
}

void tst_myLabelSplite::failedStraightenWriteKeepsThePreviousState()
{
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString path = QDir(m_dir->path()).filePath("1.jpg");
    QVERIFY(photo.save(path, "JPG"));
    auto cell = makeCell(QStringLiteral("正面"), QString(), QRectF(), QSize());
    cell->m_photoPath = path;
    // The directory does not exist, so the write fails after the photograph has been read. The
    // values set below are markers that show whether anything was overwritten.
    cell->m_timePointDir = QDir(m_dir->path()).filePath("missing");
    cell->m_refPoints[0] = QPointF(100, 100);
    cell->m_refPoints[2] = QPointF(200, 120);
    cell->m_straightPath = QStringLiteral("before");
    cell->m_alignedPoints[0] = QPointF(7, 7);
    cell->straighten();
    QCOMPARE(cell->m_straightPath, QStringLiteral("before"));
    QCOMPARE(cell->m_alignedPoints[0], QPointF(7, 7));

    // A missing photograph changes nothing either.
    cell->m_timePointDir = m_dir->path();
    cell->m_photoPath = QDir(m_dir->path()).filePath("none.jpg");
    cell->straighten();
    QCOMPARE(cell->m_straightPath, QStringLiteral("before"));
}

void tst_myLabelSplite::savePictureNullImage()
{
    auto cell = makeCell(QStringLiteral("正面"), QString(), QRectF(), QSize());
    cell->m_timePointDir = m_dir->path();
    place(cell.get(), [](sorting_view_cell &r) { r.picturePath = QStringLiteral("kept.jpg"); });
    const std::array<QPointF, 5> draw = {QPointF(1, 2), QPointF(3, 4), QPointF(), QPointF(), QPointF(5, 6)};
    // A null image is refused before the record is touched, so the former path stays.
    QVERIFY(!cell->savePicture(QImage(), QRectF(1, 1, 5, 5), draw));
    QCOMPARE(cell->picturePath(), QStringLiteral("kept.jpg"));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The file is written and the record then takes its path, its size, the rectangle and the draw
    // points together. The last of the five points becomes bottom_draw.
    QVERIFY(cell->savePicture(image, QRectF(2, 3, 20, 10), draw));
    QCOMPARE(cell->picturePath(), joinPath(m_dir->path(), QStringLiteral("正面_full_align.jpg")));
    QCOMPARE(anchorsOf(cell.get()).pictureSize, QSize(30, 20));
    QCOMPARE(cell->values().bbox1, QRectF(2, 3, 20, 10));
    QCOMPARE(cell->values().bottom_draw, QPointF(5, 6));
    // Placing a picture is no edit.
    QVERIFY(!g_session->isModified());
    cell->m_timePointDir = QDir(m_dir->path()).filePath("missing");
    // The write fails, so the record must keep describing the picture that does exist.
    QVERIFY(!cell->savePicture(image, QRectF(0, 0, 9, 9), draw));
    QCOMPARE(cell->picturePath(), joinPath(m_dir->path(), QStringLiteral("正面_full_align.jpg")));
    QCOMPARE(cell->values().bbox1, QRectF(2, 3, 20, 10));
}

void tst_myLabelSplite::placePhotoLinksAndTakesPoints()
{
    auto cell = makeCell(QStringLiteral("侧面"), QString(), QRectF(), QSize());
    cell->m_refPoints[0] = QPointF(9, 9);
    align_file_info info;
    info.time_dir = QStringLiteral("t");
    info.file_path = QStringLiteral("t/image_zoo/1.jpg");
    // Another class than the cell's view, and no predicted points: the photograph is linked in
    // both directions, but the reference points the cell had must stay.
    info.class_name = QStringLiteral("其他");
    cell->placePhoto(info);
    QCOMPARE(info.cell, cell.get());
    QCOMPARE(cell->m_photoPath, info.file_path);
    QCOMPARE(cell->m_refPoints[0], QPointF(9, 9));
}

void tst_myLabelSplite::fontSlots_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("alpha");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("textAlpha");
    // The alpha texts are padded with a space to the width of 100%, so reading them has to skip
    // it. Text without a number reads as 0.
    QTest::newRow("entries") << "36" << " 60%" << 36 << 60;
    QTest::newRow("100 and 10") << "24" << "100%" << 24 << 100;
    QTest::newRow("10") << "24" << " 10%" << 24 << 10;
    QTest::newRow("no numbers") << "big" << "half" << 0 << 0;
}

void tst_myLabelSplite::fontSlots()
{
    QFETCH(QString, size);
    QFETCH(QString, alpha);
    QFETCH(int, fontSize);
    QFETCH(int, textAlpha);
    auto text = newCell(QString(), myLabelSplite::TextCell);
    myLabelSplite &cell = *text;
    QVERIFY(cell.m_textEdit);
    QCOMPARE(cell.markText().fontDegree, 0);
    cell.slot_text_font_type(QStringLiteral("DejaVu Serif"));
    cell.slot_text_font_size(size);
    cell.slot_text_font_alpha(alpha);
    // The mark is the group's, held by the session; the edit marks the sorting unsaved.
    QCOMPARE(g_session->heldPage(cell.group())->mark.fontSize, fontSize);
    QCOMPARE(cell.markText().alphaPercent, textAlpha);
    QCOMPARE(cell.markText().fontFamily, QStringLiteral("DejaVu Serif"));
    // Unlike values set with place, a change through these slots is the user's edit.
    QVERIFY(g_session->isModified());
    QCOMPARE(cell.m_textEdit->m_pixelSize, fontSize);
    cell.m_textEdit->setPlainText(QStringLiteral("2019-01-22"));
    QCOMPARE(cell.markText().textIn, QStringLiteral("2019-01-22"));
    const QTextCharFormat format = cell.m_textEdit->textCursor().charFormat();
    // The row without numbers stores size 0, but a font needs a positive pixel size, so the text
    // itself must get at least 1.
    QVERIFY(format.font().pixelSize() >= 1);
    // Percent is turned into the range 0 to 255 with integer division: 60 gives 153, and 10 gives
    // 25.
    QCOMPARE(format.foreground().color().alpha(), textAlpha * 255 / 100);
}

void tst_myLabelSplite::textCellFontPanel()
{
    auto text = newCell(QString(), myLabelSplite::TextCell);
    myLabelSplite &cell = *text;
    fontTools *panel = cell.m_fontTools;
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), static_cast<QWidget *>(&cell));
    QVERIFY(panel->isHidden());
    QVERIFY(!panel->m_comboDegree);   // a text cell's text stays level
    // The panel shows the cell's values, and its boxes drive the cell.
    QCOMPARE(fontTools::sizeValue(panel->m_comboSize->currentText()), cell.markText().fontSize);
    QCOMPARE(fontTools::alphaValue(panel->m_comboAlpha->currentText()), cell.markText().alphaPercent);
    // Filling the boxes with the cell's values must not come back as an edit, or opening a page
    // would mark it unsaved.
    QVERIFY(!g_session->isModified());
    // Set through the boxes as a user would, so the connection from panel to cell is tested too.
    panel->m_comboSize->setCurrentText(fontTools::sizeText(30));
    panel->m_comboAlpha->setCurrentText(fontTools::alphaText(80));
    QCOMPARE(cell.markText().fontSize, 30);
    QCOMPARE(cell.markText().alphaPercent, 80);
    QCOMPARE(cell.m_textEdit->m_pixelSize, 30);
    cell.resize(300, 200);
    cell.show();   // a widget never shown gets its resize event when it is shown
    // The panel spans the full width at the bottom edge: 200 - 32 = 168.
    QCOMPARE(panel->geometry(), QRect(0, 168, 300, 32));
    // A photo cell has no panel of its own.
    QVERIFY(!newCell(QStringLiteral("正面"), myLabelSplite::PhotoCell)->m_fontTools);
}

VEXILO_TEST_MAIN(tst_myLabelSplite)
#include "tst_mylabelsplite.moc"
