// Settings: where the patients folder lives.
#pragma once

#include <QDialog>

class SettingOptionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SettingOptionDlg(QWidget *parent = nullptr);
};
