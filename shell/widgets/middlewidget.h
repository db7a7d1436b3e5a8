// The central area: the patient list panel on the left, the function area with the pages on the right.
#pragma once

#include "shell/widgets/basewidget.h"

class middleWidgetFunctions;
class middleWidgetPatientList;
class myPushButton;

class middleWidget : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidget(QWidget *parent = nullptr);

    middleWidgetPatientList *m_patientList = nullptr;
    middleWidgetFunctions *m_functions = nullptr;
    myPushButton *m_btnListToggle = nullptr;

public slots:
    void slot_btnclicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
