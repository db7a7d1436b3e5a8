// A clinician's sorting edits under a real display, checked at every turn that could drop them: edits of every
// kind on the first patient, a switch away and back, a rename through the list's edit dialog, a package export
// and merge back, a QR intake that creates patients, and a second run with "restore" as the first argument that
// reloads the patient and compares its cells with the values the first run saved. One line per check, "ok ..."
// or "LOST ..."; the exit status is the number of losses (capped). Run by hand under Xvfb.
#include "common/jobturns.h"
#include "common/recordingprompter.h"
#include "common/walkthrough.h"
#include "patients/patientpackage.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/patientlistbuddy.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "qrcode/intakefixture.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "shell/patientlayout.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using WalkThrough::check;
using WalkThrough::shoot;

namespace {

// Runs the event loop for the given time, so timers, repaints and queued calls set off by a click
// are handled before the check that follows. A plain sleep would hold them all up until it ended.
void wait(int ms)
{
    QTest::qWait(ms);
}

QString point(const QPointF &p)
{
    // "image.align" keeps these points in whole pixels.
    return QStringLiteral("%1,%2").arg(qRound(p.x())).arg(qRound(p.y()));
}

// What the sorting page shows of its groups: every photo cell's values, the mark text box and its font, the
// watermark panel.
QStringList shownValues(imageAlignCtrl *ctrl)
{
    // The lines double as the storage format of the walk: the last list is saved to a file that
    // the restore run splits at line feeds and compares as text. So an entry must stay on one
    // line, and a change of wording or order here makes the file of an earlier first run compare
    // as different.
    QStringList out;
    for (align_group_info *group : ctrl->m_groupList) {
        // A group may stand in the list before its widget is built. It has no cells to read then,
        // so it adds no lines.
        if (!group->group_widget)
            continue;
        for (myLabelSplite *c : group->group_widget->m_cells) {
            if (c->m_viewName.isEmpty())
                continue;
            const align_cell_values &v = c->values();
            // Each further arg() fills the lowest numbered marker still left, so the order of the
            // calls has to follow %1 to %13. The view's size is printed with one decimal while its
            // corner goes through point() in whole pixels: a corner of 12.4, 7.6 prints as "12,8".
            out << QStringLiteral("%1 %2: rotate %3 gray %4 flip %5%6 tone %7/%8 view %9 %10x%11 draw %12 %13")
                       .arg(alignGroupDirName(*group), c->m_viewName)
                       .arg(v.rotateDegree)
                       .arg(v.gray)
                       .arg(v.flipHor)
                       .arg(v.flipVer)
                       .arg(v.brightness)
                       .arg(v.contrast)
                       .arg(point(v.bbox1.topLeft()))
                       .arg(v.bbox1.width(), 0, 'f', 1)
                       .arg(v.bbox1.height(), 0, 'f', 1)
                       .arg(point(v.left_draw), point(v.right_draw));
        }
        if (myLabelSplite *mark = group->group_widget->m_markCell) {
            const align_text_values text = mark->markText();
            out << QStringLiteral("%1 mark: \"%2\" %3 size %4 alpha %5")
                       .arg(alignGroupDirName(*group), text.textIn, text.fontFamily)
                       .arg(text.fontSize)
                       .arg(text.alphaPercent);
        }
    }
    // The watermark panel belongs to the page and not to a group, so it adds one line at the very
    // end, after the cells and marks of all groups.
    if (ctrl->m_fontTools)
        out << QStringLiteral("watermark: %1 size %2 degree %3 alpha %4")
                   .arg(ctrl->m_fontTools->m_fontFamily)
                   .arg(ctrl->m_fontTools->m_fontSize)
                   .arg(ctrl->m_fontTools->m_fontDegree)
                   .arg(ctrl->m_fontTools->m_textAlpha);
    return out;
}

void compareShown(const QStringList &expected, const QStringList &shown, const QString &what)
{
    // Lines are compared by position. value(i) gives an empty string past the end of a list, so a
    // cell that went missing is reported too: three expected lines against two shown give
    // "expected [...] shown []" for the third. An empty expected list counts as a loss, as two
    // empty lists would otherwise agree without anything having been compared.
    QStringList differ;
    for (int i = 0; i < qMax(expected.size(), shown.size()); ++i) {
        const QString e = expected.value(i), s = shown.value(i);
        if (e != s)
            differ << QStringLiteral("expected [%1] shown [%2]").arg(e, s);
    }
    check(differ.isEmpty() && !expected.isEmpty(), what, differ.join(QStringLiteral("; ")));
}

myLabelSplite *cellOf(imageAlignCtrl *ctrl, const QString &view)
{
    // Looks in the first group only, and gives null when the page is empty or has no such view.
    // The cell belongs to the page and goes with a patient switch, so the walk looks the front
    // cell up again in later steps instead of keeping the old pointer.
    if (ctrl->m_groupList.empty() || !ctrl->m_groupList[0]->group_widget)
        return nullptr;
    for (myLabelSplite *c : ctrl->m_groupList[0]->group_widget->m_cells)
        if (c->m_viewName == view)
            return c;
    return nullptr;
}

// The stored state of the time point of the walk under imageAlignDir, read without any page.
bool storedGroup(const QString &imageAlignDir, align_group_info &group)
{
    // A session of its own, not the window's: the values then come from what readState loads from
    // the folder, and edits that are still only on the page cannot make a check pass. The time
    // point is named in the group before the call, which takes the group as its only other
    // argument.
    sortingSession session;
    group.time_name = QLatin1String(WalkThrough::kDay);
    return session.readState(imageAlignDir, group);
}

// The result points into group.cell_list, so it holds only as long as the caller's group does.
// Null means that the view was not stored; the callers test for it first and count it as a loss.
const align_cell_info *storedCell(const align_group_info &group, const QString &view)
{
    for (const align_cell_info &cell : group.cell_list)
        if (cell.class_name == view)
            return &cell;
    return nullptr;
}

// The size of a saved view; a saved view is the cell's view rectangle cut from its picture (rotation, flips and
// tone stay in "image.align").
QSize viewSize(const QString &path)
{
    // read() decodes the picture. A file that is missing or cannot be decoded gives a null image,
    // whose size is 0 x 0, so the comparison with the edited view fails instead of the program.
    return QImageReader(path).read().size();
}

// The row is found by the name in the record, so after the rename only the new name finds it. Of
// two patients with the same name the upper row is taken; -1 means the name is not listed.
int rowOf(middleWidgetPatientList *list, const QString &name)
{
    for (int row = 0; row < list->m_listPatients->count(); ++row)
        if (list->itemRecord(list->m_listPatients->item(row)).PatientName == name)
            return row;
    return -1;
}

// Opens the sorting page of the loaded patient; sorts it when the page holds nothing yet.
void openSorting(middleWidgetFunctions *functions, imageAlignCtrl *ctrl)
{
    // The click brings up the sorting page and the wait lets it fill. Only a page that is still
    // empty after that is sorted with loadAlign(); a page that shows its saved groups is left as
    // it is, so the checks after a return look at restored values and not at a new sorting. The
    // second wait gives the cells time before the caller asks for them.
    functions->m_btnFunction[2]->click();
    wait(300);
    if (ctrl->m_groupList.empty())
        ctrl->loadAlign();
    wait(600);
}

} // namespace

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const bool restore = argc > 1 && QByteArray(argv[1]) == "restore";
    const QString docs = qEnvironmentVariable("WALK_DOCS", QStringLiteral("docs"));
    InstallSettings::reload();
    // Both runs need the same WALK_PATIENTS: the saved values lie in this folder, and the data of
    // a server started here lies beside it in ../editwalk-server.
    g_app->m_settings.PatientsDir = qEnvironmentVariable("WALK_PATIENTS");
    makePath(g_app->m_settings.PatientsDir);
    const QString expectedFile = joinPath(g_app->m_settings.PatientsDir, QStringLiteral("editwalk-saved.txt"));
    AccountServerProcess server;
    // Unset or not a number gives 0, and the walk then starts a server of its own. With a port
    // given it signs in to the server already listening there, which has to know the demo account.
    int port = qEnvironmentVariableIntValue("VEXILO_SERVER_PORT");
    if (!port) {
        // The account's data outlives the run: the restart signs in to the same account, whose key the
        // patients' files are enciphered with.
        const QString data = QDir::cleanPath(joinPath(g_app->m_settings.PatientsDir, QStringLiteral("../editwalk-server")));
        port = server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), data, InstallSettings::defaultFilePath(),
                            {QStringLiteral("--demo-user"), QLatin1String(WalkThrough::kDemoUser),
                             QStringLiteral("--demo-password"), QLatin1String(WalkThrough::kDemoPassword)});
        if (port <= 0) {
            QTextStream(stderr) << "the account server did not start: " << server.output() << "\n";
            // 100 means that the set-up failed. Losses are capped at 99 on return, so the two
            // cannot be mixed up.
            return 100;
        }
    }
    if (!WalkThrough::signIn(port))
        return 100;
    // The sign-in dialog names the account, and with it the user folder packages are staged in.
    g_app->m_settings.usrName = QLatin1String(WalkThrough::kDemoUser);
    MainWindow *window = WalkThrough::showMainWindow();
    if (!window)
        return 100;
    wait(500);
    // These pages stay in use through the whole walk, over patient switches and the rename. Only
    // the cells inside them are looked up anew.
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    imageAlignCtrl *ctrl = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;

    const QString first = QStringLiteral("王小明"), second = QStringLiteral("李华");
    const QString renamed = QStringLiteral("王晓明");

    // Message boxes are recorded and answered "no"; file dialogs take the queued paths.
    RecordingPrompter prompter;
    prompter.defaultAnswer = false;

    if (restore) {
        QFile f(expectedFile);
        // Without the first run's file there is nothing to compare with, so the run counts a loss
        // and ends before it opens a patient.
        if (!f.open(QIODevice::ReadOnly)) {
            check(false, "restore: the first run's saved values", expectedFile);
            return 1;
        }
        const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first run left its patient under the new name, so that is the one to look for.
        WalkThrough::listPatients(window);
        check(WalkThrough::choosePatient(window, renamed) != nullptr, "restore: the renamed patient is listed");
        openSorting(functions, ctrl);
        const QStringList shown = shownValues(ctrl);
        for (const QString &line : shown)
            QTextStream(stdout) << "restored " << line << "\n";
        compareShown(expected, shown, "restore: the cells show the saved values");
        // What the program said while restoring is printed as a hint for the reader. It does not
        // count as a loss.
        if (!prompter.texts().isEmpty())
            QTextStream(stdout) << "restore said: " << prompter.texts().join(QStringLiteral(" | ")) << "\n";
        shoot(window, docs + QStringLiteral("/edits-restored.png"));
        return qMin(WalkThrough::g_losses, 99);
    }

    // 1. Two patients with photographs.
    for (const QString &name : {first, second}) {
        CPatientRecord rec;
        rec.PatientName = name;
        WalkThrough::storePatientWithPhotos(rec, true);
    }
    WalkThrough::listPatients(window);

    // 2. The first patient sorted, then edits of every kind.
    check(WalkThrough::choosePatient(window, first) != nullptr, "the first patient loads");
    openSorting(functions, ctrl);
    myLabelSplite *front = cellOf(ctrl, QStringLiteral("正面"));
    // The steps below work on this cell, so the walk ends here with status 1 when it is missing.
    if (!front) {
        check(false, "the sorting page sorted the first patient");
        return 1;
    }
    // Taken before the first edit: the check that the edits show needs a state to differ from.
    const QStringList sorted = shownValues(ctrl);
    // The tool buttons are clicked without naming a cell, so the target is selected beforehand and
    // released afterwards, before another cell takes its turn. Rotation, zoom and gray are set
    // together on this cell because step 3 looks for all three in its stored entry.
    front->setSelected(true);
    wait(200);
    for (int i = 0; i < 3; ++i)
        tools->m_btnRotateLeft->click();
    tools->m_btnZoomIn->click();
    tools->m_btnZoomIn->click();
    tools->m_btnGray->click();
    wait(200);
    front->setSelected(false);

    // A drag with the drag tool on another photo cell.
    myLabelSplite *dragged = nullptr;
    // Takes the first cell other than the front one that has both a view name and a picture, since
    // a cell without a picture has no view to move. The !dragged test keeps a later match from
    // replacing it.
    for (myLabelSplite *c : ctrl->m_groupList[0]->group_widget->m_cells)
        if (c != front && !c->m_viewName.isEmpty() && !c->picturePath().isEmpty() && !dragged)
            dragged = c;
    if (dragged) {
        dragged->setSelected(true);
        tools->m_btnZoomIn->click();   // room to drag
        // Clicked once to switch the drag tool on and once more after the release to switch it
        // off, so that it does not stay on for the steps that follow.
        tools->m_btnDrag->click();
        wait(200);
        // Copied after the zoom. Taken any earlier, the zoom alone would change the rectangle, and
        // the check would pass without a drag.
        const QRectF before = dragged->values().bbox1;
        const QPoint centre = dragged->rect().center();
        QTest::mousePress(dragged, Qt::LeftButton, Qt::NoModifier, centre);
        for (int step = 1; step <= 5; ++step) {
            // A move during a drag reports no button as changed but the left one as held, and the
            // event is built that way. Positions are relative to the cell: five steps of 8, 5 end
            // at 40, 25 from the centre, the point where the button is released, so the release
            // adds no distance.
            QMouseEvent move(QEvent::MouseMove, centre + QPoint(8 * step, 5 * step), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(dragged, &move);
            wait(20);
        }
        QTest::mouseRelease(dragged, Qt::LeftButton, Qt::NoModifier, centre + QPoint(40, 25));
        wait(200);
        check(dragged->values().bbox1 != before, "the drag moved the view of " + dragged->m_viewName);
        tools->m_btnDrag->click();
        dragged->setSelected(false);
    } else {
        check(false, "a second photo cell to drag");
    }

    // Typed text in the mark cell and a change on its font panel, and one on the watermark panel.
    myLabelSplite *mark = ctrl->m_groupList[0]->group_widget->m_markCell;
    if (mark && mark->m_textEdit) {
        mark->m_textEdit->setFocus();
        // Key by key into the editor, so the text takes the path of real typing and not that of a
        // value set from code.
        QTest::keyClicks(mark->m_textEdit, QStringLiteral("Review in 6 weeks"));
        // Moves two entries on and wraps round. The count must be above 2 for the index to change:
        // with three sizes, index 2 goes to (2 + 2) % 3 = 1, while with two sizes it would come
        // back to itself. The degree box below moves one entry, so two are enough there.
        if (mark->m_fontTools && mark->m_fontTools->m_comboSize->count() > 2)
            mark->m_fontTools->m_comboSize->setCurrentIndex(
                (mark->m_fontTools->m_comboSize->currentIndex() + 2) % mark->m_fontTools->m_comboSize->count());
    } else {
        check(false, "the nine-grid has a mark text cell");
    }
    if (ctrl->m_fontTools && ctrl->m_fontTools->m_comboDegree->count() > 1)
        ctrl->m_fontTools->m_comboDegree->setCurrentIndex(
            (ctrl->m_fontTools->m_comboDegree->currentIndex() + 1) % ctrl->m_fontTools->m_comboDegree->count());
    wait(300);
    const QStringList edited = shownValues(ctrl);
    check(edited != sorted, "the edits show on the page");
    check(window->m_sortingSession.isModified(), "the edits mark the patient's sorting unsaved");
    for (const QString &line : edited)
        QTextStream(stdout) << "edited " << line << "\n";
    shoot(window, docs + QStringLiteral("/edits-made.png"));

    // 3. Away and back: the edits were saved and show again.
    // The page's cells go with the switch: what the checks compare with is copied first.
    const align_cell_values frontEdited = front->values();
    // With no dragged cell the name stays empty and the check of its stored view is left out; the
    // loss was already counted above. A missing mark cell leaves its text empty, which makes the
    // mark check below fail.
    const QString draggedView = dragged ? dragged->m_viewName : QString();
    const QRectF draggedView1 = dragged ? dragged->values().bbox1 : QRectF();
    const QString markText = mark ? mark->markText().textIn : QString();
    const int markSize = mark ? mark->markText().fontSize : 0;
    const QString alignDir = getPatientImageAlignDir(first);
    // Choosing another patient is what has to save the edits; the walk itself calls no save. The
    // checks that follow read the first patient's folder while the second one is loaded.
    WalkThrough::choosePatient(window, second);
    wait(500);
    check(!window->m_sortingSession.isModified(), "the switch clears the unsaved flag");
    check(list->currentPatientName() == second, "the second patient is loaded", list->currentPatientName());
    {
        align_group_info stored;
        const bool read = storedGroup(alignDir, stored);
        check(read, "the first patient's \"image.align\" reads");
        const align_cell_info *cell = storedCell(stored, QStringLiteral("正面"));
        // The stored rotation has a fraction while the cell shows whole degrees, so it is rounded
        // before the comparison. The null test stands first, so a view that was not stored is a
        // loss and not a crash.
        check(cell && cell->gray && qRound(cell->rotateDegree) == frontEdited.rotateDegree && cell->bbox == frontEdited.bbox1,
              "the stored front view holds the rotation, zoom and gray",
              cell ? QStringLiteral("rotate %1 gray %2").arg(cell->rotateDegree).arg(cell->gray) : QString());
        if (!draggedView.isEmpty()) {
            const align_cell_info *d = storedCell(stored, draggedView);
            check(d && d->bbox == draggedView1, "the stored view of the dragged cell holds the drag");
        }
        // The text must also be non-empty: an empty box matching an empty stored text would prove
        // nothing.
        check(!markText.isEmpty() && stored.mark_text_in == markText && stored.mark_font_size == markSize,
              "the stored mark text and its font", stored.mark_text_in + QStringLiteral(" size %1").arg(stored.mark_font_size));
        const QString result = joinPath3(alignDir, patientLayout::alignResultDirName(),
                                         QLatin1String(WalkThrough::kDay));
        const QSize saved = viewSize(joinPath(result, QStringLiteral("正面.jpg")));
        // toSize() rounds to the nearest pixel, as a picture has whole ones: a view of 640.4 x
        // 480.6 is expected as 640 x 481.
        check(saved == frontEdited.bbox1.size().toSize(), "the saved front view in align_result is the zoomed view",
              QStringLiteral("%1x%2").arg(saved.width()).arg(saved.height()));
    }
    WalkThrough::choosePatient(window, first);
    openSorting(functions, ctrl);
    compareShown(edited, shownValues(ctrl), "back on the first patient every edit shows again");
    shoot(window, docs + QStringLiteral("/edits-after-switch.png"));

    // 4. A rename through the list's edit dialog while the sorting page is open, then an edit and a switch.
    {
        const int row = rowOf(list, first);
        PatientListBuddy *buddy = row >= 0 ? list->rowWidget(row) : nullptr;
        if (!buddy) {
            check(false, "the first patient's row has its buttons");
            return 1;
        }
        // The row's edit button saves pending edits, then opens the dialog: fill it in once it shows.
        QTimer fill;
        // The edit click does not come back while the modal dialog is open, so the dialog has to
        // be filled in from its own event loop. The timer looks for it there every 50 ms.
        fill.setInterval(50);
        QObject::connect(&fill, &QTimer::timeout, [&fill, &prompter, renamed] {
            // Null while no modal window is up or while another kind of window is the active one;
            // the timer then tries again at its next turn.
            auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            // Stopped before the fields are filled: if the OK handler runs an event loop of its
            // own, for a message say, the timer would otherwise enter this function a second time.
            fill.stop();
            dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(renamed);
            auto *doctor = dlg->findChild<QComboBox *>(QStringLiteral("m_comboPatientDoctor"));
            if (doctor && doctor->currentText().trimmed().isEmpty())
                doctor->setEditText(QStringLiteral("Dr Walk"));
            dlg->OnBnClickedPatientOk();
            // Still visible after OK means that the dialog did not accept the input. It is closed
            // here, because the edit click would otherwise wait for it for good; the checks after
            // the rename then report the loss.
            if (dlg->isVisible()) {
                QTextStream(stdout) << "the dialog refused: " << prompter.texts().join(QStringLiteral(" | ")) << "\n";
                dlg->reject();
            }
        });
        fill.start();
        buddy->m_btnEdit->click();
        // Ends the polling also when no dialog came up, so the timer cannot take hold of a later
        // one.
        fill.stop();
        wait(300);
        check(window->m_loadedPatient.patientDir() == getPatientDir(renamed), "the loaded patient follows the rename");
        // The page was filled anew when the first patient was chosen again, so the pointer from
        // step 2 is of no use here.
        front = cellOf(ctrl, QStringLiteral("正面"));
        if (!front) {
            check(false, "the sorting page keeps its cells over the rename");
            return 1;
        }
        front->setSelected(true);
        tools->m_btnRotateRight->click();
        wait(200);
        front->setSelected(false);
        // Copied now, since the switch below takes the cell away.
        const int renamedRotation = front->values().rotateDegree;
        const QStringList afterRename = shownValues(ctrl);
        check(window->m_sortingSession.isModified(), "the edit after the rename is unsaved");
        WalkThrough::choosePatient(window, second);
        wait(500);
        align_group_info stored;
        const bool read = storedGroup(getPatientImageAlignDir(renamed), stored);
        const align_cell_info *cell = storedCell(stored, QStringLiteral("正面"));
        check(read && cell && qRound(cell->rotateDegree) == renamedRotation,
              "the edit after the rename is saved under the new folder",
              cell ? QStringLiteral("stored rotate %1, shown %2").arg(cell->rotateDegree).arg(renamedRotation)
                   : QString());
        // A save that still used the old name would bring the old folder back, so its absence is
        // checked after the save and not straight after the rename.
        check(!QFileInfo::exists(getPatientDir(first)), "no folder stands under the old name", getPatientDir(first));
        WalkThrough::choosePatient(window, renamed);
        openSorting(functions, ctrl);
        compareShown(afterRename, shownValues(ctrl), "the renamed patient shows its edits again");
    }

    // 5. Export to a package with an edit pending, merge it back into the loaded patient.
    {
        front = cellOf(ctrl, QStringLiteral("正面"));
        if (front) {
            front->setSelected(true);
            // The flip is left unsaved on purpose: the export has to save it first, or the package
            // would lack it and the comparison after the merge would show the difference.
            tools->m_btnFlipHorizontal->click();
            wait(200);
            front->setSelected(false);
        }
        const QStringList beforeExport = shownValues(ctrl);
        const int row = rowOf(list, renamed);
        if (PatientListBuddy *buddy = list->rowWidget(row))
            buddy->m_checkSelect->setChecked(true);
        const QString package = QDir::cleanPath(joinPath(g_app->m_settings.PatientsDir, QStringLiteral("../editwalk.vxpk")));
        // A package left by an earlier run would let the size check pass although nothing was
        // written.
        QFile::remove(package);
        prompter.clear();
        // Answers the export's file dialog. The import below asks again, so the same path is
        // queued a second time.
        prompter.paths = {package};
        list->slot_patient_export();
        wait(300);
        check(QFileInfo(package).size() > 0, "the package is written", prompter.texts().join(QStringLiteral(" | ")));
        if (!QFileInfo::exists(package)) {
            // Why: the same export without the list, its result spelled out.
            const PackageExportResult why = PatientPackageExporter(package, {list->loaded()->record()},
                                                                   g_app->patientsDir(), packageStagingDir()).run(laneContext());
            QTextStream(stdout) << "export outcome " << int(why.outcome) << " for " << list->loaded()->record().PatientName;
            for (const PackageExportResult::PatientFailure &f : why.failures)
                QTextStream(stdout) << " failure " << int(f.failure) << " " << f.patientName;
            QTextStream(stdout) << "\n";
        }
        check(!window->m_sortingSession.isModified(), "the export saved the pending edit first");
        prompter.clear();
        prompter.paths = {package};
        // The import needs "yes" to its questions, unlike the rest of the walk. The answer goes
        // back to "no" right after the call, so that later questions are not agreed to by
        // accident.
        prompter.defaultAnswer = true;
        list->slot_patient_import();
        prompter.defaultAnswer = false;
        wait(500);
        QTextStream(stdout) << "import said: " << prompter.texts().join(QStringLiteral(" | ")) << "\n";
        check(list->currentPatientName() == renamed, "the merged patient stays loaded", list->currentPatientName());
        functions->m_btnFunction[1]->click();
        wait(400);
        // Both paths are brought to one form before they are compared, so that a doubled or
        // trailing slash or the platform's own separators do not count as a difference: "a//b/"
        // and "a/b" are the same folder.
        check(QDir::cleanPath(QDir::fromNativeSeparators(functions->m_pageImageLib->m_timeLineCtrl->m_imageLibDir))
                  == QDir::cleanPath(getPatientImageAlignDir(renamed)),
              "the library page shows the merged patient's folder",
              functions->m_pageImageLib->m_timeLineCtrl->m_imageLibDir);
        openSorting(functions, ctrl);
        compareShown(beforeExport, shownValues(ctrl), "after the merge the sorting page shows every edit");
        shoot(window, docs + QStringLiteral("/edits-after-merge.png"));
    }

    // 6. A QR intake creating patients while an edit is pending.
    QStringList finalShown;
    {
        front = cellOf(ctrl, QStringLiteral("正面"));
        if (front) {
            front->setSelected(true);
            tools->m_btnRotateLeft->click();
            wait(200);
            front->setSelected(false);
        }
        // Without a front cell the value is 1000, more than two full turns, so the check of the
        // stored rotation fails instead of agreeing with a default of 0.
        const int pendingRotation = front ? front->values().rotateDegree : 1000;
        finalShown = shownValues(ctrl);
        check(window->m_sortingSession.isModified(), "the edit before the intake is unsaved");
        QTemporaryDir shootRoot;
        const QString shootDir = shootRoot.filePath(QStringLiteral("shoot"));
        const QString exportDir = shootRoot.filePath(QStringLiteral("export"));
        const bool made = IntakeFixture::make(shootDir, shootRoot.filePath(QStringLiteral("unused")),
                                              shootRoot.filePath(QStringLiteral("outside")));
        check(made, "the shoot folder is made");
        makePath(exportDir);
        QRInfoDlg dlg(window);
        dlg.show();
        check(QTest::qWaitForWindowExposed(&dlg), "the QR window shows");
        prompter.clear();
        // The queue is used in order: the import button takes the shoot folder and the export
        // button the export folder. The clicks below must keep that order.
        prompter.paths = {shootDir, exportDir};
        dlg.m_pushButtonImport->click();
        dlg.m_pushButtonExport->click();
        dlg.m_pushButtonStart->click();
        wait(300);
        prompter.clear();
        prompter.answers = {false};
        dlg.m_pushButtonImportPatients->click();
        wait(500);
        QTextStream(stdout) << "intake said: " << prompter.texts().join(QStringLiteral(" | ")) << "\n";
        // Step 1 stored two patients, so the count has to go beyond 2 for the intake to have added
        // one.
        check(list->patientCount() > 2, "the intake created patients", QString::number(list->patientCount()));
        align_group_info stored;
        // No patient has been switched since the edit, so a stored rotation equal to the shown one
        // means that the save came with the intake.
        const bool read = storedGroup(getPatientImageAlignDir(renamed), stored);
        const align_cell_info *cell = storedCell(stored, QStringLiteral("正面"));
        check(read && cell && qRound(cell->rotateDegree) == pendingRotation,
              "the edit pending at the intake is saved",
              cell ? QStringLiteral("stored rotate %1, shown %2").arg(cell->rotateDegree).arg(pendingRotation)
                            : QString());
        check(!window->m_sortingSession.isModified(), "no unsaved flag is left over from the intake");
        dlg.close();
        // The list shows the new patients; the edited one, chosen again, shows the edit.
        WalkThrough::listPatients(window);
        check(WalkThrough::choosePatient(window, renamed) != nullptr, "the edited patient is listed after the intake");
        openSorting(functions, ctrl);
        compareShown(finalShown, shownValues(ctrl), "after the intake the edited patient shows every edit");
        shoot(window, docs + QStringLiteral("/edits-after-qr.png"));
    }

    // 7. What the second run compares with.
    QFile f(expectedFile);
    // finalShown was read from the page before the intake, and step 6 has just compared the
    // reloaded page with it. It is written as UTF-8 because the view names are Chinese, and read
    // back the same way.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(finalShown.join(QLatin1Char('\n')).toUtf8());
    QTextStream(stdout) << "losses " << WalkThrough::g_losses << "\n";
    // The cap also keeps the status within the range a process can return: where only eight bits
    // are kept, 256 losses would read as 0.
    return qMin(WalkThrough::g_losses, 99);
}
