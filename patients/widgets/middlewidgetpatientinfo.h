// The patient information page (page 0 of the function area): the loaded patient's fields and its visits table.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QDate>

#include <vector>

class CPatientRecord;
class CTreatmentRecord;
class QLabel;
class QTableWidget;
class infoLabelLeft;
class loadedPatient;
class middleWidgetPatientList;
class myPushButton;

// The page never touches the database: the patient list fills it with setPatientInfo, collects it with
// getPatientInfo when the list's m_infoModified is set, stores the visits and hands the assigned indexes back
// with setTreatmentIndexes. Every edit on the page says so with patientInfoEdited, which sets the list's
// m_infoModified (connected by the main window).
class middleWidgetPatientInfo : public baseWidget
{
    Q_OBJECT
public:
    // Shows patient's record whenever it is loaded, edited or renamed; patient is not owned and must outlive
    // the page.
    explicit middleWidgetPatientInfo(loadedPatient &patient, QWidget *parent = nullptr);

    // Shows record's fields and one row per visit, in the record's order (one empty row when it has none).
    // Sets no modification flag.
    void setPatientInfo(const CPatientRecord &record);
    // Sets record.PatientName from the page and replaces record.treatments by the visit rows in row order,
    // each with record.PatientID; a row added on the page carries TreatmentIndex -1. A row added on the page
    // that still holds what it was given (the empty row of a patient without visits) is no visit the user
    // entered and is left out. Returns the number of visits collected.
    int getPatientInfo(CPatientRecord &record);
    // After the visits collected by getPatientInfo were stored, with the page unchanged since: the row of
    // visits[i] takes its TreatmentIndex unless that is still -1 (not stored), so a later collection updates
    // the row instead of inserting it again. Rows beyond the visits are left as they are.
    void setTreatmentIndexes(const std::vector<CTreatmentRecord> &visits);
    // Empties every field and removes every visit row.
    void clearPatientInfo();

    void insertTreatmentRow(QTableWidget *table, int row, const CTreatmentRecord &visit);
    void readTreatmentRow(QTableWidget *table, int row, CTreatmentRecord &visit);

    infoLabelLeft *m_labelName = nullptr;
    infoLabelLeft *m_labelBirthday = nullptr;
    infoLabelLeft *m_labelAge = nullptr;
    infoLabelLeft *m_labelGender = nullptr;
    infoLabelLeft *m_labelDoctor = nullptr;
    infoLabelLeft *m_labelDate = nullptr;
    infoLabelLeft *m_labelDateEnd = nullptr;
    infoLabelLeft *m_labelClinic = nullptr;
    infoLabelLeft *m_labelChief = nullptr;
    infoLabelLeft *m_labelAngel = nullptr;
    infoLabelLeft *m_labelAnteroposterior = nullptr;
    infoLabelLeft *m_labelVertical = nullptr;
    infoLabelLeft *m_labelClinical = nullptr;
    infoLabelLeft *m_labelDifficulty = nullptr;
    infoLabelLeft *m_labelFunctional = nullptr;
    infoLabelLeft *m_labelTMJ = nullptr;
    infoLabelLeft *m_labelPeriodontal = nullptr;
    infoLabelLeft *m_labelNotes = nullptr;
    infoLabelLeft *m_labelTreatmentType = nullptr;
    infoLabelLeft *m_labelBrands = nullptr;
    infoLabelLeft *m_labelSelfLigate = nullptr;
    infoLabelLeft *m_labelExtraction = nullptr;
    infoLabelLeft *m_labelPattern = nullptr;
    infoLabelLeft *m_labelSurgery = nullptr;

    QTableWidget *m_tableTreatment = nullptr;
    myPushButton *m_btnAddTreatment = nullptr;

    // A visit's X-ray or photo box was changed: says visitMarksEdited with whether any visit has each, then
    // patientInfoEdited.
    void noteVisitMarks(bool xray, bool photo);

signals:
    // The user edited the shown patient's fields or visits.
    void patientInfoEdited();
    // The visits' boxes now say: some visit has an X-ray (xray), some visit has photos (photo).
    void visitMarksEdited(bool xray, bool photo);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public slots:
    void initForm();
    // Imports a folder of photographs into the current patient's photo library.
    void slot_btnImageLibImport();
    // Appends an empty visit row (TreatmentIndex -1, today); does not mark the page edited.
    void slot_add_progress();
    void slot_textChange();
    void slot_date_changed(QDate date);

private:
    loadedPatient *m_patient;
    struct Field;
    static const std::vector<Field> &fields();
    QWidget *createInfoItem(const QString &caption, QLabel *value, QWidget *parent);
    void markModified();
    bool isUnenteredRow(int row);
};
