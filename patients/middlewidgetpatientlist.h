// The patient list panel on the left of the main window.
#pragma once

#include "shell/basewidget.h"

#include <QString>

class middleWidgetPatientList : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetPatientList(QWidget *parent = nullptr);

    // Stores the pending edits of the information page and the sorting page for the loaded patient.
    void savePatientChanges();
    // Re-runs the search with the text of the search box (empty: all patients).
    void refreshSearch();
    void showAllPatients();
    // Lists only the patient named name and selects it; true when exactly one was found.
    bool showPatientByName(const QString &name);
    // PatientName of the loaded patient; empty when none.
    QString currentPatientName() const;

    QString getImageAlignDir();
    QString getAlignResultDir();
    QString getPptAlignDir();

    bool m_alignModified = false;
    bool m_infoModified = false;
};
