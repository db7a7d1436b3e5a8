/*
 * Keeps one patient's record and folder as a single state and announces each change with a signal.
 * The fields are set before the signal goes out, so a slot that calls the getters already sees the
 * new state. The layout paths are derived from the stored folder on each call and are not kept, so
 * a rename needs to change only that folder.
 */
#include "patients/loadedpatient.h"

#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QDir>

loadedPatient::loadedPatient(QObject *parent)
    : QObject(parent)
{
}

QString loadedPatient::recordFile() const
{
    return patientLayout::recordFile(m_patientDir, patientName());
}

QString loadedPatient::imageAlignDir() const
{
    return patientLayout::imageAlignDir(m_patientDir);
}

QString loadedPatient::alignResultDir() const
{
    return patientLayout::alignResultDir(imageAlignDir());
}

QString loadedPatient::pptAlignDir() const
{
    return patientLayout::pptAlignDir(imageAlignDir());
}

bool loadedPatient::isPatientDir(const QString &dir) const
{
    if (!m_loaded || dir.isEmpty() || m_patientDir.isEmpty())
        return false;
    // Separators, doubled slashes and a trailing slash are evened out on both sides; letter case
    // still counts.
    return QDir::cleanPath(QDir::fromNativeSeparators(dir)) == QDir::cleanPath(QDir::fromNativeSeparators(m_patientDir));
}

void loadedPatient::load(const CPatientRecord &record)
{
    m_loaded = true;
    m_record = record;
    m_patientDir = getPatientDir(record);
    emit loaded(m_record);
}

void loadedPatient::update(const CPatientRecord &record)
{
    if (!m_loaded || record.PatientID != m_record.PatientID)
        return;
    const bool nameChanged = record.PatientName != m_record.PatientName;
    m_record = record;
    if (!nameChanged) {
        emit infoEdited(m_record);
        return;
    }
    // Copied before the member changes, because renamed carries both paths.
    const QString oldDir = m_patientDir;
    // The folder keeps its patients folder: the rename happened inside it.
    m_patientDir = oldDir.isEmpty() ? getPatientDir(record) : joinPath(dirPathOf(oldDir), record.PatientName);
    emit renamed(oldDir, m_patientDir);
}

void loadedPatient::clear()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    m_record = CPatientRecord();
    m_patientDir.clear();
    emit cleared();
}
