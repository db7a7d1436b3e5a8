// The workbook export of the QR code log: all given rows on the sheet "拍摄记录" under a coloured header.
#pragma once

#include "patients/qrcoderecord.h"

#include <QString>
#include <QStringList>

#include <vector>

// The eight values of row in workbook order (the time last, the gender as patientGenderText).
QStringList qrRecordWorkbookValues(const qrcode_record &row);
// The header texts in the same order.
QStringList qrRecordWorkbookHeader();

// Writes rows into the workbook fileName (replaced as a whole). 0 after the notice with the number of rows
// exported; -1 after a notice that the file could not be saved (nothing is written then).
int exportQRRecords(const QString &fileName, const std::vector<qrcode_record> &rows);
