/*
 * A plain dialog whose constructor only passes its parent to QDialog.
 */
#include "account/cuserregistedlg.h"

CUserRegisteDlg::CUserRegisteDlg(QWidget *parent)
    : QDialog(parent)
{
}
