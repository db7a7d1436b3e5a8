// The sign-in dialog: user name (known users offered), password, remember box, sign-in with SMS code round.
#pragma once

#include "account/widgets/cmyqdialog.h"

#include <QString>
#include <vector>

class QCheckBox;
class QUrlLabel;
class UserLoginInputLine;
class myPushButton;

class CUserLoginDlg : public CMyQDialog
{
    Q_OBJECT
public:
    explicit CUserLoginDlg(QWidget *parent = nullptr);
    ~CUserLoginDlg() override;

    void initControls();
    void fillLoginForm();

    // Form access for the account flows and tests.
    QString userNameText() const;
    void setUserNameText(const QString &name);
    QString passwordText() const;
    void setPasswordText(const QString &password);
    bool rememberChecked() const;
    void setRememberChecked(bool on);
    QStringList offeredUserNames() const;
    // The user-name field's placeholder as shown ("请输入手机号码" with the translation loaded).
    QString userNamePlaceholder() const;

    QUrlLabel *m_labelTitle = nullptr;
    UserLoginInputLine *m_lineUserName = nullptr;
    UserLoginInputLine *m_linePassword = nullptr;
    QCheckBox *m_checkRemember = nullptr;
    myPushButton *m_btnLoginOK = nullptr;
    myPushButton *m_btnLoginExit = nullptr;
    myPushButton *m_staticForgetPwd = nullptr;
    myPushButton *m_staticRegisteUser = nullptr;
    std::vector<QString> m_userNames;

public slots:
    void on_InputUserName_Changed(const QString &text);
    void on_m_btnLoginOK_clicked();
    void on_m_btnLoginExit_clicked();
    void on_m_staticRegisteUser_clicked();
    void on_m_staticForgetPwd_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Creates the login and patients folders, stores the account and writes both settings files.
    bool finishSignIn(const QString &userName, const QString &password);

    QString m_previousUser;   // account signed in before this dialog signed the application out
    bool m_requestRunning = false;   // a sign-in waits for the server (or for its SMS code)
};
