/*
 * Registers an account in two server requests that share m_registerInfo. Typing the picture code
 * enables the SMS button; its click sends the phone number as step 1, and an accepted request
 * starts the countdown and unlocks the remaining fields. OK then checks those fields, sends them
 * with the SMS code as step 2, creates the user's folder and accepts the dialog. Both requests go
 * through one RequestInFlight flag, so only one of them runs at a time.
 */
#include "account/widgets/cuserregistedlg.h"
#include "ui_cuserregistedlg.h"

#include "account/widgets/requestinflight.h"
#include "account/widgets/smscodehelpers.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"

#include <QTimer>

CUserRegisteDlg::CUserRegisteDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::CUserRegisteDlg)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    m_ui->m_ctrRegistePwd_1->setEchoMode(QLineEdit::Password);
    m_ui->m_ctrRegistePwd_2->setEchoMode(QLineEdit::Password);
    // These stay locked until the picture code matches (the SMS button) or an SMS request was
    // accepted (the fields). The casts give the braced list a single element type, which the loop
    // needs.
    for (QWidget *w : {static_cast<QWidget *>(m_ui->m_ctrRegisteCertification),
                       static_cast<QWidget *>(m_ui->m_pushButtonPhoneVerifyCode),
                       static_cast<QWidget *>(m_ui->m_ctrRegisteNickName),
                       static_cast<QWidget *>(m_ui->m_ctrRegistePwd_1), static_cast<QWidget *>(m_ui->m_ctrRegistePwd_2),
                       static_cast<QWidget *>(m_ui->m_ctrRegisteEmail),
                       static_cast<QWidget *>(m_ui->m_ctrRegisteClinic)})
        w->setEnabled(false);
    m_ui->m_ctrValidateCode->setEnabled(true);
    m_ui->m_pushButtonVerifyCodeNext->setEnabled(true);
    // Only created here; it starts ticking in startSmsCountdown() after an accepted request.
    m_countdownTimer = new QTimer(this);
    connect(m_countdownTimer, &QTimer::timeout, this, &CUserRegisteDlg::slot_countdown_timeout);
}

CUserRegisteDlg::~CUserRegisteDlg()
{
    // The timer is also a child of the dialog. Deleting it here takes it off the child list, so
    // QObject's destructor does not delete it again, and no timeout can reach m_ui once that is
    // gone.
    deleteSmsCountdown(m_countdownTimer);
    delete m_ui;
}

void CUserRegisteDlg::on_m_ctrValidateCode_textChanged(const QString &text)
{
    // Evaluated on each edit, so a code that matched and is then changed disables the button
    // again. matches() ignores case but not blanks, hence the trimming.
    m_ui->m_pushButtonPhoneVerifyCode->setEnabled(m_ui->m_RegValidateCode->matches(text.trimmed()));
}

void CUserRegisteDlg::on_m_pushButtonVerifyCodeNext_clicked()
{
    // The new code has to exist before the field is cleared: clearing a filled field emits
    // textChanged, and the slot above then compares the empty text with the new code and disables
    // the SMS button.
    m_ui->m_RegValidateCode->regenerate();
    m_ui->m_ctrValidateCode->clear();
}

void CUserRegisteDlg::on_m_pushButtonPhoneVerifyCode_clicked()
{
    const QString number = m_ui->m_ctrRegistePhoneNum->text().trimmed();
    if (!checkSmsPhoneNumber(number, "注册手机号码无效!"))
        return;
    // A named local on purpose: it holds the flag and the disabled button until the function
    // returns, through the request and a possible error message. A temporary would release both at
    // the end of this statement.
    const RequestInFlight request(m_requestRunning, m_ui->m_pushButtonPhoneVerifyCode);
    if (request.alreadyRunning())
        return;
    m_registerInfo.email = m_ui->m_ctrRegisteEmail->text().trimmed();
    // The phone number serves as the account's user name; step 2 sends it again from
    // m_registerInfo.
    m_registerInfo.user_name = number;
    QString errorText;
    // Step 1 goes out without an SMS code. A result other than 0 is a failure, whose errorText is
    // shown while the fields stay as they were.
    if (g_app->m_httpOps.registerUser(m_registerInfo, QString(), 1, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    startSmsCountdown(m_countdownTimer);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->m_ctrRegisteNickName),
                       static_cast<QWidget *>(m_ui->m_ctrRegistePwd_1), static_cast<QWidget *>(m_ui->m_ctrRegistePwd_2),
                       static_cast<QWidget *>(m_ui->m_ctrValidateCode), static_cast<QWidget *>(m_ui->m_ctrRegisteEmail),
                       static_cast<QWidget *>(m_ui->m_ctrRegisteClinic),
                       static_cast<QWidget *>(m_ui->m_ctrRegisteCertification),
                       static_cast<QWidget *>(m_ui->m_pushButtonVerifyCodeNext)})
        w->setEnabled(true);
}

void CUserRegisteDlg::on_pushButtonOK_clicked()
{
    const QString number = m_ui->m_ctrRegistePhoneNum->text().trimmed();
    const QString smsCode = m_ui->m_ctrRegisteCertification->text().trimmed();
    const QString nickname = m_ui->m_ctrRegisteNickName->text().trimmed();
    const QString email = m_ui->m_ctrRegisteEmail->text().trimmed();
    const QString clinic = m_ui->m_ctrRegisteClinic->text().trimmed();
    // The checks run in this order and stop at the first failure, so the user sees one message at
    // a time.
    if (isMissingPhoneNumber(number)) {
        g_app->showLangMessageStd("手机号码不能为空!", "Phone number can't be NULL!");
        return;
    }
    if (smsCode.isEmpty()) {
        g_app->showLangMessageStd("手机验证码不能为空!", "Phone verification code can't be NULL!");
        return;
    }
    if (nickname.isEmpty()) {
        g_app->showLangMessageStd("用户昵称不能为空!", "User nickname can't be NULL!");
        return;
    }
    // Passwords are compared and later sent exactly as typed, unlike the other fields, which are
    // trimmed.
    if (!checkNewPassword(m_ui->m_ctrRegistePwd_1, m_ui->m_ctrRegistePwd_2))
        return;
    if (email.isEmpty()) {
        g_app->showLangMessageStd("请输入你的邮箱", "Please input your email");
        return;
    }
    if (clinic.isEmpty()) {
        g_app->showLangMessageStd("请输入你的机构名称", "Please input your work clinic name");
        return;
    }
    const RequestInFlight request(m_requestRunning, m_ui->pushButtonOK);
    if (request.alreadyRunning())
        return;
    // Filled only after the checks and the guard have passed. user_name is left out deliberately,
    // as it belongs to the earlier SMS request.
    m_registerInfo.nickname = nickname;
    m_registerInfo.password = m_ui->m_ctrRegistePwd_1->text();
    m_registerInfo.email = email;
    m_registerInfo.clinic = clinic;
    QString errorText;
    if (g_app->m_httpOps.registerUser(m_registerInfo, smsCode, 2, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    // The account registered is the number that got the SMS code, whatever the line edit holds now.
    const QString userFolder = joinPath(g_app->userRootDir(), m_registerInfo.user_name);
    // The server has already accepted the account here; without the folder the function ends
    // before accept(), so the dialog stays open.
    if (!makePath(userFolder)) {
        g_app->showLangMessageFmtStr("用户登录目录 '%s' 创建失败!", "Failed to create user login folder '%s'!",
                                     userFolder.toUtf8().toStdString());
        return;
    }
    copyFile(g_app->tempHeadImageFile(), g_app->userHeadImageFile(), false);
    g_app->showMessage(g_app->langText(" 恭喜! 用户注册成功\r\n", " Congratulations! User register successful\r\n"));
    accept();
}

void CUserRegisteDlg::on_pushButtonExit_clicked()
{
    reject();
}

void CUserRegisteDlg::slot_countdown_timeout()
{
    // Passes m_countdown by reference, since the helper counts it down. From 60, sixty timeouts
    // show "60 s" to "1 s" and the 61st enables the button, about 220 seconds after the start.
    stepSmsCountdown(m_ui->m_pushButtonPhoneVerifyCode, m_countdown, m_countdownTimer);
}
