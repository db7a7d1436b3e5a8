/*
 * Checks how an image sorting page builds its grid from a template number, shares cells with its
 * sibling pages and sizes itself. pageFixture builds a real group over a session and a record,
 * then hands out the page under test. The data rows of templateTable give the expected view names,
 * fillers and aspect ratio for each template, and the other tests look at one behaviour each. Each
 * test makes its own fixture, so no cell or record passes from one test to the next. Group, page
 * and cell members are read directly, so renaming them breaks these tests.
 */
#include "photos/sorting/widgets/imagealignmode.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "common/teststartup.h"

#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Keeps the order of the cells, so comparing the result with a list checks the sequence of the
// views as well as their names.
QStringList names(const std::vector<myLabelSplite *> &cells)
{
    QStringList list;
    for (const myLabelSplite *cell : cells)
        list << cell->m_viewName;
    return list;
}

// The page of a mould type in a group of its own (the nine-grid modes 1 and 2 are pages of a type 0 group).
struct pageFixture
{
    // Asking for 1 or 2 builds a type 0 group and takes its page 1 or 2, while another number
    // becomes the group's own type and gives its page 0. For example, 2 leads to mould_type 0 and
    // index 2, and 9 leads to mould_type 9 and index 0.
    explicit pageFixture(int mouldType)
    {
        record.mould_type = (mouldType == 1 || mouldType == 2) ? 0 : mouldType;
        record.time_name = QStringLiteral("2019-01-22");
        record.time_suffix = QStringLiteral("01");
        // The group is given the address of record, so the fields are filled in before this line
        // and the fixture has to stay where it was made.
        group = std::make_unique<imageAlignGroup>(session, &record);
        const int index = (mouldType == 1 || mouldType == 2) ? mouldType : 0;
        // The cast gives null when the stack has no such page or another kind of widget there,
        // which templateTable checks before it uses the page.
        page = qobject_cast<imageAlignMode *>(group->m_pageStack.widget(index));
    }
    // Members are destroyed in reverse order, so the group goes before the record and the session
    // it was built on. Keep group declared after both.
    sortingSession session;
    align_group_info record;
    std::unique_ptr<imageAlignGroup> group;
    // Not owned: the page belongs to the group's stack and dies with it.
    imageAlignMode *page = nullptr;
};

// A filler is a photo cell without a view name. The mark cell is left out by its type, and a grid
// item that holds no widget gives null in the cast and is skipped.
int countFillers(imageAlignMode *page)
{
    int n = 0;
    for (int i = 0; i < page->m_grid->count(); ++i) {
        auto *cell = qobject_cast<myLabelSplite *>(page->m_grid->itemAt(i)->widget());
        if (cell && cell->m_cellType == myLabelSplite::PhotoCell && cell->m_viewName.isEmpty())
            ++n;
    }
    return n;
}

// Counts widgets given a second parent: a move after they were made.
class parentMoves : public QObject
{
public:
    int moves = 0;

protected:
    // The first ParentChange of a widget is just remembered, and from the second on each one
    // counts as a move. Returning false lets the event go on to the widget, so watching does not
    // alter the construction.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType()) {
            if (m_seen.contains(watched)) {
                ++moves;
            } else {
                m_seen.insert(watched);
                // A destroyed widget has to be forgotten, because a new one may get the same
                // address and its first parent would then count as a move.
                connect(watched, &QObject::destroyed, this, [this](QObject *gone) { m_seen.remove(gone); });
            }
        }
        return false;
    }

private:
    QSet<QObject *> m_seen;
};

} // namespace

class tst_imageAlignMode : public QObject
{
    Q_OBJECT
private slots:
    void templateTable_data();
    void templateTable();
    void cellProportions();
    void spacers_data();
    void spacers();
    void modesShareTheCells();
    void aBuiltGroupShowsItsFirstModeAndMovesNoWidget();
    void placeFilesTakesTheFirstOfAClass();
    void groupDirName();
    void cellWidthOfAPageNeverShown();
};

void tst_imageAlignMode::templateTable_data()
{
    QTest::addColumn<int>("mouldType");
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QStringList>("occlusions");
    QTest::addColumn<QStringList>("arches");
    QTest::addColumn<int>("fillers");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<int>("groupCells");

    const QStringList faces {QStringLiteral("正面"), QStringLiteral("正面微笑"), QStringLiteral("侧面")};
    const QStringList arches {QStringLiteral("上颌牙列"), QStringLiteral("下颌牙列")};
    const QStringList nineOcclusions {QStringLiteral("正面咬合"), QStringLiteral("右侧咬合"), QStringLiteral("左侧咬合")};
    const QStringList crossOcclusions {QStringLiteral("右侧咬合"), QStringLiteral("正面咬合"), QStringLiteral("左侧咬合")};
    // Three columns of 3.4 make 10.2, and the row heights 3.9, 1.9 and 2.4 make 8.2. The cross has
    // one row of 1.9 between two of 2.4, hence the 6.7 in its row below.
    const double nine = 10.2 / 8.2;
    QTest::newRow("0 nine-grid") << 0 << faces << nineOcclusions << arches << 0 << true << nine << 8;
    QTest::newRow("1 faces") << 1 << faces << QStringList() << QStringList() << 2 << false << nine << 8;
    QTest::newRow("2 teeth") << 2 << QStringList() << nineOcclusions << arches << 3 << false << nine << 8;
    QTest::newRow("3 cross") << 3 << QStringList() << crossOcclusions << arches << 4 << false << 10.2 / 6.7 << 5;
    // Templates 4 to 6 hold one to three faces in a row and 7 to 9 as many occlusions. For n = 2,
    // template 5 expects 面相1 and 面相2 with the aspect 6.8 / 3.9.
    for (int n = 1; n <= 3; ++n) {
        QStringList face, bite;
        for (int i = 1; i <= n; ++i) {
            face << QStringLiteral("面相%1").arg(i);
            bite << QStringLiteral("咬合%1").arg(i);
        }
        QTest::newRow(qPrintable(QStringLiteral("%1 faces x %2").arg(3 + n).arg(n)))
            << 3 + n << face << QStringList() << QStringList() << 0 << false << 3.4 * n / 3.9 << n;
        QTest::newRow(qPrintable(QStringLiteral("%1 occlusions x %2").arg(6 + n).arg(n)))
            << 6 + n << QStringList() << bite << QStringList() << 0 << false << 3.4 * n / 1.9 << n;
    }
    for (int n = 1; n <= 2; ++n) {
        QStringList jaw;
        for (int i = 1; i <= n; ++i)
            jaw << QStringLiteral("上下颌%1").arg(i);
        QTest::newRow(qPrintable(QStringLiteral("%1 arches x %2").arg(9 + n).arg(n)))
            << 9 + n << QStringList() << QStringList() << jaw << 0 << false << 3.4 * n / 2.4 << n;
    }
    // A number beyond 11 is reported as not known, yet gives the cells and the aspect of the
    // nine-grid. Its group still has a single page, since the three pages belong to type 0.
    QTest::newRow("12 damaged: default") << 12 << faces << nineOcclusions << arches << 0 << true << nine << 8;
}

void tst_imageAlignMode::templateTable()
{
    QFETCH(int, mouldType);
    QFETCH(QStringList, faces);
    QFETCH(QStringList, occlusions);
    QFETCH(QStringList, arches);
    QFETCH(int, fillers);
    QFETCH(bool, mark);
    QFETCH(double, aspect);
    QFETCH(int, groupCells);

    const align_template t = alignTemplate(mouldType);
    QCOMPARE(t.known, mouldType <= 11);
    QVERIFY(t.aspect > 0);
    QCOMPARE(t.aspect, aspect);

    pageFixture f(mouldType);
    QVERIFY(f.page);
    QCOMPARE(f.page->m_mouldType, mouldType);
    QCOMPARE(f.page->m_aspect, aspect);
    QCOMPARE(names(f.page->m_faceCells), faces);
    QCOMPARE(names(f.page->m_occlusionCells), occlusions);
    QCOMPARE(names(f.page->m_archCells), arches);
    QCOMPARE(countFillers(f.page), fillers);
    QCOMPARE(int(f.group->m_cells.size()), groupCells);
    // Rows 1 and 2 carry false for the mark, but their group is of type 0 and has the mark cell
    // all the same, so the record's type is asked as well.
    QCOMPARE(f.group->m_markCell != nullptr, mark || f.record.mould_type == 0);
    QCOMPARE(f.group->m_pageStack.count(), f.record.mould_type == 0 ? 3 : 1);

    // Laid out at any size, the page never divides by an unset ratio.
    f.group->resize(900, 700);
    f.group->show();
    // A short turn of the event loop lets the show and resize events reach the page before its
    // spacer is read.
    QTest::qWait(1);
    QVERIFY(f.page->m_rightSpacer->width() >= 0);
}

void tst_imageAlignMode::cellProportions()
{
    pageFixture nine(0);
    for (myLabelSplite *cell : nine.page->m_faceCells)
        QCOMPARE(cell->m_aspectHeight, 3.9);
    for (myLabelSplite *cell : nine.page->m_archCells)
        QCOMPARE(cell->m_aspectHeight, 2.4);
    for (myLabelSplite *cell : nine.page->m_occlusionCells) {
        QCOMPARE(cell->m_aspectWidth, 3.4);
        QCOMPARE(cell->m_aspectHeight, 1.9);
    }
    QCOMPARE(nine.group->m_markCell->m_cellType, int(myLabelSplite::TextCell));
    pageFixture bites(9);
    for (myLabelSplite *cell : bites.page->m_occlusionCells)
        QCOMPARE(QSizeF(cell->m_aspectWidth, cell->m_aspectHeight), QSizeF(3.4, 1.9));
}

void tst_imageAlignMode::spacers_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    // The spacer takes what the aspect leaves over, cut to a whole number. At a height of 500 the
    // grid needs 500 * 10.2 / 8.2 = 621.95, leaving 378 of 1000. At a width of 600 it needs 600 *
    // 8.2 / 10.2 = 482.35 in height, leaving 517 of 1000.
    QTest::newRow("wide") << QSize(1000, 500) << 378 << 0;
    QTest::newRow("tall") << QSize(600, 1000) << 0 << 517;
}

void tst_imageAlignMode::spacers()
{
    QFETCH(QSize, size);
    QFETCH(int, right);
    QFETCH(int, bottom);
    pageFixture f(0);
    f.page->resize(size);
    // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to make
    // the page compute its spacers.
    QResizeEvent event(size, QSize());
    QApplication::sendEvent(f.page, &event);
    QCOMPARE(f.page->m_rightSpacer->maximumWidth(), right);
    QCOMPARE(f.page->m_rightSpacer->minimumWidth(), right);
    QCOMPARE(f.page->m_bottomSpacer->maximumHeight(), bottom);
}

void tst_imageAlignMode::modesShareTheCells()
{
    pageFixture f(0);
    auto *mode0 = qobject_cast<imageAlignMode *>(f.group->m_pageStack.widget(0));
    auto *mode1 = qobject_cast<imageAlignMode *>(f.group->m_pageStack.widget(1));
    auto *mode2 = qobject_cast<imageAlignMode *>(f.group->m_pageStack.widget(2));
    QCOMPARE(mode1->m_faceCells, mode0->m_faceCells);
    QCOMPARE(mode2->m_archCells, mode0->m_archCells);
    myLabelSplite *smile = f.group->m_slotCells[1];
    // The brightness is put into the session's record before the cell changes pages, so reading 33
    // at the end shows that the move kept both the cell and its values.
    f.session.placeCell(&f.record, smile->m_viewName, [](sorting_view_cell &r) { r.values.brightness = 33; });
    f.group->m_pageStack.setCurrentIndex(1);
    // Showing a mode pulls the shared cells into that page's grid. The faces page takes the smile
    // cell but not slot 3, which is no face, and showing mode 0 later brings all eight back.
    mode1->showMode(1);
    QVERIFY(mode1->m_grid->indexOf(smile) >= 0);
    QVERIFY(mode1->m_grid->indexOf(f.group->m_slotCells[3]) < 0);
    f.group->m_pageStack.setCurrentIndex(0);
    mode0->showMode(0);
    for (int slot = 0; slot < 8; ++slot)
        QVERIFY(mode0->m_grid->indexOf(f.group->m_slotCells[slot]) >= 0);
    QVERIFY(mode0->m_grid->indexOf(f.group->m_markCell) >= 0);
    QCOMPARE(f.group->m_slotCells[1], smile);
    QCOMPARE(smile->values().brightness, 33);
    mode0->showMode(7);   // nothing
    QVERIFY(mode0->m_grid->indexOf(smile) >= 0);
}

void tst_imageAlignMode::aBuiltGroupShowsItsFirstModeAndMovesNoWidget()
{
    // Every widget is made in its place: a move polishes the widget's style sheets, and its children's, again.
    parentMoves counter;
    // Installed on the application, the filter sees the events of every widget, so it is taken off
    // again as soon as the group is built. The counter is declared before the fixture and
    // therefore outlives the widgets it watches.
    qApp->installEventFilter(&counter);
    pageFixture f(0);
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.moves, 0);

    auto *mode0 = qobject_cast<imageAlignMode *>(f.group->m_pageStack.widget(0));
    for (int i = 0; i < f.group->m_pageStack.count(); ++i)
        QCOMPARE(f.group->m_pageStack.widget(i)->parentWidget(), &f.group->m_pageStack);
    // The first mode holds the shared cells before any mode is shown.
    for (int slot = 0; slot < 8; ++slot) {
        QCOMPARE(f.group->m_slotCells[slot]->parentWidget(), mode0);
        QVERIFY(mode0->m_grid->indexOf(f.group->m_slotCells[slot]) >= 0);
    }
    QVERIFY(mode0->m_grid->indexOf(f.group->m_markCell) >= 0);
    auto *mode1 = qobject_cast<imageAlignMode *>(f.group->m_pageStack.widget(1));
    QVERIFY(mode1->m_grid->indexOf(f.group->m_slotCells[1]) < 0);
    mode1->showMode(1);
    QVERIFY(mode1->m_grid->indexOf(f.group->m_slotCells[1]) >= 0);
}

void tst_imageAlignMode::placeFilesTakesTheFirstOfAClass()
{
    QTemporaryDir dir;
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    std::vector<align_file_info> files;
    // The first and third files share a class and the second names no view of the grid. The file
    // name comes from the count so far, giving 0.jpg, 1.jpg and 2.jpg.
    for (const QString &cls : {QStringLiteral("正面咬合"), QStringLiteral("其他"), QStringLiteral("正面咬合")}) {
        align_file_info info;
        info.time_dir = dir.path();
        info.file_path = QDir(dir.path()).filePath(QStringLiteral("%1.jpg").arg(files.size()));
        info.class_name = cls;
        info.predict_pts.assign(42, 100.0);
        QVERIFY(photo.save(info.file_path, "JPG"));
        files.push_back(info);
    }
    QCOMPARE(findFileByClass(QStringLiteral("正面咬合"), files), 0);
    // The class has to match as a whole: 正面 is the beginning of 正面咬合 but finds nothing.
    QCOMPARE(findFileByClass(QStringLiteral("正面"), files), -1);
    pageFixture f(0);
    f.page->placeFiles(f.page->m_faceCells, files);
    f.page->placeFiles(f.page->m_occlusionCells, files);
    // Placing writes the chosen cell back into the file's entry. The first file of the class gets
    // slot 6, while the duplicate and the unknown class keep a null cell.
    QCOMPARE(files[0].cell, f.group->m_slotCells[6]);
    QVERIFY(!files[1].cell);
    QVERIFY(!files[2].cell);
    QVERIFY(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("正面咬合_rot.jpg"))));
    QCOMPARE(f.group->m_slotCells[0]->m_photoPath, QString());
}

void tst_imageAlignMode::groupDirName()
{
    pageFixture f(3);
    QCOMPARE(f.page->groupDirName(), QStringLiteral("2019-01-22-01"));
    // The name is built from the record at each call, so the cleared suffix shows at once and
    // takes its dash with it.
    f.record.time_suffix.clear();
    QCOMPARE(f.page->groupDirName(), QStringLiteral("2019-01-22"));
}

void tst_imageAlignMode::cellWidthOfAPageNeverShown()
{
    pageFixture f(0);
    // Before the page was ever laid out the cell has no real width, so viewWidth falls back on the
    // page's nominal width for 3.4 units.
    const int nominal = f.page->cellWidth(3.4);
    QVERIFY(nominal > 100);
    QCOMPARE(f.group->m_slotCells[0]->viewWidth(), nominal);
    f.page->showMode(0);
    f.group->resize(1000, 500);
    f.group->show();
    QTest::qWait(1);
    // Shown, the cell's own width counts.
    QCOMPARE(f.group->m_slotCells[0]->viewWidth(), f.group->m_slotCells[0]->width());
    // The layout hands out whole pixels, so the real width may differ a little from the computed
    // one.
    QVERIFY(std::abs(f.group->m_slotCells[0]->width() - f.page->cellWidth(3.4)) <= 3);
}

VEXILO_TEST_MAIN(tst_imageAlignMode)
#include "tst_imagealignmode.moc"
