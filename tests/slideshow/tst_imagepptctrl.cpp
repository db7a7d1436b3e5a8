// The slide-show page in the main window: loading a patient's slides, add, delete, save, reorder in both views,
// and the guard while slides load. After every step the controller's list, both views and "ppt.align" agree.
#include "slideshow/widgets/imagepptctrl.h"

#include "common/filesizelimit.h"
#include "common/jobturns.h"
#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "common/waitlimits.h"
#include "patients/patientpackage.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/patientlistbuddy.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "slidefixture.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/widgets/pptfulllabel.h"
#include "slideshow/widgets/pptgridwidget.h"
#include "slideshow/widgets/pptlistwidget.h"
#include "slideshow/widgets/pptnormallabel.h"
#include "slideshow/widgets/slideitemdelegate.h"
#include "slideshow/slideimage.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using SlideFixture::names;

namespace {

// Calls the protected drag handlers of a list (the views' lists override them).
struct DropAccess : QListView
{
    // Naming the handler through DropAccess gets past its protected access, yet the pointer has
    // the type of a QListView member, so it can be applied to a list that is no DropAccess. The
    // call stays virtual and therefore reaches the override of the list passed in.
    static void dragMove(QListView *list, QDragMoveEvent *event) { (list->*(&DropAccess::dragMoveEvent))(event); }
    static void drop(QListView *list, QDropEvent *event) { (list->*(&DropAccess::dropEvent))(event); }
};

// The caption a slide list shows for row.
QString caption(slideListView *list, int row)
{
    // A list with some other delegate gives an empty caption, so the caller's comparison fails
    // with a readable message instead of a null pointer being followed.
    auto *delegate = qobject_cast<slideItemDelegate *>(list->itemDelegate());
    return delegate ? delegate->caption(list->model()->index(row, 0)) : QString();
}

} // namespace

// The tests share one main window. The widget pointers below are found once in initTestCase and
// borrowed from it, while init puts the window, the prompter and the patients folder back to a
// known start. A test sets m_dir to the slides folder it expects on the page, because checkAgree
// reads the list file from there.
class tst_ImagePPTCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sequenceKeepsListViewsAndFileEqual();
    void emptyFolderWritesEmptyList();
    void loadsOncePerPatient();
    void damagedListFallsBackToFolder();
    void addAsksBeforeOverwriting();
    void deleteDuplicateRowKeepsFile();
    void hostileNamesNeverListedNorDeleted();
    void saveReportsRealResult();
    void dropIsNeverAMove();
    void gridDoubleClickOpensNormalView();
    void dropBandRect_data();
    void dropBandRect();
    void clearDuringLoad();
    void patientSwitchDuringLoad();
    void fullScreenOpensOnCurrentSlide();
    void handedOverRecordFileShowsSlides();
    void dragSecondOntoFirstKeepsBoth_data();
    void dragSecondOntoFirstKeepsBoth();
    void renameWhileShownFollowsFolder();
    void mergeWhileShownRereadsSlides();
    void loadedWhileHiddenRereadsAtNextShowing();
    void damagedListKeepsWhatItCan_data();
    void damagedListKeepsWhatItCan();
    void selectedCaptionIsReadable();
    void iconsOfEverySlideReachBothViews_data();
    void iconsOfEverySlideReachBothViews();
    void iconsBeyondTheBudgetAreMadeWhenShown();

private:
    QString makePatient(const QString &name, const QStringList &slides, bool listFile = true);
    void showPage();
    void checkAgree();
    void dropOn(slideListView *list, int from, int to);
    // Reads the list file from disk at each call, so it shows what was really written and not what
    // the page holds in memory.
    QStringList fileNames() const { return names(readPptAlignList(m_dir)); }
    void renameLoaded(const QString &newName);
    QString exportLoaded();
    void importPackage(const QString &package);

    QTemporaryDir m_root;
    // Stands in for the message boxes and file dialogs: tests queue answers and paths before a
    // click, then look at the recorded texts and captions.
    RecordingPrompter m_prompter;
    middleWidgetPatientList *m_list = nullptr;
    middleWidgetFunctions *m_functions = nullptr;
    imagePPTCtrl *m_ctrl = nullptr;
    // The slides folder that checkAgree and fileNames read. It has to be set again when the
    // expected patient changes or the folder moves, otherwise the comparison runs against the old
    // list file.
    QString m_dir;
    // Raised by init and used in folder and package names, so files left by an earlier test cannot
    // collide with those of the next.
    int m_round = 0;
};

// Builds a patient on disk: the record, the slides folder, one picture for each distinct name and,
// unless listFile is false, the list file in the order given. It returns the slides folder and
// leaves m_dir and the window alone, so the caller still has to refresh the patient list before
// the page can show the slides.
QString tst_ImagePPTCtrl::makePatient(const QString &name, const QStringList &slides, bool listFile)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("Dr");
    PatientFixture::storePatient(rec, false);
    const QString ppt = joinPath(getPatientImageAlignDir(name), QStringLiteral("ppt_align"));
    makePath(ppt);
    // Duplicates are dropped for the pictures but kept for the list file: a, b, a writes two
    // pictures and three entries, which deleteDuplicateRowKeepsFile relies on.
    QStringList unique = slides;
    unique.removeDuplicates();
    int hue = 0;
    // The hue moves on by 50 for each picture (50, 100, ... 350, then 400 % 360 = 40), so
    // neighbouring slides differ in content and an icon or file that got swapped shows up in a
    // pixel or byte comparison.
    for (const QString &s : unique)
        SlideFixture::writeSlide(joinPath(ppt, s), 200, 500, QColor::fromHsv((hue += 50) % 360, 200, 220));
    // Without the list file the page meets a folder that was never listed and has to create the
    // file itself.
    if (listFile)
        writePptAlignFile(ppt, SlideFixture::paths(ppt, slides));
    return ppt;
}

// Goes through the real function button, so the page switch and the load run as they do for a
// user. Callers check the slides straight after this returns.
void tst_ImagePPTCtrl::showPage()
{
    m_functions->m_btnFunction[3]->click();
}

// Checks that the controller, both views and the list file on disk name the same slides in the
// same order. Names are compared, not full paths, so tests that care about the folder check it
// themselves. A failing QCOMPARE here marks the test as failed but returns from this helper alone,
// and the calling test runs on.
void tst_ImagePPTCtrl::checkAgree()
{
    const QStringList ctrl = names(m_ctrl->m_slideFiles);
    QCOMPARE(names(m_ctrl->normalView()->slidePaths()), ctrl);
    QCOMPARE(names(m_ctrl->gridView()->slidePaths()), ctrl);
    QCOMPARE(names(m_ctrl->normalViewSlides()), ctrl);
    QCOMPARE(fileNames(), ctrl);
    QCOMPARE(m_ctrl->normalView()->slideCount(), int(m_ctrl->m_slideFiles.size()));
    // With no slides there is no current row to compare, so the tests that empty the page check
    // for index -1 on their own.
    if (!m_ctrl->m_slideFiles.empty()) {
        QVERIFY(m_ctrl->m_currentIndex >= 0 && m_ctrl->m_currentIndex < int(m_ctrl->m_slideFiles.size()));
        QCOMPARE(m_ctrl->normalView()->m_listWidget->currentRow(), m_ctrl->m_currentIndex);
        QCOMPARE(m_ctrl->gridView()->m_listWidget->currentRow(), m_ctrl->m_currentIndex);
    }
}

// Plays a drag of row from onto row to, and treats a negative to as a release in the bottom right
// corner of the viewport, past the items. It drives the list's own handlers and then does what
// Qt's startDrag would do with the result, so a drop wrongly reported as a move loses a slide here
// just as it would under a real mouse.
void tst_ImagePPTCtrl::dropOn(slideListView *list, int from, int to)
{
    // A press on the row makes it current, then the drag starts; it offers a move only (an internal move).
    list->setCurrentRow(from);
    // The aim is put this far below the row's centre because the drop position is counted from the
    // drag distance on: dropBandRect_data expects the grid's first full band to begin at y = d,
    // not at y = 0.
    const int d = QApplication::startDragDistance();
    QPoint pos;
    if (to >= 0)
        pos = list->rowRect(to).center() + QPoint(0, d);
    else
        pos = QPoint(list->viewport()->width() - 3, list->viewport()->height() - 3);
    // The model hands over ownership of the mime data, while the two events merely borrow it. It
    // must therefore outlive both, which the unique_ptr at function scope ensures.
    std::unique_ptr<QMimeData> mime(list->model()->mimeData({list->model()->index(from, 0)}));
    QVERIFY(mime);
    // Delivered to the handlers themselves: QApplication routes drag events to the drag manager's target.
    QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // A drop is preceded by a move, as in a real drag, and the move has to be accepted even where
    // the release will change nothing, such as on the dragged row itself.
    DropAccess::dragMove(list, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    DropAccess::drop(list, &drop);
    // What the drag that started it does with a drop reported as a move (QAbstractItemView::startDrag): it
    // removes the dragged row from the list's model.
    if (drop.isAccepted() && drop.dropAction() == Qt::MoveAction)
        list->model()->removeRows(list->currentIndex().row(), 1);
}

// Renames the loaded patient through the information dialog. It takes row 0 of the patient list,
// so the loaded patient has to be the first row when this is called.
void tst_ImagePPTCtrl::renameLoaded(const QString &newName)
{
    // As the row's edit button does: the information dialog renames the folder, the list updates the patient.
    bool filled = false;
    // The timer is set before the click because the click does not return until the modal dialog
    // closes. The callback then runs inside the dialog's own event loop, where the dialog is the
    // active modal widget.
    QTimer::singleShot(0, this, [&filled, newName] {
        auto *dlg = qobject_cast<CPatientInfoDlg *>(QApplication::activeModalWidget());
        // A failure in here leaves the callback alone, not renameLoaded. The filled flag carries
        // the outcome outside, where it also catches the case that the dialog never opened.
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("m_editPatientName"))->setText(newName);
        dlg->OnBnClickedPatientOk();
        filled = true;
    });
    PatientListBuddy *buddy = m_list->rowWidget(0);
    QVERIFY(buddy);
    buddy->m_btnEdit->click();
    QVERIFY(filled);
    QCOMPARE(g_mainWindow->m_loadedPatient.patientName(), newName);
}

// Exports the loaded patient directly in the test's thread and returns the package's path, or an
// empty string when the exporter did not report it as written. The staging folder is temporary and
// goes when the function returns.
QString tst_ImagePPTCtrl::exportLoaded()
{
    const QString package = m_root.filePath(QStringLiteral("p%1.vxpk").arg(m_round));
    QTemporaryDir staging;
    const PackageExportResult result = PatientPackageExporter(package, {g_mainWindow->m_loadedPatient.record()},
                                                              g_app->patientsDir(),
                                                              staging.filePath(QStringLiteral("s"))).run(laneContext());
    return result.outcome == PackageExportResult::Outcome::Written ? package : QString();
}

// Imports a package through the list's import button. The path is queued first, as the prompter's
// reply to the file dialog that the click opens.
void tst_ImagePPTCtrl::importPackage(const QString &package)
{
    // The account name is kept and put back after the click, so the borrowed user does not leak
    // into later steps or tests.
    const QString signedIn = g_app->m_settings.usrName;
    g_app->m_settings.usrName = QStringLiteral("tester");   // the package is unpacked in the user's folder
    m_prompter.paths.push_back(package);
    m_list->m_btnImport->click();
    g_app->m_settings.usrName = signedIn;
}

// Runs once, before the first test. The file key is set ahead of the window and of the files the
// tests write. Waiting for the window to be exposed matters for the tests that look at visible
// widgets and grab pixels.
void tst_ImagePPTCtrl::initTestCase()
{
    QVERIFY(m_root.isValid());
    PatientFixture::setFileKey(0x41);
    MainWindow *window = PatientFixture::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_list = window->m_middleWidget.m_patientList;
    m_functions = window->m_middleWidget.m_functions;
    m_ctrl = m_functions->m_pageImagePPT->m_pptCtrl;
}

// Runs before each test, also after one that failed halfway, so it assumes nothing about the page,
// the list or the queued answers left behind.
void tst_ImagePPTCtrl::init()
{
    // The raised round number gives every test a patients folder of its own, so patients of the
    // same name, such as the two called M, do not meet.
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    // Each test shows the slide page itself, as the first visit after another page.
    m_functions->m_btnFunction[0]->click();
    m_list->clearPatientList();
    // The page has to forget its folder as well as the list its patients. Otherwise the next
    // showing could take the slides for loaded, which loadsOncePerPatient shows it does for an
    // unchanged patient.
    m_ctrl->clearPPT();
    m_prompter.clear();
    // Leftover answers and paths are dropped explicitly, so an unused No or file choice cannot be
    // consumed by the next test's first question.
    m_prompter.answers.clear();
    m_prompter.paths.clear();
    // A question without a scripted answer gets Yes, which is why most deletes below need no
    // preparation.
    m_prompter.defaultAnswer = true;
}

// Puts back the global settings that single tests change, the pool's thread count and the model's
// icon budget. Doing it here instead of at the end of those tests means it also happens when a
// check fails and the test returns early.
void tst_ImagePPTCtrl::cleanup()
{
    PixelPool::setThreadCount(0);
    m_ctrl->slideModel()->setIconBudget(slideListModel::kIconBudget);
    // topLevelWidgets returns a list of its own, so deleting a widget inside the loop does not
    // disturb the iteration.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A viewer left open by a failed full-screen test would break emptyFolderWritesEmptyList,
        // which requires that no such window exists.
        if (qobject_cast<pptFullLabel *>(w))
            delete w;
    }
}

// One long run of edits on the same page. Each block starts from the order the one before it left,
// so a changed step shifts the row numbers and the expected lists of all that follow.
void tst_ImagePPTCtrl::sequenceKeepsListViewsAndFileEqual()
{
    m_dir = makePatient(QStringLiteral("P"), {"2020-01-01_head.jpg", "2020-01-01_tooth.jpg", "2020-02-02_head.jpg"});
    m_list->refreshSearch();
    showPage();
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QCOMPARE(m_ctrl->m_currentIndex, 0);
    QCOMPARE(m_ctrl->m_stackedWidget.currentIndex(), 0);
    QCOMPARE(m_ctrl->normalView()->m_bigLabel->m_imagePath, joinPath(m_dir, QStringLiteral("2020-01-01_head.jpg")));
    // The two views caption the same slide differently: the grid leaves the extension off and the
    // normal view keeps it.
    QCOMPARE(caption(m_ctrl->gridView()->m_listWidget, 0), QStringLiteral("2020-01-01_head"));
    QCOMPARE(caption(m_ctrl->normalView()->m_listWidget, 0), QStringLiteral("2020-01-01_head.jpg"));
    checkAgree();

    // Add two from another folder: both go to the top, the later one first, copied into the slides folder.
    const QString other = m_root.filePath(QStringLiteral("other%1").arg(m_round));
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("x.jpg")), 300, 200, Qt::yellow));
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("y.png")), 300, 200, Qt::cyan));
    // One queued entry answers one file dialog. Several chosen files are joined by a newline, so
    // this is a single dialog with two pictures, not two dialogs.
    m_prompter.paths.push_back(joinPath(other, QStringLiteral("x.jpg")) + QLatin1Char('\n')
                               + joinPath(other, QStringLiteral("y.png")));
    m_ctrl->m_btnAddPicture->click();
    QCOMPARE(names(m_ctrl->m_slideFiles),
             (QStringList {"y.png", "x.jpg", "2020-01-01_head.jpg", "2020-01-01_tooth.jpg", "2020-02-02_head.jpg"}));
    // The full path is compared here because names alone would not tell the copy in the slides
    // folder from the source picture.
    QCOMPARE(m_ctrl->m_slideFiles.front(), joinPath(m_dir, QStringLiteral("y.png")));
    QVERIFY(QFileInfo(joinPath(m_dir, QStringLiteral("x.jpg"))).isFile());
    QVERIFY(m_prompter.boxes.empty());
    checkAgree();

    // Delete the selected row of the grid view.
    m_ctrl->m_btnGrid->click();
    QCOMPARE(m_ctrl->m_stackedWidget.currentIndex(), 1);
    // The two added pictures pushed 2020-01-01_head.jpg from row 0 to row 2, so this is the slide
    // that must go.
    m_ctrl->gridView()->m_listWidget->setCurrentRow(2);
    m_ctrl->gridView()->clickedImageItem(m_ctrl->gridView()->m_listWidget->currentIndex());
    m_ctrl->m_btnDeletePicture->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("确定要删除该图片?")});
    QVERIFY(!pathExists(joinPath(m_dir, QStringLiteral("2020-01-01_head.jpg"))));
    QCOMPARE(names(m_ctrl->m_slideFiles),
             (QStringList {"y.png", "x.jpg", "2020-01-01_tooth.jpg", "2020-02-02_head.jpg"}));
    // The index stays at 2 after the delete and now names 2020-01-01_tooth.jpg, the slide that
    // moved up into the gap.
    QCOMPARE(m_ctrl->m_currentIndex, 2);
    checkAgree();

    // Move in the normal view: row 0 onto row 2.
    m_ctrl->m_btnNormal->click();
    // The moved slide takes the target's row number: y.png leaves row 0, the others move up, and
    // it is put in at row 2, after 2020-01-01_tooth.jpg. The current index follows it from 0 to 2.
    dropOn(m_ctrl->normalView()->m_listWidget, 0, 2);
    QCOMPARE(names(m_ctrl->m_slideFiles),
             (QStringList {"x.jpg", "2020-01-01_tooth.jpg", "y.png", "2020-02-02_head.jpg"}));
    QCOMPARE(m_ctrl->m_currentIndex, 2);
    checkAgree();

    // Move in the grid: row 1 released past the last icon goes to the end.
    m_ctrl->m_btnGrid->click();
    // Row 1 is 2020-01-01_tooth.jpg at this point. Going to the end makes it row 3 of the four
    // slides, and it stays the current one.
    dropOn(m_ctrl->gridView()->m_listWidget, 1, -1);
    QCOMPARE(names(m_ctrl->m_slideFiles),
             (QStringList {"x.jpg", "y.png", "2020-02-02_head.jpg", "2020-01-01_tooth.jpg"}));
    QCOMPARE(m_ctrl->m_currentIndex, 3);
    checkAgree();

    // Onto itself, and in the normal view below the last row: nothing changes.
    dropOn(m_ctrl->gridView()->m_listWidget, 2, 2);
    m_ctrl->m_btnNormal->click();
    // The views differ on this release point: in the grid the corner past the last icon meant the
    // end of the list, while here the same corner leaves the order as it is.
    dropOn(m_ctrl->normalView()->m_listWidget, 1, -1);
    QCOMPARE(names(m_ctrl->m_slideFiles),
             (QStringList {"x.jpg", "y.png", "2020-02-02_head.jpg", "2020-01-01_tooth.jpg"}));
    checkAgree();

    // Delete down to nothing: views empty, index -1, the file lists nothing.
    m_prompter.clear();
    // The unscripted questions are answered Yes, so every pass takes one slide away and the loop
    // comes to its end. Agreement is checked after each pass, including the last one with nothing
    // left.
    while (!m_ctrl->m_slideFiles.empty()) {
        m_ctrl->normalView()->m_listWidget->setCurrentRow(0);
        m_ctrl->m_btnDeletePicture->click();
        checkAgree();
    }
    QCOMPARE(m_ctrl->m_currentIndex, -1);
    QVERIFY(m_ctrl->normalView()->m_bigLabel->m_imagePath.isEmpty());
    // The pictures must be gone from the folder too, not just from the list, or a later listing by
    // folder would bring them back.
    QVERIFY(listSlidePictures(m_dir).empty());
}

// A patient whose slides folder has neither pictures nor a list file. Showing the page must write
// a valid list with no entries, and the full-screen button must open nothing.
void tst_ImagePPTCtrl::emptyFolderWritesEmptyList()
{
    m_dir = makePatient(QStringLiteral("E"), {}, false);
    m_list->refreshSearch();
    m_ctrl->m_currentIndex = -1;
    showPage();
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QVERIFY(pathExists(pptAlignFilePath(m_dir)));
    QJsonObject root;
    // Decoding the file separates a properly written empty list from a file that merely exists.
    QVERIFY(decodePptAlignFile(m_dir, root));
    QCOMPARE(root.value(QStringLiteral("img_list")).toArray().size(), 0);
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(m_ctrl->m_currentIndex, -1);
    checkAgree();
    m_ctrl->m_btnFullScreen->click();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<pptFullLabel *>(w));
}

// Showing the page again for the same patient keeps its state, while clearPPT makes the next
// showing load from scratch.
void tst_ImagePPTCtrl::loadsOncePerPatient()
{
    m_dir = makePatient(QStringLiteral("O"), {"a.jpg", "b.jpg"});
    m_list->refreshSearch();
    showPage();
    // Row 1 is chosen because a load starts at index 0: if the second showing did reload, the
    // current slide would jump back and the check on index 1 would fail.
    m_ctrl->normalView()->m_listWidget->setCurrentRow(1);
    m_ctrl->normalView()->clickedImageItem(m_ctrl->normalView()->m_listWidget->currentIndex());
    // The spy starts after the first load, so it counts only resets caused by showing the page a
    // second time.
    QSignalSpy reset(m_ctrl->slideModel(), &QAbstractItemModel::modelReset);
    showPage();
    QCOMPARE(reset.count(), 0);   // not reloaded
    QCOMPARE(m_ctrl->m_currentIndex, 1);
    QCOMPARE(m_ctrl->normalView()->m_bigLabel->m_imagePath, joinPath(m_dir, QStringLiteral("b.jpg")));
    m_ctrl->clearPPT();
    QVERIFY(m_ctrl->m_pptDir.isEmpty());
    QCOMPARE(m_ctrl->normalView()->slideCount(), 0);
    showPage();
    QCOMPARE(m_ctrl->m_currentIndex, 0);
    checkAgree();
}

void tst_ImagePPTCtrl::damagedListFallsBackToFolder()
{
    // The stored order is b, a and the folder's order by name is a, b, so the result tells whether
    // the list or the folder was used.
    m_dir = makePatient(QStringLiteral("D"), {"b.jpg", "a.jpg"});
    const QByteArray damaged(32, '\x33');
    QVERIFY(writeFileBytes(pptAlignFilePath(m_dir), damaged));
    m_list->refreshSearch();
    showPage();
    // The folder's pictures by name; the damaged file is not overwritten by the listing.
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg"}));
    QCOMPARE(names(m_ctrl->gridView()->slidePaths()), (QStringList {"a.jpg", "b.jpg"}));
    // The bytes are read back to prove that a mere showing did not replace the damaged file; the
    // rewrite is left to the user's save.
    QByteArray now;
    QVERIFY(readFileBytes(pptAlignFilePath(m_dir), now));
    QCOMPARE(now, damaged);
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    QVERIFY(m_prompter.texts().at(0).startsWith(QStringLiteral("幻灯列表文件已损坏")));
    // A save writes it afresh.
    m_prompter.clear();
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    checkAgree();
}

// Walks through the outcomes of adding a picture: refused, overwritten, already in the folder,
// missing and not writable. What is listed must match what was really copied in each case.
void tst_ImagePPTCtrl::addAsksBeforeOverwriting()
{
    m_dir = makePatient(QStringLiteral("A"), {"a.jpg", "b.jpg"});
    // A picture of the folder that is no slide (a drawing copy).
    QVERIFY(SlideFixture::writeSlide(joinPath(m_dir, QStringLiteral("a_edit.jpg")), 50, 50, Qt::magenta));
    m_list->refreshSearch();
    showPage();
    const QString other = m_root.filePath(QStringLiteral("add%1").arg(m_round));
    // Same names as in the slides folder but other sizes and colours, so the byte comparisons
    // below can tell an overwritten file from an untouched one.
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("b.jpg")), 40, 40, Qt::green));
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("a_edit.jpg")), 40, 40, Qt::green));
    QByteArray oldB, oldEdit;
    QVERIFY(readFileBytes(joinPath(m_dir, QStringLiteral("b.jpg")), oldB));
    QVERIFY(readFileBytes(joinPath(m_dir, QStringLiteral("a_edit.jpg")), oldEdit));

    // Both answered No: nothing copied, nothing listed.
    m_prompter.answers = {false, false};
    m_prompter.paths.push_back(joinPath(other, QStringLiteral("b.jpg")) + QLatin1Char('\n')
                               + joinPath(other, QStringLiteral("a_edit.jpg")));
    m_ctrl->m_btnAddPicture->click();
    // One question per picture, in the order chosen, and it names the picked file and not the one
    // about to be overwritten.
    QCOMPARE(m_prompter.texts(),
             (QStringList {QStringLiteral("文件 %1 已经存在，是否覆盖？").arg(joinPath(other, QStringLiteral("b.jpg"))),
                           QStringLiteral("文件 %1 已经存在，是否覆盖？").arg(joinPath(other, QStringLiteral("a_edit.jpg")))}));
    QByteArray now;
    QVERIFY(readFileBytes(joinPath(m_dir, QStringLiteral("b.jpg")), now));
    QCOMPARE(now, oldB);
    QVERIFY(readFileBytes(joinPath(m_dir, QStringLiteral("a_edit.jpg")), now));
    QCOMPARE(now, oldEdit);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg"}));
    checkAgree();

    // Both Yes: the slide is replaced in place, the other picture is copied and listed first.
    m_prompter.clear();
    m_prompter.answers = {true, true};
    m_prompter.paths.push_back(joinPath(other, QStringLiteral("b.jpg")) + QLatin1Char('\n')
                               + joinPath(other, QStringLiteral("a_edit.jpg")));
    m_ctrl->m_btnAddPicture->click();
    QCOMPARE(m_prompter.boxes.size(), size_t(2));
    QVERIFY(readFileBytes(joinPath(m_dir, QStringLiteral("b.jpg")), now));
    QVERIFY(now != oldB);
    // b.jpg was a slide already and keeps its row although its content changed. a_edit.jpg was no
    // slide, so it is listed as new, at the top.
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a_edit.jpg", "a.jpg", "b.jpg"}));
    checkAgree();

    // A picture already in the slides folder that is no slide is added without a question or a copy.
    QVERIFY(SlideFixture::writeSlide(joinPath(m_dir, QStringLiteral("c.jpg")), 40, 40, Qt::gray));
    m_prompter.clear();
    // Source and target are the same file here, so asking about overwriting or copying it onto
    // itself would make no sense.
    m_prompter.paths.push_back(joinPath(m_dir, QStringLiteral("c.jpg")));
    m_ctrl->m_btnAddPicture->click();
    QVERIFY(m_prompter.boxes.empty());
    QCOMPARE(names(m_ctrl->m_slideFiles).first(), QStringLiteral("c.jpg"));
    checkAgree();

    // Pictures that cannot be copied are reported in one notice and not listed.
    m_prompter.clear();
    const QString missing = joinPath(other, QStringLiteral("missing.jpg"));
    const QString gone = joinPath(other, QStringLiteral("gone.jpg"));
    m_prompter.paths.push_back(missing + QLatin1Char('\n') + gone);
    m_ctrl->m_btnAddPicture->click();
    // Two failures with the same cause share one box: the names are joined by a comma and the
    // cause is given once, after the last name.
    QCOMPARE(m_prompter.texts(),
             QStringList {QStringLiteral("图片 %1 复制失败!")
                              .arg(missing + QStringLiteral(", ") + gone + QStringLiteral(" (the file is missing)"))});
    // The four slides are c.jpg, a_edit.jpg, a.jpg and b.jpg, so neither missing picture was
    // listed.
    QCOMPARE(m_ctrl->m_slideFiles.size(), size_t(4));
    checkAgree();

    // A copy the disk refuses says the system's cause; nothing half-written is left or listed.
    const QString large = joinPath(other, QStringLiteral("large.jpg"));
    QVERIFY(SlideFixture::writeSlide(large, 600, 800, Qt::darkCyan));
    // Makes sure the limit of 4096 bytes below really stops the copy; a smaller picture would pass
    // through and the test would prove nothing.
    QVERIFY(QFileInfo(large).size() > 4096);
    m_prompter.clear();
    m_prompter.paths.push_back(large);
    {
        // The limit object lives in a block of its own around the click, so the checks that follow
        // run after it is gone.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        m_ctrl->m_btnAddPicture->click();
    }
    QCOMPARE(m_prompter.texts().size(), 1);
    const QString text = m_prompter.boxes.front().text;
    // The exact cause depends on the system, so only the form is checked: a cause in brackets that
    // is neither empty nor one of the generic phrases.
    QVERIFY2(text.startsWith(QStringLiteral("图片 ") + large + QStringLiteral(" (")) && !text.contains("()")
                 && !text.contains("could not be made") && !text.contains("Unknown error"),
             qPrintable(text));
    QVERIFY(!pathExists(joinPath(m_dir, QStringLiteral("large.jpg"))));
    QCOMPARE(m_ctrl->m_slideFiles.size(), size_t(4));
    checkAgree();
}

// A slide listed twice shares one picture file. The file may be deleted only with the last row
// that names it, and a No must leave both the list and the file alone.
void tst_ImagePPTCtrl::deleteDuplicateRowKeepsFile()
{
    m_dir = makePatient(QStringLiteral("Dup"), {"a.jpg", "b.jpg", "a.jpg"});
    m_list->refreshSearch();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg", "a.jpg"}));
    // The second "a.jpg" row goes from every list; another row still names the file, so it stays.
    m_ctrl->normalView()->m_listWidget->setCurrentRow(2);
    m_ctrl->m_btnDeletePicture->click();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg"}));
    QVERIFY(pathExists(joinPath(m_dir, QStringLiteral("a.jpg"))));
    // The removed row was the last, so the index steps back from 2 to 1 instead of pointing past
    // the end.
    QCOMPARE(m_ctrl->m_currentIndex, 1);
    checkAgree();
    // Answered No: nothing happens.
    m_prompter.answers = {false};
    m_ctrl->normalView()->m_listWidget->setCurrentRow(0);
    m_ctrl->m_btnDeletePicture->click();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg"}));
    // The last row naming it: the file goes too.
    m_ctrl->normalView()->m_listWidget->setCurrentRow(0);
    // The single scripted No was used up by the question before, so this one gets the default Yes.
    m_ctrl->m_btnDeletePicture->click();
    QVERIFY(!pathExists(joinPath(m_dir, QStringLiteral("a.jpg"))));
    QCOMPARE(m_ctrl->m_currentIndex, 0);
    checkAgree();
}

// The list file is data from disk, so a name in it must not lead the page, or a delete on the
// page, to a file outside the slides folder. Tried here are a relative path that climbs out, a
// link inside the folder and an absolute path.
void tst_ImagePPTCtrl::hostileNamesNeverListedNorDeleted()
{
    m_dir = makePatient(QStringLiteral("H"), {"a.jpg"});
    const QString outside = joinPath(getPatientDir(QStringLiteral("H")), QStringLiteral("H.jpg"));
    QVERIFY(SlideFixture::writeSlide(outside, 20, 20, Qt::red));
    QVERIFY(QFile::link(outside, joinPath(m_dir, QStringLiteral("link.jpg"))));
    QJsonArray list;
    for (const char *n : {"../../H.jpg", "a.jpg", "link.jpg"})
        list.append(QJsonObject {{QStringLiteral("file_name"), QLatin1String(n)}});
    list.append(QJsonObject {{QStringLiteral("file_name"), outside}});
    // The JSON is written directly and not through writePptAlignFile, so the odd names reach the
    // file exactly as given.
    QVERIFY(writeEncryptedJson(pptAlignFilePath(m_dir),
                               QJsonDocument(QJsonObject {{QStringLiteral("img_list"), list}}), true));
    m_list->refreshSearch();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), QStringList {"a.jpg"});
    // A row naming a file outside the folder (as a hostile list could) is removed, its file is not.
    m_ctrl->slideModel()->insertSlide(1, outside);
    m_ctrl->normalView()->m_listWidget->setCurrentRow(1);
    m_ctrl->m_btnDeletePicture->click();
    QVERIFY(QFileInfo(outside).isFile());
    checkAgree();
}

// The save message has to follow the real result of the write, for the button as well as for the
// save that a reorder does by itself.
void tst_ImagePPTCtrl::saveReportsRealResult()
{
    m_dir = makePatient(QStringLiteral("S"), {"b.jpg", "a.jpg"});
    m_list->refreshSearch();
    showPage();
    QVERIFY(QFile::remove(pptAlignFilePath(m_dir)));
    QVERIFY(QDir().mkpath(pptAlignFilePath(m_dir)));   // the write cannot replace a folder
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存失败!")});
    // A reorder that cannot be written says so too.
    dropOn(m_ctrl->normalView()->m_listWidget, 0, 1);
    QCOMPARE(m_prompter.texts(), (QStringList {QStringLiteral("保存失败!"), QStringLiteral("保存失败!")}));
    // With the folder out of the way the next save can write. It stores a, b, so the reorder whose
    // own save failed was kept on the page and not undone.
    QVERIFY(QDir(pptAlignFilePath(m_dir)).removeRecursively());
    m_prompter.clear();
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    QCOMPARE(fileNames(), (QStringList {"a.jpg", "b.jpg"}));
    // No current patient: nothing happens, nothing is shown.
    m_list->clearPatientList();
    m_prompter.clear();
    m_ctrl->m_btnSavePPT->click();
    m_ctrl->m_btnAddPicture->click();
    // Without a patient neither button may raise a box, and the empty captions show that the add
    // button opened no file dialog either.
    QVERIFY(m_prompter.boxes.empty());
    QVERIFY(m_prompter.captions.isEmpty());
}

// The first half drops rows onto themselves, the second moves a slide of a newly chosen patient.
// The first patient's list file is compared byte for byte, since a page still holding the old
// folder would write to it.
void tst_ImagePPTCtrl::dropIsNeverAMove()
{
    // Covered inside dropOn for every drop; here a drop onto the row itself and one without a patient.
    m_dir = makePatient(QStringLiteral("M"), {"a.jpg", "b.jpg", "c.jpg"});
    m_list->refreshSearch();
    showPage();
    dropOn(m_ctrl->normalView()->m_listWidget, 1, 1);
    dropOn(m_ctrl->gridView()->m_listWidget, 0, 0);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg", "c.jpg"}));
    checkAgree();
    // Another patient chosen in the list (which shows its information page), then the slide page: a move writes
    // that patient's list, nobody else's.
    const QString first = m_dir;
    QByteArray before;
    QVERIFY(readFileBytes(pptAlignFilePath(first), before));
    m_dir = makePatient(QStringLiteral("N"), {"y.jpg", "z.jpg"});
    m_list->refreshSearch();
    // The newest patient comes first in the list, so N, made after M, is row 0.
    m_list->selectRow(0);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("N"));
    showPage();
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"y.jpg", "z.jpg"}));
    dropOn(m_ctrl->gridView()->m_listWidget, 0, -1);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"z.jpg", "y.jpg"}));
    checkAgree();
    QByteArray after;
    QVERIFY(readFileBytes(pptAlignFilePath(first), after));
    QCOMPARE(after, before);
}

// A double click in the grid opens that slide large. The view, the two toggle buttons and the
// current index have to change together, or the buttons would show a view that is not there.
void tst_ImagePPTCtrl::gridDoubleClickOpensNormalView()
{
    m_dir = makePatient(QStringLiteral("G"), {"a.jpg", "b.jpg", "c.jpg"});
    m_list->refreshSearch();
    showPage();
    m_ctrl->m_btnGrid->click();
    QVERIFY(m_ctrl->m_btnGrid->isChecked());
    m_ctrl->gridView()->m_listWidget->setCurrentRow(2);
    m_ctrl->gridView()->DBclickedImageItem(m_ctrl->gridView()->m_listWidget->currentIndex());
    QCOMPARE(m_ctrl->m_stackedWidget.currentIndex(), 0);
    QVERIFY(m_ctrl->m_btnNormal->isChecked());
    QVERIFY(!m_ctrl->m_btnGrid->isChecked());
    QCOMPARE(m_ctrl->m_currentIndex, 2);
    QCOMPARE(m_ctrl->normalView()->m_bigLabel->m_imagePath, joinPath(m_dir, QStringLiteral("c.jpg")));
    checkAgree();
}

// The corners of a QRect built from two points are inclusive, so 0 to 39 is half a band of 40
// pixels and 0 to 79 a full one of 80. One pixel above y = d gives the half band at the top, y = d
// the first full band, and y = d + 85 the second, 80 to 159.
void tst_ImagePPTCtrl::dropBandRect_data()
{
    const int d = QApplication::startDragDistance();
    QTest::addColumn<int>("y");
    QTest::addColumn<QRect>("band");
    QTest::newRow("top") << d - 1 << QRect(QPoint(0, 0), QPoint(-1, 39));
    QTest::newRow("d + 85") << d + 85 << QRect(QPoint(0, 80), QPoint(-1, 159));
    QTest::newRow("d") << d << QRect(QPoint(0, 0), QPoint(-1, 79));
}

void tst_ImagePPTCtrl::dropBandRect()
{
    QFETCH(int, y);
    QFETCH(QRect, band);
    pptGridWidget *grid = m_ctrl->gridView()->m_listWidget;
    // The right edge depends on the grid's width at run time, so the data rows carry -1 and the
    // real value is filled in here.
    band.setRight(grid->width() - 1);
    QCOMPARE(grid->dropBandRect(QPoint(10, y)), band);
}

// Clearing the page while its slides are still loading must end the load cleanly: no slides, no
// folder, no progress dialog and no busy mark left, and a later visit loads as usual.
void tst_ImagePPTCtrl::clearDuringLoad()
{
    m_dir = makePatient(QStringLiteral("C"), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    m_list->refreshSearch();
    bool ran = false;
    bool sawDialog = false;
    // A posted call runs at the first progress step, inside the load's event processing.
    QMetaObject::invokeMethod(this, [&] {
        ran = true;
        // Taken in the middle of the load, this shows that the progress dialog, the loading flag
        // and the window's busy guard are all up at the same time. If the guard were missing,
        // other actions could start between two progress steps.
        sawDialog = m_ctrl->m_progressDlg != nullptr && m_ctrl->isLoading() && g_app->isBusy();
        m_ctrl->clearPPT();
    }, Qt::QueuedConnection);
    showPage();
    // Without this check the test could pass with the clear never having run during the load.
    QVERIFY(ran);
    QVERIFY(sawDialog);
    QVERIFY(!m_ctrl->isLoading());
    QVERIFY(m_ctrl->m_progressDlg == nullptr);
    QVERIFY(m_ctrl->m_pptDir.isEmpty());
    QCOMPARE(m_ctrl->normalView()->slideCount(), 0);
    QCOMPARE(m_ctrl->gridView()->m_listWidget->count(), 0);
    QVERIFY(m_ctrl->m_slideFiles.empty());
    QVERIFY(!g_app->isBusy());
    // The next visit loads.
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    checkAgree();
}

// A switch to another patient arrives while the first one's slides load. The page must end up with
// the second patient's slides, and the first one's list file must not be written with them.
void tst_ImagePPTCtrl::patientSwitchDuringLoad()
{
    const QString first = makePatient(QStringLiteral("First"), {"a.jpg", "b.jpg", "c.jpg"});
    m_dir = makePatient(QStringLiteral("Second"), {"x.jpg", "y.jpg"});
    m_list->refreshSearch();
    // Rows: newest first, so row 1 is "First".
    m_list->selectRow(1);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("First"));
    QByteArray firstBytes;
    // Kept from before the load, so the comparison at the end covers everything the interrupted
    // showing and the switch may have written.
    QVERIFY(readFileBytes(pptAlignFilePath(first), firstBytes));
    QMetaObject::invokeMethod(this, [&] {
        // As a hand-off does: another patient, then the slide page again.
        m_list->selectRow(0);
        showPage();
    }, Qt::QueuedConnection);

    showPage();
    // The load holds the window's busy guard: the switch waits until it is over, then the page is shown again.
    QTRY_COMPARE_WITH_TIMEOUT(m_list->currentPatientName(), QStringLiteral("Second"), kWaitMs);
    showPage();
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"x.jpg", "y.jpg"}));
    checkAgree();
    QByteArray now;
    QVERIFY(readFileBytes(pptAlignFilePath(first), now));
    QCOMPARE(now, firstBytes);
}

void tst_ImagePPTCtrl::fullScreenOpensOnCurrentSlide()
{
    m_dir = makePatient(QStringLiteral("F"), {"a.jpg", "b.jpg", "c.jpg"});
    m_list->refreshSearch();
    showPage();
    // The first slide is moved to the end, giving b, c, a with a.jpg current at index 2. The
    // viewer must take over both the new order and the index; opening at 0 or in the stored order
    // would fail below.
    dropOn(m_ctrl->normalView()->m_listWidget, 0, 2);
    m_ctrl->m_btnFullScreen->click();
    pptFullLabel *viewer = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *v = qobject_cast<pptFullLabel *>(w))
            viewer = v;
    }
    QVERIFY(viewer);
    QCOMPARE(viewer->m_currentIndex, 2);
    QCOMPARE(fileNameOf(viewer->m_currentImagePath), QStringLiteral("a.jpg"));
    QCOMPARE(viewer->m_slides.size(), size_t(3));
    QCOMPARE(fileNameOf(viewer->m_slides[0].imagePath), QStringLiteral("b.jpg"));
    QVERIFY(viewer->isFullScreen());
    // The guarded pointer turns null when the viewer is destroyed. That need not have happened
    // when the click returns, so the test waits for it.
    QPointer<pptFullLabel> alive(viewer);
    viewer->m_btnClose->click();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kWaitMs);
}

// Opening a patient by the path of a record file must make that patient current and bring up the
// slide page by itself, without showPage being called.
void tst_ImagePPTCtrl::handedOverRecordFileShowsSlides()
{
    makePatient(QStringLiteral("Other"), {"o.jpg"});
    m_dir = makePatient(QStringLiteral("Handed"), {"h1.jpg", "h2.jpg"});
    const QString record = joinPath(getPatientDir(QStringLiteral("Handed")), QStringLiteral("Handed.vxpf"));
    // The content is just a word, so the request has to find the patient by the path and not by
    // reading a record out of this file.
    QVERIFY(writeFileBytes(record, QByteArray("record")));
    m_list->refreshSearch();
    m_list->selectRow(1);   // "Other" is loaded
    g_mainWindow->requestLoadPatientUrt(record);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("Handed"));
    QCOMPARE(m_functions->m_stackedWidget->currentWidget(), static_cast<QWidget *>(m_functions->m_pageImagePPT));
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"h1.jpg", "h2.jpg"}));
    checkAgree();
}

void tst_ImagePPTCtrl::dragSecondOntoFirstKeepsBoth_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("normal view") << 0;
    QTest::newRow("grid view") << 1;
}

// Dragging the second of two slides onto the first must keep both, in either view, through the
// drop, a save and a fresh load.
void tst_ImagePPTCtrl::dragSecondOntoFirstKeepsBoth()
{
    QFETCH(int, view);
    m_dir = makePatient(QStringLiteral("Two"), {"a.jpg", "b.jpg"});
    m_list->refreshSearch();
    showPage();
    if (view == 1)
        m_ctrl->m_btnGrid->click();
    slideListView *list = view == 0 ? static_cast<slideListView *>(m_ctrl->normalView()->m_listWidget)
                                    : static_cast<slideListView *>(m_ctrl->gridView()->m_listWidget);
    // After the drop b.jpg is row 0 and current. Were the drop reported as a move, dropOn would go
    // on to remove the current row and b.jpg would vanish, leaving one slide.
    dropOn(list, 1, 0);
    // The drop itself rewrites the list; both views show both slides in the new order.
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"b.jpg", "a.jpg"}));
    QCOMPARE(m_ctrl->m_currentIndex, 0);
    checkAgree();
    // A view cannot drop a slide from the list by itself.
    QVERIFY(!list->model()->removeRows(0, 1));
    QCOMPARE(list->count(), 2);
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    QCOMPARE(fileNames(), (QStringList {"b.jpg", "a.jpg"}));
    // Read again, the page shows both.
    m_ctrl->clearPPT();
    showPage();
    QCOMPARE(names(m_ctrl->normalView()->slidePaths()), (QStringList {"b.jpg", "a.jpg"}));
    checkAgree();
}

// Renaming the patient moves the slides folder while the page shows it. The page has to switch its
// paths to the new folder and keep its slides, current slide and view; later saves, adds and
// deletes must not use the old path.
void tst_ImagePPTCtrl::renameWhileShownFollowsFolder()
{
    m_dir = makePatient(QStringLiteral("Li"), {"a.jpg", "b.jpg", "c.jpg"});
    m_list->refreshSearch();
    showPage();
    m_ctrl->normalView()->m_listWidget->setCurrentRow(1);
    m_ctrl->normalView()->clickedImageItem(m_ctrl->normalView()->m_listWidget->currentIndex());
    m_ctrl->m_btnGrid->click();
    // Set up after the first load, so a count of zero means the rename itself caused no reload.
    QSignalSpy reset(m_ctrl->slideModel(), &QAbstractItemModel::modelReset);

    renameLoaded(QStringLiteral("Li Ming"));
    const QString moved = joinPath(getPatientImageAlignDir(QStringLiteral("Li Ming")), QStringLiteral("ppt_align"));
    QVERIFY(QFileInfo(moved).isDir());
    // The page shows what it showed, from the new folder, without reading it again.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_ctrl->m_pptDir, moved);
    // Full paths are compared, because the names are the same before and after the move and would
    // hide a path that still points to the old folder.
    QCOMPARE(m_ctrl->m_slideFiles, SlideFixture::paths(moved, {"a.jpg", "b.jpg", "c.jpg"}));
    QCOMPARE(m_ctrl->m_currentIndex, 1);
    QCOMPARE(m_ctrl->m_stackedWidget.currentIndex(), 1);
    QCOMPARE(m_ctrl->normalView()->m_bigLabel->m_imagePath, joinPath(moved, QStringLiteral("b.jpg")));
    // From here on checkAgree has to read the list file in the new folder.
    m_dir = moved;
    checkAgree();

    // Save, add and delete work on the new folder.
    m_prompter.clear();
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    const QString other = m_root.filePath(QStringLiteral("add%1").arg(m_round));
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("x.jpg")), 60, 40, Qt::yellow));
    m_prompter.clear();
    m_prompter.paths.push_back(joinPath(other, QStringLiteral("x.jpg")));
    m_ctrl->m_btnAddPicture->click();
    QCOMPARE(m_prompter.captions, QStringList {QStringLiteral("导入图片")});
    QVERIFY(QFileInfo(joinPath(moved, QStringLiteral("x.jpg"))).isFile());
    QCOMPARE(fileNames(), (QStringList {"x.jpg", "a.jpg", "b.jpg", "c.jpg"}));
    checkAgree();
    // x.jpg was added at the top, so b.jpg has moved from row 1 to row 2.
    m_ctrl->gridView()->m_listWidget->setCurrentRow(2);
    m_ctrl->gridView()->clickedImageItem(m_ctrl->gridView()->m_listWidget->currentIndex());
    m_ctrl->m_btnDeletePicture->click();
    QVERIFY(!pathExists(joinPath(moved, QStringLiteral("b.jpg"))));
    QCOMPARE(fileNames(), (QStringList {"x.jpg", "a.jpg", "c.jpg"}));
    checkAgree();
    // The deleted slide does not come back.
    m_ctrl->clearPPT();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"x.jpg", "a.jpg", "c.jpg"}));
    checkAgree();
}

// Importing a package into the patient on screen changes the files under the page. The package
// still holds c.jpg, which the patient has lost since, so the merge visibly adds something and the
// page must pick it up without being shown again.
void tst_ImagePPTCtrl::mergeWhileShownRereadsSlides()
{
    m_dir = makePatient(QStringLiteral("M"), {"a.jpg", "b.jpg", "c.jpg"});
    m_list->refreshSearch();
    showPage();
    const QString package = exportLoaded();
    QVERIFY(!package.isEmpty());
    // On disk the patient lost c.jpg since; the page shows what is there.
    QVERIFY(QFile::remove(joinPath(m_dir, QStringLiteral("c.jpg"))));
    QVERIFY(writePptAlignFile(m_dir, SlideFixture::paths(m_dir, {"b.jpg", "a.jpg"})));
    // The files were changed behind the page's back, so it has to be cleared to read them again
    // and start from b, a.
    m_ctrl->clearPPT();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"b.jpg", "a.jpg"}));
    m_ctrl->m_btnGrid->click();

    // The merge brings c.jpg back into the loaded patient: the shown page reads the slides again at once.
    m_prompter.clear();
    importPackage(package);
    QCOMPARE(m_list->currentPatientName(), QStringLiteral("M"));
    QVERIFY(pathExists(joinPath(m_dir, QStringLiteral("c.jpg"))));
    // The expected order comes from the merged list file, since the test requires that c.jpg is
    // back but not where the merge puts it.
    const QStringList merged = fileNames();
    QVERIFY(merged.contains(QStringLiteral("c.jpg")));
    // The page may read the slides again a little after the import, hence the wait instead of a
    // direct comparison.
    QTRY_COMPARE_WITH_TIMEOUT(names(m_ctrl->m_slideFiles), merged, kWaitMs);
    QCOMPARE(m_ctrl->m_pptDir, m_dir);
    QCOMPARE(m_ctrl->m_stackedWidget.currentIndex(), 1);
    checkAgree();

    // Save, add and delete work.
    m_prompter.clear();
    m_ctrl->m_btnSavePPT->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    const QString other = m_root.filePath(QStringLiteral("add%1").arg(m_round));
    QVERIFY(SlideFixture::writeSlide(joinPath(other, QStringLiteral("y.jpg")), 60, 40, Qt::cyan));
    m_prompter.clear();
    m_prompter.paths.push_back(joinPath(other, QStringLiteral("y.jpg")));
    m_ctrl->m_btnAddPicture->click();
    QCOMPARE(m_prompter.captions, QStringList {QStringLiteral("导入图片")});
    QCOMPARE(fileNames().first(), QStringLiteral("y.jpg"));
    // The row is looked up because both the merge and the added y.jpg affect where c.jpg stands.
    const int c = names(m_ctrl->m_slideFiles).indexOf(QStringLiteral("c.jpg"));
    m_ctrl->gridView()->m_listWidget->setCurrentRow(c);
    m_ctrl->gridView()->clickedImageItem(m_ctrl->gridView()->m_listWidget->currentIndex());
    m_ctrl->m_btnDeletePicture->click();
    QVERIFY(!pathExists(joinPath(m_dir, QStringLiteral("c.jpg"))));
    QVERIFY(!fileNames().contains(QStringLiteral("c.jpg")));
    checkAgree();
}

// When the patient is loaded again while another page is up, the slide page only forgets its
// folder. The reading is put off to the next showing, which must then find the new order on disk.
void tst_ImagePPTCtrl::loadedWhileHiddenRereadsAtNextShowing()
{
    m_dir = makePatient(QStringLiteral("H1"), {"a.jpg", "b.jpg"});
    m_list->refreshSearch();
    showPage();
    m_functions->m_btnFunction[0]->click();
    QVERIFY(!m_ctrl->isVisible());
    // Loaded again while another page is shown: nothing loads now, the next showing reads the files afresh.
    QVERIFY(writePptAlignFile(m_dir, SlideFixture::paths(m_dir, {"b.jpg", "a.jpg"})));
    QSignalSpy reset(m_ctrl->slideModel(), &QAbstractItemModel::modelReset);
    // The same record is loaded again, so the patient's name and folder stay equal. The page
    // therefore cannot notice the change by comparing folders and has to be told.
    g_mainWindow->m_loadedPatient.load(g_mainWindow->m_loadedPatient.record());
    QCOMPARE(reset.count(), 0);
    QVERIFY(m_ctrl->m_pptDir.isEmpty());
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), (QStringList {"b.jpg", "a.jpg"}));
    checkAgree();
}

void tst_ImagePPTCtrl::damagedListKeepsWhatItCan_data()
{
    QTest::addColumn<QString>("damage");
    // The order expected on the page: entries that can still be read come first, in their stored
    // order, then the remaining pictures by name. With c.jpg alone readable that gives c, a, b;
    // with b.jpg and a.jpg readable it gives b, a, c.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("message");
    const QString listed = QStringLiteral("幻灯已按图片文件列出");
    // The list stores c, b, a; the folder's pictures by name are a, b, c.
    QTest::newRow("cut after its first entry") << "cut" << QStringList {"c.jpg", "a.jpg", "b.jpg"}
                                               << QStringLiteral("已保留其中仍可读出的 1 张幻灯的顺序");
    QTest::newRow("a block in the middle damaged") << "block" << QStringList {"b.jpg", "a.jpg", "c.jpg"}
                                                   << QStringLiteral("已保留其中仍可读出的 2 张幻灯的顺序");
    QTest::newRow("nothing but noise") << "noise" << QStringList {"a.jpg", "b.jpg", "c.jpg"}
                                       << QStringLiteral("幻灯列表文件已损坏, ") + listed;
    QTest::newRow("empty") << "empty" << QStringList {"a.jpg", "b.jpg", "c.jpg"}
                           << QStringLiteral("幻灯列表文件为空, ") + listed;
    QTest::newRow("a folder in its place") << "folder" << QStringList {"a.jpg", "b.jpg", "c.jpg"}
                                           << QStringLiteral("幻灯列表文件无法读取, ") + listed;
}

// Damages the stored list in one of five ways and checks the order shown, the one notice and that
// the file is left alone until a save.
void tst_ImagePPTCtrl::damagedListKeepsWhatItCan()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, shown);
    QFETCH(QString, message);
    m_dir = makePatient(QStringLiteral("D"), {"c.jpg", "b.jpg", "a.jpg"});
    const QString file = pptAlignFilePath(m_dir);
    // For the cut, 48 bytes keep bytes 0 to 47. The second entry starts at 35 and its name at 49,
    // so just the first entry stays whole. For the block, the damage ends at byte 32, still inside
    // the first entry, and the second and third are read intact.
    QByteArray bytes;
    QVERIFY(readFileBytes(file, bytes));
    // {"img_list":[{"file_name":"c.jpg"},{"file_name":"b.jpg"},{"file_name":"a.jpg"}],"version":1}: the first
    // entry lies in bytes 13-33, the second in 35-55, the third in 57-77.
    if (damage == QLatin1String("cut"))
        bytes.truncate(48);   // the second entry's name is gone
    else if (damage == QLatin1String("block"))
        bytes[16] = char(bytes[16] ^ 0x5a);   // bytes 16-31 garbled, and byte 32 turned: the first entry is lost
    else if (damage == QLatin1String("noise"))
        bytes = QByteArray(32, '\x33');
    else
        bytes.clear();
    if (damage == QLatin1String("folder")) {
        // The list file has to go first, as a folder cannot be made under the name of an existing
        // file.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    } else {
        QVERIFY(writeFileBytes(file, bytes));
    }
    m_list->refreshSearch();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), shown);
    QCOMPARE(names(m_ctrl->gridView()->slidePaths()), shown);
    // Said once, with its cause and the file.
    QCOMPARE(m_prompter.boxes.size(), size_t(1));
    QVERIFY2(m_prompter.texts().at(0).contains(message), qPrintable(m_prompter.texts().at(0)));
    QVERIFY(m_prompter.texts().at(0).endsWith(toNativePath(file)));
    // The file is left as it was until a save writes it afresh.
    if (damage != QLatin1String("folder")) {
        QByteArray now;
        readFileBytes(file, now);
        QCOMPARE(now, bytes);
        m_prompter.clear();
        m_ctrl->m_btnSavePPT->click();
        QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
        // The save stores the order shown, so the file again lists all three slides, including
        // those whose entries were lost.
        QCOMPARE(fileNames(), shown);
    }
}

// Measures the caption of a selected slide on screen, since text drawn in nearly the colour of the
// selection behind it would be there and yet unreadable.
void tst_ImagePPTCtrl::selectedCaptionIsReadable()
{
    m_dir = makePatient(QStringLiteral("Cap"), {"2020-01-01_head.jpg", "2020-01-01_tooth.jpg"});
    m_list->refreshSearch();
    showPage();
    m_ctrl->m_btnGrid->click();
    pptGridWidget *grid = m_ctrl->gridView()->m_listWidget;
    QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible(), kWaitMs);
    grid->setCurrentRow(0);
    QVERIFY(grid->isCurrentSelected());
    // The caption lies below the icon, inside the item's frame: the darkest pixel there is the text's.
    const QRect item = grid->rowRect(0);
    const int iconHeight = imagePPTCtrl::slideIconSize().height();
    // Leaves out 4 pixels at the left, right and bottom and starts 2 below the icon, so that
    // neither the item's frame nor the picture counts as text.
    const QRect below(item.left() + 4, item.top() + iconHeight + 2, item.width() - 8, item.height() - iconHeight - 6);
    const QImage shot = grid->viewport()->grab(below).toImage();
    // Both start at the opposite extreme, so the first pixel replaces them.
    int darkest = 255, lightest = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int gray = qGray(shot.pixel(x, y));
            darkest = std::min(darkest, gray);
            lightest = std::max(lightest, gray);
        }
    // Only the distance between the two greys counts, so dark text on light and light text on dark
    // both pass.
    QVERIFY2(lightest - darkest > 120, qPrintable(QStringLiteral("caption %1 on %2").arg(darkest).arg(lightest)));
}

void tst_ImagePPTCtrl::iconsOfEverySlideReachBothViews_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void tst_ImagePPTCtrl::iconsOfEverySlideReachBothViews()
{
    // More slides than the pool decodes ahead of the page, listed out of name order, two of them damaged: one
    // not a picture at all, one cut short.
    QFETCH(int, threads);
    // Applies to the whole process; cleanup sets it back even when a check below fails.
    PixelPool::setThreadCount(threads);
    QStringList slides;
    // As 7 and 30 share no factor, i * 7 % 30 gives each number from 0 to 29 once: s00, s07, s14,
    // s21, s28, s05 and so on. The stored order thus differs from the order by name, and an icon
    // assigned by the wrong order lands on the wrong row.
    for (int i = 0; i < 30; ++i)
        slides << QStringLiteral("s%1.jpg").arg((i * 7) % 30, 2, 10, QLatin1Char('0'));
    m_dir = makePatient(QStringLiteral("I"), slides);
    QVERIFY(writeFileBytes(joinPath(m_dir, slides[5]), QByteArray("not a picture at all")));
    const QString cut = joinPath(m_dir, slides[17]);
    QByteArray whole;
    // The size check makes sure that the half kept below is still a good piece of a JPEG, a
    // different case from the file that is no picture at all.
    QVERIFY(readFileBytes(cut, whole) && whole.size() > 1200);
    QVERIFY(writeFileBytes(cut, whole.left(whole.size() / 2)));
    m_list->refreshSearch();
    showPage();
    // The two damaged pictures stay listed: a slide that cannot be decoded keeps its row.
    QCOMPARE(names(m_ctrl->m_slideFiles), slides);
    checkAgree();

    const QSize size = imagePPTCtrl::slideIconSize();
    for (slideListView *list : {static_cast<slideListView *>(m_ctrl->normalView()->m_listWidget),
                                static_cast<slideListView *>(m_ctrl->gridView()->m_listWidget)}) {
        QCOMPARE(list->count(), slides.size());
        for (int row = 0; row < list->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
            // A picture that does not decode shows white, as the decode of it here gives.
            const QImage expected = loadFittedSlideImage(joinPath(m_dir, slides[row]), size.width(), size.height(), 1);
            // Both sides are brought to the same pixel format first, because a pixmap may hold its
            // image in another one and equal pictures would then compare as different.
            QCOMPARE(icon.toImage().convertToFormat(QImage::Format_RGB32),
                     expected.convertToFormat(QImage::Format_RGB32));
        }
    }
}

void tst_ImagePPTCtrl::iconsBeyondTheBudgetAreMadeWhenShown()
{
    // Ten slides, four icons held at most: the first four are decoded with the load, the others when their rows
    // are shown, each letting the icon shown least recently go; every icon shown is the slide's own.
    QStringList slides;
    for (int i = 0; i < 10; ++i)
        slides << QStringLiteral("b%1.jpg").arg(i);
    m_dir = makePatient(QStringLiteral("Budget"), slides);
    slideListModel *model = m_ctrl->slideModel();
    // The budget must be set before the page is shown, since it decides how many icons the load
    // decodes. cleanup restores the normal value.
    model->setIconBudget(4);
    m_list->refreshSearch();
    showPage();
    QCOMPARE(names(m_ctrl->m_slideFiles), slides);
    // The load decoded as many as are held.
    QCOMPARE(model->heldIcons(), 4);

    const QSize size = imagePPTCtrl::slideIconSize();
    const auto expected = [&](int row) {
        return loadFittedSlideImage(joinPath(m_dir, slides[row]), size.width(), size.height(), 1)
            .convertToFormat(QImage::Format_RGB32);
    };
    // Asking the model for the decoration is what a view does when it paints a row, so this call
    // counts as showing the icon.
    const auto shown = [model](int row) {
        return model->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    // Mixes icons held since the load (0 and 3), ones that must be made (9, 5 and 7) and a return
    // to 0. By the rule above, 9 and 5 push out 1 and 2, which were not asked for, so 0 is still
    // held when it comes round again, and 7 then pushes out 3.
    for (const int row : {0, 3, 9, 5, 0, 7}) {
        // An icon beyond the budget may arrive after the first request, so the request is repeated
        // until the picture matches or the time is up.
        QTRY_COMPARE_WITH_TIMEOUT(shown(row), expected(row), kWaitMs);
        QVERIFY(model->heldIcons() <= 4);
    }
    checkAgree();
}

int main(int argc, char **argv)
{
    // The test class is passed as a type, so neither an instance nor its members exist before
    // runTest runs.
    return PatientFixture::runTest<tst_ImagePPTCtrl>(argc, argv);
}

#include "tst_imagepptctrl.moc"
