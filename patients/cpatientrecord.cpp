/*
 * Pairs each text member of a patient record with its column name in one table and serves it as
 * two parallel lists, so a loop can reach member and column with the same index. The folder
 * functions build on one another: the overloads taking a record pass its PatientName on, and the
 * image folder is derived from the patient folder. A static object at the end registers the record
 * types with Qt during static initialisation.
 */
#include "patients/cpatientrecord.h"

#include "patients/qrcoderecord.h"
#include "shell/coreservices.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

namespace {

struct NamedField
{
    const char *column;
    CPatientRecord::TextField member;
};

// Each text field once, in record order; its database column is the member's name.
#define FIELD(member) NamedField{#member, &CPatientRecord::member}
// The position here is the index in both lists: entry 0 is PatientName and entry 5 PatientDate.
// Reordering moves both together, while renaming a member also changes the column name that
// textFieldNames() gives.
const NamedField kNamedFields[] = {
    FIELD(PatientName), FIELD(PatientBirthday), FIELD(PatientAge), FIELD(PatientGender), FIELD(PatientProcState),
    FIELD(PatientDate), FIELD(PatientDoctor), FIELD(PatientClinic), FIELD(LastTime), FIELD(PatientDateEnd),
    FIELD(DiagnosisChief), FIELD(DiagnosisAngel), FIELD(DiagnosisAnteroposterior), FIELD(DiagnosisVertical),
    FIELD(DiagnosisClinical), FIELD(DiagnosisDifficulty), FIELD(DiagnosisFunctional), FIELD(DiagnosisTMJ),
    FIELD(DiagnosisPeriodontal), FIELD(DiagnosisNotes), FIELD(TreatmentType), FIELD(TreatmentBrands),
    FIELD(TreatmentSelfLigate), FIELD(TreatmentExtraction), FIELD(TreatmentPattern), FIELD(TreatmentSurgery),
};
#undef FIELD
// textFields() loops up to kTextFieldCount, so a shorter table would be read past its end and a
// longer one cut off.
static_assert(sizeof(kNamedFields) / sizeof(kNamedFields[0]) == CPatientRecord::kTextFieldCount,
              "every text field has one entry");

} // namespace

const std::array<CPatientRecord::TextField, CPatientRecord::kTextFieldCount> &CPatientRecord::textFields()
{
    static const std::array<TextField, kTextFieldCount> fields = [] {
        std::array<TextField, kTextFieldCount> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = kNamedFields[i].member;
        return out;
    }();
    return fields;
}

const QStringList &CPatientRecord::textFieldNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const NamedField &f : kNamedFields)
            out << QString::fromLatin1(f.column);
        return out;
    }();
    return names;
}

void registerPatientMetaTypes()
{
    // The flag exists for its initialiser, which runs once however often the function is called.
    static const bool registered = [] {
        qRegisterMetaType<CPatientRecord>("CPatientRecord");
        qRegisterMetaType<CTreatmentRecord>("CTreatmentRecord");
        qRegisterMetaType<qrcode_record>("qrcode_record");
        return true;
    }();
    Q_UNUSED(registered)
}

QString patientGenderText(const QString &gender)
{
    if (gender == QLatin1String("0"))
        return QStringLiteral("男");
    if (gender == QLatin1String("1"))
        return QStringLiteral("女");
    return QStringLiteral("未设置");
}

QString getPatientDir(const QString &patientName)
{
    // No patients folder: no patient folder either (joinPath would give one under the root).
    const QString root = coreServices()->patientsDir();
    if (root.isEmpty())
        return QString();
    return joinPath(root, patientName);
}

QString getPatientDir(const CPatientRecord &record)
{
    return getPatientDir(record.PatientName);
}

QString getPatientImageAlignDir(const QString &patientName)
{
    const QString dir = getPatientDir(patientName);
    // dir is empty when there is no patients folder, so imageAlignDir decides the result for that
    // case.
    return patientLayout::imageAlignDir(dir);
}

QString getPatientImageAlignDir(const CPatientRecord &record)
{
    return getPatientImageAlignDir(record.PatientName);
}

namespace {
const struct PatientMetaTypeRegistration
{
    PatientMetaTypeRegistration() { registerPatientMetaTypes(); }
} g_patientMetaTypeRegistration;
} // namespace
