// The data a row of the patient list holds: its patient's record, whole or the summary a search lists.
#pragma once

#include "patients/cpatientrecord.h"

class QListWidgetItem;

namespace patientListRow {

// The record as the row holds it: whole or a summary.
CPatientRecord rowRecord(const QListWidgetItem *item);
bool holdsWholeRecord(const QListWidgetItem *item);
// Stores rec as the row's whole record.
void setRowRecord(QListWidgetItem *item, const CPatientRecord &rec);
// A new row (not owned by any list yet) holding rec whole.
QListWidgetItem *newPatientItem(const CPatientRecord &rec);
// A new row taking over rec; whole: rec is the whole record, not a summary.
QListWidgetItem *newPatientItem(CPatientRecord &&rec, bool whole);
// Whether any of rec's visits has X-rays, or photos.
void visitMarks(const CPatientRecord &rec, bool &xray, bool &photo);

} // namespace patientListRow
