// Picture import into a cell, opening the cell's folder and removing its picture.
#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "patients/loadedpatient.h"
#include "photos/sorting/celledits.h"
#include "shell/widgets/pages.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/picturewriter.h"
#include "shell/widgets/uiprompter.h"

#include <QDir>

#include <algorithm>

namespace {

// image_align folder of the shown groups: the controller's, or the loaded patient's before any run. Nothing
// is created here.
QString alignRoot()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl)
        return QString();
    if (!ctrl->m_alignDir.isEmpty())
        return ctrl->m_alignDir;
    return ctrl->m_patient && ctrl->m_patient->isLoaded() ? ctrl->m_patient->imageAlignDir() : QString();
}

} // namespace

bool myLabelSplite::storeImportedPicture(const QString &timePointDir, const QString &srcPath, const QPixmap &picture,
                                         const QRectF &box)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || picture.isNull() || !m_session || !group())
        return false;
    const QString path = patientLayout::viewPictureFile(timePointDir, m_viewName);
    if (!writePictureFile(picture.toImage(), path, "JPG"))
        return false;
    cellPictureCache::forget(path);
    dropCaches();
    // The picture with the largest rectangle of the cell's shape, unturned; zoom, flips and tone stay. The
    // state written next records it.
    const QSize size = picture.size();
    edit([&](sorting_view_cell &r) {
        r.picturePath = path;
        r.anchors.pictureSize = size;
        r.values.rotateDegree = 0;
        setCellViewRect(r.values, r.anchors, box, false);
    });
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
    // The new geometry stays only once the picture file stands.
    if (!storeImportedPicture(joinPath(alignDir, dirName), path, picture, box)) {
        if (g_app)
            g_app->showLangMessage(QStringLiteral("保存导入图片失败!"),
                                   QStringLiteral("Failed to save the imported picture!"));
        return false;
    }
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
    // The session leaves the view out of the next save; the cell shows its name (showRecord drops the views).
    if (m_session && group())
        m_session->removeCellPicture(group(), m_viewName);
}
