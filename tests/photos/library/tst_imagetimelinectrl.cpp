// The photo library page with its control bar, time points, thumbnail lists and viewer, on the program's
// main window with a current patient.
#include "photos/library/widgets/imagetimelinectrl.h"

#include "common/filesizelimit.h"
#include "common/hostilepictures.h"
#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "common/waitlimits.h"
#include "photofixture.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/library/pictureimportjob.h"
#include "photos/library/storablepicture.h"
#include "photos/library/widgets/timelabelleft.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "photos/library/widgets/timeliblabel.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/jobcontext.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"
#include "shell/picturefault.h"
#include "shell/pixelpool.h"
#include "shell/installsettings.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class tst_ImageTimeLineCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadShowsTimePointsInDateOrder();
    void secondLoadReadsNothing();
    void importForAnotherLibraryLeavesThePage();
    void importIntoShownLibraryPlacesByDate();
    void appendSkipsPhotoAlreadyThere();
    void deleteTimePointActsOnShownLibrary();
    void clearAllRemovesEveryPhotoFolder();
    void answerAfterAnotherLibraryDeletesNothing_data();
    void answerAfterAnotherLibraryDeletesNothing();
    void dropMovesPhotoBetweenTimePoints();
    void dropIntoDamagedIndexKeepsTheSource();
    void rotateTurnsTheStoredPhoto();
    void rotateFailureIsSaidAndKeepsThePhoto_data();
    void rotateFailureIsSaidAndKeepsThePhoto();
    void photosTurnedBySortingReachTheShownLibrary();
    void thumbnailBoxesAndBlockHeight();
    void viewerBrowsesAndDeletes();
    void viewerClosesWhenPageIsCleared();
    void importWithUnwritableIndexShowsNothing();
    void fullDiskImportTellsOnceWithTheCause();
    void damagedPhotosAreToldOnceWithTheirCauses();
    void longJobsTurnTheEventLoopAtEveryPhoto_data();
    void longJobsTurnTheEventLoopAtEveryPhoto();
    void heldRowsAreAllShownInPlace();
    void importedThumbnailsFitTheirBlock();
    void missingIndexIsListedFromFiles();
    void damagedIndexesAreNamedOnceAndListedFromFiles();
    void appendToDamagedIndexTellsOnce();
    void deleteFailureKeepsTheThumbnail();
    void dropWhoseSourceStaysMovesNothing();
    void thumbnailShowsWholePhotoCentred();
    void escapeClosesTheViewer();
    void arrowKeysBrowseTheViewer_data();
    void arrowKeysBrowseTheViewer();
    void viewerGoesWithItsList();
    void screenshots();
    void poolShowsTheOneThreadThumbnails_data();
    void poolShowsTheOneThreadThumbnails();
    void progressShowsPercentagesAndTheEnd_data();
    void progressShowsPercentagesAndTheEnd();
    void pageReadsItsPhotosOnThePool_data();
    void pageReadsItsPhotosOnThePool();
    void thumbnailScrolledOffAndBackShowsItsPhoto();
    void pageHoldsAFewScreensOfPictures();
    void rowsOnScreenKeepTheirPicturesWhileScrolling();
    void buttonOfARowBroughtBackActsOnItsPhoto_data();
    void buttonOfARowBroughtBackActsOnItsPhoto();
    void photoDeletedWhileOffScreen();
    void photoSizeIsTheReaders_data();
    void photoSizeIsTheReaders();

public slots:
    // The folder a thumbnail's folder button opens.
    void openedUrl(const QUrl &url) { m_openedUrls << url; }

private:
    middleWidgetFunctions *functions() const { return g_mainWindow->m_middleWidget.m_functions; }
    middleWidgetImageTime *page() const { return functions()->m_pageImageLib; }
    imageTimeLineCtrl *ctrl() const { return page()->m_timeLineCtrl; }
    middleWidgetPatientList *list() const { return g_mainWindow->m_middleWidget.m_patientList; }
    QString libOf(const QString &patient) const { return getPatientImageAlignDir(patient); }
    // Lists patient and loads it: the page follows the loaded patient.
    void selectPatient(const QString &name)
    {
        CPatientRecord rec;
        rec.PatientName = name;
        rec.PatientBirthday = QStringLiteral("2001-02-03");
        list()->insertPatientItem(rec);
        list()->selectRow(0);
    }
    // Stores count photos of w x h into time point day of lib through the import job; coloured, each of its own
    // colour, so that a thumbnail shows whose photo it is.
    void storePhotos(const QString &lib, const QString &day, int count, int w = 80, int h = 60, bool coloured = false)
    {
        const QString src = joinPath(m_dir->path(), QStringLiteral("src-%1").arg(++m_srcCount));
        QVERIFY(makePath(src));
        image_time_info group;
        group.lib_dir = lib;
        group.dir_name = day;
        for (int i = 0; i < count; ++i) {
            image_file_info photo;
            photo.file_name = joinPath(src, QStringLiteral("p%1.jpg").arg(i));
            if (coloured) {
                QImage picture(w, h, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv((i * 37) % 360, 200, 100 + (i * 13) % 150));
                QVERIFY(picture.save(photo.file_name, "JPEG", 95));
            } else {
                QVERIFY(PhotoFixture::saveJpeg(photo.file_name, w, h));
            }
            photo.src_file_name = fileNameOf(photo.file_name);
            photo.src_file_datetime = day.left(10) + QStringLiteral(" 10:%1:%2")
                                                         .arg(m_srcCount % 60, 2, 10, QLatin1Char('0'))
                                                         .arg(i % 60, 2, 10, QLatin1Char('0'));
            group.file_list.push_back(photo);
        }
        pictureImportJob job(lib, {group});
        jobContext quiet;
        QVERIFY(job.run(quiet));
    }
    // The picture item should show: its own photo's thumbnail.
    static QImage expectedThumbnail(const myListWidget *list, const QListWidgetItem *item)
    {
        const QString path = item->data(Qt::UserRole).value<image_file_info>().file_name;
        return QPixmap::fromImage(myListWidgetItem::readThumbnail(path, list->m_thumbWidth, list->m_thumbHeight))
            .toImage();
    }
    // The first thumbnail of the list's last row: in the column of the first one, which the page always shows.
    static QListWidgetItem *lastRowStart(const myListWidget *list)
    {
        const int left = list->visualItemRect(list->item(0)).left();
        for (int row = list->count() - 1; row > 0; --row)
            if (list->visualItemRect(list->item(row)).left() == left)
                return list->item(row);
        return list->item(0);
    }
    static bool onScreen(const myListWidget *list, const QListWidgetItem *item)
    {
        return list->viewport()->visibleRegion().intersects(list->visualItemRect(item));
    }
    QScrollBar *pageScroll() const { return page()->m_ImageThumb->verticalScrollBar(); }
    // Adds count entries whose files do not exist to the index of zooDir: its next write then needs more than
    // 4 KB, while a photo's copy does not.
    void padIndex(const QString &zooDir, int count = 80)
    {
        QJsonObject index;
        QCOMPARE(readZooIndex(zooDir, index), ZooIndexState::Ok);
        QJsonArray list = index.value(QStringLiteral("img_list")).toArray();
        for (int i = 0; i < count; ++i)
            list.append(zooEntry(QStringLiteral("%1.jpg").arg(1000 + i), QStringLiteral("gone%1.jpg").arg(i),
                                 QStringLiteral("2018-05-05 05:05:05")));
        index.insert(QStringLiteral("img_list"), list);
        QVERIFY(writeZooIndex(zooDir, index));
    }
    // Stores picture as one photo of time point day through the import job.
    void storePicture(const QString &lib, const QString &day, const QImage &picture)
    {
        const QString src = joinPath(m_dir->path(), QStringLiteral("src-%1").arg(++m_srcCount));
        QVERIFY(makePath(src));
        image_time_info group;
        group.lib_dir = lib;
        group.dir_name = day;
        image_file_info photo;
        photo.file_name = joinPath(src, QStringLiteral("pic.jpg"));
        QVERIFY(picture.save(photo.file_name, "JPEG", 95));
        photo.src_file_name = QStringLiteral("pic%1.jpg").arg(m_srcCount);
        photo.src_file_datetime = day + QStringLiteral(" 11:00:00");
        group.file_list.push_back(photo);
        pictureImportJob job(lib, {group});
        jobContext quiet;
        QVERIFY(job.run(quiet));
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (const image_time_info &g : page()->timePoints())
            names << g.dir_name + QLatin1Char(':') + QString::number(g.file_list.size());
        return names;
    }
    void openLibraryPage()
    {
        functions()->m_btnFunction[1]->click();
        QCOMPARE(functions()->m_stackedWidget->currentIndex(), 1);
    }
    // A button of a thumbnail's painted bar, found by its tool tip; click() scrolls it into view and clicks it.
    struct ItemButton
    {
        myListWidget *list = nullptr;
        QListWidgetItem *item = nullptr;
        int action = -1;
        explicit operator bool() const { return list && item && action >= 0; }
        const ItemButton *operator->() const { return this; }
        void click() const
        {
            QVERIFY(*this);
            scrollIntoView(list, item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->actionRect(item, action).center());
        }
    };
    ItemButton itemButton(myListWidgetItem *item, const QString &tip) const
    {
        auto *list = qobject_cast<myListWidget *>(item->listWidget());
        for (int action = 0; action < myListWidgetItem::ActionCount; ++action)
            if (myListWidgetItem::actionTip(myListWidgetItem::Action(action)) == tip)
                return ItemButton {list, item, action};
        return ItemButton();
    }
    // Scrolls the list (a long time point scrolls on its own) and the page so that item's row is on screen.
    static void scrollIntoView(myListWidget *list, QListWidgetItem *item)
    {
        list->scrollToItem(item);
        QScrollArea *area = nullptr;
        for (QWidget *up = list; up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget())
            return;
        const QRect cell = list->visualItemRect(item);
        const QPoint centre = list->viewport()->mapTo(area->widget(), cell.center());
        area->ensureVisible(centre.x(), centre.y(), cell.width(), cell.height());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingPrompter> m_prompter;
    QList<QUrl> m_openedUrls;
    int m_srcCount = 0;
};

void tst_ImageTimeLineCtrl::initTestCase()
{
    PhotoFixture::setFileKeys();
    QFile file(InstallSettings::defaultFilePath());
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("dbPassphrase:Library-Pass-16ch!\n");
    file.close();
    InstallSettings::reload();
    MainWindow *window = PatientFixture::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_ImageTimeLineCtrl::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    g_app->m_settings.PatientsDir = m_dir->path();
    m_prompter.reset(new RecordingPrompter);
    list()->clearPatientList();
    g_mainWindow->resetPatientPages();
    QVERIFY(ctrl()->m_imageLibDir.isEmpty());
}

void tst_ImageTimeLineCtrl::cleanup()
{
    functions()->m_btnFunction[0]->click();
    g_mainWindow->resetPatientPages();
    list()->clearPatientList();
    m_prompter.reset();
    m_dir.reset();
}

void tst_ImageTimeLineCtrl::loadShowsTimePointsInDateOrder()
{
    const QString lib = libOf(QStringLiteral("张三"));
    storePhotos(lib, QStringLiteral("2019-03-01"), 2);
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-01-22-01"), 3);
    QVERIFY(makePath(zooDirOf(joinPath(lib, QStringLiteral("2019-04-01")))));   // no photo: not shown
    QVERIFY(makePath(joinPath(lib, QStringLiteral("align_result"))));
    selectPatient(QStringLiteral("张三"));
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22-01:3"), QStringLiteral("2019-01-22:1"),
                                        QStringLiteral("2019-03-01:2")}));
    QCOMPARE(ctrl()->m_imageLibDir, toNativePath(lib));
    QCOMPARE(ctrl()->m_labelLibDir->text(), QStringLiteral("  图片库目录: ") + toNativePath(lib));
    QVERIFY(m_prompter->boxes.empty());
    const std::vector<image_file_info> photos = page()->timePoints()[0].file_list;
    QCOMPARE(fileNameOf(photos[2].file_name), QStringLiteral("2.jpg"));
    QVERIFY(photos[2].item);
}

void tst_ImageTimeLineCtrl::secondLoadReadsNothing()
{
    const QString lib = libOf(QStringLiteral("李四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-02-22"), 1);
    selectPatient(QStringLiteral("李四"));
    openLibraryPage();
    imageThumbWidget *shown = page()->findTimePoint(QStringLiteral("2019-01-22"));
    QVERIFY(shown);
    // Damage the disk: a reload would now miss a time point and show a notice.
    QVERIFY(writeFileBytes(zooIndexPath(zooDirOf(joinPath(lib, QStringLiteral("2019-02-22")))), QByteArray(7, 'x')));
    functions()->m_btnFunction[0]->click();
    openLibraryPage();
    QCOMPARE(page()->findTimePoint(QStringLiteral("2019-01-22")), shown);
    QCOMPARE(page()->timePoints().size(), size_t(2));
    QVERIFY(m_prompter->boxes.empty());
    // After a reset the page reads the disk again.
    g_mainWindow->resetPatientPages();
    openLibraryPage();
    QVERIFY(page()->findTimePoint(QStringLiteral("2019-01-22")) != shown);
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-02-22:1")}));
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("读取图片库配置文件失败, 已按图片文件列出: %1")
                                                  .arg(toNativePath(joinPath(lib, QStringLiteral("2019-02-22"))))});
}

void tst_ImageTimeLineCtrl::importForAnotherLibraryLeavesThePage()
{
    const QString lib = libOf(QStringLiteral("王五"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("王五"));
    openLibraryPage();
    const QStringList before = shownNames();

    const QString src = joinPath(m_dir->path(), QStringLiteral("qr"));
    QVERIFY(makePath(src));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(src, QStringLiteral("x.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(joinPath(src, QStringLiteral("x.jpg")), QStringLiteral("2019:01:22 12:00:00")));
    const QString other = libOf(QStringLiteral("赵六"));
    ctrl()->importPictureDir(other, src);
    QCOMPARE(shownNames(), before);
    QVERIFY(QFile::exists(joinPath(zooDirOf(joinPath(other, QStringLiteral("2019-01-22"))), QStringLiteral("0.jpg"))));
}

void tst_ImageTimeLineCtrl::importIntoShownLibraryPlacesByDate()
{
    const QString lib = libOf(QStringLiteral("孙七"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    selectPatient(QStringLiteral("孙七"));
    openLibraryPage();

    const QString src = joinPath(m_dir->path(), QStringLiteral("camera"));
    QVERIFY(makePath(src));
    const char *const dates[] = {"2019:02:10 09:00:00", "2019:01:22 18:00:00"};
    for (int i = 0; i < 2; ++i) {
        const QString path = joinPath(src, QStringLiteral("n%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(path, 64, 48));
        QVERIFY(PhotoFixture::setExif(path, QString::fromLatin1(dates[i])));
    }
    m_prompter->paths.push_back(src);
    ctrl()->m_btnAlignAppendDir->click();
    QCOMPARE(m_prompter->captions, QStringList{QStringLiteral("选择图片路径")});
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:2"), QStringLiteral("2019-02-10:1"),
                                        QStringLiteral("2019-03-01:1")}));
    const std::vector<image_file_info> day = page()->timePoints()[0].file_list;
    QCOMPARE(day[1].src_file_name, QStringLiteral("n1.jpg"));
    QCOMPARE(fileNameOf(day[1].file_name), QStringLiteral("1.jpg"));
    // The thumbnails handed over by the import are those read from the stored copies.
    for (const image_time_info &group : page()->timePoints()) {
        const myListWidget *thumbs = page()->findTimePoint(group.dir_name)->m_listWidget;
        for (const image_file_info &photo : group.file_list) {
            auto *item = dynamic_cast<myListWidgetItem *>(photo.item);
            QVERIFY(item);
            const QImage expected = myListWidgetItem::readThumbnail(photo.file_name, thumbs->m_thumbWidth,
                                                                    thumbs->m_thumbHeight);
            QVERIFY(!expected.isNull());
            QCOMPARE(item->shownPicture().toImage(), QPixmap::fromImage(expected).toImage());
        }
    }
}

void tst_ImageTimeLineCtrl::appendSkipsPhotoAlreadyThere()
{
    const QString lib = libOf(QStringLiteral("周八"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("周八"));
    openLibraryPage();
    // p0.jpg with the stored photo's capture time is the same photo.
    QString stored = page()->timePoints()[0].file_list[0].src_file_datetime;
    stored.replace(QLatin1Char('-'), QLatin1Char(':'));
    const QByteArray storedTime = stored.toLatin1();
    const QString src = joinPath(m_dir->path(), QStringLiteral("pick"));
    QVERIFY(makePath(src));
    QStringList chosen;
    const char *const names[] = {"a.jpg", "p0.jpg", "c.jpg"};
    const char *const dates[] = {"2019:05:05 09:00:00", storedTime.constData(), "2019:05:05 09:00:02"};
    for (int i = 0; i < 3; ++i) {
        const QString path = joinPath(src, QString::fromLatin1(names[i]));
        QVERIFY(PhotoFixture::saveJpeg(path, 64, 48));
        QVERIFY(PhotoFixture::setExif(path, QString::fromLatin1(dates[i])));
        chosen << path;
    }
    // The same photo again from another folder: one notice names both.
    const QString againDir = joinPath(m_dir->path(), QStringLiteral("again"));
    QVERIFY(makePath(againDir));
    const QString again = joinPath(againDir, QStringLiteral("p0.jpg"));
    QVERIFY(PhotoFixture::saveJpeg(again, 64, 48));
    QVERIFY(PhotoFixture::setExif(again, QString::fromLatin1(storedTime.constData())));
    chosen << again;
    m_prompter->paths.push_back(chosen.join(QLatin1Char('\n')));
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    QVERIFY(widget);
    widget->m_timeLabel->m_btnAdd->click();
    QCOMPARE(m_prompter->texts(),
             QStringList{QStringLiteral("文件 %1 已经存在!").arg(chosen[1] + QStringLiteral(", ") + again)});
    // The photos join the time point whatever their own day.
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:3")});
    QJsonObject index;
    QCOMPARE(readZooIndex(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22"))), index), ZooIndexState::Ok);
    QCOMPARE(index.value(QStringLiteral("img_list")).toArray().size(), 3);
}

void tst_ImageTimeLineCtrl::deleteTimePointActsOnShownLibrary()
{
    const QString lib = libOf(QStringLiteral("吴九"));
    const QString other = libOf(QStringLiteral("郑十"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    storePhotos(other, QStringLiteral("2019-01-22"), 1);
    QVERIFY(writeFileBytes(joinPath3(lib, QStringLiteral("2019-01-22"), QStringLiteral("image.align")), "state"));
    selectPatient(QStringLiteral("吴九"));
    openLibraryPage();
    CPatientRecord current;
    current.PatientName = QStringLiteral("郑十");
    list()->insertPatientItem(current);    // current now, not loaded: the page still shows 吴九

    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    m_prompter->answers.push_back(false);
    widget->m_timeLabel->m_btnDelete->click();
    QCOMPARE(page()->timePoints().size(), size_t(2));
    m_prompter->answers.push_back(true);
    widget->m_timeLabel->m_btnDelete->click();
    QCOMPARE(m_prompter->texts(), (QStringList{QStringLiteral("确定要删除该图片点?"), QStringLiteral("确定要删除该图片点?")}));
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-03-01:1")});
    QVERIFY(!QFileInfo::exists(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")))));
    QVERIFY(QFileInfo::exists(joinPath3(lib, QStringLiteral("2019-01-22"), QStringLiteral("image.align"))));
    QVERIFY(QFileInfo::exists(zooDirOf(joinPath(other, QStringLiteral("2019-01-22")))));
}

void tst_ImageTimeLineCtrl::clearAllRemovesEveryPhotoFolder()
{
    selectPatient(QStringLiteral("陈一"));
    openLibraryPage();
    ctrl()->m_btnAlignClearAll->click();
    QVERIFY(m_prompter->boxes.empty());    // empty page: no question

    g_mainWindow->resetPatientPages();
    const QString lib = libOf(QStringLiteral("陈一"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    QVERIFY(makePath(zooDirOf(joinPath(lib, QStringLiteral("2019-02-02")))));   // not shown
    QVERIFY(makePath(joinPath(lib, QStringLiteral("ppt_align"))));
    openLibraryPage();
    ctrl()->m_btnAlignClearAll->click();
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("确定要删除全部图片?")});
    QVERIFY(page()->timePoints().empty());
    QVERIFY(!QFileInfo::exists(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")))));
    QVERIFY(!QFileInfo::exists(zooDirOf(joinPath(lib, QStringLiteral("2019-02-02")))));
    QVERIFY(QFileInfo::exists(joinPath(lib, QStringLiteral("2019-01-22"))));
    QVERIFY(QFileInfo::exists(joinPath(lib, QStringLiteral("ppt_align"))));
}

void tst_ImageTimeLineCtrl::answerAfterAnotherLibraryDeletesNothing_data()
{
    QTest::addColumn<bool>("clearAll");
    QTest::newRow("delete a time point") << false;
    QTest::newRow("clear all") << true;
}

void tst_ImageTimeLineCtrl::answerAfterAnotherLibraryDeletesNothing()
{
    QFETCH(bool, clearAll);
    const QString lib = libOf(QStringLiteral("甲一"));
    const QString other = libOf(QStringLiteral("乙二"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(other, QStringLiteral("2019-01-22"), 2);
    selectPatient(QStringLiteral("甲一"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    QVERIFY(widget);
    // While the question is open, another patient is loaded and the page asked for its library, as queued
    // input and the page's own reload would do.
    m_prompter->onBox = [this] {
        CPatientRecord rec;
        rec.PatientName = QStringLiteral("乙二");
        g_mainWindow->m_loadedPatient.load(rec);
        ctrl()->loadImageLib();
    };
    m_prompter->answers = {true};
    if (clearAll)
        ctrl()->m_btnAlignClearAll->click();
    else
        widget->m_timeLabel->m_btnDelete->click();
    m_prompter->onBox = nullptr;
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    // The answer was about the library the question was asked on: nothing of either library goes.
    QCOMPARE(int(listImageFileNames(zooDirOf(joinPath(other, QStringLiteral("2019-01-22")))).size()), 2);
    QCOMPARE(int(listImageFileNames(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")))).size()), 1);
    // Once the question is gone the page reads the patient loaded meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(ctrl()->m_imageLibDir, toNativePath(other), kWaitMs);
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:2")});
}

void tst_ImageTimeLineCtrl::dropMovesPhotoBetweenTimePoints()
{
    const QString lib = libOf(QStringLiteral("林二"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    selectPatient(QStringLiteral("林二"));
    openLibraryPage();
    myListWidget *source = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    myListWidget *target = page()->findTimePoint(QStringLiteral("2019-03-01"))->m_listWidget;
    const image_file_info moved = source->item(1)->data(Qt::UserRole).value<image_file_info>();
    source->m_pressedItem = source->item(1);
    QVERIFY(target->takeDroppedPhoto(source));
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:2")}));
    QVERIFY(!QFile::exists(moved.file_name));
    const image_file_info arrived = target->item(1)->data(Qt::UserRole).value<image_file_info>();
    QCOMPARE(fileNameOf(arrived.file_name), QStringLiteral("1.jpg"));
    QCOMPARE(arrived.src_file_name, moved.src_file_name);
    QCOMPARE(arrived.src_file_datetime, moved.src_file_datetime);
    std::vector<image_file_info> left, right;
    readImageLibConfig(joinPath(lib, QStringLiteral("2019-01-22")), left);
    readImageLibConfig(joinPath(lib, QStringLiteral("2019-03-01")), right);
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(right.size(), size_t(2));
}

void tst_ImageTimeLineCtrl::dropIntoDamagedIndexKeepsTheSource()
{
    const QString lib = libOf(QStringLiteral("黄三"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    selectPatient(QStringLiteral("黄三"));
    openLibraryPage();
    const QString targetZoo = zooDirOf(joinPath(lib, QStringLiteral("2019-03-01")));
    const QByteArray damaged(32, 'd');
    QVERIFY(writeFileBytes(zooIndexPath(targetZoo), damaged));
    myListWidget *source = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    myListWidget *target = page()->findTimePoint(QStringLiteral("2019-03-01"))->m_listWidget;
    const image_file_info kept = source->item(0)->data(Qt::UserRole).value<image_file_info>();
    source->m_pressedItem = source->item(0);
    QVERIFY(!target->takeDroppedPhoto(source));
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:1")}));
    QVERIFY(QFile::exists(kept.file_name));
    QCOMPARE(listImageFileNames(targetZoo), QStringList{QStringLiteral("0.jpg")});
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(targetZoo), after));
    QCOMPARE(after, damaged);
}

void tst_ImageTimeLineCtrl::rotateTurnsTheStoredPhoto()
{
    const QString lib = libOf(QStringLiteral("何四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1, 80, 60);
    selectPatient(QStringLiteral("何四"));
    openLibraryPage();
    auto *item = dynamic_cast<myListWidgetItem *>(page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget->item(0));
    QVERIFY(item);
    const QString path = item->m_info.file_name;
    const ItemButton right = itemButton(item, QStringLiteral("顺时针旋转90度"));
    const ItemButton left = itemButton(item, QStringLiteral("逆时针旋转90度"));
    QVERIFY(right && left);
    right.click();
    QImage turned(path);
    QCOMPARE(turned.size(), QSize(60, 80));
    // Clockwise: the dark top-left corner goes to the top right.
    QVERIFY(qGray(turned.pixel(50, 10)) < 60);
    QVERIFY(qGray(turned.pixel(10, 70)) > 120);
    left.click();
    QCOMPARE(QImage(path).size(), QSize(80, 60));
    QVERIFY(qGray(QImage(path).pixel(10, 10)) < 60);
}

void tst_ImageTimeLineCtrl::rotateFailureIsSaidAndKeepsThePhoto_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("file-size limit") << "limit";
    QTest::newRow("read-only folder") << "read-only";
    // Turned, the part it lacks would be made-up pixels in a file that reads whole.
    QTest::newRow("photo cut short") << "cut";
}

void tst_ImageTimeLineCtrl::rotateFailureIsSaidAndKeepsThePhoto()
{
    QFETCH(QString, why);
    const bool readOnlyFolder = why == QLatin1String("read-only");
    const QString name = readOnlyFolder ? QStringLiteral("孙六")
        : why == QLatin1String("cut")   ? QStringLiteral("王十")
                                        : QStringLiteral("周七");
    const QString lib = libOf(name);
    storePhotos(lib, QStringLiteral("2019-01-22"), 1, 80, 60);
    selectPatient(name);
    openLibraryPage();
    auto *item = dynamic_cast<myListWidgetItem *>(page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget->item(0));
    QVERIFY(item);
    const QString path = item->m_info.file_name;
    // Noise, so that the turned picture's JPEG is far above the limit.
    QImage noise(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 256, (x * 13 + y * 211) % 256));
    QVERIFY(noise.save(path, "JPEG", 95));
    if (why == QLatin1String("cut"))
        QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
    QByteArray before;
    QVERIFY(readFileBytes(path, before));
    const QString zoo = dirPathOf(path);
    const QFile::Permissions permissions = QFile::permissions(zoo);
    auto restore = qScopeGuard([&] { QFile::setPermissions(zoo, permissions); });
    const ItemButton right = itemButton(item, QStringLiteral("顺时针旋转90度"));
    QVERIFY(right);
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(zoo, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        if (QFileInfo(zoo).isWritable())
            QSKIP("this user writes into read-only folders");
        right.click();
    } else if (why == QLatin1String("cut")) {
        right.click();
    } else {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        right.click();
    }
    // Said once, with its cause.
    const QStringList texts = m_prompter->texts();
    QCOMPARE(texts.size(), 1);
    const QString prefix = QStringLiteral("旋转图片失败: %1 (").arg(toNativePath(path));
    QVERIFY2(texts[0].startsWith(prefix) && texts[0].endsWith(QLatin1Char(')')) && texts[0].size() > prefix.size() + 1,
             qPrintable(texts[0]));
    if (why == QLatin1String("cut"))
        QCOMPARE(texts[0], prefix + pictureFaultShown(pictureDataFault(before)) + QLatin1Char(')'));
    else if (why == QLatin1String("limit"))
        QCOMPARE(texts[0], prefix + qt_error_string(EFBIG) + QLatin1Char(')'));
    QByteArray after;
    QVERIFY(readFileBytes(path, after));
    QCOMPARE(after, before);
    QCOMPARE(QDir(zoo).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".jpg")).size(), 1);
}

void tst_ImageTimeLineCtrl::photosTurnedBySortingReachTheShownLibrary()
{
    const QString lib = libOf(QStringLiteral("吴八"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2, 80, 60);
    selectPatient(QStringLiteral("吴八"));
    openLibraryPage();
    myListWidget *strip = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    auto *turnedItem = dynamic_cast<myListWidgetItem *>(strip->item(0));
    auto *keptItem = dynamic_cast<myListWidgetItem *>(strip->item(1));
    QVERIFY(turnedItem && keptItem);
    auto shown = [](myListWidgetItem *item) { return item->shownPicture().toImage(); };
    const QImage before = shown(turnedItem);
    const QImage keptBefore = shown(keptItem);
    QVERIFY(!before.isNull());
    // The sorting run turns a stored photo a quarter, as for a predicted rotation, and says so.
    const QString path = turnedItem->m_info.file_name;
    QVERIFY(QImage(path).transformed(QTransform().rotate(90)).save(path, "JPEG", 95));
    imageAlignCtrl *sorting = functions()->m_pageImageAlign->m_alignCtrl;
    emit sorting->photosTurned(libOf(QStringLiteral("郑九")), QStringLiteral("2019-01-22"), {path});
    QCOMPARE(shown(turnedItem), before);   // another patient's library: the page stays
    emit sorting->photosTurned(lib, QStringLiteral("2019-01-22"), {path});
    QVERIFY(shown(turnedItem) != before);
    QCOMPARE(shown(keptItem), keptBefore);
}

void tst_ImageTimeLineCtrl::thumbnailBoxesAndBlockHeight()
{
    const QString lib = libOf(QStringLiteral("罗五"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1, 400, 300);
    storePhotos(lib, QStringLiteral("2019-01-22"), 1, 300, 400);
    storePhotos(lib, QStringLiteral("2019-02-22"), 9, 40, 30);
    selectPatient(QStringLiteral("罗五"));
    openLibraryPage();
    const int w = functions()->width();
    imageThumbWidget *mixed = page()->findTimePoint(QStringLiteral("2019-01-22"));
    QCOMPARE(mixed->m_listWidget->m_thumbWidth, int(w / 9.0));
    QCOMPARE(mixed->m_listWidget->m_thumbHeight, int(w / 9.0));    // largest width and height: square
    imageThumbWidget *nine = page()->findTimePoint(QStringLiteral("2019-02-22"));
    QCOMPARE(nine->minimumHeight(), 3 * nine->m_listWidget->m_cellHeight);
    QCOMPARE(mixed->minimumHeight(), 2 * mixed->m_listWidget->m_cellHeight);
    QCOMPARE(nine->minimumWidth(), int(w - w / 9.0 / 5.0));
}

void tst_ImageTimeLineCtrl::viewerBrowsesAndDeletes()
{
    const QString lib = libOf(QStringLiteral("梁六"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 3);
    selectPatient(QStringLiteral("梁六"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    myListWidget *thumbs = widget->m_listWidget;
    widget->slotDBclickedImageItem(thumbs->item(0));
    timeLibLabel *viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->size(), g_mainWindow->m_middleWidget.size());
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("0.jpg"));
    viewer->m_btnPrevious->click();
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("0.jpg"));
    viewer->m_btnNext->click();
    viewer->m_btnNext->click();
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("2.jpg"));
    viewer->m_btnNext->click();
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("2.jpg"));
    // Painted: the white canvas with the photo in the middle.
    const QImage shot = viewer->grab().toImage();
    QCOMPARE(shot.pixelColor(2, shot.height() / 2), QColor(Qt::white));

    m_prompter->answers.push_back(false);
    viewer->m_btnDelete->click();
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("2.jpg"));
    QCOMPARE(thumbs->count(), 3);
    viewer->m_btnDelete->click();    // last of three: the new last one shows
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("1.jpg"));
    QVERIFY(!QFile::exists(joinPath(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22"))), QStringLiteral("2.jpg"))));
    viewer->m_btnPrevious->click();
    viewer->m_btnDelete->click();    // first: the one that followed it shows
    QCOMPARE(fileNameOf(viewer->m_filePath), QStringLiteral("1.jpg"));
    QPointer<timeLibLabel> guard(viewer);
    viewer->m_btnDelete->click();    // the only one: the viewer closes
    QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), kWaitMs);
    QCOMPARE(thumbs->count(), 0);
    QCOMPARE(page()->timePoints().size(), size_t(1));
}

void tst_ImageTimeLineCtrl::viewerClosesWhenPageIsCleared()
{
    const QString lib = libOf(QStringLiteral("宋七"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    selectPatient(QStringLiteral("宋七"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(widget->m_listWidget->item(0));
    QPointer<timeLibLabel> viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    g_mainWindow->resetPatientPages();
    viewer->m_btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer || !viewer->isVisible(), kWaitMs);
}

void tst_ImageTimeLineCtrl::poolShowsTheOneThreadThumbnails_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("8 threads") << 8;
}

void tst_ImageTimeLineCtrl::poolShowsTheOneThreadThumbnails()
{
    QFETCH(int, threads);
    const QString lib = libOf(QStringLiteral("潘七"));
    // More photos than are in flight at once, of different sizes, in two time points.
    for (int i = 0; i < 19; ++i)
        storePhotos(lib, i % 3 ? QStringLiteral("2019-01-22") : QStringLiteral("2019-02-22"), 1, 60 + 13 * i,
                    200 - 7 * i);
    selectPatient(QStringLiteral("潘七"));
    struct Shown
    {
        QStringList names;
        QList<QImage> pictures;
    };
    auto show = [this](int count) {
        PixelPool::setThreadCount(count);
        ctrl()->clearImageLib();
        ctrl()->m_imageLibDir.clear();
        openLibraryPage();
        ctrl()->loadImageLib();
        PixelPool::setThreadCount(0);
        Shown shown;
        for (const image_time_info &group : page()->timePoints()) {
            for (const image_file_info &photo : group.file_list) {
                shown.names << group.dir_name + QLatin1Char('/') + fileNameOf(photo.file_name);
                auto *item = dynamic_cast<myListWidgetItem *>(photo.item);
                shown.pictures << (item ? item->shownPicture().toImage() : QImage());
            }
        }
        return shown;
    };
    const Shown one = show(1);
    const Shown pool = show(threads);
    QCOMPARE(one.names.size(), 19);
    QCOMPARE(pool.names, one.names);
    for (int i = 0; i < one.pictures.size(); ++i) {
        QVERIFY(!one.pictures[i].isNull());
        QVERIFY2(pool.pictures[i] == one.pictures[i], qPrintable(one.names[i]));
    }
    // Each thumbnail's picture is its own photo's: a wide photo gives a wider picture than a tall one.
    QVERIFY(one.pictures.back().width() * 3 > one.pictures.front().width());
}

namespace {

// Bytes the calling thread has read through system calls so far (its rchar); -1 where the system does not say.
qint64 threadReadBytes()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A picture of noise that hardly compresses: its file is large beside the page's own small files.
QImage noisePicture(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

} // namespace

void tst_ImageTimeLineCtrl::pageReadsItsPhotosOnThePool_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("4 threads") << 4;
}

void tst_ImageTimeLineCtrl::pageReadsItsPhotosOnThePool()
{
    // A photo read on the GUI thread holds the window for as long as a busy disk takes: the page reads its
    // photos, headers and bytes, on the pool, one thread or many.
    QFETCH(int, threads);
    if (threadReadBytes() < 0)
        QSKIP("the system does not count a thread's reads");
    const QString lib = libOf(QStringLiteral("钱八"));
    for (int i = 0; i < 6; ++i)
        storePicture(lib, i % 2 ? QStringLiteral("2019-01-22") : QStringLiteral("2019-02-22"),
                     noisePicture(640, 480, quint32(i + 1)));
    qint64 photoBytes = 0;
    for (const QString &day : {QStringLiteral("2019-01-22"), QStringLiteral("2019-02-22")}) {
        std::vector<image_file_info> photos;
        readImageLibConfig(joinPath(lib, day), photos);
        for (const image_file_info &photo : photos)
            photoBytes += QFileInfo(photo.file_name).size();
    }
    QVERIFY2(photoBytes > 6 * 100 * 1024, qPrintable(QString::number(photoBytes)));
    selectPatient(QStringLiteral("钱八"));
    // Once before, so that what a first showing reads (fonts, pictures of the style) is not counted.
    openLibraryPage();
    QCOMPARE(shownNames(), QStringList({QStringLiteral("2019-01-22:3"), QStringLiteral("2019-02-22:3")}));
    functions()->m_btnFunction[0]->click();
    ctrl()->clearImageLib();
    ctrl()->m_imageLibDir.clear();

    PixelPool::setThreadCount(threads);
    const auto resetThreads = qScopeGuard([] { PixelPool::setThreadCount(0); });
    const qint64 before = threadReadBytes();
    openLibraryPage();
    const qint64 read = threadReadBytes() - before;
    QCOMPARE(shownNames(), QStringList({QStringLiteral("2019-01-22:3"), QStringLiteral("2019-02-22:3")}));
    for (const image_time_info &group : page()->timePoints())
        for (const image_file_info &photo : group.file_list) {
            auto *item = dynamic_cast<myListWidgetItem *>(photo.item);
            QVERIFY(item);
            QVERIFY(!item->shownPicture().isNull());
        }
    // The indexes and the system's own small files, not the photos.
    QVERIFY2(read < photoBytes / 4, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(photoBytes)));
}

void tst_ImageTimeLineCtrl::importWithUnwritableIndexShowsNothing()
{
    const QString lib = libOf(QStringLiteral("钱一"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")));
    padIndex(zoo);
    selectPatient(QStringLiteral("钱一"));
    openLibraryPage();
    const QString src = joinPath(m_dir->path(), QStringLiteral("camera"));
    QVERIFY(makePath(src));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(src, QStringLiteral("n.jpg")), 64, 48));
    QVERIFY(PhotoFixture::setExif(joinPath(src, QStringLiteral("n.jpg")), QStringLiteral("2019:01:22 18:00:00")));
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        ctrl()->importPictureDir(lib, src);
    }
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("写入图片库配置文件失败, 图片未导入: %1")
                                                  .arg(toNativePath(joinPath(lib, QStringLiteral("2019-01-22"))))});
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(listImageFileNames(zoo), QStringList{QStringLiteral("0.jpg")});
    // What a reload shows is what was shown.
    g_mainWindow->resetPatientPages();
    openLibraryPage();
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:1")});
}

void tst_ImageTimeLineCtrl::fullDiskImportTellsOnceWithTheCause()
{
    const QString lib = libOf(QStringLiteral("吴一"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("吴一"));
    openLibraryPage();
    // Two days of three photos each: every copy is larger than the cap below, every index smaller.
    QVERIFY(storablePicture::encode(PhotoFixture::makePicture(640, 480)).size() > 4096);
    const QString src = joinPath(m_dir->path(), QStringLiteral("full"));
    QVERIFY(makePath(src));
    for (int i = 0; i < 6; ++i) {
        const QString path = joinPath(src, QStringLiteral("f%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(path, 640, 480));
        QVERIFY(PhotoFixture::setModified(path, QDateTime(QDate(2019, 1, i < 3 ? 22 : 23), QTime(9, 0, i))));
    }
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        ctrl()->importPictureDir(lib, src);
    }
    // One notice naming both folders, each with its cause; no notice per photo.
    QCOMPARE(int(m_prompter->boxes.size()), 1);
    const QString text = m_prompter->boxes.front().text;
    const QString first = toNativePath(joinPath(lib, QStringLiteral("2019-01-22")));
    const QString second = toNativePath(joinPath(lib, QStringLiteral("2019-01-23")));
    QVERIFY2(text.startsWith(QStringLiteral("保存为jpeg图片失败, 图片未导入: ") + first + QStringLiteral(" (")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("), ") + second + QStringLiteral(" (")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Unknown error")) && !text.contains(QStringLiteral("()")),
             qPrintable(text));
    // Nothing half-written is shown or listed; what was there stays.
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QCOMPARE(listImageFileNames(zooDirOf(first)), QStringList{QStringLiteral("0.jpg")});
    QVERIFY(listImageFileNames(zooDirOf(second)).isEmpty());
    std::vector<image_file_info> listed;
    readImageLibConfig(first, listed);
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(int(m_prompter->boxes.size()), 1);
}

void tst_ImageTimeLineCtrl::damagedPhotosAreToldOnceWithTheirCauses()
{
    const QString lib = libOf(QStringLiteral("郑一"));
    selectPatient(QStringLiteral("郑一"));
    openLibraryPage();
    // A good photo among two JPEGs cut short, an empty file and notes named as a photo, all of one day.
    const QString src = joinPath(m_dir->path(), QStringLiteral("damaged"));
    QVERIFY(makePath(src));
    const QByteArray jpeg = storablePicture::encode(PhotoFixture::makePicture(640, 480));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(src, QStringLiteral("a.jpg")), 64, 48));
    QVERIFY(writeFileBytes(joinPath(src, QStringLiteral("b.jpg")), jpeg.left(jpeg.size() / 2)));
    QFile empty(joinPath(src, QStringLiteral("c.jpg")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(writeFileBytes(joinPath(src, QStringLiteral("d.jpg")), "notes of the shoot\n"));
    QVERIFY(writeFileBytes(joinPath(src, QStringLiteral("e.jpg")), jpeg.left(jpeg.size() - 300)));
    for (const QString &name : listImageFileNames(src))
        QVERIFY(PhotoFixture::setModified(joinPath(src, name), QDateTime(QDate(2019, 1, 22), QTime(9, 0))));
    ctrl()->importPictureDir(lib, src);
    auto path = [&src](const char *name) { return toNativePath(joinPath(src, QString::fromLatin1(name))); };
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("读取图片失败, 图片未导入:\n"
                                                             "图片不完整: %1, %2\n"
                                                             "文件为空: %3\n"
                                                             "不是图片文件: %4")
                                                  .arg(path("b.jpg"), path("e.jpg"), path("c.jpg"), path("d.jpg"))});
    // What reads whole is imported and shown.
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:1")});
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib, QStringLiteral("2019-01-22")), listed);
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(listed[0].src_file_name, QStringLiteral("a.jpg"));
}

void tst_ImageTimeLineCtrl::longJobsTurnTheEventLoopAtEveryPhoto_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<int>("threads");
    QTest::newRow("import, 1 thread") << true << 1;
    QTest::newRow("import, 4 threads") << true << 4;
    QTest::newRow("page, 1 thread") << false << 1;
    QTest::newRow("page, 4 threads") << false << 4;
}

void tst_ImageTimeLineCtrl::longJobsTurnTheEventLoopAtEveryPhoto()
{
    QFETCH(bool, import);
    QFETCH(int, threads);
    const int photos = 12;
    const QString lib = libOf(QStringLiteral("吴二"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    const QString src = joinPath(m_dir->path(), QStringLiteral("many"));
    QVERIFY(makePath(src));
    for (int i = 0; i < photos; ++i) {
        const QString path = joinPath(src, QStringLiteral("m%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(PhotoFixture::saveJpeg(path, 64 + i, 48));
        QVERIFY(PhotoFixture::setModified(path, QDateTime(QDate(2019, 2, 1 + i % 2), QTime(9, 0, i))));
    }
    if (!import)
        ctrl()->importPictureDir(lib, src);
    selectPatient(QStringLiteral("吴二"));
    if (import)
        openLibraryPage();
    // No new value is painted between the first step and the last: what runs between is the loop's own turn.
    const int interval = photoProgressDialog::stepInterval();
    photoProgressDialog::setStepInterval(3600 * 1000);
    PixelPool::setThreadCount(threads);
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&turns]() { ++turns; });
    tick.start();
    if (import)
        ctrl()->importPictureDir(lib, src);
    else
        openLibraryPage();
    tick.stop();
    PixelPool::setThreadCount(0);
    photoProgressDialog::setStepInterval(interval);
    QCOMPARE(page()->timePoints().size(), size_t(3));
    QVERIFY2(turns >= photos, qPrintable(QString::number(turns)));
}

void tst_ImageTimeLineCtrl::heldRowsAreAllShownInPlace()
{
    const QString lib = libOf(QStringLiteral("吴三"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 70);
    storePhotos(lib, QStringLiteral("2019-03-01"), 3);
    selectPatient(QStringLiteral("吴三"));
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:70"), QStringLiteral("2019-03-01:3")}));
    for (const image_time_info &group : page()->timePoints()) {
        myListWidget *thumbs = page()->findTimePoint(group.dir_name)->m_listWidget;
        QVERIFY(thumbs->isVisible());
        for (int row = 0; row < thumbs->count(); ++row) {
            auto *item = dynamic_cast<myListWidgetItem *>(thumbs->item(row));
            QVERIFY(item);
            QVERIFY(!thumbs->isRowHidden(row));
            const QRect cell = thumbs->visualItemRect(item);
            QCOMPARE(cell.size(), QSize(thumbs->m_cellWidth, thumbs->m_cellHeight));
            QVERIFY(cell.top() >= 0);
            QCOMPARE(item->m_info.file_name, group.file_list[size_t(row)].file_name);
        }
    }
}

void tst_ImageTimeLineCtrl::importedThumbnailsFitTheirBlock()
{
    const QString lib = libOf(QStringLiteral("吴四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("吴四"));
    openLibraryPage();
    // A new day whose first photo is halved on import: its block is sized from that photo's copy (3000 x 500)
    // and the second photo, not from both sources (6000 x 3000).
    const QString src = joinPath(m_dir->path(), QStringLiteral("wide"));
    QVERIFY(makePath(src));
    const QSize sizes[] = {{6000, 1000}, {4000, 3000}};
    for (int i = 0; i < 2; ++i) {
        const QString path = joinPath(src, QStringLiteral("w%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(path, sizes[i].width(), sizes[i].height()));
        QVERIFY(PhotoFixture::setModified(path, QDateTime(QDate(2019, 2, 10), QTime(9, 0, i))));
    }
    ctrl()->importPictureDir(lib, src);
    imageThumbWidget *block = page()->findTimePoint(QStringLiteral("2019-02-10"));
    QVERIFY(block);
    const myListWidget *thumbs = block->m_listWidget;
    QCOMPARE(QSize(thumbs->m_thumbWidth, thumbs->m_thumbHeight), imageThumbWidget::thumbSizeFor(QSize(4000, 3000)));
    QCOMPARE(thumbs->count(), 2);
    for (int row = 0; row < thumbs->count(); ++row) {
        auto *item = dynamic_cast<myListWidgetItem *>(thumbs->item(row));
        QVERIFY(item);
        const QImage expected = myListWidgetItem::readThumbnail(item->m_info.file_name, thumbs->m_thumbWidth,
                                                                thumbs->m_thumbHeight);
        QCOMPARE(item->shownPicture().toImage(), QPixmap::fromImage(expected).toImage());
    }
}

void tst_ImageTimeLineCtrl::missingIndexIsListedFromFiles()
{
    const QString lib = libOf(QStringLiteral("钱二"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    QVERIFY(QFile::remove(zooIndexPath(zooDirOf(joinPath(lib, QStringLiteral("2019-01-22"))))));
    selectPatient(QStringLiteral("钱二"));
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:2"), QStringLiteral("2019-03-01:1")}));
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("图片库配置文件丢失, 已按图片文件列出: %1")
                                                  .arg(toNativePath(joinPath(lib, QStringLiteral("2019-01-22"))))});
}

void tst_ImageTimeLineCtrl::damagedIndexesAreNamedOnceAndListedFromFiles()
{
    const QString lib = libOf(QStringLiteral("钱十"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    storePhotos(lib, QStringLiteral("2019-02-10"), 1);
    storePhotos(lib, QStringLiteral("2019-03-01"), 3);
    const QString unreadable = joinPath(lib, QStringLiteral("2019-01-22"));
    const QString unparsable = joinPath(lib, QStringLiteral("2019-03-01"));
    QVERIFY(writeFileBytes(zooIndexPath(zooDirOf(unreadable)), QByteArray(7, 'x')));
    QVERIFY(writeFileBytes(zooIndexPath(zooDirOf(unparsable)), QByteArray(48, 'z')));
    selectPatient(QStringLiteral("钱十"));
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:2"), QStringLiteral("2019-02-10:1"),
                                        QStringLiteral("2019-03-01:3")}));
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("读取图片库配置文件失败, 已按图片文件列出: %1")
                                                  .arg(toNativePath(unreadable) + QStringLiteral(", ")
                                                       + toNativePath(unparsable))});
    const std::vector<image_file_info> listed = page()->timePoints()[2].file_list;
    QCOMPARE(fileNameOf(listed[1].file_name), QStringLiteral("1.jpg"));
    QCOMPARE(listed[1].src_file_name, QStringLiteral("1.jpg"));
    QVERIFY(listed[1].item);
    QByteArray index;
    QVERIFY(readFileBytes(zooIndexPath(zooDirOf(unparsable)), index));
    QCOMPARE(index, QByteArray(48, 'z'));
}

void tst_ImageTimeLineCtrl::appendToDamagedIndexTellsOnce()
{
    const QString lib = libOf(QStringLiteral("钱三"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("钱三"));
    openLibraryPage();
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")));
    const QByteArray damaged(32, 'd');
    QVERIFY(writeFileBytes(zooIndexPath(zoo), damaged));
    const QString src = joinPath(m_dir->path(), QStringLiteral("pick"));
    QVERIFY(makePath(src));
    QStringList chosen;
    for (int i = 0; i < 3; ++i) {
        chosen << joinPath(src, QStringLiteral("a%1.jpg").arg(i));
        QVERIFY(PhotoFixture::saveJpeg(chosen.last(), 64, 48));
    }
    m_prompter->paths.push_back(chosen.join(QLatin1Char('\n')));
    page()->findTimePoint(QStringLiteral("2019-01-22"))->m_timeLabel->m_btnAdd->click();
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("解析图片库配置文件失败!")});
    QCOMPARE(shownNames(), QStringList{QStringLiteral("2019-01-22:1")});
    QByteArray after;
    QVERIFY(readFileBytes(zooIndexPath(zoo), after));
    QCOMPARE(after, damaged);
}

void tst_ImageTimeLineCtrl::deleteFailureKeepsTheThumbnail()
{
    const QString lib = libOf(QStringLiteral("钱四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")));
    padIndex(zoo);
    selectPatient(QStringLiteral("钱四"));
    openLibraryPage();
    myListWidget *thumbs = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    auto *item = dynamic_cast<myListWidgetItem *>(thumbs->item(0));
    QVERIFY(item);
    const QString path = item->m_info.file_name;
    m_prompter->answers.push_back(true);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        itemButton(item, QStringLiteral("删除图片"))->click();
    }
    QCOMPARE(m_prompter->texts(), (QStringList{QStringLiteral("确定删除该图片?"),
                                               QStringLiteral("删除图片失败: %1").arg(toNativePath(path))}));
    QVERIFY(QFile::exists(path));
    QCOMPARE(thumbs->count(), 2);
    QCOMPARE(thumbs->item(0), static_cast<QListWidgetItem *>(item));

    // The viewer's delete keeps showing the photo that could not go.
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(thumbs->item(0));
    timeLibLabel *viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    m_prompter->answers.push_back(true);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        viewer->m_btnDelete->click();
    }
    QCOMPARE(viewer->m_filePath, path);
    QCOMPARE(thumbs->count(), 2);
    viewer->close();
}

void tst_ImageTimeLineCtrl::dropWhoseSourceStaysMovesNothing()
{
    const QString lib = libOf(QStringLiteral("钱五"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    storePhotos(lib, QStringLiteral("2019-03-01"), 1);
    const QString sourceZoo = zooDirOf(joinPath(lib, QStringLiteral("2019-01-22")));
    const QString targetZoo = zooDirOf(joinPath(lib, QStringLiteral("2019-03-01")));
    padIndex(sourceZoo);    // the source's index cannot be rewritten under the cap, the target's can
    selectPatient(QStringLiteral("钱五"));
    openLibraryPage();
    myListWidget *source = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    myListWidget *target = page()->findTimePoint(QStringLiteral("2019-03-01"))->m_listWidget;
    const image_file_info moved = source->item(0)->data(Qt::UserRole).value<image_file_info>();
    source->m_pressedItem = source->item(0);
    bool dropped = true;
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        dropped = target->takeDroppedPhoto(source);
    }
    QVERIFY(!dropped);
    QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("删除图片失败: %1").arg(toNativePath(moved.file_name))});
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:1")}));
    QVERIFY(QFile::exists(moved.file_name));
    QCOMPARE(listImageFileNames(targetZoo), QStringList{QStringLiteral("0.jpg")});
    // The disk agrees with the page.
    g_mainWindow->resetPatientPages();
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:1"), QStringLiteral("2019-03-01:1")}));
}

namespace {

struct Bands
{
    int redTop = -1;
    int redRows = 0;
    int blueRows = 0;
    int blueBottom = -1;
};

// The red and blue rows of the middle column of a picture.
Bands bandsOf(const QImage &shot)
{
    Bands bands;
    const int x = shot.width() / 2;
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 80 && c.blue() < 80) {
            if (bands.redTop < 0)
                bands.redTop = y;
            ++bands.redRows;
        } else if (c.blue() > 180 && c.red() < 80 && c.green() < 80) {
            bands.blueBottom = y;
            ++bands.blueRows;
        }
    }
    return bands;
}

} // namespace

void tst_ImageTimeLineCtrl::thumbnailShowsWholePhotoCentred()
{
    // A landscape photo, red above blue, beside a portrait one: the boxes are square.
    const QString lib = libOf(QStringLiteral("钱六"));
    QImage landscape(400, 300, QImage::Format_RGB32);
    landscape.fill(QColor(220, 20, 20));
    QPainter(&landscape).fillRect(0, 150, 400, 150, QColor(20, 20, 220));
    storePicture(lib, QStringLiteral("2019-01-22"), landscape);
    QImage portrait(300, 400, QImage::Format_RGB32);
    portrait.fill(QColor(20, 160, 20));
    storePicture(lib, QStringLiteral("2019-01-22"), portrait);
    selectPatient(QStringLiteral("钱六"));
    openLibraryPage();
    myListWidget *thumbs = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    auto *item = dynamic_cast<myListWidgetItem *>(thumbs->item(0));
    QVERIFY(item);
    const int box = thumbs->m_thumbWidth;
    QCOMPARE(thumbs->m_thumbHeight, box);
    QTRY_VERIFY_WITH_TIMEOUT(thumbs->isVisible() && thumbs->visualItemRect(item).height() > box, kWaitMs);

    // The whole picture, three quarters of the box high, centred in the box above the buttons.
    const int high = box * 3 / 4;
    const int top = (box - high) / 2;
    auto check = [&](const char *when) {
        const Bands bands = bandsOf(thumbs->viewport()->grab(thumbs->visualItemRect(item)).toImage());
        const QString what = QStringLiteral("%1: red from %2, %3 red rows, %4 blue rows to %5 (box %6)")
                                 .arg(QLatin1String(when)).arg(bands.redTop).arg(bands.redRows)
                                 .arg(bands.blueRows).arg(bands.blueBottom).arg(box);
        QVERIFY2(std::abs(bands.redTop - top) <= 2, qPrintable(what));
        QVERIFY2(std::abs(bands.redRows - high / 2) <= 3, qPrintable(what));
        QVERIFY2(std::abs(bands.blueRows - high / 2) <= 3, qPrintable(what));
        QVERIFY2(std::abs(bands.blueBottom - (top + high - 1)) <= 2, qPrintable(what));
    };
    check("shown");
    itemButton(item, QStringLiteral("顺时针旋转90度"))->click();
    itemButton(item, QStringLiteral("逆时针旋转90度"))->click();
    check("turned right and back");
}

void tst_ImageTimeLineCtrl::escapeClosesTheViewer()
{
    const QString lib = libOf(QStringLiteral("钱七"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 2);
    selectPatient(QStringLiteral("钱七"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(widget->m_listWidget->item(0));
    QPointer<timeLibLabel> viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->window()->focusWidget(), static_cast<QWidget *>(viewer.data()));    // keys reach it
    QTest::keyClick(viewer.data(), Qt::Key_Right);    // other keys leave it open
    QVERIFY(viewer->isVisible());
    QTest::keyClick(viewer.data(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!viewer || !viewer->isVisible(), kWaitMs);
    QCOMPARE(widget->m_listWidget->count(), 2);
}

void tst_ImageTimeLineCtrl::arrowKeysBrowseTheViewer_data()
{
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("keys");    // L and R in the order pressed
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("right then left") << 0 << "RRL" << QStringList{"1.jpg", "2.jpg", "1.jpg"};
    QTest::newRow("left on the first stays") << 0 << "LR" << QStringList{"0.jpg", "1.jpg"};
    QTest::newRow("right on the last stays") << 2 << "RL" << QStringList{"2.jpg", "1.jpg"};
}

void tst_ImageTimeLineCtrl::arrowKeysBrowseTheViewer()
{
    QFETCH(int, opened);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    const QString lib = libOf(QStringLiteral("钱九"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 3);
    selectPatient(QStringLiteral("钱九"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(widget->m_listWidget->item(opened));
    QPointer<timeLibLabel> viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QStringList seen;
    for (const QChar key : keys) {
        QTest::keyClick(viewer.data(), key == QLatin1Char('L') ? Qt::Key_Left : Qt::Key_Right);
        seen << fileNameOf(viewer->m_filePath);
    }
    QCOMPARE(seen, shown);
    QVERIFY(viewer->isVisible());
    QCOMPARE(widget->m_listWidget->count(), 3);
    viewer->close();
}

void tst_ImageTimeLineCtrl::viewerGoesWithItsList()
{
    const QString lib = libOf(QStringLiteral("钱八"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 1);
    selectPatient(QStringLiteral("钱八"));
    openLibraryPage();
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(widget->m_listWidget->item(0));
    QPointer<timeLibLabel> viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    g_mainWindow->resetPatientPages();
    // Gone at once, without waiting for a click on one of its buttons.
    QVERIFY(!viewer || !viewer->isVisible());
}

void tst_ImageTimeLineCtrl::screenshots()
{
    // Under Xvfb: VEXILO_SCREENSHOT_DIR=<dir> QT_QPA_PLATFORM=xcb DISPLAY=:N tst_imagetimelinectrl screenshots
    const QString dir = qEnvironmentVariable("VEXILO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("screenshots only on request");
    const QString lib = libOf(QStringLiteral("样例患者"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 11, 800, 600);
    storePhotos(lib, QStringLiteral("2019-03-01"), 4, 600, 800);
    selectPatient(QStringLiteral("样例患者"));
    g_mainWindow->showMaximized();
    openLibraryPage();
    QTest::qWait(800);
    QVERIFY(PhotoFixture::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         joinPath(dir, QStringLiteral("photos-library-page.png"))}));
    imageThumbWidget *widget = page()->findTimePoint(QStringLiteral("2019-01-22"));
    widget->slotDBclickedImageItem(widget->m_listWidget->item(1));
    QTest::qWait(800);
    QVERIFY(PhotoFixture::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         joinPath(dir, QStringLiteral("photos-library-viewer.png"))}));
    if (auto *viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>())
        viewer->close();

    // The one notice of an import that left photos out, in the program's own box.
    const QString damaged = joinPath(m_dir->path(), QStringLiteral("damaged-shots"));
    QVERIFY(makePath(damaged));
    const QByteArray jpeg = storablePicture::encode(PhotoFixture::makePicture(640, 480));
    QVERIFY(PhotoFixture::saveJpeg(joinPath(damaged, QStringLiteral("IMG_0101.jpg")), 800, 600));
    QVERIFY(writeFileBytes(joinPath(damaged, QStringLiteral("IMG_0102.jpg")), jpeg.left(jpeg.size() / 2)));
    QFile empty(joinPath(damaged, QStringLiteral("IMG_0103.jpg")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(writeFileBytes(joinPath(damaged, QStringLiteral("notes.jpg")), "notes of the shoot\n"));
    m_prompter.reset();
    bool shot = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        shot = PhotoFixture::run(QStringLiteral("import"),
                                 {QStringLiteral("-window"), QStringLiteral("root"),
                                  joinPath(dir, QStringLiteral("photos-import-damaged.png"))});
        box->accept();
    });
    poll.start(300);
    ctrl()->importPictureDir(lib, damaged);
    m_prompter.reset(new RecordingPrompter);
    QVERIFY(shot);
}

void tst_ImageTimeLineCtrl::progressShowsPercentagesAndTheEnd_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("shownAtMost");
    // Value 1 shows at the start and so do the first step and the maximum; every new percentage may show.
    QTest::newRow("502 steps, every percentage") << 502 << 0 << 102;
    QTest::newRow("40 steps, each its own percentage") << 40 << 0 << 40;
    QTest::newRow("3 steps") << 3 << 0 << 3;
    QTest::newRow("502 steps within the interval") << 502 << 3600 * 1000 << 3;
}

void tst_ImageTimeLineCtrl::progressShowsPercentagesAndTheEnd()
{
    QFETCH(int, maximum);
    QFETCH(int, interval);
    QFETCH(int, shownAtMost);
    const int before = photoProgressDialog::stepInterval();
    photoProgressDialog::setStepInterval(interval);
    QList<int> shown;
    {
        photoProgressDialog progress(QStringLiteral("图片库导入"), maximum, 800, nullptr);
        auto *bar = progress.findChild<QProgressBar *>();
        QVERIFY(bar);
        shown << bar->value();
        connect(bar, &QProgressBar::valueChanged, this, [&shown](int value) { shown << value; });
        for (int value = 2; value < maximum; ++value) {
            progress.step(value);
            QVERIFY(progress.value() <= value);
            if (value == 2) // the first step
                QCOMPARE(progress.value(), 2);
            if (interval == 0) // the text the bar would show had every step shown
                QCOMPARE(progress.percentOf(progress.value()), value * 100 / maximum);
        }
        progress.step(maximum);
    }
    photoProgressDialog::setStepInterval(before);
    shown.removeAll(-1); // the dialog's reset at its maximum
    QCOMPARE(shown.first(), 1);
    QCOMPARE(shown.last(), maximum);
    QVERIFY2(shown.size() <= shownAtMost, qPrintable(QString::number(shown.size())));
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i] > shown[i - 1]);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_ImageTimeLineCtrl>(argc, argv);
}

void tst_ImageTimeLineCtrl::thumbnailScrolledOffAndBackShowsItsPhoto()
{
    const QString lib = libOf(QStringLiteral("冯一"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 120, 80, 60, true);
    selectPatient(QStringLiteral("冯一"));
    page()->thumbnails()->setCapacity(40);
    openLibraryPage();
    myListWidget *thumbs = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    QCOMPARE(thumbs->count(), 120);
    QListWidgetItem *first = thumbs->item(0);
    QListWidgetItem *last = lastRowStart(thumbs);
    auto shown = [](QListWidgetItem *item) { return static_cast<myListWidgetItem *>(item)->shownPicture().toImage(); };
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(thumbs, first), kWaitMs);
    QVERIFY(!onScreen(thumbs, last));
    QCOMPARE(shown(first), expectedThumbnail(thumbs, first));

    // Scrolled down row by row, as a wheel does, to the last row.
    for (int row = 0; row < thumbs->count(); row += 2) {
        scrollIntoView(thumbs, thumbs->item(row));
        QTest::qWait(10);
    }
    scrollIntoView(thumbs, last);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(thumbs, last) && !shown(last).isNull(), kWaitMs);
    QCOMPARE(shown(last), expectedThumbnail(thumbs, last));
    // Far above the screen now: its picture made way for those shown.
    QTRY_VERIFY_WITH_TIMEOUT(shown(first).isNull(), kWaitMs);
    QVERIFY(page()->thumbnails()->heldCount() <= 40);

    scrollIntoView(thumbs, first);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(first).isNull(), kWaitMs);
    QCOMPARE(shown(first), expectedThumbnail(thumbs, first));
    // What the screen shows is its own photo, cell by cell.
    const QImage screen = thumbs->viewport()->grab(thumbs->visualItemRect(first)).toImage();
    const QImage expected = expectedThumbnail(thumbs, first);
    const QColor photoColour = expected.pixelColor(expected.width() / 2, expected.height() / 2);
    const QColor painted = screen.pixelColor(thumbs->m_thumbWidth / 2, thumbs->m_thumbHeight / 2);
    QVERIFY2(std::abs(painted.red() - photoColour.red()) <= 2 && std::abs(painted.green() - photoColour.green()) <= 2
                 && std::abs(painted.blue() - photoColour.blue()) <= 2,
             qPrintable(painted.name() + QLatin1Char(' ') + photoColour.name()));
}

void tst_ImageTimeLineCtrl::pageHoldsAFewScreensOfPictures()
{
    // Two time points of many photos: the page reads no more than it holds, and holds no more than its bound
    // wherever it is scrolled.
    const QString lib = libOf(QStringLiteral("冯二"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 80, 80, 60, true);
    storePhotos(lib, QStringLiteral("2019-03-01"), 80, 80, 60, true);
    selectPatient(QStringLiteral("冯二"));
    thumbnailCache *cache = page()->thumbnails();
    cache->setCapacity(40);
    openLibraryPage();
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("2019-01-22:80"), QStringLiteral("2019-03-01:80")}));
    QVERIFY2(cache->heldCount() <= 40, qPrintable(QString::number(cache->heldCount())));
    int held = 0;
    for (const image_time_info &group : page()->timePoints())
        for (const image_file_info &photo : group.file_list)
            held += !static_cast<myListWidgetItem *>(photo.item)->shownPicture().isNull();
    QVERIFY2(held <= 40, qPrintable(QString::number(held)));
    const int steps = 12;
    for (int step = 0; step <= steps; ++step) {
        pageScroll()->setValue(pageScroll()->maximum() * step / steps);
        QTest::qWait(20);
        // Beyond the bound only where the screen shows more rows than it.
        QVERIFY2(cache->heldCount() <= std::max(40, cache->shownCount()), qPrintable(QString::number(cache->heldCount())));
        QVERIFY(cache->pendingCount() <= 40);
    }
    // At the end of the second time point, its last photos are shown, the first time point's are not held.
    myListWidget *second = page()->findTimePoint(QStringLiteral("2019-03-01"))->m_listWidget;
    QListWidgetItem *last = lastRowStart(second);
    scrollIntoView(second, last);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(second, last) && !static_cast<myListWidgetItem *>(last)->shownPicture().isNull(),
                             kWaitMs);
    QCOMPARE(static_cast<myListWidgetItem *>(last)->shownPicture().toImage(), expectedThumbnail(second, last));
    myListWidget *firstList = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    QTRY_VERIFY_WITH_TIMEOUT(static_cast<myListWidgetItem *>(firstList->item(0))->shownPicture().isNull(), kWaitMs);
}

void tst_ImageTimeLineCtrl::rowsOnScreenKeepTheirPicturesWhileScrolling()
{
    // A scroll repaints only the rows it uncovers: the pictures read ahead must never push out those of rows
    // still shown, or a later repaint of such a row draws it white.
    const QString lib = libOf(QStringLiteral("冯四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 60, 80, 60, true);
    storePhotos(lib, QStringLiteral("2019-03-01"), 60, 80, 60, true);
    selectPatient(QStringLiteral("冯四"));
    thumbnailCache *cache = page()->thumbnails();
    cache->setCapacity(40);
    openLibraryPage();
    const auto rowsShown = [this]() {
        std::vector<myListWidgetItem *> rows;
        for (const image_time_info &group : page()->timePoints()) {
            for (const image_file_info &photo : group.file_list) {
                auto *item = static_cast<myListWidgetItem *>(photo.item);
                if (onScreen(static_cast<const myListWidget *>(item->listWidget()), item))
                    rows.push_back(item);
            }
        }
        return rows;
    };
    const int steps = 40;
    for (int step = 0; step <= steps; ++step) {
        pageScroll()->setValue(pageScroll()->maximum() * step / steps);
        const auto withoutPicture = [&rowsShown]() {
            for (myListWidgetItem *row : rowsShown())
                if (row->shownPicture().isNull())
                    return row->m_info.file_name;
            return QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!rowsShown().empty() && withoutPicture().isEmpty(),
                                  qPrintable(QStringLiteral("step %1: %2").arg(step).arg(withoutPicture())), kWaitMs);
        // Held: the rows on screen, and no more than the bound beside them.
        QVERIFY(cache->heldCount() <= std::max(40, cache->shownCount()));
        QVERIFY(cache->shownCount() >= int(rowsShown().size()));
    }
    for (myListWidgetItem *row : rowsShown())
        QCOMPARE(row->shownPicture().toImage(), expectedThumbnail(static_cast<myListWidget *>(row->listWidget()), row));
}

void tst_ImageTimeLineCtrl::buttonOfARowBroughtBackActsOnItsPhoto_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("open folder") << int(myListWidgetItem::OpenFolder);
    QTest::newRow("turn left") << int(myListWidgetItem::TurnLeft);
    QTest::newRow("turn right") << int(myListWidgetItem::TurnRight);
    QTest::newRow("delete") << int(myListWidgetItem::Delete);
}

void tst_ImageTimeLineCtrl::buttonOfARowBroughtBackActsOnItsPhoto()
{
    QFETCH(int, action);
    const QString lib = libOf(QStringLiteral("冯三"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 32, 80, 60, true);
    storePhotos(lib, QStringLiteral("2019-03-01"), 90, 80, 60, true);
    selectPatient(QStringLiteral("冯三"));
    page()->thumbnails()->setCapacity(40);
    openLibraryPage();
    myListWidget *thumbs = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    // In the first column, three rows down.
    int targetRow = 1;
    while (thumbs->visualItemRect(thumbs->item(targetRow)).left() != thumbs->visualItemRect(thumbs->item(0)).left())
        ++targetRow;
    targetRow *= 3;
    auto *target = static_cast<myListWidgetItem *>(thumbs->item(targetRow));
    const quint64 serial = target->serial();
    const QString path = target->m_info.file_name;
    const QString neighbour = thumbs->item(targetRow + 1)->data(Qt::UserRole).value<image_file_info>().file_name;
    // Scrolled away until its picture goes, then brought back.
    myListWidget *other = page()->findTimePoint(QStringLiteral("2019-03-01"))->m_listWidget;
    for (int row = 0; row < other->count(); row += 2) {
        scrollIntoView(other, other->item(row));
        QTest::qWait(10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(target->shownPicture().isNull(), kWaitMs);
    QVERIFY(!onScreen(thumbs, target));
    scrollIntoView(thumbs, target);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(thumbs, target) && !target->shownPicture().isNull(), kWaitMs);

    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    m_openedUrls.clear();
    m_prompter->answers.push_back(true);
    const QImage before = target->shownPicture().toImage();
    const ItemButton button = itemButton(target, myListWidgetItem::actionTip(myListWidgetItem::Action(action)));
    button.click();

    QCOMPARE(QImage(neighbour).size(), QSize(80, 60));
    switch (action) {
    case myListWidgetItem::OpenFolder:
        QCOMPARE(m_openedUrls, QList<QUrl>{QUrl::fromLocalFile(dirPathOf(path))});
        QCOMPARE(thumbs->count(), 32);
        break;
    case myListWidgetItem::TurnLeft:
    case myListWidgetItem::TurnRight:
        QCOMPARE(QImage(path).size(), QSize(60, 80));
        QTRY_VERIFY_WITH_TIMEOUT(!target->shownPicture().isNull() && target->shownPicture().toImage() != before,
                                 kWaitMs);
        QCOMPARE(thumbs->count(), 32);
        break;
    case myListWidgetItem::Delete:
        QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("确定删除该图片?")});
        QVERIFY(!QFile::exists(path));
        QCOMPARE(thumbs->count(), 31);
        QCOMPARE(thumbs->item(targetRow)->data(Qt::UserRole).value<image_file_info>().file_name, neighbour);
        QVERIFY(!page()->thumbnails()->holds(serial));
        break;
    default:
        QFAIL("no such button");
    }
    if (action != myListWidgetItem::Delete)
        QVERIFY(m_prompter->texts().isEmpty());
}

void tst_ImageTimeLineCtrl::photoDeletedWhileOffScreen()
{
    const QString lib = libOf(QStringLiteral("冯四"));
    storePhotos(lib, QStringLiteral("2019-01-22"), 120, 80, 60, true);
    selectPatient(QStringLiteral("冯四"));
    page()->thumbnails()->setCapacity(40);
    openLibraryPage();
    myListWidget *thumbs = page()->findTimePoint(QStringLiteral("2019-01-22"))->m_listWidget;
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(thumbs, thumbs->item(0)), kWaitMs);
    // The viewer deletes a photo whose row is far below the screen, its picture never read.
    // In the first column, which the page shows whatever its width, far down.
    int perRow = 1;
    while (thumbs->visualItemRect(thumbs->item(perRow)).left() != thumbs->visualItemRect(thumbs->item(0)).left())
        ++perRow;
    const int goneRow = perRow * 14;
    auto *gone = static_cast<myListWidgetItem *>(thumbs->item(goneRow));
    QVERIFY(!onScreen(thumbs, gone));
    QVERIFY(gone->shownPicture().isNull());
    const QString path = gone->m_info.file_name;
    const quint64 serial = gone->serial();
    const QString next = thumbs->item(goneRow + 1)->data(Qt::UserRole).value<image_file_info>().file_name;
    imageThumbWidget *block = page()->findTimePoint(QStringLiteral("2019-01-22"));
    block->slotDBclickedImageItem(gone);
    QPointer<timeLibLabel> viewer = g_mainWindow->m_middleWidget.findChild<timeLibLabel *>();
    QVERIFY(viewer);
    m_prompter->answers.push_back(true);
    viewer->m_btnDelete->click();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(thumbs->count(), 119);
    QVERIFY(!page()->thumbnails()->holds(serial));
    QCOMPARE(viewer->m_filePath, next);
    viewer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer, kWaitMs);

    // Brought on screen, the row that took its place shows its own photo.
    QListWidgetItem *moved = thumbs->item(goneRow);
    QCOMPARE(moved->data(Qt::UserRole).value<image_file_info>().file_name, next);
    scrollIntoView(thumbs, moved);
    QTRY_VERIFY_WITH_TIMEOUT(!static_cast<myListWidgetItem *>(moved)->shownPicture().isNull(), kWaitMs);
    QCOMPARE(static_cast<myListWidgetItem *>(moved)->shownPicture().toImage(), expectedThumbnail(thumbs, moved));
    // The index lists the others.
    std::vector<image_file_info> listed;
    readImageLibConfig(joinPath(lib, QStringLiteral("2019-01-22")), listed);
    QCOMPARE(listed.size(), size_t(119));
}

namespace {

// jpeg with a segment of the given marker and payload size inserted after its start.
QByteArray withSegment(const QByteArray &jpeg, uchar marker, int payload, char fill = 'x')
{
    QByteArray segment;
    segment.append(char(0xFF)).append(char(marker));
    segment.append(char(((payload + 2) >> 8) & 0xFF)).append(char((payload + 2) & 0xFF));
    segment.append(QByteArray(payload, fill));
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray progressiveJpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

} // namespace

void tst_ImageTimeLineCtrl::photoSizeIsTheReaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("orientation");   // written with exiftool when above 0
    QTest::addColumn<bool>("ownParser");    // the header is read without the reader
    const QImage photo = PhotoFixture::makePicture(64, 48);
    const QByteArray jpeg = hostile::jpegOf(photo);
    QTest::newRow("jpeg") << jpeg << 0 << true;
    QTest::newRow("turned a quarter") << jpeg << 6 << true;
    QTest::newRow("turned three quarters") << jpeg << 8 << true;
    QTest::newRow("upside down") << jpeg << 3 << true;
    QTest::newRow("mirrored and turned") << jpeg << 5 << true;
    QTest::newRow("progressive") << progressiveJpegOf(photo) << 6 << true;
    QTest::newRow("gray") << hostile::jpegOf(photo.convertToFormat(QImage::Format_Grayscale8)) << 0 << true;
    QTest::newRow("fill bytes and a comment") << withSegment(jpeg, 0xFE, 300).insert(2, "\xFF\xFF", 2) << 0 << true;
    QTest::newRow("segment past the head") << withSegment(jpeg, 0xE2, 65000) << 6 << false;
    QTest::newRow("frame past the bound") << hostile::jpegHeaderOnly(12000, 9000) << 0 << true;
    QTest::newRow("cut in its header") << jpeg.left(hostile::jpegSegment(jpeg, 0xC0) + 5) << 0 << false;
    QTest::newRow("no jpeg") << QByteArray("\xFF\xD8not a picture", 16) << 0 << false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    QTest::newRow("png") << png << 0 << false;
}

void tst_ImageTimeLineCtrl::photoSizeIsTheReaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, orientation);
    QFETCH(bool, ownParser);
    const QString path = joinPath(m_dir->path(), QStringLiteral("measured.jpg"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    if (orientation > 0)
        QVERIFY(PhotoFixture::setExif(path, QStringLiteral("2021:05:01 10:00:00"), orientation));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSize parsed;
    bool turned = false;
    QCOMPARE(jpegHeaderSize(file.read(kPictureHeadBytes), parsed, turned), ownParser);

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QSize expected(0, 0);
    if (pictureWithinBounds(reader) && reader.size().isValid())
        expected = (reader.transformation() & QImageIOHandler::TransformationRotate90) ? reader.size().transposed()
                                                                                       : reader.size();
    QCOMPARE(imageThumbWidget::uprightSize(path), expected);
    if (ownParser && pictureSizeAllowed(parsed))
        QCOMPARE(turned ? parsed.transposed() : parsed, expected);
}

#include "tst_imagetimelinectrl.moc"
