#include "slideshow/widgets/imagepptctrl.h"

#include "patients/loadedpatient.h"

#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/uiprompter.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/widgets/pptfulllabel.h"
#include "slideshow/widgets/pptgridwidget.h"
#include "slideshow/widgets/pptlistwidget.h"
#include "slideshow/widgets/pptnormallabel.h"
#include "slideshow/slideiconjobs.h"
#include "slideshow/slideimage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// While a load waits for an icon or reads a slide: the window stays alive.
void turnEvents()
{
    QCoreApplication::processEvents();
}

// Its pictures come from the application style sheet by object name.
myPushButton *barButton(QWidget *parent, const char *objectName, const QString &toolTip, int size)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(size, size);
    button->setToolTip(toolTip);
    return button;
}

template <typename T>
void moveEntry(std::vector<T> &list, int from, int to)
{
    if (from < 0 || from >= int(list.size()))
        return;
    T value = list[size_t(from)];
    list.erase(list.begin() + from);
    const int at = to < 0 || to > int(list.size()) ? int(list.size()) : to;
    list.insert(list.begin() + at, value);
}

} // namespace

imagePPTCtrl::imagePPTCtrl(loadedPatient &patient, QWidget *parent)
    : baseWidget(parent)
    , m_patient(&patient)
{
    connect(m_patient, &loadedPatient::loaded, this, &imagePPTCtrl::slot_loaded_patient_changed);
    connect(m_patient, &loadedPatient::renamed, this, &imagePPTCtrl::slot_loaded_patient_changed);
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
    delete m_progressDlg;
    m_progressDlg = nullptr;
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

std::vector<QString> imagePPTCtrl::listPaths(const QListWidget *list)
{
    std::vector<QString> paths;
    paths.reserve(size_t(list->count()));
    for (int row = 0; row < list->count(); ++row)
        paths.push_back(list->item(row)->data(Qt::UserRole).toString());
    return paths;
}

void imagePPTCtrl::setUpSlideList(QListWidget *list, int viewMode, int spacing, const QSize &iconSize)
{
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setViewMode(QListView::ViewMode(viewMode));
    list->setMovement(QListView::Static);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setDropIndicatorShown(true);
    list->setSpacing(spacing);
    list->setIconSize(iconSize);
}

bool imagePPTCtrl::fillSlideRows(const std::vector<QString> &paths,
                                 const std::function<void(const QString &, int)> &insert)
{
    for (size_t n = 0; n < paths.size(); ++n) {
        if (!advanceLoadProgress(int(n)))
            return false;
        insert(paths[n], int(n));
    }
    return true;
}

QListWidget *imagePPTCtrl::viewList(int view) const
{
    if (view == 0 && m_normal)
        return m_normal->m_listWidget;
    if (view == 1 && m_grid)
        return m_grid->m_listWidget;
    return nullptr;
}

void imagePPTCtrl::slideDropped(int view, int from, int to)
{
    QListWidget *list = viewList(view);
    if (!list || from < 0 || from >= list->count())
        return;
    QListWidgetItem *moved = list->takeItem(from);
    list->insertItem(to < 0 || to > list->count() ? list->count() : to, moved);
    list->setCurrentItem(moved);
    moveSlideInView(1 - view, from, to);
    QString dir;
    if (loadedSlidesFolder(dir) && !writePptAlignFile(dir, listPaths(list)))
        g_app->showLangMessageStd("保存失败!", "Save failed");
}

void imagePPTCtrl::dropIgnored(int view)
{
    QListWidget *list = viewList(view);
    if (list && m_currentIndex < list->count())
        list->setCurrentRow(m_currentIndex);
}

QPixmap imagePPTCtrl::slideIcon(const QString &path, const QSize &size)
{
    const QString key = path + QLatin1Char('\n') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height());
    auto it = m_iconCache.constFind(key);
    if (it != m_iconCache.constEnd())
        return *it;
    // Only a load makes icon jobs, and it is not entered again while it runs: events may run while waiting.
    QImage fitted = m_iconJobs ? m_iconJobs->take(path, size, &turnEvents) : QImage();
    if (fitted.isNull())
        fitted = loadFittedSlideImage(path, size.width(), size.height(), 1);
    const QPixmap icon = QPixmap::fromImage(std::move(fitted));
    m_iconCache.insert(key, icon);
    return icon;
}

void imagePPTCtrl::dropIcons(const QString &path)
{
    const QString prefix = path + QLatin1Char('\n');
    for (auto it = m_iconCache.begin(); it != m_iconCache.end();) {
        if (it.key().startsWith(prefix))
            it = m_iconCache.erase(it);
        else
            ++it;
    }
}

QListWidgetItem *imagePPTCtrl::makeSlideItem(const QString &path, const QString &text, const QSize &iconSize,
                                             const QSize &itemSize)
{
    auto *item = new QListWidgetItem;
    item->setIcon(QIcon(slideIcon(path, iconSize)));
    item->setText(text);
    item->setFont(QFont(QStringLiteral("Arial"), 10));
    item->setForeground(Qt::black);
    item->setToolTip(fileNameOf(path));
    item->setSizeHint(itemSize);
    item->setFlags(item->flags() | Qt::ItemIsSelectable);
    item->setData(Qt::UserRole, path);
    return item;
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
    return m_normal ? listPaths(m_normal->m_listWidget) : std::vector<QString>();
}

bool imagePPTCtrl::currentSlidesFolder(QString &dir) const
{
    if (!m_patient->isLoaded())
        return false;
    dir = m_patient->pptAlignDir();
    return !dir.isEmpty();
}

void imagePPTCtrl::slot_loaded_patient_changed()
{
    // The slides are read afresh at the next showing (they may have changed on disk or moved with a rename);
    // until then nothing the page shows is written anywhere.
    if (m_loading)
        m_reloadPending = true;
    m_pptDir.clear();
}

bool imagePPTCtrl::loadedSlidesFolder(QString &dir) const
{
    QString current;
    if (m_pptDir.isEmpty() || !currentSlidesFolder(current) || current != m_pptDir)
        return false;
    dir = current;
    return true;
}

bool imagePPTCtrl::advanceLoadProgress(int row)
{
    if (m_loadStopped)
        return false;
    if (m_progressDlg)
        m_progressDlg->setValue(row + m_progressBase);
    // Every step lets the event loop run, also the early ones the dialog handles without (before it counts as
    // shown); a clear during it stops the load.
    QCoreApplication::processEvents();
    return !m_loadStopped;
}

void imagePPTCtrl::clearPPT()
{
    if (m_loading)
        m_loadStopped = true;
    if (m_normal)
        m_normal->clearSlides();
    if (m_grid)
        m_grid->clearSlides();
    m_iconCache.clear();
    resetSlideList();
}

void imagePPTCtrl::resetSlideList()
{
    m_pptDir.clear();
    m_slideFiles.clear();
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
        // Called from inside the load's progress steps (a hand-off, a patient switch): load again after it.
        m_reloadPending = true;
        return;
    }
    m_normal->syncCurrentSlide();
    m_stackedWidget.setCurrentIndex(0);
    QString dir;
    if (!currentSlidesFolder(dir) || dir == m_pptDir)
        return;
    loadSlides(dir);
    if (m_reloadPending) {
        m_reloadPending = false;
        slot_ppt_normal();
    }
}

void imagePPTCtrl::loadSlides(const QString &dir)
{
    m_pptDir = dir;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_iconCache.clear();
    m_slideFiles = readPptAlignFile(dir);
    if (m_slideFiles.empty()) {
        m_slideFiles = listSlideFolder(dir);
        // A damaged list stays as it is (the write refuses it); any other failed write is said.
        QJsonObject stored;
        const bool damaged = pathExists(pptAlignFilePath(dir)) && !decodePptAlignFile(dir, stored);
        // The folder is made where the list is written.
        if (!(makePath(dir) && writePptAlignFile(dir, m_slideFiles)) && !damaged && g_app)
            g_app->showLangMessageStd("保存幻灯列表失败!", "Failed to save the slide list!");
    }
    // The views load from their own copy: nothing that runs during the progress steps can change it.
    const std::vector<QString> slides = m_slideFiles;
    const int n = int(slides.size());

    QWidget *owner = g_mainWindow ? static_cast<QWidget *>(g_mainWindow) : window();
    m_progressDlg = new QProgressDialog(QStringLiteral("正在加载......"), QString(), 0, 2 * n, owner,
                                        Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_progressDlg->setWindowModality(Qt::WindowModal);
    m_progressDlg->setMinimumDuration(1);
    m_progressDlg->setWindowTitle(QStringLiteral("PPT图像"));
    m_progressDlg->setCancelButton(nullptr);
    m_progressDlg->show();
    m_progressDlg->resize(width() / 2, 100);
    m_loading = true;
    m_loadStopped = false;
    if (g_app)
        g_app->beginBusy();

    m_progressBase = 0;
    if (n > 0)
        m_currentIndex = 0;
    m_iconJobs = std::make_unique<slideIconJobs>(slides, m_normal->m_iconSize, &turnEvents);
    m_normal->showSlides(dir, slides);
    if (!m_loadStopped) {
        m_progressBase = n;
        m_grid->showSlides(dir, slides);
    }
    m_iconJobs.reset();

    if (g_app)
        g_app->endBusy();
    m_loading = false;
    delete m_progressDlg;
    m_progressDlg = nullptr;
    if (m_loadStopped) {
        // Cleared while loading: nothing of the stopped load stays on the page.
        m_loadStopped = false;
        clearPPT();
    }
    QApplication::restoreOverrideCursor();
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

bool imagePPTCtrl::addOnePicture(const QString &dir, const QString &source)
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
    if (!same && !copyFile(source, target, true)) {
        g_app->showLangMessageArg(QStringLiteral("图片 %1 复制失败!"), QStringLiteral("Copy of image %1 failed!"),
                                  source);
        return false;
    }
    dropIcons(target);
    if (listed) {
        // Replaced in place: the rows that show it get the new picture, the order stays.
        for (QListWidget *list : {static_cast<QListWidget *>(m_normal->m_listWidget),
                                  static_cast<QListWidget *>(m_grid->m_listWidget)}) {
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->data(Qt::UserRole).toString() == target)
                    list->item(row)->setIcon(QIcon(slideIcon(target, list->iconSize())));
            }
        }
        if (m_normal->m_bigLabel->m_imagePath == target)
            m_normal->m_bigLabel->refresh(true);
        return false;
    }
    m_normal->insertSlide(target, 0);
    m_grid->insertSlide(target, 0);
    m_slideFiles.insert(m_slideFiles.begin(), target);
    return true;
}

void imagePPTCtrl::slot_add_picture()
{
    QString dir;
    if (!m_normal || !m_grid || !loadedSlidesFolder(dir))
        return;
    const QStringList chosen = UiPrompter::instance()->openFileNames(
        this, QStringLiteral("导入图片"), dir, QStringLiteral("图片文件(*.jpg *.jpeg *.bmp *.png)"));
    if (chosen.isEmpty())
        return;
    bool inserted = false;
    for (const QString &path : chosen) {
        if (!path.isEmpty() && addOnePicture(dir, toNativePath(path)))
            inserted = true;
    }
    if (!inserted)
        return;
    m_currentIndex = 0;
    syncViews();
    if (!savePptAlignFile(dir))
        g_app->showLangMessageStd("保存失败!", "Save failed");
}

void imagePPTCtrl::slot_delete_picture()
{
    if (!m_normal || !m_grid)
        return;
    QListWidget *list = m_stackedWidget.currentIndex() == 1 ? static_cast<QListWidget *>(m_grid->m_listWidget)
                                                            : static_cast<QListWidget *>(m_normal->m_listWidget);
    QListWidgetItem *item = list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = list->row(item);
    const QString path = item->data(Qt::UserRole).toString();
    if (!g_app->askLangQuestionStd("确定要删除该图片?", "Delete this image?"))
        return;
    // The question ran an event loop: the row must still be the one asked about.
    if (row >= int(m_slideFiles.size()) || m_slideFiles[size_t(row)] != path || list->item(row) != item)
        return;

    m_slideFiles.erase(m_slideFiles.begin() + row);
    m_normal->removeSlideRow(row);
    m_grid->removeSlideRow(row);
    // The file goes only when no other row names it, and never outside the slides folder.
    const bool named = std::find(m_slideFiles.begin(), m_slideFiles.end(), path) != m_slideFiles.end();
    if (!named && !m_pptDir.isEmpty() && isSlideOfFolder(m_pptDir, path)) {
        deleteFile(path);
        dropIcons(path);
    }
    m_currentIndex = m_grid->m_listWidget->count() == 0 ? -1 : std::min(row, m_grid->m_listWidget->count() - 1);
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
    if (!m_normal)
        return;
    QListWidgetItem *item = m_normal->m_listWidget->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString path = item->data(Qt::UserRole).toString();
    QDesktopServices::openUrl(QUrl::fromLocalFile(dirPathOf(path)));
}

void imagePPTCtrl::moveSlideInView(int view, int from, int to)
{
    if (from == to || view > 1 || view < 0 || !m_normal || !m_grid)
        return;
    QListWidget *list = viewList(view);
    if (from < 0 || from >= list->count())
        return;
    QListWidgetItem *item = list->takeItem(from);
    const int at = to < 0 || to > list->count() ? list->count() : to;
    list->insertItem(at, item);
    list->setCurrentItem(item);
    moveEntry(m_slideFiles, from, to);
    m_currentIndex = at;
}
