// The central area: the patient list panel on the left, the function area with the pages on the right.
#pragma once

#include "shell/widgets/basewidget.h"

class loadedPatient;
class middleWidgetFunctions;
class middleWidgetPatientList;
class myPushButton;
class sortingSession;

class middleWidget : public baseWidget
{
    Q_OBJECT
public:
    // patient and sorting are handed to the list and the pages; they must outlive this widget.
    middleWidget(loadedPatient &patient, sortingSession &sorting, QWidget *parent = nullptr);

    middleWidgetPatientList *m_patientList = nullptr;
    middleWidgetFunctions *m_functions = nullptr;
    myPushButton *m_btnListToggle = nullptr;

public slots:
    void slot_btnclicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
