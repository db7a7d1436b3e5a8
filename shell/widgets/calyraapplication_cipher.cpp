// CalyraApplication: the file-cipher key pairs, the patient record file and the key-pair migration.
#include "shell/widgets/calyraapplication.h"

#include "shell/filecipher.h"

// Pair 2 has a 16-byte key; every other number gets the 32-byte key of pair 1. The bytes are
// copied with their full length, so zero bytes survive and later changes to the members do not
// show in the result.
QByteArray CalyraApplication::fileKey(int pair) const
{
    if (pair == 2)
        return QByteArray(reinterpret_cast<const char *>(m_fileKey2), sizeof m_fileKey2);
    return QByteArray(reinterpret_cast<const char *>(m_fileKey), sizeof m_fileKey);
}

QByteArray CalyraApplication::fileIv(int pair) const
{
    if (pair == 2)
        return QByteArray(reinterpret_cast<const char *>(m_fileIv2), sizeof m_fileIv2);
    return QByteArray(reinterpret_cast<const char *>(m_fileIv), sizeof m_fileIv);
}

bool CalyraApplication::writePatientRecordFile(const QString &path)
{
    // The leading :: selects the free function; without it the member would call itself endlessly.
    return ::writePatientRecordFile(path);
}

void CalyraApplication::migrateCipherFile(const QString &path)
{
    ::migrateCipherFile(path);
}

void CalyraApplication::migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients)
{
    ::migratePatientFiles(patientsDir, patients);
}
