// The widget of one patient-list row: name, first-visit date, state picture, marks and the row buttons.
#pragma once

#include <QWidget>

class CPatientRecord;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class myPushButton;

class PatientListBuddy : public QWidget
{
public:
    PatientListBuddy(QListWidgetItem *item, QListWidget *listWidget, QWidget *parent = nullptr);

    // Name, date and state picture from rec (the marks are set separately).
    void setRecord(const CPatientRecord &rec);
    void setMarks(bool xray, bool photo);
    // Shows the check box and the edit, folder and delete buttons; hiding keeps a checked box visible.
    void showRowButtons(bool show);

    QLabel *m_labelName = nullptr;
    QLabel *m_labelDate = nullptr;
    QLabel *m_labelState = nullptr;
    QCheckBox *m_checkSelect = nullptr;
    myPushButton *m_btnXRay = nullptr;
    myPushButton *m_btnPhoto = nullptr;
    myPushButton *m_btnEdit = nullptr;
    myPushButton *m_btnDir = nullptr;
    myPushButton *m_btnDelete = nullptr;
    QListWidgetItem *m_item = nullptr;
    QListWidget *m_listWidget = nullptr;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
