// The rows of the patient list panel: their widgets, made when first shown, and the row buttons' actions (new,
// edit, delete, open folder).
#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/newpatient.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/patientlistbuddy.h"
#include "patients/widgets/patientlistrow.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/mypushbutton.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMultiHash>
#include <QUrl>

using namespace patientListRow;

PatientListBuddy *middleWidgetPatientList::rowWidget(int row) const
{
    // The row widgets are a cache of what the rows show, so creating one does not change the panel's state.
    return const_cast<middleWidgetPatientList *>(this)->ensureRowWidget(m_listPatients->item(row));
}

CPatientRecord middleWidgetPatientList::itemRecord(QListWidgetItem *item) const
{
    if (!item)
        return CPatientRecord();
    completeRecords({item});
    // A summary must never stand for the whole record: saved back, it would empty the fields it lacks.
    return holdsWholeRecord(item) ? rowRecord(item) : CPatientRecord();
}

void middleWidgetPatientList::completeRecords(const QList<QListWidgetItem *> &items) const
{
    QVector<qint64> ids;
    QMultiHash<qint64, QListWidgetItem *> itemsOfID;
    for (QListWidgetItem *item : items) {
        if (!item || holdsWholeRecord(item))
            continue;
        const qint64 id = rowRecord(item).PatientID;
        if (!itemsOfID.contains(id))
            ids.append(id);
        itemsOfID.insert(id, item);
    }
    if (ids.isEmpty())
        return;
    std::vector<CPatientRecord> records;
    {
        // A connection of its own: rows are completed when they paint, which a progress dialog's event loop
        // can make happen while a job holds the default connection open.
        CPatientDB db(QStringLiteral("vexilo_list_rows"));
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        const int read = db.readPatients(ids, &records);
        db.closeDataBase();
        if (read < 0)
            return;
    }
    for (const CPatientRecord &rec : records) {
        for (auto it = itemsOfID.constFind(rec.PatientID); it != itemsOfID.cend() && it.key() == rec.PatientID; ++it)
            setRowRecord(it.value(), rec);
    }
}

PatientListBuddy *middleWidgetPatientList::existingRowWidget(QListWidgetItem *item) const
{
    return item ? static_cast<PatientListBuddy *>(m_listPatients->itemWidget(item)) : nullptr;
}

PatientListBuddy *middleWidgetPatientList::ensureRowWidget(QListWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (PatientListBuddy *buddy = existingRowWidget(item))
        return buddy;
    // The marks come from the visits, so the row's whole record is read now (createVisibleRowWidgets reads
    // those of a screenful at once).
    completeRecords({item});
    const CPatientRecord rec = rowRecord(item);
    auto *buddy = new PatientListBuddy(item, m_listPatients);
    buddy->setRecord(rec);
    bool xray = false, photo = false;
    visitMarks(rec, xray, photo);
    buddy->setMarks(xray, photo);
    m_listPatients->setItemWidget(item, buddy);
    connect(buddy->m_btnEdit, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_update_info);
    connect(buddy->m_btnDelete, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_delete);
    connect(buddy->m_btnDir, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_open_dir);
    return buddy;
}

void middleWidgetPatientList::createVisibleRowWidgets()
{
    const int count = m_listPatients->count();
    if (count == 0)
        return;
    // Runs a pending layout first, so that the positions asked below are current.
    m_listPatients->visualItemRect(m_listPatients->item(0));
    const QRect area = m_listPatients->viewport()->rect();
    const int x = area.width() / 2;
    // The spacing between rows hits no row, so look a few pixels further in from either edge.
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom() && first < 0; y += 2)
        first = m_listPatients->indexAt(QPoint(x, y)).row();
    for (int y = area.bottom(); y >= area.top() && last < 0; y -= 2)
        last = m_listPatients->indexAt(QPoint(x, y)).row();
    if (first < 0 || last < first)
        return;
    QList<QListWidgetItem *> items;
    for (int row = qMax(0, first - 1); row <= qMin(count - 1, last + 1); ++row) {
        QListWidgetItem *item = m_listPatients->item(row);
        if (!existingRowWidget(item))
            items.append(item);
    }
    completeRecords(items);
    for (QListWidgetItem *item : qAsConst(items))
        ensureRowWidget(item);
}

// ---- creating, editing, deleting

bool middleWidgetPatientList::createPatient(CPatientRecord &rec, LanePatientDB *rows)
{
    if (!isValidPatientName(rec.PatientName))
        return false;
    // The folder carries the name, so any stored patient of the same name is a duplicate; nothing is made then.
    {
        std::vector<CPatientRecord> found;
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return false;
        const int searched = db.searchPatients(rec.PatientName, QString(), QString(), QString(), &found, true);
        db.closeDataBase();
        if (searched < 0 || !found.empty())
            return false;
    }
    return createNewPatient(rec, rows);
}

void middleWidgetPatientList::slot_add_patient()
{
    // The new patient is loaded: edits that cannot be stored keep the patient loaded before.
    if (busyGuard::isHeld() || !savePatientChanges())
        return;
    CPatientRecord record;
    {
        // The dialog turns the event loop; nothing else changes the list meanwhile.
        const busyGuard busy;
        CPatientInfoDlg dlg(this, &record, CPatientInfoDlg::NewPatient);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    insertPatientItem(record);
    selectRow(0);
    updatePatientCount();
}

QListWidgetItem *middleWidgetPatientList::senderRow() const
{
    QObject *s = sender();
    auto *buddy = s ? dynamic_cast<PatientListBuddy *>(s->parent()) : nullptr;
    return buddy ? buddy->m_item : nullptr;
}

void middleWidgetPatientList::slot_patient_update_info()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        editRow(item);
}

void middleWidgetPatientList::editRow(QListWidgetItem *item)
{
    // The dialog writes the row's stored data, so the loaded patient's pending page edits go in first; a
    // rename moves the folder the sorting edits are saved into. A store that failed keeps them, unedited.
    const bool loadedRow = item == m_loadedItem;
    const CPatientRecord key = rowRecord(item);
    if (loadedRow && !savePatientChanges())
        return;
    // The save and the dialog turn the event loop: the row is found again after each.
    item = rowOfPatient(key);
    if (!item)
        return;
    CPatientRecord copy = itemRecord(item);
    if (copy.PatientName.isEmpty())
        return;
    {
        const busyGuard busy;
        CPatientInfoDlg dlg(this, &copy, CPatientInfoDlg::EditPatient);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    item = rowOfPatient(key);
    if (!item)
        return;
    setRowRecord(item, copy);
    if (auto *buddy = static_cast<PatientListBuddy *>(m_listPatients->itemWidget(item)))
        buddy->setRecord(copy);
    if (loadedRow && item == m_loadedItem && copy.PatientID == m_loaded->patientId()) {
        m_curRecord = copy;
        // A new name has renamed the folder on disk already: the pages follow it to the new folder.
        m_loaded->update(copy);
        m_infoModified = true;
    }
}

void middleWidgetPatientList::slot_patient_delete()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        deleteRow(item);
}

void middleWidgetPatientList::deleteRow(QListWidgetItem *item)
{
    // PatientID and PatientName are all a delete needs; a summary holds them.
    const CPatientRecord rec = rowRecord(item);
    if (!g_app->askLangQuestionStd("确认删除该患者?", "Do you want to delete the patient?"))
        return;
    // The question turns the event loop: the row is found again.
    item = rowOfPatient(rec);
    if (!item)
        return;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        const int deleted = db.deletePatient(&rec);
        db.closeDataBase();
        if (deleted != 0)
            return;   // the database kept the patient: so do the list and the folder
    }
    // A failure is said in a message box, which turns the event loop: the row is found again.
    item = rowOfPatient(rec);
    const bool wasLoaded = (item && item == m_loadedItem)
                           || (m_loaded->isLoaded() && rec.PatientID >= 0 && m_loaded->patientId() == rec.PatientID);
    if (wasLoaded) {
        // Its pending edits belong to a patient that no longer exists; its pages must not show it.
        forgetLoadedPatient();
        if (g_mainWindow)
            g_mainWindow->resetPatientPages();
    }
    if (item == m_loadedItem)
        m_loadedItem = nullptr;
    delete item;
    item = nullptr;
    // Only the patient's own folder, a direct child of the patients folder, is removed.
    if (isValidPatientName(rec.PatientName)) {
        const QString dir = getPatientDir(rec);
        const QFileInfo info(dir);
        if (info.isDir() && !info.isSymLink()
            && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QFileInfo(g_app->patientsDir()).absoluteFilePath()))
            removeDir(dir);
    }
    selectRow(0);
    if (m_listPatients->count() == 0) {
        if (g_mainWindow)
            g_mainWindow->resetPatientPages();
        forgetLoadedPatient();
    }
    updatePatientCount();
}

void middleWidgetPatientList::slot_patient_open_dir()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        QDesktopServices::openUrl(QUrl::fromLocalFile(getPatientDir(rowRecord(item))));
}
