// A slide-page panel that copies its style-sheet background: the same pixels as a baseWidget under the same
// sheet, at its first size and after a resize; opaque to Qt only when that background covers it, and then
// nothing beneath it is painted.
#include "slideshow/widgets/slidepanel.h"

#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The page behind the panel: dark, and it remembers what it was asked to paint.
class recordingPage : public QWidget
{
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        QPainter(this).fillRect(rect(), QColor(0x20, 0x28, 0x30));
    }
};

} // namespace

class tst_SlidePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsAsABaseWidget_data();
    void drawsAsABaseWidget();

private:
    // A page of 300 x 200 holding a panel (a slidePanel or a plain baseWidget) at 20, 30 under sheet.
    static std::unique_ptr<recordingPage> makePage(bool cached, const QString &sheet, QWidget *&panel);

    QTemporaryDir m_dir;
    QString m_opaqueImage;
    QString m_clearImage;
};

void tst_SlidePanel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Stored with an alpha channel, as the page's background pictures are, but opaque (or not) in every pixel;
    // a gradient, so that a scale drawn otherwise shows.
    for (const bool opaque : {true, false}) {
        QImage image(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(7 * x, 11 * y, 200 - 3 * x, opaque ? 255 : 120 + 3 * x));
        }
        const QString path = m_dir.filePath(opaque ? QStringLiteral("opaque.png") : QStringLiteral("clear.png"));
        QVERIFY(image.save(path));
        (opaque ? m_opaqueImage : m_clearImage) = path;
    }
}

std::unique_ptr<recordingPage> tst_SlidePanel::makePage(bool cached, const QString &sheet, QWidget *&panel)
{
    auto page = std::make_unique<recordingPage>();
    page->setStyleSheet(sheet);
    panel = cached ? new slidePanel(page.get()) : new baseWidget(page.get());
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(20, 30, 210, 140);
    page->resize(300, 200);
    return page;
}

void tst_SlidePanel::drawsAsABaseWidget_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("opaque");
    QTest::newRow("white under an opaque border image") << "background:white;border-image:url(OPAQUE);" << true;
    QTest::newRow("an opaque border image alone") << "border-image:url(OPAQUE);" << true;
    QTest::newRow("a fill and a border") << "background:#E0E0E0;border:1px solid #AAAAAA;" << true;
    QTest::newRow("a translucent border image") << "border-image:url(CLEAR);" << false;
    QTest::newRow("a translucent fill") << "background:rgba(255,255,255,100);" << false;
    QTest::newRow("no rule") << "" << false;
}

void tst_SlidePanel::drawsAsABaseWidget()
{
    QFETCH(QString, rule);
    QFETCH(bool, opaque);
    rule.replace(QLatin1String("OPAQUE"), m_opaqueImage).replace(QLatin1String("CLEAR"), m_clearImage);
    const QString sheet = QStringLiteral("QWidget#panel{%1}").arg(rule);
    QWidget *plain = nullptr;
    QWidget *cached = nullptr;
    const auto expected = makePage(false, sheet, plain);
    const auto page = makePage(true, sheet, cached);
    auto *panel = static_cast<slidePanel *>(cached);
    expected->show();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(expected.get()));
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!page->painted.isEmpty(), kWaitMs);

    for (const QSize size : {QSize(210, 140), QSize(250, 90)}) {
        plain->resize(size);
        panel->resize(size);
        // The panel learns whether it is opaque from its first paint at a size.
        QTRY_COMPARE_WITH_TIMEOUT(panel->paintsOpaque(), opaque, kWaitMs);
        QCOMPARE(page->grab().toImage(), expected->grab().toImage());

        // A repaint of the whole page draws what lies beneath the panel only when it is not opaque.
        page->painted = QRegion();
        page->update();
        QTRY_VERIFY_WITH_TIMEOUT(!page->painted.isEmpty(), kWaitMs);
        QCOMPARE(page->painted.intersects(panel->geometry()), !opaque);
        QVERIFY(page->painted.contains(QPoint(5, 5)));
    }
}

VEXILO_TEST_MAIN(tst_SlidePanel)
#include "tst_slidepanel.moc"
