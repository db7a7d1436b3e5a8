/*
 * Checks how a cell's picture is cut, turned, mirrored, toned, watermarked and saved as JPEG.
 * Expected pixels come by a second route: Qt's own image transforms for the geometry, the integer
 * rule in sliderTone for brightness and contrast, and toGray8 for gray. In the data-driven tests a
 * _data method fills the rows that the method of the same name fetches. The tests share no state
 * but the static picture cache, which the saving test empties itself.
 */
#include "photos/sorting/celladjustments.h"

#include "photos/sorting/cellpicturecache.h"
#include "shell/filehelpers.h"
#include "shell/imagehelpers.h"
#include "common/filesizelimit.h"
#include "common/teststartup.h"

#include <QPainter>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The sliders' rule: every channel becomes brightness + contrast / 100 times the channel, truncated and
// limited to 0..255, computed exactly as (100 * brightness + contrast * v) / 100; the result is opaque.
QImage sliderTone(const QImage &view, int brightness, int contrast)
{
    const QImage in = view.convertToFormat(QImage::Format_RGB32);
    QImage out(in.size(), QImage::Format_RGB32);
    const auto channel = [brightness, contrast](int v) {
        const int n = 100 * brightness + contrast * v;
        // Limiting before dividing leaves only positive values for n / 100, so truncation rounds
        // down. Brightness -20 and contrast 150 turn 100 into (-2000 + 15000) / 100 = 130, while
        // 200 gives 28000, past 25500, and so 255.
        return n <= 0 ? 0 : n >= 25500 ? 255 : n / 100;
    };
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb p = in.pixel(x, y);
            out.setPixel(x, y, qRgb(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p))));
        }
    return out;
}

// A picture with structure in both directions, so that cuts, turns and mirrors show.
QImage testPicture(int w, int h)
{
    // Red depends on x alone and green on y alone, so a mirror in either direction shows in its
    // own channel. The factors 7 and 5 share no divisor with 256, so neither channel repeats a
    // value within 256 pixels of a row or column.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    return image;
}

// Mean absolute difference per colour channel, in levels of 0..255; alpha is left out. The loops
// run over the size of a, so the caller compares the sizes first. Empty pictures give 0 / 0, a
// NaN, which fails a less-than check.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// Mean y of the reddish pixels in the columns [x0, x1).
double redRow(const QImage &image, int x0, int x1)
{
    double sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 100) {
                sy += y;
                ++n;
            }
        }
    // With no reddish pixel the result is -1, which no row can be, so the caller can tell missing
    // text from text near the top.
    return n > 0 ? sy / n : -1;
}

} // namespace

class tst_cellAdjustments : public QObject
{
    Q_OBJECT
private slots:
    void equality_data();
    void equality();
    void cutRectTruncatesAndStaysOnThePicture_data();
    void cutRectTruncatesAndStaysOnThePicture();
    void geometryMatchesQtTransforms_data();
    void geometryMatchesQtTransforms();
    void toneMatchesTheSharedHelpers_data();
    void toneMatchesTheSharedHelpers();
    void toneOfOneChannel_data();
    void toneOfOneChannel();
    void toneIsOneFormulaForEverySliderValue();
    void flipSurvivesTone();
    void watermarkAngle_data();
    void watermarkAngle();
    void fontPixelSizeIsAtLeastOne();
    void viewWritersUnderFileSizeLimit_data();
    void viewWritersUnderFileSizeLimit();
};

void tst_cellAdjustments::equality_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("sameGeometry");
    // Field 0 changes nothing, 1 to 4 change the geometry and 5 to 7 only the tone. The geometry
    // therefore counts as the same for 0 and from 5 on.
    for (int f = 0; f < 8; ++f)
        QTest::newRow(qPrintable(QString::number(f))) << f << (f == 0 || f >= 5);
}

void tst_cellAdjustments::equality()
{
    QFETCH(int, field);
    QFETCH(bool, sameGeometry);
    const cellAdjustments base;
    // Contrast is a percentage that multiplies the channel, so its neutral value is 100. A default
    // of 0 would turn a picture into one flat colour.
    QCOMPARE(base.contrast, 100);
    QVERIFY(!base.changesTone());
    cellAdjustments other = base;
    switch (field) {
    case 1: other.bbox1 = QRectF(1, 2, 3, 4); break;
    case 2: other.rotateDegree = 5; break;
    case 3: other.flipHor = true; break;
    case 4: other.flipVer = true; break;
    case 5: other.brightness = 10; break;
    case 6: other.contrast = 120; break;
    case 7: other.gray = true; break;
    default: break;
    }
    QCOMPARE(other == base, field == 0);
    QCOMPARE(other != base, field != 0);
    QCOMPARE(other.sameGeometry(base), sameGeometry);
    QCOMPARE(other.changesTone(), field >= 5);
}

void tst_cellAdjustments::cutRectTruncatesAndStaysOnThePicture_data()
{
    QTest::addColumn<QRectF>("bbox");
    QTest::addColumn<QRect>("cut");
    // Position and size are truncated each on its own. The width 100.9 becomes 100 and the cut
    // ends at 110, although the exact right edge lies at 111.6.
    QTest::newRow("inside") << QRectF(10.7, 20.2, 100.9, 50.5) << QRect(10, 20, 100, 50);
    QTest::newRow("whole") << QRectF(0, 0, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("past the right and bottom") << QRectF(350, 250, 100, 100) << QRect(350, 250, 50, 50);
    // A width of 0.9 truncates to 0, and a cut without columns counts as empty.
    QTest::newRow("empty") << QRectF(10, 10, 0.9, 40) << QRect();
    QTest::newRow("off the picture") << QRectF(500, 10, 40, 40) << QRect();
    QTest::newRow("covering") << QRectF(-1e6, -1e6, 1e7, 1e7) << QRect(0, 0, 400, 300);
    // The row before has values that still fit an int and is limited to the whole picture. These
    // do not fit, and the expected answer is an empty cut, although the rectangle covers the
    // picture.
    QTest::newRow("beyond int") << QRectF(-1e30, -1e30, 1e31, 1e31) << QRect();
}

void tst_cellAdjustments::cutRectTruncatesAndStaysOnThePicture()
{
    QFETCH(QRectF, bbox);
    QFETCH(QRect, cut);
    QCOMPARE(cellCutRect(bbox, QSize(400, 300)), cut);
}

void tst_cellAdjustments::geometryMatchesQtTransforms_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<bool>("flipHor");
    QTest::addColumn<bool>("flipVer");
    // Width of the finished view in pixels; 0 leaves it at the size of the cut.
    QTest::addColumn<int>("width");
    QTest::newRow("cut") << 0 << false << false << 0;
    QTest::newRow("cut, mirrored") << 0 << true << false << 0;
    QTest::newRow("cut, both flips") << 0 << true << true << 0;
    QTest::newRow("cut, scaled") << 0 << false << true << 120;
    QTest::newRow("turned 10") << 10 << false << false << 0;
    QTest::newRow("turned -25, mirrored") << -25 << true << false << 0;
    QTest::newRow("turned 170") << 170 << false << false << 0;
}

void tst_cellAdjustments::geometryMatchesQtTransforms()
{
    QFETCH(int, rotate);
    QFETCH(bool, flipHor);
    QFETCH(bool, flipVer);
    QFETCH(int, width);
    const QImage picture = testPicture(400, 300);
    cellAdjustments adjust;
    adjust.bbox1 = QRectF(60.6, 40.2, 240.5, 180.9);
    adjust.rotateDegree = rotate;
    adjust.flipHor = flipHor;
    adjust.flipVer = flipVer;
    const QImage view = renderCellGeometry(picture, adjust, width);

    // Reference: Qt's own rotation about the rectangle's centre, cut, mirrored and scaled.
    const QRect cut(60, 40, 240, 180);
    QImage reference;
    if (rotate == 0) {
        reference = picture.copy(cut);
    } else {
        // The turn goes about the centre of the untruncated rectangle, (180.85, 130.65), while the
        // cut uses the truncated one. Taking the centre of the cut, (180, 130), would shift the
        // reference by a fraction of a pixel.
        const QPointF c = adjust.bbox1.center();
        QTransform t;
        // QTransform applies the step added last to a point first: the centre moves to the origin,
        // the picture turns, and the centre moves back.
        t.translate(c.x(), c.y());
        t.rotate(rotate);
        t.translate(-c.x(), -c.y());
        const QImage turned = picture.transformed(t, Qt::SmoothTransformation);
        // transformed() drops the translation and returns just the bounding box of the turned
        // picture. The top left of that box, in the picture's coordinates, is what the cut has to
        // be moved back by to find the same place.
        const QRect rect = t.mapRect(QRectF(picture.rect())).toAlignedRect();
        reference = turned.copy(cut.translated(-rect.topLeft()));
    }
    reference = reference.mirrored(flipHor, flipVer);
    if (width > 0)
        reference = reference.scaledToWidth(width, Qt::SmoothTransformation);

    // meanDifference relies on equal sizes, so this check has to come before it.
    QCOMPARE(view.size(), reference.size());
    const double diff = meanDifference(view, reference);
    // Without a turn the view has to match almost to the pixel, scaled or not. A turn resamples,
    // and two ways of interpolating may differ, so a mean of up to 3 levels is allowed.
    QVERIFY2(diff < (rotate == 0 ? 0.001 : 3.0), qPrintable(QString::number(diff)));
}

void tst_cellAdjustments::toneMatchesTheSharedHelpers_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<bool>("gray");
    QTest::newRow("unchanged") << 0 << 100 << false;
    QTest::newRow("brighter") << 40 << 100 << false;
    QTest::newRow("darker, stronger") << -30 << 150 << false;
    QTest::newRow("flat") << 10 << 0 << false;
    QTest::newRow("gray wins over brightness") << 20 << 100 << true;
}

void tst_cellAdjustments::toneMatchesTheSharedHelpers()
{
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(bool, gray);
    const QImage view = testPicture(97, 61);
    cellAdjustments adjust;
    adjust.brightness = brightness;
    adjust.contrast = contrast;
    adjust.gray = gray;
    const QImage toned = renderCellTone(view, adjust);
    QImage reference;
    // The reference leaves the brightness out when gray is set, so a tone that added the 20 before
    // or after graying would fail here.
    if (gray)
        reference = toGray8(view);
    else
        reference = sliderTone(view, brightness, contrast);
    // QImage's comparison also looks at the format, so both sides are brought to RGB32 before
    // their pixels are compared.
    QCOMPARE(toned.convertToFormat(QImage::Format_RGB32), reference.convertToFormat(QImage::Format_RGB32));
}

void tst_cellAdjustments::toneOfOneChannel_data()
{
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("150/-20 of 100") << 150 << -20 << 100 << 130;
    QTest::newRow("150/-20 of 200 clamps") << 150 << -20 << 200 << 255;
    QTest::newRow("50 of 3 truncates") << 50 << 0 << 3 << 1;
    QTest::newRow("below zero clamps") << 100 << -50 << 20 << 0;
    QTest::newRow("brightness only") << 100 << 30 << 200 << 230;
    QTest::newRow("123 %") << 123 << 0 << 100 << 123;
    // In floating point 0.29 * 100 comes out just below 29 and would truncate to 28. The integer
    // rule gives 2900 / 100 = 29. The next row, 58 % of 50, has the same trap.
    QTest::newRow("29 % of 100 is exact") << 29 << 0 << 100 << 29;
    QTest::newRow("58 % of 50 is exact") << 58 << 0 << 50 << 29;
    QTest::newRow("140 % of 45 with brightness") << 140 << 3 << 45 << 66;
}

void tst_cellAdjustments::toneOfOneChannel()
{
    QFETCH(int, contrast);
    QFETCH(int, brightness);
    QFETCH(int, in);
    QFETCH(int, out);
    QImage view(4, 3, QImage::Format_ARGB32);
    view.fill(qRgba(in, in, 0, 90));
    cellAdjustments adjust;
    adjust.brightness = brightness;
    adjust.contrast = contrast;
    const QImage toned = renderCellTone(view, adjust);
    // Every pixel toned, opaque; the zero channel is the brightness alone.
    const int zero = qBound(0, brightness, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(toned.pixel(x, y), qRgba(out, out, zero, 255));
}

void tst_cellAdjustments::toneIsOneFormulaForEverySliderValue()
{
    // Every channel value, by the sliders' rule written out and as a cell tones.
    QImage ramp(256, 1, QImage::Format_RGB32);
    // Red runs through the 256 channel values upwards and green downwards, so one row of pixels
    // covers the whole input range for each pair of brightness and contrast.
    for (int x = 0; x < 256; ++x)
        ramp.setPixel(x, 0, qRgb(x, 255 - x, (x * 7) % 256));
    for (int brightness : {-128, -1, 0, 37, 128}) {
        for (int contrast = 0; contrast <= 200; ++contrast) {
            cellAdjustments adjust;
            adjust.brightness = brightness;
            adjust.contrast = contrast;
            const QImage shared = sliderTone(ramp, brightness, contrast);
            const QImage cell = renderCellTone(ramp, adjust).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(shared == cell, qPrintable(QStringLiteral("brightness %1 contrast %2").arg(brightness).arg(contrast)));
        }
    }
}

void tst_cellAdjustments::flipSurvivesTone()
{
    const QImage picture = testPicture(200, 100);
    cellAdjustments adjust;
    adjust.bbox1 = QRectF(0, 0, 200, 100);
    adjust.flipHor = true;
    adjust.brightness = 30;
    const QImage view = renderCellView(picture, adjust);
    // Column 0 of the mirrored view comes from column 199, whose red is 199 * 7 % 256 = 113, so
    // 143 is expected. Without the flip it would be 0 + 30.
    QCOMPARE(qRed(view.pixel(0, 0)), std::min(255, qRed(picture.pixel(199, 0)) + 30));
    // Brightness goes back to neutral, so that gray is the only tone in the second view, while the
    // flip stays set.
    adjust.brightness = 0;
    adjust.gray = true;
    const QImage gray = renderCellView(picture, adjust);
    QCOMPARE(gray.pixelIndex(0, 50), toGray8(picture).pixelIndex(199, 50));
}

void tst_cellAdjustments::watermarkAngle_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("rising");   // 1 rising to the right, -1 falling, 0 level
    QTest::newRow("30") << 30 << 1;
    QTest::newRow("-30") << -30 << -1;
    QTest::newRow("0") << 0 << 0;
}

void tst_cellAdjustments::watermarkAngle()
{
    QFETCH(int, degree);
    QFETCH(int, rising);
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    drawCellWatermark(&p, QStringLiteral("MMMMMMMMMM"), QStringLiteral("DejaVu Sans"), 30, QColor(255, 0, 0), degree,
                      0, 0, 399, 299, 1.0);
    p.end();
    const double left = redRow(canvas, 0, 200);
    const double right = redRow(canvas, 200, 400);
    QVERIFY(left > 0 && right > 0);
    // Rows count downwards, so text that rises to the right has the smaller mean row in the right
    // half. Turned text must differ by more than 20 rows between the halves, level text by less
    // than 3.
    if (rising > 0)
        QVERIFY(right < left - 20);
    else if (rising < 0)
        QVERIFY(right > left + 20);
    else
        QVERIFY(std::fabs(right - left) < 3);

    // An empty text draws nothing.
    QImage blank(50, 50, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // The copy shares its pixels with blank until something is painted there; painting detaches
    // blank and leaves these white pixels to compare with.
    const QImage before = blank;
    QPainter q(&blank);
    drawCellWatermark(&q, QString(), QStringLiteral("DejaVu Sans"), 30, Qt::red, degree, 0, 0, 49, 49, 1.0);
    q.end();
    QCOMPARE(blank, before);
}

void tst_cellAdjustments::fontPixelSizeIsAtLeastOne()
{
    QCOMPARE(cellFontPixelSize(24, 1.0), 24);
    QCOMPARE(cellFontPixelSize(24, 2.0), 48);
    // 24 * 0.99 is 23.76, which is truncated and not rounded.
    QCOMPARE(cellFontPixelSize(24, 0.99), 23);
    // QFont does not take a pixel size of 0, so both a zero size and a zero scale end at 1. At the
    // other end the result stops at the largest int.
    QCOMPARE(cellFontPixelSize(0, 1.0), 1);
    QCOMPARE(cellFontPixelSize(24, 0.0), 1);
    QCOMPARE(cellFontPixelSize(24, 1e300), std::numeric_limits<int>::max());
}

void tst_cellAdjustments::viewWritersUnderFileSizeLimit_data()
{
    // The name steers the test: its beginning picks the function, the ending 95 sets the quality
    // and the ending watermark fills the mark. A new row has to keep to these patterns.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QSize>("size");
    for (const char *writer : {"writeViewJpeg", "writeViewJpeg at 95", "saveCellView", "saveCellView with watermark"}) {
        // The small one stays in the file's write buffer until the commit.
        QTest::newRow(qPrintable(QStringLiteral("%1, buffered").arg(QLatin1String(writer))))
            << QString::fromLatin1(writer) << QSize(80, 60);
        QTest::newRow(writer) << QString::fromLatin1(writer) << QSize(600, 400);
    }
}

void tst_cellAdjustments::viewWritersUnderFileSizeLimit()
{
    QFETCH(QString, writer);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The restless pattern compresses badly, so that even 80 x 60 pixels need more than 1024 bytes
    // as a JPEG. A smoother picture could fit under the limit, and the write would then succeed.
    QImage noise(size, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 256, (x * 13 + y * 211) % 256));
    const QString picture = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(noise.save(picture, "JPG", 95));
    const QString path = dir.filePath(QStringLiteral("正面.jpg"));
    const QByteArray old("the view saved before");
    QVERIFY(writeFileBytes(path, old));
    cellWatermark mark;
    if (writer.endsWith(QLatin1String("watermark"))) {
        mark.text = QStringLiteral("VEXILO");
        mark.fontFamily = QStringLiteral("Sans");
        mark.fontSize = 12;
        mark.color = QColor(255, 0, 0, 128);
    }
    auto write = [&]() {
        if (writer.startsWith(QLatin1String("writeViewJpeg")))
            return writeViewJpeg(noise, path, writer.endsWith(QLatin1String("95")) ? 95 : -1);
        // Emptying the cache makes both saves start from the file and not from pixels kept by the
        // call before.
        cellPictureCache::forget();
        return saveCellView(path, picture, QRectF(QPointF(0, 0), size), mark, size.width());
    };
    bool ok = true;
    {
        // The source picture and the old view are written before this scope. The limit lasts only
        // until the closing brace, so the checks after it can write freely.
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        ok = write();
    }
    QVERIFY(!ok);
    QByteArray bytes;
    QVERIFY(readFileBytes(path, bytes));
    QCOMPARE(bytes, old);
    // Just the source picture and the view may remain. A temporary file left by the failed write,
    // hidden or not, would be a third.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Without the limit the same write stands whole.
    QVERIFY(write());
    QVERIFY(readFileBytes(path, bytes));
    // This also shows that the limit lay below the finished size, so the first attempt had to
    // cross it.
    QVERIFY(bytes.size() > 1024);
    QCOMPARE(QImage::fromData(bytes).size(), size);
    cellPictureCache::forget();
}

VEXILO_TEST_MAIN(tst_cellAdjustments)
#include "tst_celladjustments.moc"
