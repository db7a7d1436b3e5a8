/*
 * Table cell with two check boxes for one treatment row. When either changes, the cell scans its
 * column in the page's treatment table and reports to the page whether any row has each mark.
 */
#include "patients/widgets/listwidgetitemcheck.h"

#include "patients/widgets/middlewidgetpatientinfo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTableWidget>

listWidgetItemCheck::listWidgetItemCheck(bool xRecord, bool photoRecord, middleWidgetPatientInfo *parent)
    : QWidget(parent)
    , m_page(parent)
{
    m_checkXRay = new QCheckBox(QStringLiteral("影像"), this);
    m_checkPhoto = new QCheckBox(QStringLiteral("相片"), this);
    const std::pair<QCheckBox *, bool> boxes[] = {{m_checkXRay, xRecord}, {m_checkPhoto, photoRecord}};
    for (const auto &box : boxes) {
        box.first->setCursor(Qt::PointingHandCursor);
        // Set before the signal is connected, so the initial values don't trigger a scan while the
        // cell is still being built.
        box.first->setChecked(box.second);
        connect(box.first, &QCheckBox::stateChanged, this, &listWidgetItemCheck::onStateChanged);
    }
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_checkXRay);
    layout->addWidget(m_checkPhoto);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 0, 0, 0);
}

void listWidgetItemCheck::onStateChanged(int)
{
    bool anyXRay = false;
    bool anyPhoto = false;
    QTableWidget *table = m_page ? m_page->m_tableTreatment : nullptr;
    // Stops early once both marks are found. Without a page or table the loop doesn't run.
    for (int row = 0; table && row < table->rowCount() && !(anyXRay && anyPhoto); ++row) {
        // Column 2 holds these cells; rows with no such widget there are skipped.
        auto *cell = qobject_cast<listWidgetItemCheck *>(table->cellWidget(row, 2));
        if (!cell)
            continue;
        anyXRay = anyXRay || cell->m_checkXRay->isChecked();
        anyPhoto = anyPhoto || cell->m_checkPhoto->isChecked();
    }
    if (m_page)
        m_page->noteVisitMarks(anyXRay, anyPhoto);
}
