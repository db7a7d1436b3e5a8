// Account update: nickname, gender, clinic and email of the signed-in account, and its password.
#pragma once

#include <QDialog>

namespace Ui {
class CUserInfoUpdateDlg;
}

class CUserInfoUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    // Filled from the signed-in account.
    explicit CUserInfoUpdateDlg(QWidget *parent = nullptr);
    ~CUserInfoUpdateDlg() override;

public slots:
    void on_m_pushButtonUpdateHead_clicked();
    void on_m_pushButtonUpdate_clicked();
    void on_m_pushButtonPwdOK_clicked();
    void on_m_pushButtonExit_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CUserInfoUpdateDlg *m_ui;
};
