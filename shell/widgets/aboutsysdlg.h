// About and version of the program.
#pragma once

#include <QDialog>

namespace Ui {
class AboutSysDlg;
}

class AboutSysDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kVersionMajor = 1;
    static constexpr int kVersionMinor = 2;
    static constexpr int kVersionPatch = 0;
    static constexpr int kBuildNumber = 1152;

    explicit AboutSysDlg(QWidget *parent = nullptr);
    ~AboutSysDlg() override;

    // "Vexilo, Version 1.2.0 Build 1152"
    static QString versionLine();

private slots:
    // Neither has a button in the form, so neither is connected.
    void on_pushButton_ok_clicked();
    void on_pushButton_update_time_clicked();

private:
    Ui::AboutSysDlg *m_ui = nullptr;
};
