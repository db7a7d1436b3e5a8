// The picture bound of every photo reader: tiny files whose header (or whose frame, for a GIF) declares more
// pixels than a camera makes are refused before they are decoded, and a camera's photo still reads.
#include "shell/picturebounds.h"

#include "common/hostilepictures.h"
#include "common/patientfixture.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/incrementalpicturedecoder.h"
#include "qrcode/qrphotoreader.h"
#include "shell/widgets/calyraapplication.h"
#include "slideshow/slideimage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

// Feeds small files that declare too many pixels, carry too many bytes or are no supported picture
// to the bound checks themselves and then to the readers built on them, and checks that an
// ordinary photo still passes. Each _data slot supplies the rows of the test it is named after,
// and write() puts their bytes into a temporary folder shared by all tests. The picture cache and
// the read shelf are static and outlive a single test, so tests that depend on their content call
// forget() first.
class tst_PictureBounds : public QObject
{
    Q_OBJECT

private slots:
    void sizeRule_data();
    void sizeRule();
    void formatRule_data();
    void formatRule();
    void readersRefuse_data();
    void readersRefuse();
    void readersTakeAPhoto();
    void fileFarLargerThanItsPicture_data();
    void fileFarLargerThanItsPicture();
    void readSaysWhyNothingWasRead_data();
    void readSaysWhyNothingWasRead();
    void shelfReadsIntoKeptBuffers();
    void shelfKeepsOnlyUnsharedBuffersWithinItsBytes();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

// Writing to a name used before replaces that file. A failure ends the whole run, because QVERIFY
// cannot leave a function that returns a value and a half-written picture would falsify the
// refusals.
QString tst_PictureBounds::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test picture");
    return path;
}

void tst_PictureBounds::sizeRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("camera photo") << QSize(6000, 4000) << true;
    // The bound is inclusive: 10000 x 10000 is exactly 100,000,000 pixels and passes, while the
    // next row adds 10,000 and fails.
    QTest::newRow("100 megapixels") << QSize(10000, 10000) << true;
    QTest::newRow("one row more") << QSize(10000, 10001) << false;
    // The product is 4,294,836,225, more than 32 bits signed can hold. Wrapped it would be
    // -131,071 and look small, so the pixel count must be taken in 64 bits.
    QTest::newRow("widest jpeg") << QSize(65535, 65535) << false;
    // Both rules of thumb about single sides fail here: one side is 1, yet the product is one
    // pixel beyond the bound.
    QTest::newRow("long strip") << QSize(100000001, 1) << false;
    // An area of 0 lies under the bound, so an empty side has to be refused separately.
    QTest::newRow("empty") << QSize(0, 10) << false;
    // A default QSize is -1 x -1, whose product is 1: a check of the area alone would let it
    // through.
    QTest::newRow("invalid") << QSize() << false;
}

void tst_PictureBounds::sizeRule()
{
    QFETCH(QSize, size);
    QFETCH(bool, allowed);
    QCOMPARE(pictureSizeAllowed(size), allowed);
}

void tst_PictureBounds::formatRule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("allowed");
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    // Encodes the same 40 x 30 picture in the format asked for, so the rows built with it differ
    // in format and not in size.
    const auto encoded = [&small](const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, format);
        return bytes;
    };
    QTest::newRow("jpeg") << encoded("JPEG") << true;
    QTest::newRow("png") << encoded("PNG") << true;
    QTest::newRow("bmp") << encoded("BMP") << true;
    QTest::newRow("100 megapixel png") << hostile::pngBlack(10000, 10000) << true;
    // Refused for its format: at 1,200 pixels it is far within the bound, and the same picture
    // passes as JPEG, PNG and BMP.
    QTest::newRow("ppm") << encoded("PPM") << false;
    QTest::newRow("gif frame beyond its screen") << hostile::gifFrameBeyondScreen() << false;
    QTest::newRow("gif of 131 megapixels") << hostile::gifLargeScreen() << false;
    QTest::newRow("jpeg header of 108 megapixels") << hostile::jpegHeaderOnly(12000, 9000) << false;
    // 10001 x 10000 is 100,010,000 pixels, one column more than the PNG above that is allowed.
    QTest::newRow("png of 100.01 megapixels") << hostile::pngBlack(10001, 10000) << false;
    QTest::newRow("text") << QByteArray("no picture") << false;
}

void tst_PictureBounds::formatRule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, allowed);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QCOMPARE(pictureWithinBounds(reader), allowed);
    if (allowed) {
        // The reader still decodes after the header was looked at.
        const QSize header = reader.size();
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), header);
    }
}

void tst_PictureBounds::readersRefuse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // A GIF under a .jpg name, and the next one under .png: the suffix does not tell the format,
    // so a reader has to judge by the content.
    QTest::newRow("gif frame beyond its screen") << "frame.jpg" << hostile::gifFrameBeyondScreen();
    QTest::newRow("gif of 131 megapixels") << "screen.png" << hostile::gifLargeScreen();
    QTest::newRow("jpeg header of 108 megapixels") << "header.jpg" << hostile::jpegHeaderOnly(12000, 9000);
    QTest::newRow("png of 100.01 megapixels") << "large.png" << hostile::pngBlack(10001, 10000);
}

void tst_PictureBounds::readersRefuse()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    // An empty array would be refused by the readers as well, and the row would then pass without
    // testing its picture.
    QVERIFY(!bytes.isEmpty());
    const QString path = write(name, bytes);

    incrementalPictureDecoder decoder(path);
    QVERIFY(!decoder.finish());
    QVERIFY(decoder.image().isNull());

    // Starts from an empty cache, so the answers below come from this file. The refusals must also
    // hold for calls that follow one another on the same path, whatever the first one left in the
    // cache.
    cellPictureCache::forget();
    QVERIFY(cellPictureCache::picture(path).isNull());
    QVERIFY(cellPictureCache::scaledPicture(path, 0.25).isNull());
    QVERIFY(!cellPictureCache::pictureSize(path).isValid());
    QImage cut;
    // A refused cut returns false and must leave the output image null, so that a caller cannot
    // pick up a partial picture.
    QVERIFY(!cellPictureCache::readCut(path, QRectF(0, 0, 50, 50), cut));
    QVERIFY(cut.isNull());

    QVERIFY(loadScaledSlideImage(path, QSize(300, 200)).isNull());
    QVERIFY(QRPhotoReader().decodeBytes(bytes).isEmpty());
    QVERIFY(pictureReadShelf::read(path).isEmpty());
    QVERIFY(pictureImportJob::readStorableImage(path).isNull());
    // Rotation is the one reader here that writes the picture back; the comparison at the end
    // shows that a refusal leaves the bytes alone.
    QVERIFY(!rotatePictureFile(path, 90));
    QVERIFY(myListWidgetItem::readThumbnail(path, 120, 90).isNull());
    image_file_info photo;
    photo.file_name = path;
    // A refused photo counts as 0 x 0, which is not the invalid size that pictureSize() gives for
    // the same file.
    QCOMPARE(imageThumbWidget::largestPhotoSize({photo}), QSize(0, 0));
    QVERIFY(g_app->loadPixmapOriented(path).isNull());

    // Nothing was lost: the file is as it was.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void tst_PictureBounds::readersTakeAPhoto()
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(200, 100, 50));
    const QString path = write(QStringLiteral("photo.jpg"), hostile::jpegOf(photo));

    incrementalPictureDecoder decoder(path);
    QVERIFY(decoder.finish());
    QCOMPARE(decoder.image().size(), photo.size());
    cellPictureCache::forget();
    QCOMPARE(cellPictureCache::picture(path).size(), photo.size());
    QCOMPARE(cellPictureCache::pictureSize(path), photo.size());
    QImage cut;
    QVERIFY(cellPictureCache::readCut(path, QRectF(0, 0, 32, 24), cut));
    QVERIFY(!loadScaledSlideImage(path, QSize(32, 24)).isNull());
    QCOMPARE(pictureImportJob::readStorableImage(path).size(), photo.size());
    QVERIFY(!myListWidgetItem::readThumbnail(path, 32, 24).isNull());
    image_file_info info;
    info.file_name = path;
    QCOMPARE(imageThumbWidget::largestPhotoSize({info}), photo.size());
    QCOMPARE(g_app->loadPixmapOriented(path).size(), photo.size());
    // Comes last because it rewrites the file: the 64 x 48 photo reads as 48 x 64 afterwards, and
    // the size checks above would no longer hold.
    QVERIFY(rotatePictureFile(path, 90));
    QCOMPARE(QImageReader(path).size(), photo.size().transposed());
}

void tst_PictureBounds::fileFarLargerThanItsPicture_data()
{
    QTest::addColumn<qint64>("beyondBound");   // file size minus the bound; 0 and below are allowed
    QTest::addColumn<bool>("photoAlone");      // the photo's own bytes, nothing appended
    QTest::newRow("the photo") << qint64(0) << true;
    QTest::newRow("up to the bound") << qint64(0) << false;
    QTest::newRow("a byte beyond") << qint64(1) << false;
    // 256 MiB past the bound, which costs little disk space where the file system keeps the
    // appended zeros as a hole.
    QTest::newRow("far beyond") << qint64(256) * 1024 * 1024 << false;
}

void tst_PictureBounds::fileFarLargerThanItsPicture()
{
    QFETCH(qint64, beyondBound);
    QFETCH(bool, photoAlone);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(20, 120, 220));
    const QByteArray jpeg = hostile::jpegOf(photo);
    const QString path = write(QStringLiteral("padded.jpg"), jpeg);
    const qint64 bound = maxPictureFileBytes(photo.size());
    // Four bytes for each pixel plus a fixed slack: 64 * 48 * 4 = 12,288 bytes on top of
    // kPictureFileSlack. The bound follows the picture's size, so a larger photo may have a larger
    // file.
    QCOMPARE(bound, 64 * 48 * 4 + kPictureFileSlack);
    const qint64 size = photoAlone ? jpeg.size() : bound + beyondBound;
    {
        // Bytes after the picture's end, as a phone appends a clip: zeros, sparse on disk.
        QFile file(path);
        QVERIFY(file.resize(size));
    }
    // The row with the photo alone has 0 here as well, so it counts as allowed without a case of
    // its own.
    const bool allowed = beyondBound <= 0;

    const QByteArray read = readPictureFile(path);
    // All or nothing: an allowed file comes back whole, with the zeros after the picture, and a
    // refused one gives no bytes rather than its first part.
    QCOMPARE(read.size(), allowed ? int(size) : 0);
    QCOMPARE(pictureReadShelf::read(path), read);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(pictureFileWithinBounds(&file), allowed);
    // The check reads from the open file but must put the position back to 0, so the caller can go
    // on to read from the start. The last comparison of this test relies on it.
    QCOMPARE(file.pos(), qint64(0));

    incrementalPictureDecoder decoder(path);
    // An allowed file still decodes with zeros after the picture's end, so padding within the
    // bound does not make a photo unreadable.
    QCOMPARE(decoder.finish(), allowed);
    QCOMPARE(pictureImportJob::readStorableImage(path).isNull(), !allowed);
    QCOMPARE(myListWidgetItem::readThumbnail(path, 32, 24).isNull(), !allowed);
    // Nothing was lost: the file is as it was.
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(file.read(jpeg.size()), jpeg);
}

void tst_PictureBounds::readSaysWhyNothingWasRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");   // of the file, a hole after the bytes; 0: the bytes alone; -1: no file
    QTest::addColumn<int>("fault");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(20, 120, 220));
    const QByteArray jpeg = hostile::jpegOf(photo);
    QTest::newRow("a photo") << jpeg << qint64(0) << int(pictureFault::None);
    // A file that cannot be opened and one that opens but holds nothing (the next row) are
    // different faults, although both give empty bytes.
    QTest::newRow("no file") << QByteArray() << qint64(-1) << int(pictureFault::Unreadable);
    QTest::newRow("empty file") << QByteArray() << qint64(0) << int(pictureFault::Empty);
    QTest::newRow("text") << QByteArray("notes of the shoot\n") << qint64(0) << int(pictureFault::NotPicture);
    // A GIF is recognised as a picture of a kind not taken, unlike the text above, which is no
    // picture at all.
    QTest::newRow("GIF") << hostile::gifFrameBeyondScreen() << qint64(0) << int(pictureFault::Unsupported);
    // Begins as a JPEG does but has no header after that, so it counts as damaged and not as
    // something other than a picture.
    QTest::newRow("start marker and text") << QByteArray("\xFF\xD8 not really a photo", 22) << qint64(0)
                                           << int(pictureFault::Damaged);
    QTest::newRow("header of 400 megapixels") << hostile::jpegHeaderOnly(20000, 20000) << qint64(0)
                                              << int(pictureFault::TooManyPixels);
    // The picture itself is within the pixel bound; the 769,654,784 bytes of the whole file are
    // what is refused.
    QTest::newRow("photo and 734 MB") << jpeg << (qint64(734) << 20) << int(pictureFault::FarTooLarge);
}

void tst_PictureBounds::readSaysWhyNothingWasRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(int, fault);
    const QString path = m_dir.filePath(QStringLiteral("why.jpg"));
    // The rows share one file name, so a leftover would give the row without a file something to
    // read.
    QFile::remove(path);
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        if (size > 0)
            QVERIFY(file.resize(size));
    }
    // Starts as a fault, so the photo's row passes only if the call writes None on success instead
    // of leaving the variable alone.
    pictureFault why = pictureFault::Damaged;
    const QByteArray read = readPictureFile(path, {}, &why);
    QCOMPARE(int(why), fault);
    QCOMPARE(read, fault == int(pictureFault::None) ? bytes : QByteArray());
    QFile file(path);
    // Skipped for the row without a file, which cannot be opened. For the others the check on an
    // open file must name the same fault as the read by path, and leave the position at 0.
    if (file.open(QIODevice::ReadOnly)) {
        QCOMPARE(int(pictureFileFault(&file)), fault);
        QCOMPARE(file.pos(), qint64(0));
    }
    QFile::remove(path);
}

void tst_PictureBounds::shelfReadsIntoKeptBuffers()
{
    pictureReadShelf::forget();
    QImage photo(640, 480, QImage::Format_RGB32);
    // Varied pixels keep the large JPEG from compressing to almost nothing; the test needs it to
    // be longer than the small one.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    const QByteArray large = hostile::jpegOf(photo);
    const QByteArray small = hostile::jpegOf(photo.scaled(64, 48));
    QVERIFY(large.size() > small.size());
    const QString largePath = write(QStringLiteral("large.jpg"), large);
    const QString smallPath = write(QStringLiteral("small.jpg"), small);

    QByteArray bytes = pictureReadShelf::read(largePath, [] {});
    QCOMPARE(bytes, large);
    // A buffer that is handed out does not count as kept; it comes back to the shelf only through
    // giveBack().
    QCOMPARE(pictureReadShelf::keptBytes(), qint64(0));
    // Moved, not copied: a copy held here would share the data, and the shelf does not keep a
    // buffer that is still shared.
    pictureReadShelf::giveBack(std::move(bytes));
    // At least the file's length, not exactly it, as a buffer may have more room than the bytes it
    // holds.
    QVERIFY(pictureReadShelf::keptBytes() >= large.size());

    // A smaller file read into the larger buffer is its own bytes, nothing of the earlier file after them.
    bytes = pictureReadShelf::read(smallPath);
    // Back to 0, so the kept buffer was taken for this read and not left on the shelf beside a new
    // one.
    QCOMPARE(pictureReadShelf::keptBytes(), qint64(0));
    QCOMPARE(bytes, small);
    QCOMPARE(QImage::fromData(bytes).size(), QSize(64, 48));
    pictureReadShelf::giveBack(std::move(bytes));

    // The file read again after it changed on disk is read as it is now.
    QVERIFY(write(QStringLiteral("small.jpg"), large) == smallPath);
    QCOMPARE(pictureReadShelf::read(smallPath), large);
    // A missing file gives empty bytes, not the content of an earlier read.
    QVERIFY(pictureReadShelf::read(m_dir.filePath(QStringLiteral("missing.jpg"))).isEmpty());
    pictureReadShelf::forget();
}

void tst_PictureBounds::shelfKeepsOnlyUnsharedBuffersWithinItsBytes()
{
    pictureReadShelf::forget();
    QByteArray shared(1024, 'x');
    // QByteArray shares its data on copying, so this second owner remains even after the first is
    // moved into giveBack().
    const QByteArray holder = shared;
    pictureReadShelf::giveBack(std::move(shared));
    QCOMPARE(pictureReadShelf::keptBytes(), qint64(0));   // someone still reads it

    // One byte more than the shelf may hold in all, so the buffer is dropped at once.
    pictureReadShelf::giveBack(QByteArray(int(pictureReadShelf::kBytes) + 1, 'x'));
    QCOMPARE(pictureReadShelf::keptBytes(), qint64(0));

    // Eight buffers of a fifth each come to 1.6 times the limit, so the later ones cannot all be
    // kept beside the earlier ones. The limit is checked after each return, not just at the end.
    const int part = int(pictureReadShelf::kBytes / 5);
    for (int i = 0; i < 8; ++i) {
        pictureReadShelf::giveBack(QByteArray(part, char('a' + i)));
        QVERIFY(pictureReadShelf::keptBytes() <= pictureReadShelf::kBytes);
    }
    // A full shelf must not simply throw everything away: at least four fifths of its bytes are
    // still in use after the eighth buffer.
    QVERIFY(pictureReadShelf::keptBytes() >= 4LL * part);
    pictureReadShelf::forget();
    QCOMPARE(pictureReadShelf::keptBytes(), qint64(0));
}

int main(int argc, char **argv)
{
    // The fixture must have g_app ready before the slots run, since two of them load pictures
    // through it.
    return PatientFixture::runTest<tst_PictureBounds>(argc, argv);
}

#include "tst_picturebounds.moc"
