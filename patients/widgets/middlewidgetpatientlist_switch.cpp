// Switching patients in the patient list panel: the loaded patient's pending edits are stored before another
// patient loads, and a switch asked for while a job holds the window waits until it is over.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/middlewidgetpatientinfo.h"
#include "patients/widgets/patientlistbuddy.h"
#include "patients/widgets/patientlistrow.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/toolbutton.h"

#include <QListWidget>

using namespace patientListRow;

void middleWidgetPatientList::slot_click_patinet_list(QListWidgetItem *item)
{
    if (!item)
        return;
    // A job turning the event loop holds what a switch would replace: the switch waits until it is over.
    if (busyGuard::isHeld()) {
        m_switchWanted = rowRecord(item);
        waitForJob(m_switchWaiting, [this] {
            if (QListWidgetItem *row = rowOfPatient(m_switchWanted)) {
                m_listPatients->setCurrentItem(row);
                slot_click_patinet_list(row);
            }
        });
        return;
    }
    const CPatientRecord rec = itemRecord(item);
    if (rec.PatientName.isEmpty()) {
        // A row whose record cannot be read loads nothing, and the pages stop showing the patient loaded before
        // once its edits are stored (a store that failed has said so and keeps it loaded with them).
        if (m_loaded->isLoaded()) {
            if (savePatientChanges())
                forgetLoadedPatient();
            else
                selectLoadedRow();
        }
        return;
    }
    if (rec.PatientName == m_curRecord.PatientName)
        return;
    // The loaded patient's edits are stored first; a store that failed has said so, and the patient stays
    // loaded and selected with its edits. The save turns the event loop: the row is found again afterwards.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    m_loadedItem = rowOfPatient(rec);
    if (!m_loadedItem)
        return;
    m_curRecord = rec;
    m_loaded->load(m_curRecord);
    // The pages follow the loaded patient, and may turn the event loop as they do: the row is found again.
    if (PatientListBuddy *buddy = ensureRowWidget(rowOfPatient(rec))) {
        buddy->showRowButtons(true);
        // The widget may have been made while the record could not be read.
        bool xray = false, photo = false;
        visitMarks(m_curRecord, xray, photo);
        buddy->setMarks(xray, photo);
    }
    if (middleWidgetFunctions *f = functionArea())
        f->m_btnFunction[0]->click();
}

void middleWidgetPatientList::waitForJob(bool &waiting, const std::function<void()> &action)
{
    if (waiting)
        return;
    waiting = true;
    busyGuard::whenFree(this, [&waiting, action] {
        waiting = false;
        action();
    });
}

bool middleWidgetPatientList::savePatientChanges()
{
    // Nothing loaded can take these edits; left set they would be written for the next patient loaded. A
    // patient of another patients folder never goes into this folder's database; its sorting page empties
    // with the next patient loaded.
    if (!m_loaded->isLoaded() || !loadedInPatientsFolder()) {
        m_infoModified = false;
        return true;
    }
    middleWidgetPatientInfo *page = infoPage();
    if (page && m_infoModified) {
        CPatientRecord rec = m_loaded->record();
        const QString name = rec.PatientName;
        page->getPatientInfo(rec);
        // The loaded patient's name identifies its folder and row; the page never renames it.
        rec.PatientName = name;
        bool stored = false;
        {
            CPatientDB db;
            // Row and visits are stored whole or not at all; the database names a failure.
            if (db.openDataBase(g_app->databaseFile()) == 0) {
                stored = db.savePatient(&rec) == 1;
                db.closeDataBase();
            }
        }
        page->setTreatmentIndexes(rec.treatments);
        if (m_loadedItem) {
            setRowRecord(m_loadedItem, rec);
            if (PatientListBuddy *buddy = existingRowWidget(m_loadedItem)) {
                bool xray = false, photo = false;
                visitMarks(rec, xray, photo);
                buddy->setMarks(xray, photo);
            }
        }
        // Edits that did not reach the database stay marked, so they are written again with the next save.
        m_infoModified = !stored;
        if (stored) {
            if (m_curRecord.PatientID == rec.PatientID && !m_curRecord.PatientName.isEmpty())
                m_curRecord = rec;
            m_loaded->update(rec);
        }
    }
    bool sortingKept = false;
    if (sortingModified()) {
        // The sorting page saves into the loaded patient's folders; its row, when listed, is current meanwhile.
        // The save turns the event loop: the row current before is found again afterwards.
        QListWidgetItem *current = m_listPatients->currentItem();
        const CPatientRecord currentRec = current ? rowRecord(current) : CPatientRecord();
        if (m_loadedItem)
            m_listPatients->setCurrentItem(m_loadedItem);
        if (imageALignTools *tools = sortingTools()) {
            emit tools->m_btnSaveAll->clicked(false);
            // The save clears the session's flag once everything is written; a failed save has said so.
            sortingKept = sortingModified();
        }
        if (current)
            if (QListWidgetItem *again = rowOfPatient(currentRec))
                m_listPatients->setCurrentItem(again);
    }
    // Edits no page can store (a list without the main window's pages) are no failed store.
    return !(page && m_infoModified) && !sortingKept;
}

imageALignTools *middleWidgetPatientList::sortingTools() const
{
    // Only the sorting page showing this list's session can save its edits.
    middleWidgetFunctions *f = functionArea();
    middleWidgetImageAlign *page = f ? f->m_pageImageAlign : nullptr;
    if (!page || !page->m_alignTools || !page->m_alignCtrl || &page->m_alignCtrl->m_session != m_sorting)
        return nullptr;
    return page->m_alignTools;
}
