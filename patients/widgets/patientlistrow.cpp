#include "patients/widgets/patientlistrow.h"

#include <QListWidgetItem>
#include <QVariant>

#include <utility>

namespace patientListRow {

namespace {

// A row's data: Qt::UserRole holds its CPatientRecord, kWholeRecordRole whether that is the whole record or
// the summary a search lists (ID, name, first-visit date, state: what the row shows).
const int kWholeRecordRole = Qt::UserRole + 1;

} // namespace

CPatientRecord rowRecord(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole).value<CPatientRecord>();
}

bool holdsWholeRecord(const QListWidgetItem *item)
{
    return item->data(kWholeRecordRole).toBool();
}

void setRowRecord(QListWidgetItem *item, const CPatientRecord &rec)
{
    item->setData(Qt::UserRole, QVariant::fromValue(rec));
    item->setData(kWholeRecordRole, true);
}

QListWidgetItem *newPatientItem(const CPatientRecord &rec)
{
    auto *item = new QListWidgetItem;
    setRowRecord(item, rec);
    item->setSizeHint(QSize(0, 54));
    return item;
}

// A row taking over rec: the variant holds an empty record that rec is then moved into, so the texts are
// not copied (QVariant::fromValue only copies).
QListWidgetItem *newPatientItem(CPatientRecord &&rec, bool whole)
{
    QVariant data = QVariant::fromValue(CPatientRecord());
    *static_cast<CPatientRecord *>(data.data()) = std::move(rec);
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, data);
    item->setData(kWholeRecordRole, whole);
    item->setSizeHint(QSize(0, 54));
    return item;
}

void visitMarks(const CPatientRecord &rec, bool &xray, bool &photo)
{
    xray = photo = false;
    for (const CTreatmentRecord &visit : rec.treatments) {
        xray = xray || visit.XRecord != 0;
        photo = photo || visit.PhotoRecord != 0;
    }
}

} // namespace patientListRow
