// The main road on the sorting page under a real display, for screenshots: sign in to the stand-in server
// (the one running at VEXILO_SERVER_PORT, else one of its own), create a patient, import photos, sort, adjust a
// cell, save, switch patients, generate slides. "restore" as the first argument only reloads the patient and
// prints the restored cell. Run by hand.
#include "common/walkthrough.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QDir>
#include <QImageReader>
#include <QTest>
#include <QTextStream>

namespace {

// Runs the event loop for ms milliseconds instead of sleeping, so timers, repaints and queued
// signals are still handled during the pause.
void wait(int ms)
{
    QTest::qWait(ms);
}

// Waits before grabbing so that pending layout and painting are done. grab() renders the widget
// itself, so other windows lying over it don't appear in the picture, and the suffix of path picks
// the image format.
void shoot(QWidget *w, const QString &path)
{
    wait(400);
    w->grab().save(path);
    QTextStream(stdout) << "screenshot " << path << "\n";
}

} // namespace

// The exit code tells how far the walk came: 1 for no server, sign-in or main window, 2 for no row
// of the first patient, 3 for no sorted group, 0 at the end of either mode.
int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const bool restore = argc > 1 && QByteArray(argv[1]) == "restore";
    const QString docs = qEnvironmentVariable("WALK_DOCS", QStringLiteral("docs"));
    InstallSettings::reload();
    // Set after the reload, so the folder of this run comes from WALK_PATIENTS. A "restore" run
    // stores no patients itself and therefore needs the same folder as the full run before it.
    g_app->m_settings.PatientsDir = qEnvironmentVariable("WALK_PATIENTS");
    makePath(g_app->m_settings.PatientsDir);
    // Declared before the server object, so it is destroyed after it and the folder outlives the
    // server.
    QTemporaryDir serverDir;
    AccountServerProcess server;
    // Gives 0 when the variable is unset or no number, which is taken as "start an own server".
    int port = qEnvironmentVariableIntValue("VEXILO_SERVER_PORT");
    if (!port) {
        port = WalkThrough::startServer(server, serverDir);
        if (!port)
            return 1;
    }
    if (!WalkThrough::signIn(port))
        return 1;
    MainWindow *window = WalkThrough::showMainWindow();
    if (!window)
        return 1;
    wait(500);
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    imageAlignCtrl *ctrl = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;

    const QString names[] = {QStringLiteral("王小明"), QStringLiteral("李华")};
    if (!restore) {
        for (const QString &name : names) {
            CPatientRecord rec;
            rec.PatientName = name;
            WalkThrough::storePatientWithPhotos(rec, true);
        }
    }
    // The first patient: load its row, then the sorting page sorts it.
    WalkThrough::listPatients(window);
    // The item is kept because the patient switch at the end looks for a row that is not this one.
    QListWidgetItem *first = WalkThrough::choosePatient(window, names[0]);
    if (!first)
        return 2;
    functions->m_btnFunction[1]->click();
    wait(300);
    if (!restore)
        shoot(window, docs + QStringLiteral("/photos-library-thumbnails.png"));
    functions->m_btnFunction[2]->click();
    ctrl->loadAlign();
    wait(600);
    // The code below takes element 0 of the group list, so an empty list has to end the run here.
    if (ctrl->m_groupList.empty())
        return 3;
    myLabelSplite *front = nullptr;
    for (myLabelSplite *c : ctrl->m_groupList[0]->group_widget->m_cells)
        if (c->m_viewName == QStringLiteral("正面"))
            front = c;
    // The values to look for are those the full run saved: eight clicks of the left turn, two of
    // zoom in, and gray switched on.
    if (restore) {
        QTextStream(stdout) << "restored 正面: rotateDegree " << front->values().rotateDegree << " gray " << front->values().gray
                            << " zoom bbox " << front->values().bbox1.width() << "x" << front->values().bbox1.height() << "\n";
        shoot(window, docs + QStringLiteral("/sorting-restored.png"));
        return 0;
    }
    shoot(window, docs + QStringLiteral("/sorting-nine-grid.png"));

    // The tool buttons are not told which cell to change, so the cell is selected before they are
    // clicked.
    front->setSelected(true);
    wait(300);
    for (int i = 0; i < 8; ++i)
        tools->m_btnRotateLeft->click();
    tools->m_btnZoomIn->click();
    tools->m_btnZoomIn->click();
    wait(100);
    tools->m_btnGray->click();
    tools->m_btnEyeLine->click();
    shoot(window, docs + QStringLiteral("/sorting-adjusted.png"));
    tools->m_btnSaveAll->click();
    const QString result = joinPath3(getPatientImageAlignDir(names[0]), QStringLiteral("align_result"),
                                     QStringLiteral("2024-05-06"));
    // read() decodes the whole picture, not just its header. The stream prints the result as 1 or
    // 0.
    for (const QString &file : listImageFileNames(result))
        QTextStream(stdout) << "saved " << file << " decodes " << !QImageReader(joinPath(result, file)).read().isNull()
                            << "\n";

    // The template chooser, and a custom group of two faces.
    {
        // Shown with show() rather than exec(), so the code goes on while the dialog is open; the
        // end of the block destroys it before the next step.
        ImageALignMouldDlg dialog(window);
        dialog.show();
        wait(300);
        shoot(&dialog, docs + QStringLiteral("/sorting-template-chooser.png"));
    }
    ctrl->addCustomGroup(ctrl->listItemAt(0), 5);
    wait(300);
    shoot(window, docs + QStringLiteral("/sorting-custom-group.png"));
    ctrl->listItemAt(0)->m_btnDate->click();

    // Slides, then a patient switch with an unsaved edit.
    wait(300);
    tools->m_btnPPTStart->click();
    wait(500);
    shoot(window, docs + QStringLiteral("/sorting-slides.png"));
    const QString ppt = joinPath(getPatientImageAlignDir(names[0]), QStringLiteral("ppt_align"));
    QTextStream(stdout) << "ppt_align: " << QDir(ppt).entryList(QDir::Files).join(QLatin1Char(' ')) << "\n";
    functions->m_btnFunction[2]->click();
    front->setSelected(true);
    // This edit is not saved, so the flag printed before and after the switch shows what switching
    // does to it.
    tools->m_btnRotateRight->click();
    QTextStream(stdout) << "modified before switch " << window->m_sortingSession.isModified() << "\n";
    for (int row = 0; row < list->m_listPatients->count(); ++row)
        if (list->m_listPatients->item(row) != first) {
            // setCurrentRow() does not emit itemClicked, so the signal a mouse click would give is
            // emitted by hand. With more than two rows each other patient is clicked in turn and
            // the last one stays current.
            list->m_listPatients->setCurrentRow(row);
            emit list->m_listPatients->itemClicked(list->m_listPatients->item(row));
        }
    wait(300);
    QTextStream(stdout) << "modified after switch " << window->m_sortingSession.isModified() << " current " << list->currentPatientName()
                        << "\n";
    return 0;
}
