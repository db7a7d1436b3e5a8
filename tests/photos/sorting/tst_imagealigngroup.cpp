// The group page: template pages by mould type, restored cells, the mark text box, and the composite pictures
// (aligned views and slide images) decoded back and measured.
#include "photos/sorting/widgets/imagealigngroup.h"

#include "../library/photofixture.h"
#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "photos/sorting/alignfile.h"
#include "photos/sorting/aligninfo.h"
#include "patients/loadedpatient.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/alignviewlayout.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/celledits.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/slideimagelayout.h"
#include "shell/filehelpers.h"

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The border keeps the fill colour and the middle half in each direction turns dark green: a 340 x
// 390 picture has its green part from (85, 97) with size 170 x 195. Pixel checks depend on this
// split, so moving the rectangle changes what they sample.
QString writePicture(const QString &path, int w, int h, QColor color = QColor(40, 120, 200))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(w / 4, h / 4, w / 2, h / 2, Qt::darkGreen);
    p.end();
    // JPEG is lossy, so colours read back are only close to those painted; the tests compare them
    // with thresholds instead of exact values.
    image.save(path, "JPG");
    return path;
}

// Decodes the whole picture instead of trusting the header. A file that cannot be read gives a
// null image, whose size 0 x 0 matches none of the expected sizes.
QSize decodedSize(const QString &path)
{
    QImageReader reader(path);
    return reader.read().size();
}

// The session that holds the pages of each test's groups.
sortingSession *g_session = nullptr;

// Places a change of cell's record, as a run or a restored state does.
void place(myLabelSplite *cell, const std::function<void(sorting_view_cell &)> &change)
{
    // The record is addressed by group and view name, not through the widget, so the cell must
    // belong to a group that was built on g_session.
    g_session->placeCell(cell->group(), cell->m_viewName, change);
}

// cell shows picture with the view rectangle rect, as a restored state sets it.
void placePicture(myLabelSplite *cell, const QString &picture, const QRectF &rect)
{
    // Picture and view rectangle change within one placement. The lambda holds references to the
    // arguments, so it must run before this function returns.
    place(cell, [&](sorting_view_cell &r) {
        r.picturePath = picture;
        setCellViewRect(r.values, r.anchors, rect, true);
    });
}

} // namespace

// Qt Test calls each slot here by itself and runs init and cleanup around every data row, so rows
// share no directory, prompter or session. A slot ending in _data supplies the rows for the slot
// of the same name.
class tst_imageAlignGroup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesByMouldType_data();
    void pagesByMouldType();
    void compositeSizes_data();
    void compositeSizes();
    void headImageWithOneView();
    void eyeBarOnlyOnFaceViews();
    void noPictureNoSlide();
    void restoreCellsLastEntryWins();
    void importedPicturesKeepTheirOwnValues();
    void toothTextScaleOfOneRowMoulds_data();
    void toothTextScaleOfOneRowMoulds();
    void storedMarkFormatIsKept();
    void alignedViewsShareCanvasAndCentre();
    void alignedViewsSkipMissingPictures();
    void faceScaleIsCapped();
    void hugeCanvasIsRefused();
    void placeWithoutFilesWritesNothing();

private:
    // Holds every picture a test writes; resetting the pointer deletes the directory with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Collects message boxes in its boxes list, which tests expect to stay empty when composing
    // succeeds.
    std::unique_ptr<RecordingPrompter> m_prompter;
    // Owns the session that g_session points to. It outlives the groups, which are locals of the
    // test functions.
    std::unique_ptr<sortingSession> m_session;
};

void tst_imageAlignGroup::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_prompter.reset(new RecordingPrompter);
    // Empties the shared picture cache, so that nothing loaded by an earlier test can stand in for
    // a picture of this one.
    cellPictureCache::forget();
    m_session.reset(new sortingSession);
    // Must follow each reset of m_session, because the reset destroys the session the pointer
    // named before.
    g_session = m_session.get();
}

// The session is not released here. It stays until the next init replaces it or the test object
// goes, so g_session remains valid in between.
void tst_imageAlignGroup::cleanup()
{
    m_prompter.reset();
    m_dir.reset();
}

void tst_imageAlignGroup::pagesByMouldType_data()
{
    QTest::addColumn<int>("mouldType");
    QTest::addColumn<int>("pages");
    QTest::newRow("nine-grid") << 0 << 3;
    QTest::newRow("cross") << 3 << 1;
    QTest::newRow("face x 2") << 5 << 1;
    QTest::newRow("arch x 2") << 11 << 1;
}

void tst_imageAlignGroup::pagesByMouldType()
{
    QFETCH(int, mouldType);
    QFETCH(int, pages);
    // The group and the session both refer to this record by address, so it is declared before the
    // group and destroyed after it.
    align_group_info record;
    record.mould_type = mouldType;
    record.time_name = QStringLiteral("2019-01-22");
    record.time_suffix = QStringLiteral("01");
    imageAlignGroup group(*g_session, &record);
    QCOMPARE(group.m_pageStack.count(), pages);
    // Only the nine-grid, mould type 0, has a mark text box; for the other types the pointer stays
    // null.
    QCOMPARE(group.m_markCell != nullptr, mouldType == 0);
    // The session holds one record per photo cell, and the mark text box's text.
    const sorting_page_cells *held = g_session->heldPage(&record);
    QVERIFY(held);
    // One record per cell, no more and no fewer, so that an index into m_cells can also serve for
    // the page held by the session.
    QCOMPARE(held->cells.size(), group.m_cells.size());
    QCOMPARE(held->hasMark, group.m_markCell != nullptr);
    if (group.m_markCell) {
        // An empty stored mark text shows the date of the time point, in the default font.
        QCOMPARE(group.m_markCell->markText().textIn, QStringLiteral("2019-01-22"));
        // The text must have reached the visible editor too, not only the values kept for the
        // mark.
        QCOMPARE(group.m_markCell->m_textEdit->toPlainText(), QStringLiteral("2019-01-22"));
        QCOMPARE(held->mark.fontFamily, sortingSession::defaultMarkText().fontFamily);
    }
}

void tst_imageAlignGroup::compositeSizes_data()
{
    // An empty QSize means that no picture of that kind may be written. Views are 2000 wide with
    // gaps of 20: three give 3 * 2000 + 2 * 20 = 6040, two give 4020. A face view is 2000 * 390 /
    // 340 = 2294 high.
    QTest::addColumn<int>("mouldType");
    QTest::addColumn<QSize>("head");
    QTest::addColumn<QSize>("tooth");
    QTest::newRow("0 nine-grid") << 0 << QSize(6040, 2294) << QSize(6040, 2549);
    QTest::newRow("3 cross") << 3 << QSize() << QSize(6040, 3981);
    QTest::newRow("7 occlusion x 1") << 7 << QSize() << QSize(2000, 1117);
    QTest::newRow("9 occlusion x 3") << 9 << QSize() << QSize(6040, 1117);
    QTest::newRow("10 arch x 1") << 10 << QSize() << QSize(2000, 1411);
    QTest::newRow("11 arch x 2") << 11 << QSize() << QSize(4020, 1411);
    QTest::newRow("5 face x 2") << 5 << QSize(4020, 2294) << QSize();
}

void tst_imageAlignGroup::compositeSizes()
{
    QFETCH(int, mouldType);
    QFETCH(QSize, head);
    QFETCH(QSize, tooth);
    align_group_info record;
    record.mould_type = mouldType;
    record.time_name = QStringLiteral("2019-01-22");
    imageAlignGroup group(*g_session, &record);
    const QString pic = writePicture(m_dir->filePath(QStringLiteral("v.jpg")), 340, 390);
    // Every cell shows the whole picture, so no slide is left out for want of one.
    for (myLabelSplite *cell : group.m_cells)
        placePicture(cell, pic, QRectF(0, 0, 340, 390));
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    page->makeSlideImages(m_dir->path(), QStringLiteral("2019-01-22"));
    // The path members tell which slides were made: each must be empty exactly when the row
    // expects no size for it.
    QCOMPARE(page->m_headImagePath.isEmpty(), head.isEmpty());
    QCOMPARE(page->m_toothImagePath.isEmpty(), tooth.isEmpty());
    if (!head.isEmpty())
        QCOMPARE(decodedSize(page->m_headImagePath), head);
    if (!tooth.isEmpty()) {
        QCOMPARE(decodedSize(page->m_toothImagePath), tooth);
        // The occlusion-only templates start their views at the top edge.
        const QImage image(page->m_toothImagePath);
        if (mouldType >= 7 && mouldType <= 9)
            QVERIFY(qBlue(image.pixel(1000, 5)) > 150);
    }
    // Composing the slides must not have asked or told the user anything.
    QVERIFY(m_prompter->boxes.empty());
}

void tst_imageAlignGroup::headImageWithOneView()
{
    align_group_info record;
    imageAlignGroup group(*g_session, &record);
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    // Slot 1 is the middle face, so both neighbours stay without a picture and their places can be
    // checked for white.
    myLabelSplite *smile = group.m_slotCells[1];
    QCOMPARE(smile->m_viewName, QStringLiteral("正面微笑"));
    placePicture(smile, writePicture(m_dir->filePath(QStringLiteral("s.jpg")), 340, 390), QRectF(0, 0, 340, 390));
    const QString path = page->makeHeadImage(m_dir->filePath(QStringLiteral("h.jpg")));
    QCOMPARE(path, m_dir->filePath(QStringLiteral("h.jpg")));
    const QImage image(path);
    // The canvas keeps its full three-view width although only one view is filled.
    QCOMPARE(image.size(), QSize(6040, 2294));
    // The first view covers x 0 to 2000 and the third starts at 4040, so x 1000 and x 5000 fall in
    // the empty places. The limit 245 instead of 255 leaves room for JPEG noise.
    QVERIFY(qGray(image.pixel(1000, 1000)) > 245);   // white where 正面 would be
    QVERIFY(qBlue(image.pixel(2100, 100)) > 150);    // the view at 2020
    QVERIFY(qGray(image.pixel(5000, 1000)) > 245);
}

void tst_imageAlignGroup::eyeBarOnlyOnFaceViews()
{
    // The eye bar of the third face lies at 4050 and spares 10 pixels at each side of that view.
    QCOMPARE(slideImageLayout::eyeBar(4040, 340, 100), QRect(4050, int(2000.0 / 340 * 100 - 125), 1980, 250));
    // A cell width of zero or below yields an empty bar, where the scale 2000 / width would have
    // no meaning.
    QVERIFY(slideImageLayout::eyeBar(0, 0, 100).isEmpty());
    QVERIFY(slideImageLayout::eyeBar(0, -5, 100).isEmpty());
    QVERIFY(slideImageLayout::showsEyeBar(QStringLiteral("侧面")));
    QVERIFY(!slideImageLayout::showsEyeBar(QStringLiteral("面相1")));

    // A custom face template never shows the bar on screen, so its slide has none either.
    for (int mouldType : {0, 4}) {
        align_group_info record;
        record.mould_type = mouldType;
        imageAlignGroup group(*g_session, &record);
        auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
        myLabelSplite *cell = page->m_faceCells.front();
        // The eye line is switched on for both templates, so a bar missing from the custom one is
        // due to the template and not to the cell's state.
        place(cell, [](sorting_view_cell &r) {
            r.values.left_draw = QPointF(100, 100);
            r.values.eyeLine = true;
        });
        placePicture(cell, writePicture(m_dir->filePath(QStringLiteral("w.jpg")), 340, 390, Qt::white),
                     QRectF(0, 0, 340, 390));
        const QImage image(page->makeHeadImage(m_dir->filePath(QStringLiteral("e.jpg"))));
        QVERIFY(!image.isNull());
        // The sample point is the middle of the view at eye height, y 588, inside the bar's 463 to
        // 713.
        const int x = slideImageLayout::headViewX(cell->m_viewName, 0) + 1000;
        const int y = int(2000.0 / 340 * 100);
        // Without a bar this point shows the picture's dark green centre, whose gray value is 64.
        // With a bar it is near 160, so a tolerance of 12 separates the two cases clearly.
        const bool bar = qAbs(qGray(image.pixel(x, y)) - 160) < 12;
        QCOMPARE(bar, mouldType == 0);
    }
}

void tst_imageAlignGroup::noPictureNoSlide()
{
    // A nine-grid whose arches and occlusions lack pictures writes no teeth image, even with mark text.
    align_group_info record;
    record.mark_text_in = QStringLiteral("text");
    imageAlignGroup group(*g_session, &record);
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    page->makeSlideImages(m_dir->path(), QStringLiteral("2019-01-22"));
    QVERIFY(page->m_headImagePath.isEmpty());
    QVERIFY(page->m_toothImagePath.isEmpty());
    // The directory is checked as well as the paths, so a file written and then dropped from the
    // page would also be noticed.
    QVERIFY(listImageFileNames(m_dir->path()).isEmpty());
}

void tst_imageAlignGroup::restoreCellsLastEntryWins()
{
    align_group_info record;
    record.time_name = QStringLiteral("2019-01-22");
    // Two entries name the same view and differ in file name, picture and rectangle; the values
    // found in the cell afterwards show which entry was used.
    for (int i = 0; i < 2; ++i) {
        align_cell_info c;
        c.dir_name = QStringLiteral("2019-01-22");
        c.file_name = QStringLiteral("%1.jpg").arg(i);
        c.class_name = QStringLiteral("正面微笑");
        c.image_path = QStringLiteral("/pic%1.jpg").arg(i);
        c.bbox = QRectF(i, 2, 30, 40);
        // Restoring truncates toward zero: -12.7 becomes -12, not -13.
        c.rotateDegree = -12.7;
        // The alpha of a stored label colour is read as a percentage: 60 becomes 255 * 60 / 100 =
        // 153 in the cell.
        c.label_text_color = QColor(10, 20, 30, 60);
        c.label_text_in = QStringLiteral("mark");
        record.cell_list.push_back(c);
    }
    align_cell_info high = record.cell_list.back();
    high.class_name = QStringLiteral("侧面");
    high.file_name = QStringLiteral("2.jpg");
    high.label_text_color = QColor(1, 2, 3, 250);   // no percentage: clamped to 100
    record.cell_list.push_back(high);
    align_file_info f;
    // The path is library, dir_name, image_zoo and file_name of the second entry. That match is
    // what ties this photograph to the cell.
    f.file_path = joinPath3(joinPath(m_dir->path(), QStringLiteral("2019-01-22")), QStringLiteral("image_zoo"),
                            QStringLiteral("1.jpg"));
    record.file_list.push_back(f);
    align_file_info other;
    // Matches no entry, so it must end without a cell: a null pointer in the record and -1 in the
    // session.
    other.file_path = QStringLiteral("elsewhere.jpg");
    record.file_list.push_back(other);
    imageAlignGroup group(*g_session, &record);
    group.restoreCells(m_dir->path(), &record);
    myLabelSplite *smile = group.m_slotCells[1];
    // This path does not lie in the test's directory: restoring takes it over from the entry as it
    // stands.
    QCOMPARE(smile->picturePath(), QStringLiteral("/pic1.jpg"));
    QCOMPARE(smile->values().bbox1, QRectF(1, 2, 30, 40));
    QCOMPARE(smile->record().anchors.initialRect, QRectF(1, 2, 30, 40));
    QCOMPARE(smile->values().rotateDegree, -12);
    QCOMPARE(smile->watermark().color.alpha(), 153);
    QCOMPARE(smile->m_photoPath, f.file_path);
    QCOMPARE(group.m_slotCells[2]->watermark().color.alpha(), 255);
    QCOMPARE(record.file_list[0].cell, smile);
    QVERIFY(record.file_list[1].cell == nullptr);
    // The session links the photograph to the cell showing it; restoring is no edit.
    QCOMPARE(g_session->heldPage(&record)->fileCells[0], int(std::find(group.m_cells.begin(), group.m_cells.end(), smile)
                                                                    - group.m_cells.begin()));
    QCOMPARE(g_session->heldPage(&record)->fileCells[1], -1);
    QVERIFY(!g_session->isModified());
}

void tst_imageAlignGroup::storedMarkFormatIsKept()
{
    align_group_info record;
    record.time_name = QStringLiteral("2019-01-22");
    record.mark_text_in = QStringLiteral("复诊");
    record.mark_font_family = QStringLiteral("宋体");
    record.mark_font_size = 40;
    record.mark_font_degree = 0;
    // The number 180 is taken as a percentage and clamped to 100, so the restored colour has alpha
    // 255.
    record.mark_text_color = QColor(0, 0, 255, 180);   // alpha above 100 percent
    imageAlignGroup group(*g_session, &record);
    // Building the group must not overwrite a stored font with the default one; this is checked
    // before restoreCells runs.
    QCOMPARE(record.mark_font_family, QStringLiteral("宋体"));
    group.restoreCells(m_dir->path(), &record);
    const align_text_values mark = group.m_markCell->markText();
    QCOMPARE(mark.textIn, QStringLiteral("复诊"));
    QCOMPARE(mark.fontFamily, QStringLiteral("宋体"));
    QCOMPARE(mark.fontSize, 40);
    QCOMPARE(mark.alphaPercent, 100);
    QCOMPARE(mark.textColor, QColor(0, 0, 255, 255));
    QCOMPARE(group.m_markCell->m_textEdit->toPlainText(), QStringLiteral("复诊"));
}

void tst_imageAlignGroup::alignedViewsShareCanvasAndCentre()
{
    align_group_info record;
    record.time_name = QStringLiteral("2019-01-22");
    imageAlignGroup group(*g_session, &record);
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    const QString dir = m_dir->path();
    // Three different sizes, so that a common canvas can only come from the alignment. The array
    // is indexed by face cell, so the page may have at most three of them.
    const QSize sizes[] = {{400, 500}, {360, 480}, {420, 440}};
    for (size_t i = 0; i < page->m_faceCells.size(); ++i) {
        myLabelSplite *cell = page->m_faceCells[i];
        cell->m_timePointDir = dir;
        cell->m_straightPath = writePicture(joinPath(dir, QStringLiteral("s%1.jpg").arg(i)), sizes[i].width(),
                                            sizes[i].height());
        const double w = sizes[i].width(), h = sizes[i].height();
        // Points are fractions of each picture. The distance from the fourth to the fifth point
        // shrinks from 300 to 278.4 to 246.4, so the views need different scales: 300 / 278.4 is
        // about 1.08, while 300 / 246.4 is about 1.22 and meets the cap of 1.09.
        cell->m_alignedPoints = {QPointF(w * 0.3, h * 0.4), QPointF(w * 0.7, h * 0.4), QPointF(),
                                 QPointF(w * 0.5, h * (0.2 + 0.02 * i)), QPointF(w * 0.5, h * 0.8)};
    }
    QVERIFY(page->alignFaceViews());
    QSize canvas;
    QSize crop;
    for (myLabelSplite *cell : page->m_faceCells) {
        QCOMPARE(cell->picturePath(), joinPath(dir, cell->m_viewName + QStringLiteral("_full_align.jpg")));
        const QSize size = decodedSize(cell->picturePath());
        const QRectF box = cell->values().bbox1;
        // The first cell sets the canvas and crop that the remaining cells are compared with.
        if (canvas.isEmpty()) {
            canvas = size;
            crop = box.size().toSize();
        }
        QCOMPARE(size, canvas);
        QCOMPARE(box.size().toSize(), crop);
        // The crop may not reach beyond the canvas, or the view would show an area without
        // picture.
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(canvas)).contains(box));
        // The crop has the view's shape and is centred on the canvas.
        QVERIFY(qAbs(box.height() / box.width() - 3.9 / 3.4) < 0.02);
        // Only the horizontal centre is checked, with one pixel allowed for rounding.
        QVERIFY(qAbs(box.center().x() - canvas.width() / 2.0) <= 1.0);
        // The anchors must move along with the new picture: the initial rectangle equals the crop,
        // and the picture size is that of the aligned canvas, not of the source.
        QCOMPARE(cell->record().anchors.initialRect, box);
        QCOMPARE(cell->record().anchors.pictureSize, canvas);
    }
    QVERIFY(m_prompter->boxes.empty());
}

void tst_imageAlignGroup::alignedViewsSkipMissingPictures()
{
    align_group_info record;
    imageAlignGroup group(*g_session, &record);
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    for (myLabelSplite *cell : page->m_archCells) {
        cell->m_timePointDir = m_dir->path();
        cell->m_straightPath = m_dir->filePath(QStringLiteral("missing.jpg"));
        // A path set beforehand tells a record left alone from one that was cleared or replaced.
        place(cell, [](sorting_view_cell &r) { r.picturePath = QStringLiteral("kept.jpg"); });
    }
    // Missing pictures do not count as a failure: the call returns true, keeps the paths and
    // writes no file.
    QVERIFY(page->alignArchViews());
    for (myLabelSplite *cell : page->m_archCells)
        QCOMPARE(cell->picturePath(), QStringLiteral("kept.jpg"));
    QVERIFY(listImageFileNames(m_dir->path()).isEmpty());
}

void tst_imageAlignGroup::faceScaleIsCapped()
{
    std::vector<align_view_input> views(3);
    // Each number is the vertical distance between the fourth and fifth point of a view, the
    // measure from which face views are scaled.
    const double measures[] = {200, 100, 0};
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].viewName = QStringLiteral("v%1").arg(i);
        views[i].pictureSize = QSize(400, 500);
        views[i].aligned = {QPointF(100, 150), QPointF(300, 150), QPointF(), QPointF(200, 100),
                            QPointF(200, 100 + measures[i])};
    }
    const alignViewLayout layout = alignViewLayout::compute(alignViewLayout::Faces, views);
    QVERIFY(layout.ok);
    // The view with the largest measure is the reference and keeps scale 1.
    QCOMPARE(layout.views[0].scale, 1.0);
    QCOMPARE(layout.views[1].scale, 1.09);   // half the largest measure: 1.09, not 2
    QCOMPARE(layout.views[2].scale, 1.0);    // measure 0 keeps its size
    // Points far outside the picture are clamped onto it, so the canvas stays bounded.
    views[0].aligned[0] = QPointF(-1e9, 1e12);
    const alignViewLayout clamped = alignViewLayout::compute(alignViewLayout::Faces, views);
    QVERIFY(clamped.ok);
    // The bound is twice a 400 x 500 picture enlarged by 1.1, just above the cap of 1.09. The
    // factor 2 leaves room for views shifted against each other.
    QVERIFY(clamped.size.width() <= 2 * 440 && clamped.size.height() <= 2 * 550);
}

void tst_imageAlignGroup::hugeCanvasIsRefused()
{
    std::vector<align_view_input> views(1);
    // One view of 15000 x 15000 already needs 225 million pixels, so the refusal does not depend
    // on combining several views.
    views[0].pictureSize = QSize(15000, 15000);
    views[0].aligned = {QPointF(0, 0), QPointF(0, 0), QPointF(), QPointF(0, 0), QPointF(0, 0)};
    const alignViewLayout layout = alignViewLayout::compute(alignViewLayout::Arches, views);
    QVERIFY(!layout.ok);
    QVERIFY(!layout.error.isEmpty());
    // An empty list of views is accepted as input and gives an empty canvas.
    QVERIFY(alignViewLayout::compute(alignViewLayout::Arches, {}).size.isEmpty());
}

void tst_imageAlignGroup::placeWithoutFilesWritesNothing()
{
    align_group_info record;
    record.time_name = QStringLiteral("2019-01-22");
    imageAlignGroup group(*g_session, &record);
    // The record lists no photographs, so there is nothing to place: no file may appear and the
    // cells must stay without a picture.
    group.placeClassifiedPhotos();
    QVERIFY(listImageFileNames(m_dir->path()).isEmpty());
    for (myLabelSplite *cell : group.m_cells)
        QVERIFY(cell->picturePath().isEmpty());
}

namespace {

// The values of a cell as the state file keeps them.
align_cell_values valuesOf(const myLabelSplite *c)
{
    // Returned by value, so the result stays as it was when the cell changes later or its group is
    // destroyed.
    return c->values();
}

// Bounding box of the strongly red pixels inside rect.
QRect redBox(const QImage &image, const QRect &rect)
{
    // Starts as a null rectangle and grows by each matching pixel, so it stays empty when none is
    // found. Both edges of rect are included, and rect must lie inside the image.
    QRect box;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

void tst_imageAlignGroup::importedPicturesKeepTheirOwnValues()
{
    // A custom "面相 x 2" group with a picture imported into each cell: their entries name no photograph.
    PhotoFixture::setFileKeys();
    const QString lib = m_dir->path();
    // The folder is named after time_name and time_suffix. Reading back gets only the library and
    // these two values, so the names must agree.
    const QString folder = joinPath(lib, QStringLiteral("2019-01-22-00"));
    QVERIFY(makePath(folder));
    loadedPatient patient;
    // This test works on a session of its own, shared by the control and both groups; g_session is
    // not involved, so cells are placed through session directly.
    sortingSession session;
    imageAlignCtrl ctrl(patient, session);
    align_group_info record;
    record.mould_type = 5;
    record.time_name = QStringLiteral("2019-01-22");
    record.time_suffix = QStringLiteral("00");
    auto group = std::make_unique<imageAlignGroup>(session, &record);
    record.group_widget = group.get();
    QCOMPARE(int(group->m_cells.size()), 2);
    for (int i = 0; i < 2; ++i) {
        myLabelSplite *cell = group->m_cells[size_t(i)];
        const QString view = cell->m_viewName;
        QCOMPARE(view, QStringLiteral("面相%1").arg(i + 1));
        // The file name follows the pattern view name plus _full_align.jpg, the same path the
        // reloaded cell is expected to show.
        const QString picture = writePicture(joinPath(folder, view + QStringLiteral("_full_align.jpg")), 340, 390);
        session.placeCell(&record, view, [&](sorting_view_cell &r) {
            r.picturePath = picture;
            align_cell_values &v = r.values;
            v.left_draw = QPointF(5 + i, 7);
            // The cells get (10, 20, 300, 200) and (11, 22, 250, 230). The other values differ as
            // well, so swapped or shared values cannot go unnoticed.
            setCellViewRect(v, r.anchors, QRectF(10 + i, 20 + 2 * i, 300 - 50 * i, 200 + 30 * i), true);
            v.brightness = i == 0 ? -40 : 25;
            v.contrast = i == 0 ? 60 : 150;
            v.rotateDegree = i == 0 ? -15 : 33;
            v.flipHor = i == 0;
            v.flipVer = i == 1;
            v.gray = i == 1;
        });
        align_file_info entry;
        entry.time_dir = folder;
        entry.class_name = view;
        entry.src_file_name = QStringLiteral("IMG_%1.JPG").arg(i);
        entry.cell = cell;
        record.file_list.push_back(entry);
        // Links the entry just added, so it must come after push_back; before it, size() - 1 would
        // name the wrong entry.
        session.linkFile(&record, record.file_list.size() - 1, view);
    }
    const align_cell_values first = valuesOf(group->m_cells[0]);
    const align_cell_values second = valuesOf(group->m_cells[1]);
    // Without a difference between the two cells, the comparisons after reloading could not show a
    // mix-up.
    QVERIFY(!(first == second));
    QVERIFY(ctrl.writeAlignFile(folder, &record));
    QJsonObject written;
    QVERIFY(readAlignJson(alignFilePath(folder), written));

    // Reloaded: each entry belongs to the cell of its own view and keeps that cell's values.
    align_group_info back;
    // Only the time point is filled in; the mould type and the file list have to come from the
    // state file.
    back.time_name = record.time_name;
    back.time_suffix = record.time_suffix;
    QVERIFY(ctrl.readAlignFile(lib, &back));
    QCOMPARE(back.mould_type, 5);
    // The group is built after reading, because the mould type just read decides which cells it
    // has.
    auto page = std::make_unique<imageAlignGroup>(session, &back);
    back.group_widget = page.get();
    page->restoreCells(lib, &back);
    QCOMPARE(int(back.file_list.size()), 2);
    for (int i = 0; i < 2; ++i) {
        myLabelSplite *cell = page->m_cells[size_t(i)];
        QCOMPARE(back.file_list[size_t(i)].cell, cell);
        QCOMPARE(cell->picturePath(), joinPath(folder, cell->m_viewName + QStringLiteral("_full_align.jpg")));
    }
    QVERIFY(valuesOf(page->m_cells[0]) == first);
    QVERIFY(valuesOf(page->m_cells[1]) == second);

    // Saved again: the same state.
    QVERIFY(ctrl.writeAlignFile(folder, &back));
    QJsonObject again;
    QVERIFY(readAlignJson(alignFilePath(folder), again));
    // Only res_list is compared, so other parts of the state file may differ between the two saves
    // without failing here.
    QCOMPARE(again.value(QStringLiteral("res_list")), written.value(QStringLiteral("res_list")));
    // Both links are cleared while the groups still exist, so neither record is left naming a
    // destroyed widget.
    record.group_widget = nullptr;
    back.group_widget = nullptr;
}

void tst_imageAlignGroup::toothTextScaleOfOneRowMoulds_data()
{
    // One-row templates have no "上颌牙列" or "右侧咬合" cell: their teeth text scale is the fixed 3, whatever
    // the width of their first cell.
    QTest::addColumn<int>("mouldType");
    // Widths well below and above the usual size. A scale taken as 2000 / width would be 8 for 250
    // and 2 for 1000, and both would differ clearly from 3.
    QTest::addColumn<int>("cellWidth");
    QTest::newRow("occlusion x 1, narrow cell") << 7 << 250;
    QTest::newRow("occlusion x 3, wide cell") << 9 << 1000;
    QTest::newRow("arch x 1, narrow cell") << 10 << 250;
    QTest::newRow("arch x 2, wide cell") << 11 << 1000;
}

void tst_imageAlignGroup::toothTextScaleOfOneRowMoulds()
{
    QFETCH(int, mouldType);
    QFETCH(int, cellWidth);
    align_group_info record;
    record.mould_type = mouldType;
    record.time_name = QStringLiteral("2019-01-22");
    imageAlignGroup group(*g_session, &record);
    auto *page = qobject_cast<imageAlignMode *>(group.m_pageStack.widget(0));
    // White around a green centre contains nothing redBox accepts, so the red pixels found later
    // come from the text alone.
    const QString pic = writePicture(m_dir->filePath(QStringLiteral("w.jpg")), 340, 390, Qt::white);
    myLabelSplite *cell = group.m_cells.front();
    for (myLabelSplite *c : group.m_cells) {
        placePicture(c, pic, QRectF(0, 0, 340, 390));
        place(c, [](sorting_view_cell &r) {
            r.mark = cellWatermark{QStringLiteral("MM"), QStringLiteral("DejaVu Sans"), 24, QColor(255, 0, 0, 255), 0};
        });
        const QSize size(cellWidth, cellWidth * 390 / 340);
        c->resize(size);
        QResizeEvent resized(size, QSize());
        // Qt delays the resize event of a hidden widget until it is shown. Sending it directly
        // lets the cell take its new size now.
        QCoreApplication::sendEvent(c, &resized);
    }
    QCOMPARE(cell->viewWidth(), cellWidth);
    const QString path = page->makeToothImage(m_dir->filePath(QStringLiteral("t.jpg")));
    QVERIFY(!path.isEmpty());
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    // The longer of the two lists gives the number of views in the single row, which the layout
    // needs to place them.
    const int n = int(std::max(page->m_archCells.size(), page->m_occlusionCells.size()));
    const slideImageLayout::tooth t = slideImageLayout::toothLayout(mouldType, n);
    // Types 10 and 11 show arches, 7 and 9 occlusions, and each kind has its own rectangle
    // function.
    const QRect rect = mouldType >= 10 ? slideImageLayout::archRect(mouldType, cell->m_viewName, 0, t)
                                       : slideImageLayout::occlusionRect(cell->m_viewName, 0, t);
    QVERIFY(!rect.isEmpty());
    // The same text drawn at scale 3 on its own.
    QImage reference(image.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        // The same cell draws the same text into the same rectangle, so the scale is the one thing
        // that can change the size of the red box.
        cell->drawWatermark(&painter, rect.left(), rect.top(), rect.right(), rect.bottom(), 3.0);
    }
    const QRect expected = redBox(reference, rect);
    const QRect drawn = redBox(image, rect);
    // Two empty boxes would compare as equal, so the reference must contain text before the sizes
    // mean anything.
    QVERIFY(!expected.isEmpty());
    // Three pixels of slack cover smoothed edges and JPEG noise; a scale other than 3 would change
    // the text by far more.
    QVERIFY2(qAbs(drawn.height() - expected.height()) <= 3 && qAbs(drawn.width() - expected.width()) <= 3,
             qPrintable(QStringLiteral("%1x%2 instead of %3x%4").arg(drawn.width()).arg(drawn.height())
                            .arg(expected.width()).arg(expected.height())));
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_imageAlignGroup>(argc, argv);
}

#include "tst_imagealigngroup.moc"
