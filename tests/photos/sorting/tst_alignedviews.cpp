// The aligned view pictures of a list without widgets: each view that has a straightened picture gets a
// canvas of the common size in list order, a refused store does not stop the others.
#include "photos/sorting/alignedviews.h"

#include "common/teststartup.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the path only if the picture was written; after a failed save the empty string makes the
// view one without a picture.
QString writePicture(const QString &path, int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "JPG", 95) ? path : QString();
}

// Places the points as fractions of the picture size, so they suit any w and h. The fourth point
// moves down by 2% of the height per i, which gives each view another geometry: for i = 2 and h =
// 440 it lies at 0.24 * 440 = 105.6.
aligned_view_source face(const QString &name, const QString &path, double w, double h, int i)
{
    aligned_view_source view;
    view.viewName = name;
    view.straightPath = path;
    view.aligned = {QPointF(w * 0.3, h * 0.4), QPointF(w * 0.7, h * 0.4), QPointF(), QPointF(w * 0.5, h * (0.2 + 0.02 * i)),
                    QPointF(w * 0.5, h * 0.8)};
    return view;
}

// Allows less than 30 of difference per channel, because JPEG is lossy and a pure colour does not
// come back exactly.
bool near(QRgb pixel, const QColor &color)
{
    return qAbs(qRed(pixel) - color.red()) < 30 && qAbs(qGreen(pixel) - color.green()) < 30
        && qAbs(qBlue(pixel) - color.blue()) < 30;
}

} // namespace

// Both tests hand composeAlignedViews() a callback in place of a real store and record what it is
// offered.
class tst_alignedViews : public QObject
{
    Q_OBJECT
private slots:
    void everyViewWithAPictureInOrder_data();
    void everyViewWithAPictureInOrder();
    void noPictureNothingStored();
};

void tst_alignedViews::everyViewWithAPictureInOrder_data()
{
    QTest::addColumn<int>("refused");   // index whose store fails, -1 for none
    QTest::newRow("all stored") << -1;
    QTest::newRow("first refused") << 0;
}

void tst_alignedViews::everyViewWithAPictureInOrder()
{
    QFETCH(int, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<aligned_view_source> views{
        face(QStringLiteral("正面"), writePicture(dir.filePath("a.jpg"), 400, 500, Qt::red), 400, 500, 0),
        face(QStringLiteral("正面微笑"), dir.filePath("missing.jpg"), 360, 480, 1),
        face(QStringLiteral("侧面"), writePicture(dir.filePath("c.jpg"), 420, 440, Qt::blue), 420, 440, 2),
    };
    // One input per view, also for the view whose file is missing, so an index means the same view
    // in views, inputs and expected.views.
    std::vector<align_view_input> inputs(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        inputs[i].viewName = views[i].viewName;
        inputs[i].aligned = views[i].aligned;
    }
    // Only views 0 and 2 have a file. View 1 keeps the default size, which marks it as having no
    // picture in the expected layout.
    inputs[0].pictureSize = QSize(400, 500);
    inputs[2].pictureSize = QSize(420, 440);
    const alignViewLayout expected = alignViewLayout::compute(alignViewLayout::Faces, inputs);
    QVERIFY(expected.ok);

    std::vector<size_t> stored;
    const bool ok = composeAlignedViews(alignViewLayout::Faces, views,
                                        [&](size_t i, const QImage &canvas, const align_view_result &r) {
                                            // Recorded before the checks and before the answer, so
                                            // a refused view counts as offered too.
                                            stored.push_back(i);
                                            // QCOMPARE and QVERIFY leave the function with a plain
                                            // return when they fail, which a lambda returning bool
                                            // cannot do. The inner lambda returns nothing and
                                            // takes that return; the outer one still gives its
                                            // answer.
                                            [&] {
                                                QCOMPARE(canvas.size(), expected.size);
                                                QCOMPARE(r.crop, expected.views[i].crop);
                                                const QPoint inside = r.pictureRect.center();
                                                QVERIFY(near(canvas.pixel(inside), i == 0 ? Qt::red : Qt::blue));
                                                // Pixel 0 of the row belongs to the margin only if
                                                // the picture starts further right; otherwise there
                                                // is no margin to look at.
                                                if (r.pictureRect.left() > 0)
                                                    QVERIFY(near(canvas.pixel(0, inside.y()), Qt::white));
                                            }();
                                            // With refused = -1 no index matches and each store
                                            // succeeds; with 0 only the first view is refused.
                                            return int(i) != refused;
                                        });
    // One refusal makes the whole result false, yet view 2 must still have been offered after it.
    QCOMPARE(ok, refused < 0);
    QCOMPARE(stored, (std::vector<size_t>{0, 2}));
}

void tst_alignedViews::noPictureNothingStored()
{
    QTemporaryDir dir;
    // Two ways of having no picture: an empty path, and a path where no file exists. Neither is a
    // failure, so the result is true with the callback unused.
    const std::vector<aligned_view_source> views{face(QStringLiteral("正面"), QString(), 400, 500, 0),
                                                 face(QStringLiteral("侧面"), dir.filePath("gone.jpg"), 400, 500, 1)};
    int stored = 0;
    QVERIFY(composeAlignedViews(alignViewLayout::Faces, views, [&stored](size_t, const QImage &, const align_view_result &) {
        ++stored;
        return true;
    }));
    QCOMPARE(stored, 0);
}

VEXILO_TEST_MAIN(tst_alignedViews)
#include "tst_alignedviews.moc"
