// The two marks of a visit row (X-ray images, photographs); a change updates the patient list entry.
#pragma once

#include <QWidget>

class QCheckBox;
class middleWidgetPatientInfo;

class listWidgetItemCheck : public QWidget
{
    Q_OBJECT
public:
    // parent is the information page whose visit table this cell belongs to.
    listWidgetItemCheck(bool xRecord, bool photoRecord, middleWidgetPatientInfo *parent);

    middleWidgetPatientInfo *m_page = nullptr;
    QCheckBox *m_checkXRay = nullptr;     // "影像"
    QCheckBox *m_checkPhoto = nullptr;    // "相片"

public slots:
    // Shows the list entry's X-ray / photo icons when any row of the page has that mark; marks the page edited.
    void onStateChanged(int state);
};
