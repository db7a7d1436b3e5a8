// About and version of the program.
#pragma once

#include <QDialog>

class AboutSysDlg : public QDialog
{
    Q_OBJECT
public:
    explicit AboutSysDlg(QWidget *parent = nullptr);
};
