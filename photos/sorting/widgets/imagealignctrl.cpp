#include "photos/sorting/widgets/imagealignctrl.h"

#include "patients/loadedpatient.h"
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
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/exifinfo.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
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
#include <QImageReader>
#include <QScopedValueRollback>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

imageAlignCtrl::imageAlignCtrl(loadedPatient &patient, sortingSession &session, QWidget *parent)
    : baseWidget(parent)
    , m_patient(&patient)
    , m_session(session)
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
    m_session.setView(this);
    connect(&m_session, &sortingSession::groupListChanged, this, &imageAlignCtrl::syncGroupList);
    connect(&m_session, &sortingSession::groupsReplaced, this, &imageAlignCtrl::showGroups);
    connect(&m_session, &sortingSession::groupsAdded, this, &imageAlignCtrl::showAddedGroups);
    connect(&m_session, &sortingSession::modifiedChanged, this, &imageAlignCtrl::alignModifiedChanged);
    connect(&m_session, &sortingSession::labelChanged, this, &imageAlignCtrl::showLabel);
    connect(&m_session, &sortingSession::photosTurned, this,
            [this](const QStringList &paths, const QString &imageAlignDir, const QString &timePointName) {
                emit photosTurned(imageAlignDir, timePointName, std::vector<QString>(paths.begin(), paths.end()));
            });
    followPatient();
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

void imageAlignCtrl::restoreGroup(const QString &imageAlignDir, align_group_info &group)
{
    if (group.group_widget)
        group.group_widget->restoreCells(imageAlignDir, &group);
}

void imageAlignCtrl::dropGroup(align_group_info &group)
{
    removeGroupPage(&group);
    for (align_file_info &file : group.file_list)
        file.cell = nullptr;
}

void imageAlignCtrl::showStoredLabel(align_text_values &label)
{
    if (!m_fontTools)
        return;
    putLabelInPanel(label);
    // The stored colour's alpha is the opacity box's, not the colour button's.
    m_fontTools->m_textColor = QColor(label.textColor.red(), label.textColor.green(), label.textColor.blue(), 255);
    // The panel's boxes pass the values on to the cells through the session; showing stored values is no edit.
    const bool modified = m_session.isModified();
    {
        const QScopedValueRollback<bool> showing(m_showingLabel, true);
        m_fontTools->updateControls();
    }
    if (m_session.isModified() != modified)
        m_session.setModified(modified);
    // What the panel shows, with the fallbacks of its boxes.
    label.textIn = m_fontTools->m_text;
    label.fontFamily = m_fontTools->m_fontFamily;
    label.fontSize = m_fontTools->m_fontSize;
    label.fontDegree = m_fontTools->m_fontDegree;
    label.alphaPercent = m_fontTools->m_textAlpha;
    label.textColor = m_fontTools->m_textColor;
}

void imageAlignCtrl::showLabel(const align_text_values &label)
{
    if (!m_fontTools || m_showingLabel)
        return;
    putLabelInPanel(label);
}

void imageAlignCtrl::putLabelInPanel(const align_text_values &label)
{
    m_fontTools->m_text = label.textIn;
    m_fontTools->m_fontFamily = label.fontFamily;
    m_fontTools->m_fontSize = label.fontSize;
    m_fontTools->m_fontDegree = label.fontDegree;
    m_fontTools->m_textAlpha = label.alphaPercent;
    m_fontTools->m_textColor = label.textColor;
}

void imageAlignCtrl::followPatient()
{
    connect(m_patient, &loadedPatient::loaded, this, [this] {
        // Loaded again, the patient's files may have changed on disk (a package merge): read them again.
        forgetPatient();
        // Once the loading is done (the list may show another page of the patient first) and no job holds the
        // window: a sorting run started inside one would turn the event loop under it.
        busyGuard::whenFree(this, [this] {
            if (isVisible() && m_alignDir.isEmpty())
                loadAlign();
        });
    });
    connect(m_patient, &loadedPatient::renamed, this, &imageAlignCtrl::movePatientDir);
    connect(m_patient, &loadedPatient::cleared, this, &imageAlignCtrl::forgetPatient);
}

void imageAlignCtrl::forgetPatient()
{
    clearAlign();
    m_alignDir.clear();
    m_runIncomplete = false;
}

void imageAlignCtrl::movePatientDir(const QString &oldDir, const QString &newDir)
{
    if (oldDir.isEmpty() || newDir.isEmpty() || m_alignDir.isEmpty())
        return;
    const QString alignDir = movedPath(m_alignDir, oldDir, newDir);
    if (alignDir == m_alignDir)
        return;
    m_alignDir = alignDir;
    const auto move = [&oldDir, &newDir](QString &path) { path = movedPath(path, oldDir, newDir); };
    for (align_group_info *group : m_groupList) {
        for (align_file_info &file : group->file_list) {
            move(file.time_dir);
            move(file.file_path);
        }
        for (align_cell_info &cell : group->cell_list)
            move(cell.image_path);
        if (const sorting_page_cells *held = m_session.heldPage(group))
            for (const sorting_view_cell &cell : held->cells) {
                QString picture = cell.picturePath;
                move(picture);
                m_session.setCellPicture(group, cell.viewName, picture);
            }
        imageAlignGroup *page = group->group_widget;
        if (!page)
            continue;
        std::vector<myLabelSplite *> cells = page->m_cells;
        if (page->m_markCell)
            cells.push_back(page->m_markCell);
        for (myLabelSplite *cell : cells) {
            move(cell->m_timePointDir);
            move(cell->m_photoPath);
            move(cell->m_straightPath);
        }
    }
    // Decoded pictures are kept by path: the old ones are gone from disk.
    cellPictureCache::forget();
}

void imageAlignCtrl::loadAlign()
{
    // A run turns the event loop while it waits; it is not started again from there.
    if (m_sorting)
        return;
    const QString dir = m_patient && m_patient->isLoaded() ? m_patient->imageAlignDir() : QString();
    if (dir.isEmpty())
        return;
    // Showing the page again for the same patient leaves it as it is, also while time points are left out:
    // those are asked for again when the patient is loaded again or the library's button sorts.
    if (dir == m_alignDir)
        return;
    // A run of this folder was just refused and said why (the library's button runs first, then shows the page).
    if (!m_refusedDir.isEmpty() && dir == m_refusedDir)
        return;
    startAlign(dir);
}

void imageAlignCtrl::sortLeftOut()
{
    if (m_alignDir.isEmpty() || m_sorting)
        return;
    const QScopedValueRollback<bool> sorting(m_sorting, true);
    std::unique_ptr<photoProgressDialog> progress;
    m_session.runAgain(m_alignDir, g_app ? &g_app->m_httpOps : nullptr, [this, &progress](int value, int maximum) {
        if (!progress) {
            progress = std::make_unique<photoProgressDialog>(QStringLiteral("图片整理"), maximum, width(), this);
            createFontTools(parentWidget());
        }
        progress->step(value);
    });
    m_runIncomplete = m_session.runIncomplete();
}

void imageAlignCtrl::showAddedGroups(const QString &imageAlignDir, const std::vector<align_group_info *> &groups)
{
    sortingBusy busy;
    m_groupCount = int(m_groupList.size());
    const bool noneShown = !m_curGroupWidget;
    for (align_group_info *group : groups) {
        imageAlignGroup *page = group->group_widget ? group->group_widget : addGroupPage(group);
        page->restoreCells(imageAlignDir, group);
        // Rows are in folder-name order, as a run lists them.
        const QString name = alignGroupDirName(*group);
        int row = 0;
        while (row < m_listWidget->count()) {
            imageAlignCtrlListItem *item = listItemAt(row);
            if (item && item->m_group && alignGroupDirName(*item->m_group).compare(name, Qt::CaseInsensitive) > 0)
                break;
            ++row;
        }
        addGroupListItem(row, group);
        if (row <= m_curRow && !noneShown)
            ++m_curRow;
    }
    updateYearLabels();
    if (noneShown) {
        if (imageAlignCtrlListItem *first = listItemAt(0)) {
            first->m_btnDate->click();
            if (imageALignTools *tools = alignTools())
                tools->m_btnMode1->click();
        }
    } else if (m_curGroupWidget) {
        // Pages added to the stack leave the shown one in front.
        m_groupStack.setCurrentWidget(m_curGroupWidget);
    }
}

void imageAlignCtrl::updateYearLabels()
{
    QString previous;
    for (int row = 0; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *item = listItemAt(row);
        if (!item || !item->m_group || !item->m_labelYear)
            continue;
        const QString year = item->m_group->time_name.left(4);
        item->m_labelYear->setText(row == 0 || year != previous ? year : QString());
        previous = year;
    }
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
    showLabel(m_session.labelValues());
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
        m_session.linkFile(group, group->file_list.size() - 1, viewName);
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
    if (m_sorting)
        return;
    // The folder shown, with time points the last run left out: only those are sorted, the groups shown and
    // their edits stay.
    if (imageAlignDir == m_alignDir && m_runIncomplete && !m_groupList.empty()) {
        sortLeftOut();
        return;
    }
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
    const QScopedValueRollback<bool> sorting(m_sorting, true);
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
