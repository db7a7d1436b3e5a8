// Replays every kept input of tests/fuzz/corpus/<target>/ through its fuzz target: the faults the fuzzers
// found stay mended. A target aborts on a broken contract; sanitizers catch the rest.
#include "fuzztargets.h"

#include "common/teststartup.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class tst_FuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fuzz::init(); }
    void replay_data();
    void replay();
};

void tst_FuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    const QDir corpus(QStringLiteral(VEXILO_FUZZ_CORPUS));
    int rows = 0;
    for (const QString &target : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!fuzz::targetNamed(target))
            continue;
        for (const QFileInfo &file : QDir(corpus.filePath(target)).entryInfoList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(target + QLatin1Char('/') + file.fileName())) << target << file.filePath();
            ++rows;
        }
    }
    QVERIFY(rows > 0);
}

void tst_FuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(fuzz::targetNamed(target)(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
}

VEXILO_TEST_APPLESS_MAIN(tst_FuzzRegressions)
#include "tst_fuzzregressions.moc"
