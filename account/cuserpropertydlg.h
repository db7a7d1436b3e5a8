// The account card: the signed-in account, "账户设置" and "切换账户".
#pragma once

#include <QDialog>

class CUserPropertyDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUserPropertyDlg(QWidget *parent = nullptr);
};
