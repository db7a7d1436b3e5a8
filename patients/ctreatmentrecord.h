// One treatment visit of a patient, as stored in the table TreatmentRecord.
#pragma once

#include <QMetaType>
#include <QString>

class CTreatmentRecord
{
public:
    CTreatmentRecord() = default;

    qint64 PatientID = 0;
    int TreatmentIndex = 0;     // from 1 within the patient; -1 marks a visit not stored yet
    QString TreatmentTime;      // "yyyy-MM-dd"
    QString TreatmentContent;
    int PhotoRecord = 0;        // 1 when photographs were taken
    int XRecord = 0;            // 1 when X-ray images were taken
    QString TreatmentComments;
};

Q_DECLARE_METATYPE(CTreatmentRecord)
