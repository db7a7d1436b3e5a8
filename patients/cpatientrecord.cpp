#include "patients/cpatientrecord.h"

#include "patients/qrcoderecord.h"
#include "shell/coreservices.h"
#include "shell/filehelpers.h"

namespace {

// Longest name whose folder and record file (name + ".vxpf") fit the 255-unit limit of a file name.
const int kMaxNameUnits = 250;

bool isReservedDeviceName(const QString &name)
{
    // Windows reserves these with any extension ("nul.txt") and with trailing blanks before it.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar digit = base.at(3);
        return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9)
               || digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

struct NamedField
{
    const char *column;
    CPatientRecord::TextField member;
};

// Each text field once, in record order; its database column is the member's name.
#define FIELD(member) NamedField{#member, &CPatientRecord::member}
const NamedField kNamedFields[] = {
    FIELD(PatientName), FIELD(PatientBirthday), FIELD(PatientAge), FIELD(PatientGender), FIELD(PatientProcState),
    FIELD(PatientDate), FIELD(PatientDoctor), FIELD(PatientClinic), FIELD(LastTime), FIELD(PatientDateEnd),
    FIELD(DiagnosisChief), FIELD(DiagnosisAngel), FIELD(DiagnosisAnteroposterior), FIELD(DiagnosisVertical),
    FIELD(DiagnosisClinical), FIELD(DiagnosisDifficulty), FIELD(DiagnosisFunctional), FIELD(DiagnosisTMJ),
    FIELD(DiagnosisPeriodontal), FIELD(DiagnosisNotes), FIELD(TreatmentType), FIELD(TreatmentBrands),
    FIELD(TreatmentSelfLigate), FIELD(TreatmentExtraction), FIELD(TreatmentPattern), FIELD(TreatmentSurgery),
};
#undef FIELD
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
    static const bool registered = [] {
        qRegisterMetaType<CPatientRecord>("CPatientRecord");
        qRegisterMetaType<CTreatmentRecord>("CTreatmentRecord");
        qRegisterMetaType<qrcode_record>("qrcode_record");
        return true;
    }();
    Q_UNUSED(registered)
}

bool isValidPatientName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxNameUnits || name.toUtf8().size() > kMaxNameUnits)
        return false;
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    static const QString forbidden = QStringLiteral("\\/<>:\"|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return false;
    }
    if (isReservedDeviceName(name))
        return false;
    if (name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("vexilo.db"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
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
    return dir.isEmpty() ? QString() : joinPath(dir, QStringLiteral("image_align"));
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
