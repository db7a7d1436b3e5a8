#include "photos/sorting/widgets/imagealignctrl.h"

#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/predictreply.h"
#include "account/widgets/chttpops.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/myproxystyle.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

imageAlignCtrl::imageAlignCtrl(QWidget *parent)
    : baseWidget(parent)
{
    setMinimumWidth(100);
    setMaximumWidth(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("imageAlignCtrl"));
    setFocusPolicy(Qt::StrongFocus);
    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("m_listWidget"));
    m_listWidget->setStyle(new MyProxyStyle);
    m_buttonGroup.setExclusive(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 20, 10, 0);
    m_cellValues = [](const align_file_info &entry, align_cell_values &v) {
        const myLabelSplite *c = entry.cell;
        if (!c)
            return false;
        v = *c;
        return true;
    };
    m_session.setView(this);
    connect(&m_session, &sortingSession::groupListChanged, this, &imageAlignCtrl::syncGroupList);
    connect(&m_session, &sortingSession::groupsReplaced, this, &imageAlignCtrl::showGroups);
    connect(&m_session, &sortingSession::modifiedChanged, this, &imageAlignCtrl::alignModifiedChanged);
    connect(&m_session, &sortingSession::photosTurned, this,
            [this](const QStringList &paths, const QString &imageAlignDir, const QString &timePointName) {
                emit photosTurned(imageAlignDir, timePointName, std::vector<QString>(paths.begin(), paths.end()));
            });
}

imageAlignCtrl::~imageAlignCtrl()
{
    m_session.clear();
    m_session.setView(nullptr);
}

void imageAlignCtrl::placeNewGroup(align_group_info &group)
{
    placeGroup(&group);
}

void imageAlignCtrl::dropGroup(align_group_info &group)
{
    removeGroupPage(&group);
    for (align_file_info &file : group.file_list)
        file.cell = nullptr;
}

bool imageAlignCtrl::cellValues(const align_file_info &entry, align_cell_values &values) const
{
    return m_cellValues && m_cellValues(entry, values);
}

bool imageAlignCtrl::markText(align_group_info &group, align_text_values &mark)
{
    // "mark_text" comes from the group's mark text box; a group without one stores {}.
    myLabelSplite *markCell = group.group_widget ? group.group_widget->m_markCell : nullptr;
    if (!markCell)
        return false;
    mark.textIn = markCell->textIn;
    mark.fontFamily = markCell->fontFamily;
    mark.fontSize = markCell->fontSize;
    mark.fontDegree = markCell->fontDegree;
    mark.textColor = markCell->textColor;
    mark.alphaPercent = markCell->m_textAlpha;
    group.mark_text_in = mark.textIn;
    group.mark_font_family = mark.fontFamily;
    group.mark_font_size = mark.fontSize;
    group.mark_font_degree = mark.fontDegree;
    group.mark_text_color = QColor(mark.textColor.red(), mark.textColor.green(), mark.textColor.blue(),
                                   qBound(0, mark.alphaPercent, 100));
    return true;
}

void imageAlignCtrl::showStoredLabel(const align_text_values &label)
{
    if (!m_fontTools)
        return;
    m_fontTools->m_text = label.textIn;
    m_fontTools->m_fontFamily = label.fontFamily;
    m_fontTools->m_fontSize = label.fontSize;
    m_fontTools->m_fontDegree = label.fontDegree;
    m_fontTools->m_textAlpha = label.alphaPercent;
    m_fontTools->m_textColor = QColor(label.textColor.red(), label.textColor.green(), label.textColor.blue(), 255);
    // The panel's boxes pass the values on to the cells; showing stored values is no edit.
    const bool modified = m_session.isModified();
    m_fontTools->updateControls();
    if (m_session.isModified() != modified)
        m_session.setModified(modified);
}

void imageAlignCtrl::cellValuesChanged(myLabelSplite *cell)
{
    imageAlignGroup *page = cell && cell->m_alignMode ? cell->m_alignMode->m_group : nullptr;
    align_group_info *group = page ? page->m_group : nullptr;
    if (group && std::find(m_groupList.begin(), m_groupList.end(), group) != m_groupList.end())
        m_session.noteCellChanged(group, cell->m_viewName, *cell);
}

void imageAlignCtrl::loadAlign()
{
    middleWidgetPatientList *list = patientList();
    QString dir;
    if (!list || !list->getImageAlignDir(dir) || (dir == m_alignDir && !m_runIncomplete))
        return;
    // A run of this folder was just refused and said why (the library's button runs first, then shows the page).
    if (!m_refusedDir.isEmpty() && dir == m_refusedDir)
        return;
    startAlign(dir);
}

void imageAlignCtrl::clearAlign()
{
    m_curGroupWidget = nullptr;
    m_curMode = nullptr;
    if (imageALignTools *tools = alignTools())
        tools->resetToggleButtons();
    m_listWidget->clear();
    m_session.clear();
    m_groupList.clear();
    m_groupCount = 0;
    m_curRow = 0;
    m_modeIndex = 0;
    // The decoded pictures belonged to the pages just removed.
    cellPictureCache::forget();
    if (m_fontTools) {
        m_fontTools->hide();
        delete m_fontTools;
        m_fontTools = nullptr;
    }
}

void imageAlignCtrl::createFontTools(QWidget *page)
{
    if (m_fontTools || !page)
        return;
    m_fontTools = new fontTools(true, page);
    m_fontTools->hide();
    connect(m_fontTools->m_comboFont, SIGNAL(currentTextChanged(QString)), this, SLOT(slot_text_font_type(QString)));
    connect(m_fontTools->m_comboSize, SIGNAL(currentTextChanged(QString)), this, SLOT(slot_text_font_size(QString)));
    connect(m_fontTools->m_comboAlpha, SIGNAL(currentTextChanged(QString)), this, SLOT(slot_text_font_alpha(QString)));
    connect(m_fontTools->m_comboDegree, SIGNAL(currentTextChanged(QString)), this,
            SLOT(slot_text_font_degree(QString)));
    connect(m_fontTools->m_btnColor, SIGNAL(clicked()), this, SLOT(slot_text_font_color()));
    connect(m_fontTools->m_editText, SIGNAL(textChanged(QString)), this, SLOT(slot_mark_text_changed(QString)));
    m_fontTools->resize(650, page->height() / 3);
    m_fontTools->move(page->width() - 650 - width(), 5);
}

align_text_values imageAlignCtrl::labelValues() const
{
    align_text_values label;
    if (m_fontTools) {
        label.textIn = m_fontTools->m_text;
        label.fontFamily = m_fontTools->m_fontFamily;
        label.fontSize = m_fontTools->m_fontSize;
        label.fontDegree = m_fontTools->m_fontDegree;
        label.textColor = m_fontTools->m_textColor;
        label.alphaPercent = m_fontTools->m_textAlpha;
    } else {
        label = sortingSession::defaultLabelValues();
    }
    return label;
}

bool imageAlignCtrl::writeAlignFile(const QString &timePointDir, align_group_info *group)
{
    return group && m_session.writeState(timePointDir, *group);
}

bool imageAlignCtrl::readAlignFile(const QString &imageAlignDir, align_group_info *group)
{
    return group && m_session.readState(imageAlignDir, *group);
}

void imageAlignCtrl::recordImportedPicture(const QString &timePointDir, const QString &viewName,
                                           const QString &srcPath, myLabelSplite *cell)
{
    if (!m_curGroupWidget)
        return;
    const auto shown = std::find_if(m_groupList.begin(), m_groupList.end(), [this](align_group_info *g) {
        return g->group_widget == m_curGroupWidget;
    });
    if (shown == m_groupList.end())
        return;
    // Can the state be written? Asked without truncating what is there.
    QFile file(alignFilePath(timePointDir));
    if (file.exists() ? !file.open(QIODevice::ReadWrite) : !QFileInfo(timePointDir).isWritable())
        return;
    file.close();

    align_group_info *group = *shown;
    auto entry = std::find_if(group->file_list.begin(), group->file_list.end(),
                              [&viewName](const align_file_info &e) { return e.class_name == viewName; });
    if (entry == group->file_list.end()) {
        align_file_info added;
        added.cell = cell;
        group->file_list.push_back(added);
        entry = group->file_list.end() - 1;
    }
    entry->time_dir = timePointDir;
    entry->file_path.clear();
    entry->class_name = viewName;
    entry->rotate = 0;
    entry->predict_pts.clear();
    entry->src_file_name = fileNameOf(srcPath);
    entry->src_file_datetime = photoDateTime(srcPath);
    writeAlignFile(timePointDir, group);
}

void imageAlignCtrl::placeGroup(align_group_info *group)
{
    if (!group)
        return;
    sortingBusy busy;
    imageAlignGroup *page = addGroupPage(group);
    page->placeClassifiedPhotos();
}

void imageAlignCtrl::showGroups(const QString &imageAlignDir)
{
    sortingBusy busy;
    m_groupCount = int(m_groupList.size());
    for (align_group_info *group : m_groupList) {
        imageAlignGroup *page = group->group_widget ? group->group_widget : addGroupPage(group);
        page->restoreCells(imageAlignDir, group);
        addGroupListItem(m_listWidget->count(), group);
    }
    if (imageAlignCtrlListItem *first = listItemAt(0)) {
        first->m_btnDate->click();
        if (imageALignTools *tools = alignTools())
            tools->m_btnMode1->click();
    }
}

void imageAlignCtrl::startAlign(const QString &imageAlignDir)
{
    // Sorting again replaces the groups: unsaved edits of the loaded patient are saved first.
    if (middleWidgetPatientList *list = patientList()) {
        if (m_session.isModified())
            list->savePatientChanges();
        // A save that failed has said so; the edits stay on the page rather than being replaced.
        if (m_session.isModified() && !m_groupList.empty()) {
            // Said once: a page shown right after this refusal does not ask again.
            m_refusedDir = imageAlignDir;
            QTimer::singleShot(0, this, [this] { m_refusedDir.clear(); });
            return;
        }
    }
    m_alignDir = imageAlignDir;
    m_runIncomplete = false;
    clearAlign();
    // The dialog opens with the run's first step; the font panel is there before any state is read.
    std::unique_ptr<photoProgressDialog> progress;
    m_session.run(imageAlignDir, g_app ? &g_app->m_httpOps : nullptr, [this, &progress](int value, int maximum) {
        if (!progress) {
            progress = std::make_unique<photoProgressDialog>(QStringLiteral("图片整理"), maximum, width(), this);
            createFontTools(parentWidget());
        }
        progress->step(value);
    });
    m_runIncomplete = m_session.runIncomplete();
}
