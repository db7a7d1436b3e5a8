/*
 * Hands parent to QDialog and adds no content of its own.
 */
#include "shell/settingoptiondlg.h"

SettingOptionDlg::SettingOptionDlg(QWidget *parent)
    : QDialog(parent)
{
}
