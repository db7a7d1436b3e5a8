// The patient list under a real display, as a clinician meets it: a sorting save that fails (a file stands where
// the day's "align_result" folder goes) before a click on another patient, the same click once there is room,
// and a name typed into the search box, one key every 120 ms, while the library page is shown. Real message
// boxes, clicks on the list's rows and keys through the window. One line per check, "ok ..." or "LOST ...";
// the exit status is the number of losses (capped). Run by hand under Xvfb.
#include "common/walkthrough.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/jobcontext.h"
#include "shell/patientlayout.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using WalkThrough::check;
using WalkThrough::shoot;

namespace {

// The whole screen: the main window with the boxes and dialogs over it.
void shootScreen(const QString &path)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    QTextStream(stdout) << "screenshot " << path << "\n";
}

myLabelSplite *frontCell(imageAlignCtrl *ctrl)
{
    if (ctrl->m_groupList.empty() || !ctrl->m_groupList[0]->group_widget)
        return nullptr;
    for (myLabelSplite *c : ctrl->m_groupList[0]->group_widget->m_cells)
        if (c->m_viewName == QStringLiteral("正面"))
            return c;
    return nullptr;
}

int storedRotation(const QString &name)
{
    sortingSession reader;
    align_group_info group;
    group.time_name = QLatin1String(WalkThrough::kDay);
    if (!reader.readState(getPatientImageAlignDir(name), group))
        return -1000;
    for (const align_cell_info &cell : group.cell_list)
        if (cell.class_name == QStringLiteral("正面"))
            return qRound(cell.rotateDegree);
    return -1000;
}

int rowOf(middleWidgetPatientList *list, const QString &name)
{
    for (int row = 0; row < list->m_listPatients->count(); ++row)
        if (list->itemRecord(list->m_listPatients->item(row)).PatientName == name)
            return row;
    return -1;
}

// A click of the mouse on the row of name, as the user gives it.
void clickRow(middleWidgetPatientList *list, const QString &name)
{
    const int row = rowOf(list, name);
    if (row < 0) {
        check(false, "the row of " + name + " is listed");
        return;
    }
    QListWidget *view = list->m_listPatients;
    view->scrollToItem(view->item(row));
    const QPoint at = view->visualItemRect(view->item(row)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Answers every message box that opens while it lives with its first button, after a screenshot of the first
// one; counts them and keeps their texts.
class boxAnswerer
{
public:
    explicit boxAnswerer(const QString &shot)
        : m_shot(shot)
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            if (texts.size() == 1 && !m_shot.isEmpty()) {
                QTest::qWait(800);
                shootScreen(m_shot);
            }
            box->buttons().first()->click();
        });
        m_timer.start();
    }

    QStringList texts;

private:
    QString m_shot;
    QTimer m_timer;
    QMessageBox *m_last = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const QString docs = qEnvironmentVariable("WALK_DOCS", QStringLiteral("docs"));
    InstallSettings::reload();
    g_app->m_settings.PatientsDir = qEnvironmentVariable("WALK_PATIENTS");
    if (g_app->m_settings.PatientsDir.isEmpty() || !makePath(g_app->m_settings.PatientsDir)) {
        QTextStream(stderr) << "WALK_PATIENTS names no folder to use\n";
        return 100;
    }
    QTemporaryDir serverData;
    AccountServerProcess server;
    const int port = WalkThrough::startServer(server, serverData);
    if (!port || !WalkThrough::signIn(port))
        return 100;
    g_app->m_settings.usrName = QLatin1String(WalkThrough::kDemoUser);
    MainWindow *window = WalkThrough::showMainWindow();
    if (!window)
        return 100;
    QTest::qWait(500);
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    imageAlignCtrl *ctrl = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;
    imageTimeLineCtrl *library = functions->m_pageImageLib->m_timeLineCtrl;
    const QString first = QStringLiteral("王小明"), second = QStringLiteral("李华");

    for (const QString &name : {first, second, QStringLiteral("Wang"), QStringLiteral("Wu")}) {
        CPatientRecord rec;
        rec.PatientName = name;
        rec.PatientDoctor = QStringLiteral("Dr Walk");
        WalkThrough::storePatientWithPhotos(rec, true);
    }
    // The first match of "W" has a library that takes a while to read: fifteen more time points of photographs.
    for (int day = 1; day <= 15; ++day) {
        const QString src = joinPath(g_app->m_settings.PatientsDir, QStringLiteral("src-Wu-%1").arg(day));
        makePath(src);
        image_time_info group;
        group.lib_dir = getPatientImageAlignDir(QStringLiteral("Wu"));
        group.dir_name = QStringLiteral("2024-06-%1").arg(day, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < 8; ++i) {
            image_file_info info;
            info.file_name = joinPath(src, QStringLiteral("IMG_%1.jpg").arg(i));
            WalkThrough::photo(day * 8 + i, true).save(info.file_name, "JPG", 92);
            info.src_file_name = fileNameOf(info.file_name);
            info.src_file_datetime = group.dir_name + QStringLiteral(" 10:00:0%1").arg(i);
            group.file_list.push_back(info);
        }
        pictureImportJob job(group.lib_dir, {group});
        jobContext quiet;
        job.run(quiet);
    }
    WalkThrough::listPatients(window);

    // 1. The first patient sorted and its front view turned three times and grayed: unsaved edits.
    check(WalkThrough::choosePatient(window, first) != nullptr, "the first patient loads");
    functions->m_btnFunction[2]->click();
    QTest::qWait(300);
    if (ctrl->m_groupList.empty())
        ctrl->loadAlign();
    QTest::qWait(600);
    myLabelSplite *front = frontCell(ctrl);
    if (!front) {
        check(false, "the sorting page sorted the first patient");
        return 1;
    }
    front->setSelected(true);
    check(QTest::qWaitFor([tools] { return tools->m_btnRotateLeft->isEnabled(); }, 5000), "the tools are enabled");
    for (int i = 0; i < 3; ++i)
        tools->m_btnRotateLeft->click();
    front->grab();   // the gray tool works on the painted view
    tools->m_btnGray->click();
    const int edited = front->values().rotateDegree;
    const bool grayed = front->values().gray;
    const int before = storedRotation(first);
    check(window->m_sortingSession.isModified() && edited != before && grayed, "the edits are unsaved",
          QStringLiteral("shown %1 gray %2, stored %3").arg(edited).arg(grayed).arg(before));
    shoot(window, docs + QStringLiteral("/listguard-1-edited.png"));

    // 2. No room for the saved views: a file where the day's folder goes. A click on the second patient.
    const QString results = joinPath(getPatientImageAlignDir(first), patientLayout::alignResultDirName());
    const QString blocker = joinPath(results, QLatin1String(WalkThrough::kDay));
    makePath(results);
    writeFileBytes(blocker, "a file, not a folder");
    {
        boxAnswerer answer(docs + QStringLiteral("/listguard-2-save-failed.png"));
        clickRow(list, second);
        QTest::qWait(500);
        check(answer.texts.size() == 1 && answer.texts.front().startsWith(QStringLiteral("保存图片整理结果失败!")),
              "the failed save is said once", answer.texts.join(QStringLiteral(" | ")));
    }
    front = frontCell(ctrl);
    check(list->currentPatientName() == first, "the first patient stays loaded", list->currentPatientName());
    check(list->m_listPatients->currentRow() == rowOf(list, first), "its row stays selected");
    check(window->m_sortingSession.isModified(), "its edits stay unsaved");
    check(front && front->values().rotateDegree == edited && front->values().gray == grayed, "the sorting page still shows the edits",
          front ? QStringLiteral("rotate %1 gray %2").arg(front->values().rotateDegree).arg(front->values().gray) : QString());
    check(storedRotation(first) == before, "nothing half-saved into its state file");
    shoot(window, docs + QStringLiteral("/listguard-3-kept.png"));

    // 3. Room again: the same click saves the edits once, then loads the second patient.
    QFile::remove(blocker);
    {
        boxAnswerer answer {QString()};
        clickRow(list, second);
        QTest::qWait(500);
        check(answer.texts.isEmpty(), "the save with room says nothing", answer.texts.join(QStringLiteral(" | ")));
    }
    check(list->currentPatientName() == second, "the second patient is loaded", list->currentPatientName());
    check(storedRotation(first) == edited, "the edits are stored in the first patient's state file",
          QString::number(storedRotation(first)));
    check(QFileInfo::exists(joinPath3(results, QLatin1String(WalkThrough::kDay), QStringLiteral("正面.jpg"))),
          "the front view is saved in align_result");
    clickRow(list, first);
    functions->m_btnFunction[2]->click();
    QTest::qWait(300);
    if (ctrl->m_groupList.empty())
        ctrl->loadAlign();
    QTest::qWait(600);
    front = frontCell(ctrl);
    check(front && front->values().rotateDegree == edited && front->values().gray == grayed, "back on the first patient the edits show again",
          front ? QStringLiteral("rotate %1 gray %2").arg(front->values().rotateDegree).arg(front->values().gray) : QString());
    shoot(window, docs + QStringLiteral("/listguard-4-saved-after-room.png"));

    // 4. The library page shown, "Wang" typed into the search box at one key every 120 ms.
    clickRow(list, second);
    functions->m_btnFunction[1]->click();
    QTest::qWait(500);
    check(QDir::cleanPath(QDir::fromNativeSeparators(library->m_imageLibDir)) == QDir::cleanPath(getPatientImageAlignDir(second)),
          "the library page shows the second patient");
    shoot(window, docs + QStringLiteral("/listguard-5-library-shown.png"));
    list->m_lineEditSearch->setFocus();
    window->activateWindow();
    check(QTest::qWaitForWindowActive(window), "the window is active for the keys");
    const QString typed = QStringLiteral("Wang");
    int next = 0;
    QTimer keys;
    keys.setInterval(120);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (next >= typed.size()) {
            keys.stop();
            return;
        }
        QTest::keyClick(window->windowHandle(), typed.at(next++).toLatin1());
    });
    keys.start();
    check(QTest::qWaitFor([&keys] { return !keys.isActive(); }, 10000), "the keys are typed");
    QTest::qWait(600);
    check(list->m_lineEditSearch->text() == typed, "every key reached the search box", list->m_lineEditSearch->text());
    check(list->currentPatientName() == QStringLiteral("Wang"), "the patient typed is loaded", list->currentPatientName());
    check(functions->m_stackedWidget->currentIndex() == 0, "the information page is shown");
    check(library->m_imageLibDir.isEmpty(), "no library was read for a page not shown", library->m_imageLibDir);
    shoot(window, docs + QStringLiteral("/listguard-6-search-typed.png"));
    functions->m_btnFunction[1]->click();
    QTest::qWait(600);
    check(QDir::cleanPath(QDir::fromNativeSeparators(library->m_imageLibDir)) == QDir::cleanPath(getPatientImageAlignDir(QStringLiteral("Wang"))),
          "opened, the library shows the patient typed", library->m_imageLibDir);
    shoot(window, docs + QStringLiteral("/listguard-7-library-of-the-typed-patient.png"));

    QTextStream(stdout) << "losses " << WalkThrough::g_losses << "\n";
    return qMin(WalkThrough::g_losses, 99);
}
