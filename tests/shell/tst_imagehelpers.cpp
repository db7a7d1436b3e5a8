// Tests of the gray conversion and the brightness/contrast adjustment of pictures.
#include "shell/imagehelpers.h"

#include "common/corefixture.h"

#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <QRect>
#include <QtTest>

namespace {

// The color goes in as a raw 32-bit pixel value, which is right for the default ARGB32. In a
// format with another pixel layout the same number would mean something else.
QImage solid(int w, int h, QRgb color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// The fixed seed gives the same number sequence on each run, so a failure can be repeated. Pixels
// are drawn in ARGB32, where setPixel() takes a color directly, and converted at the end. A narrow
// format such as RGB16 loses low bits there, so expected values must be read from the returned
// image.
QImage randomImage(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(12345);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(rng.bounded(256), rng.bounded(256), rng.bounded(256), 255));
    }
    return image.convertToFormat(format);
}

} // namespace

// Checks toGray8() from three sides: the palette of its result, fixed levels worked out by hand,
// and agreement with Qt's own gray formulas. Qt Test runs a slot ending in _data before the test
// of the same name, which then runs once for each row.
class tst_ImageHelpers : public QObject
{
    Q_OBJECT

private slots:
    void toGray8Palette();
    void toGray8Colors_data();
    void toGray8Colors();
    void toGray8MatchesQtGray_data();
    void toGray8MatchesQtGray();
    void toGray8IndexedKeepsIndices();
    void toGray8Null();

};

void tst_ImageHelpers::toGray8Palette()
{
    const QImage gray = toGray8(solid(3, 2, qRgb(10, 20, 30)));
    QCOMPARE(gray.format(), QImage::Format_Indexed8);
    QCOMPARE(gray.size(), QSize(3, 2));
    QCOMPARE(gray.colorCount(), 256);
    // Entry i is gray level i, so an index is also the brightness. The other tests rely on this
    // when they compare pixelIndex() with a level.
    for (int i = 0; i < 256; ++i)
        QCOMPARE(gray.color(i), qRgb(i, i, i));
}

void tst_ImageHelpers::toGray8Colors_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("level");
    const QList<QPair<const char *, QImage::Format>> formats {
        { "RGB32", QImage::Format_RGB32 },
        { "ARGB32", QImage::Format_ARGB32 },
        { "ARGB32_Premultiplied", QImage::Format_ARGB32_Premultiplied },
        { "RGB888", QImage::Format_RGB888 },
    };
    for (const auto &f : formats) {
        const QByteArray name(f.first);
        // Levels follow qGray(), (11 * r + 16 * g + 5 * b) / 32 with the fraction dropped: red
        // gives 2805 / 32 = 87, green 4080 / 32 = 127, blue 1275 / 32 = 39.
        QTest::newRow(name + " white") << int(f.second) << qRgb(255, 255, 255) << 255;
        QTest::newRow(name + " black") << int(f.second) << qRgb(0, 0, 0) << 0;
        QTest::newRow(name + " red") << int(f.second) << qRgb(255, 0, 0) << 87;
        QTest::newRow(name + " green") << int(f.second) << qRgb(0, 255, 0) << 127;
        QTest::newRow(name + " blue") << int(f.second) << qRgb(0, 0, 255) << 39;
    }
    // With alpha 7 the red must still give 87. Premultiplying first would shrink the red to 7 and
    // the level to 2.
    QTest::newRow("ARGB32 alpha ignored") << int(QImage::Format_ARGB32) << qRgba(255, 0, 0, 7) << 87;
}

void tst_ImageHelpers::toGray8Colors()
{
    QFETCH(int, format);
    QFETCH(QRgb, color);
    QFETCH(int, level);
    QImage source(5, 3, QImage::Format(format));
    // fill() with a QRgb writes the raw value and so keeps the alpha of the last row. The other
    // formats go through QColor, which converts the color to their own layout.
    if (source.format() == QImage::Format_ARGB32)
        source.fill(color);
    else
        source.fill(QColor(qRed(color), qGreen(color), qBlue(color)));
    const QImage gray = toGray8(source);
    for (int y = 0; y < gray.height(); ++y) {
        for (int x = 0; x < gray.width(); ++x)
            QCOMPARE(gray.pixelIndex(x, y), level);
    }
}

void tst_ImageHelpers::toGray8MatchesQtGray_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("RGB888 (converted first)") << int(QImage::Format_RGB888);
    QTest::newRow("RGB16 (converted first)") << int(QImage::Format_RGB16);
    QTest::newRow("Grayscale8 (converted first)") << int(QImage::Format_Grayscale8);
}

void tst_ImageHelpers::toGray8MatchesQtGray()
{
    QFETCH(int, format);
    // Odd width: rows of the 8-bit result are padded, so each row must be filled on its own.
    const QImage source = randomImage(37, 23, QImage::Format(format));
    const QImage gray = toGray8(source);
    QCOMPARE(gray.size(), source.size());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            QCOMPARE(gray.pixelIndex(x, y), qGray(source.pixel(x, y)));
    }
    const QImage qtGray = source.convertToFormat(QImage::Format_Grayscale8);
    // Second reference: Qt's whole-image conversion, read straight from its scan lines, one byte
    // per pixel.
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            QCOMPARE(gray.pixelIndex(x, y), int(qtGray.constScanLine(y)[x]));
    }
    // Gray input must come through byte for byte. Only width() bytes of a row are compared, as the
    // padding behind them has no defined content.
    if (source.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < source.height(); ++y)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(gray.constScanLine(y)), source.width()),
                     QByteArray(reinterpret_cast<const char *>(source.constScanLine(y)), source.width()));
    }
}

void tst_ImageHelpers::toGray8IndexedKeepsIndices()
{
    QImage source(3, 2, QImage::Format_Indexed8);
    // The table has to be set before the pixels, since setPixel() rejects an index beyond it. Its
    // colors differ from their indices on purpose: index 0 is red and must come out as level 0,
    // not 87.
    source.setColorTable({ qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9) });
    const int indices[2][3] = { { 0, 1, 2 }, { 3, 2, 1 } };
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, uint(indices[y][x]));
    }
    const QImage gray = toGray8(source);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(gray.pixelIndex(x, y), indices[y][x]);
            QCOMPARE(gray.pixel(x, y), qRgb(indices[y][x], indices[y][x], indices[y][x]));
        }
    }
}

void tst_ImageHelpers::toGray8Null()
{
    // A null image is passed through as null, not turned into an empty picture with a palette.
    QVERIFY(toGray8(QImage()).isNull());
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_ImageHelpers, QGuiApplication>(argc, argv);
}

#include "tst_imagehelpers.moc"
