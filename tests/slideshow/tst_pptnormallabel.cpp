// The large picture of the normal slide view: a slide fitted on white, and a white page without one.
#include "slideshow/widgets/pptnormallabel.h"

#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "slidefixture.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

class tst_PptNormalLabel : public QObject
{
    Q_OBJECT

private slots:
    void emptyViewIsWhite_data();
    void emptyViewIsWhite();
};

void tst_PptNormalLabel::emptyViewIsWhite_data()
{
    QTest::addColumn<bool>("missingFile");
    QTest::newRow("no slide") << false;
    QTest::newRow("slide file missing") << true;
}

void tst_PptNormalLabel::emptyViewIsWhite()
{
    QFETCH(bool, missingFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The page behind the view is dark: whatever shows through is not white.
    QWidget page;
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page{background:#202830;}"));
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *label = new pptNormalLabel(&page);
    layout->addWidget(label);
    page.resize(400, 300);
    if (missingFile)
        label->m_imagePath = dir.filePath(QStringLiteral("gone.jpg"));
    label->refresh(true);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage shot = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(0x20, 0x28, 0x30));   // the page itself
    const QRect inside = label->geometry().adjusted(2, 2, -2, -2);
    for (const QPoint &p : {inside.topLeft(), inside.center(), inside.bottomRight()})
        QCOMPARE(QColor(shot.pixel(p)), QColor(Qt::white));

    // A slide is drawn fitted on white, centred. It is decoded on the pixel pool: the paint that asks for it
    // shows white and returns, the picture comes with a later one.
    const QString slide = dir.filePath(QStringLiteral("s.jpg"));
    QVERIFY(SlideFixture::writeSlide(slide, 300, 100, QColor(0, 0, 200)));
    label->m_imagePath = slide;
    label->refresh(true);
    QImage drawn = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QColor(drawn.pixel(inside.center())), QColor(Qt::white));
    QTRY_VERIFY_WITH_TIMEOUT(label->m_pixmap && !label->m_pixmap->isNull(), kWaitMs);
    drawn = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(qBlue(drawn.pixel(inside.center())) > 150 && qRed(drawn.pixel(inside.center())) < 60);
    QCOMPARE(QColor(drawn.pixel(inside.topLeft())), QColor(Qt::white));
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_PptNormalLabel>(argc, argv);
}

#include "tst_pptnormallabel.moc"
