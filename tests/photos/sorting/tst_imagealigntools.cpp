// The sorting page end to end against the stand-in server on loopback: tools on the cells, the enabler,
// saving into "align_result", restoring, slides in order, deleting all results, custom groups, the group
// list's keys, watermark slots, the folder that "打开目录" opens, and the busy guard.
#include "photos/sorting/widgets/imagealigntools.h"

#include "../library/photofixture.h"
#include "common/filesizelimit.h"
#include "common/patientfixture.h"
#include "common/waitlimits.h"
#include "signedinsetup.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/alignfile.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/jobcontext.h"
#include "shell/filehelpers.h"
#include "shell/widgets/busyguard.h"
#include "shell/patientlayout.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/myslider.h"
#include "shell/widgets/toolbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "slideshow/pptalignfile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QImageReader>
#include <QMouseEvent>
#include <QTextCursor>
#include <QJsonArray>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char kUser[] = "13800000002";
const char kPassword[] = "demo456";
// In ascending order, with two points in 2019 and one in 2020. The slide order and the year labels
// of the group list are checked against exactly this sequence.
const QStringList kPoints = {QStringLiteral("2019-01-22"), QStringLiteral("2019-03-01"), QStringLiteral("2020-02-02")};

} // namespace

// Places a change of cell's values, as a restored state does (no edit).
void placeValues(myLabelSplite *cell, const std::function<void(align_cell_values &)> &change)
{
    // The record is found by the cell's group and view name, since the cell keeps no values of its
    // own. placeCell leaves the modified flag alone, which the import tests rely on when they set
    // a rotation and then expect no unsaved edit.
    g_mainWindow->m_sortingSession.placeCell(cell->group(), cell->m_viewName,
                                             [&change](sorting_view_cell &r) { change(r.values); });
}

// Drives the sorting page through the real main window. The server process and the signed-in state
// last for the whole run, while the patient folder and the recorded prompts are new for each test.
// Most tests begin with sortedPatient, act through buttons or session calls, and then compare the
// cells, the session and the files on disk. The main window is shared, so cleanup has to leave it
// without a patient or an unsaved edit.
class tst_imageALignTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the TestCase pair once around the whole run, init and
    // cleanup around each test and each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void toolsFollowTheShownGroup();
    void adjustSaveAndRestore();
    void saveGoesToTheLoadedFolder();
    void failedSaveKeepsTheFlag();
    void saveOnAFullDiskSaysItsCauseOnce();
    void slidesInGroupOrder();
    void deleteAllKeepsImageZoo();
    void hostilePictureFolderIsNeverOpened();
    void customGroupsAddAndDelete();
    void arrowKeys();
    void watermarkSlots();
    void busyWhileSaving();
    void importChecksFolderAndFile();
    void importUnderFileSizeLimitKeepsTheOldPicture();
    void deletingSaysWhatStayed();
    void refusedRunAfterFailedSaveIsSaidOnce();
    void clearAlignStartsOnTheFirstTemplatePage();
    void sortingEditsReachTheList();
    void makingSlidesSaysTheSlidesAreStale();
    void cellEditsAreAnnouncedBySession();
    void editsMarkTheSortingUnsaved_data();
    void editsMarkTheSortingUnsaved();
    void clickAfterZoomSavesTheZoomedView();
    void tonePreviewIsTheSavedViewsTone();
    void fontPanelEditOutlivesThePanel();
    void storedLabelIsShownAndSavedBackUnchanged();
    void saveWritesTheSessionsValuesNotTheWidgets();
    void removedPictureIsLeftOutOfTheSave();
    void importedPictureIsStoredWithItsRectangle();

private:
    // These helpers walk down from g_mainWindow at every call, so the fixture stores no widget
    // pointer that could outlast a rebuilt page.
    middleWidgetFunctions *functions() const { return g_mainWindow->m_middleWidget.m_functions; }
    imageAlignCtrl *ctrl() const { return functions()->m_pageImageAlign->m_alignCtrl; }
    imageALignTools *tools() const { return functions()->m_pageImageAlign->m_alignTools; }
    middleWidgetPatientList *list() const { return g_mainWindow->m_middleWidget.m_patientList; }
    // The one unsaved flag of the sorting edits: the session the main window hands the list and the pages.
    sortingSession &session() const { return g_mainWindow->m_sortingSession; }
    // A patient with the given time points of 8 photos each (classified by the server as the eight views),
    // loaded in the list and sorted.
    QString sortedPatient(const QString &name, int points)
    {
        // Goes the way a user does: photographs are written and imported, the patient is put in
        // the list and clicked, and then the sorting page is opened and loaded. Returns the
        // patient's sorting folder, under which the tests look for states and results.
        const QString lib = getPatientImageAlignDir(name);
        for (int t = 0; t < points; ++t) {
            // Patient and time point are both part of the name, so the source pictures of two
            // calls or two points never overwrite each other.
            const QString src = joinPath(m_dir->path(), QStringLiteral("src-%1-%2").arg(name).arg(t));
            makePath(src);
            image_time_info group;
            group.lib_dir = lib;
            group.dir_name = kPoints.at(t);
            for (int i = 0; i < 8; ++i) {
                image_file_info photo;
                photo.file_name = joinPath(src, QStringLiteral("p%1.jpg").arg(i));
                PhotoFixture::saveJpeg(photo.file_name, 200, 160);
                photo.src_file_name = fileNameOf(photo.file_name);
                // The times run from 10:00:00 to 10:00:07, one second apart, so the eight
                // photographs have a definite order.
                photo.src_file_datetime = kPoints.at(t) + QStringLiteral(" 10:00:0%1").arg(i);
                group.file_list.push_back(photo);
            }
            pictureImportJob job(lib, {group});
            jobContext quiet;
            // Called directly, the job has finished when run returns, so the pictures are in place
            // before the patient is opened.
            job.run(quiet);
        }
        CPatientRecord rec;
        rec.PatientName = name;
        list()->insertPatientItem(rec);
        // A new patient goes to the top of the list, so row 0 is the one just inserted. The signal
        // is emitted by hand because no real mouse click happens here.
        emit list()->m_listPatients->itemClicked(list()->m_listPatients->item(0));
        g_mainWindow->m_loadedPatient.load(rec);
        functions()->m_btnFunction[2]->click();
        ctrl()->loadAlign();
        return lib;
    }
    // A left-button mouse event of type at pos on w, with the button held for a move.
    static void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos)
    {
        // Follows Qt's rules for mouse events: a move names no button but reports the left one as
        // held, and a release names the button but no longer reports it as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        // sendEvent delivers at once, so a test may check the cell's state on the next line.
        QApplication::sendEvent(w, &event);
    }
    myLabelSplite *cell(int group, const QString &view) const
    {
        // The group index must lie inside m_groupList, as it is not checked. An unknown view gives
        // null. Tests look a cell up again after a new load instead of keeping the earlier
        // pointer.
        for (myLabelSplite *c : ctrl()->m_groupList[size_t(group)]->group_widget->m_cells)
            if (c->m_viewName == view)
                return c;
        return nullptr;
    }

    // Declared before the server so that it is destroyed after it, and the process does not lose
    // its folder while it still exists.
    QTemporaryDir m_serverDir;
    AccountServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Stands in for the message boxes: it records each text and takes its replies from answers, so
    // a test can both script a question and count what was said.
    std::unique_ptr<RecordingPrompter> m_prompter;
    QList<QUrl> m_opened;
};

void tst_imageALignTools::initTestCase()
{
    SignedInSetup::start(m_server, m_serverDir, kUser, kPassword, {}, 3000, 10000);
    // Replaces the step that opens a folder on the desktop. The address is recorded and success is
    // reported, so the tests can check which folder was asked for without starting a file manager.
    imageAlignCtrl::s_openUrl = [this](const QUrl &url) {
        m_opened << url;
        return true;
    };
}

void tst_imageALignTools::cleanupTestCase()
{
    SignedInSetup::stop(m_server);
}

void tst_imageALignTools::init()
{
    SignedInSetup::freshPatients(m_dir, m_prompter);
    // The hook set in initTestCase stays for the whole run, so the addresses it collected have to
    // be dropped before each test.
    m_opened.clear();
}

void tst_imageALignTools::cleanup()
{
    // The flag goes first, so that leaving the page and clearing the patient find no edit left to
    // save. A failed test may well have stopped with the flag still set.
    session().setModified(false);
    functions()->m_btnFunction[0]->click();
    g_mainWindow->m_loadedPatient.clear();
    g_mainWindow->resetPatientPages();
    list()->clearPatientList();
    // Prompter and folder are released last, after the pages have let go of the patient whose
    // pictures lie in that folder.
    m_prompter.reset();
    m_dir.reset();
}

void tst_imageALignTools::toolsFollowTheShownGroup()
{
    // The buttons are updated a little later than the state they depend on, so their state is
    // polled with a time limit here and in the other tests.
    QTRY_VERIFY_WITH_TIMEOUT(!tools()->m_btnSaveAll->isEnabled(), kWaitMs);
    // Without a group just saving is switched off; deleting and the brightness button remain
    // available.
    QVERIFY(tools()->m_btnDeleteDir->isEnabled());
    QVERIFY(tools()->m_btnBrightness->isEnabled());
    sortedPatient(QStringLiteral("甲"), 1);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));
    QVERIFY(ctrl()->m_curGroupWidget);
    QVERIFY(ctrl()->m_curMode);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnSaveAll->isEnabled(), kWaitMs);
    // A single-page group ignores "模式2"; the nine-grid shows page 1 and keeps it for the next group.
    tools()->m_btnMode2->click();
    // The button labelled with 2 shows the page at index 1, since the stack counts from 0.
    QCOMPARE(ctrl()->m_curGroupWidget->m_pageStack.currentIndex(), 1);
    tools()->m_btnMode1->click();
    QCOMPARE(ctrl()->m_curGroupWidget->m_pageStack.currentIndex(), 0);

    // Moving the slider with nothing selected changes nothing.
    session().setModified(false);
    tools()->m_sliderBrightness->setValue(40);
    QVERIFY(!session().isModified());
    // The eye bar reaches every cell and marks the patient modified.
    tools()->m_btnEyeLine->click();
    // The eye bar needs no selection, unlike the slider above: it is written to every cell of the
    // shown group.
    for (myLabelSplite *c : ctrl()->m_curGroupWidget->m_cells)
        QVERIFY(c->values().eyeLine);
    QVERIFY(session().isModified());

    ctrl()->clearAlign();
    // Clearing also releases the pressed eye bar button, so the next patient does not start with a
    // button that contradicts its cells.
    QVERIFY(!tools()->m_btnEyeLine->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!tools()->m_btnSaveAll->isEnabled(), kWaitMs);
    tools()->m_btnMode2->click();   // a click that still arrives does nothing
    QVERIFY(!ctrl()->m_curGroupWidget);
}

void tst_imageALignTools::adjustSaveAndRestore()
{
    const QString lib = sortedPatient(QStringLiteral("乙"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front);
    QVERIFY(!front->picturePath().isEmpty());
    QVERIFY(QFileInfo::exists(front->picturePath()));
    // The rotation and zoom tools work on the selected cell, and the wait below lets the enabler
    // notice the selection before the buttons are clicked. A click on a disabled button would do
    // nothing.
    front->setSelected(true);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnRotateLeft->isEnabled(), kWaitMs);
    // Each click turns the picture by one degree to the left, which counts as negative, so fifty
    // clicks give -50.
    for (int i = 0; i < 50; ++i)
        tools()->m_btnRotateLeft->click();
    QCOMPARE(front->values().rotateDegree, -50);
    tools()->m_btnZoomIn->click();
    // Zooming in shrinks the part of the picture that is shown, so the factor falls below 1.
    QVERIFY(front->record().anchors.zoom < 1.0);
    front->grab();   // painted: the gray tool works on the painted view
    tools()->m_btnGray->click();
    QVERIFY(front->values().gray);
    QVERIFY(session().isModified());

    tools()->m_btnSaveAll->click();
    QVERIFY(!session().isModified());
    for (myLabelSplite *c : ctrl()->m_groupList[0]->group_widget->m_cells) {
        const QString saved = joinPath3(joinPath(lib, QStringLiteral("align_result")), kPoints[0],
                                        c->m_viewName + QStringLiteral(".jpg"));
        // The picture is decoded in full, which also catches a file that exists but is empty or
        // cut short.
        QImageReader reader(saved);
        QVERIFY2(!reader.read().isNull(), qPrintable(saved));
    }

    // A new run reads the state back into the cells.
    const QRectF box = front->values().bbox1;
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    myLabelSplite *back = cell(0, QStringLiteral("正面"));
    QVERIFY(back != nullptr);
    QCOMPARE(back->values().rotateDegree, -50);
    QVERIFY(back->values().gray);
    QVERIFY(back->values().eyeLine == false);
    // A rectangle that went through the file and a new load may come back rounded, so a difference
    // of about one pixel is accepted.
    QVERIFY(qAbs(back->values().bbox1.width() - box.width()) < 1.01);
}

void tst_imageALignTools::saveGoesToTheLoadedFolder()
{
    const QString libA = sortedPatient(QStringLiteral("丙"), 1);
    // Another patient becomes current in the list while A's groups are still on the page.
    CPatientRecord other;
    other.PatientName = QStringLiteral("丁");
    list()->insertPatientItem(other);
    list()->m_listPatients->setCurrentRow(0);
    CPatientRecord current;
    QVERIFY(list()->getCurrentPatient(current));
    QCOMPARE(current.PatientName, QStringLiteral("丁"));
    // Saving has to follow the folder the page was loaded from. If it asked the list for the
    // current patient instead, A's views would land in the folder of 丁.
    session().setModified(true);
    QVERIFY(ctrl()->saveAlignResult(true));
    QVERIFY(QFileInfo::exists(joinPath3(joinPath(libA, QStringLiteral("align_result")), kPoints[0],
                                        QStringLiteral("正面.jpg"))));
    QVERIFY(!QFileInfo::exists(joinPath(getPatientImageAlignDir(QStringLiteral("丁")), QStringLiteral("align_result"))));
    QVERIFY(!session().isModified());
}

void tst_imageALignTools::failedSaveKeepsTheFlag()
{
    const QString lib = sortedPatient(QStringLiteral("戊"), 1);
    const QString result = joinPath(lib, QStringLiteral("align_result"));
    // With a plain file at the place of the result folder, no day folder can be made below it, so
    // every view fails to save.
    removeDir(result);
    QVERIFY(writeFileBytes(result, "not a folder"));
    session().setModified(true);
    QVERIFY(!ctrl()->saveAlignResult(true));
    // The flag must survive a failed save; otherwise the edits would look stored and be lost at
    // the next patient switch.
    QVERIFY(session().isModified());
    // One message, naming what was not written.
    const QStringList said = m_prompter->texts();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.front().startsWith(QStringLiteral("保存图片整理结果失败!\n")), qPrintable(said.front()));
    QVERIFY2(said.front().contains(QDir::toNativeSeparators(result)), qPrintable(said.front()));
    deleteFile(result);
    QVERIFY(ctrl()->saveAlignResult(false));   // nothing selected: no view, every state rewritten
    QVERIFY(!session().isModified());
    // The call succeeded and cleared the flag through the states alone, without writing a single
    // view picture.
    QVERIFY(listImageFileNames(joinPath(result, kPoints[0])).isEmpty());
}

// Views that cannot be written (a file size cap, as a full disk): one notice naming them, then the system's
// cause once, and the views saved before stay as they were.
void tst_imageALignTools::saveOnAFullDiskSaysItsCauseOnce()
{
    const QString lib = sortedPatient(QStringLiteral("庚"), 1);
    session().setModified(true);
    QVERIFY(ctrl()->saveAlignResult(true));
    const QString front = joinPath3(joinPath(lib, QStringLiteral("align_result")), kPoints[0], QStringLiteral("正面.jpg"));
    QByteArray before;
    // Keeps the bytes of the first, successful save as the measure for the file after the failed
    // one.
    QVERIFY(readFileBytes(front, before));
    QVERIFY2(before.size() > 512, qPrintable(QString::number(before.size())));
    m_prompter->clear();
    session().setModified(true);
    {
        // Half the size of the view already stored is too little for the same view again: a file
        // of 4000 bytes gets a cap of 2000. The braces end the cap before the test goes on to its
        // checks.
        FileSizeLimit limit(rlim_t(before.size() / 2));
        QVERIFY(limit.ok());
        QVERIFY(!ctrl()->saveAlignResult(true));
    }
    QVERIFY(session().isModified());
    const QStringList said = m_prompter->texts();
    QCOMPARE(said.size(), 1);
    const QString text = said.front();
    QVERIFY2(text.startsWith(QStringLiteral("保存图片整理结果失败!\n")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(front)), qPrintable(text));
    // The last line of the message has to be the system's cause in brackets and not another path,
    // which is why .jpg must not occur in it. Counting it then shows that many failed views do not
    // repeat it.
    const QString last = text.section(QLatin1Char('\n'), -1);
    QVERIFY2(last.size() > 2 && last.startsWith(QLatin1Char('(')) && last.endsWith(QLatin1Char(')'))
                 && !last.contains(QStringLiteral("Unknown error")) && !last.contains(QStringLiteral(".jpg")),
             qPrintable(text));
    QCOMPARE(text.count(last), 1);
    QByteArray after;
    QVERIFY(readFileBytes(front, after));
    // Equal bytes mean that the failed write never touched the finished picture: neither shortened
    // nor replaced.
    QCOMPARE(after, before);
}

void tst_imageALignTools::slidesInGroupOrder()
{
    const QString lib = sortedPatient(QStringLiteral("己"), 3);
    QCOMPARE(ctrl()->m_listWidget->count(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnPPTStart->isEnabled(), kWaitMs);
    tools()->m_btnPPTStart->click();
    const QString ppt = joinPath(lib, QStringLiteral("ppt_align"));
    std::vector<QString> names;
    // The order is taken from the stored slide list and not from a folder listing, which would
    // sort the names by itself and hide a wrong order.
    for (const QString &slide : readPptAlignList(ppt))
        names.push_back(QFileInfo(slide).fileName());
    std::vector<QString> expected;
    // Each time point gives two slides, the heads before the teeth, so three points make six in
    // the order of the groups.
    for (const QString &point : kPoints) {
        expected.push_back(point + QStringLiteral("_head.jpg"));
        expected.push_back(point + QStringLiteral("_tooth.jpg"));
    }
    QCOMPARE(names, expected);
    QCOMPARE(QImage(joinPath(ppt, expected[0])).size(), QSize(6040, 2294));
    QCOMPARE(QImage(joinPath(ppt, expected[1])).size(), QSize(6040, 2549));
    QCOMPARE(functions()->m_stackedWidget->currentWidget(), static_cast<QWidget *>(functions()->m_pageImagePPT));
    // A second generation asks first; No keeps everything.
    m_prompter->answers = {false};
    QVERIFY(!ctrl()->generatePptImages());
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("图片PPT整理结果已经存在，确定要重新整理?"));
}

void tst_imageALignTools::deleteAllKeepsImageZoo()
{
    const QString lib = sortedPatient(QStringLiteral("庚"), 1);
    // Both kinds of results are made first, so that the empty folders found at the end are the
    // work of the deletion.
    QVERIFY(ctrl()->saveAlignResult(true));
    QVERIFY(ctrl()->generatePptImages());
    const QString point = joinPath(lib, kPoints[0]);
    const QStringList zoo = listImageFileNames(zooDirOf(point));
    QCOMPARE(zoo.size(), 8);
    m_prompter->answers = {true};
    tools()->m_btnDeleteDir->click();
    // Only what sorting produced goes: the state, the view pictures beside it, the results and the
    // slides. The imported originals and their image.zoo remain, so the patient can be sorted
    // again.
    QCOMPARE(listImageFileNames(zooDirOf(point)), zoo);
    QVERIFY(QFileInfo::exists(joinPath(zooDirOf(point), QStringLiteral("image.zoo"))));
    QVERIFY(!QFileInfo::exists(alignFilePath(point)));
    QVERIFY(listImageFileNames(point).isEmpty());
    QVERIFY(isDirEmpty(joinPath(lib, QStringLiteral("align_result"))));
    QVERIFY(isDirEmpty(joinPath(lib, QStringLiteral("ppt_align"))));
    QVERIFY(ctrl()->m_groupList.empty());
}

void tst_imageALignTools::hostilePictureFolderIsNeverOpened()
{
    const QString lib = sortedPatient(QStringLiteral("辛"), 1);
    const QString point = joinPath(lib, kPoints[0]);
    // The state file travels in packages: its picture names a folder of its own choosing.
    const QString hostileDir = joinPath(m_dir->path(), QStringLiteral("hostile"));
    QVERIFY(makePath(hostileDir));
    QJsonObject object;
    QVERIFY(readAlignJson(alignFilePath(point), object));
    QJsonArray res = object.value(QStringLiteral("res_list")).toArray();
    // Qt's JSON types hand out copies, so each changed entry is put back into the array and the
    // array back into the object. Without that the file would be written with its old names.
    for (int i = 0; i < res.size(); ++i) {
        QJsonObject o = res.at(i).toObject();
        o.insert(QStringLiteral("image_name1"), joinPath(hostileDir, QStringLiteral("x.jpg")));
        res.replace(i, o);
    }
    object.insert(QStringLiteral("res_list"), res);
    QVERIFY(writeAlignJson(point, object));
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    // The named picture is never taken: the cell shows its own view picture of the time point.
    QCOMPARE(front->picturePath(), joinPath(point, QStringLiteral("正面_full_align.jpg")));
    front->m_btnOpenDir->click();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(QDir::cleanPath(m_opened.first().toLocalFile()), QFileInfo(point).canonicalFilePath());
    // Three refusals: a folder outside the patient, a path that starts inside but climbs out
    // through its parent steps, and the patient's sorting folder itself. The unchanged count below
    // shows that none of them reached the hook.
    QVERIFY(!ctrl()->openFolderInside(hostileDir));
    QVERIFY(!ctrl()->openFolderInside(joinPath(point, QStringLiteral("../../.."))));
    QVERIFY(!ctrl()->openFolderInside(lib));
    QCOMPARE(m_opened.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnOpenResultDir->isEnabled(), kWaitMs);
    tools()->m_btnOpenResultDir->click();
    QCOMPARE(m_opened.size(), 2);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make two spellings of one folder differ.
    QCOMPARE(QDir::cleanPath(m_opened.last().toLocalFile()),
             QFileInfo(joinPath(lib, QStringLiteral("align_result"))).canonicalFilePath());
}

void tst_imageALignTools::customGroupsAddAndDelete()
{
    const QString lib = sortedPatient(QStringLiteral("壬"), 2);
    imageAlignCtrlListItem *first = ctrl()->listItemAt(0);
    QVERIFY(first->m_btnAdd);
    QVERIFY(first->m_btnAdd->isEnabled());
    QVERIFY(!ctrl()->listItemAt(1)->m_btnAdd->isEnabled());
    // The time point's folder holds pictures, so the custom group gets "-00" of its own.
    ctrl()->addCustomGroup(first, 5);
    QCOMPARE(ctrl()->m_listWidget->count(), 3);
    // The new item stands right behind the time point it was added to, which moves the second time
    // point to row 2.
    imageAlignCtrlListItem *custom = ctrl()->listItemAt(1);
    QCOMPARE(custom->m_group->time_suffix, QStringLiteral("00"));
    QCOMPARE(custom->m_group->mould_type, 5);
    QCOMPARE(custom->m_btnDate->toolTip(), QStringLiteral("面相 x 2"));
    // A year is written just where it differs from the item above, so a custom group of the same
    // date has none.
    QCOMPARE(custom->m_labelYear->text(), QString());
    QCOMPARE(ctrl()->m_curGroupWidget, custom->m_group->group_widget);
    const QString folder = joinPath(lib, kPoints[0] + QStringLiteral("-00"));
    QJsonObject object;
    // The state file is written when the group is added, so the empty group would still be found
    // after a restart.
    QVERIFY(readAlignJson(alignFilePath(folder), object));
    QCOMPARE(object.value(QStringLiteral("mould_type")).toInt(), 5);
    // The same type again selects the existing empty group.
    ctrl()->addCustomGroup(first, 5);
    QCOMPARE(ctrl()->m_listWidget->count(), 3);
    QCOMPARE(ctrl()->m_curRow, 1);

    // A time point is never deleted as a custom group; a custom one goes without its photographs.
    QVERIFY(!ctrl()->deleteCustomGroup(first));
    // The folder gets an original and a view picture, so the deletion below has one file to keep
    // and one to remove.
    QVERIFY(makePath(joinPath(folder, QStringLiteral("image_zoo"))));
    PhotoFixture::saveJpeg(joinPath3(folder, QStringLiteral("image_zoo"), QStringLiteral("0.jpg")), 20, 20);
    PhotoFixture::saveJpeg(joinPath(folder, QStringLiteral("面相1_full_align.jpg")), 20, 20);
    m_prompter->answers = {true};
    custom->m_btnDelete->click();
    QCOMPARE(ctrl()->m_listWidget->count(), 2);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(2));
    QVERIFY(QFileInfo::exists(joinPath3(folder, QStringLiteral("image_zoo"), QStringLiteral("0.jpg"))));
    QVERIFY(!QFileInfo::exists(alignFilePath(folder)));
    QVERIFY(!QFileInfo::exists(joinPath(folder, QStringLiteral("面相1_full_align.jpg"))));
    // Row 1 is now the second time point, which moved up into the place of the deleted group.
    QCOMPARE(ctrl()->m_curRow, 1);
}

void tst_imageALignTools::arrowKeys()
{
    // An empty list ignores the keys.
    QTest::keyClick(ctrl(), Qt::Key_Down);
    QTest::keyClick(ctrl(), Qt::Key_Up);
    QCOMPARE(ctrl()->m_curRow, 0);
    sortedPatient(QStringLiteral("癸"), 3);
    QCOMPARE(ctrl()->listItemAt(0)->m_labelYear->text(), QStringLiteral("2019"));
    QCOMPARE(ctrl()->listItemAt(1)->m_labelYear->text(), QString());
    QCOMPARE(ctrl()->listItemAt(2)->m_labelYear->text(), QStringLiteral("2020"));
    // The selection stops at both ends instead of wrapping round: Up on the first row stays at 0,
    // and three times Down over three rows ends at 2.
    QTest::keyClick(ctrl(), Qt::Key_Up);
    QCOMPARE(ctrl()->m_curRow, 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(ctrl(), Qt::Key_Down);
    QCOMPARE(ctrl()->m_curRow, 2);
    QCOMPARE(ctrl()->m_curGroupWidget, ctrl()->m_groupList[2]->group_widget);
    QVERIFY(ctrl()->listItemAt(2)->m_btnDate->isChecked());
    // Left moves back by one group just as Up does.
    QTest::keyClick(ctrl(), Qt::Key_Left);
    QCOMPARE(ctrl()->m_curGroupWidget, ctrl()->m_groupList[1]->group_widget);
}

void tst_imageALignTools::watermarkSlots()
{
    ctrl()->slot_text_font_alpha(QStringLiteral(" 60%"));   // no group: ignored
    const QString lib = sortedPatient(QStringLiteral("子"), 2);
    session().setModified(false);
    ctrl()->slot_text_font_alpha(QStringLiteral(" 60%"));
    QVERIFY(session().isModified());
    QCOMPARE(ctrl()->m_fontTools->m_textAlpha, 60);
    // The panel's percentage becomes a colour alpha of 0 to 255, and 60 percent of 255 is 153. All
    // groups get it, including those not shown.
    for (align_group_info *g : ctrl()->m_groupList)
        for (myLabelSplite *c : g->group_widget->m_cells)
            QCOMPARE(c->watermark().color.alpha(), 153);
    // A value above 100 percent is dropped and the 60 stays.
    ctrl()->slot_text_font_alpha(QStringLiteral("150%"));
    QCOMPARE(ctrl()->m_fontTools->m_textAlpha, 60);
    ctrl()->slot_text_font_degree(QStringLiteral("60°"));
    QCOMPARE(ctrl()->m_fontTools->m_fontDegree, 45);
    ctrl()->slot_mark_text_changed(QStringLiteral("诊所"));
    // Group 1 is not the one on screen, so this shows that the text reaches hidden groups as well.
    QCOMPARE(cell(1, QStringLiteral("侧面"))->watermark().text, QStringLiteral("诊所"));

    // Reading a stored state shows its values on the panel; that is no edit.
    QVERIFY(ctrl()->saveAlignResult(true));
    // The panel is moved away from the stored 60 and the flag is cleared, so reading the file has
    // something to change and a flag set by the reading would be noticed.
    ctrl()->slot_text_font_alpha(QStringLiteral(" 80%"));
    ctrl()->m_session.setModified(false);
    QVERIFY(!session().isModified());
    align_group_info back;
    // Reading needs just the time point to find the file, so a bare group outside the page's list
    // will do.
    back.time_name = ctrl()->m_groupList[0]->time_name;
    QVERIFY(ctrl()->readAlignFile(lib, &back));
    QCOMPARE(ctrl()->m_fontTools->m_textAlpha, 60);
    QVERIFY(!session().isModified());
}

void tst_imageALignTools::busyWhileSaving()
{
    sortedPatient(QStringLiteral("丑"), 1);
    CPatientRecord other;
    other.PatientName = QStringLiteral("寅");
    list()->insertPatientItem(other);
    session().setModified(true);
    bool sortingBusy = false;
    QString currentDuringSave;
    // Runs inside the save's progress dialog: a patient switch asked for then waits.
    QTimer::singleShot(0, this, [&] {
        sortingBusy = busyGuard::isHeld() && g_app->isBusy();
        // The other patient was inserted last and therefore stands in row 0.
        emit list()->m_listPatients->itemClicked(list()->m_listPatients->item(0));
        currentDuringSave = list()->m_curRecord.PatientName;
    });
    QVERIFY(ctrl()->saveAlignResult(true));
    QVERIFY(sortingBusy);
    QCOMPARE(currentDuringSave, QStringLiteral("丑"));
    QVERIFY(!busyGuard::isHeld());
    // The refused switch is not forgotten: once the guard is released it is carried out from the
    // event loop, hence the waiting comparison.
    QTRY_COMPARE_WITH_TIMEOUT(list()->m_curRecord.PatientName, QStringLiteral("寅"), kWaitMs);
}

void tst_imageALignTools::importChecksFolderAndFile()
{
    const QString lib = sortedPatient(QStringLiteral("卯"), 2);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    // A photograph of another time point is refused on the nine-grid.
    const QString foreign = joinPath(zooDirOf(joinPath(lib, kPoints[1])), QStringLiteral("0.jpg"));
    const QRectF before = front->values().bbox1;
    QVERIFY(!front->importPicture(foreign));
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("请从默认路径导入图片!")});
    QCOMPARE(front->values().bbox1, before);
    // One of its own time point is stored and checked before the cell changes.
    const QString own = joinPath(zooDirOf(joinPath(lib, kPoints[0])), QStringLiteral("3.jpg"));
    session().setModified(false);
    QVERIFY(front->importPicture(own));
    QVERIFY(session().isModified());
    const QString stored = joinPath(joinPath(lib, kPoints[0]), QStringLiteral("正面_full_align.jpg"));
    QCOMPARE(front->picturePath(), stored);
    QCOMPARE(QImage(stored).size(), QImage(own).size());
    // The stored file cannot be written (a folder stands at its name): nothing of the cell changes.
    const QRectF imported = front->values().bbox1;
    // Swapping the stored file for a folder of the same name makes the write fail without touching
    // the disk's permissions.
    deleteFile(stored);
    QVERIFY(makePath(stored));
    // A rotation of 7 serves as a marker: if the failed import had begun to change the cell, the
    // marker would be gone.
    placeValues(front, [](align_cell_values &v) { v.rotateDegree = 7; });
    QVERIFY(!front->importPicture(own));
    QCOMPARE(front->values().rotateDegree, 7);
    QCOMPARE(front->values().bbox1, imported);
    QCOMPARE(front->picturePath(), stored);
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("保存导入图片失败!"));
    QVERIFY(removeDir(stored));
    // With the obstacle removed the same import works, so the failure left nothing behind that
    // blocks the next try.
    QVERIFY(front->importPicture(own));
    // Removing the picture deletes no file; it is an edit of the sorting.
    session().setModified(false);
    front->m_btnDelete->click();
    QVERIFY(front->picturePath().isEmpty());
    QVERIFY(session().isModified());
    QVERIFY(QFileInfo::exists(stored));
}

void tst_imageALignTools::importUnderFileSizeLimitKeepsTheOldPicture()
{
    const QString lib = sortedPatient(QStringLiteral("辰"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    const QString zoo = zooDirOf(joinPath(lib, kPoints[0]));
    QVERIFY(front->importPicture(joinPath(zoo, QStringLiteral("3.jpg"))));
    const QString stored = joinPath(joinPath(lib, kPoints[0]), QStringLiteral("正面_full_align.jpg"));
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    // The old picture has to be larger than the cap used below, so that a file cut off at 1024
    // bytes could not pass for it.
    QVERIFY(old.size() > 1024);
    const QRectF before = front->values().bbox1;
    const QString statePath = alignFilePath(joinPath(lib, kPoints[0]));
    QByteArray stateBefore;
    QVERIFY(readFileBytes(statePath, stateBefore));
    session().setModified(false);
    m_prompter->clear();

    // The new picture's JPEG stays in the file's write buffer until the commit, and the disk takes 1 KiB.
    const QString other = joinPath(zoo, QStringLiteral("5.jpg"));
    // The marker is placed without an edit, so the flag checked after the failed import can only
    // come from the import.
    placeValues(front, [](align_cell_values &v) { v.rotateDegree = 7; });
    bool imported = true;
    {
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        imported = front->importPicture(other);
    }
    QVERIFY(!imported);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("保存导入图片失败!")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    file.close();
    QCOMPARE(front->values().rotateDegree, 7);
    QCOMPARE(front->values().bbox1, before);
    QVERIFY(!session().isModified());
    QByteArray stateAfter;
    QVERIFY(readFileBytes(statePath, stateAfter));
    // The state file lies in the same folder and must not have been rewritten for a picture that
    // was never stored.
    QCOMPARE(stateAfter, stateBefore);
    // Hidden files are listed too, so a temporary file left over from the broken write would show
    // up beside the stored picture.
    QCOMPARE(QDir(dirPathOf(stored)).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("正面_full_align")),
             QStringList{fileNameOf(stored)});
}

void tst_imageALignTools::deletingSaysWhatStayed()
{
    const QString lib = sortedPatient(QStringLiteral("丑"), 1);
    imageAlignCtrlListItem *first = ctrl()->listItemAt(0);
    ctrl()->addCustomGroup(first, 5);
    QCOMPARE(ctrl()->m_listWidget->count(), 2);
    imageAlignCtrlListItem *custom = ctrl()->listItemAt(1);
    const QString folder = joinPath(lib, kPoints[0] + QStringLiteral("-00"));
    // A state file that cannot be removed (a folder stands in its place): the group stays and it is said.
    const QString state = alignFilePath(folder);
    QVERIFY(QFile::remove(state));
    // The folder gets a child because an empty one could still be removed by a plain directory
    // removal.
    QVERIFY(makePath(joinPath(state, QStringLiteral("inside"))));
    m_prompter->answers = {true};
    custom->m_btnDelete->click();
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("删除自定义模板失败!"));
    QCOMPARE(ctrl()->m_listWidget->count(), 2);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(2));
    QVERIFY(ctrl()->findGroupListItem(kPoints[0], QStringLiteral("00")));
    QVERIFY(removeDir(state));

    // Deleting all results: the time point's state that cannot go is said; the rest goes.
    const QString point = joinPath(lib, kPoints[0]);
    const QString pointState = alignFilePath(point);
    QVERIFY(QFile::remove(pointState));
    QVERIFY(makePath(joinPath(pointState, QStringLiteral("inside"))));
    // Remembers how many texts there were, so that the comparison below covers just the question
    // and the one failure message of this deletion.
    const int before = m_prompter->texts().size();
    m_prompter->answers = {true};
    QVERIFY(!ctrl()->deleteAlignResults());
    QCOMPARE(m_prompter->texts().mid(before),
             (QStringList{QStringLiteral("确定删除全部图片整理结果?"), QStringLiteral("删除图片整理结果失败!")}));
    // One file that cannot be removed does not stop the rest: the view pictures are gone although
    // the call reported failure.
    QVERIFY(listImageFileNames(point).isEmpty());
    QVERIFY(removeDir(pointState));
    // Nothing in the way: no message after the question.
    m_prompter->answers = {true};
    QVERIFY(ctrl()->deleteAlignResults());
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("确定删除全部图片整理结果?"));
}

void tst_imageALignTools::refusedRunAfterFailedSaveIsSaidOnce()
{
    const QString libA = sortedPatient(QStringLiteral("寅"), 1);
    const QString pointA = joinPath(libA, kPoints[0]);
    QVERIFY(QFileInfo::exists(alignFilePath(pointA)));
    // A's results cannot be saved: "align_result" is a file.
    const QString result = joinPath(libA, QStringLiteral("align_result"));
    removeDir(result);
    QVERIFY(writeFileBytes(result, "not a folder"));
    // This is the same object as session(), as sortingEditsReachTheList checks by address.
    ctrl()->m_session.setModified(true);
    QVERIFY(session().isModified());
    // Patient B, with a sorted time point of its own, becomes current.
    const QString libB = getPatientImageAlignDir(QStringLiteral("卯"));
    const QString pointB = joinPath(libB, kPoints[1]);
    QVERIFY(makePath(zooDirOf(pointB)));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(pointB, QStringLiteral("侧面_full_align.jpg")), 20, 20));
    // The content is no valid state. It only has to exist, so that a deletion in the wrong folder
    // would be noticed.
    QVERIFY(writeFileBytes(alignFilePath(pointB), "B's state"));
    CPatientRecord other;
    other.PatientName = QStringLiteral("卯");
    list()->insertPatientItem(other);
    list()->m_listPatients->setCurrentRow(0);
    CPatientRecord current;
    QVERIFY(list()->getCurrentPatient(current));
    QCOMPARE(current.PatientName, QStringLiteral("卯"));
    m_prompter->clear();

    // The library's "图片整理": the save fails, the run is refused and that is said once.
    functions()->m_pageImageLib->m_timeLineCtrl->m_btnAlignStart->click();
    QCOMPARE(m_prompter->texts().size(), 1);
    QVERIFY(m_prompter->texts().front().startsWith(QStringLiteral("保存图片整理结果失败!\n")));
    QVERIFY(m_prompter->texts().front().contains(QDir::toNativeSeparators(result)));
    // The sorting page comes up in spite of the refusal, still with the groups of A, so the user
    // sees what could not be saved.
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 2);
    QCOMPARE(ctrl()->m_alignDir, libA);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));
    // Opening the page later shows the loaded patient's groups as they are, and says nothing more.
    QCoreApplication::processEvents();
    // Leaving and entering the page again must not start the refused run a second time.
    functions()->m_btnFunction[0]->click();
    functions()->m_btnFunction[2]->click();
    QCOMPARE(m_prompter->texts().size(), 1);
    QCOMPARE(ctrl()->m_alignDir, libA);
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));

    // "删除全部图片整理结果" acts on the folder the page shows (A's), not on the current patient's.
    m_prompter->answers = {true};
    QVERIFY(ctrl()->deleteAlignResults());
    QVERIFY(!QFileInfo::exists(alignFilePath(pointA)));
    QVERIFY(listImageFileNames(pointA).isEmpty());
    QVERIFY(QFileInfo::exists(alignFilePath(pointB)));
    QVERIFY(QFileInfo::exists(joinPath(pointB, QStringLiteral("侧面_full_align.jpg"))));
    QVERIFY(ctrl()->m_groupList.empty());
    deleteFile(result);
}

void tst_imageALignTools::clearAlignStartsOnTheFirstTemplatePage()
{
    sortedPatient(QStringLiteral("辰"), 1);
    // The chosen mode outlasts a change of group but not a change of patient. Page 2 is shown
    // first so that the return to 0 after clearing can be seen.
    ctrl()->setModeIndex(2);
    ctrl()->showGroup(nullptr);
    QCOMPARE(ctrl()->m_curGroupWidget->m_pageStack.currentIndex(), 2);
    ctrl()->clearAlign();
    QCOMPARE(ctrl()->m_modeIndex, 0);
}

void tst_imageALignTools::sortingEditsReachTheList()
{
    sortedPatient(QStringLiteral("辛"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnEyeLine->isEnabled(), kWaitMs);
    QSignalSpy said(ctrl(), &imageAlignCtrl::alignModifiedChanged);
    QVERIFY(said.isValid());
    session().setModified(false);
    tools()->m_btnEyeLine->click();
    // The number of signals for one edit is left open, but the last one has to say modified.
    // Saving, in contrast, must be announced exactly once.
    QVERIFY(!said.isEmpty());
    QCOMPARE(said.last().at(0).toBool(), true);
    QVERIFY(session().isModified());
    said.clear();
    tools()->m_btnSaveAll->click();
    QCOMPARE(said.count(), 1);
    QCOMPARE(said.last().at(0).toBool(), false);
    QVERIFY(!session().isModified());

    // The list keeps no flag of its own: it asks the session, so an edit it heard nothing of is saved too.
    QCOMPARE(&ctrl()->m_session, &session());
    said.clear();
    {
        // Blocks the session's signals while the edit is made, so the flag is set without anyone
        // hearing of it. The blocker ends with the braces, before the list is asked to save.
        const QSignalBlocker quiet(&session());
        tools()->m_btnAxisLine->click();
    }
    QVERIFY(said.isEmpty());
    QVERIFY(session().isModified());
    // Works only because the list reads the flag from the session when it saves; a copy kept up to
    // date by signals would have missed the edit.
    QVERIFY(list()->savePatientChanges());
    QVERIFY(!session().isModified());

    // Showing a stored state is no edit.
    tools()->m_btnSaveAll->click();
    said.clear();
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QVERIFY(!ctrl()->m_groupList.empty());
    // A load may announce the flag, but only as not modified.
    for (const QList<QVariant> &args : said)
        QCOMPARE(args.at(0).toBool(), false);
    QVERIFY(!session().isModified());
}

void tst_imageALignTools::makingSlidesSaysTheSlidesAreStale()
{
    sortedPatient(QStringLiteral("壬"), 1);
    imagePPTCtrl *slides = functions()->m_pageImagePPT->m_pptCtrl;
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnPPTStart->isEnabled(), kWaitMs);
    tools()->m_btnPPTStart->click();
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 3);
    // One time point gives a head slide and a tooth slide.
    QCOMPARE(slides->m_slideFiles.size(), size_t(2));
    // Attached after the first run, so the count covers the second click alone.
    QSignalSpy stale(tools(), &imageALignTools::slidesStale);
    QVERIFY(stale.isValid());
    functions()->m_btnFunction[2]->click();
    // Asked again and answered No: nothing new is made, yet the slide page has let go of what it showed.
    m_prompter->answers = {false};
    tools()->m_btnPPTStart->click();
    QCOMPARE(stale.count(), 1);
    // The slides are released before the question is asked, so they stay released when the answer
    // is No, and the sorting page remains in front.
    QVERIFY(slides->m_slideFiles.empty());
    QCOMPARE(functions()->m_stackedWidget->currentIndex(), 2);
}

void tst_imageALignTools::cellEditsAreAnnouncedBySession()
{
    sortedPatient(QStringLiteral("壬"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front);
    front->setSelected(true);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnRotateLeft->isEnabled(), kWaitMs);
    QStringList views;
    std::vector<align_group_info *> groups;
    std::vector<align_cell_values> values;
    const QMetaObject::Connection heard = connect(
        &ctrl()->m_session, &sortingSession::cellChanged, this,
        [&](const align_group_info *group, const QString &viewName) {
            // The constness is cast away just to compare this pointer with the ones in
            // m_groupList; the group is not changed through it.
            groups.push_back(const_cast<align_group_info *>(group));
            views << viewName;
            // The values are read while the signal is being delivered, which proves that the
            // session has stored the edit before it announces it.
            values.push_back(ctrl()->m_session.heldCell(group, viewName)->values);
        });
    tools()->m_btnRotateLeft->click();
    QCOMPARE(views, QStringList{QStringLiteral("正面")});
    QCOMPARE(groups.front(), ctrl()->m_groupList[0]);
    QCOMPARE(values.front().rotateDegree, -1);
    QVERIFY(values.front() == front->values());
    // The eye bar reaches every cell of the group, and each is announced.
    views.clear();
    values.clear();
    tools()->m_btnEyeLine->click();
    // One announcement for each cell, with none left out and none repeated.
    QCOMPARE(views.size(), int(ctrl()->m_groupList[0]->group_widget->m_cells.size()));
    for (const align_cell_values &v : values)
        QVERIFY(v.eyeLine);
    // The handler writes into local variables of this test, so it is cut off once the checks on
    // the signals are done.
    disconnect(heard);

    // An edit through the session reaches the cell showing it, and only that one, and marks the sorting.
    ctrl()->m_session.setModified(false);
    // An edit hands over a complete set of values. Starting from a copy of the present ones leaves
    // the fields not named here as they were.
    align_cell_values edited = front->values();
    edited.brightness = 40;
    edited.contrast = 120;
    edited.flipVer = !front->values().flipVer;
    edited.left_draw = QPointF(3, 4);
    myLabelSplite *side = cell(0, QStringLiteral("侧面"));
    QVERIFY(side);
    const align_cell_values sideBefore = side->values();
    ctrl()->m_session.editCell(ctrl()->m_groupList[0], QStringLiteral("正面"), edited);
    QVERIFY(front->values() == edited);
    QVERIFY(side->values() == sideBefore);
    QVERIFY(session().isModified());
}

void tst_imageALignTools::editsMarkTheSortingUnsaved_data()
{
    // The column holds the name of a branch in the test, which picks the user action to perform.
    QTest::addColumn<QString>("edit");
    QTest::newRow("typed mark text") << "text";
    QTest::newRow("mark font size") << "size";
    QTest::newRow("mark opacity") << "alpha";
    QTest::newRow("drag") << "drag";
}

void tst_imageALignTools::editsMarkTheSortingUnsaved()
{
    QFETCH(QString, edit);
    const QString lib = sortedPatient(QStringLiteral("癸"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    myLabelSplite *mark = ctrl()->m_curGroupWidget->m_markCell;
    QVERIFY(front);
    QVERIFY(mark && mark->m_textEdit && mark->m_fontTools);
    // Selecting the cell and choosing the tool happen before the save, so the flag found later can
    // only come from the drag itself. The grab paints the cell once, which dragging depends on.
    if (edit == QLatin1String("drag")) {
        front->grab();
        front->setSelected(true);
        QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnDrag->isEnabled(), kWaitMs);
        tools()->m_btnDrag->click();
        QCOMPARE(front->m_toolMode, int(myLabelSplite::DragToolMode));
    }
    QVERIFY(ctrl()->saveAlignResult(true));
    QVERIFY(!ctrl()->m_session.isModified());
    QVERIFY(!session().isModified());

    if (edit == QLatin1String("text")) {
        // The cursor goes to the end first, so the typed letter is appended and can be found
        // there.
        mark->m_textEdit->moveCursor(QTextCursor::End);
        QTest::keyClicks(mark->m_textEdit, QStringLiteral("X"));
        QVERIFY(mark->markText().textIn.endsWith(QLatin1Char('X')));
    } else if (edit == QLatin1String("size")) {
        // Picks a size that differs from the present one, since a combo box set to its current
        // text reports no change: 30 becomes 36, and another size becomes 30. The opacity below is
        // chosen in the same way.
        const int size = mark->markText().fontSize == 30 ? 36 : 30;
        mark->m_fontTools->m_comboSize->setCurrentText(fontTools::sizeText(size));
        QCOMPARE(mark->markText().fontSize, size);
    } else if (edit == QLatin1String("alpha")) {
        const int alpha = mark->markText().alphaPercent == 80 ? 60 : 80;
        mark->m_fontTools->m_comboAlpha->setCurrentText(fontTools::alphaText(alpha));
        QCOMPARE(mark->markText().alphaPercent, alpha);
    } else {
        const QPoint at(front->width() / 2, front->height() / 2);
        sendMouse(front, QEvent::MouseButtonPress, at);
        QVERIFY(front->m_pressed);
        // Three pixels up and to the left from the centre is a small but real movement, in
        // contrast to the click without movement in clickAfterZoomSavesTheZoomedView.
        sendMouse(front, QEvent::MouseMove, at + QPoint(-3, -3));
        sendMouse(front, QEvent::MouseButtonRelease, at + QPoint(-3, -3));
        QVERIFY(!front->m_pressed);
    }
    QVERIFY(ctrl()->m_session.isModified());
    QVERIFY(session().isModified());

    // The save before a patient switch writes the edit.
    const QString markText = mark->markText().textIn;
    const int markSize = mark->markText().fontSize;
    const int markAlpha = mark->markText().alphaPercent;
    const QRectF box = front->values().bbox1;
    list()->savePatientChanges();
    QVERIFY(!session().isModified());
    QJsonObject object;
    QVERIFY(readAlignJson(alignFilePath(joinPath(lib, kPoints[0])), object));
    const QJsonObject stored = object.value(QStringLiteral("mark_text")).toObject();
    QCOMPARE(stored.value(QStringLiteral("textIn")).toString(), markText);
    QCOMPARE(stored.value(QStringLiteral("fontSize")).toInt(), markSize);
    // Forgetting the loaded folder makes loadAlign read the patient's files again instead of
    // keeping the groups it has.
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QCOMPARE(ctrl()->m_curGroupWidget->m_markCell->markText().alphaPercent, markAlpha);
    const QRectF back = cell(0, QStringLiteral("正面"))->values().bbox1;
    QVERIFY(qAbs(back.x() - box.x()) < 1.01 && qAbs(back.y() - box.y()) < 1.01);
    QVERIFY(qAbs(back.width() - box.width()) < 1.01 && qAbs(back.height() - box.height()) < 1.01);
}

void tst_imageALignTools::clickAfterZoomSavesTheZoomedView()
{
    const QString lib = sortedPatient(QStringLiteral("甲乙"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front);
    front->grab();
    front->setSelected(true);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_btnZoomIn->isEnabled(), kWaitMs);
    const QRectF before = front->values().bbox1;
    tools()->m_btnZoomIn->click();
    tools()->m_btnZoomIn->click();
    const QRectF zoomed = front->values().bbox1;
    // Zooming in narrows the rectangle cut from the picture, so a smaller width is the proof that
    // both clicks worked.
    QVERIFY(zoomed.width() < before.width());
    tools()->m_btnDrag->click();
    // Clears the flag after the zoom, so that a flag set by the click below would be noticed.
    QVERIFY(ctrl()->saveAlignResult(true));

    // A click in drag mode that does not move is no drag: the view stays as the screen shows it.
    const QPoint at(front->width() / 2, front->height() / 2);
    sendMouse(front, QEvent::MouseButtonPress, at);
    sendMouse(front, QEvent::MouseButtonRelease, at);
    QCOMPARE(front->values().bbox1, zoomed);
    QVERIFY(!ctrl()->m_session.isModified());
    // Painting again after the click checks that the view still has a usable scale.
    front->grab();
    QVERIFY(front->m_viewScale > 0);

    QVERIFY(ctrl()->saveAlignResult(true));
    const QString saved = joinPath(patientLayout::alignResultDayDir(lib, kPoints[0]), QStringLiteral("正面.jpg"));
    QImageReader reader(saved);
    // The saved view has the size of the zoomed rectangle in picture pixels, with the fractions
    // cut off. If the click had brought back the earlier rectangle, the file would be larger.
    QCOMPARE(reader.size(), QSize(int(zoomed.width()), int(zoomed.height())));
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QVERIFY(qAbs(cell(0, QStringLiteral("正面"))->values().bbox1.width() - zoomed.width()) < 1.01);
}

void tst_imageALignTools::tonePreviewIsTheSavedViewsTone()
{
    sortedPatient(QStringLiteral("甲丙"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front);
    front->grab();
    QVERIFY(front->m_viewPixmap);
    // Every channel value, so that a formula that differs anywhere shows.
    QImage ramp(256, 4, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < 256; ++x)
            ramp.setPixel(x, y, qRgb(x, 255 - x, (x * 7) % 256));
    *front->m_viewPixmap = QPixmap::fromImage(ramp);
    front->setSelected(true);
    QTRY_VERIFY_WITH_TIMEOUT(tools()->m_sliderContrast->isEnabled(), kWaitMs);
    // Going down from 140 to 35 shows that each preview starts from the view and not from the
    // preview before it, whose clipped values could not be brought back.
    for (int contrast : {29, 58, 140, 35}) {
        tools()->m_sliderContrast->setValue(contrast);
        QCOMPARE(front->values().contrast, contrast);
        QVERIFY(front->m_adjustedPixmap);
        // Both images are brought to one format, because images of different formats do not
        // compare as equal.
        const QImage shown = front->m_adjustedPixmap->toImage().convertToFormat(QImage::Format_RGB32);
        const QImage saved = renderCellTone(ramp, front->adjustments()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, saved);
    }
}

namespace {

// A file that cannot be read gives an empty array, and two of those would be equal. A caller that
// compares files has to make sure that one of them has content.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "res_list" entry of "image.align" under timePointDir whose class is viewName.
QJsonObject storedEntry(const QString &timePointDir, const QString &viewName)
{
    // Returns the first match, or an empty object when the file cannot be read or has no such
    // class. Reading a field of an empty object gives an empty text or 0, so a comparison with a
    // real value then fails.
    QJsonObject object;
    if (!readAlignJson(alignFilePath(timePointDir), object))
        return QJsonObject();
    for (const QJsonValue &v : object.value(QStringLiteral("res_list")).toArray())
        if (v.toObject().value(QStringLiteral("class_name")).toString() == viewName)
            return v.toObject();
    return QJsonObject();
}

} // namespace

void tst_imageALignTools::fontPanelEditOutlivesThePanel()
{
    const QString lib = sortedPatient(QStringLiteral("甲子"), 1);
    QVERIFY(ctrl()->m_fontTools);
    ctrl()->m_session.setModified(false);
    // The edit goes through the panel's combo boxes, and the checks below follow it into the
    // session and on to a cell's watermark.
    ctrl()->m_fontTools->m_comboSize->setCurrentText(fontTools::sizeText(36));
    ctrl()->m_fontTools->m_comboDegree->setCurrentText(fontTools::degreeText(15));
    QCOMPARE(ctrl()->labelValues().fontSize, 36);
    QCOMPARE(ctrl()->labelValues().fontDegree, 15);
    QVERIFY(session().isModified());
    QCOMPARE(cell(0, QStringLiteral("侧面"))->watermark().fontSize, 36);
    QCOMPARE(cell(0, QStringLiteral("侧面"))->watermark().degree, 15);

    // The panel goes (the page is rebuilt around it); the settings are the session's.
    delete ctrl()->m_fontTools;
    // The pointer is cleared together with the panel, so the save below has to get its label from
    // the session.
    ctrl()->m_fontTools = nullptr;
    QVERIFY(ctrl()->saveAlignResult(true));
    QJsonObject object;
    QVERIFY(readAlignJson(alignFilePath(joinPath(lib, kPoints[0])), object));
    const QJsonObject label = object.value(QStringLiteral("label_text")).toObject();
    QCOMPARE(label.value(QStringLiteral("fontSize")).toInt(), 36);
    QCOMPARE(label.value(QStringLiteral("fontDegree")).toInt(), 15);
    // A new panel shows what the session holds.
    ctrl()->createFontTools(ctrl()->parentWidget());
    QVERIFY(ctrl()->m_fontTools);
    QCOMPARE(ctrl()->m_fontTools->m_fontSize, 36);
    QCOMPARE(ctrl()->m_fontTools->m_fontDegree, 15);
}

void tst_imageALignTools::storedLabelIsShownAndSavedBackUnchanged()
{
    const QString lib = sortedPatient(QStringLiteral("乙丑"), 1);
    // Size, opacity and text are all set through the panel, so that each of them has to survive
    // the way into the file and back.
    ctrl()->m_fontTools->m_comboSize->setCurrentText(fontTools::sizeText(30));
    ctrl()->m_fontTools->m_comboAlpha->setCurrentText(fontTools::alphaText(80));
    ctrl()->m_fontTools->m_editText->setText(QStringLiteral("诊所"));
    QVERIFY(ctrl()->saveAlignResult(true));
    // A state read once has its draw points whole (the reader rounds them): from then on a load and a save
    // without edits give the same bytes.
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QVERIFY(ctrl()->saveAlignResult(true));
    const QString state = alignFilePath(joinPath(lib, kPoints[0]));
    const QByteArray saved = bytesOf(state);
    // An unreadable file would give empty bytes here and could make the last comparison pass for
    // nothing.
    QVERIFY(!saved.isEmpty());

    // Sorted again: the stored label lands in the session and the panel, and is no edit.
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QCOMPARE(ctrl()->m_groupList.size(), size_t(1));
    QVERIFY(!ctrl()->m_session.isModified());
    QCOMPARE(ctrl()->labelValues().fontSize, 30);
    QCOMPARE(ctrl()->labelValues().alphaPercent, 80);
    QCOMPARE(ctrl()->labelValues().textIn, QStringLiteral("诊所"));
    QCOMPARE(ctrl()->m_fontTools->m_comboSize->currentText(), fontTools::sizeText(30));
    QCOMPARE(ctrl()->m_fontTools->m_comboAlpha->currentText(), fontTools::alphaText(80));
    QCOMPARE(ctrl()->m_fontTools->m_editText->text(), QStringLiteral("诊所"));
    QCOMPARE(cell(0, QStringLiteral("正面"))->watermark().text, QStringLiteral("诊所"));
    QVERIFY(ctrl()->saveAlignResult(true));
    // Byte for byte the same file means that a load followed by a save neither drops nor rewrites
    // a field.
    QCOMPARE(bytesOf(state), saved);
}

void tst_imageALignTools::saveWritesTheSessionsValuesNotTheWidgets()
{
    const QString lib = sortedPatient(QStringLiteral("丙寅"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front && !front->picturePath().isEmpty());
    // The cell has no values of its own that could be written behind the session's back: it shows the
    // session's record, read-only.
    static_assert(!std::is_base_of<align_cell_values, myLabelSplite>::value, "a cell holds no values of its own");
    static_assert(std::is_const<std::remove_reference_t<decltype(front->values())>>::value, "read-only values");
    static_assert(std::is_const<std::remove_reference_t<decltype(front->record())>>::value, "read-only record");
    align_cell_values edited = front->values();
    edited.brightness = 40;
    const QRectF box = front->values().bbox1;
    // Moved and halved, the rectangle differs from the old one in position and size, so a save
    // that still used the earlier one would be caught either way.
    edited.bbox1 = QRectF(box.x() + 2, box.y() + 3, box.width() / 2, box.height() / 2);
    ctrl()->m_session.editCell(ctrl()->m_groupList[0], QStringLiteral("正面"), edited);
    const cellViewSource shown = front->viewSource();
    // The cell offers the new rectangle for drawing and saving at once, without being painted in
    // between.
    QCOMPARE(shown.bbox, edited.bbox1);
    QVERIFY(front->values() == edited);
    QVERIFY(ctrl()->saveAlignResult(true));
    const QString point = joinPath(lib, kPoints[0]);
    const QJsonObject entry = storedEntry(point, QStringLiteral("正面"));
    QCOMPARE(entry.value(QStringLiteral("image_name1")).toString(), QStringLiteral("1"));
    QCOMPARE(entry.value(QStringLiteral("brightness")).toInt(), 40);
    align_group_info back;
    back.time_name = kPoints[0];
    QVERIFY(ctrl()->m_session.readState(lib, back));
    const auto stored = std::find_if(back.cell_list.begin(), back.cell_list.end(), [](const align_cell_info &c) {
        return c.class_name == QStringLiteral("正面");
    });
    QVERIFY(stored != back.cell_list.end());
    // The session's own reader gives the rectangle back practically exactly, so the tolerance is
    // far tighter than the one used after a full load of the page.
    QVERIFY(qAbs(stored->bbox.x() - edited.bbox1.x()) < 1e-6 && qAbs(stored->bbox.width() - edited.bbox1.width()) < 1e-6);
    // The saved view is the one of the session's cell.
    const QString alone = joinPath(m_dir->path(), QStringLiteral("alone.jpg"));
    // Renders the same view a second time from the session's rectangle and the cell's own source.
    // The same inputs give the same JPEG, so the two files can be compared byte by byte.
    QVERIFY(saveCellView(alone, shown.picturePath, edited.bbox1, shown.mark, shown.viewWidth));
    QCOMPARE(bytesOf(joinPath(patientLayout::alignResultDayDir(lib, kPoints[0]), QStringLiteral("正面.jpg"))),
             bytesOf(alone));
}

void tst_imageALignTools::removedPictureIsLeftOutOfTheSave()
{
    const QString lib = sortedPatient(QStringLiteral("丁卯"), 1);
    QVERIFY(ctrl()->saveAlignResult(true));
    const QString results = patientLayout::alignResultDayDir(lib, kPoints[0]);
    const QString frontView = joinPath(results, QStringLiteral("正面.jpg"));
    // The view of the first save is taken away, so a file found there later would have been
    // written by the second save.
    deleteFile(frontView);
    QVERIFY(!QFileInfo::exists(frontView));
    // Removing a file behind the page's back is not an edit; the flag has to come from the cell's
    // delete button.
    QVERIFY(!session().isModified());
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    front->m_btnDelete->click();
    QVERIFY(ctrl()->m_session.isModified());
    QVERIFY(session().isModified());
    // The save before a patient switch writes the other views and leaves this one out.
    list()->savePatientChanges();
    QVERIFY(!session().isModified());
    QVERIFY(!QFileInfo::exists(frontView));
    // The neighbour's view shows that the save really ran, and that just the emptied cell was
    // passed over.
    QVERIFY(QFileInfo::exists(joinPath(results, QStringLiteral("侧面.jpg"))));
    // The state keeps the photograph in its cell: the picture is back at the next load.
    QCOMPARE(storedEntry(joinPath(lib, kPoints[0]), QStringLiteral("正面")).value(QStringLiteral("image_name1")).toString(),
             QStringLiteral("1"));
    ctrl()->m_alignDir.clear();
    ctrl()->loadAlign();
    QVERIFY(!cell(0, QStringLiteral("正面"))->picturePath().isEmpty());
}

void tst_imageALignTools::importedPictureIsStoredWithItsRectangle()
{
    const QString lib = sortedPatient(QStringLiteral("戊辰"), 1);
    myLabelSplite *front = cell(0, QStringLiteral("正面"));
    QVERIFY(front->importPicture(joinPath(zooDirOf(joinPath(lib, kPoints[0])), QStringLiteral("3.jpg"))));
    // The state the import rewrites has the imported picture's rectangle, before any save.
    align_group_info back;
    back.time_name = kPoints[0];
    // Reads the file into a separate group, so the comparison is between the disk and the cell and
    // not between the cell and itself.
    QVERIFY(ctrl()->readAlignFile(lib, &back));
    const auto stored = std::find_if(back.cell_list.begin(), back.cell_list.end(), [](const align_cell_info &c) {
        return c.class_name == QStringLiteral("正面");
    });
    QVERIFY(stored != back.cell_list.end());
    QVERIFY(qAbs(stored->bbox.x() - front->values().bbox1.x()) < 1e-6 && qAbs(stored->bbox.y() - front->values().bbox1.y()) < 1e-6);
    QVERIFY(qAbs(stored->bbox.width() - front->values().bbox1.width()) < 1e-6);
    // The import has rewritten the state file, yet the sorting still counts as unsaved.
    QVERIFY(session().isModified());
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_imageALignTools>(argc, argv);
}

#include "tst_imagealigntools.moc"
