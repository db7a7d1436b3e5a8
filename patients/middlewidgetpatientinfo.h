// The patient information page (page 0 of the function area).
#pragma once

#include "shell/basewidget.h"

class middleWidgetPatientInfo : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetPatientInfo(QWidget *parent = nullptr);

    // Empties every field and the visits table.
    void clearPatientInfo();
};
