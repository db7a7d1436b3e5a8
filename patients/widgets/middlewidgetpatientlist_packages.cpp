// Package export and import of the patient list panel: the dialogs and progress around the package jobs.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/patientlistbuddy.h"
#include "patients/patientpackage.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/uiprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QListWidget>
#include <QProgressDialog>

namespace {

// A progress dialog that stays up until its job ends: Escape would hide it and end the window's modality.
class JobDialog : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The window-modal progress dialog of the package jobs; updates only when a value changes.
class JobProgress
{
public:
    JobProgress(QWidget *panel, const QString &title)
        : m_dialog(QString(), QString(), 0, 0, g_mainWindow ? static_cast<QWidget *>(g_mainWindow) : panel,
                   Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(1);
        m_dialog.setCancelButton(nullptr);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.resize(panel->width() / 2, 100);
        m_dialog.show();
    }

    // The job's context: the dialog's label and bar as its progress; between two steps, and while the job waits
    // for the disk, the events go through (the dialog keeps the window's input away).
    jobContext &context() { return m_context; }

private:
    busyGuard m_busy;   // held from before the dialog shows until after it is gone
    JobDialog m_dialog;
    jobContext m_context{[]() { QCoreApplication::processEvents(); },
                         [this](int value, int maximum, const QString &label) {
                             if (m_dialog.labelText() != label)
                                 m_dialog.setLabelText(label);
                             if (m_dialog.maximum() != maximum)
                                 m_dialog.setRange(0, maximum);
                             m_dialog.setValue(value);
                         }};
};

} // namespace

void middleWidgetPatientList::exportPatients(const QString &packageFile, const std::vector<CPatientRecord> &patients)
{
    // One package job at a time: a request from the events a running job lets through is dropped.
    if (packageFile.isEmpty() || patients.empty() || packageJobRunning() || busyGuard::isHeld())
        return;
    PackageExportResult result;
    {
        JobProgress progress(this, QStringLiteral("导出患者"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        PatientPackageExporter exporter(toNativePath(packageFile), patients, g_app->patientsDir(),
                                        packageStagingDir());
        result = exporter.run(progress.context());
        QApplication::restoreOverrideCursor();
    }
    PatientPackageExporter::report(result);
}

std::vector<CPatientRecord> middleWidgetPatientList::importPatients(bool *merged)
{
    if (merged)
        *merged = false;
    if (packageJobRunning() || busyGuard::isHeld())
        return {};
    // A merge reloads the loaded patient, which drops what its pages hold: its edits go in first.
    if (!savePatientChanges())
        return {};
    const QString file = UiPrompter::instance()->openFileName(
        this, g_app->langText("导入患者", "Import Patient"), QString(),
        g_app->langText("患者文件(*.vxpk)", "Patient file(*.vxpk)"));
    if (file.isEmpty())
        return {};
    PackageImportResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            // The cursor shows before the work; nothing else runs meanwhile.
            const busyGuard busy;
            QCoreApplication::processEvents();
        }
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0) {
            QApplication::restoreOverrideCursor();
            return {};
        }
        JobProgress progress(this, QStringLiteral("导入患者"));
        PatientPackageImporter importer(toNativePath(file), g_app->patientsDir(), packageStagingDir());
        result = importer.run(db, progress.context());
        db.closeDataBase();
        QApplication::restoreOverrideCursor();
    }
    PatientPackageImporter::report(result);
    updatePatientCount();
    // A merge may have changed the loaded patient's files: the pages read them again, from every import path.
    if (result.overwritten > 0)
        reloadLoadedPatient();
    if (merged)
        *merged = result.overwritten > 0;
    return result.created;
}

bool middleWidgetPatientList::isRowChecked(int row) const
{
    // A row that never had its widget cannot have been ticked; don't create one just to ask.
    const PatientListBuddy *buddy = existingRowWidget(m_listPatients->item(row));
    return buddy && buddy->m_checkSelect->isChecked();
}

void middleWidgetPatientList::slot_patient_export()
{
    if (packageJobRunning() || busyGuard::isHeld())
        return;
    QList<QListWidgetItem *> checked;
    for (int row = 0; row < m_listPatients->count(); ++row) {
        if (isRowChecked(row))
            checked.append(m_listPatients->item(row));
    }
    completeRecords(checked);
    // The records are taken before the save, which turns the event loop; no row is used after it.
    std::vector<CPatientRecord> records;
    for (QListWidgetItem *item : qAsConst(checked)) {
        CPatientRecord record = itemRecord(item);
        if (!record.PatientName.isEmpty())   // gone from the database: nothing whole to ship
            records.push_back(record);
    }
    checked.clear();
    for (CPatientRecord &record : records) {
        if (!m_loaded->isLoaded() || record.PatientID != m_loaded->patientId())
            continue;
        // The package carries the loaded patient's edits; when they cannot be stored, nothing is exported.
        if (!savePatientChanges())
            return;
        record = m_loaded->record();
    }
    if (records.empty()) {
        g_app->showLangMessage(QStringLiteral("请选择需要导出的患者."), QStringLiteral("Please select patient to export."));
        return;
    }
    const QString path = UiPrompter::instance()->saveFileName(this, QStringLiteral("Export Patient"), QString(),
                                                              QStringLiteral("Patient Files (*.vxpk)"));
    if (path.isEmpty())
        return;
    exportPatients(QDir::toNativeSeparators(path), records);
}

void middleWidgetPatientList::slot_patient_import()
{
    if (packageJobRunning() || busyGuard::isHeld())
        return;
    // Edits that cannot be stored stop the import, which would reload or replace the loaded patient.
    if (!savePatientChanges())
        return;
    // A merge into the loaded patient reloads it inside the import.
    const std::vector<CPatientRecord> created = importPatients();
    if (created.empty())
        return;
    for (const CPatientRecord &record : created)
        insertPatientItem(record);
    forgetLoadedPatient();
    if (g_mainWindow)
        g_mainWindow->resetPatientPages();
    selectRow(0);
}
