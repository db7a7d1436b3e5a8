// The frameless main window: page switching, user button size, the exit path and the guide page.
#include "shell/widgets/mainwindow.h"

#include "patients/cpatientdb.h"
#include "shell/widgets/startup.h"
#include "account/widgets/cuserlogindlg.h"

#include "common/recordingprompter.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/middlewidgetalignhelp.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives one shared MainWindow by simulated clicks and by direct calls on g_app, then reads the
// widgets' state back. Qt Test runs the slots in the order they are declared, so window size,
// page, sign-in state and keep-alive carry over from one to the next; initTestCase shows the
// window first and exitSavesOnce, which hides it, comes last. Message boxes are collected by the
// prompter that main() hands in, while a sign-in dialog is closed by a timer that expectSignIn
// must start before the dialog can open.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void pageButtonsSwitchTheStack();
    void loginButtonWidth_data();
    void loginButtonWidth();
    void loginStateUpdatesTitle();
    void guideScalesFromOriginal();
    void fourthKeepAliveFailureOpensSignIn();
    void reLoginWaitsWhileBusy();
    void handOffOpenedOnceAfterSignIn();
    void exitSavesOnce();

public:
    // Set by main() before the run and owned there; the slots that clear it or read its boxes rely
    // on it being non-null.
    RecordingPrompter *m_prompter = nullptr;

private:
    MainWindow *m_window = nullptr;
};

void tst_MainWindow::initTestCase()
{
    m_window = MainWindow::instance();
    g_app->m_mainWindow = m_window;
    m_window->resize(1200, 800);
    m_window->show();
    // The later slots click into the window and check its visibility, so the run waits here until
    // it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_MainWindow::construction()
{
    QCOMPARE(MainWindow::instance(), m_window);
    QCOMPARE(g_mainWindow, m_window);
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_window->minimumSize(), QSize(1008, 698));
    QCOMPARE(m_window->m_bottomBar.height(), 30);
    QCOMPARE(m_window->m_topWidget.height(), 70);
    middleWidgetFunctions *functions = m_window->m_middleWidget.m_functions;
    QCOMPARE(functions->m_stackedWidget->count(), 5);
    QCOMPARE(functions->m_stackedWidget->currentIndex(), 0);
    QVERIFY(functions->m_btnFunction[0]->isChecked());
    QCOMPARE(functions->m_btnFunction[3]->text(), QStringLiteral("幻灯演示"));
    QCOMPARE(functions->m_btnQRCode->text(), QStringLiteral("Vexilo图分选"));
    QCOMPARE(m_window->m_topWidget.m_btnUser->text(), QStringLiteral("登录"));
}

void tst_MainWindow::pageButtonsSwitchTheStack()
{
    middleWidgetFunctions *functions = m_window->m_middleWidget.m_functions;
    // The order starts at 1 and ends at 0, so each click changes the page: construction() found
    // page 0, and the last click leaves it there again. The inner loop checks all five buttons, so
    // a button that stays checked after its page is left fails too.
    for (int i : {1, 2, 3, 4, 0}) {
        QTest::mouseClick(functions->m_btnFunction[i], Qt::LeftButton);
        QCOMPARE(functions->m_stackedWidget->currentIndex(), i);
        QVERIFY(functions->m_btnFunction[i]->isChecked());
        for (int j = 0; j < 5; ++j)
            QCOMPARE(functions->m_btnFunction[j]->isChecked(), i == j);
    }
}

void tst_MainWindow::loginButtonWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("digits") << QStringLiteral("13900000000");
    QTest::newRow("chinese") << QStringLiteral("登录");
}

void tst_MainWindow::loginButtonWidth()
{
    QFETCH(QString, text);
    m_window->setLoginButtonText(text);
    myPushButton *button = m_window->m_topWidget.m_btnUser;
    const int w = QFontMetrics(button->font()).boundingRect(text).width();
    // One and a half text widths in integer arithmetic, plus 24: a text 41 pixels wide gives 123 /
    // 2 = 61, so 85. An empty text has width 0 and leaves a square of 24 by 24.
    QCOMPARE(button->size(), QSize(3 * w / 2 + 24, 24));
    if (text.isEmpty())
        QCOMPARE(button->width(), 24);
}

void tst_MainWindow::loginStateUpdatesTitle()
{
    g_app->setLoginState(3, QStringLiteral("13912345678"), QString(), 0, QString(), QStringLiteral("s"), QString());
    QCOMPARE(m_window->m_topWidget.m_btnUser->text(), QStringLiteral("13912345678"));
    // State 2 with an empty name must bring back the sign-in caption, not an empty button.
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
    QCOMPARE(m_window->m_topWidget.m_btnUser->text(), QStringLiteral("登录"));
}

void tst_MainWindow::guideScalesFromOriginal()
{
    middleWidgetFunctions *functions = m_window->m_middleWidget.m_functions;
    QTest::mouseClick(functions->m_btnFunction[4], Qt::LeftButton);
    middleWidgetAlignHelp *help = functions->m_pageAlignHelp;
    const QPixmap original(QStringLiteral(":/image/middlewidget/label_ppt/align_help.jpg"));
    QVERIFY(!original.isNull());

    // Shrink a lot, then grow again: the picture must be as sharp as a direct scale of the original.
    for (const QSize &size : {QSize(1008, 698), QSize(1600, 1000)}) {
        m_window->resize(size);
        // Lets the events that follow from the resize run, so that the picture is read after the
        // page has its new size.
        QCoreApplication::processEvents();
        // The scroll bar's width is taken off whether or not the bar shows at this size, so the
        // picture's width depends on the area's width alone.
        const int width = help->m_scrollArea->width() - help->m_scrollArea->verticalScrollBar()->width();
        QCOMPARE(help->m_helpPixmap->width(), width);
        const QImage expected = original.scaledToWidth(width, Qt::SmoothTransformation).toImage();
        // Compared pixel by pixel: a picture enlarged from the shrunken one would have the right
        // size and still fail here.
        QCOMPARE(help->m_helpPixmap->toImage(), expected);
        QCOMPARE(help->m_labelView->size(), expected.size());
    }
}

namespace {

// Listening without a port number lets the system pick a free one. The probe closes it when it is
// destroyed on return, so a connection to that number finds no listener.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Closes the next sign-in dialog that opens and counts it.
void expectSignIn(int *opened)
{
    // A modal dialog blocks the call that opened it but runs its own event loop, and there this
    // timer fires. It starts itself again every 50 ms until the active modal widget is a sign-in
    // dialog, so the counter behind the pointer must live until one has been closed.
    QTimer::singleShot(50, [opened] {
        if (auto *dlg = qobject_cast<CUserLoginDlg *>(QApplication::activeModalWidget())) {
            ++*opened;
            dlg->reject();
        } else {
            expectSignIn(opened);
        }
    });
}

} // namespace

void tst_MainWindow::fourthKeepAliveFailureOpensSignIn()
{
    // With no listener at this port each tick fails, and the counter set to 0 below makes the
    // fourth tick here the fourth failure.
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), closedPort());
    g_app->m_keepAliveFailures = 0;
    g_app->startKeepAlive();
    m_prompter->clear();
    int opened = 0;
    for (int i = 0; i < 3; ++i)
        g_app->keepAliveTick();
    QCOMPARE(opened, 0);
    QVERIFY(m_prompter->boxes.empty());
    // Must be armed before the tick: the dialog opens and ends inside that call, and without the
    // timer nothing would close it.
    expectSignIn(&opened);
    g_app->keepAliveTick();
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("服务器已经断开连接，请重新登录!")});
    QCOMPARE(opened, 1);
    // The sign-in dialog's end restarts the keep-alive.
    QVERIFY(g_app->m_keepAliveTimer->isActive());
}

void tst_MainWindow::reLoginWaitsWhileBusy()
{
    m_prompter->clear();
    int opened = 0;
    g_app->beginBusy();
    g_app->forceReLogin(QStringLiteral("账号已在别处登陆!"));
    // Runs the event loop for 700 ms, so a re-login that was merely queued, not held back by the
    // busy state, would show its box here.
    QTest::qWait(700);
    QVERIFY(m_prompter->boxes.empty());
    expectSignIn(&opened);
    g_app->endBusy();
    // The held re-login may come from the event loop after endBusy() has returned, so the count is
    // polled rather than compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, kWaitMs);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("账号已在别处登陆!")});
}

void tst_MainWindow::handOffOpenedOnceAfterSignIn()
{
    QTemporaryDir patients;
    g_app->m_settings.PatientsDir = patients.path();
    // The database is set up under PatientsDir, so the folder has to be set before this call.
    QVERIFY(CPatientDB().initDataBase());
    const QString record = patients.filePath(QStringLiteral("nobody/nobody.vxpf"));
    QVERIFY(QDir().mkpath(patients.filePath(QStringLiteral("nobody"))));
    // The unnamed QFile creates the empty record and closes it at the end of the statement.
    QFile(record).open(QIODevice::WriteOnly);

    // argv points into these two arrays, so they must outlive the call that reads it.
    QByteArray arg0("vexilo"), arg1 = record.toUtf8();
    char *argv[] = {arg0.data(), arg1.data(), nullptr};
    QVERIFY(claimSingleInstance(2, argv));
    // Passing false leaves the path in place: the same read is repeated below and still finds it
    // until pollHandOff() takes it.
    QCOMPARE(readHandOffPath(false), record);

    // Signed out: the path waits.
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
    g_app->pollHandOff();
    QCOMPARE(readHandOffPath(false), record);
    // Signed in but a job runs: still waits.
    g_app->setLoginState(3, QStringLiteral("13900000000"), QString(), 0, QString(), QStringLiteral("s"), QString());
    g_app->beginBusy();
    g_app->pollHandOff();
    QCOMPARE(readHandOffPath(false), record);
    g_app->endBusy();
    // Read once and cleared, even though no patient of that name is listed.
    g_app->pollHandOff();
    QCOMPARE(readHandOffPath(false), QString());
    QVERIFY(m_window->m_currentRecordFile.isEmpty());
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
}

void tst_MainWindow::exitSavesOnce()
{
    middleWidgetPatientList *list = m_window->m_middleWidget.m_patientList;
    // Stands for an unsaved edit. The exit click must have cleared the flag and hidden the window
    // by the time mouseClick() returns.
    list->m_infoModified = true;
    QVERIFY(m_window->isVisible());
    QTest::mouseClick(m_window->m_topWidget.m_btnexit, Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!list->m_infoModified);
}

int main(int argc, char **argv)
{
    TestStartup startup;
    // The segments took their native keys from the temporary folder before main(); they follow the test's own.
    g_instanceMemory.setKey(g_instanceMemory.key());
    // Setting a key to itself is not idle here: QSharedMemory derives the native key anew from the
    // temporary folder now in force.
    g_handOffMemory.setKey(g_handOffMemory.key());
    CalyraApplication app(argc, argv);
    initVexiloResources();
    // Declared before the test object, so it is destroyed after it and the pointer handed over
    // below stays valid for the whole run.
    RecordingPrompter prompter;
    tst_MainWindow test;
    test.m_prompter = &prompter;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
