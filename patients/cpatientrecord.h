// One patient with its treatment visits, and the rules that turn the patient's name into its folder.
#pragma once

#include "patients/ctreatmentrecord.h"
#include "shell/namerules.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class CPatientRecord
{
public:
    CPatientRecord() = default;
    CPatientRecord(const CPatientRecord &other) = default;
    CPatientRecord &operator=(const CPatientRecord &other) = default;
    CPatientRecord(CPatientRecord &&other) noexcept = default;
    CPatientRecord &operator=(CPatientRecord &&other) noexcept = default;
    ~CPatientRecord() = default;

    static constexpr int kTextFieldCount = 26;
    using TextField = QString CPatientRecord::*;
    // The 26 text fields in record order; textFieldNames() gives the database column of each.
    static const std::array<TextField, kTextFieldCount> &textFields();
    static const QStringList &textFieldNames();

    QString reserved;                 // always empty; copied with the record, never stored
    qint64 PatientID = -1;            // valid after a search or CPatientDB::insertPatient
    QString PatientName;              // also the name of the patient folder and the record file
    QString PatientBirthday;          // "yyyy-MM-dd", "0-00-00" for none
    QString PatientAge;
    QString PatientGender;            // "0" male, "1" female
    QString PatientProcState;         // "0" in treatment, "1" finished
    QString PatientDate;
    QString PatientDoctor;
    QString PatientClinic;
    QString LastTime;                 // "yyyy-MM-dd hh:mm:ss"
    QString PatientDateEnd;
    QString DiagnosisChief;
    QString DiagnosisAngel;
    QString DiagnosisAnteroposterior;
    QString DiagnosisVertical;
    QString DiagnosisClinical;
    QString DiagnosisDifficulty;
    QString DiagnosisFunctional;
    QString DiagnosisTMJ;
    QString DiagnosisPeriodontal;
    QString DiagnosisNotes;
    QString TreatmentType;
    QString TreatmentBrands;
    QString TreatmentSelfLigate;
    QString TreatmentExtraction;
    QString TreatmentPattern;
    QString TreatmentSurgery;
    std::vector<CTreatmentRecord> treatments;
};

Q_DECLARE_METATYPE(CPatientRecord)

// Registers CPatientRecord, CTreatmentRecord and qrcode_record with the meta-type system (idempotent).
void registerPatientMetaTypes();

// The gender code as shown: "男" for "0", "女" for "1", "未设置" for an empty or unknown code.
QString patientGenderText(const QString &gender);

// The patient folder (patients folder + PatientName) and its "image_align" folder. They create nothing and
// use the name unchanged: callers check isValidPatientName before they touch the folder.
QString getPatientDir(const CPatientRecord &record);
QString getPatientDir(const QString &patientName);
QString getPatientImageAlignDir(const CPatientRecord &record);
QString getPatientImageAlignDir(const QString &patientName);
