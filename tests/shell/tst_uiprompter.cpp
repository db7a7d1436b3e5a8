// The program's own message boxes: their buttons and their style sheets, shown for real.
#include "shell/widgets/uiprompter.h"

#include "common/teststartup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

class tst_UiPrompter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void boxSheetsParse_data();
    void boxSheetsParse();
};

void tst_UiPrompter::init()
{
    g_warnings.clear();
    g_previous = qInstallMessageHandler(recordWarning);
}

void tst_UiPrompter::cleanup()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

void tst_UiPrompter::boxSheetsParse_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::newRow("notice") << int(UiPrompter::Notice) << 1;
    QTest::newRow("question") << int(UiPrompter::Question) << 2;
}

void tst_UiPrompter::boxSheetsParse()
{
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QList<QColor> backgrounds;
    int shownButtons = 0;
    // Runs inside the box's own event loop, once it is shown: paints it, hovers nothing, answers Yes.
    QTimer::singleShot(0, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        box->grab();
        const QList<QAbstractButton *> list = box->buttons();
        shownButtons = list.size();
        for (QAbstractButton *button : list) {
            // The mean of the left quarter of the middle row, off the frame and the text.
            const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int red = 0, green = 0, blue = 0, n = 0;
            for (int x = 2; x < image.width() / 4; ++x, ++n) {
                const QRgb c = image.pixel(x, image.height() / 2);
                red += qRed(c);
                green += qGreen(c);
                blue += qBlue(c);
            }
            backgrounds << QColor(red / std::max(1, n), green / std::max(1, n), blue / std::max(1, n));
        }
        box->button(QMessageBox::Yes)->click();
    });
    const int answer = UiPrompter::instance()->messageBox(nullptr, kind, QStringLiteral("测试"));
    QCOMPARE(answer, int(QMessageBox::Yes));
    QCOMPARE(shownButtons, buttons);
    QVERIFY2(g_warnings.filter(QStringLiteral("Could not parse stylesheet")).isEmpty(),
             qPrintable(g_warnings.join(QLatin1Char('\n'))));
    // The buttons take their sheet's light blue (the style shades it), not the style's grey.
    for (const QColor &c : backgrounds)
        QVERIFY2(c.blue() - c.red() >= 15 && c.green() - c.red() >= 8, qPrintable(c.name()));
}

VEXILO_TEST_MAIN(tst_UiPrompter)
#include "tst_uiprompter.moc"
