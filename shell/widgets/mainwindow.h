// The frameless main window singleton: title bar, central area with patient list and pages, bottom strip.
#pragma once

#include "patients/loadedpatient.h"
#include "photos/sorting/sortingsession.h"
#include "shell/widgets/basewidget.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/topwidget.h"

#include <QWidget>

class QRInfoDlg;
class middleWidgetPatientInfo;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // The window, created without parent on the first call; never destroyed while the program runs.
    static MainWindow *instance();
    ~MainWindow() override;

    void setLoginButtonText(const QString &text);
    void bringToFront();
    void requestLoadPatientUrt(const QString &path);
    void loadPatientList();
    void resetPatientPages();
    // Runs a modal sign-in dialog with this window as parent; returns when it closes.
    void execLoginDlg();
    // Hands what an information page and the QR code window's import do to the patient list; the page and
    // the window made while the main window exists call these from their constructors.
    void connectInfoPage(middleWidgetPatientInfo *page);
    void connectIntake(QRInfoDlg *dlg);

    // The one loaded patient and the one sorting session; declared first, so they outlive the pages that are
    // handed them.
    loadedPatient m_loadedPatient;
    sortingSession m_sortingSession;
    topWidget m_topWidget;
    middleWidget m_middleWidget;
    baseWidget m_bottomBar;
    QString m_currentRecordFile;

signals:
    void do_load_patient_urt(QString path);

public slots:
    void app_close();
    void load_patient_urt_slot(QString path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainWindow();
    // The pages tell one another what happened through these connections, made once here.
    void connectPages();
    bool m_changesSaved = false;
};

extern MainWindow *g_mainWindow;
