/*
 * A plain dialog whose constructor only passes its parent to QDialog.
 */
#include "account/cuserpropertydlg.h"

CUserPropertyDlg::CUserPropertyDlg(QWidget *parent)
    : QDialog(parent)
{
}
