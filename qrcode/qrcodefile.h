// One photograph of a folder during the QR photo sorting, with the fields of the code it shows, if any.
#pragma once

#include <QMetaType>
#include <QString>

struct qrcode_file
{
    QString FilePath;
    QString FileDateTime;       // capture time "yyyy-MM-dd hh:mm:ss"
    QString PatientName;
    QString PatientTrueID;
    QString PatientGender;      // "0" male, "1" female
    QString PatientBirthday;
    QString PatientDoctor;      // "common" once sorted when the code had none
    QString QRCodeDateTime;     // not empty: the photograph shows a patient code
    QString Spare1;
    QString Spare2;
    QString ExportDir;          // the group folder this code photo started; empty otherwise

    bool isCodePhoto() const { return !QRCodeDateTime.isEmpty(); }
};

Q_DECLARE_METATYPE(qrcode_file)

// Registers qrcode_file, also under the name "struct qrcode_file" (idempotent).
void registerQRCodeFileType();
