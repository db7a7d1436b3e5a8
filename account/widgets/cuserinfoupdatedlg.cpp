/*
 * Edits the signed-in account held in g_app->m_userInfo: the constructor copies it into the form,
 * and two independent buttons send the profile or the password through g_app->m_httpOps. Each of
 * these two handlers checks its input, waits for the server and changes local data only after a
 * result of 0. The click handlers are bound by name in setupUi, so a widget and its slot must be
 * renamed together.
 */
#include "account/widgets/cuserinfoupdatedlg.h"
#include "ui_cuserinfoupdatedlg.h"

#include "account/widgets/rememberedpassword.h"
#include "shell/widgets/calyraapplication.h"

CUserInfoUpdateDlg::CUserInfoUpdateDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::CUserInfoUpdateDlg)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->m_pushButtonUpdateHead->hide();
    const user_info &user = g_app->m_userInfo;
    m_ui->m_lineEditUserName->setText(user.user_name);
    m_ui->m_lineEditUserName->setEnabled(false);
    // 0 selects male and any other value female. Saving maps the buttons back to 0 or 1, so a
    // stored 2 would be kept as 1 afterwards.
    if (user.gender != 0)
        m_ui->m_radioButtonFemale->setChecked(true);
    else
        m_ui->m_radioButtonMale->setChecked(true);
    m_ui->m_lineEditUserNickname->setText(user.nickname);
    m_ui->m_lineEditUsetClinic->setText(user.clinic);
    m_ui->m_lineEditUserMail->setText(user.email);
    m_ui->m_lineEditPwdOld->setEchoMode(QLineEdit::Password);
    m_ui->m_lineEditPwd1->setEchoMode(QLineEdit::Password);
    m_ui->m_lineEditPwd2->setEchoMode(QLineEdit::Password);
}

CUserInfoUpdateDlg::~CUserInfoUpdateDlg()
{
    delete m_ui;
}

void CUserInfoUpdateDlg::paintEvent(QPaintEvent *event)
{
    // Set once: setting the label's picture schedules a repaint that would land here again.
    if (m_ui->m_labelUserHead->pixmap(Qt::ReturnByValue).isNull())
        g_app->setLabelPixmap(m_ui->m_labelUserHead, ":/res/net/user_head_def.png", Qt::AlignCenter);
    QDialog::paintEvent(event);
}

void CUserInfoUpdateDlg::on_m_pushButtonUpdateHead_clicked()
{
}

void CUserInfoUpdateDlg::on_m_pushButtonUpdate_clicked()
{
    const QString email = m_ui->m_lineEditUserMail->text().trimmed();
    const QString nickname = m_ui->m_lineEditUserNickname->text().trimmed();
    const QString clinic = m_ui->m_lineEditUsetClinic->text().trimmed();
    const int gender = m_ui->m_radioButtonMale->isChecked() ? 0 : 1;
    if (email.isEmpty()) {
        g_app->showLangMessageStd("请输入你的邮箱", "Please input your email");
        return;
    }
    if (nickname.isEmpty()) {
        g_app->showLangMessageStd("请输入用户昵称!", "Please input your nickname!");
        return;
    }
    if (clinic.isEmpty()) {
        g_app->showLangMessageStd("请输入你的机构名称", "Please input your work clinic name");
        return;
    }
    // The request gets its own record, so g_app->m_userInfo keeps the old values until the server
    // has accepted the new ones. The gender is not among the fields updateUserInfo sends; it goes
    // only into the local account below.
    user_info update;
    update.user_name = g_app->m_userInfo.user_name;
    update.sessionid = g_app->m_userInfo.sessionid;
    update.nickname = nickname;
    update.clinic = clinic;
    update.email = email;
    QString errorText;
    if (g_app->m_httpOps.updateUserInfo(update, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    g_app->showLangMessageStd("更新个人信息成功", "Update information sucess");
    user_info &user = g_app->m_userInfo;
    user.gender = gender;
    user.nickname = nickname;
    user.clinic = clinic;
    user.email = email;
}

void CUserInfoUpdateDlg::on_m_pushButtonPwdOK_clicked()
{
    // Passwords are taken untrimmed, unlike the profile fields, because a space can be part of
    // one.
    const QString oldPassword = m_ui->m_lineEditPwdOld->text();
    const QString newPassword = m_ui->m_lineEditPwd1->text();
    const QString confirmation = m_ui->m_lineEditPwd2->text();
    if (newPassword.isEmpty() || oldPassword.isEmpty()) {
        g_app->showLangMessageStd("请输入密码", "Please input password");
        return;
    }
    // An empty confirmation ends here too: "abc" against "" is a mismatch.
    if (newPassword != confirmation) {
        g_app->showLangMessageStd("新密码两次输入不一致", "Password two input inconsistency");
        return;
    }
    // Copied before the request, which waits in a local event loop, so the new password is filed
    // under the account it was changed for even if m_userInfo changes meanwhile.
    const QString userName = g_app->m_userInfo.user_name;
    QString errorText;
    if (g_app->m_httpOps.updatePassword(oldPassword, newPassword, errorText) != 0) {
        g_app->showMessage(errorText);
        return;
    }
    // A remembered old password would no longer sign in.
    replaceRememberedPassword(userName, newPassword);
    g_app->showLangMessageStd("更改密码成功", "Update password sucess");
}

void CUserInfoUpdateDlg::on_m_pushButtonExit_clicked()
{
    reject();
}
