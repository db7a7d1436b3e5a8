/*
 * Gives the page an object name, by which style sheets and findChild can select it.
 */
#include "patients/middlewidgetpatientinfo.h"

middleWidgetPatientInfo::middleWidgetPatientInfo(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetPatientInfo"));
}

void middleWidgetPatientInfo::clearPatientInfo()
{
}
