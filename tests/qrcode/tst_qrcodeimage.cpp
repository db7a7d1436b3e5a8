// The patient QR picture: real symbols that zbarimg and the program's QR reader read back to the exact text.
#include "qrcode/qrcodeimage.h"

#include "qrcode/qrphotoreader.h"
#include "common/corefixture.h"
#include "qrphotofixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Makes symbols with createQRCodeImage and reads them back through two independent decoders, the
// zbarimg program and QRPhotoReader, so an error shared by the program's own writer and reader
// would still show. Pictures go through files in one temporary directory, which zbarimg needs
// because it runs as a separate process. Other tests cover the edges: texts too long for a symbol,
// impossible sizes, a simulated photo of a code, and files in which no code can be found.
class tst_QRCodeImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsBack_data();
    void readsBack();
    void longTextTakesSmallerCells();
    void tooLongTextGivesNullImage();
    void badSizeGivesNullImage();
    void photographedCodeIsFound();
    void plainPhotoHasNoCode();

private:
    QString zbarRead(const QString &path);
    QTemporaryDir m_dir;
};

namespace {

const QString kChinese = QStringLiteral("张晓燕,HX-2024-0815,1999-03-07,1,欧阳明德,2024-05-01 09:30:15");

} // namespace

void tst_QRCodeImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A missing zbarimg fails the run here, before any test starts, instead of skipping the checks
    // that depend on it.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QFAIL("zbarimg (zbar-tools) is needed");
}

QString tst_QRCodeImage::zbarRead(const QString &path)
{
    QProcess zbar;
    // --raw leaves out the symbol type prefix and -Sbinary keeps zbar from converting the bytes,
    // so the output can be compared with the text exactly.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"),
                                           QStringLiteral("--oneshot"), path});
    // On a timeout the marker is returned in place of a text; it matches no expected value, so the
    // comparison fails and shows the cause.
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg hung>");
    QByteArray out = zbar.readAllStandardOutput();
    // Only one line end is taken off, so any other difference in the output still fails the
    // comparison.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

void tst_QRCodeImage::readsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("chinese patient") << kChinese;
    QTest::newRow("no id, no birthday") << QStringLiteral("李雷,,,0,王医生,2024-05-01 09:30:15");
    QTest::newRow("latin") << QStringLiteral("Anna Smith,A1,2001-01-01,1,Dr Who,2020-02-02 02:02:02");
}

void tst_QRCodeImage::readsBack()
{
    QFETCH(QString, text);
    const QImage image = createQRCodeImage({text, 300, 300});
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(300, 300));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // The symbol reaches the edges: the top-left finder pattern starts at pixel (0, 0).
    QCOMPARE(qGray(image.pixel(0, 0)), 0);

    // zbarimg wants a quiet zone, as on paper: the picture goes on a white margin.
    QImage paper(400, 400, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        // The inner scope ends the painter before the picture is saved and decoded.
        QPainter painter(&paper);
        painter.drawImage(50, 50, image);
    }
    const QString path = m_dir.filePath(QStringLiteral("code.png"));
    QVERIFY(paper.save(path));
    QCOMPARE(zbarRead(path), text);

    QRPhotoReader reader;
    QCOMPARE(reader.decodeImage(paper), text);
    QCOMPARE(reader.decodeFile(path), text);
}

void tst_QRCodeImage::longTextTakesSmallerCells()
{
    // Count the modules of the first row's finder pattern: 7 modules wide in every version.
    auto moduleWidth = [](const QImage &image) {
        int x = 0;
        while (x < image.width() && qGray(image.pixel(x, 0)) < 128)
            ++x;
        return x / 7.0;
    };
    const QImage shortCode = createQRCodeImage({QStringLiteral("a,,,0,b,2024-01-01 00:00:00"), 300, 300});
    // The character takes three bytes in UTF-8, so this text has 60 * 3 + 26 = 206 bytes against
    // 27 for the short one. At the same picture size, more modules must mean narrower ones.
    const QImage longCode = createQRCodeImage({QString(60, QChar(0x6B27)) + QStringLiteral(",,,0,b,2024-01-01 00:00:00"),
                                               300, 300});
    QVERIFY(!shortCode.isNull());
    QVERIFY(!longCode.isNull());
    QCOMPARE(longCode.size(), QSize(300, 300));
    QVERIFY2(moduleWidth(longCode) < moduleWidth(shortCode) / 2, "a long text needs a higher version");
}

void tst_QRCodeImage::tooLongTextGivesNullImage()
{
    // Level H holds at most 1273 bytes: 500 Chinese characters are 1500 bytes in UTF-8.
    QVERIFY(createQRCodeImage({QString(500, QChar(0x5F20)), 300, 300}).isNull());
}

void tst_QRCodeImage::badSizeGivesNullImage()
{
    // Zero and negative sizes are each tried on a different side, with a text known to fit.
    QVERIFY(createQRCodeImage({kChinese, 0, 300}).isNull());
    QVERIFY(createQRCodeImage({kChinese, 300, -1}).isNull());
}

void tst_QRCodeImage::photographedCodeIsFound()
{
    // The symbol is 1800 * 0.3 = 540 pixels wide on a sheet of 540 * 1.3 = 702, which leaves a
    // margin of 81 on the left and right. The 7 degree turn, the noise and the JPEG compression
    // make it harder to read than the straight PNG.
    const QImage photo = QRPhotoFixture::photographedCode(kChinese, 2400, 1800, 7.0, 0.3, 5);
    const QString path = m_dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(photo.save(path, "JPG", 88));
    QRPhotoReader reader;
    QCOMPARE(reader.decodeFile(path), kChinese);
    QCOMPARE(zbarRead(path), kChinese);
}

void tst_QRCodeImage::plainPhotoHasNoCode()
{
    const QString path = m_dir.filePath(QStringLiteral("plain.jpg"));
    QVERIFY(QRPhotoFixture::plainPhoto(1600, 1200, 9).save(path, "JPG", 88));
    QRPhotoReader reader;
    // The reader answers a picture without a code, a file that is no picture and a missing file
    // alike, with an empty text.
    QVERIFY(reader.decodeFile(path).isEmpty());
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes out the buffered bytes, so the reader meets the text and not an empty file.
    file.close();
    QVERIFY(reader.decodeFile(text).isEmpty());
    QVERIFY(reader.decodeFile(m_dir.filePath(QStringLiteral("missing.jpg"))).isEmpty());
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_QRCodeImage, QGuiApplication>(argc, argv);
}

#include "tst_qrcodeimage.moc"
