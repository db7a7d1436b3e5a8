/*
 * Resets a forgotten password with two calls of resetPassword: mode 1 has an SMS code sent to the
 * number, mode 2 sends that code back with the new password. The password and picture code fields
 * are disabled until the first call succeeds, and the OK button follows the picture code as it is
 * typed. Both calls share m_requestRunning, so while one waits in its event loop the other button
 * cannot start a second.
 */
#include "account/widgets/cuserpasswordgetdlg.h"
#include "ui_cuserpasswordgetdlg.h"

#include "account/widgets/rememberedpassword.h"
#include "account/widgets/requestinflight.h"
#include "account/widgets/smscodehelpers.h"
#include "shell/widgets/calyraapplication.h"

#include <QTimer>

CUserPasswordGetDlg::CUserPasswordGetDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::CUserPasswordGetDlg)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    m_ui->m_ctrGetPwd_1->setEchoMode(QLineEdit::Password);
    m_ui->m_ctrGetPwd_2->setEchoMode(QLineEdit::Password);
    m_ui->m_ctrGetPwd_1->setEnabled(false);
    m_ui->m_ctrGetPwd_2->setEnabled(false);
    m_ui->m_ctrGetVeriCode->setEnabled(false);
    m_ui->m_pushButtonPicCodeNext->setEnabled(false);
    m_countdownTimer = new QTimer(this);
    connect(m_countdownTimer, &QTimer::timeout, this, &CUserPasswordGetDlg::slot_countdown_timeout);
}

CUserPasswordGetDlg::~CUserPasswordGetDlg()
{
    // The timer has to go first, because its slot reaches the button through m_ui.
    deleteSmsCountdown(m_countdownTimer);
    delete m_ui;
}

void CUserPasswordGetDlg::on_m_pushButtonGetPhoneVerifyCode_clicked()
{
    const QString number = m_ui->m_ctrGetPwdUserName->text().trimmed();
    if (!checkSmsPhoneNumber(number, "手机号码无效!"))
        return;
    const RequestInFlight request(m_requestRunning, m_ui->m_pushButtonGetPhoneVerifyCode);
    if (request.alreadyRunning())
        return;
    QString errorText;
    // Mode 1 only asks for the code, so password and code are empty. On failure neither the
    // countdown nor the fields below are started, and the user can try again.
    if (g_app->m_httpOps.resetPassword(number, QString(), QString(), 1, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    // The timer was created stopped and starts only here. With the initial 60 steps at 3600 ms
    // each, the countdown takes 216 seconds.
    startSmsCountdown(m_countdownTimer);
    m_ui->m_ctrGetPwd_1->setEnabled(true);
    m_ui->m_ctrGetPwd_2->setEnabled(true);
    m_ui->m_ctrGetVeriCode->setEnabled(true);
    m_ui->m_pushButtonPicCodeNext->setEnabled(true);
}

void CUserPasswordGetDlg::on_m_pushButtonPicCodeNext_clicked()
{
    // The new picture comes before the clearing: clear() on a filled field fires textChanged, and
    // the OK button is then judged against the new code instead of the old one.
    m_ui->m_PwdValidateCode->regenerate();
    m_ui->m_ctrGetVeriCode->clear();
}

void CUserPasswordGetDlg::on_m_ctrGetVeriCode_textChanged(const QString &text)
{
    m_ui->pushButtonOK->setEnabled(m_ui->m_PwdValidateCode->matches(text.trimmed()));
}

void CUserPasswordGetDlg::on_pushButtonOK_clicked()
{
    const QString number = m_ui->m_ctrGetPwdUserName->text().trimmed();
    const QString smsCode = m_ui->m_ctrGetPwdCertification->text().trimmed();
    const QString pictureCode = m_ui->m_ctrGetVeriCode->text().trimmed();
    if (!checkSmsPhoneNumber(number, "手机号码无效!"))
        return;
    if (smsCode.isEmpty()) {
        g_app->showLangMessageStd("手机验证码不能为空!", "Phone verification code can't be NULL!");
        return;
    }
    if (!checkNewPassword(m_ui->m_ctrGetPwd_1, m_ui->m_ctrGetPwd_2))
        return;
    // Checked again here, because the button's state was last set when the text of the field
    // changed.
    if (!m_ui->m_PwdValidateCode->matches(pictureCode)) {
        g_app->showLangMessageStd("验证码输入错误!", "Input verification code was incorrect!");
        return;
    }
    const QString password = m_ui->m_ctrGetPwd_1->text();
    // Taken after the checks, so rejected input never occupies the shared flag. It lasts until the
    // handler returns, covering the success message as well.
    const RequestInFlight request(m_requestRunning, m_ui->pushButtonOK);
    if (request.alreadyRunning())
        return;
    QString errorText;
    if (g_app->m_httpOps.resetPassword(number, password, smsCode, 2, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    // A remembered old password would no longer sign in.
    replaceRememberedPassword(number, password);
    g_app->showMessageStd(g_app->langStdText("修改密码成功", "Password change success"));
    accept();
}

void CUserPasswordGetDlg::on_pushButtonExit_clicked()
{
    reject();
}

void CUserPasswordGetDlg::slot_countdown_timeout()
{
    stepSmsCountdown(m_ui->m_pushButtonGetPhoneVerifyCode, m_countdown, m_countdownTimer);
}
