// One row of the QR code log (table QRCodeRecord); the field order differs from the table's column order.
#pragma once

#include <QMetaType>
#include <QString>

class qrcode_record
{
public:
    qrcode_record() = default;

    QString PatientName;
    QString PatientTrueID;
    QString PatientGender;
    QString PatientBirthday;
    QString PatientDoctor;
    QString QRCodeDateTime;     // "yyyy-MM-dd hh:mm:ss"
    QString Photographyer;
    QString QrComments;
};

Q_DECLARE_METATYPE(qrcode_record)
