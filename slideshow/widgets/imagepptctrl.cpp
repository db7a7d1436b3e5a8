#include "slideshow/widgets/imagepptctrl.h"

#include "patients/loadedpatient.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/uiprompter.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/slideiconjobs.h"
#include "slideshow/slideimage.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"
#include "slideshow/widgets/pptfulllabel.h"
#include "slideshow/widgets/pptgridwidget.h"
#include "slideshow/widgets/pptlistwidget.h"
#include "slideshow/widgets/pptnormallabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Its pictures come from the application style sheet by object name.
myPushButton *barButton(QWidget *parent, const char *objectName, const QString &toolTip, int size)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(size, size);
    button->setToolTip(toolTip);
    return button;
}

// What a slide shows until its icon is decoded, and when its picture cannot be read: white, as a slide's
// margins are. Built once for every row.
QPixmap blankSlideIcon()
{
    QPixmap blank(imagePPTCtrl::slideIconSize());
    blank.fill(Qt::white);
    return blank;
}

// The message for a slide list that loading could not take as it is; what it found is kept.
void sayListNotRead(pptAlignState state, const QString &dir, size_t kept)
{
    if (!g_app)
        return;
    const QString file = toNativePath(pptAlignFilePath(dir));
    switch (state) {
    case pptAlignState::Unreadable:
        g_app->showLangMessageArg(QStringLiteral("幻灯列表文件无法读取, 幻灯已按图片文件列出: %1"),
                                  QStringLiteral("The slide list file cannot be read; the slides are listed from the "
                                                 "folder's pictures: %1"),
                                  file);
        break;
    case pptAlignState::Empty:
        g_app->showLangMessageArg(QStringLiteral("幻灯列表文件为空, 幻灯已按图片文件列出: %1"),
                                  QStringLiteral("The slide list file is empty; the slides are listed from the "
                                                 "folder's pictures: %1"),
                                  file);
        break;
    case pptAlignState::Damaged:
        if (kept > 0)
            g_app->showLangMessage(
                QStringLiteral("幻灯列表文件已损坏, 已保留其中仍可读出的 %1 张幻灯的顺序, 其余按图片文件列出; "
                               "保存后将重写该文件: %2")
                    .arg(kept)
                    .arg(file),
                QStringLiteral("The slide list file is damaged; the order of the %1 slides it still names is kept, "
                               "the others are listed from the folder's pictures; a save writes it afresh: %2")
                    .arg(kept)
                    .arg(file));
        else
            g_app->showLangMessageArg(QStringLiteral("幻灯列表文件已损坏, 幻灯已按图片文件列出; 保存后将重写该文件: %1"),
                                      QStringLiteral("The slide list file is damaged; the slides are listed from the "
                                                     "folder's pictures; a save writes it afresh: %1"),
                                      file);
        break;
    case pptAlignState::Ok:
    case pptAlignState::Missing:
        break;
    }
}

} // namespace

QSize imagePPTCtrl::slideIconSize()
{
    return QSize(270, 162);
}

imagePPTCtrl::imagePPTCtrl(loadedPatient &patient, QWidget *parent)
    : slidePanel(parent)
    , m_slides(blankSlideIcon())
    , m_slideFiles(m_slides.paths())
    , m_patient(&patient)
{
    connect(m_patient, &loadedPatient::loaded, this, &imagePPTCtrl::slot_patient_loaded);
    connect(m_patient, &loadedPatient::renamed, this, &imagePPTCtrl::slot_patient_renamed);
    connect(&m_slides, &slideListModel::iconWanted, this, &imagePPTCtrl::makeIconLater);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("imagePPTCtrl"));

    m_btnAddPicture = barButton(this, "m_btnAddPicture", QStringLiteral("添加图片"), 24);
    m_btnDeletePicture = barButton(this, "m_btnDeletePicture", QStringLiteral("删除图片"), 24);
    m_btnOpenPictureDir = barButton(this, "m_btnOpenPictureDir", QStringLiteral("打开图片目录"), 24);
    m_btnSavePPT = barButton(this, "m_btnSavePPT", QStringLiteral("保存图片"), 24);
    m_btnNormal = barButton(this, "m_btnNormal", QStringLiteral("普通模式"), 24);
    m_btnGrid = barButton(this, "m_btnGrid", QStringLiteral("预览模式"), 24);
    m_btnFullScreen = barButton(this, "m_btnFullScreen", QStringLiteral("幻灯演示"), 20);
    m_btnNormal->setCheckable(true);
    m_btnNormal->setChecked(true);
    m_btnGrid->setCheckable(true);
    m_modeGroup.addButton(m_btnNormal, 0);
    m_modeGroup.addButton(m_btnGrid, 1);
    m_modeGroup.setExclusive(true);

    connect(m_btnAddPicture, &QPushButton::clicked, this, &imagePPTCtrl::slot_add_picture);
    connect(m_btnDeletePicture, &QPushButton::clicked, this, &imagePPTCtrl::slot_delete_picture);
    connect(m_btnOpenPictureDir, &QPushButton::clicked, this, &imagePPTCtrl::slot_open_picture_dir);
    connect(m_btnSavePPT, &QPushButton::clicked, this, &imagePPTCtrl::slot_save_ppt);
    connect(m_btnNormal, &QPushButton::clicked, this, &imagePPTCtrl::slot_ppt_normal);
    connect(m_btnGrid, &QPushButton::clicked, this, &imagePPTCtrl::slot_ppt_grid);
    connect(m_btnFullScreen, &QPushButton::clicked, this, &imagePPTCtrl::slot_ppt_full_screen);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 0, 10, 0);
    layout->addWidget(m_btnAddPicture);
    layout->addWidget(m_btnDeletePicture);
    layout->addWidget(m_btnOpenPictureDir);
    layout->addWidget(m_btnSavePPT);
    layout->addStretch();
    layout->addWidget(m_btnNormal);
    layout->addWidget(m_btnGrid);
    layout->addWidget(m_btnFullScreen);
}

imagePPTCtrl::~imagePPTCtrl()
{
    m_loadStopped = true;
}

void imagePPTCtrl::setViews(imagePPTNormal *normal, imagePPTGrid *grid)
{
    m_normal = normal;
    m_grid = grid;
}

QPushButton *imagePPTCtrl::normalModeButton() const
{
    return m_btnNormal;
}

slideListView *imagePPTCtrl::viewList(int view) const
{
    if (view == 0 && m_normal)
        return m_normal->m_listWidget;
    if (view == 1 && m_grid)
        return m_grid->m_listWidget;
    return nullptr;
}

void imagePPTCtrl::slideDropped(int view, int from, int to)
{
    moveSlideInView(view, from, to);
    QString dir;
    if (loadedSlidesFolder(dir) && !writePptAlignFile(dir, normalViewSlides()))
        g_app->showLangMessageStd("保存失败!", "Save failed");
}

void imagePPTCtrl::dropIgnored(int view)
{
    slideListView *list = viewList(view);
    if (list && m_currentIndex < list->count())
        list->setCurrentRow(m_currentIndex);
}

void imagePPTCtrl::makeIconLater(const QString &path)
{
    // Read and decoded on the pool; set on this thread into whatever rows still name the path then.
    const QPointer<imagePPTCtrl> page(this);
    QThreadPool::globalInstance()->start(QRunnable::create([page, path]() {
        QImage icon = PixelPool::runCaught<QImage>([&path]() { return iconImage(path); });
        QMetaObject::invokeMethod(
            qApp,
            [page, path, icon = std::move(icon)]() {
                if (page)
                    page->m_slides.setIconOfPath(path, icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
            },
            Qt::QueuedConnection);
    }));
}

QImage imagePPTCtrl::iconImage(const QString &path)
{
    const QSize size = slideIconSize();
    return loadFittedSlideImage(path, size.width(), size.height(), 1);
}

QPixmap imagePPTCtrl::decodeIcon(const QString &path) const
{
    return QPixmap::fromImage(iconImage(path));
}

std::vector<QString> imagePPTCtrl::readPptAlignFile(const QString &pptDir) const
{
    return readPptAlignList(pptDir);
}

std::vector<QString> imagePPTCtrl::listSlideFolder(const QString &pptDir) const
{
    return listSlidePictures(pptDir);
}

bool imagePPTCtrl::savePptAlignFile(const QString &pptDir)
{
    if (pptDir.isEmpty() || !pathExists(pptDir))
        return false;
    return encodePptAlignFile(pptDir, QJsonObject(), normalViewSlides());
}

std::vector<QString> imagePPTCtrl::normalViewSlides() const
{
    return m_normal ? m_normal->slidePaths() : std::vector<QString>();
}

bool imagePPTCtrl::currentSlidesFolder(QString &dir) const
{
    if (!m_patient->isLoaded())
        return false;
    dir = m_patient->pptAlignDir();
    return !dir.isEmpty();
}

void imagePPTCtrl::slot_patient_loaded()
{
    // What the page shows is no longer known to be what the patient's folder holds: nothing is written for it
    // until the slides are read again.
    m_pptDir.clear();
    if (m_loading) {
        m_reloadPending = true;
        return;
    }
    // Once the list is done with the load: it may show another page of the patient first.
    QTimer::singleShot(0, this, [this] {
        // A load started since reads the patient as it is now.
        if (m_loading)
            return;
        QString dir;
        if (isVisible() && m_pptDir.isEmpty() && m_normal && m_grid && currentSlidesFolder(dir))
            loadSlides(dir);
    });
}

void imagePPTCtrl::slot_patient_renamed(const QString &oldPatientDir, const QString &newPatientDir)
{
    if (m_pptDir.isEmpty())
        return;
    const QString moved = movedPath(m_pptDir, oldPatientDir, newPatientDir);
    if (moved == m_pptDir)
        return;   // another patient's slides
    if (m_loading) {
        // The load reads from the old folder: it is read again from the new one once it is done.
        m_pptDir.clear();
        m_reloadPending = true;
        return;
    }
    // The same files under the new name: the page keeps its rows, order, current slide and view.
    m_pptDir = moved;
    m_slides.moveFolder(oldPatientDir, newPatientDir);
    if (m_normal) {
        QString &shown = m_normal->m_bigLabel->m_imagePath;
        shown = movedPath(shown, oldPatientDir, newPatientDir);
    }
}

bool imagePPTCtrl::loadedSlidesFolder(QString &dir) const
{
    QString current;
    if (m_pptDir.isEmpty() || !currentSlidesFolder(current) || current != m_pptDir)
        return false;
    dir = current;
    return true;
}

void imagePPTCtrl::clearPPT()
{
    // The next showing loads afresh: nothing is read again before.
    m_reloadPending = false;
    if (m_loading)
        m_loadStopped = true;
    if (m_normal)
        m_normal->clearSlides();
    resetSlideList();
}

void imagePPTCtrl::resetSlideList()
{
    m_pptDir.clear();
    m_slides.clear();
    m_currentIndex = -1;
}

void imagePPTCtrl::syncViews()
{
    m_normal->syncCurrentSlide();
    m_grid->syncCurrentSlide();
}

void imagePPTCtrl::slot_ppt_normal()
{
    if (!m_normal || !m_grid)
        return;
    if (m_loading) {
        // Called from inside the load's progress steps (a hand-off, a patient switch): shown again after it.
        m_showPending = true;
        return;
    }
    m_normal->syncCurrentSlide();
    m_stackedWidget.setCurrentIndex(0);
    QString dir;
    if (!currentSlidesFolder(dir) || dir == m_pptDir)
        return;
    loadSlides(dir);
}

std::vector<QString> imagePPTCtrl::slideOrderOf(const QString &dir, pptAlignState &state, size_t &kept)
{
    std::vector<QString> slides;
    state = readPptAlignListChecked(dir, slides);
    kept = state == pptAlignState::Damaged ? slides.size() : 0;
    if (state == pptAlignState::Ok && !slides.empty())
        return slides;
    // The folder's pictures; those a damaged list still names keep its order, the others follow by name.
    std::vector<QString> folder = listSlideFolder(dir);
    for (const QString &path : folder) {
        if (std::find(slides.begin(), slides.end(), path) == slides.end())
            slides.push_back(path);
    }
    if (state == pptAlignState::Ok || state == pptAlignState::Missing) {
        // The folder is made where the list is written.
        if (!(makePath(dir) && writePptAlignFile(dir, slides)) && g_app)
            g_app->showLangMessageStd("保存幻灯列表失败!", "Failed to save the slide list!");
    }
    // A list that cannot be read stays as it is until a save writes it afresh.
    return slides;
}

void imagePPTCtrl::loadSlides(const QString &dir)
{
    m_pptDir = dir;
    m_loading = true;
    m_loadStopped = false;
    if (g_app)
        g_app->beginBusy();

    pptAlignState state = pptAlignState::Ok;
    size_t kept = 0;
    const std::vector<QString> slides = slideOrderOf(dir, state, kept);
    const int n = int(slides.size());
    if (n > 0)
        m_currentIndex = 0;
    m_normal->clearSlides();
    m_slides.setSlides(slides);

    // The icons decode while the dialog is made and shown: those the list holds at most, first rows first; the
    // rows after them get theirs when they are shown.
    const int decoded = std::min(n, m_slides.iconBudget());
    auto icons = std::make_unique<slideIconJobs>(
        std::vector<QString>(slides.begin(), slides.begin() + decoded), slideIconSize());
    // The progress shows a new value at most every few tens of milliseconds: repainting it at every slide took
    // most of the page's time on the GUI thread.
    auto progress = std::make_unique<photoProgressDialog>(QStringLiteral("PPT图像"), 2 * n, width(), window());
    m_progressDlg = progress.get();
    {
        // The event loop turns every 20 ms, while an icon is awaited and between slides: a turn at every slide
        // cost the page a sixth of its time. The icons go to the views at the end, in one change: repainting
        // the lists behind the dialog as they came cost as much again.
        // The dialog shows now, with what is pending run before the first icon.
        photoProgressDialog::turn();
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        const auto turn = [&sinceTurn] {
            if (sinceTurn.elapsed() < 20)
                return;
            photoProgressDialog::turn();
            sinceTurn.restart();
        };
        std::vector<QPixmap> ready;
        ready.reserve(size_t(decoded));
        for (int i = 0; i < decoded && !m_loadStopped; ++i) {
            QImage icon = icons->take(slides[size_t(i)], slideIconSize(), turn);
            if (m_loadStopped)
                break;
            ready.push_back(icon.isNull() ? QPixmap() : QPixmap::fromImage(std::move(icon)));
            if (i + 1 < decoded && sinceTurn.elapsed() < 20)
                continue;
            progress->step(i + 1 < decoded ? 2 * (i + 1) : 2 * n);
            // The dialog runs pending events itself only once it counts as shown.
            photoProgressDialog::turn();
            sinceTurn.restart();
        }
        if (!m_loadStopped) {
            m_slides.setIcons(0, ready);
            m_slides.leaveIconsFrom(decoded);
        }
    }
    // Icons not begun are dropped; those decoding are waited for.
    icons.reset();
    m_progressDlg = nullptr;
    progress.reset();

    if (g_app)
        g_app->endBusy();
    m_loading = false;
    if (m_loadStopped) {
        // Cleared while loading: nothing of the stopped load stays on the page.
        m_loadStopped = false;
        clearPPT();
    } else {
        syncViews();
        if (m_pptDir == dir)
            sayListNotRead(state, dir, kept);
    }
    reloadIfPending();
}

void imagePPTCtrl::reloadIfPending()
{
    const bool show = m_showPending;
    const bool reload = m_reloadPending;
    m_showPending = false;
    m_reloadPending = false;
    if (show) {
        slot_ppt_normal();
        return;
    }
    QString dir;
    if (reload && isVisible() && currentSlidesFolder(dir) && dir != m_pptDir)
        loadSlides(dir);
}

void imagePPTCtrl::slot_ppt_grid()
{
    m_stackedWidget.setCurrentIndex(1);
    if (m_grid && m_currentIndex != -1 && m_currentIndex < m_grid->m_listWidget->count())
        m_grid->m_listWidget->setCurrentRow(m_currentIndex);
}

void imagePPTCtrl::slot_ppt_full_screen()
{
    if (!m_normal || m_normal->slideCount() == 0 || m_currentIndex < 0 || m_currentIndex >= int(m_slideFiles.size()))
        return;
    auto *viewer = new pptFullLabel(m_slideFiles, m_currentIndex, nullptr);
    viewer->show();
}

bool imagePPTCtrl::addOnePicture(const QString &dir, const QString &source, QStringList &notCopied,
                                 QString &notCopiedCause)
{
    const QString name = fileNameOf(source);
    const QString target = joinPath(dir, name);
    const bool listed = std::any_of(m_slideFiles.begin(), m_slideFiles.end(),
                                    [&name](const QString &p) { return fileNameOf(p) == name; });
    const bool same = pathExists(target) && pathExists(source)
                      && QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
    if (listed || (!same && pathExists(target))) {
        if (!g_app->askLangQuestionArg(QStringLiteral("文件 %1 已经存在，是否覆盖？"),
                                       QStringLiteral("Image %1 exists，replace it？"), source))
            return false;
    }
    QString cause;
    if (!same && !copyFile(source, target, true, {}, &cause)) {
        if (notCopiedCause.isEmpty())
            notCopiedCause = cause;
        notCopied << source;
        return false;
    }
    const QPixmap icon = decodeIcon(target);
    if (listed) {
        // Replaced in place: the rows that show it get the new picture, the order stays.
        m_slides.setIconOfPath(target, icon);
        if (m_normal->m_bigLabel->m_imagePath == target)
            m_normal->m_bigLabel->refresh(true);
        return false;
    }
    m_slides.insertSlide(0, target, icon);
    return true;
}

void imagePPTCtrl::slot_add_picture()
{
    QString dir;
    if (!m_normal || !m_grid || !loadedSlidesFolder(dir))
        return;
    const QStringList chosen = UiPrompter::instance()->openFileNames(
        this, QStringLiteral("导入图片"), dir, QStringLiteral("图片文件(*.jpg *.jpeg *.bmp *.png)"));
    // The dialog ran an event loop: the page must still show that folder.
    QString still;
    if (chosen.isEmpty() || m_loading || !loadedSlidesFolder(still) || still != dir)
        return;
    bool inserted = false;
    QStringList notCopied;
    QString cause;
    for (const QString &path : chosen) {
        // Each question runs an event loop too.
        if (m_loading || !loadedSlidesFolder(still) || still != dir)
            break;
        if (!path.isEmpty() && addOnePicture(dir, toNativePath(path), notCopied, cause))
            inserted = true;
    }
    if (inserted) {
        m_currentIndex = 0;
        syncViews();
        if (!savePptAlignFile(dir))
            g_app->showLangMessageStd("保存失败!", "Save failed");
    }
    // A full disk fails every copy after the first: one notice names them all, with the first cause. Last, as
    // its event loop may change the page.
    if (!notCopied.isEmpty())
        g_app->showLangMessageArg(QStringLiteral("图片 %1 复制失败!"), QStringLiteral("Copy of image %1 failed!"),
                                  notCopied.join(QStringLiteral(", ")) + QStringLiteral(" (") + cause
                                      + QLatin1Char(')'));
}

void imagePPTCtrl::slot_delete_picture()
{
    if (!m_normal || !m_grid)
        return;
    slideListView *list = viewList(m_stackedWidget.currentIndex() == 1 ? 1 : 0);
    if (!list->isCurrentSelected())
        return;
    const int row = list->currentRow();
    const QString path = m_slides.pathAt(row);
    const QString folder = m_pptDir;
    if (!g_app->askLangQuestionStd("确定要删除该图片?", "Delete this image?"))
        return;
    // The question ran an event loop: the row must still be the one asked about, of the same folder.
    if (m_loading || m_pptDir != folder || m_slides.pathAt(row) != path)
        return;

    m_slides.removeSlide(row);
    // The file goes only when no other row names it, and never outside the slides folder.
    const bool named = std::find(m_slideFiles.begin(), m_slideFiles.end(), path) != m_slideFiles.end();
    if (!named && !m_pptDir.isEmpty() && isSlideOfFolder(m_pptDir, path))
        deleteFile(path);
    const int rows = m_slides.count();
    m_currentIndex = rows == 0 ? -1 : std::min(row, rows - 1);
    syncViews();
    QString dir;
    if (loadedSlidesFolder(dir) && !savePptAlignFile(dir))
        g_app->showLangMessageStd("保存失败!", "Save failed");
}

void imagePPTCtrl::slot_save_ppt()
{
    QString dir;
    if (!loadedSlidesFolder(dir))
        return;
    if (savePptAlignFile(dir))
        g_app->showLangMessageStd("保存成功!", "Save successful");
    else
        g_app->showLangMessageStd("保存失败!", "Save failed");
}

void imagePPTCtrl::slot_open_picture_dir()
{
    if (!m_normal || !m_normal->m_listWidget->isCurrentSelected())
        return;
    const QString path = m_slides.pathAt(m_normal->m_listWidget->currentRow());
    QDesktopServices::openUrl(QUrl::fromLocalFile(dirPathOf(path)));
}

void imagePPTCtrl::moveSlideInView(int, int from, int to)
{
    if (!m_normal || !m_grid || from == to)
        return;
    const int at = m_slides.moveSlide(from, to);
    if (at < 0)
        return;
    // Both lists select the moved slide; the large picture stays as it is.
    m_currentIndex = at;
    m_normal->m_listWidget->setCurrentRow(at);
    m_grid->m_listWidget->setCurrentRow(at);
}
