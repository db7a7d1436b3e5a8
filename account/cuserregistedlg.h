// Registration of a new account by SMS code.
#pragma once

#include <QDialog>

class CUserRegisteDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUserRegisteDlg(QWidget *parent = nullptr);
};
