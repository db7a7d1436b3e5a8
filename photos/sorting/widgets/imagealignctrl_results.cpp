// The sorting controller's results: the saved views in "align_result", the slide images in "ppt_align",
// deleting all results and opening the result folder.
#include "photos/sorting/widgets/imagealignctrl.h"

#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/cellviewsaver.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "slideshow/pptalignfile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

std::function<bool(const QUrl &)> imageAlignCtrl::s_openUrl = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace

bool imageAlignCtrl::saveAlignResult(bool all)
{
    if (m_alignDir.isEmpty() || m_groupList.empty()) {
        // Nothing on the page to save.
        m_session.setModified(false);
        return false;
    }
    sortingBusy busy;
    // Everything goes to the folder the groups were loaded from, whichever patient is current by now.
    const QString resultDir = joinPath(m_alignDir, QStringLiteral("align_result"));
    bool ok = makePath(resultDir);
    if (ok) {
        photoProgressDialog progress(tr("图片整理结果保存"), 8 * int(m_groupList.size()), width(), this);
        progress.setLabelText(QStringLiteral("正在保存......"));
        std::vector<myLabelSplite *> saved;
        for (align_group_info *group : m_groupList)
            if (group->group_widget)
                for (myLabelSplite *cell : group->group_widget->m_cells)
                    if ((all || cell->isSelected()) && !cell->m_picturePath.isEmpty())
                        saved.push_back(cell);
        cellViewSaver views(saved);
        for (size_t i = 0; i < m_groupList.size(); ++i) {
            align_group_info *group = m_groupList[i];
            imageAlignGroup *page = group->group_widget;
            if (!page)
                continue;
            const QString dir = joinPath(resultDir, alignGroupDirName(*group));
            if (!makePath(dir)) {
                ok = false;
                continue;
            }
            for (size_t n = 0; n < page->m_cells.size(); ++n) {
                progress.step(int(8 * i + n + 1));
                myLabelSplite *cell = page->m_cells[n];
                if (!(all || cell->isSelected()) || cell->m_picturePath.isEmpty())
                    continue;
                // A cell whose picture cannot be read has nothing to save; a picture that fails to write does.
                if (!views.save(cell, joinPath(dir, cell->m_viewName + QStringLiteral(".jpg")))
                    && !cellPictureCache::picture(cell->m_picturePath).isNull())
                    ok = false;
            }
            if (!writeAlignFile(joinPath(m_alignDir, alignGroupDirName(*group)), group))
                ok = false;
        }
        progress.step(progress.maximum());
    }
    if (!ok) {
        coreMessages()->showLangMessageStd("保存图片整理结果失败!", "Failed to save the image alignment results!");
        return false;
    }
    m_session.setModified(false);
    return true;
}

bool imageAlignCtrl::deleteAlignResults()
{
    // Groups on the page may belong to the folder sorted last while another patient is current (a failed
    // save keeps them): the question is about what the page shows. An empty page: the current patient.
    QString alignDir = m_groupList.empty() ? QString() : m_alignDir;
    middleWidgetPatientList *list = patientList();
    if (alignDir.isEmpty() && (!list || !list->getImageAlignDir(alignDir)))
        return false;
    const QStringList subDirs = listSubDirNames(alignDir);
    if (subDirs.isEmpty())
        return false;
    if (!coreMessages()->askLangQuestionStd("确定删除全部图片整理结果?", "Delete all image alignment results?"))
        return false;
    sortingBusy busy;
    clearAlign();
    cellPictureCache::forget();
    const bool whole = m_session.deleteResults(alignDir);
    if (!whole)
        coreMessages()->showLangMessageStd("删除图片整理结果失败!", "Failed to delete the image alignment results!");
    return whole;
}

bool imageAlignCtrl::openFolderInside(const QString &dir)
{
    if (m_alignDir.isEmpty() || dir.isEmpty())
        return false;
    const QString root = cleanAbsolute(m_alignDir);
    const QString target = cleanAbsolute(dir);
    const QFileInfo info(target);
    if (!target.startsWith(root + QLatin1Char('/')) || !info.isDir() || info.isSymLink())
        return false;
    // A link on the way could lead out of the patient's folder.
    const QString canonical = info.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return false;
    return s_openUrl && s_openUrl(QUrl::fromLocalFile(canonical));
}

void imageAlignCtrl::openResultDir()
{
    if (!m_curGroupWidget || m_alignDir.isEmpty())
        return;
    const QString dir = joinPath(m_alignDir, QStringLiteral("align_result"));
    if (makePath(dir))
        openFolderInside(dir);
}

bool imageAlignCtrl::generatePptImages()
{
    if (m_alignDir.isEmpty())
        return false;
    const QString pptDir = joinPath(m_alignDir, QStringLiteral("ppt_align"));
    if (pathExists(pptDir) && !listImageFileNames(pptDir).isEmpty()
        && !coreMessages()->askLangQuestionStd(
            "图片PPT整理结果已经存在，确定要重新整理?",
            "The PPT align result has been generated. Do you want to do image align again?"))
        return false;
    sortingBusy busy;
    photoProgressDialog progress(QStringLiteral("PPT图像"), 3, width(), this);
    progress.setLabelText(QStringLiteral("正在保存......"));
    if (!makePath(pptDir)) {
        progress.step(3);
        return false;
    }
    progress.step(2);
    std::vector<QString> slides;
    for (int row = 0; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *item = listItemAt(row);
        align_group_info *group = item ? item->m_group : nullptr;
        imageAlignGroup *page = group ? group->group_widget : nullptr;
        auto *mode = page ? qobject_cast<imageAlignMode *>(page->m_pageStack.widget(0)) : nullptr;
        if (!mode)
            continue;
        mode->makeSlideImages(pptDir, alignGroupDirName(*group));
        if (!mode->m_headImagePath.isEmpty())
            slides.push_back(mode->m_headImagePath);
        if (!mode->m_toothImagePath.isEmpty())
            slides.push_back(mode->m_toothImagePath);
        if (row + 1 < progress.maximum())
            progress.step(row + 1);
    }
    bool ok = true;
    if (!slides.empty() && !mergePptAlignFile(pptDir, slides)) {
        coreMessages()->showLangMessageStd("保存幻灯列表失败!", "Failed to save the slide list!");
        ok = false;
    }
    progress.step(3);
    return ok;
}
