// Tests of the library page's thumbnail item: its timing lines stay out of a normal run's output.
#include "photos/library/widgets/mylistwidgetitem.h"

#include "common/patientfixture.h"

#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shared by the handler and the test, because a Qt message handler is a plain function and can
// carry no state. It takes just the messages with "Time elapsed", each as category, colon and
// text.
QStringList g_captured;
QtMessageHandler g_previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Time elapsed")))
        g_captured << QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") + message;
    // Debug messages end here and reach no other handler. Warnings and the rest go on to the
    // previous one, which is null until the installing call has returned.
    if (g_previousHandler && type != QtDebugMsg)
        g_previousHandler(type, context, message);
}

} // namespace

class tst_MyListWidgetItem : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailTimingsOffByDefault();
};

void tst_MyListWidgetItem::thumbnailTimingsOffByDefault()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("1.jpg"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QVERIFY(picture.save(path, "JPEG"));

    g_captured.clear();
    g_previousHandler = qInstallMessageHandler(captureHandler);
    const QImage quiet = myListWidgetItem::readThumbnail(path, 160, 120);
    // Switched on after the first read, so that read runs under the default rules.
    QLoggingCategory::setFilterRules(QStringLiteral("vexilo.thumbnails.debug=true"));
    // A snapshot. With it empty, the two lines counted below belong to the second read.
    const QStringList quietLines = g_captured;
    const QImage logged = myListWidgetItem::readThumbnail(path, 160, 120);
    QLoggingCategory::setFilterRules(QString());
    // Undone before the comparisons, since a failing QCOMPARE returns at once and would leave the
    // handler installed.
    qInstallMessageHandler(g_previousHandler);

    QCOMPARE(quiet.size(), QSize(160, 120));
    QCOMPARE(logged.size(), QSize(160, 120));
    QCOMPARE(quietLines, QStringList());
    QCOMPARE(g_captured.size(), 2);
    QVERIFY(g_captured.at(0).startsWith(QLatin1String("vexilo.thumbnails: Time elapsed 0: ")));
    QVERIFY(g_captured.at(1).startsWith(QLatin1String("vexilo.thumbnails: Time elapsed 1: ")));
}

int main(int argc, char **argv)
{
    // A normal run: no logging rules from the environment.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    return PatientFixture::runTest<tst_MyListWidgetItem>(argc, argv);
}

#include "tst_mylistwidgetitem.moc"
