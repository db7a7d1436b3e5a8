// Picture import into a cell, opening the cell's folder and removing its picture.
#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/mainwindow.h"
#include "shell/picturewriter.h"
#include "shell/widgets/uiprompter.h"

#include <QDir>

#include <algorithm>

namespace {

// image_align folder of the shown groups: the controller's, or the loaded patient's before any run. Nothing
// is created here.
QString alignRoot()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        if (!ctrl->m_alignDir.isEmpty())
            return ctrl->m_alignDir;
    return g_mainWindow ? g_mainWindow->m_loadedPatient.imageAlignDir() : QString();
}

} // namespace

bool myLabelSplite::storeImportedPicture(const QString &timePointDir, const QString &srcPath, const QPixmap &picture)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || picture.isNull())
        return false;
    const QString path = joinPath(timePointDir, m_viewName + QStringLiteral("_full_align.jpg"));
    if (!writePictureFile(picture.toImage(), path, "JPG"))
        return false;
    cellPictureCache::forget(path);
    m_picturePath = path;
    noteCellPicture(this);
    // The state written next records the new rectangle.
    editCellValues(this);
    ctrl->recordImportedPicture(timePointDir, m_viewName, srcPath, this);
    return true;
}

bool myLabelSplite::importPicture(const QString &chosen)
{
    const QString alignDir = alignRoot();
    if (alignDir.isEmpty() || !m_alignMode || chosen.isEmpty() || !pathExists(chosen))
        return false;
    const QString dirName = m_alignMode->groupDirName();
    const QString defaultDir = m_alignMode->m_mouldType > 3
        ? QString()
        : patientLayout::zooDir(joinPath(alignDir, dirName));
    const QString path = QDir::toNativeSeparators(chosen);
    if (m_alignMode->m_mouldType <= 3 && dirPathOf(path) != QDir::toNativeSeparators(defaultDir)) {
        if (g_app)
            g_app->showLangMessage(QStringLiteral("请从默认路径导入图片!"),
                                   QStringLiteral("Please image import from default folder!"));
        return false;
    }
    const QPixmap picture = g_app ? g_app->loadPixmapOriented(path) : QPixmap(path);
    if (picture.isNull())
        return false;
    const int pw = picture.width();
    const int ph = picture.height();
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    const double m = std::min(pw / w, ph / h);
    const QRectF box(pw / 2 - m * w / 2, ph / 2 - m * h / 2, m * w, m * h);
    // The new geometry is what the state file records; it stays only once the picture file stands.
    const cellAdjustments oldAdjust = adjustments();
    const QRectF oldInitial = m_initialRect, oldDragBase = m_dragBaseRect, oldAnchor = m_anchorRect;
    const int oldWidth = m_pictureWidth, oldHeight = m_pictureHeight;
    const auto oldDragDraw = m_dragBaseDraw, oldAnchorDraw = m_anchorDraw;
    bbox1 = box;
    rotateDegree = 0;
    m_initialRect = box;
    m_dragBaseRect = box;
    m_anchorRect = box;
    m_pictureWidth = pw;
    m_pictureHeight = ph;
    m_dragBaseDraw = {left_draw, right_draw, mid_draw, top_draw, bottom_draw};
    m_anchorDraw = m_dragBaseDraw;
    if (!storeImportedPicture(joinPath(alignDir, dirName), path, picture)) {
        setAdjustments(oldAdjust);
        m_initialRect = oldInitial;
        m_dragBaseRect = oldDragBase;
        m_anchorRect = oldAnchor;
        m_pictureWidth = oldWidth;
        m_pictureHeight = oldHeight;
        m_dragBaseDraw = oldDragDraw;
        m_anchorDraw = oldAnchorDraw;
        if (g_app)
            g_app->showLangMessage(QStringLiteral("保存导入图片失败!"),
                                   QStringLiteral("Failed to save the imported picture!"));
        return false;
    }
    m_viewPixmap.reset();
    m_adjustedPixmap.reset();
    update();
    return true;
}

void myLabelSplite::slot_import_align_picture()
{
    const QString alignDir = alignRoot();
    if (alignDir.isEmpty() || !m_alignMode)
        return;
    const QString defaultDir = m_alignMode->m_mouldType > 3
        ? QString()
        : patientLayout::zooDir(joinPath(alignDir, m_alignMode->groupDirName()));
    const QString chosen = UiPrompter::instance()->openFileName(this, QStringLiteral("打开图片文件"), defaultDir,
                                                                QStringLiteral("图片文件(*.jpg *.bmp *.png)"));
    importPicture(chosen);
}

QString myLabelSplite::alignDirToOpen() const
{
    const QString alignDir = alignRoot();
    if (alignDir.isEmpty() || !m_alignMode || m_alignMode->groupDirName().isEmpty())
        return QString();
    return joinPath(alignDir, m_alignMode->groupDirName());
}

void myLabelSplite::slot_open_align_dir()
{
    // A stored picture path travels in packages; only the folder the program names itself is opened.
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->openFolderInside(alignDirToOpen());
}

void myLabelSplite::slot_delete_align_picture()
{
    m_picturePath.clear();
    m_viewPixmap.reset();
    m_adjustedPixmap.reset();
    update();
    removeCellPicture(this);
}
