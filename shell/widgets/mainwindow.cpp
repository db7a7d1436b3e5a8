/*
 * Builds the main window, wires its pages to one another, and handles opening a record file,
 * signing in and closing. The member widgets, and with them the pages, are complete before the
 * constructor body runs, so the body can connect them directly. A request to open a file arrives
 * as a signal, selects the patient named by the file's folder, then clicks the slide page's
 * button. Pending patient edits are stored through the patient list, and m_changesSaved keeps the
 * exit button and closeEvent from storing them twice.
 */
#include "shell/widgets/mainwindow.h"

#include "account/widgets/cuserlogindlg.h"
#include "patients/widgets/middlewidgetpatientinfo.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "platform/platform.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/middlewidgetimageppt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QVBoxLayout>

MainWindow *g_mainWindow = nullptr;

MainWindow *MainWindow::instance()
{
    // The constructor stores itself in g_mainWindow, so the result of new needs no assignment
    // here.
    if (!g_mainWindow)
        new MainWindow();
    return g_mainWindow;
}

MainWindow::MainWindow()
    : QWidget(nullptr)
    , m_middleWidget(m_loadedPatient, m_sortingSession)
{
    // The member widgets and the pages are already built at this point, and g_mainWindow was null
    // all that time. Their constructors must not call instance(), which would start building
    // another window.
    g_mainWindow = this;
    setWindowState(Qt::WindowMaximized);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without a system frame there are no system buttons; the title bar's own buttons, connected
    // below, minimize and close the window. Changing flags hides a visible widget, so this is done
    // before the first show.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(1008, 698);

    auto *layout = new QVBoxLayout(this);
    // The layout makes these members children of the window. They are destroyed as members before
    // QWidget deletes its remaining children, and so leave the child list in time not to be
    // deleted twice.
    layout->addWidget(&m_topWidget);
    layout->addWidget(&m_middleWidget);
    layout->addWidget(&m_bottomBar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bottomBar.setObjectName(QStringLiteral("baseWidget"));
    m_bottomBar.setFixedHeight(30);

    connect(m_topWidget.m_btnmini, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_topWidget.m_btnexit, &QPushButton::clicked, this, &MainWindow::app_close);
    // The default connection type runs the slot directly for an emit from the window's own thread
    // and queues it for an emit from another thread.
    connect(this, &MainWindow::do_load_patient_urt, this, &MainWindow::load_patient_urt_slot);
    connectPages();
}

void MainWindow::connectPages()
{
    // The page pointers are used here without a null check, so this may run only after
    // m_middleWidget has built its pages.
    middleWidgetFunctions *functions = m_middleWidget.m_functions;
    connectInfoPage(functions->m_pagePatientInfo);
    imageTimeLineCtrl *library = functions->m_pageImageLib->m_timeLineCtrl;
    imageAlignCtrl *sorting = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;
    imagePPTCtrl *slides = functions->m_pageImagePPT->m_pptCtrl;
    // The list changes the loaded patient; the pages, handed it when they were made, follow it. The list asks
    // the sorting session it was handed whether sorting edits are unsaved.
    connect(&m_loadedPatient, &loadedPatient::cleared, this, &MainWindow::resetPatientPages);
    connect(sorting, &imageAlignCtrl::photosTurned, library, &imageTimeLineCtrl::slot_photos_turned);
    connect(tools, &imageALignTools::slidesStale, slides, &imagePPTCtrl::clearPPT);
}

void MainWindow::connectInfoPage(middleWidgetPatientInfo *page)
{
    middleWidgetPatientList *list = m_middleWidget.m_patientList;
    // A unique connection makes a second call for the same page harmless; a doubled one would run
    // the list's slot twice for one edit.
    connect(page, &middleWidgetPatientInfo::patientInfoEdited, list, &middleWidgetPatientList::slot_patient_info_edited,
            Qt::UniqueConnection);
    connect(page, &middleWidgetPatientInfo::visitMarksEdited, list, &middleWidgetPatientList::slot_visit_marks_edited,
            Qt::UniqueConnection);
}

void MainWindow::connectIntake(QRInfoDlg *dlg)
{
    connect(dlg, &QRInfoDlg::patientCreated, m_middleWidget.m_patientList,
            &middleWidgetPatientList::slot_intake_patient_created, Qt::UniqueConnection);
}

MainWindow::~MainWindow()
{
    // Clears the pointer only when it refers to this window, so that instance() doesn't return a
    // destroyed one.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void MainWindow::setLoginButtonText(const QString &text)
{
    myPushButton *button = m_topWidget.m_btnUser;
    button->setText(text);
    const int w = QFontMetrics(button->font()).boundingRect(text).width();
    // One and a half times the text width plus 24 pixels: a text 40 pixels wide gives a button of
    // 60 + 24 = 84 by 24.
    button->setFixedSize(3 * w / 2 + 24, 24);
}

void MainWindow::bringToFront()
{
    if (isActiveWindow())
        return;
    activateWindow();
    // Only the minimized bit is removed, so a window that was maximized before it was minimized
    // comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    // Comes after show(), because windowHandle() is null until the native window has been created.
    Platform::activateWindow(windowHandle());
}

void MainWindow::requestLoadPatientUrt(const QString &path)
{
    emit do_load_patient_urt(path);
}

void MainWindow::loadPatientList()
{
    m_middleWidget.m_patientList->refreshSearch();
}

void MainWindow::resetPatientPages()
{
    // Runs when the loaded patient is cleared. The two photo pages also forget their folder, after
    // their contents are gone; the guide page shows nothing of a patient and is left alone.
    middleWidgetFunctions *functions = m_middleWidget.m_functions;
    if (functions->m_pagePatientInfo)
        functions->m_pagePatientInfo->clearPatientInfo();
    if (functions->m_pageImageLib && functions->m_pageImageLib->m_timeLineCtrl) {
        functions->m_pageImageLib->m_timeLineCtrl->clearImageLib();
        functions->m_pageImageLib->m_timeLineCtrl->m_imageLibDir.clear();
    }
    if (functions->m_pageImageAlign && functions->m_pageImageAlign->m_alignCtrl) {
        functions->m_pageImageAlign->m_alignCtrl->clearAlign();
        functions->m_pageImageAlign->m_alignCtrl->m_alignDir.clear();
    }
    if (functions->m_pageImagePPT && functions->m_pageImagePPT->m_pptCtrl)
        functions->m_pageImagePPT->m_pptCtrl->clearPPT();
}

void MainWindow::execLoginDlg()
{
    // The loaded patient's edits belong to the account signed in now: store them before signing out.
    m_middleWidget.m_patientList->savePatientChanges();
    CUserLoginDlg dlg(this);
    dlg.exec();
}

void MainWindow::app_close()
{
    if (!m_changesSaved) {
        // A save that failed has said so; the window stays with the edits rather than closing without them.
        if (!m_middleWidget.m_patientList->savePatientChanges())
            return;
        // Set before close(), whose closeEvent then skips saving.
        m_changesSaved = true;
    }
    close();
}

void MainWindow::load_patient_urt_slot(QString path)
{
    if (!QFileInfo::exists(path))
        return;
    bringToFront();
    const QString native = QDir::toNativeSeparators(path);
    // The patient is the second part from the end: "/data/p1/a.urt" splits into "", "data", "p1"
    // and "a.urt", which gives "p1". A bare file name has one part and stops here, with the window
    // already in front.
    const QStringList parts = native.split(QDir::separator(), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return;
    const QString folderName = parts.at(parts.size() - 2);
    middleWidgetPatientList *list = m_middleWidget.m_patientList;
    // The current patient isn't loaded again. An empty folder name goes to the list even when the
    // current name is empty too, since those two being equal doesn't mean a patient was found.
    if (list->currentPatientName() != folderName || folderName.isEmpty()) {
        if (!list->showPatientByName(folderName))
            return;
    }
    // Stored before the click, because click() runs the slide page's slot before it returns.
    m_currentRecordFile = native;
    m_middleWidget.m_functions->m_btnFunction[3]->click();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Every way of closing saves the pending changes once, like the exit button.
    if (!m_changesSaved) {
        m_middleWidget.m_patientList->savePatientChanges();
        m_changesSaved = true;
    }
    event->accept();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *)
{
}

void MainWindow::resizeEvent(QResizeEvent *)
{
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
