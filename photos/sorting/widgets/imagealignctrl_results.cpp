// The sorting controller's results: the saved views in "align_result", the slide images in "ppt_align",
// deleting all results and opening the result folder.
#include "photos/sorting/widgets/imagealignctrl.h"

#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/patientlayout.h"
#include "patients/loadedpatient.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include <algorithm>
#include <memory>

std::function<bool(const QUrl &)> imageAlignCtrl::s_openUrl = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// The files a save could not write, one a line after a line break; at most ten are named, then how many more.
QString notWrittenList(const QStringList &files)
{
    const int shown = 10;
    QString text;
    for (int i = 0; i < files.size() && i < shown; ++i)
        text += QLatin1Char('\n') + QDir::toNativeSeparators(files.at(i));
    if (files.size() > shown)
        text += QStringLiteral("\n(+%1)").arg(files.size() - shown);
    return text;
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
    // Everything goes to the folder the groups were loaded from, whichever patient is current by now. The
    // dialog shows once the result folder stands.
    std::unique_ptr<photoProgressDialog> progress;
    QStringList failed;
    QString cause;
    const QMetaObject::Connection heard =
        connect(&m_session, &sortingSession::resultsSaved, this, [&failed, &cause](const QStringList &files,
                                                                                   const QString &why) {
            failed = files;
            cause = why;
        });
    jobContext context(&photoProgressDialog::turn, [this, &progress](int value, int maximum, const QString &) {
        if (!progress) {
            progress = std::make_unique<photoProgressDialog>(tr("图片整理结果保存"), maximum, width(), this);
            progress->setLabelText(QStringLiteral("正在保存......"));
        }
        if (value > 0)
            progress->step(value);
    });
    const bool ok = m_session.saveResults(m_alignDir, all, context);
    progress.reset();
    disconnect(heard);
    if (!ok) {
        // The files, then the cause once.
        const QString files =
            notWrittenList(failed) + (cause.isEmpty() ? QString() : QStringLiteral("\n(%1)").arg(cause));
        coreMessages()->showLangMessage(QStringLiteral("保存图片整理结果失败!") + files,
                                        QStringLiteral("Failed to save the image alignment results!") + files);
        return false;
    }
    return true;
}

bool imageAlignCtrl::deleteAlignResults()
{
    // Groups on the page may belong to the folder sorted last while another patient is current (a failed
    // save keeps them): the question is about what the page shows. An empty page: the current patient.
    QString alignDir = m_groupList.empty() ? QString() : m_alignDir;
    if (alignDir.isEmpty() && m_patient && m_patient->isLoaded())
        alignDir = m_patient->imageAlignDir();
    if (alignDir.isEmpty())
        return false;
    const QStringList subDirs = listSubDirNames(alignDir);
    if (subDirs.isEmpty())
        return false;
    if (!coreMessages()->askLangQuestionStd("确定删除全部图片整理结果?", "Delete all image alignment results?"))
        return false;
    sortingBusy busy;
    clearAlign();
    // Nothing of the folder is sorted any more: the next visit sorts it again.
    m_alignDir.clear();
    m_runIncomplete = false;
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
    const QString dir = patientLayout::alignResultDir(m_alignDir);
    if (makePath(dir))
        openFolderInside(dir);
}

imageAlignMode *imageAlignCtrl::firstMode(const align_group_info &group)
{
    imageAlignGroup *page = group.group_widget;
    return page ? qobject_cast<imageAlignMode *>(page->m_pageStack.widget(0)) : nullptr;
}

bool imageAlignCtrl::slidePage(const align_group_info &group, slide_page_info &page)
{
    imageAlignMode *mode = firstMode(group);
    if (!mode)
        return false;
    page = mode->slidePage();
    return true;
}

void imageAlignCtrl::showSlides(align_group_info &group, const QString &head, const QString &tooth)
{
    if (imageAlignMode *mode = firstMode(group)) {
        mode->m_headImagePath = head;
        mode->m_toothImagePath = tooth;
    }
}

bool imageAlignCtrl::generatePptImages()
{
    if (m_alignDir.isEmpty())
        return false;
    const QString pptDir = patientLayout::pptAlignDir(m_alignDir);
    if (pathExists(pptDir) && !listImageFileNames(pptDir).isEmpty()
        && !coreMessages()->askLangQuestionStd(
            "图片PPT整理结果已经存在，确定要重新整理?",
            "The PPT align result has been generated. Do you want to do image align again?"))
        return false;
    sortingBusy busy;
    photoProgressDialog progress(QStringLiteral("PPT图像"), 3, width(), this);
    progress.setLabelText(QStringLiteral("正在保存......"));
    // The groups in the list's order.
    std::vector<align_group_info *> groups;
    for (int row = 0; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *item = listItemAt(row);
        groups.push_back(item ? item->m_group : nullptr);
    }
    const bool ok = m_session.makeSlides(pptDir, groups, [&progress](int value, int) {
        // 2 once the folder stands, then the row number while it is below the maximum.
        if (value == 0)
            progress.step(2);
        else if (value < progress.maximum())
            progress.step(value);
    });
    progress.step(3);
    return ok;
}
