// The patient list panel on the left of the main window: lists, searches, creates, edits and deletes patients,
// decides which patient is loaded and writes the loaded patient's pending edits back. It is the only one that
// changes the loadedPatient it is handed; the pages follow that object's signals.
#pragma once

#include "patients/cpatientrecord.h"
#include "patients/loadedpatient.h"
#include "shell/widgets/basewidget.h"

#include <QString>

#include <functional>
#include <vector>

class LanePatientDB;
class PatientListBuddy;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class imageALignTools;
class myPushButton;
class sortingSession;

class middleWidgetPatientList : public baseWidget
{
    Q_OBJECT
    Q_PROPERTY(int m_x READ x_ WRITE setX_)
public:
    // patient is the loaded patient this list loads, updates and clears; sorting the session whose unsaved
    // sorting edits the list saves before a switch. Neither is owned; both must outlive the list.
    middleWidgetPatientList(loadedPatient &patient, sortingSession &sorting, QWidget *parent = nullptr);

    loadedPatient *loaded() const { return m_loaded; }

    // Stores the pending edits of the information page and the sorting page for the loaded patient, whether
    // or not its row is listed or current. False when a store failed: it has said so (once) and the edits stay
    // pending (m_infoModified, the sorting session's unsaved flag), to be stored by the next save that
    // succeeds. Edits of a patient loaded from another patients folder (the folder was switched since) are
    // dropped: they never go into this folder's database. The sorting save turns the event loop.
    bool savePatientChanges();
    // Re-runs the search with the text of the search box (empty: all patients).
    void refreshSearch();
    void showAllPatients();
    // Lists only the patient named name and loads it; true when exactly one was found.
    bool showPatientByName(const QString &name);
    // PatientName of the loaded patient; empty when none.
    QString currentPatientName() const;

    // The current row's whole record; false (out untouched) when no row is current or its record cannot be
    // read.
    bool getCurrentPatient(CPatientRecord &out) const;
    // The whole record of item's row (every field, the visits). Searches list summaries (see
    // CPatientDB::searchPatientSummaries) and a row's record is read when first asked for; an empty record when
    // it cannot be read (the patient is gone from the database, or the database failed).
    CPatientRecord itemRecord(QListWidgetItem *item) const;
    bool hasCurrentPatient() const;

    // Removes every row; the loaded patient is forgotten (its pending edits are saved first).
    void clearPatientList();
    // Adds a row at the top and makes it current (does not load it).
    void insertPatientItem(const CPatientRecord &rec);
    void updatePatientCount();
    // Shows the number of listed rows as the count (after an intake the list holds only its patients).
    void showListedCount();
    // Creates folder, record file and database row of a new patient; false for an unusable or taken name
    // (silently) and after a folder or database failure. With rows, the row goes in through it, on its job's
    // disk lane: the event loop turns meanwhile, so the caller holds the busy guard.
    bool createPatient(CPatientRecord &rec, LanePatientDB *rows = nullptr);
    // X-ray and photo marks of item's row (the current row when item is null).
    void setRowMarks(QListWidgetItem *item, bool xray, bool photo);
    void showSearchedPatient(const CPatientRecord &rec);
    void showSearchResults(const std::vector<CPatientRecord> &records);
    // Loads row (nothing when it does not exist): the loaded patient's edits are saved, then the row loads.
    // When they cannot be stored the loaded patient stays loaded and selected.
    void selectRow(int row);
    // No patient is loaded and no edit is pending; the loaded patient is cleared, so the pages empty.
    void forgetLoadedPatient();
    // True when the row's check box is ticked.
    bool isRowChecked(int row) const;

    // Package jobs behind their progress dialogs: export writes packageFile from patients (nothing for an
    // empty name or list); import asks for a package and returns the patients it created, in creation order;
    // merged (when given) says whether it merged into patients that already existed. Every import reloads
    // the loaded patient after a merge, so the pages read its files again; it stores the loaded patient's
    // pending edits first and imports nothing when they cannot be stored. Nothing while a job holds the
    // window's busy guard.
    void exportPatients(const QString &packageFile, const std::vector<CPatientRecord> &patients);
    std::vector<CPatientRecord> importPatients(bool *merged = nullptr);
    int patientCount() const { return m_patientCount; }
    // The widget of row, created when missing (rows get theirs only when first shown); null without the row.
    PatientListBuddy *rowWidget(int row) const;

    bool m_infoModified = false;
    QListWidget *m_listPatients = nullptr;
    QLabel *m_labelPatientCount = nullptr;
    QLineEdit *m_lineEditSearch = nullptr;
    myPushButton *m_btnSearch = nullptr;
    myPushButton *m_btnAdvanceSearch = nullptr;
    myPushButton *m_btnShowAll = nullptr;
    myPushButton *m_btnChart = nullptr;
    myPushButton *m_btnNewPatient = nullptr;
    myPushButton *m_btnBatchAlign = nullptr;
    myPushButton *m_btnImport = nullptr;
    myPushButton *m_btnExport = nullptr;
    CPatientRecord m_curRecord;
    QListWidgetItem *m_loadedItem = nullptr;

public slots:
    void slot_add_patient();
    void slot_advance_search();
    void slot_show_all();
    void slot_patinet_text_changed(QString text);
    void slot_click_patinet_search();
    void slot_click_patinet_list(QListWidgetItem *item);
    void slot_patient_update_info();
    void slot_patient_delete();
    void slot_patient_open_dir();
    void slot_patient_show_chart();
    void slot_btn_pic_batch_clicked();
    void slot_patient_import();
    void slot_patient_export();
    // The information page's fields or visits of the loaded patient were edited.
    void slot_patient_info_edited();
    // The X-ray and photo marks of the loaded patient's visits, shown on the current row.
    void slot_visit_marks_edited(bool xray, bool photo);
    // The QR intake created record's patient: shown at the top and made current (not loaded). The first of an
    // import empties the pages and the list before, so the list shows only the imported patients.
    void slot_intake_patient_created(const CPatientRecord &record, bool firstOfImport);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int x_() const { return m_x; }
    void setX_(int x) { m_x = x; update(); }
    // Appends one row per record, in order, without row widgets; the first row becomes current. The records
    // move into the rows (records is left empty); whole: they are whole records, not summaries.
    void listRecords(std::vector<CPatientRecord> &&records, bool whole);
    // Reads the whole records of those of items that hold a summary, in one query.
    void completeRecords(const QList<QListWidgetItem *> &items) const;
    PatientListBuddy *existingRowWidget(QListWidgetItem *item) const;
    PatientListBuddy *ensureRowWidget(QListWidgetItem *item);
    // Gives the rows inside the list's viewport (and one either side) their widgets.
    void createVisibleRowWidgets();
    // Shows count as the number of all patients and remembers the database file it was counted on.
    void notePatientCount(int count);
    // updatePatientCount, unless the database file is unchanged since the last count.
    void refreshPatientCount();
    void removeAllRows();
    // Loads row 0; with nothing listed the patient loaded before is no longer shown (unless its edits could
    // not be stored: then it stays loaded with them).
    void loadFirstRow();
    // Reads the loaded patient's record again and loads it once more, so the pages read its files again; not
    // while its edits cannot be stored.
    void reloadLoadedPatient();
    // The sorting session holds edits not saved yet.
    bool sortingModified() const;
    // The tool panel of the sorting page that shows this list's session; null without one.
    imageALignTools *sortingTools() const;
    // The row of rec's patient (by PatientID; by name for a patient not stored yet), or null.
    QListWidgetItem *rowOfPatient(const CPatientRecord &rec) const;
    // Makes the loaded patient's row, when listed, current and selected again (a switch was refused).
    void selectLoadedRow();
    // Runs action once no job holds the window's busy guard; waiting is set until then, and a second call
    // meanwhile adds nothing.
    void waitForJob(bool &waiting, const std::function<void()> &action);
    // The loaded patient belongs to the patients folder in force.
    bool loadedInPatientsFolder() const;
    // Row-button slots: the row of the button's PatientListBuddy.
    QListWidgetItem *senderRow() const;
    void editRow(QListWidgetItem *item);
    void deleteRow(QListWidgetItem *item);

    int m_x = 0;
    loadedPatient *m_loaded;
    sortingSession *m_sorting;
    // Actions asked for while a job held the window's busy guard, run once it is over.
    bool m_searchWaiting = false;
    bool m_showAllWaiting = false;
    bool m_switchWaiting = false;
    CPatientRecord m_switchWanted;   // the row the waiting switch loads (the last one clicked)
    int m_patientCount = 0;
    // The database file as it was when m_patientCount was counted: size and modification time (ms).
    QString m_countedFile;
    qint64 m_countedSize = -1;
    qint64 m_countedTime = -1;
};
