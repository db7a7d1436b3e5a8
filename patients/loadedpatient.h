// The one loaded patient: its record and its folder layout, which every page follows by the signals below.
// Only the patient list changes it (load, rename, edit, clear); the pages, the slide show and the QR window read
// it. No getter creates a folder: a folder is made where something is written into it.
#pragma once

#include "patients/cpatientrecord.h"

#include <QObject>
#include <QString>

class loadedPatient : public QObject
{
    Q_OBJECT
public:
    explicit loadedPatient(QObject *parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    // The loaded record (an empty record when none is loaded).
    const CPatientRecord &record() const { return m_record; }
    QString patientName() const { return m_loaded ? m_record.PatientName : QString(); }
    qint64 patientId() const { return m_loaded ? m_record.PatientID : -1; }

    // The layout of the loaded patient, all empty when none is loaded. The patient folder is the one of the
    // patients folder in force when the patient was loaded (a later switch of the patients folder clears the
    // loaded patient rather than redirecting its writes).
    QString patientDir() const { return m_patientDir; }
    QString recordFile() const;
    QString imageAlignDir() const;
    QString alignResultDir() const;
    QString pptAlignDir() const;
    // The loaded patient's folder is dir (compared as native paths; false when none is loaded).
    bool isPatientDir(const QString &dir) const;

    // record becomes the loaded patient; loaded is emitted, also when it is already the loaded one (its
    // files changed on disk, e.g. after a package merge: the pages read them again).
    void load(const CPatientRecord &record);
    // The loaded patient's fields were edited and stored. A changed PatientName (its folder renamed on disk
    // already) emits renamed, anything else infoEdited. Nothing when none is loaded or record is another
    // patient (another PatientID).
    void update(const CPatientRecord &record);
    // No patient is loaded any more; cleared is emitted when one was.
    void clear();

signals:
    void loaded(const CPatientRecord &record);
    void renamed(const QString &oldPatientDir, const QString &newPatientDir);
    void infoEdited(const CPatientRecord &record);
    void cleared();

private:
    bool m_loaded = false;
    CPatientRecord m_record;
    QString m_patientDir;
};
