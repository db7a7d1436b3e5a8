// The QR reader of photographs: the sizes a picture is decoded at, reduced copies first and the whole picture
// last.
#include "qrcode/qrphotoreader.h"

#include <QGuiApplication>
#include <QtTest>

Q_DECLARE_METATYPE(std::vector<QSize>)

class tst_QRPhotoReader : public QObject
{
    Q_OBJECT

private slots:
    void attemptsEndAtFullSize_data();
    void attemptsEndAtFullSize();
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

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    tst_QRPhotoReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qrphotoreader.moc"
