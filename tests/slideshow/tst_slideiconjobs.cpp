// The slide icons of a loading slide page, read and decoded on the pool: the same pictures as a decode on the
// calling thread, in order at one thread and at several, slides skipped or never taken dropped, and nothing left
// running when the page stops early.
#include "slideshow/slideiconjobs.h"

#include "common/teststartup.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"
#include "slidefixture.h"
#include "slideshow/slideimage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class tst_SlideIconJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void iconsAsDecodedHere_data();
    void iconsAsDecodedHere();
    void skippedSlidesAreDropped();
    void stoppedEarly();

private:
    QTemporaryDir m_dir;
    std::vector<QString> m_paths;
    const QSize m_size {270, 162};
};

void tst_SlideIconJobs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int i = 0; i < 14; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("s%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(SlideFixture::writeSlide(path, 200 + 40 * i, 600 - 20 * i, QColor::fromHsv(i * 25, 200, 220)));
        m_paths.push_back(path);
    }
    // One slide is gone, one is not a picture.
    m_paths[4] = m_dir.filePath(QStringLiteral("missing.jpg"));
    QVERIFY(writeFileBytes(m_paths[9], QByteArray("not a picture at all")));
}

void tst_SlideIconJobs::cleanup()
{
    PixelPool::setThreadCount(0);
}

void tst_SlideIconJobs::iconsAsDecodedHere_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void tst_SlideIconJobs::iconsAsDecodedHere()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    slideIconJobs jobs(m_paths, m_size);
    int turns = 0;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const QImage icon = jobs.take(m_paths[i], m_size, [&turns] { ++turns; });
        if (i == 4 || i == 9) {
            // Nothing to decode: the page shows its blank icon.
            QVERIFY(icon.isNull());
            continue;
        }
        QCOMPARE(icon, loadFittedSlideImage(m_paths[i], m_size.width(), m_size.height(), 1));
    }
    // Another size, or a path that is none of the slides: nothing.
    slideIconJobs other(m_paths, m_size);
    QVERIFY(other.take(m_paths[0], QSize(10, 10)).isNull());
    QVERIFY(other.take(m_dir.filePath(QStringLiteral("elsewhere.jpg")), m_size).isNull());
    QVERIFY(!other.take(m_paths[0], m_size).isNull());
}

void tst_SlideIconJobs::skippedSlidesAreDropped()
{
    PixelPool::setThreadCount(2);
    slideIconJobs jobs(m_paths, m_size);
    QCOMPARE(jobs.take(m_paths[6], m_size), loadFittedSlideImage(m_paths[6], m_size.width(), m_size.height(), 1));
    // The slides before it are behind the page now.
    QVERIFY(jobs.take(m_paths[2], m_size).isNull());
    QCOMPARE(jobs.take(m_paths[7], m_size), loadFittedSlideImage(m_paths[7], m_size.width(), m_size.height(), 1));
    QCOMPARE(jobs.take(m_paths[13], m_size), loadFittedSlideImage(m_paths[13], m_size.width(), m_size.height(), 1));
}

void tst_SlideIconJobs::stoppedEarly()
{
    // A page cleared after its first icon: the jobs go at once, and the pool is left idle.
    std::vector<QString> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(m_paths[size_t(i) % m_paths.size()]);
    for (const int threads : {1, 4}) {
        PixelPool::setThreadCount(threads);
        {
            slideIconJobs jobs(many, m_size);
            QVERIFY(!jobs.take(many[0], m_size).isNull());
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        // Never taken at all.
        { slideIconJobs jobs(many, m_size); }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    }
}

VEXILO_TEST_MAIN(tst_SlideIconJobs)
#include "tst_slideiconjobs.moc"
