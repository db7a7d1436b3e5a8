// The slide list both slide views show: moves as a list takes a row out and puts it back, rows that no view can
// remove, icons and a renamed folder, with the signals views repaint on.
#include "slideshow/slidelistmodel.h"

#include "common/teststartup.h"
#include "shell/filehelpers.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// Joins with joinPath, as the expected values in the tests do, so both sides use the same
// separators.
std::vector<QString> paths(const QStringList &names)
{
    std::vector<QString> out;
    for (const QString &n : names)
        out.push_back(joinPath(QStringLiteral("/p/ppt_align"), n));
    return out;
}

// Reads the names through the display role, so a comparison covers what a view would show and not
// only the stored paths.
QStringList names(const slideListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data(Qt::DisplayRole).toString();
    return out;
}

} // namespace

// Each test builds its own model on invented paths and writes no files. Names therefore come from
// the path text alone, and icons are handed in by the test.
class tst_SlideListModel : public QObject
{
    Q_OBJECT

private slots:
    void moveSlide_data();
    void moveSlide();
    void viewsCannotChangeRows();
    void rowsCarryPathIconAndLook();
    void moveFolder();
    void dragNamesItsRow();
};

// The target counts rows after the moved slide has been taken out. Moving 0 to 2 in a, b, c first
// leaves b, c and then inserts at 2, giving b, c, a. A target of -1 or 7 also means the end.
void tst_SlideListModel::moveSlide_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("first onto last") << 0 << 2;
    QTest::newRow("first to the end") << 0 << -1;
    QTest::newRow("last onto first") << 2 << 0;
    QTest::newRow("second onto first") << 1 << 0;
    QTest::newRow("onto itself") << 1 << 1;
    QTest::newRow("past the end") << 1 << 7;
    QTest::newRow("middle onto last") << 1 << 2;
}

void tst_SlideListModel::moveSlide()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const QStringList start {"a.jpg", "b.jpg", "c.jpg"};
    slideListModel model;
    // Attached before the slides are set, so the tester follows the model's signals from the first
    // change on and reports a broken sequence as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSlides(paths(start));
    // A persistent index follows its row only if the model announces a move. Announcing a removal
    // and an insertion instead would leave it invalid.
    QPersistentModelIndex moving = model.index(from);

    // Reference: a standard model's row taken out and inserted at to (the end for -1 or past it).
    QStandardItemModel reference;
    for (const QString &n : start)
        reference.appendRow(new QStandardItem(n));
    const QList<QStandardItem *> taken = reference.takeRow(from);
    // The count is already one lower here: with three slides, both -1 and 7 become row 2.
    const int at = to < 0 || to > reference.rowCount() ? reference.rowCount() : to;
    reference.insertRow(at, taken);
    QStringList expected;
    for (int row = 0; row < reference.rowCount(); ++row)
        expected << reference.item(row)->text();

    QCOMPARE(model.moveSlide(from, to), at);
    QCOMPARE(names(model), expected);
    QCOMPARE(model.count(), 3);
    // A view's current row follows the slide.
    QCOMPARE(moving.row(), at);
    QCOMPARE(model.pathAt(at), joinPath(QStringLiteral("/p/ppt_align"), start.at(from)));
    // A source row that does not exist gives -1 and moves nothing, unlike a target of -1, which
    // stands for the end.
    QCOMPARE(model.moveSlide(5, 0), -1);
}

// The generic row calls of the item model interface must all refuse. A view that removes the
// dragged row after a move would otherwise delete a slide that moveSlide has already put in its
// new place.
void tst_SlideListModel::viewsCannotChangeRows()
{
    slideListModel model;
    model.setSlides(paths({"a.jpg", "b.jpg"}));
    // What a view's drag would call after a drop reported as a move, or a drop of its own.
    QVERIFY(!model.removeRows(0, 1));
    QVERIFY(!model.removeRow(1));
    QVERIFY(!model.insertRows(0, 1));
    QVERIFY(!model.moveRows(QModelIndex(), 1, 1, QModelIndex(), 0));
    // The caller owns the mime data it gets from the model, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1)}));
    QVERIFY(!model.dropMimeData(mime.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(names(model), (QStringList {"a.jpg", "b.jpg"}));
    QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsDropEnabled));
    QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsEditable));
}

// The pictures have different sizes, so the size alone tells which one a row holds: 8 x 4 is the
// blank, 3 x 3 the batch icon and 5 x 5 the replacement.
void tst_SlideListModel::rowsCarryPathIconAndLook()
{
    QPixmap blank(8, 4);
    blank.fill(Qt::white);
    slideListModel model(blank);
    model.setSlides(paths({"2019-01-22_head.jpg", "a.b.jpg"}));
    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(slideListModel::PathRole).toString(), joinPath(QStringLiteral("/p/ppt_align"), "2019-01-22_head.jpg"));
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("2019-01-22_head.jpg"));
    QCOMPARE(model.index(1).data(Qt::ToolTipRole).toString(), QStringLiteral("a.b.jpg"));
    QCOMPARE(first.data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Arial"));
    QCOMPARE(first.data(Qt::FontRole).value<QFont>().pointSize(), 10);
    QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(first.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(8, 4));

    // Icons arrive in a batch, one signal for the rows.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QPixmap red(3, 3);
    red.fill(Qt::red);
    // Three icons for two rows: the surplus one is ignored, and the signal must end at row 1.
    model.setIcons(0, {red, red, red});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(model.index(1).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(3, 3));
    // A replaced picture: every row naming it.
    model.insertSlide(2, model.pathAt(0));
    // The new row names the same file as row 0 but starts with the blank icon; it does not take
    // over the 3 x 3 one.
    QCOMPARE(model.index(2).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(8, 4));
    QPixmap green(5, 5);
    green.fill(Qt::green);
    model.setIconOfPath(model.pathAt(0), green);
    QCOMPARE(model.index(0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(5, 5));
    QCOMPARE(model.index(2).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(5, 5));
    QCOMPARE(model.index(1).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(3, 3));
    QVERIFY(model.removeSlide(2));
    // Row 2 was the last one, so the same call now points past the end and must return false.
    QVERIFY(!model.removeSlide(2));
    QCOMPARE(model.count(), 2);
}

void tst_SlideListModel::moveFolder()
{
    slideListModel model;
    std::vector<QString> list = paths({"a.jpg", "b.jpg"});
    list.push_back(joinPath(QStringLiteral("/other/ppt_align"), QStringLiteral("c.jpg")));
    model.setSlides(list);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The result tells whether any path changed. Two rows change here, yet views get a single
    // signal.
    QVERIFY(model.moveFolder(QStringLiteral("/p"), QStringLiteral("/q")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.pathAt(0), joinPath(QStringLiteral("/q/ppt_align"), QStringLiteral("a.jpg")));
    QCOMPARE(model.pathAt(1), joinPath(QStringLiteral("/q/ppt_align"), QStringLiteral("b.jpg")));
    // Outside the renamed folder, and a folder whose name merely begins alike, stay.
    QCOMPARE(model.pathAt(2), list[2]);
    QVERIFY(!model.moveFolder(QStringLiteral("/q/ppt"), QStringLiteral("/r")));
    QCOMPARE(model.pathAt(0), joinPath(QStringLiteral("/q/ppt_align"), QStringLiteral("a.jpg")));
}

void tst_SlideListModel::dragNamesItsRow()
{
    slideListModel model;
    model.setSlides(paths({"a.jpg", "b.jpg"}));
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1)}));
    QVERIFY(mime);
    QVERIFY(model.mimeTypes().contains(slideListModel::dragFormat()));
    QCOMPARE(model.draggedRow(mime.get()), 1);
    QMimeData other;
    other.setText(QStringLiteral("1"));
    // The text "1" would be a valid row number, but it is not in the model's own drag format, so
    // it must not count as a dragged slide.
    QCOMPARE(model.draggedRow(&other), -1);
    QMimeData beyond;
    beyond.setData(slideListModel::dragFormat(), "7");
    // Even in the right format, a row outside the two slides is refused, so a drop cannot act on a
    // slide that is not there.
    QCOMPARE(model.draggedRow(&beyond), -1);
    QCOMPARE(model.supportedDragActions(), Qt::DropActions(Qt::MoveAction));
}

VEXILO_TEST_MAIN(tst_SlideListModel)

#include "tst_slidelistmodel.moc"
