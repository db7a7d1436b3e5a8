// The QR code window: patient QR codes, the QR record table and the intake of a folder of photographs.
#pragma once

#include <QDialog>

class QRInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit QRInfoDlg(QWidget *parent = nullptr);
};
