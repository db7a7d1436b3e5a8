// The QR reader of photographs: the sizes a picture is decoded at, reduced copies first and the whole picture
// last; for a JPEG, a reduced gray copy first and larger ones only on a sign of a code; files that are no
// pictures are not read past their header.
#include "qrcode/qrphotoreader.h"

#include "qrcode/grayjpegreader.h"
#include "qrcode/qrcodeimage.h"
#include "common/corefixture.h"
#include "qrphotofixture.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// A file that counts the bytes read from it.
class CountingFile : public QFile
{
public:
    using QFile::QFile;
    qint64 bytesRead() const { return m_read; }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const qint64 n = QFile::readData(data, maxlen);
        if (n > 0)
            m_read += n;
        return n;
    }

private:
    qint64 m_read = 0;
};

// Large enough that reading it whole would show; sparse, so it costs no disk.
const qint64 kLargeFile = qint64(512) << 20;

} // namespace

Q_DECLARE_METATYPE(std::vector<QSize>)
Q_DECLARE_METATYPE(std::vector<int>)

class tst_QRPhotoReader : public QObject
{
    Q_OBJECT

private slots:
    void attemptsEndAtFullSize_data();
    void attemptsEndAtFullSize();
    void jpegDenominators_data();
    void jpegDenominators();
    void readsJpegCodesOfEverySize_data();
    void readsJpegCodesOfEverySize();
    void grayReaderScalesAsLibjpeg();
    void grayReaderDecodesIntoTheMemoryItIsGiven_data();
    void grayReaderDecodesIntoTheMemoryItIsGiven();
    void oneReaderReadsEveryPhotoAsAFreshOne();
    void largeNonPictureIsNotRead_data();
    void largeNonPictureIsNotRead();
    void pictureIsReadAndDecoded();
    void formCodeReadsAtScreenSizes_data();
    void formCodeReadsAtScreenSizes();
    void readersOnSeveralThreadsReadAlike();

private:
    QTemporaryDir m_dir;
};

void tst_QRPhotoReader::attemptsEndAtFullSize_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<std::vector<QSize>>("sizes");
    // Reduced copies keep the aspect as Qt's own fitting does.
    auto fit = [](const QSize &size, int longest) { return size.scaled(longest, longest, Qt::KeepAspectRatio); };
    const QSize camera(6000, 4000);
    QTest::newRow("camera photo") << camera << std::vector<QSize>{fit(camera, 1024), fit(camera, 2048), camera};
    const QSize portrait(3000, 4000);
    QTest::newRow("portrait camera photo") << portrait
                                           << std::vector<QSize>{{768, 1024}, {1536, 2048}, portrait};
    const QSize over(2049, 1000);
    QTest::newRow("just over the last step") << over << std::vector<QSize>{fit(over, 1024), fit(over, 2048), over};
    QTest::newRow("the last step itself") << QSize(2048, 1536) << std::vector<QSize>{{1024, 768}, {2048, 1536}};
    QTest::newRow("between the steps") << QSize(1600, 1200) << std::vector<QSize>{{1024, 768}, {1600, 1200}};
    QTest::newRow("below the first step") << QSize(800, 600) << std::vector<QSize>{{800, 600}};
}

void tst_QRPhotoReader::attemptsEndAtFullSize()
{
    QFETCH(QSize, full);
    QFETCH(std::vector<QSize>, sizes);
    const std::vector<QSize> attempts = QRPhotoReader::attemptSizes(full);
    QCOMPARE(int(attempts.size()), int(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i)
        QCOMPARE(attempts[i], sizes[i]);
    // Each attempt is larger than the one before; every picture is tried at its own size last.
    for (size_t i = 1; i < attempts.size(); ++i)
        QVERIFY(attempts[i].width() > attempts[i - 1].width());
    QCOMPARE(attempts.back(), full);
}

void tst_QRPhotoReader::jpegDenominators_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<std::vector<int>>("denominators");
    QTest::newRow("12 MP") << QSize(4000, 3000) << std::vector<int>{4, 2, 1};
    QTest::newRow("12 MP portrait") << QSize(3000, 4000) << std::vector<int>{4, 2, 1};
    QTest::newRow("48 MP") << QSize(8000, 6000) << std::vector<int>{8, 4, 2, 1};
    QTest::newRow("just below a quarter") << QSize(3995, 2000) << std::vector<int>{2, 1};
    QTest::newRow("half is the first side") << QSize(1999, 1000) << std::vector<int>{2, 1};
    QTest::newRow("small") << QSize(800, 600) << std::vector<int>{1};
}

void tst_QRPhotoReader::jpegDenominators()
{
    QFETCH(QSize, full);
    QFETCH(std::vector<int>, denominators);
    QCOMPARE(QRPhotoReader::jpegDenominators(full), denominators);
}

void tst_QRPhotoReader::readsJpegCodesOfEverySize_data()
{
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("readAtQuarter");
    // A code read in the quarter copy, and one too fine for it that the sign sends to the larger copies.
    QTest::newRow("large code") << 0.3 << 4.0 << true;
    QTest::newRow("small turned code") << 0.065 << 5.0 << false;
    // Modules of about 2 pixels at full size: readable in the whole picture only.
    QTest::newRow("code read at full size only") << 0.055 << 3.0 << false;
    QTest::newRow("no code") << 0.0 << 0.0 << false;
}

void tst_QRPhotoReader::readsJpegCodesOfEverySize()
{
    QFETCH(double, share);
    QFETCH(double, degrees);
    QFETCH(bool, readAtQuarter);
    const QString text = QStringLiteral("张晓燕,HX-1001,1971-03-07,1,欧阳医生,2024-05-01 09:10:00");
    const QImage photo = share > 0 ? QRPhotoFixture::photographedCode(text, 4000, 3000, degrees, share, 7)
                                   : QRPhotoFixture::plainPhoto(4000, 3000, 7);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(photo.save(&buffer, "JPG", 90));

    const grayJpegReader jpeg(bytes);
    QVERIFY(jpeg.isValid());
    const QImage quarter = jpeg.read(4);
    QCOMPARE(quarter.size(), QSize(1000, 750));
    QRPhotoReader reader;
    QCOMPARE(reader.decodeImage(quarter).isEmpty(), !readAtQuarter);
    if (!readAtQuarter)
        QCOMPARE(QRPhotoReader::mayShowCode(quarter), share > 0);
    QCOMPARE(reader.decodeBytes(bytes), share > 0 ? text : QString());
    // The same picture as PNG goes through Qt's reader and reads the same.
    if (share > 0.2) {
        QByteArray png;
        QBuffer pngBuffer(&png);
        QVERIFY(pngBuffer.open(QIODevice::WriteOnly));
        QVERIFY(photo.scaled(2000, 1500).save(&pngBuffer, "PNG"));
        QCOMPARE(reader.decodeBytes(png), text);
    }
}

void tst_QRPhotoReader::grayReaderScalesAsLibjpeg()
{
    QImage picture(401, 203, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(picture.save(&buffer, "JPG", 90));
    const grayJpegReader jpeg(bytes);
    QCOMPARE(jpeg.size(), QSize(401, 203));
    for (int d : {1, 2, 4, 8}) {
        const QImage gray = jpeg.read(d);
        QCOMPARE(gray.format(), QImage::Format_Grayscale8);
        QCOMPARE(gray.size(), QSize((401 + d - 1) / d, (203 + d - 1) / d));
        // Luminance of the colour: 0.299 R + 0.587 G + 0.114 B.
        QVERIFY(qAbs(int(gray.constScanLine(gray.height() / 2)[gray.width() / 2]) - 124) <= 3);
    }
    QVERIFY(jpeg.read(3).isNull());
    QVERIFY(!grayJpegReader(QByteArray("\xFF\xD8\xFF broken")).isValid());
    QVERIFY(!grayJpegReader(QByteArray()).isValid());
    QVERIFY(grayJpegReader(bytes.left(bytes.size() / 2)).isValid());
}

void tst_QRPhotoReader::grayReaderDecodesIntoTheMemoryItIsGiven_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    // libjpeg holds the coefficients of the whole picture, in the memory given too.
    QTest::newRow("progressive") << true;
}

void tst_QRPhotoReader::grayReaderDecodesIntoTheMemoryItIsGiven()
{
    // Pictures of two sizes and contents, decoded one after the other into one memory: each as a decode of its
    // own gives it, in the same pages.
    QFETCH(bool, progressive);
    auto encode = [progressive](const QImage &picture) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        writer.write(picture);
        return bytes;
    };
    const QByteArray large = encode(QRPhotoFixture::plainPhoto(1201, 803, 3));
    const QByteArray small = encode(QRPhotoFixture::photographedCode(QStringLiteral("李雷"), 333, 251, 3.0, 0.5, 4));
    grayJpegReader::keptMemory memory;
    QCOMPARE(memory.bytes(), qint64(0));
    const grayJpegReader first(large);
    const QImage whole = first.read(1, memory);
    QCOMPARE(whole, first.read(1));
    QCOMPARE(whole.constBits(), memory.pixels());
    const uchar *pixels = memory.pixels();
    const qint64 kept = memory.bytes();
    // The rows, and for a progressive picture its coefficients: 64 of two bytes for each pixel of a block.
    QVERIFY(kept >= qint64(1204) * 803 + (progressive ? qint64(1201) * 803 * 2 : 0));
    QVERIFY(progressive || kept < qint64(1204) * 804);
    for (int round = 0; round < 2; ++round) {
        for (int d : {1, 2, 4, 8}) {
            const QImage reduced = first.read(d, memory);
            QCOMPARE(reduced, first.read(d));
            QCOMPARE(reduced.constBits(), pixels);
        }
        const grayJpegReader second(small);
        for (int d : {1, 2}) {
            const QImage other = second.read(d, memory);
            QCOMPARE(other.size(), second.scaledSize(d));
            QCOMPARE(other, second.read(d));
            QCOMPARE(other.constBits(), pixels);
        }
    }
    QCOMPARE(memory.bytes(), kept);
    // A picture cut short decodes as it does on its own: nothing of what the memory held before shows.
    const grayJpegReader cut(large.left(large.size() * 2 / 3));
    QVERIFY(cut.isValid());
    QCOMPARE(cut.read(1, memory), cut.read(1));
    QVERIFY(first.read(3, memory).isNull());
    QVERIFY(grayJpegReader(QByteArray()).read(1, memory).isNull());
    QCOMPARE(memory.bytes(), kept);
}

void tst_QRPhotoReader::oneReaderReadsEveryPhotoAsAFreshOne()
{
    // Code photos of several sizes, read at the first copy and after a sign of a code, among plain, broken and
    // PNG photos: one reader taking them in turn reads each as a reader of its own does.
    auto encode = [](const QImage &picture, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format, 90);
        return bytes;
    };
    const QString first = QStringLiteral("李雷,HX-1,1980-01-01,0,韩医生,2026-12-16 09:00:00");
    const QString second = QStringLiteral("韩梅梅,HX-2,1981-02-02,1,韩医生,2026-12-16 09:05:00");
    const QByteArray bigCode = encode(QRPhotoFixture::photographedCode(first, 3200, 2400, 3.0, 0.3, 21), "JPG");
    const QByteArray plain = encode(QRPhotoFixture::plainPhoto(2400, 1800, 22), "JPG");
    // Modules of about 2 pixels at full size: read only in the whole picture.
    const QByteArray fineCode = encode(QRPhotoFixture::photographedCode(second, 4000, 3000, 3.0, 0.055, 7), "JPG");
    const QByteArray smallCode = encode(QRPhotoFixture::photographedCode(second, 900, 700, 2.0, 0.5, 24), "JPG");
    const QByteArray png = encode(QRPhotoFixture::photographedCode(first, 1200, 900, 5.0, 0.5, 25), "PNG");
    const std::vector<QByteArray> photos = {bigCode, plain, fineCode, bigCode.left(bigCode.size() / 2), smallCode,
                                            png, plain, bigCode};
    // The fine code is read only in the larger copies, after the sign of a code in the first.
    {
        const grayJpegReader jpeg(fineCode);
        const QImage firstCopy = jpeg.read(QRPhotoReader::jpegDenominators(jpeg.size()).front());
        QVERIFY(QRPhotoReader::decodeOnce(firstCopy, false).isEmpty());
        QVERIFY(QRPhotoReader::mayShowCode(firstCopy));
    }
    std::vector<QString> alone;
    for (const QByteArray &photo : photos) {
        QRPhotoReader fresh;
        alone.push_back(fresh.decodeBytes(photo));
    }
    QCOMPARE(alone[0], first);
    QCOMPARE(alone[2], second);
    QCOMPARE(alone[4], second);
    QCOMPARE(alone[5], first);
    QVERIFY(alone[1].isEmpty());
    QRPhotoReader reader;
    QCOMPARE(reader.keptBytes(), qint64(0));
    for (size_t i = 0; i < photos.size(); ++i)
        QCOMPARE(reader.decodeBytes(photos[i]), alone[i]);
    // It kept the memory of its largest copy (the fine code's beyond the first), and it is still all it keeps.
    const qint64 kept = reader.keptBytes();
    QVERIFY2(kept >= qint64(2000) * 1500, qPrintable(QString::number(kept)));
    for (const QByteArray &photo : {plain, smallCode})
        reader.decodeBytes(photo);
    QCOMPARE(reader.keptBytes(), kept);
}

void tst_QRPhotoReader::largeNonPictureIsNotRead_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    const QByteArray mp4("\x00\x00\x00\x20" "ftypisom\x00\x00\x02\x00" "isomiso2avc1mp41", 32);
    QTest::newRow("video") << QStringLiteral("clip.mp4") << mp4;
    QTest::newRow("video named as a photo") << QStringLiteral("IMG_0042.JPG") << mp4;
    QTest::newRow("zeros named as a photo") << QStringLiteral("blank.jpg") << QByteArray();
    QTest::newRow("text") << QStringLiteral("notes.txt") << QByteArray("shoot notes, day 1\n");
}

void tst_QRPhotoReader::largeNonPictureIsNotRead()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(fileName);
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(head), qint64(head.size()));
        QVERIFY(out.resize(kLargeFile));
    }
    CountingFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!QRPhotoReader::isPictureHeader(&file));
    QCOMPARE(file.pos(), qint64(0));
    QRPhotoReader reader;
    QVERIFY(reader.decodeDevice(&file).isEmpty());
    // Only the header was looked at.
    QVERIFY2(file.bytesRead() <= 256 * 1024, qPrintable(QString::number(file.bytesRead())));
    QVERIFY(reader.decodeFile(path).isEmpty());
    QFile::remove(path);
}

void tst_QRPhotoReader::pictureIsReadAndDecoded()
{
    QVERIFY(m_dir.isValid());
    const QString text = QStringLiteral("张晓燕,HX-1,1999-03-07,1,欧阳医生,2024-05-01 08:00:00");
    const QString path = m_dir.filePath(QStringLiteral("code.jpg"));
    QVERIFY(QRPhotoFixture::photographedCode(text, 2400, 1800, 4.0, 0.55, 7).save(path, "JPG", 90));
    CountingFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QRPhotoReader::isPictureHeader(&file));
    QCOMPARE(file.pos(), qint64(0));
    QRPhotoReader reader;
    QCOMPARE(reader.decodeDevice(&file), text);
    QCOMPARE(reader.decodeFile(path), text);
}

void tst_QRPhotoReader::formCodeReadsAtScreenSizes_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("text");
    const QString form = QStringLiteral("张晓燕,HX-1,1999-03-07,0,欧阳医生,2026-12-16 01:00:%1");
    // At 200 pixels the decoder's quick scan misses the code of second 17 (and reads second 16).
    for (const int side : {150, 200, 250, 300})
        for (const int second : {16, 17})
            QTest::addRow("%d px, second %d", side, second) << side << form.arg(second);
}

void tst_QRPhotoReader::formCodeReadsAtScreenSizes()
{
    QFETCH(int, side);
    QFETCH(QString, text);
    // The intake form's code as the window shows it: drawn at 300 pixels, smoothly scaled, on a white margin.
    const QImage code = createQRCodeImage({text, 300, 300}).scaledToWidth(side, Qt::SmoothTransformation);
    QImage paper(side + 80, side + 80, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(40, 40, code);
    }
    QRPhotoReader reader;
    QCOMPARE(reader.decodeImage(paper), text);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(paper.save(&buffer, "JPG", 95));
    QCOMPARE(reader.decodeBytes(jpeg), text);
}

void tst_QRPhotoReader::readersOnSeveralThreadsReadAlike()
{
    // Photos read in the quick scan, after the sign of a code, and none: decoded by readers on several threads
    // at once, each must read what one reader on this thread reads, every time.
    struct Case
    {
        QByteArray jpeg;
        QString text;
    };
    std::vector<Case> cases;
    const double shares[] = {0.3, 0.15, 0.0};
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("李雷,HX-%1,1980-01-0%1,0,韩医生,2026-12-16 09:00:00").arg(i + 1);
        const QImage photo = shares[i] > 0
            ? QRPhotoFixture::photographedCode(text, 2400, 1800, 3.0 + i, shares[i], quint32(11 + i))
            : QRPhotoFixture::plainPhoto(2400, 1800, 11);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(photo.save(&buffer, "JPG", 90));
        cases.push_back({bytes, shares[i] > 0 ? text : QString()});
        QRPhotoReader here;
        QCOMPARE(here.decodeBytes(bytes), cases.back().text);
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&cases, &wrong, t]() {
            for (int round = 0; round < kRounds; ++round)
                for (size_t k = 0; k < cases.size(); ++k) {
                    const Case &c = cases[(k + size_t(t)) % cases.size()];
                    QRPhotoReader reader;
                    if (reader.decodeBytes(c.jpeg) != c.text)
                        ++wrong;
                }
        }));
        threads.back()->start();
    }
    for (const auto &thread : threads)
        QVERIFY(thread->wait(300000));
    QCOMPARE(wrong.load(), 0);
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_QRPhotoReader, QGuiApplication>(argc, argv);
}

#include "tst_qrphotoreader.moc"
