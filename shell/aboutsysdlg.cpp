/*
 * Constructs an empty dialog; a parent, when given, owns it.
 */
#include "shell/aboutsysdlg.h"

AboutSysDlg::AboutSysDlg(QWidget *parent)
    : QDialog(parent)
{
}
