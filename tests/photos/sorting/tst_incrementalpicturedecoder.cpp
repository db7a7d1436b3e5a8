// The row-by-row decoder against QImageReader's decode of the same files: JPEG kinds, other formats, and files
// that are damaged or missing.
#include "photos/sorting/incrementalpicturedecoder.h"

#include "common/hostilepictures.h"
#include "common/teststartup.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each channel wraps at 256, so neighbouring pixels differ strongly and a row or column that lands
// in the wrong place changes the image. Pixel (1, 0) is (7, 0, 3) and pixel (0, 1) is (1, 5, 3).
QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    return image;
}

// The format is taken from the content, not the suffix, so a JPEG stored as p.png still decodes. A
// file that cannot be read gives a null image, which the refusal tests rely on.
QImage readerDecode(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// Returns path so that a call can initialise a variable. A failed write ends the whole run through
// qFatal, as QVERIFY cannot be used in a function that returns a value.
QString writeJpeg(const QString &path, const QImage &image, bool progressive = false, int quality = 90)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot write the test picture");
    return path;
}

} // namespace

class tst_incrementalPictureDecoder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sameAsTheReader_data();
    void sameAsTheReader();
    void decodesBandByBand();
    void unreadableFiles_data();
    void unreadableFiles();
    void refusesWhatTheReaderRefuses_data();
    void refusesWhatTheReaderRefuses();
    void refusesPicturesBeyondTheBound_data();
    void refusesPicturesBeyondTheBound();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest runs this before each test and each data row, so a row starts with an empty directory and
// may reuse names such as p.jpg. Assigning the new directory deletes the previous one with its
// files.
void tst_incrementalPictureDecoder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_incrementalPictureDecoder::sameAsTheReader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("colour jpeg") << "colour";
    QTest::newRow("odd size jpeg") << "odd";
    QTest::newRow("progressive jpeg") << "progressive";
    QTest::newRow("gray jpeg") << "gray";
    QTest::newRow("jpeg with a colour profile") << "icc";
    QTest::newRow("truncated jpeg") << "truncated";
    QTest::newRow("png") << "png";
    QTest::newRow("jpeg named .png") << "misnamed";
}

void tst_incrementalPictureDecoder::sameAsTheReader()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(kind == "png" || kind == "misnamed" ? "p.png" : "p.jpg");
    if (kind == "colour" || kind == "misnamed") {
        writeJpeg(path, pattern(320, 240));
    } else if (kind == "odd") {
        writeJpeg(path, pattern(333, 177));
    } else if (kind == "progressive") {
        writeJpeg(path, pattern(320, 240), true);
    } else if (kind == "gray") {
        writeJpeg(path, pattern(200, 150).convertToFormat(QImage::Format_Grayscale8));
    } else if (kind == "icc") {
        QImage image = pattern(160, 120);
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        writeJpeg(path, image);
    } else if (kind == "truncated") {
        writeJpeg(path, pattern(320, 240));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Half of the file leaves the header and part of the scan. The reader still returns a
        // picture for it, as the check on expected requires, and the decoder must fill the lost
        // rows the same way.
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QVERIFY(pattern(120, 90).save(path, "PNG"));
    }
    const QImage expected = readerDecode(path);
    QVERIFY(!expected.isNull());

    incrementalPictureDecoder decoder(path);
    QCOMPARE(decoder.size(), expected.size());
    QVERIFY(!decoder.isDone());
    QVERIFY(decoder.image().isNull());   // nothing before the end
    QVERIFY(decoder.finish());
    QVERIFY(decoder.isDone());
    const QImage image = decoder.image();
    QCOMPARE(image.format(), expected.format());
    QCOMPARE(image, expected);
    QCOMPARE(image.colorSpace(), expected.colorSpace());
    // Bytes per pixel follow the decoded depth: the gray row gives 200 * 150 * 1 = 30000, while a
    // 320 x 240 picture at depth 32 gives 307200.
    QCOMPARE(decoder.expectedBytes(), qint64(image.width()) * image.height() * (image.depth() / 8));
}

void tst_incrementalPictureDecoder::decodesBandByBand()
{
    // A picture of many bands, stepped with the smallest budget: every step ends after one band.
    const QString path = writeJpeg(m_dir->filePath("tall.jpg"), pattern(64, 16 * 40));
    incrementalPictureDecoder decoder(path);
    int steps = 0;
    while (!decoder.step(0))
        ++steps;
    // The 640 rows make 40 bands of 16. The step that completes the picture returns true and is
    // not counted, so at least 39 steps return false before it.
    QVERIFY2(steps >= 39, qPrintable(QString::number(steps)));
    QCOMPARE(decoder.image(), readerDecode(path));
    // Done stays done.
    QVERIFY(decoder.step(0));
    QVERIFY(decoder.finish());
}

void tst_incrementalPictureDecoder::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a picture at all") << true;
    QTest::newRow("jpeg start, then garbage") << QByteArray("\xFF\xD8\xFF\xE0garbage garbage garbage", 26) << true;
    QTest::newRow("jpeg start only") << QByteArray("\xFF\xD8\xFF", 3) << true;
}

void tst_incrementalPictureDecoder::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString path = m_dir->filePath("bad.jpg");
    if (exists) {
        // The file object ends with this block, which flushes and closes it before the decoder
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    incrementalPictureDecoder decoder(path);
    QVERIFY(!decoder.finish());
    QVERIFY(decoder.isDone());
    QVERIFY(decoder.image().isNull());
    QVERIFY(readerDecode(path).isNull());
}

void tst_incrementalPictureDecoder::refusesWhatTheReaderRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray jpeg = hostile::jpegOf(pattern(48, 40));
    // The position of the baseline frame header's marker in the stream. Zero or less fails the
    // check below, and no row is added then.
    const int sof = hostile::jpegSegment(jpeg, 0xC0);
    QVERIFY(sof > 0 && jpeg.endsWith("\xFF\xD9"));
    // The two marker bytes are not part of the segment's big-endian length, which does count its
    // own two bytes. Length bytes 0x00 0x11 give 2 + 17 = 19 bytes to copy.
    const int sofLength = 2 + (uchar(jpeg[sof + 2]) << 8 | uchar(jpeg[sof + 3]));
    // libjpeg meets the second frame header only in jpeg_finish_decompress, after the last row.
    QByteArray twoFrames = jpeg;
    // Inserted before the last two bytes, the end marker, so the stream still ends with it.
    twoFrames.insert(twoFrames.size() - 2, jpeg.mid(sof, sofLength));
    QTest::newRow("second frame header after the scan") << twoFrames;
}

void tst_incrementalPictureDecoder::refusesWhatTheReaderRefuses()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath("refused.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(readerDecode(path).isNull());
    incrementalPictureDecoder decoder(path);
    QVERIFY(!decoder.finish());
    QVERIFY(decoder.isDone());
    QVERIFY(decoder.image().isNull());
    // A second decoder takes the step path to the same refusal. The loop relies on step returning
    // true once decoding has failed; otherwise it would not end.
    incrementalPictureDecoder stepped(path);
    while (!stepped.step(0)) {
    }
    QVERIFY(stepped.image().isNull());
}

void tst_incrementalPictureDecoder::refusesPicturesBeyondTheBound_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("gif frame beyond its screen") << hostile::gifFrameBeyondScreen();
    // 12000 * 9000 is 108000000 pixels. The PNG row is 10001 * 10000 = 100010000, barely above 100
    // million.
    QTest::newRow("jpeg header of 108 megapixels") << hostile::jpegHeaderOnly(12000, 9000);
    QTest::newRow("png of 100.01 megapixels") << hostile::pngBlack(10001, 10000);
}

void tst_incrementalPictureDecoder::refusesPicturesBeyondTheBound()
{
    QFETCH(QByteArray, content);
    // The rows share one .jpg name, so the suffix says nothing about the GIF and the PNG.
    const QString path = m_dir->filePath("large.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    incrementalPictureDecoder decoder(path);
    // Nothing to budget for: the cache does not make room for a picture that is never decoded.
    QCOMPARE(decoder.expectedBytes(), qint64(0));
    QVERIFY(!decoder.finish());
    QVERIFY(decoder.image().isNull());
}

VEXILO_TEST_GUILESS_MAIN(tst_incrementalPictureDecoder)
#include "tst_incrementalpicturedecoder.moc"
