// The sign-in dialog against the stand-in account server: validation, sign-in, SMS round, folders and settings.
#include "account/widgets/cuserlogindlg.h"

#include "account/widgets/userlogininputline.h"
#include "shell/widgets/mypushbutton.h"
#include "common/accountserverprocess.h"
#include "common/delayingproxy.h"
#include "common/recordingprompter.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filecipher.h"
#include "shell/installsettings.h"
#include "common/teststartup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Every server started in this test gets this account through its demo options, and the tests also
// build expected folder paths from the name.
const char *kUser = "13900000000";
const char *kPassword = "vexilo123";

// A file that cannot be opened yields an empty array, the same as an empty file, so only a
// comparison with non-empty content shows that the file was there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Qt Test runs the private slots in declaration order, with init() before each. They share one
// server, one temporary drive root and the global application object, so files written by one test
// are still there for the next, and a test that needs a path free has to clear it first.
class tst_CUserLoginDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void validation_data();
    void validation();
    void signInCreatesFoldersAndSettings();
    void settingsWriteFailureNamed();
    void rememberedPasswordFillsTheForm();
    void knownUsersOffered();
    void wrongPasswordStaysOpen();
    void smsRound();
    void smsCancelled();
    void escapeDoesNothing();
    void secondClickWhileWaiting();

private:
    void startServer(const QStringList &extra = {});
    // The first part of rel stands for the drive, as in C/ProgramData.
    QString root(const QString &rel) const { return m_drives.filePath(rel); }

    // Declared before m_server and so destroyed after it: members go in reverse order, and the
    // folder handed to the server outlives the server object.
    QTemporaryDir m_drives;
    RecordingPrompter m_prompter;
    AccountServerProcess m_server;
    // Port of the server started last. secondClickWhileWaiting needs it to point the client back
    // from its proxy.
    int m_port = 0;
};

// Puts extra behind the demo account options and points the client at the new port. The SMS tests
// call it once more without extra at their end, so that later tests sign in without the SMS step.
void tst_CUserLoginDlg::startServer(const QStringList &extra)
{
    m_port = m_server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), root(QStringLiteral("server")),
                            InstallSettings::defaultFilePath(),
                            QStringList{QStringLiteral("--demo-user"), QLatin1String(kUser),
                                        QStringLiteral("--demo-password"), QLatin1String(kPassword)}
                                + extra);
    // On failure this returns from the helper only: the calling test goes on, and the client keeps
    // its earlier server address.
    QVERIFY(m_port > 0);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), m_port);
}

void tst_CUserLoginDlg::initTestCase()
{
    // The application object already exists by now, so the drive root goes into the environment
    // first and the settings are loaded after it. The expected paths under root() rest on this
    // order.
    qputenv("VEXILO_DRIVES", m_drives.path().toUtf8());
    InstallSettings::reload();
    QVERIFY(g_app->loadStartupSettings());
    startServer();
}

// Runs before every test and every data row. A successful sign-in leaves the keep-alive timer
// running; stopping it keeps its requests out of the next test.
void tst_CUserLoginDlg::init()
{
    m_prompter.clear();
    m_prompter.integers.clear();
    g_app->stopKeepAlive();
}

void tst_CUserLoginDlg::validation_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Three inputs count as an empty name: no characters, blanks only, and the placeholder's own
    // text.
    const QString empty = QStringLiteral("用户名不能为空!");
    const QString invalid = QStringLiteral("用户名含有无效字符!");
    QTest::newRow("empty name") << "" << "pw" << empty;
    QTest::newRow("blanks only") << "   " << "pw" << empty;
    QTest::newRow("placeholder") << "请输入手机号码" << "pw" << empty;
    // The name becomes a folder name under User, so whatever could change that path is refused: a
    // separator, a parent step or a drive colon.
    QTest::newRow("separator") << "139/000" << "pw" << invalid;
    QTest::newRow("dot dot") << ".." << "pw" << invalid;
    QTest::newRow("parent path") << "../139" << "pw" << invalid;
    QTest::newRow("colon") << "C:139" << "pw" << invalid;
    // The name is valid here, so the check gets as far as the password. The rows above all have a
    // password, which leaves the name as the only reason to refuse.
    QTest::newRow("empty password") << kUser << "" << QStringLiteral("密码不能为空!");
}

void tst_CUserLoginDlg::validation()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QByteArray before = m_server.output();
    CUserLoginDlg dlg;
    dlg.setUserNameText(user);
    dlg.setPasswordText(password);
    dlg.on_m_btnLoginOK_clicked();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    // A QDialog starts with the result Rejected, so this shows that the dialog was not accepted,
    // not that it was closed.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->m_userInfo.loginState, 2);
    // Refused input sends no request: the server has nothing new to say.
    QTest::qWait(100);
    // The server is another process; the 100 ms wait gives a stray request time to appear in its
    // output.
    QCOMPARE(m_server.output(), before);
    // The row 139/000 is the one that would leave this folder behind: User/139 with 000 inside it.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("C/ProgramData/Vexilo/User/139"))));
}

void tst_CUserLoginDlg::signInCreatesFoldersAndSettings()
{
    CUserLoginDlg dlg;
    // Two blanks before the name and one after it: user_name and the folder paths below must hold
    // the trimmed name.
    dlg.setUserNameText(QStringLiteral("  ") + QLatin1String(kUser) + QStringLiteral(" "));
    dlg.setPasswordText(QLatin1String(kPassword));
    // With the box unchecked, the usePwd line must be empty in both files read below.
    dlg.setRememberChecked(false);
    dlg.on_m_btnLoginOK_clicked();
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_app->m_userInfo.loginState, 3);
    QCOMPARE(g_app->m_userInfo.user_name, QLatin1String(kUser));
    QVERIFY(!g_app->m_userInfo.sessionid.isEmpty());
    QVERIFY(g_app->m_keepAliveTimer->isActive());
    // Key pair 1 was filled by the sign-in.
    QVERIFY(QByteArray(reinterpret_cast<const char *>(g_app->m_fileKey), 32) != QByteArray(32, '\0'));

    const QString patients = root(QStringLiteral("C/Vexilo/NetworkUser/")) + QLatin1String(kUser);
    QVERIFY(QFileInfo(patients).isDir());
    QCOMPARE(g_app->patientsDir(), patients);
    const QString config = root(QStringLiteral("C/ProgramData/Vexilo/User/%1/config.ini").arg(QLatin1String(kUser)));
    // Compared byte for byte, including the order of the lines. The account's own file has a
    // PatientsDir line, which the last-login file lacks.
    QCOMPARE(readAll(config), "version:1\nPatientsDir:" + patients.toUtf8() + "\nusrName:" + QByteArray(kUser)
                                  + "\nusePwd:\n");
    QCOMPARE(readAll(g_app->lastLoginIniFile()), "version:1\nusrName:" + QByteArray(kUser) + "\nusePwd:\n");
}

// A failed write of the account's settings is reported with its path but does not undo the
// sign-in: the dialog is accepted and the state is 3.
void tst_CUserLoginDlg::settingsWriteFailureNamed()
{
    // A folder where the account's settings file belongs: that file cannot be written.
    const QString config = g_app->userConfigFile(QLatin1String(kUser));
    // An earlier sign-in may have left a file here, and mkpath cannot make a folder in its place.
    // If there is none, remove() just returns false, which is ignored.
    QFile::remove(config);
    QVERIFY(QDir().mkpath(config));
    CUserLoginDlg dlg;
    dlg.setUserNameText(QLatin1String(kUser));
    dlg.setPasswordText(QLatin1String(kPassword));
    dlg.setRememberChecked(false);
    dlg.on_m_btnLoginOK_clicked();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("用户配置文件 '%1' 保存失败!").arg(config)});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_app->m_userInfo.loginState, 3);
    QVERIFY(readAll(g_app->lastLoginIniFile()).startsWith("version:1\nusrName:"));
    // Later tests sign in with the same account; with the folder still there they would get this
    // message too.
    QVERIFY(QDir(config).removeRecursively());
}

void tst_CUserLoginDlg::rememberedPasswordFillsTheForm()
{
    {
        // The block destroys the first dialog, so what the second one shows has to come from the
        // settings and not from live widgets.
        CUserLoginDlg dlg;
        dlg.setUserNameText(QLatin1String(kUser));
        dlg.setPasswordText(QLatin1String(kPassword));
        dlg.setRememberChecked(true);
        dlg.on_m_btnLoginOK_clicked();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // This checks only that the password is not stored as plain text; the filled form below shows
    // that it can be restored.
    QVERIFY(!readAll(g_app->lastLoginIniFile()).contains(kPassword));
    // A new dialog (a new start) fills the last user and the remembered password.
    g_app->loadSettingsFile(g_app->lastLoginIniFile(), true);
    CUserLoginDlg dlg;
    QCOMPARE(dlg.userNameText(), QLatin1String(kUser));
    QVERIFY(dlg.rememberChecked());
    QCOMPARE(dlg.passwordText(), QLatin1String(kPassword));

    // Switching to a user without a remembered password unchecks the box and keeps the password line.
    dlg.setUserNameText(QStringLiteral("13911112222"));
    QVERIFY(!dlg.rememberChecked());
    QCOMPARE(dlg.passwordText(), QLatin1String(kPassword));
}

void tst_CUserLoginDlg::knownUsersOffered()
{
    // Folders of earlier sign-ins: the demo account's (as its sign-in makes it) and two more.
    QVERIFY(QDir().mkpath(root(QStringLiteral("C/ProgramData/Vexilo/User/")) + QLatin1String(kUser)));
    QVERIFY(QDir().mkpath(root(QStringLiteral("C/ProgramData/Vexilo/User/13911112222"))));
    QVERIFY(QDir().mkpath(root(QStringLiteral("C/ProgramData/Vexilo/User/clinic1"))));
    CUserLoginDlg dlg;
    const QStringList offered = dlg.offeredUserNames();
    QVERIFY(offered.contains(QStringLiteral("13911112222")));
    QVERIFY(offered.contains(QLatin1String(kUser)));
    // The folder exists, yet the name is not offered; the two offered names consist of digits.
    QVERIFY(!offered.contains(QStringLiteral("clinic1")));
    QVERIFY(!offered.contains(QStringLiteral("temp")));
}

void tst_CUserLoginDlg::wrongPasswordStaysOpen()
{
    CUserLoginDlg dlg;
    dlg.setUserNameText(QLatin1String(kUser));
    dlg.setPasswordText(QStringLiteral("wrong"));
    dlg.on_m_btnLoginOK_clicked();
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    // Any non-empty message will do here; the texts for each refusal code are pinned in
    // tst_httpprotocol.cpp.
    QVERIFY(!m_prompter.texts().first().isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->m_userInfo.loginState, 2);
}

void tst_CUserLoginDlg::smsRound()
{
    startServer({QStringLiteral("--sms-login"), QLatin1String(kUser)});
    CUserLoginDlg dlg;
    dlg.setUserNameText(QLatin1String(kUser));
    dlg.setPasswordText(QLatin1String(kPassword));
    // The server prints the code when it answers 1; feed it to the code input as soon as it shows.
    m_prompter.integers.clear();
    // The code exists only after the server has answered the first request, so it is fetched just
    // before the input takes its answer. An empty code queues nothing, which counts as cancelling.
    m_prompter.beforeInteger = [this] {
        const QString code = m_server.waitForSmsCode(QLatin1String(kUser), QStringLiteral("login"));
        if (!code.isEmpty())
            m_prompter.integers.push_back(code.toInt());
    };
    dlg.on_m_btnLoginOK_clicked();
    // Left in place, it could supply a code in smsCancelled, which needs the queue empty.
    m_prompter.beforeInteger = nullptr;
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    QVERIFY(m_prompter.captions.contains(QStringLiteral("验证码")));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_app->m_userInfo.loginState, 3);
    startServer();
}

// Cancelling the code is no error: no message box appears, the dialog is not accepted and the
// state is 2.
void tst_CUserLoginDlg::smsCancelled()
{
    startServer({QStringLiteral("--sms-login"), QLatin1String(kUser)});
    CUserLoginDlg dlg;
    dlg.setUserNameText(QLatin1String(kUser));
    dlg.setPasswordText(QLatin1String(kPassword));
    m_prompter.integers.clear();   // the code input is cancelled
    dlg.on_m_btnLoginOK_clicked();
    QVERIFY(m_prompter.boxes.empty());
    QVERIFY(m_prompter.captions.contains(QStringLiteral("验证码")));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->m_userInfo.loginState, 2);
    startServer();
}

void tst_CUserLoginDlg::secondClickWhileWaiting()
{
    // A slow link: while the sign-in waits, "登录" is disabled and a second click starts nothing.
    DelayingProxy proxy{quint16(m_port)};
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), proxy.port());
    CUserLoginDlg dlg;
    dlg.setUserNameText(QLatin1String(kUser));
    dlg.setPasswordText(QLatin1String(kPassword));
    // Starts as true, so the test also fails if the callback never runs.
    bool enabledWhileWaiting = true;
    // Runs while the slot call below is still waiting for its reply, so the slot is entered again
    // from within itself.
    proxy.onRequest = [&] {
        proxy.onRequest = nullptr;
        enabledWhileWaiting = dlg.m_btnLoginOK->isEnabled();
        // click() does nothing on a disabled button, so the slot is also called directly to reach
        // the dialog's own guard.
        dlg.m_btnLoginOK->click();
        dlg.on_m_btnLoginOK_clicked();
    };
    dlg.on_m_btnLoginOK_clicked();
    // The proxy ends with this test, so the shared client is pointed back before a failing check
    // can return early.
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), m_port);
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    // Three attempts, one request: the two nested ones were dropped, not queued for later.
    QCOMPARE(proxy.requests, 1);
    QVERIFY(!enabledWhileWaiting);
    QVERIFY(dlg.m_btnLoginOK->isEnabled());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_app->m_userInfo.loginState, 3);
}

void tst_CUserLoginDlg::escapeDoesNothing()
{
    CUserLoginDlg dlg;
    QCOMPARE(dlg.size(), QSize(400, 550));
    QCOMPARE(dlg.m_btnLoginOK->text(), QStringLiteral("登录"));
    QCOMPARE(dlg.m_btnLoginExit->text(), QStringLiteral("退出"));
    QCOMPARE(dlg.m_staticForgetPwd->text(), QStringLiteral("忘记密码?"));
    QCOMPARE(dlg.m_staticRegisteUser->text(), QStringLiteral("注册"));
    QCOMPARE(dlg.userNamePlaceholder(), QStringLiteral("请输入手机号码"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Escape normally rejects a QDialog and hides it. The result is Rejected either way, so
    // visibility is what tells the cases apart.
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    initVexiloResources();
    if (!app.loadTranslator())
        return 1;
    // Created after the application object and so destroyed before it.
    tst_CUserLoginDlg test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cuserlogindlg.moc"
