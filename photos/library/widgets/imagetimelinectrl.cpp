#include "photos/library/widgets/imagetimelinectrl.h"

#include "patients/loadedpatient.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/library/pictureimportjob.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "photos/library/widgets/timelabelleft.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/jobcontext.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/pixelpool.h"
#include "shell/softcheck.h"
#include "shell/widgets/uiprompter.h"
#include "shell/patientlayout.h"
#include "shell/picturebounds.h"
#include "shell/picturefault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

namespace {

const QString kLibDirCaption = QStringLiteral("  图片库目录: ");

// Removes a time point's photo folder and nothing above it (removeDir would also take empty parents, such as
// the time point folder itself).
void removePhotoFolder(const QString &zooDir)
{
    const QFileInfo info(zooDir);
    if (info.isSymLink())
        QFile::remove(zooDir);
    else if (info.isDir())
        QDir(zooDir).removeRecursively();
}

int photoCount(const std::vector<image_time_info> &groups)
{
    int count = 0;
    for (const image_time_info &group : groups)
        count += int(group.file_list.size());
    return count;
}

QString samePathForm(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

imageTimeLineCtrl::imageTimeLineCtrl(loadedPatient &patient, QWidget *parent)
    : QWidget(parent), m_page(qobject_cast<middleWidgetImageTime *>(parent)), m_patient(&patient)
{
    registerImageFileInfoType();
    initForm();
    connect(m_patient, &loadedPatient::loaded, this, &imageTimeLineCtrl::slot_loaded_patient_changed);
    connect(m_patient, &loadedPatient::renamed, this, &imageTimeLineCtrl::slot_loaded_patient_changed);
}

bool imageTimeLineCtrl::currentLibraryDir(QString &dir) const
{
    if (!m_patient->isLoaded())
        return false;
    dir = m_patient->imageAlignDir();
    return !dir.isEmpty();
}

void imageTimeLineCtrl::initForm()
{
    setMouseTracking(true);
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("imageTimeLineCtrl"));

    m_labelLibDir = new QLabel(kLibDirCaption, this);
    m_labelLibDir->setObjectName(QStringLiteral("m_labelLibDir"));

    m_btnAlignAppendDir = new myPushButton(this);
    m_btnAlignAppendDir->setFixedSize(36, 36);
    m_btnAlignAppendDir->setToolTip(QStringLiteral("导入图片目录"));
    m_btnAlignAppendDir->setObjectName(QStringLiteral("m_btnAlignAppendDir"));
    connect(m_btnAlignAppendDir, &QPushButton::clicked, this, &imageTimeLineCtrl::slot_btnAlignAppendDir);

    m_btnAlignClearAll = new myPushButton(this);
    m_btnAlignClearAll->setFixedSize(30, 30);
    m_btnAlignClearAll->setToolTip(tr("清除全部"));
    m_btnAlignClearAll->setObjectName(QStringLiteral("m_btnAlignClearAll"));
    connect(m_btnAlignClearAll, &QPushButton::clicked, this, &imageTimeLineCtrl::slot_btnAlignClearAll);

    m_btnAlignStart = new myPushButton(QStringLiteral("图片整理"), this);
    m_btnAlignStart->setToolTip(tr("开始图片整理"));
    m_btnAlignStart->setFixedSize(120, 35);
    m_btnAlignStart->setObjectName(QStringLiteral("m_btnAlignStart"));
    connect(m_btnAlignStart, &QPushButton::clicked, this, &imageTimeLineCtrl::slot_btnAlignStart);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 2, 20, 2);
    layout->addWidget(m_labelLibDir);
    layout->addWidget(m_btnAlignAppendDir);
    layout->addWidget(m_btnAlignClearAll);
    layout->addStretch();
    layout->addWidget(m_btnAlignStart);
}

void imageTimeLineCtrl::mousePressEvent(QMouseEvent *) {}
void imageTimeLineCtrl::mouseMoveEvent(QMouseEvent *) {}
void imageTimeLineCtrl::paintEvent(QPaintEvent *) {}
void imageTimeLineCtrl::resizeEvent(QResizeEvent *) {}

bool imageTimeLineCtrl::showsLibrary(const QString &libDir) const
{
    return !m_imageLibDir.isEmpty() && samePathForm(libDir) == samePathForm(m_imageLibDir);
}

void imageTimeLineCtrl::loadImageLib()
{
    // A job turning the event loop holds the window: the page reads its library once it is over, if still shown.
    if (busyGuard::isHeld()) {
        if (!m_loadWaiting) {
            m_loadWaiting = true;
            busyGuard::whenFree(this, [this] {
                m_loadWaiting = false;
                if (isVisible())
                    loadImageLib();
            });
        }
        return;
    }
    QString dir;
    if (!currentLibraryDir(dir) || toNativePath(dir) == m_imageLibDir)
        return;
    m_imageLibDir = toNativePath(dir);
    m_labelLibDir->setText(kLibDirCaption + m_imageLibDir);
    if (m_page)
        m_page->removeAllTimePoints();
    std::vector<image_time_info> groups;
    QStringList damaged;
    for (const QString &name : listSubDirNames(m_imageLibDir)) {
        if (!isTimePointName(name))
            continue;
        image_time_info group;
        group.lib_dir = m_imageLibDir;
        group.dir_name = name;
        const QString timePointDir = joinPath(m_imageLibDir, name);
        const ZooIndexState state = listTimePointPhotos(timePointDir, group.file_list);
        if (state == ZooIndexState::Missing)
            showZooIndexMissing(timePointDir);
        else if (state != ZooIndexState::Ok)
            damaged << timePointDir;
        if (!group.file_list.empty())
            groups.push_back(group);
    }
    // One notice for every time point whose index is damaged; their photos are shown from their files.
    showZooIndexDamaged(damaged);
    showTimePoints(groups);
}

void imageTimeLineCtrl::slot_loaded_patient_changed()
{
    // Read afresh: the same patient's photos may have changed on disk (a merge) or moved (a rename).
    clearImageLib();
    m_imageLibDir.clear();
    m_labelLibDir->setText(kLibDirCaption);
    // Once the loading is done, and only while the page is still shown: a patient clicked in the list takes
    // the user to the information page, and the library is read when it is next opened.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && m_imageLibDir.isEmpty())
            loadImageLib();
    });
}

void imageTimeLineCtrl::clearImageLib()
{
    if (m_page && !m_page->timePoints().empty())
        m_page->removeAllTimePoints();
}

imageThumbWidget *imageTimeLineCtrl::makeTimePoint(const image_time_info &group, QSize largest)
{
    auto *widget = new imageThumbWidget(group.dir_name, m_page->m_widgetScroll);
    widget->m_imageAlignDir = group.lib_dir;
    widget->setThumbSize(largest, int(group.file_list.size()));
    connect(widget->m_timeLabel->m_btnAdd, &QPushButton::clicked, this, &imageTimeLineCtrl::slot_btnAlignAppendOne);
    connect(widget->m_timeLabel->m_btnDelete, &QPushButton::clicked, this, &imageTimeLineCtrl::slot_btnAlignDelete);
    return widget;
}

void imageTimeLineCtrl::showTimePoints(const std::vector<image_time_info> &groups)
{
    if (!m_page)
        return;
    int count = 0;
    for (const image_time_info &group : groups)
        count += int(group.file_list.size());
    photoProgressDialog progress(QStringLiteral("图片库导入"), count + 2, width(), this);
    // The pool's waits turn through it.
    jobContext turning(&photoProgressDialog::turn);
    // The first photos of the page are read here, as many as the page holds pictures for: the rest are read
    // when their rows come near the screen, so that the page holds a few screens of pictures, not every one.
    int toRead = m_page->thumbnails()->capacity();
    int done = 0;
    for (const image_time_info &group : groups) {
        imageThumbWidget *widget = m_page->findTimePoint(group.dir_name);
        if (!widget)
            widget = makeTimePoint(
                group, imageThumbWidget::largestOf(imageThumbWidget::photoSizes(group.file_list, &turning)));
        widget->setPhotoDir(zooDirOf(joinPath(group.lib_dir, group.dir_name)));
        myListWidget *list = widget->m_listWidget;
        // Each photo is read and decoded on the pixel pool, the thumbnails added here in order: a read from a busy
        // disk holds up a pool thread, not the window. A thumbnail is small, so more of them are in flight than
        // for a full-size job: the pool goes on reading and decoding while this thread adds the rows before.
        const int width = list->m_thumbWidth;
        const int height = list->m_thumbHeight;
        const int photos = int(group.file_list.size());
        const int read = std::min(photos, std::max(toRead, 0));
        PixelPool::runInOrder<QImage>(
            read,
            [&group, width, height](int i) -> std::function<QImage()> {
                const QString path = group.file_list[size_t(i)].file_name;
                return [path, width, height]() {
                    return myListWidgetItem::readThumbnail(readPictureFile(path), width, height);
                };
            },
            [&](int i, QImage &&thumbnail) {
                progress.step(done + i + 2);
                image_file_info photo = group.file_list[size_t(i)];
                widget->addImage(photo, thumbnail);
            },
            PixelPool::inFlight(8), &turning);
        toRead -= read;
        for (int i = read; i < photos; ++i) {
            progress.step(done + i + 2);
            image_file_info photo = group.file_list[size_t(i)];
            widget->addImageLater(photo);
        }
        done += photos;
        m_page->insertTimePoint(widget);
    }
    progress.step(count + 2);
}

void imageTimeLineCtrl::refreshPictures(const std::vector<QString> &paths, const QString &timeName)
{
    if (!m_page)
        return;
    for (const QString &path : paths)
        if (imageThumbWidget *widget = m_page->findTimePoint(timeName))
            widget->refreshThumbnail(path);
}

void imageTimeLineCtrl::slot_photos_turned(const QString &libDir, const QString &timeName,
                                           const std::vector<QString> &paths)
{
    if (showsLibrary(libDir))
        refreshPictures(paths, timeName);
}

QString imageTimeLineCtrl::importPicture(const QString &srcPath, const QString &zooDir)
{
    return pictureImportJob::storePicture(srcPath, zooDir);
}

void imageTimeLineCtrl::importPictureGroups(const QString &libDir, std::vector<image_time_info> &groups)
{
    if (!makePath(libDir))
        return;
    photoProgressDialog progress(QStringLiteral("图片库导入"), photoCount(groups) + 2, width(), this);
    importBehind(progress, libDir, groups);
}

void imageTimeLineCtrl::importBehind(photoProgressDialog &progress, const QString &libDir,
                                     std::vector<image_time_info> &groups, pictureImportResult *outcome)
{
    // An import for a library the page does not show only changes files.
    const bool shown = m_page && showsLibrary(libDir);
    pictureImportJob job(libDir, groups);
    jobContext context(&photoProgressDialog::turn,
                       [&progress](int value, int, const QString &) { progress.step(value); });
    // A block for a time point not shown yet is made with its first stored photo, its thumbnail box sized as it
    // always was: from the group with that photo's copy in place of its source. The thumbnails made on the pool
    // beforehand assume the sources' box; in the rare case the two differ they are read again here.
    std::map<QString, std::vector<QSize>> sourceSizes;   // of the photos of a group whose block is not shown
    QSize madeFor;   // the box the thumbnails of the group being imported are made for
    auto boxOf = [](const imageThumbWidget *widget) {
        return QSize(widget->m_listWidget->m_thumbWidth, widget->m_listWidget->m_thumbHeight);
    };
    if (shown) {
        const auto toMake = std::make_shared<std::atomic<int>>(m_page->thumbnails()->capacity());
        job.setGroupStart([this, &sourceSizes, &madeFor, boxOf, toMake](const image_time_info &group,
                                                                        jobContext &context) {
            if (imageThumbWidget *widget = m_page->findTimePoint(group.dir_name)) {
                madeFor = boxOf(widget);
            } else {
                // The sources' headers are read on the job's disk lane.
                const std::vector<image_file_info> photos = group.file_list;
                std::vector<QSize> &sizes = sourceSizes[group.dir_name];
                sizes = context.onDisk<std::vector<QSize>>(
                    [&photos]() { return imageThumbWidget::photoSizes(photos); });
                madeFor = imageThumbWidget::thumbSizeFor(imageThumbWidget::largestOf(sizes));
            }
            const int width = madeFor.width();
            const int height = madeFor.height();
            // As many thumbnails as the page holds pictures are made with the copies; the rows after them read
            // theirs when they come near the screen.
            return pictureImportJob::Thumbnailer([width, height, toMake](const QByteArray &jpeg) {
                if (toMake->fetch_sub(1) <= 0)
                    return QImage();
                return myListWidgetItem::readThumbnail(jpeg, width, height);
            });
        });
        job.setStored([this, &sourceSizes, &madeFor, boxOf](const image_time_info &group, image_file_info &photo,
                                                             const QImage &thumbnail, jobContext &context) {
            // The page may have changed while the job turned: the block is looked up again.
            imageThumbWidget *widget = m_page->findTimePoint(group.dir_name);
            if (!widget) {
                std::vector<QSize> sizes = sourceSizes[group.dir_name];
                const size_t index = size_t(&photo - group.file_list.data());
                const QString copy = photo.file_name;
                if (index < sizes.size())
                    sizes[index] = context.onDisk<QSize>([&copy]() { return imageThumbWidget::uprightSize(copy); });
                widget = m_page->findTimePoint(group.dir_name);
                if (!widget)
                    widget = makeTimePoint(group, imageThumbWidget::largestOf(sizes));
            }
            widget->setPhotoDir(zooDirOf(joinPath(group.lib_dir, group.dir_name)));
            if (boxOf(widget) != madeFor)
                widget->addImage(photo);
            else if (thumbnail.isNull())
                widget->addImageLater(photo);
            else
                widget->addImage(photo, thumbnail);
            m_page->insertTimePoint(widget);
        });
    }
    job.run(context);
    groups = job.groups();
    if (outcome)
        outcome->append(job.result());
    else
        showImportOutcome(job.result());
}

void imageTimeLineCtrl::showImportOutcome(const pictureImportResult &result)
{
    // One notice for the whole run, whatever failed and however many photos it took with it.
    const QString notice = result.notice();
    if (!notice.isEmpty())
        g_app->showMessage(notice);
}

void imageTimeLineCtrl::importPictureDir(const QString &libDir, const QString &srcDir, pictureImportResult *outcome)
{
    if (!makePath(libDir))
        return;
    // The folder is read behind the dialog, on the job's disk lane: dating hundreds of photos from their files
    // took seconds.
    photoProgressDialog progress(QStringLiteral("图片库导入"), 2, width(), this);
    std::vector<image_time_info> groups;
    jobContext dating(&photoProgressDialog::turn);
    dating.onDiskDo([&libDir, &srcDir, &groups]() { collectPictureGroups(libDir, srcDir, groups); });
    progress.setMaximum(photoCount(groups) + 2);
    importBehind(progress, libDir, groups, outcome);
}

void imageTimeLineCtrl::selectPictureDir(const QString &libDir)
{
    const QString dir = UiPrompter::instance()->existingDirectory(this, QStringLiteral("选择图片路径"), QString());
    if (dir.isEmpty())
        return;
    importPictureDir(libDir, dir);
}

void imageTimeLineCtrl::appendPictures(const QString &libDir, const QString &timeName)
{
    const QStringList files = UiPrompter::instance()->openFileNames(
        this, QStringLiteral("导入图片"), QString(), QStringLiteral("图片文件(*.jpg *.jpeg *.bmp *.png)"));
    if (files.isEmpty())
        return;
    const QString timePointDir = joinPath(libDir, timeName);
    QJsonObject index;
    const ZooIndexState state = readZooIndex(zooDirOf(timePointDir), index);
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable) {
        // Nothing can be added to an index that cannot be read: one notice, not one per chosen file.
        showZooIndexFailure(state);
        return;
    }
    std::vector<image_file_info> present;
    readImageLibConfig(timePointDir, present);
    std::vector<image_time_info> groups;
    QStringList already;
    for (const QString &file : files) {
        image_file_info photo;
        photo.src_file_name = fileNameOf(file);
        photo.src_file_datetime = photoDateTime(file);
        photo.file_name = file;
        const bool exists = std::any_of(present.begin(), present.end(), [&photo](const image_file_info &p) {
            return p.src_file_name == photo.src_file_name && p.src_file_datetime == photo.src_file_datetime;
        });
        if (exists) {
            already << file;
            continue;
        }
        image_time_info group;
        group.lib_dir = libDir;
        group.dir_name = timeName;
        group.file_list.push_back(photo);
        groups.push_back(group);
    }
    // One notice for every chosen photo the time point holds already, listed together.
    if (!already.isEmpty())
        g_app->showLangMessageArg(QStringLiteral("文件 %1 已经存在!"), QStringLiteral("Image %1 exists!"),
                                  already.join(QStringLiteral(", ")));
    if (!groups.empty())
        importPictureGroups(libDir, groups);
}

image_file_info imageTimeLineCtrl::copyPictureToDir(const QString &zooDir, const image_file_info &photo)
{
    return copyPictureToZoo(zooDir, photo);
}

bool imageTimeLineCtrl::deletePicture(const image_file_info &photo)
{
    return deleteStoredPicture(photo);
}

imageThumbWidget *imageTimeLineCtrl::senderTimePoint() const
{
    QObject *button = sender();
    auto *caption = button ? dynamic_cast<timeLabelLeft *>(button->parent()) : nullptr;
    return caption ? caption->m_owner : nullptr;
}

void imageTimeLineCtrl::slot_btnAlignAppendDir()
{
    if (busyGuard::isHeld())
        return;
    QString dir;
    if (currentLibraryDir(dir))
        selectPictureDir(dir);
}

void imageTimeLineCtrl::slot_btnAlignAppendOne()
{
    if (busyGuard::isHeld())
        return;
    imageThumbWidget *widget = senderTimePoint();
    if (!widget || m_imageLibDir.isEmpty())
        return;
    // Copies: the file dialog turns the event loop, and the photos go where the user asked for them.
    const QString libDir = m_imageLibDir;
    const QString timeName = widget->m_timeName;
    appendPictures(libDir, timeName);
}

void imageTimeLineCtrl::slot_btnAlignDelete()
{
    if (busyGuard::isHeld())
        return;
    // The question turns the event loop: the time point is found again by its name afterwards.
    imageThumbWidget *widget = senderTimePoint();
    if (!widget)
        return;
    const QString libDir = m_imageLibDir;
    const QString timeName = widget->m_timeName;
    if (!g_app->askLangQuestionStd("确定要删除该图片点?", "Do you want to delete this image line?"))
        return;
    if (libDir.isEmpty() || m_imageLibDir != libDir || !m_page)
        return;
    removePhotoFolder(patientLayout::zooDir(joinPath(libDir, timeName)));
    if (imageThumbWidget *shown = m_page->findTimePoint(timeName))
        m_page->removeTimePoint(shown);
}

void imageTimeLineCtrl::slot_btnAlignClearAll()
{
    if (busyGuard::isHeld() || !m_page || m_page->timePoints().empty())
        return;
    const QString libDir = m_imageLibDir;
    if (!g_app->askLangQuestionStd("确定要删除全部图片?", "Do you want to do delete all images?"))
        return;
    // The page may show another library by now: the answer was about this one.
    if (m_imageLibDir != libDir)
        return;
    m_page->removeAllTimePoints();
    if (libDir.isEmpty())
        return;
    for (const QString &name : listSubDirNames(libDir))
        if (isTimePointName(name))
            removePhotoFolder(patientLayout::zooDir(joinPath(libDir, name)));
}

void imageTimeLineCtrl::slot_btnAlignStart()
{
    if (busyGuard::isHeld())
        return;
    QString dir;
    if (!currentLibraryDir(dir))
        return;
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->startAlign(dir);
    middleWidgetFunctions *functions = functionArea();
    VEXILO_CHECK_OR(functions, return);
    functions->m_btnFunction[2]->click();
}
