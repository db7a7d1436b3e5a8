// The slide page as a clinician uses it, under a real display (Xvfb, QT_QPA_PLATFORM=xcb), signed in to the
// stand-in account server: a patient's photographs sorted and made into slides, a real mouse drag of the second
// slide onto the first in the normal view, a save, a rename through the list's edit dialog and a package merge
// into the loaded patient, each with the slide page shown. One line per check, "ok ..." or "LOST ..."; the exit
// status is the number of losses (capped). Screenshots go to $WALK_DOCS (default "docs"). Run by hand.
#include "common/recordingprompter.h"
#include "common/walkthrough.h"
#include "patients/patientpackage.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/patientlistbuddy.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "slideshow/widgets/pptgridwidget.h"
#include "slideshow/widgets/pptlistwidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using WalkThrough::check;
using WalkThrough::shoot;

namespace {

void wait(int ms)
{
    QTest::qWait(ms);
}

QStringList names(const std::vector<QString> &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << fileNameOf(p);
    return out;
}

// The file names the rows of a slide list show, read through its model (what is on screen).
QStringList rowNames(QAbstractItemView *list)
{
    QStringList out;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        out << fileNameOf(list->model()->index(row, 0).data(Qt::UserRole).toString());
    return out;
}

QPoint rowCentre(QAbstractItemView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

// A click on row of list, as the user's mouse makes it.
void clickRow(QAbstractItemView *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(list, row));
    wait(100);
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A mouse drag in list from the centre of row from onto the centre of row to, as the user's hand makes it: a
// press, moves that start the drag, and, inside the drag's own event loop, moves onto the target and a release.
void dragRow(QAbstractItemView *list, int from, int to)
{
    QWidget *viewport = list->viewport();
    const QPoint start = rowCentre(list, from);
    const QPoint target = rowCentre(list, to);
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    bool released = false;
    QTimer::singleShot(100, viewport, [viewport, start, target, &released] {
        for (int step = 1; step <= 10; ++step) {
            sendMouse(viewport, QEvent::MouseMove, start + (target - start) * step / 10, Qt::LeftButton);
            QTest::qWait(30);
        }
        sendMouse(viewport, QEvent::MouseButtonRelease, target, Qt::NoButton);
        released = true;
    });
    // The first move arms the drag, the next starts it: that call returns when the drag is over.
    sendMouse(viewport, QEvent::MouseMove, start + QPoint(0, -2), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, start + QPoint(0, -3 * QApplication::startDragDistance()), Qt::LeftButton);
    for (int i = 0; i < 100 && !released; ++i)
        wait(20);
    wait(300);
}

int rowOf(middleWidgetPatientList *list, const QString &name)
{
    for (int row = 0; row < list->m_listPatients->count(); ++row)
        if (list->itemRecord(list->m_listPatients->item(row)).PatientName == name)
            return row;
    return -1;
}

// Renames the loaded patient through its row's edit button and the information dialog.
void renamePatient(middleWidgetPatientList *list, const QString &from, const QString &to)
{
    PatientListBuddy *buddy = list->rowWidget(rowOf(list, from));
    if (!buddy) {
        check(false, "the patient's row has its buttons");
        return;
    }
    QTimer fill;
    fill.setInterval(50);
    QObject::connect(&fill, &QTimer::timeout, [&fill, to] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        fill.stop();
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(to);
        // The dialog asks for a doctor.
        auto *doctor = dlg->findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"));
        if (doctor && doctor->currentText().trimmed().isEmpty())
            doctor->setEditText(QStringLiteral("Dr Walk"));
        dlg->OnBnClickedPatientOk();
        if (dlg->isVisible())
            dlg->reject();
    });
    fill.start();
    buddy->m_btnEdit->click();
    fill.stop();
    wait(300);
}

} // namespace

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const QString docs = qEnvironmentVariable("WALK_DOCS", QStringLiteral("docs"));
    QTemporaryDir root;
    InstallSettings::reload();
    g_app->m_settings.PatientsDir = joinPath(root.path(), QStringLiteral("patients"));
    makePath(g_app->m_settings.PatientsDir);
    AccountServerProcess server;
    const int port = WalkThrough::startServer(server, root);
    if (!port || !WalkThrough::signIn(port))
        return 100;
    g_app->m_settings.usrName = QLatin1String(WalkThrough::kDemoUser);
    MainWindow *window = WalkThrough::showMainWindow();
    if (!window)
        return 100;
    wait(500);
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    imageAlignCtrl *sorting = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;
    imagePPTCtrl *slides = functions->m_pageImagePPT->m_pptCtrl;
    QAbstractItemView *normal = slides->normalView()->m_listWidget;
    QAbstractItemView *grid = slides->gridView()->m_listWidget;
    RecordingPrompter prompter;
    prompter.defaultAnswer = true;

    const QString name = QStringLiteral("王小明"), renamed = QStringLiteral("王晓明");
    CPatientRecord rec;
    rec.PatientName = name;
    WalkThrough::storePatientWithPhotos(rec, true);
    WalkThrough::listPatients(window);
    check(WalkThrough::choosePatient(window, name) != nullptr, "the patient loads");

    // 1. Sorted and made into slides: the head and the teeth slide of the time point.
    functions->m_btnFunction[2]->click();
    wait(300);
    sorting->loadAlign();
    wait(600);
    tools->m_btnPPTStart->click();
    wait(800);
    check(functions->m_stackedWidget->currentWidget() == functions->m_pageImagePPT, "the slide page shows the slides");
    const QString pptDir = window->m_loadedPatient.pptAlignDir();
    const QStringList made = names(slides->m_slideFiles);
    check(made.size() == 2, "two slides were made", made.join(QStringLiteral(", ")));
    shoot(window, docs + QStringLiteral("/slideshow-walk-made.png"), 500);

    // 2. A real drag of the second slide onto the first in the normal view, then a save.
    if (made.size() == 2) {
        dragRow(normal, 1, 0);
        const QStringList swapped {made.at(1), made.at(0)};
        check(rowNames(normal) == swapped, "the normal view shows both slides in the new order",
              rowNames(normal).join(QStringLiteral(", ")));
        check(rowNames(grid) == swapped, "the grid shows the same order", rowNames(grid).join(QStringLiteral(", ")));
        check(names(readPptAlignList(pptDir)) == swapped, "the drop wrote the new order to \"ppt.align\"",
              names(readPptAlignList(pptDir)).join(QStringLiteral(", ")));
        shoot(window, docs + QStringLiteral("/slideshow-after-drag.png"), 500);
        prompter.clear();
        slides->m_btnSavePPT->click();
        check(prompter.texts() == QStringList {QStringLiteral("保存成功!")}, "the save says it saved",
              prompter.texts().join(QStringLiteral(" | ")));
        check(names(readPptAlignList(pptDir)) == swapped, "the saved \"ppt.align\" lists both slides",
              names(readPptAlignList(pptDir)).join(QStringLiteral(", ")));
    }

    // 3. A rename while the slide page is shown, the second slide current in the grid.
    slides->m_btnGrid->click();
    wait(200);
    clickRow(grid, 1);
    const QStringList beforeRename = rowNames(normal);
    renamePatient(list, name, renamed);
    const QString movedDir = window->m_loadedPatient.pptAlignDir();
    check(window->m_loadedPatient.patientName() == renamed, "the loaded patient is renamed");
    check(QDir::cleanPath(QDir::fromNativeSeparators(slides->m_pptDir)) == QDir::cleanPath(QDir::fromNativeSeparators(movedDir)),
          "the page follows the new folder", slides->m_pptDir);
    check(rowNames(grid) == beforeRename && slides->m_currentIndex == 1, "the page keeps its slides and current slide");
    shoot(window, docs + QStringLiteral("/slideshow-after-rename.png"), 500);
    prompter.clear();
    slides->m_btnSavePPT->click();
    check(prompter.texts() == QStringList {QStringLiteral("保存成功!")}, "after the rename the save says it saved",
          prompter.texts().join(QStringLiteral(" | ")));
    prompter.clear();
    prompter.paths.clear();
    slides->m_btnAddPicture->click();
    check(prompter.captions == QStringList {QStringLiteral("导入图片")}, "after the rename 添加 opens its dialog");

    // 4. A package merge into the loaded patient while the page is shown: it shows the merged slides at once.
    {
        const QString package = joinPath(root.path(), QStringLiteral("slides.vxpk"));
        QTemporaryDir staging;
        jobContext context;
        const PackageExportResult exported = PatientPackageExporter(package, {window->m_loadedPatient.record()},
                                                                    g_app->patientsDir(),
                                                                    staging.filePath(QStringLiteral("s")))
                                                 .run(context);
        check(exported.outcome == PackageExportResult::Outcome::Written, "the patient is exported");
        // Since the export the first slide was deleted on the page.
        slides->m_btnNormal->click();
        clickRow(normal, 0);
        prompter.clear();
        slides->m_btnDeletePicture->click();
        check(names(slides->m_slideFiles).size() == 1, "the first slide is deleted");
        prompter.clear();
        prompter.paths = {package};
        list->slot_patient_import();
        wait(500);
        QTextStream(stdout) << "import said: " << prompter.texts().join(QStringLiteral(" | ")) << "\n";
        const QStringList merged = names(readPptAlignList(movedDir));
        check(merged.size() == 2, "the merge brings the slide back into \"ppt.align\"", merged.join(QStringLiteral(", ")));
        check(rowNames(normal) == merged, "the shown page reads the merged slides at once",
              rowNames(normal).join(QStringLiteral(", ")));
        shoot(window, docs + QStringLiteral("/slideshow-after-merge.png"), 500);
        prompter.clear();
        slides->m_btnSavePPT->click();
        check(prompter.texts() == QStringList {QStringLiteral("保存成功!")}, "after the merge the save says it saved",
              prompter.texts().join(QStringLiteral(" | ")));
    }

    // 5. The grid with a slide selected: its caption reads.
    slides->m_btnGrid->click();
    clickRow(grid, 0);
    shoot(window, docs + QStringLiteral("/slideshow-grid-selected.png"), 500);

    QTextStream(stdout) << "losses " << WalkThrough::g_losses << "\n";
    return qMin(WalkThrough::g_losses, 99);
}
