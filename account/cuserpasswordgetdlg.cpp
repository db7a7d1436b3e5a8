/*
 * A plain dialog whose constructor only passes its parent to QDialog.
 */
#include "account/cuserpasswordgetdlg.h"

CUserPasswordGetDlg::CUserPasswordGetDlg(QWidget *parent)
    : QDialog(parent)
{
}
