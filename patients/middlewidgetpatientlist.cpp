/*
 * Sets up a panel of fixed width, with an object name for style sheets, and holds two public
 * modified flags that start false. savePatientChanges resets both flags together.
 */
#include "patients/middlewidgetpatientlist.h"

middleWidgetPatientList::middleWidgetPatientList(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetPatientList"));
    // Minimum and maximum width are both 300, so a layout cannot stretch or squeeze the panel.
    setFixedWidth(300);
}

void middleWidgetPatientList::savePatientChanges()
{
    m_alignModified = false;
    m_infoModified = false;
}

void middleWidgetPatientList::refreshSearch()
{
}

void middleWidgetPatientList::showAllPatients()
{
}

bool middleWidgetPatientList::showPatientByName(const QString &)
{
    return false;
}

QString middleWidgetPatientList::currentPatientName() const
{
    return QString();
}

QString middleWidgetPatientList::getImageAlignDir()
{
    return QString();
}

QString middleWidgetPatientList::getAlignResultDir()
{
    return QString();
}

QString middleWidgetPatientList::getPptAlignDir()
{
    return QString();
}
