// Password reset by SMS code.
#pragma once

#include <QDialog>

class CUserPasswordGetDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUserPasswordGetDlg(QWidget *parent = nullptr);
};
