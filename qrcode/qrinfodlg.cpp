/*
 * Gives the dialog its title and starting size, nothing more.
 */
#include "qrcode/qrinfodlg.h"

QRInfoDlg::QRInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Vexilo图分选"));
    resize(800, 600);
}
