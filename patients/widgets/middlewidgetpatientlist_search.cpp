// Searching and listing of the patient list panel: the search box, show all, a patient by name, the
// advanced search dialog's results and the chart.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/cpatientsearchdlg.h"
#include "patients/widgets/middlewidgetpatientchart.h"
#include "patients/widgets/patientlistrow.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mypushbutton.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

#include <utility>

using namespace patientListRow;

void middleWidgetPatientList::refreshSearch()
{
    m_btnSearch->click();
}

void middleWidgetPatientList::showAllPatients()
{
    m_btnShowAll->click();
}

void middleWidgetPatientList::slot_show_all()
{
    if (busyGuard::isHeld()) {
        waitForJob(m_showAllWaiting, [this] { slot_show_all(); });
        return;
    }
    // A listing loads its first row: edits that cannot be stored keep the list and the loaded patient.
    if (!savePatientChanges())
        return;
    removeAllRows();
    std::vector<CPatientRecord> records;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            const QString any = QStringLiteral("*");
            db.searchPatientSummaries(any, any, any, any, &records, false);
            db.closeDataBase();
        }
    }
    listRecords(std::move(records), false);
    loadFirstRow();
    // The count stays, unless it was counted on another database (another account or patients folder).
    if (QFileInfo(g_app->databaseFile()).absoluteFilePath() != m_countedFile)
        updatePatientCount();
}

void middleWidgetPatientList::slot_patinet_text_changed(QString)
{
    m_btnSearch->click();
}

void middleWidgetPatientList::slot_click_patinet_search()
{
    // Keys typed while a job turns the event loop stay in the box; the search runs with them once it is over.
    if (busyGuard::isHeld()) {
        waitForJob(m_searchWaiting, [this] { slot_click_patinet_search(); });
        return;
    }
    if (!savePatientChanges())
        return;
    // The text as it stands after the save, which turns the event loop.
    QString text = m_lineEditSearch->text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("*");
    removeAllRows();
    std::vector<CPatientRecord> records;
    int searched = -1;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            const QString any = QStringLiteral("*");
            searched = db.searchPatientSummaries(text, any, any, any, &records, false);
            db.closeDataBase();
        }
    }
    const int found = static_cast<int>(records.size());
    listRecords(std::move(records), false);
    // "*" matches every stored name, so this listing is the count.
    const bool listedAll = searched >= 0 && text == QLatin1String("*");
    if (listedAll)
        notePatientCount(found);
    loadFirstRow();
    if (!listedAll)
        refreshPatientCount();
}

bool middleWidgetPatientList::showPatientByName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (!savePatientChanges())
        return false;
    removeAllRows();
    std::vector<CPatientRecord> records;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            db.searchPatients(name, QString(), QString(), QString(), &records, true);
            db.closeDataBase();
        }
    }
    if (records.size() != 1) {
        loadFirstRow();
        return false;
    }
    insertPatientItem(records.front());
    selectRow(0);
    return true;
}

void middleWidgetPatientList::showSearchedPatient(const CPatientRecord &rec)
{
    // A row is added only for a patient that can be loaded now.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    // The name label shows PatientName; the stored record is read so rows never shown need no widget.
    for (int row = 0; row < m_listPatients->count(); ++row) {
        if (rowRecord(m_listPatients->item(row)).PatientName == rec.PatientName) {
            selectRow(row);
            return;
        }
    }
    insertPatientItem(rec);
    selectRow(0);
}

void middleWidgetPatientList::showSearchResults(const std::vector<CPatientRecord> &records)
{
    if (records.empty())
        return;
    if (!savePatientChanges())
        return;
    removeAllRows();
    // Each record goes on top of the ones before, so the last record ends up first.
    listRecords(std::vector<CPatientRecord>(records.rbegin(), records.rend()), true);
    loadFirstRow();
}

// ---- chart and advanced search

void middleWidgetPatientList::slot_patient_show_chart()
{
    if (busyGuard::isHeld())
        return;
    // The counts include the loaded patient's pending edits (what could be stored).
    savePatientChanges();
    const busyGuard busy;
    auto *chart = new middleWidgetPatientChart(this);
    chart->exec();
    chart->deleteLater();
}

void middleWidgetPatientList::slot_advance_search()
{
    // The dialog lists and loads patients: edits that cannot be stored keep the patient loaded.
    if (busyGuard::isHeld() || !savePatientChanges())
        return;
    // Not under the busy guard: the dialog drives the list while it is open, and guards its own jobs.
    CPatientSearchDlg dlg(this);
    dlg.exec();
}
