// Registration of a new account by SMS code.
#pragma once

#include "shell/apptypes.h"

#include <QDialog>

class QTimer;

namespace Ui {
class CUserRegisteDlg;
}

class CUserRegisteDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUserRegisteDlg(QWidget *parent = nullptr);
    ~CUserRegisteDlg() override;

    // The account being registered; its user name is the number of the last accepted SMS request.
    const user_info &registerInfo() const { return m_registerInfo; }
    // The SMS button's countdown: steps left, and its 3600 ms timer.
    int countdown() const { return m_countdown; }
    QTimer *countdownTimer() const { return m_countdownTimer; }

public slots:
    void on_m_ctrValidateCode_textChanged(const QString &text);
    void on_m_pushButtonVerifyCodeNext_clicked();
    void on_m_pushButtonPhoneVerifyCode_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonExit_clicked();
    void slot_countdown_timeout();

private:
    Ui::CUserRegisteDlg *m_ui;
    user_info m_registerInfo;
    int m_countdown = 60;
    bool m_requestRunning = false;   // "获取" or "注册" waits for the server
    QTimer *m_countdownTimer = nullptr;
};
