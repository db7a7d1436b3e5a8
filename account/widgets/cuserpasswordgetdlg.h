// Password reset by SMS code.
#pragma once

#include <QDialog>

class QTimer;

namespace Ui {
class CUserPasswordGetDlg;
}

class CUserPasswordGetDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUserPasswordGetDlg(QWidget *parent = nullptr);
    ~CUserPasswordGetDlg() override;

    // The SMS button's countdown: steps left, and its 3600 ms timer.
    int countdown() const { return m_countdown; }
    QTimer *countdownTimer() const { return m_countdownTimer; }

public slots:
    void on_m_pushButtonGetPhoneVerifyCode_clicked();
    void on_m_pushButtonPicCodeNext_clicked();
    void on_m_ctrGetVeriCode_textChanged(const QString &text);
    void on_pushButtonOK_clicked();
    void on_pushButtonExit_clicked();
    void slot_countdown_timeout();

private:
    Ui::CUserPasswordGetDlg *m_ui;
    int m_countdown = 60;
    bool m_requestRunning = false;   // "获取" or OK waits for the server
    QTimer *m_countdownTimer = nullptr;
};
