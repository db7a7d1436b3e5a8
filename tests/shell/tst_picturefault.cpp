// Whether a picture file's data holds its whole picture: JPEGs cut short, padded, cut between the scans of a
// progressive picture or broken in their data, PNGs and BMPs cut short, against the same pictures whole; and the
// causes' texts.
#include "shell/picturefault.h"

#include "common/corefixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// A picture with detail, so that its JPEG data is long: a gradient, blocks and noise.
QImage detailedPicture(int width, int height)
{
    // The fixed seed gives the same noise on every call, so two pictures of one size are equal and
    // a failing cut can be repeated.
    QRandomGenerator random(7);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(40));
            // Noise of 0 to 39 goes on red and green, and the mask lets a sum past 255 wrap: at x
            // = 319 of 320 the gradient is 254, and with n = 10 the sum 264 becomes 8. Blue jumps
            // between 0 and 200 in squares of 16 pixels.
            line[x] = qRgb((x * 255 / width + n) & 0xFF, (y * 255 / height + n) & 0xFF, ((x / 16 + y / 16) % 2) * 200);
        }
    }
    return image;
}

// Writes the picture into memory through a QBuffer. A failed write gives an empty array, which the
// size check in dataFault_data catches for the JPEG.
QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (progressive)
        writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

// Offsets of every marker FF xx (xx not 00, not a restart) at or after from, in order.
QList<int> markers(const QByteArray &jpeg, uchar code)
{
    // The search begins at 2, past the start marker, and an array too short for a pair gives an
    // empty list. JPEG scan data writes a 0xFF byte as FF 00, so a code such as DA is not met
    // there by chance.
    QList<int> at;
    for (int i = 2; i + 1 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == code)
            at << i;
    }
    return at;
}

} // namespace

class tst_PictureFault : public QObject
{
    Q_OBJECT

private slots:
    void dataFault_data();
    void dataFault();
    void cutAtAnyPointIsCut_data();
    void cutAtAnyPointIsCut();
    void cutJpegIsWhatQtFillsIn();
    void everyFaultHasItsPair();
};

// Each row pairs bytes with the expected fault. The fault travels as int, so the enum need not be
// known to Qt's meta-type system.
void tst_PictureFault::dataFault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fault");
    const int none = int(pictureFault::None);
    const int cut = int(pictureFault::Cut);
    const int damaged = int(pictureFault::Damaged);

    const QImage picture = detailedPicture(320, 240);
    const QByteArray jpeg = encoded(picture, "jpeg");
    const QByteArray progressive = encoded(picture, "jpeg", true);
    // The cuts below need long data: they take off 200 bytes or half the file and must still land
    // in the scan, well past the header.
    QVERIFY(jpeg.size() > 10000);
    // The progressive rows use scans.at(1) and scans.at(2), so at least three scans must exist.
    QVERIFY(markers(progressive, 0xDA).size() > 2);

    QTest::newRow("JPEG whole") << jpeg << none;
    QTest::newRow("progressive JPEG whole") << progressive << none;
    QTest::newRow("JPEG with bytes after its end") << jpeg + QByteArray(3000, '\x11') << none;
    // Read whole by libjpeg all the same: no end marker, zeros between two segments.
    QTest::newRow("JPEG without its end marker") << jpeg.left(jpeg.size() - 2) << none;
    // The offset is that of the FF DB marker itself, so the four zeros land between two whole
    // segments and split neither.
    const int dqt = markers(jpeg, 0xDB).value(0);
    QTest::newRow("zeros between segments") << jpeg.left(dqt) + QByteArray(4, '\0') + jpeg.mid(dqt) << none;

    QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << cut;
    QTest::newRow("JPEG cut near its end") << jpeg.left(jpeg.size() - 200) << cut;
    const int sos = markers(jpeg, 0xDA).value(0);
    // With three colour components the scan header takes 14 bytes, marker included, so 20 leaves
    // just 6 bytes of scan data.
    QTest::newRow("JPEG cut after its scan header") << jpeg.left(sos + 20) << cut;
    QTest::newRow("JPEG cut in its header") << jpeg.left(sos - 30) << cut;
    // Only the 64 zeros set this apart from the row above that ends without its marker and counts
    // as whole: more bytes follow the data, yet no marker comes.
    QTest::newRow("JPEG without its end marker, zeros after") << jpeg.left(jpeg.size() - 2) + QByteArray(64, '\0')
                                                              << cut;
    // The padding restores the original length, so the size alone cannot give the cut away.
    QTest::newRow("JPEG cut and padded with zeros")
        << jpeg.left(jpeg.size() / 2) + QByteArray(jpeg.size() - jpeg.size() / 2, '\0') << cut;
    const QList<int> scans = markers(progressive, 0xDA);
    // Cut right at the third scan's marker: the first two scans are complete, and only the scans
    // that never come show the loss.
    QTest::newRow("progressive JPEG cut between scans") << progressive.left(scans.at(2)) << cut;
    QTest::newRow("progressive JPEG cut in a scan") << progressive.left(scans.at(1) + 400) << cut;
    QByteArray overwritten = jpeg;
    // Four bytes replace four, so the length and the end marker stay as they were. The expected
    // fault is therefore damage and not a cut.
    overwritten.replace(jpeg.size() / 2, 4, QByteArray("\xFF\xD8\xFF\xE0", 4));
    QTest::newRow("JPEG with a start marker in its data") << overwritten << damaged;

    const QByteArray png = encoded(picture, "png");
    QTest::newRow("PNG whole") << png << none;
    QTest::newRow("PNG cut in half") << png.left(png.size() / 2) << cut;
    // A PNG's end chunk is 12 bytes: 4 of length, 4 of type, no data and 4 of checksum. All the
    // pixel data is still there, and the file counts as cut.
    QTest::newRow("PNG without its end chunk") << png.left(png.size() - 12) << cut;
    const QByteArray bmp = encoded(picture, "bmp");
    QTest::newRow("BMP whole") << bmp << none;
    QTest::newRow("BMP cut") << bmp.left(bmp.size() - 1) << cut;
    // The BMP file header takes 14 bytes, so 20 ends inside the header that follows it, before the
    // picture's format is known.
    QTest::newRow("BMP header only") << bmp.left(20) << cut;
    // Other contents are the decoder's to refuse.
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) << none;
    QTest::newRow("text") << QByteArray("shoot notes\n") << none;
}

void tst_PictureFault::dataFault()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, fault);
    QCOMPARE(int(pictureDataFault(bytes)), fault);
}

// 333 x 250 is a multiple of 8 in neither direction (41 * 8 + 5 and 31 * 8 + 2), so its edge
// blocks are only partly covered. The gray picture has one component in place of three.
void tst_PictureFault::cutAtAnyPointIsCut_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::newRow("100 x 75") << encoded(detailedPicture(100, 75), "jpeg");
    QTest::newRow("333 x 250") << encoded(detailedPicture(333, 250), "jpeg");
    QTest::newRow("640 x 480") << encoded(detailedPicture(640, 480), "jpeg");
    QTest::newRow("gray 333 x 250") << encoded(detailedPicture(333, 250).convertToFormat(QImage::Format_Grayscale8),
                                               "jpeg");
    QTest::newRow("progressive 333 x 250") << encoded(detailedPicture(333, 250), "jpeg", true);
}

void tst_PictureFault::cutAtAnyPointIsCut()
{
    QFETCH(QByteArray, jpeg);
    QCOMPARE(pictureDataFault(jpeg), pictureFault::None);
    QCOMPARE(pictureDataFault(jpeg.left(jpeg.size() - 2)), pictureFault::None);
    // From just after the start marker to the last data byte.
    for (int i = 1; i <= 40; ++i) {
        // Forty sizes spread over the file. For 10006 bytes, i = 1 gives 253 and i = 40 gives
        // 10003, which drops the end marker and one data byte. The qint64 keeps the product from
        // overflowing an int.
        const int size = 3 + int(qint64(jpeg.size() - 6) * i / 40);
        QVERIFY2(pictureDataFault(jpeg.left(size)) == pictureFault::Cut, qPrintable(QString::number(size)));
    }
}

void tst_PictureFault::cutJpegIsWhatQtFillsIn()
{
    // The fault the check is for: Qt's reader hands out a cut JPEG at its full size, its lower part made up.
    const QByteArray jpeg = encoded(detailedPicture(320, 240), "jpeg");
    // QBuffer works on this array through a pointer, so it must outlive the buffer and the reader.
    QByteArray cut = jpeg.left(jpeg.size() / 2);
    QBuffer buffer(&cut);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    const QImage filled = reader.read();
    QCOMPARE(filled.size(), QSize(320, 240));
    QCOMPARE(pictureDataFault(cut), pictureFault::Cut);
}

void tst_PictureFault::everyFaultHasItsPair()
{
    // The list is kept by hand: a fault added to the enum is checked only once it is added here.
    // None is left out because it has no text, as the last check shows.
    const pictureFault faults[] = {pictureFault::Unreadable, pictureFault::Empty, pictureFault::NotPicture,
                                   pictureFault::Unsupported, pictureFault::TooManyPixels, pictureFault::FarTooLarge,
                                   pictureFault::Cut, pictureFault::Damaged};
    QStringList shown;
    for (const pictureFault fault : faults) {
        const pictureFaultText text = pictureFaultTexts(fault);
        QVERIFY(qstrlen(text.zh) > 0 && qstrlen(text.en) > 0);
        // The Chinese text is shown.
        QCOMPARE(pictureFaultShown(fault), QString::fromUtf8(text.zh));
        shown << pictureFaultShown(fault);
    }
    // Two faults with the same text would leave fewer strings than faults, 7 against 8.
    shown.removeDuplicates();
    QCOMPARE(shown.size(), int(sizeof(faults) / sizeof(faults[0])));
    QVERIFY(pictureFaultShown(pictureFault::None).isEmpty());
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PictureFault, QGuiApplication>(argc, argv);
}

#include "tst_picturefault.moc"
