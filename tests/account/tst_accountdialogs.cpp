// The account card, account update, password reset and registration dialogs against the stand-in server.
#include "account/widgets/cuserinfoupdatedlg.h"
#include "account/widgets/cuserpasswordgetdlg.h"
#include "account/widgets/cuserpropertydlg.h"
#include "account/widgets/cuserregistedlg.h"
#include "account/widgets/verificationcodelabel.h"
#include "common/accountserverprocess.h"
#include "common/delayingproxy.h"
#include "common/recordingprompter.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Looks through all descendants for one with this object name and type. A missing one ends the
// whole test program through qFatal(), so callers use the result without a null check.
template <class T>
T *child(QWidget &dlg, const char *name)
{
    T *w = dlg.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

QLineEdit *edit(QWidget &dlg, const char *name)
{
    return child<QLineEdit>(dlg, name);
}

QPushButton *button(QWidget &dlg, const char *name)
{
    return child<QPushButton>(dlg, name);
}

// The code is generated at run time, so a test that has to type the right one reads it from the
// label first.
QString pictureCode(QWidget &dlg, const char *name)
{
    return child<VerificationCodeLabel>(dlg, name)->code();
}

// One clearly blue pixel is enough. Pure blue (0, 0, 255) passes, while a pale edge pixel such as
// (128, 128, 255) fails on red and green.
bool hasBlue(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                return true;
        }
    return false;
}

} // namespace

// Runs the real dialogs against one server process that initTestCase() starts and all tests share.
// Accounts stay registered from one test to the next, so each test that registers one uses a phone
// number of its own. The application object is shared too: signed-in user, settings and server
// address carry over unless a test or init() sets them. Most tests fill fields by object name,
// press a button and compare the recorded message boxes, then look at the server, the files or the
// application for the effect.
class tst_AccountDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and, where a _data function supplies rows,
    // before each row.
    void init();

    void translatedForms_data();
    void translatedForms();
    void pictureCodeExistsAndMatches_data();
    void pictureCodeExistsAndMatches();
    void pictureCodePaint();
    void countdownTexts_data();
    void countdownTexts();
    void countdownStartsAfterSmsRequest_data();
    void countdownStartsAfterSmsRequest();
    void oneRequestAtATime_data();
    void oneRequestAtATime();
    void registrationSmsRoundAndSignIn();
    void registrationValidation_data();
    void registrationValidation();
    void registrationSmsValidation_data();
    void registrationSmsValidation();
    void passwordReset();
    void resetValidation_data();
    void resetValidation();
    void accountUpdateShownOnCard();
    void updateValidation_data();
    void updateValidation();
    void passwordChange();
    void cardHidesOnDeactivation();
    void switchAccountStopsKeepAlive();

private:
    int requestCount();
    void registerAccount(const QString &name, const QString &password);
    void rememberPassword(const QString &name, const QString &password);
    QByteArray rememberedPassword(const QString &path, bool lastLoginOnly);
    void fillRegistration(QWidget &dlg, const QStringList &values);
    // The registration or the password reset dialog with the number filled in (and the picture code, which
    // enables registration's "获取"); its SMS button and countdown timer.
    std::unique_ptr<QDialog> smsDialog(bool registration, const QString &number, QPushButton **smsButton,
                                       QTimer **timer);

    // Records the message boxes the dialogs raise, so no test has to close one. An empty list
    // after a click means that the dialog had nothing to complain about.
    RecordingPrompter m_prompter;
    // Holds the server's data folder. It is declared before m_server and therefore destroyed after
    // it.
    QTemporaryDir m_dir;
    AccountServerProcess m_server;
    int m_serverPort = 0;
};

void tst_AccountDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    InstallSettings::reload();
    // These checks stop the setup at the first failure, and Qt Test then runs none of the test
    // functions.
    QVERIFY(g_app->createConfigFolders());
    QVERIFY(g_app->loadTranslator());
    // The server gets a data folder inside the temporary directory, so accounts of an earlier run
    // are not found. The returned port is positive on success and is kept for init() and for the
    // proxy of oneRequestAtATime().
    m_serverPort = m_server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), m_dir.filePath(QStringLiteral("serverdata")),
                                  InstallSettings::defaultFilePath(), {});
    QVERIFY(m_serverPort > 0);
}

void tst_AccountDialogs::cleanupTestCase()
{
    // The server is stopped before its output is searched, so that a report printed while it exits
    // is found as well.
    m_server.stop();
    QVERIFY2(!m_server.printedSanitizerReport(), m_server.output().constData());
}

void tst_AccountDialogs::init()
{
    // oneRequestAtATime() points the application at a proxy. Setting the address here gives every
    // row the real server again, even after a test that returned early on a failed check.
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), m_serverPort);
    m_prompter.clear();
}

// Every JSON request the server answers leaves one "PATH -> ret N" line.
int tst_AccountDialogs::requestCount()
{
    // The wait runs the event loop, which gives the server's last lines time to arrive. Without it
    // a request sent by mistake could be missed. Callers compare a count taken before an action
    // with one taken after it, so requests of earlier tests do not matter.
    QTest::qWait(150);
    return m_server.output().count(" -> ret ");
}

// Registers an account without a dialog, in the two steps the server asks for: step 1 with an
// empty code makes it issue an SMS code, step 2 sends the same data with that code. Email, clinic
// and nickname are fixed, and accountUpdateShownOnCard() expects exactly these values on the card.
// A failed check returns from this helper only, with the failure recorded for the running test.
void tst_AccountDialogs::registerAccount(const QString &name, const QString &password)
{
    user_info user;
    user.user_name = name;
    user.email = QStringLiteral("first@example.com");
    user.clinic = QStringLiteral("First Clinic");
    user.nickname = QStringLiteral("First");
    user.password = password;
    QString error;
    QCOMPARE(g_app->m_httpOps.registerUser(user, QString(), 1, error), 0);
    const QString code = m_server.waitForSmsCode(name, QStringLiteral("register"));
    QCOMPARE(g_app->m_httpOps.registerUser(user, code, 2, error), 0);
}

// Writes the account's settings file and the last-login file remembering password, as a sign-in would.
void tst_AccountDialogs::rememberPassword(const QString &name, const QString &password)
{
    // The account's folder has to exist before its settings file can be written into it.
    QVERIFY(makePath(joinPath(g_app->userRootDir(), name)));
    // The application's own settings are changed and stay changed, as they would after a sign-in.
    // The password tests depend on this, because a password change is expected to update the
    // settings in memory as well as the files.
    g_app->m_settings.usrName = name;
    g_app->m_settings.remember = 1;
    g_app->m_settings.usePwd = password.toUtf8();
    // The flag has to match the one rememberedPassword() gets when the file is read back: false
    // for the account's file, true for the last-login file.
    QVERIFY(g_app->writeSettingsFile(g_app->userConfigFile(name), false));
    QVERIFY(g_app->writeSettingsFile(g_app->lastLoginIniFile(), true));
}

// Reads the password stored in a settings file through the application's own loader. A file that
// does not remember one gives a marker text, so that it cannot be mistaken for an empty password.
QByteArray tst_AccountDialogs::rememberedPassword(const QString &path, bool lastLoginOnly)
{
    // Loading overwrites the application's settings, so they are put aside and restored. Otherwise
    // the check itself would change what the next step of the test starts from.
    const app_settings saved = g_app->m_settings;
    g_app->loadSettingsFile(path, lastLoginOnly);
    const QByteArray pwd = g_app->m_settings.remember == 1 ? g_app->m_settings.usePwd : QByteArray("<not remembered>");
    g_app->m_settings = saved;
    return pwd;
}

void tst_AccountDialogs::translatedForms_data()
{
    // The form number selects the dialog in translatedForms(): 0 the card, 1 the update, 2 the
    // password reset and 3 the registration.
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QSize>("size");
    QTest::newRow("card") << 0 << QStringLiteral("患者属性") << QStringLiteral("m_pushButtonLogout")
                          << QStringLiteral("切换账户") << QSize(462, 233);
    QTest::newRow("update") << 1 << QStringLiteral("用户更新") << QStringLiteral("m_pushButtonExit")
                            << QStringLiteral("确定") << QSize(459, 439);
    QTest::newRow("reset") << 2 << QStringLiteral("获取密码") << QStringLiteral("m_pushButtonGetPhoneVerifyCode")
                           << QStringLiteral("获取") << QSize(441, 325);
    QTest::newRow("registration") << 3 << QStringLiteral("新用户注册") << QStringLiteral("pushButtonOK")
                                  << QStringLiteral("注册") << QSize(330, 474);
}

void tst_AccountDialogs::translatedForms()
{
    QFETCH(int, form);
    QFETCH(QString, title);
    QFETCH(QString, buttonName);
    QFETCH(QString, buttonText);
    QFETCH(QSize, size);
    std::unique_ptr<QDialog> dlg;
    switch (form) {
    case 0: dlg.reset(new CUserPropertyDlg(nullptr)); break;
    case 1: dlg.reset(new CUserInfoUpdateDlg(nullptr)); break;
    case 2: dlg.reset(new CUserPasswordGetDlg(nullptr)); break;
    default: dlg.reset(new CUserRegisteDlg(nullptr)); break;
    }
    QCOMPARE(dlg->windowTitle(), title);
    // The dialog is never shown, so this is the size its constructor gives it.
    QCOMPARE(dlg->size(), size);
    // The byte array from toLatin1() lives until the end of the statement, so the pointer into it
    // is valid during the lookup.
    QCOMPARE(button(*dlg, buttonName.toLatin1().constData())->text(), buttonText);
}

void tst_AccountDialogs::pictureCodeExistsAndMatches_data()
{
    // The code differs from run to run, so a row cannot hold the text to try. It holds an index
    // into the texts the test derives from the code. For a code "A7K2" these are "A7K2", "a7k2",
    // "A7K", "A7K27", an empty text and " A7K2 ".
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same text") << 0 << true;
    QTest::newRow("lower case") << 1 << true;
    QTest::newRow("one character shorter") << 2 << false;
    QTest::newRow("one character longer") << 3 << false;
    QTest::newRow("empty") << 4 << false;
    // The label compares the text as it is. The dialogs accept blanks around the code, as
    // registrationSmsRoundAndSignIn() shows, so they have to remove them before the comparison.
    QTest::newRow("blanks around, untrimmed") << 5 << false;
}

void tst_AccountDialogs::pictureCodeExistsAndMatches()
{
    QFETCH(int, variant);
    QFETCH(bool, matches);
    VerificationCodeLabel label;
    // Never painted, yet the code is there.
    const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{4}$"));
    QVERIFY2(shape.match(label.code()).hasMatch(), qPrintable(label.code()));
    // A code with a letter, so that the case rule is exercised.
    for (int i = 0; i < 200 && !label.code().contains(QRegularExpression(QStringLiteral("[A-Z]"))); ++i) {
        QTest::qWait(2);
        label.regenerate();
        QVERIFY(shape.match(label.code()).hasMatch());
    }
    const QString code = label.code();
    // With digits only, toLower() would return the same text and the "lower case" row would pass
    // without testing the case rule.
    QVERIFY(code.contains(QRegularExpression(QStringLiteral("[A-Z]"))));
    const QString texts[] = {code, code.toLower(), code.left(3), code + QLatin1Char('7'), QString(),
                             QStringLiteral(" ") + code + QStringLiteral(" ")};
    QCOMPARE(label.matches(texts[variant]), matches);
}

void tst_AccountDialogs::pictureCodePaint()
{
    QWidget holder;
    auto *label = new VerificationCodeLabel(&holder);
    label->setGeometry(0, 0, 100, 30);
    holder.resize(100, 30);
    const QString code = label->code();
    // grab() paints the label into a pixmap without showing it, so the two calls are two separate
    // paints of the same code.
    const QImage first = label->grab().toImage();
    const QImage second = label->grab().toImage();
    QVERIFY(hasBlue(first));
    // The dots move at every paint, the characters stay.
    QVERIFY(first != second);
    QCOMPARE(label->code(), code);
    // A click does nothing.
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->code(), code);
}

void tst_AccountDialogs::countdownTexts_data()
{
    QTest::addColumn<bool>("registration");
    QTest::newRow("reset") << false;
    QTest::newRow("registration") << true;
}

// Calls the timeout slot directly instead of waiting, since a full countdown takes 219.6 seconds.
// Both dialogs have to give the same sequence of texts.
void tst_AccountDialogs::countdownTexts()
{
    QFETCH(bool, registration);
    std::unique_ptr<QDialog> dlg;
    QPushButton *smsButton = nullptr;
    // The two dialogs have the slot and the timer but share no base class that declares them, so
    // the branch below wraps the call and the rest of the test works on either dialog.
    std::function<void()> tick;
    QTimer *timer = nullptr;
    if (registration) {
        auto *d = new CUserRegisteDlg(nullptr);
        dlg.reset(d);
        smsButton = button(*d, "m_pushButtonPhoneVerifyCode");
        tick = [d] { d->slot_countdown_timeout(); };
        timer = d->countdownTimer();
    } else {
        auto *d = new CUserPasswordGetDlg(nullptr);
        dlg.reset(d);
        smsButton = button(*d, "m_pushButtonGetPhoneVerifyCode");
        tick = [d] { d->slot_countdown_timeout(); };
        timer = d->countdownTimer();
    }
    // Started by hand, as no SMS is requested here. The loop below does not return to the event
    // loop, so no real timeout can add a step of its own.
    timer->start(3600);
    // Timeout k (at k x 3.6 s) shows 61 - k, so "60 s" at 3.6 s, "1 s" at 216 s, "重新获取" at 219.6 s.
    for (int k = 1; k <= 60; ++k) {
        tick();
        QCOMPARE(smsButton->text(), QStringLiteral("%1 s").arg(61 - k));
        QVERIFY(!smsButton->isEnabled());
        QVERIFY(timer->isActive());
    }
    // Timeout 61 is the one that finds the count at zero: it stops the timer, enables the button
    // and offers to request again.
    tick();
    QCOMPARE(smsButton->text(), QStringLiteral("重新获取"));
    QVERIFY(smsButton->isEnabled());
    QVERIFY(!timer->isActive());
    // A later run finds 0 at once.
    timer->start(3600);
    // Starting the timer does not reset the count, so a single timeout ends this second run.
    tick();
    QCOMPARE(smsButton->text(), QStringLiteral("重新获取"));
    QVERIFY(smsButton->isEnabled());
    QVERIFY(!timer->isActive());
}

// The button and the timer handed out belong to the returned dialog and are valid only as long as
// it lives.
std::unique_ptr<QDialog> tst_AccountDialogs::smsDialog(bool registration, const QString &number,
                                                        QPushButton **smsButton, QTimer **timer)
{
    if (registration) {
        auto *d = new CUserRegisteDlg(nullptr);
        *timer = d->countdownTimer();
        *smsButton = button(*d, "m_pushButtonPhoneVerifyCode");
        edit(*d, "m_ctrRegistePhoneNum")->setText(number);
        // Registration has a picture code in front of its SMS request, and the right one enables
        // the button. The reset dialog below needs only the phone number at this point.
        edit(*d, "m_ctrValidateCode")->setText(pictureCode(*d, "m_RegValidateCode"));
        return std::unique_ptr<QDialog>(d);
    }
    auto *d = new CUserPasswordGetDlg(nullptr);
    *timer = d->countdownTimer();
    *smsButton = button(*d, "m_pushButtonGetPhoneVerifyCode");
    edit(*d, "m_ctrGetPwdUserName")->setText(number);
    return std::unique_ptr<QDialog>(d);
}

void tst_AccountDialogs::countdownStartsAfterSmsRequest_data()
{
    QTest::addColumn<bool>("registration");
    QTest::newRow("reset") << false;
    QTest::newRow("registration") << true;
}

void tst_AccountDialogs::countdownStartsAfterSmsRequest()
{
    QFETCH(bool, registration);
    // The reset is requested for an account that exists, so it is registered first. The
    // registration row needs a number that is still free.
    const QString number = registration ? QStringLiteral("13911112001") : QStringLiteral("13911112002");
    if (!registration)
        registerAccount(number, QStringLiteral("pw"));
    QTimer *timer = nullptr;
    QPushButton *smsButton = nullptr;
    const std::unique_ptr<QDialog> dlg = smsDialog(registration, number, &smsButton, &timer);
    QVERIFY(smsButton->isEnabled());
    QVERIFY(!timer->isActive());
    // click() returns after the slot has run, request included, so the timer and the recorded
    // boxes can be checked at once.
    smsButton->click();
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 3600);
    QVERIFY(!timer->isSingleShot());
    // The text changes only at the first timeout, so right after the request the button still has
    // its old caption.
    QCOMPARE(smsButton->text(), QStringLiteral("获取"));
    // The real timer: the first step shows "60 s" after 3.6 s.
    QTRY_COMPARE_WITH_TIMEOUT(smsButton->text(), QStringLiteral("60 s"), kWaitMs);
    QVERIFY(!smsButton->isEnabled());
    m_server.waitForSmsCode(number, registration ? QStringLiteral("register") : QStringLiteral("passwd"));
}

void tst_AccountDialogs::oneRequestAtATime_data()
{
    QTest::addColumn<bool>("registration");
    QTest::newRow("reset") << false;
    QTest::newRow("registration") << true;
}

void tst_AccountDialogs::oneRequestAtATime()
{
    // A slow link: while "获取" waits for the server, the button is disabled and a second click sends nothing.
    QFETCH(bool, registration);
    const QString number = registration ? QStringLiteral("13911113001") : QStringLiteral("13911113002");
    if (!registration)
        registerAccount(number, QStringLiteral("pw"));
    DelayingProxy proxy{quint16(m_serverPort)};
    // The proxy is put in between only after registerAccount(), so that its counter sees nothing
    // but the SMS requests of the dialog.
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), proxy.port());
    QTimer *timer = nullptr;
    QPushButton *smsButton = nullptr;
    const std::unique_ptr<QDialog> dlg = smsDialog(registration, number, &smsButton, &timer);
    QVERIFY(smsButton->isEnabled());
    // Starts as true, so that the check below also fails when the callback never ran.
    bool enabledWhileWaiting = true;
    proxy.onRequest = [&] {
        proxy.onRequest = nullptr;
        enabledWhileWaiting = smsButton->isEnabled();
        // The slot itself, as a click that came through before the button was disabled would call it.
        QMetaObject::invokeMethod(dlg.get(), registration ? "on_m_pushButtonPhoneVerifyCode_clicked"
                                                          : "on_m_pushButtonGetPhoneVerifyCode_clicked");
    };
    // The slot waits for the answer inside this call, and the proxy's callback runs during that
    // wait. It looks at the button and calls the slot a second time while the first call is still
    // open.
    smsButton->click();
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), m_serverPort);
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    // Two calls of the slot but one request: the second call has to notice the pending one by
    // itself, since the disabled button does not stop a direct call.
    QCOMPARE(proxy.requests, 1);
    QVERIFY(!enabledWhileWaiting);
    // The answer enables the button again. The countdown disables it at its first step, 3.6
    // seconds later.
    QVERIFY(smsButton->isEnabled());
    m_server.waitForSmsCode(number, registration ? QStringLiteral("register") : QStringLiteral("passwd"));
}

// The values are phone number, SMS code, nickname, password, confirmation, email and clinic, in
// this order. A shorter list leaves the remaining fields empty, because value() returns an empty
// string past the end. setText() also works on fields that are still disabled, so validation can
// be tested without an SMS request.
void tst_AccountDialogs::fillRegistration(QWidget &dlg, const QStringList &v)
{
    const char *names[] = {"m_ctrRegistePhoneNum", "m_ctrRegisteCertification", "m_ctrRegisteNickName",
                           "m_ctrRegistePwd_1", "m_ctrRegistePwd_2", "m_ctrRegisteEmail", "m_ctrRegisteClinic"};
    for (int i = 0; i < 7; ++i)
        edit(dlg, names[i])->setText(v.value(i));
}

void tst_AccountDialogs::registrationSmsRoundAndSignIn()
{
    const QString number = QStringLiteral("13911110001");
    CUserRegisteDlg dlg(nullptr);
    // The fields behind the SMS step are locked until a code has been requested successfully.
    QVERIFY(!edit(dlg, "m_ctrRegisteNickName")->isEnabled());
    edit(dlg, "m_ctrRegistePhoneNum")->setText(QStringLiteral(" ") + number + QStringLiteral(" "));
    // The picture code, typed in lower case with blanks, unlocks the SMS request.
    edit(dlg, "m_ctrValidateCode")->setText(QStringLiteral(" ") + pictureCode(dlg, "m_RegValidateCode").toLower() + QStringLiteral(" "));
    QVERIFY(button(dlg, "m_pushButtonPhoneVerifyCode")->isEnabled());
    button(dlg, "m_pushButtonPhoneVerifyCode")->click();
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    const QString code = m_server.waitForSmsCode(number, QStringLiteral("register"));
    QCOMPARE(code.size(), 4);
    for (const char *name : {"m_ctrRegisteCertification", "m_ctrRegisteNickName", "m_ctrRegistePwd_1",
                             "m_ctrRegistePwd_2", "m_ctrRegisteEmail", "m_ctrRegisteClinic"})
        QVERIFY2(edit(dlg, name)->isEnabled(), name);
    // The number was typed with blanks around it, and the dialog has stored it without them.
    QCOMPARE(dlg.registerInfo().user_name, number);

    // The number edited after the SMS step: the registered account and its folder keep the checked number.
    const QString edited = QStringLiteral("13911119999");
    fillRegistration(dlg, {edited, code, QStringLiteral(" Zhao "), QStringLiteral("pw 1"), QStringLiteral("pw 1"),
                           QStringLiteral(" zhao@example.com "), QStringLiteral(" East Clinic ")});
    button(dlg, "pushButtonOK")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral(" 恭喜! 用户注册成功\r\n")});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(joinPath(g_app->userRootDir(), number)).isDir());
    QVERIFY(!QFileInfo::exists(joinPath(g_app->userRootDir(), edited)));

    QString error;
    // Signing in shows what the server really stored: nickname, email and clinic without their
    // blanks, but the password with its inner blank.
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("pw 1"), 0, error), 0);
    QCOMPARE(g_app->m_userInfo.user_name, number);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Zhao"));
    QCOMPARE(g_app->m_userInfo.email, QStringLiteral("zhao@example.com"));
    QCOMPARE(g_app->m_userInfo.clinic, QStringLiteral("East Clinic"));
    // The number typed after the SMS step has no account, so signing in with it returns 42 instead
    // of 0.
    QCOMPARE(g_app->m_httpOps.login(edited, QStringLiteral("pw 1"), 0, error), 42);
}

void tst_AccountDialogs::registrationValidation_data()
{
    QTest::addColumn<QStringList>("fields");   // phone, SMS code, nickname, password, confirmation, email, clinic
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("passwordsEmptied");
    // A row fills the fields in front of the one it tests, so the expected message also fixes the
    // order of the checks. With everything empty, only the complaint about the phone number
    // appears.
    const QString n = QStringLiteral("13911113001");
    QTest::newRow("all empty") << QStringList() << QStringLiteral("手机号码不能为空!") << false;
    QTest::newRow("phone placeholder")
        << QStringList{QStringLiteral("手机号码"), QStringLiteral("1234")} << QStringLiteral("手机号码不能为空!") << false;
    QTest::newRow("SMS code blank")
        << QStringList{n, QStringLiteral("  "), QStringLiteral("A")} << QStringLiteral("手机验证码不能为空!") << false;
    QTest::newRow("nickname blank")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral("   ")} << QStringLiteral("用户昵称不能为空!") << false;
    QTest::newRow("both passwords empty")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral("A"), QString(), QString(), QStringLiteral("a@b.c"),
                       QStringLiteral("C")}
        << QStringLiteral("请输入密码") << false;
    // The two passwords differ only in case, which has to count as different. This is also the one
    // row after which the dialog empties both password fields.
    QTest::newRow("passwords differ")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral("A"), QStringLiteral("pw"), QStringLiteral("pW"),
                       QStringLiteral("a@b.c"), QStringLiteral("C")}
        << QStringLiteral("两次输入密码不一致，请重新输入!") << true;
    QTest::newRow("email empty")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral("A"), QStringLiteral("pw"), QStringLiteral("pw"),
                       QStringLiteral(" "), QStringLiteral("C")}
        << QStringLiteral("请输入你的邮箱") << false;
    QTest::newRow("clinic empty")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral("A"), QStringLiteral("pw"), QStringLiteral("pw"),
                       QStringLiteral("a@b.c"), QString()}
        << QStringLiteral("请输入你的机构名称") << false;
}

void tst_AccountDialogs::registrationValidation()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(bool, passwordsEmptied);
    CUserRegisteDlg dlg(nullptr);
    fillRegistration(dlg, fields);
    const int before = requestCount();
    // The slot is called directly, so the checks run whether or not the button is enabled at this
    // point.
    dlg.on_pushButtonOK_clicked();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    // Incomplete input has to be caught in the dialog, without a request to the server.
    QCOMPARE(requestCount(), before);
    // A password field is empty afterwards either because the dialog emptied it or because the row
    // left it so. In "passwords differ" both are emptied, while in "email empty" both keep "pw".
    QCOMPARE(edit(dlg, "m_ctrRegistePwd_1")->text().isEmpty(), passwordsEmptied || fields.value(3).isEmpty());
    QCOMPARE(edit(dlg, "m_ctrRegistePwd_2")->text().isEmpty(), passwordsEmptied || fields.value(4).isEmpty());
    QCOMPARE(edit(dlg, "m_ctrRegisteNickName")->text(), fields.value(2));
}

void tst_AccountDialogs::registrationSmsValidation_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << QStringLiteral("用户名不能为空!");
    QTest::newRow("placeholder") << QStringLiteral(" 手机号码 ") << QStringLiteral("用户名不能为空!");
    QTest::newRow("not a mobile number") << QStringLiteral("12345") << QStringLiteral("注册手机号码无效!");
}

void tst_AccountDialogs::registrationSmsValidation()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    CUserRegisteDlg dlg(nullptr);
    edit(dlg, "m_ctrRegistePhoneNum")->setText(number);
    // The right picture code enables the button, so that it is the number check that stops the
    // request.
    edit(dlg, "m_ctrValidateCode")->setText(pictureCode(dlg, "m_RegValidateCode"));
    const int before = requestCount();
    button(dlg, "m_pushButtonPhoneVerifyCode")->click();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    QCOMPARE(requestCount(), before);
    QVERIFY(!dlg.countdownTimer()->isActive());
    // A refused number unlocks nothing: the fields behind the SMS step stay disabled.
    QVERIFY(!edit(dlg, "m_ctrRegisteNickName")->isEnabled());
}

void tst_AccountDialogs::passwordReset()
{
    const QString number = QStringLiteral("13911114001");
    registerAccount(number, QStringLiteral("old pw"));
    // Both files remember the old password before the reset, so the checks at the end can tell an
    // update from a file that was never written.
    rememberPassword(number, QStringLiteral("old pw"));

    CUserPasswordGetDlg dlg(nullptr);
    QVERIFY(!edit(dlg, "m_ctrGetPwd_1")->isEnabled());
    QVERIFY(!edit(dlg, "m_ctrGetVeriCode")->isEnabled());
    // The OK button is enabled in a new dialog and follows the picture code once that is typed:
    // "x" disables it below and the right code enables it again.
    QVERIFY(button(dlg, "pushButtonOK")->isEnabled());
    edit(dlg, "m_ctrGetPwdUserName")->setText(number);
    button(dlg, "m_pushButtonGetPhoneVerifyCode")->click();
    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    const QString code = m_server.waitForSmsCode(number, QStringLiteral("passwd"));
    QCOMPARE(code.size(), 4);
    QVERIFY(edit(dlg, "m_ctrGetPwd_1")->isEnabled());
    QVERIFY(edit(dlg, "m_ctrGetVeriCode")->isEnabled());
    QVERIFY(button(dlg, "m_pushButtonPicCodeNext")->isEnabled());

    edit(dlg, "m_ctrGetPwdCertification")->setText(code);
    edit(dlg, "m_ctrGetPwd_1")->setText(QStringLiteral("new pw"));
    edit(dlg, "m_ctrGetPwd_2")->setText(QStringLiteral("new pw"));
    edit(dlg, "m_ctrGetVeriCode")->setText(QStringLiteral("x"));
    QVERIFY(!button(dlg, "pushButtonOK")->isEnabled());
    // Lower case and a blank at the end are accepted here, as in the registration dialog.
    edit(dlg, "m_ctrGetVeriCode")->setText(pictureCode(dlg, "m_PwdValidateCode").toLower() + QStringLiteral(" "));
    QVERIFY(button(dlg, "pushButtonOK")->isEnabled());
    button(dlg, "pushButtonOK")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("修改密码成功")});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    QString error;
    // The old password is refused with 43 and the new one accepted, so the change has reached the
    // server and not just the local files.
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("old pw"), 0, error), 43);
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("new pw"), 0, error), 0);
    // The remembered password follows the change.
    QCOMPARE(rememberedPassword(g_app->userConfigFile(number), false), QByteArray("new pw"));
    QCOMPARE(rememberedPassword(g_app->lastLoginIniFile(), true), QByteArray("new pw"));
    // The settings in memory have to follow too, or the next write of the settings would bring the
    // old password back.
    QCOMPARE(g_app->m_settings.usePwd, QByteArray("new pw"));
}

void tst_AccountDialogs::resetValidation_data()
{
    QTest::addColumn<QStringList>("fields");   // phone, SMS code, password, confirmation; picture code typed right?
    QTest::addColumn<bool>("codeRight");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("passwordsEmptied");
    const QString n = QStringLiteral("13911115001");
    // Nothing is filled in and the picture code is missing as well, yet the message is about the
    // user name, so that check comes before the one on the picture code.
    QTest::newRow("just opened") << QStringList() << false << QStringLiteral("用户名不能为空!") << false;
    QTest::newRow("placeholder") << QStringList{QStringLiteral("手机号码")} << true << QStringLiteral("用户名不能为空!")
                                 << false;
    QTest::newRow("not a mobile number") << QStringList{QStringLiteral("2345678")} << true
                                         << QStringLiteral("手机号码无效!") << false;
    QTest::newRow("SMS code empty") << QStringList{n, QString(), QStringLiteral("a"), QStringLiteral("a")} << true
                                    << QStringLiteral("手机验证码不能为空!") << false;
    QTest::newRow("both passwords empty") << QStringList{n, QStringLiteral("1234"), QString(), QString()} << true
                                          << QStringLiteral("请输入密码") << false;
    QTest::newRow("passwords differ by a leading blank")
        << QStringList{n, QStringLiteral("1234"), QStringLiteral(" a"), QStringLiteral("a")} << true
        << QStringLiteral("两次输入密码不一致，请重新输入!") << true;
    // All the other fields are valid and the picture code is left empty, so its own message
    // appears.
    QTest::newRow("picture code wrong") << QStringList{n, QStringLiteral("1234"), QStringLiteral("a"), QStringLiteral("a")}
                                        << false << QStringLiteral("验证码输入错误!") << false;
}

void tst_AccountDialogs::resetValidation()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, codeRight);
    QFETCH(QString, message);
    QFETCH(bool, passwordsEmptied);
    CUserPasswordGetDlg dlg(nullptr);
    edit(dlg, "m_ctrGetPwdUserName")->setText(fields.value(0));
    edit(dlg, "m_ctrGetPwdCertification")->setText(fields.value(1));
    edit(dlg, "m_ctrGetPwd_1")->setText(fields.value(2));
    edit(dlg, "m_ctrGetPwd_2")->setText(fields.value(3));
    // The code exists only once the dialog does, so the row just says whether to type it.
    if (codeRight)
        edit(dlg, "m_ctrGetVeriCode")->setText(pictureCode(dlg, "m_PwdValidateCode"));
    const int before = requestCount();
    dlg.on_pushButtonOK_clicked();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    QCOMPARE(requestCount(), before);
    // Rejected is also the result of a dialog that was never closed. The check shows that the
    // failed input did not accept it.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(edit(dlg, "m_ctrGetPwd_1")->text().isEmpty(), passwordsEmptied || fields.value(2).isEmpty());
}

void tst_AccountDialogs::accountUpdateShownOnCard()
{
    const QString number = QStringLiteral("13911116001");
    registerAccount(number, QStringLiteral("pw"));
    QString error;
    // Signing in fills the application's user data, which the card and the update dialog show. It
    // has to come before either of them is built.
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("pw"), 0, error), 0);

    CUserPropertyDlg card(nullptr);
    card.show();
    QCOMPARE(card.cardTexts(), (QStringList{number, QStringLiteral("机构: First Clinic"),
                                            QStringLiteral("邮箱: first@example.com")}));
    // Kept for comparison with the card after the update, to show that the open card is painted
    // anew.
    const QImage before = card.grab().toImage();
    QVERIFY(!child<QLabel>(card, "m_labelHeadPic")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(card.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(card.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    CUserInfoUpdateDlg dlg(nullptr);
    QCOMPARE(edit(dlg, "m_lineEditUserName")->text(), number);
    QVERIFY(!edit(dlg, "m_lineEditUserName")->isEnabled());
    QVERIFY(child<QRadioButton>(dlg, "m_radioButtonMale")->isChecked());
    QVERIFY(button(dlg, "m_pushButtonUpdateHead")->isHidden());
    QCOMPARE(edit(dlg, "m_lineEditUsetClinic")->text(), QStringLiteral("First Clinic"));
    // Paints the dialog without showing it, before its head picture is checked.
    dlg.grab();
    QVERIFY(!child<QLabel>(dlg, "m_labelUserHead")->pixmap(Qt::ReturnByValue).isNull());
    // Nickname, clinic and email are typed with blanks at different ends, and all of them have to
    // be stored without.
    edit(dlg, "m_lineEditUserNickname")->setText(QStringLiteral(" Second "));
    edit(dlg, "m_lineEditUsetClinic")->setText(QStringLiteral(" West Clinic"));
    edit(dlg, "m_lineEditUserMail")->setText(QStringLiteral("west@example.com "));
    child<QRadioButton>(dlg, "m_radioButtonFemale")->setChecked(true);
    QVERIFY(!child<QRadioButton>(dlg, "m_radioButtonMale")->isChecked());
    button(dlg, "m_pushButtonUpdate")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("更新个人信息成功")});
    QCOMPARE(g_app->m_userInfo.gender, 1);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Second"));

    // The card has been open since before the update, so it has to take the new values without
    // being built again.
    QCOMPARE(card.cardTexts(), (QStringList{number, QStringLiteral("机构: West Clinic"),
                                            QStringLiteral("邮箱: west@example.com")}));
    QVERIFY(card.grab().toImage() != before);

    // The server holds it: a new sign-in brings it back (and resets the gender).
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("pw"), 0, error), 0);
    QCOMPARE(g_app->m_userInfo.clinic, QStringLiteral("West Clinic"));
    QCOMPARE(g_app->m_userInfo.email, QStringLiteral("west@example.com"));
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Second"));
    // The gender was 1 after the update. It is 0 after the new sign-in, while the other three
    // values come back from the server.
    QCOMPARE(g_app->m_userInfo.gender, 0);

    // A stale session is refused with the server's text and nothing stored.
    g_app->m_userInfo.sessionid = QStringLiteral("stale");
    // Removes the success message of the first update, so that only the answer to the second one
    // is compared.
    m_prompter.clear();
    edit(dlg, "m_lineEditUsetClinic")->setText(QStringLiteral("Nowhere"));
    button(dlg, "m_pushButtonUpdate")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("修改失败，错误码: 41!")});
    QCOMPARE(g_app->m_userInfo.clinic, QStringLiteral("West Clinic"));
}

void tst_AccountDialogs::updateValidation_data()
{
    // The first three values belong to the update of the personal data and the last three to the
    // password change. A row tests one half and leaves the other empty, and passwordButton says
    // which of the two buttons is pressed.
    QTest::addColumn<QStringList>("fields");   // email, nickname, clinic, old, new, confirmation
    QTest::addColumn<bool>("passwordButton");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList{QString(), QString(), QString()} << false
                               << QStringLiteral("请输入你的邮箱");
    QTest::newRow("nickname of blanks") << QStringList{QStringLiteral("a@b.c"), QStringLiteral("  "), QStringLiteral("C")}
                                        << false << QStringLiteral("请输入用户昵称!");
    QTest::newRow("clinic empty") << QStringList{QStringLiteral("a@b.c"), QStringLiteral("N"), QString()} << false
                                  << QStringLiteral("请输入你的机构名称");
    QTest::newRow("new password empty")
        << QStringList{QString(), QString(), QString(), QStringLiteral("old"), QString(), QString()} << true
        << QStringLiteral("请输入密码");
    QTest::newRow("old password empty")
        << QStringList{QString(), QString(), QString(), QString(), QStringLiteral("n"), QStringLiteral("n")} << true
        << QStringLiteral("请输入密码");
    // Passwords are compared as typed, without removing blanks: " n" and "n" are different, unlike
    // a nickname of blanks, which counts as empty above.
    QTest::newRow("leading blank differs")
        << QStringList{QString(), QString(), QString(), QStringLiteral("old"), QStringLiteral(" n"), QStringLiteral("n")}
        << true << QStringLiteral("新密码两次输入不一致");
    QTest::newRow("case differs")
        << QStringList{QString(), QString(), QString(), QStringLiteral("old"), QStringLiteral("N"), QStringLiteral("n")}
        << true << QStringLiteral("新密码两次输入不一致");
}

void tst_AccountDialogs::updateValidation()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, passwordButton);
    QFETCH(QString, message);
    CUserInfoUpdateDlg dlg(nullptr);
    const char *names[] = {"m_lineEditUserMail", "m_lineEditUserNickname", "m_lineEditUsetClinic",
                           "m_lineEditPwdOld", "m_lineEditPwd1", "m_lineEditPwd2"};
    // Rows with three values leave the password fields empty, since value() returns an empty
    // string past the end.
    for (int i = 0; i < 6; ++i)
        edit(dlg, names[i])->setText(fields.value(i));
    const int before = requestCount();
    button(dlg, passwordButton ? "m_pushButtonPwdOK" : "m_pushButtonUpdate")->click();
    QCOMPARE(m_prompter.texts(), QStringList{message});
    QCOMPARE(requestCount(), before);
    // Unlike registration and reset, this dialog leaves all fields as they were after an error,
    // the two differing passwords included.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(edit(dlg, names[i])->text(), fields.value(i));
}

void tst_AccountDialogs::passwordChange()
{
    const QString number = QStringLiteral("13911117001");
    registerAccount(number, QStringLiteral("first"));
    QString error;
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("first"), 0, error), 0);
    // Both files start with the password in use, so that a refused change and a successful one can
    // be told apart in them.
    rememberPassword(number, QStringLiteral("first"));

    CUserInfoUpdateDlg dlg(nullptr);
    edit(dlg, "m_lineEditPwdOld")->setText(QStringLiteral("wrong"));
    edit(dlg, "m_lineEditPwd1")->setText(QStringLiteral("second"));
    edit(dlg, "m_lineEditPwd2")->setText(QStringLiteral("second"));
    QCOMPARE(edit(dlg, "m_lineEditPwd1")->echoMode(), QLineEdit::Password);
    button(dlg, "m_pushButtonPwdOK")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("旧密码不正确")});
    // The change was refused, so the remembered password has to be the one that still works.
    QCOMPARE(rememberedPassword(g_app->userConfigFile(number), false), QByteArray("first"));

    m_prompter.clear();
    // Only the old password is corrected. The two new ones are still in their fields from the
    // refused attempt.
    edit(dlg, "m_lineEditPwdOld")->setText(QStringLiteral("first"));
    button(dlg, "m_pushButtonPwdOK")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("更改密码成功")});
    QCOMPARE(edit(dlg, "m_lineEditPwd1")->text(), QStringLiteral("second"));
    QCOMPARE(rememberedPassword(g_app->userConfigFile(number), false), QByteArray("second"));
    QCOMPARE(rememberedPassword(g_app->lastLoginIniFile(), true), QByteArray("second"));

    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("first"), 0, error), 43);
    QCOMPARE(g_app->m_httpOps.login(number, QStringLiteral("second"), 0, error), 0);

    // Another account's remembered password is left alone.
    rememberPassword(QStringLiteral("13911117002"), QStringLiteral("other"));
    m_prompter.clear();
    edit(dlg, "m_lineEditPwdOld")->setText(QStringLiteral("second"));
    edit(dlg, "m_lineEditPwd1")->setText(QStringLiteral("third"));
    edit(dlg, "m_lineEditPwd2")->setText(QStringLiteral("third"));
    button(dlg, "m_pushButtonPwdOK")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("更改密码成功")});
    // The change is written to the signed-in account's own file only. The last-login file names
    // the other account and keeps "other", although its password was updated in the earlier
    // change.
    QCOMPARE(rememberedPassword(g_app->userConfigFile(number), false), QByteArray("third"));
    QCOMPARE(rememberedPassword(g_app->lastLoginIniFile(), true), QByteArray("other"));
    QCOMPARE(rememberedPassword(g_app->userConfigFile(QStringLiteral("13911117002")), false), QByteArray("other"));
}

void tst_AccountDialogs::cardHidesOnDeactivation()
{
    CUserPropertyDlg card(nullptr);
    card.show();
    QVERIFY(card.isVisible());
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent() delivers the event before it returns, so the card's state can be checked at once
    // and the test does not depend on a window manager moving the focus.
    QCoreApplication::sendEvent(&card, &deactivate);
    QVERIFY(!card.isVisible());
}

void tst_AccountDialogs::switchAccountStopsKeepAlive()
{
    g_app->createTimers();
    g_app->startKeepAlive();
    // Makes sure that the timer runs before the click. Otherwise the last check could pass on a
    // timer that had never been started.
    QVERIFY(g_app->m_keepAliveTimer && g_app->m_keepAliveTimer->isActive());
    CUserPropertyDlg card(nullptr);
    // No main window here, so no sign-in dialog opens.
    button(card, "m_pushButtonLogout")->click();
    QVERIFY(!g_app->m_keepAliveTimer->isActive());
    // The application outlives the test, so the timers created here are removed again.
    g_app->deleteTimers();
}

// Has its own main() because the tests need the program's application class instead of a plain
// QApplication. The application comes before the test object and the resources before the first
// dialog. The number of failed tests becomes the exit code, so 0 means success.
int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    initVexiloResources();
    tst_AccountDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountdialogs.moc"
