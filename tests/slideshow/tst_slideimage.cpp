// Slide pictures decoded at their shown size, and the names of drawing copies.
#include "slideshow/slideimage.h"

#include "common/exiftool.h"
#include "common/teststartup.h"
#include "shell/filehelpers.h"
#include "slidefixture.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the sizing and decoding of slide pictures, and the path that a drawing copy gets. The
// data-driven tests call path and size functions that need no file. The others write their
// pictures to the shared temporary folder under different names, so they do not depend on each
// other's order. Colours inside a decoded picture are tested against limits, since JPEG does not
// keep them exactly, while the white canvas around it must match exactly.
class tst_SlideImage : public QObject
{
    Q_OBJECT

private slots:
    void editedCopyPath_data();
    void editedCopyPath();
    void fittedSize_data();
    void fittedSize();
    void fittedOnWhiteMatchesQtScaling();
    void exifOrientationApplied();
    void unreadableGivesWhite();

private:
    QTemporaryDir m_dir;
};

void tst_SlideImage::editedCopyPath_data()
{
    QTest::addColumn<QString>("slide");
    QTest::addColumn<QString>("copy");
    // Only a lower-case jpg extension is dropped. Another one is kept as part of the name, so
    // a.png and a.jpg in one folder get different copies.
    QTest::newRow("head") << "/p/ppt_align/2019-01-22_head.jpg" << "/p/ppt_align/2019-01-22_head_edit.jpg";
    QTest::newRow("png") << "/p/a.png" << "/p/a_png_edit.jpg";
    QTest::newRow("jpg") << "/p/a.jpg" << "/p/a_edit.jpg";
    QTest::newRow("upper JPG") << "/p/a.JPG" << "/p/a_JPG_edit.jpg";
    QTest::newRow("dots") << "/p/a.b.jpg" << "/p/a.b_edit.jpg";
    QTest::newRow("no extension") << "/p/plain" << "/p/plain_edit.jpg";
}

void tst_SlideImage::editedCopyPath()
{
    QFETCH(QString, slide);
    QFETCH(QString, copy);
    // The leading :: reaches the free function, which the test slot of the same name would
    // otherwise hide.
    QCOMPARE(::editedCopyPath(slide), toNativePath(copy));
}

void tst_SlideImage::fittedSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("fitted");
    // 162 * 2000 / 5000 is 64.8 and must give 64, while 270 * 1000 / 4000 in the next row is 67.5
    // and must give 68. Cutting both sides, or rounding both, would break one of these rows.
    QTest::newRow("tall into icon") << QSize(2000, 5000) << QSize(270, 162) << QSize(64, 162);
    QTest::newRow("wide into icon") << QSize(4000, 1000) << QSize(270, 162) << QSize(270, 68);
    QTest::newRow("same aspect") << QSize(500, 300) << QSize(270, 162) << QSize(270, 162);
    QTest::newRow("small grows") << QSize(10, 10) << QSize(100, 50) << QSize(50, 50);
    // The expected QSize() is the invalid size -1 x -1, not 0 x 0.
    QTest::newRow("empty") << QSize(0, 10) << QSize(100, 50) << QSize();
}

void tst_SlideImage::fittedSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, box);
    QFETCH(QSize, fitted);
    QCOMPARE(::fittedSize(source, box), fitted);
}

void tst_SlideImage::fittedOnWhiteMatchesQtScaling()
{
    const QString path = m_dir.filePath(QStringLiteral("tall.jpg"));
    QVERIFY(SlideFixture::writeSlide(path, 400, 1000, QColor(0, 160, 0)));
    // The last argument 1 centres the picture: (270 - 64) / 2 leaves 103 white columns on the
    // left, so columns 5 and 264 are canvas and 135 is picture.
    const QImage canvas = loadFittedSlideImage(path, 270, 162, 1);
    QCOMPARE(canvas.size(), QSize(270, 162));
    // The picture takes 64 x 162 in the middle (Qt's own fit of 400 x 1000), white either side.
    const QSize qtFit = QSize(400, 1000).scaled(270, 162, Qt::KeepAspectRatio);
    QCOMPARE(::fittedSize(QSize(400, 1000), QSize(270, 162)).height(), qtFit.height());
    QCOMPARE(canvas.pixelColor(5, 80), QColor(Qt::white));
    QCOMPARE(canvas.pixelColor(264, 80), QColor(Qt::white));
    const QColor inside = canvas.pixelColor(135, 100);
    QVERIFY2(inside.green() > 120 && inside.red() < 60, qPrintable(inside.name()));
    const QColor bar = canvas.pixelColor(135, 10);
    QVERIFY2(bar.green() < 60, qPrintable(bar.name()));
    // Top and bottom alignment.
    QCOMPARE(loadFittedSlideImage(path, 270, 1000, 0).pixelColor(135, 5).green() < 60, true);
    // In this box the picture is 270 x 675, so 325 rows stay white. Aligned to the bottom it
    // starts at row 325, which leaves row 5 white.
    QCOMPARE(loadFittedSlideImage(path, 270, 1000, 2).pixelColor(135, 5), QColor(Qt::white));
    QCOMPARE(loadScaledSlideImage(path, QSize(270, 162)).size(), QSize(64, 162));
}

void tst_SlideImage::exifOrientationApplied()
{
    const QString path = m_dir.filePath(QStringLiteral("turned.jpg"));
    QVERIFY(SlideFixture::writeSlide(path, 200, 100, QColor(0, 0, 200)));
    QVERIFY(ExifTool::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation=6"),
                           QStringLiteral("-n"), path}));
    // Stored 200 x 100 with its bar on top; shown turned a quarter clockwise: 100 x 200, bar on the right.
    const QImage shown = loadScaledSlideImage(path, QSize(50, 100));
    // Without the turn, 200 x 100 would fit this box as 50 x 25.
    QCOMPARE(shown.size(), QSize(50, 100));
    QVERIFY(shown.pixelColor(47, 50).blue() < 60);
    QVERIFY(shown.pixelColor(5, 50).blue() > 120);
}

void tst_SlideImage::unreadableGivesWhite()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(writeFileBytes(path, QByteArray("not a picture")));
    const QImage canvas = loadFittedSlideImage(path, 30, 20, 1);
    QCOMPARE(canvas.size(), QSize(30, 20));
    QCOMPARE(canvas.pixelColor(15, 10), QColor(Qt::white));
    QVERIFY(loadFittedSlideImage(m_dir.filePath(QStringLiteral("missing.jpg")), 0, 20, 1).isNull());
    // Without a canvas there is nothing to show for an unreadable file, so callers get a null
    // image here and not a white one.
    QVERIFY(loadScaledSlideImage(path, QSize(30, 20)).isNull());
}

VEXILO_TEST_GUILESS_MAIN(tst_SlideImage)
#include "tst_slideimage.moc"
