// CalyraApplication: the patient record file and the key-pair migration of the patient files.
#include "shell/calyraapplication.h"

#include "patients/cpatientrecord.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"

bool CalyraApplication::writePatientRecordFile(const QString &path)
{
    return writeFileBytes(path, patientRecordFileBytes(fileKeyPair(1)));
}

void CalyraApplication::migrateCipherFile(const QString &path)
{
    migrateCipherFileWithKeys(path, fileKeyPair(1), fileKeyPair(2));
}

void CalyraApplication::migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients)
{
    const CipherKeyPair pair1 = fileKeyPair(1);
    const CipherKeyPair pair2 = fileKeyPair(2);
    for (const CPatientRecord &patient : patients) {
        // A name that is no folder name (empty, "..", a separator) would lead outside the patient's folder.
        if (!isValidPatientName(patient.PatientName))
            continue;
        if (!patientsDir.isEmpty())
            migratePatientImageAlignDir(joinPath3(patientsDir, patient.PatientName, QStringLiteral("image_align")),
                                        pair1, pair2);
    }
}
