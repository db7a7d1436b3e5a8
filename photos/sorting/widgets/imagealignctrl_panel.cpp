// The sorting controller's panel: the group list, arrow keys, custom-template groups and the watermark slots.
#include "photos/sorting/widgets/imagealignctrl.h"

#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mypushbutton.h"

#include <QColorDialog>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

// Keeps one list row and one stacked page for a group of the sorting session and moves between
// them. A click on a row's date button is the common path: the arrow keys, adding and deleting a
// custom group finish by clicking such a button, so the current row, the row's buttons and the
// page change together. The session owns the groups, and m_groupList is refetched after a group is
// added or removed. The watermark handlers copy the session's settings, change one value and hand
// the copy back, so the other settings stay.
QString mouldTypeName(const align_group_info &, int mouldType)
{
    if (mouldType <= 2)
        return QStringLiteral("九宫格");
    if (mouldType == 3)
        return QStringLiteral("十字");
    // Each family counts from 1: type 5 gives 5 - 3 = 2, type 7 gives 7 - 6 = 1 and type 11 gives
    // 11 - 9 = 2.
    if (mouldType <= 6)
        return QStringLiteral("面相") + QStringLiteral(" x ") + QString::number(mouldType - 3);
    if (mouldType <= 9)
        return QStringLiteral("咬合") + QStringLiteral(" x ") + QString::number(mouldType - 6);
    if (mouldType <= 11)
        return QStringLiteral("上下颌") + QStringLiteral(" x ") + QString::number(mouldType - 9);
    return QString();
}

// Builds the page and links it to the group, which is how showGroup finds it. The group must have
// no page at this point: group_widget is overwritten, so an old page has to go through
// removeGroupPage first.
imageAlignGroup *imageAlignCtrl::addGroupPage(align_group_info *group)
{
    auto *page = new imageAlignGroup(m_session, group, this);
    group->group_widget = page;
    m_groupStack.addWidget(page);
    return page;
}

// Takes the group's page down but keeps the group and its photo records. Pointers to the page and
// its cells are cleared before the delete so that nothing reaches a destroyed widget. A null group
// or one without a page is left alone.
void imageAlignCtrl::removeGroupPage(align_group_info *group)
{
    imageAlignGroup *page = group ? group->group_widget : nullptr;
    if (!page)
        return;
    if (page == m_curGroupWidget) {
        m_curGroupWidget = nullptr;
        m_curMode = nullptr;
    }
    for (align_file_info &file : group->file_list)
        file.cell = nullptr;
    // removeWidget only takes the page out of the stack and does not destroy it, hence the delete
    // below.
    m_groupStack.removeWidget(page);
    group->group_widget = nullptr;
    delete page;
}

// Null for a row outside the list, so callers may ask for row -1, as addGroupListItem does when it
// inserts at the top.
imageAlignCtrlListItem *imageAlignCtrl::listItemAt(int row) const
{
    QListWidgetItem *item = m_listWidget->item(row);
    return item ? qobject_cast<imageAlignCtrlListItem *>(m_listWidget->itemWidget(item)) : nullptr;
}

imageAlignCtrlListItem *imageAlignCtrl::addGroupListItem(int row, align_group_info *group)
{
    row = std::clamp(row, 0, m_listWidget->count());
    bool showYear = true;
    // The year is shown only where it differs from the row above: below a 2023 row, a 2023 group
    // gets no year and a 2024 group does.
    if (imageAlignCtrlListItem *before = listItemAt(row - 1))
        showYear = !before->m_group || before->m_group->time_name.left(4) != group->time_name.left(4);
    auto *item = new QListWidgetItem;
    // The item must be in the list before setItemWidget can attach a widget to it.
    m_listWidget->insertItem(row, item);
    auto *widget = new imageAlignCtrlListItem(group, showYear, m_listWidget);
    // The way back from the row widget to its row number; the click handler and the add and delete
    // code depend on it.
    widget->m_listItem = item;
    item->setSizeHint(QSize(0, 30));
    m_listWidget->setItemWidget(item, widget);
    m_buttonGroup.addButton(widget->m_btnDate);
    connect(widget->m_btnDate, &QAbstractButton::clicked, this, &imageAlignCtrl::slot_click_group_list);
    if (widget->m_btnAdd)
        connect(widget->m_btnAdd, &QAbstractButton::clicked, this, &imageAlignCtrl::slot_click_group_list_add);
    if (widget->m_btnDelete)
        connect(widget->m_btnDelete, &QAbstractButton::clicked, this, &imageAlignCtrl::slot_click_group_list_del);
    return widget;
}

// Date and suffix are compared together because several custom groups can share one date.
imageAlignCtrlListItem *imageAlignCtrl::findGroupListItem(const QString &timeName, const QString &suffix) const
{
    for (int row = 0; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *item = listItemAt(row);
        if (item && item->m_group && item->m_group->time_name == timeName && item->m_group->time_suffix == suffix)
            return item;
    }
    return nullptr;
}

// Works only inside a slot called by a signal, and only while the buttons are direct children of
// the row widget; otherwise the result is null.
imageAlignCtrlListItem *imageAlignCtrl::senderRow() const
{
    auto *button = qobject_cast<QWidget *>(sender());
    return button ? qobject_cast<imageAlignCtrlListItem *>(button->parentWidget()) : nullptr;
}

// Enables the add and delete buttons of item's row and disables those of the others. Disabled
// buttons turn transparent instead of being hidden, so they keep their place in the row. A null
// item disables them in every row.
void imageAlignCtrl::updateGroupListButtons(imageAlignCtrlListItem *item)
{
    for (int row = 0; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *r = listItemAt(row);
        if (!r)
            continue;
        const bool on = r == item;
        if (r->m_btnAdd) {
            r->m_btnAdd->setEnabled(on);
            r->m_btnAdd->setToolTip(on ? QStringLiteral("添加自定义模板") : QString());
            r->m_btnAdd->setStyleSheet(
                on ? QStringLiteral("QPushButton{border-image:url(:/image/middlewidget/imge_lib/image_lib_import.png);}")
                   : QStringLiteral("QPushButton{background:transparent;}"));
        }
        if (r->m_btnDelete) {
            r->m_btnDelete->setEnabled(on);
            r->m_btnDelete->setToolTip(on ? QStringLiteral("删除自定义模板") : QString());
            r->m_btnDelete->setStyleSheet(
                on ? QStringLiteral(
                         "QPushButton{border-image:url(:/image/middlewidget/patient_list/patient_item_delete2.png);}")
                   : QStringLiteral("QPushButton{background:transparent;}"));
        }
    }
}

void imageAlignCtrl::showGroup(imageAlignCtrlListItem *item)
{
    // Without an item or its group, m_curGroupWidget stays, so the current page is shown again,
    // for example after setModeIndex.
    if (item && item->m_group)
        m_curGroupWidget = item->m_group->group_widget;
    imageAlignGroup *page = m_curGroupWidget;
    if (!page)
        return;
    m_groupStack.setCurrentWidget(page);
    update();
    const int mouldType = page->m_group ? page->m_group->mould_type : 0;
    // Only mould types up to 2 follow m_modeIndex, and only if the page has that many templates:
    // index 2 needs at least three. Other groups use their first template page, whatever index is
    // set.
    if (mouldType <= 2 && page->m_pageStack.count() > m_modeIndex) {
        page->m_pageStack.setCurrentIndex(m_modeIndex);
        m_curMode = qobject_cast<imageAlignMode *>(page->m_pageStack.currentWidget());
        if (m_curMode)
            m_curMode->showMode(m_modeIndex);
    } else {
        m_curMode = qobject_cast<imageAlignMode *>(page->m_pageStack.widget(0));
    }
    if (m_curMode)
        m_curMode->syncToolSliders();
}

// Only stores the index; the page changes at the next showGroup. An index above 2 leaves the old
// one in place.
void imageAlignCtrl::setModeIndex(int index)
{
    if (index <= 2)
        m_modeIndex = index;
}

void imageAlignCtrl::slot_click_group_list()
{
    imageAlignCtrlListItem *item = senderRow();
    if (!item)
        return;
    // The arrow keys continue from the row clicked last.
    m_curRow = m_listWidget->row(item->m_listItem);
    updateGroupListButtons(item);
    showGroup(item);
}

void imageAlignCtrl::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int count = m_listWidget->count();
    if (count == 0)
        return;
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        if (m_curRow > 0)
            --m_curRow;
    } else if (key == Qt::Key_Right || key == Qt::Key_Down) {
        if (m_curRow < count - 1)
            ++m_curRow;
    } else {
        return;
    }
    // The row can lie past the end once the list has become shorter: with m_curRow 5 and three
    // rows, Up gives 4, which becomes 2.
    m_curRow = std::clamp(m_curRow, 0, count - 1);
    if (imageAlignCtrlListItem *item = listItemAt(m_curRow))
        item->m_btnDate->click();
}

// The empty handler keeps the press here; QWidget's own would ignore the event and so pass it on
// to the parent widget.
void imageAlignCtrl::mousePressEvent(QMouseEvent *)
{
}

void imageAlignCtrl::mouseMoveEvent(QMouseEvent *)
{
}

void imageAlignCtrl::resizeEvent(QResizeEvent *)
{
}

void imageAlignCtrl::slot_click_group_list_add()
{
    imageAlignCtrlListItem *item = senderRow();
    if (!item)
        return;
    ImageALignMouldDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        addCustomGroup(item, dialog.m_mouldType);
}

// Finds a free folder for the date, then the row for it, then creates the group or reuses a listed
// one, writes its state file and shows it. Nothing in the list or the session changes before the
// folder exists.
void imageAlignCtrl::addCustomGroup(imageAlignCtrlListItem *item, int mouldType)
{
    // The groups listed belong to m_alignDir: the custom folder goes there.
    const QString alignDir = m_alignDir;
    if (!item || !item->m_group || mouldType < 4 || mouldType > 11 || alignDir.isEmpty())
        return;
    sortingBusy busy;
    const QString date = item->m_group->time_name;
    QString suffix;
    QString folder;
    // Tries suffixes "00" to "99" and takes the first folder canUseAlignDir accepts. Clearing a
    // refused one leaves folder empty after a hundred refusals, which ends the work below.
    for (int i = 0; i < 100; ++i) {
        suffix = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        folder = joinPath(alignDir, date + QLatin1Char('-') + suffix);
        if (canUseAlignDir(folder, mouldType))
            break;
        folder.clear();
    }
    if (folder.isEmpty() || !makePath(folder))
        return;

    // The row to insert at; -1 means no place found, -2 that this date and suffix are already
    // listed below the clicked row. Rows of a date stay ordered by suffix: with the plain row
    // clicked at 0, "00" at 1 and "02" at 2, suffix "01" gets row 2.
    int insertRow = -1;
    const int clicked = m_listWidget->row(item->m_listItem);
    for (int row = clicked + 1; row < m_listWidget->count(); ++row) {
        imageAlignCtrlListItem *r = listItemAt(row);
        if (!r || !r->m_group)
            continue;
        if (r->m_group->time_name != date) {
            insertRow = row;
            break;
        }
        const int own = r->m_group->time_suffix.toInt();
        if (own >= suffix.toInt()) {
            insertRow = own == suffix.toInt() ? -2 : row;
            break;
        }
        if (row == m_listWidget->count() - 1)
            insertRow = m_listWidget->count();
    }
    // With the last row clicked the loop never runs, so the new row is appended.
    if (insertRow == -1 && clicked == m_listWidget->count() - 1)
        insertRow = m_listWidget->count();

    if (insertRow >= 0) {
        align_group_info *group = nullptr;
        // The search looked only below the clicked row, so the same group may be listed above it.
        // It is then reused, with a new page if the mould type differs, instead of being listed
        // twice.
        if (imageAlignCtrlListItem *found = findGroupListItem(date, suffix)) {
            group = found->m_group;
            if (group->mould_type != mouldType) {
                removeGroupPage(group);
                group->mould_type = mouldType;
                addGroupPage(group);
            }
        } else {
            auto added = std::make_unique<align_group_info>();
            added->mould_type = mouldType;
            added->time_name = date;
            added->time_suffix = suffix;
            // The session takes ownership; the returned pointer is the one to use from here on.
            group = m_session.addGroup(std::move(added));
            syncGroupList();
            addGroupListItem(insertRow, group);
            addGroupPage(group);
            m_groupCount = int(m_groupList.size());
        }
        if (!writeAlignFile(folder, group))
            coreMessages()->showLangMessageStd("保存图片整理文件失败!", "Failed to save image align file!");
        setAlignModified();
    }
    // Also reached when nothing was inserted, so a group that was already listed gets selected.
    if (imageAlignCtrlListItem *shown = findGroupListItem(date, suffix))
        shown->m_btnDate->click();
}

bool imageAlignCtrl::deleteCustomGroup(imageAlignCtrlListItem *item)
{
    if (!item || !item->m_group)
        return false;
    align_group_info *group = item->m_group;
    // Read now, because the row number is still needed after the session has dropped the group.
    const int row = m_listWidget->row(item->m_listItem);
    const bool whole = m_session.deleteCustomGroup(m_alignDir, group);
    // A group whose state stayed is still the session's and stays listed.
    const std::vector<align_group_info *> groups = m_session.groupPointers();
    // The group may already be freed here, so its address is only compared and never followed.
    if (std::find(groups.begin(), groups.end(), group) != groups.end())
        return false;
    syncGroupList();
    // takeItem hands the item over to the caller, which must delete it. The passed row must not be
    // used afterwards.
    delete m_listWidget->takeItem(row);
    m_groupCount = int(m_groupList.size());
    if (m_listWidget->count() > 0) {
        // Selects the row that moved up, or the new last one: deleting row 4 of five leaves four
        // rows, and min(4, 3) selects row 3.
        m_curRow = std::min(row, m_listWidget->count() - 1);
        if (imageAlignCtrlListItem *next = listItemAt(m_curRow))
            next->m_btnDate->click();
    }
    return whole;
}

void imageAlignCtrl::slot_click_group_list_del()
{
    imageAlignCtrlListItem *item = senderRow();
    if (!item)
        return;
    if (!coreMessages()->askLangQuestionStd("确定删除该自定义模板?", "Delete this custome mould?"))
        return;
    if (m_alignDir.isEmpty())
        return;
    // Taken after the question, so that patient switches and the other held-back work wait only
    // for the deletion itself.
    sortingBusy busy;
    if (!deleteCustomGroup(item))
        coreMessages()->showLangMessageStd("删除自定义模板失败!", "Failed to delete the custom mould!");
}

// The watermark slots change one value of the session's settings; the session gives it to every photo cell of
// every group page, and the pages and the panel show it.
void imageAlignCtrl::slot_text_font_type(const QString &family)
{
    // Without a group page or the panel the change is dropped.
    if (m_groupStack.count() == 0 || !m_fontTools)
        return;
    align_text_values label = m_session.labelValues();
    label.fontFamily = family;
    m_session.editLabel(label);
}

void imageAlignCtrl::slot_text_font_size(const QString &size)
{
    if (m_groupStack.count() == 0 || !m_fontTools)
        return;
    align_text_values label = m_session.labelValues();
    label.fontSize = size.toInt(nullptr, 10);
    m_session.editLabel(label);
}

void imageAlignCtrl::slot_text_font_alpha(const QString &alpha)
{
    if (m_groupStack.count() == 0 || !m_fontTools)
        return;
    bool ok = false;
    // Reads the number from the first three characters, so "100%" gives 100 and "80 %" gives 80.
    // Text that is no number, or a value outside 0 to 100 such as 150, becomes 60.
    int value = alpha.left(3).trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > 100)
        value = 60;
    align_text_values label = m_session.labelValues();
    label.alphaPercent = value;
    m_session.editLabel(label);
}

void imageAlignCtrl::slot_text_font_degree(const QString &degree)
{
    if (m_groupStack.count() == 0 || !m_fontTools)
        return;
    bool ok = false;
    // Two characters are enough for the range 0 to 45: "30°" gives 30, while "60" is out of range
    // and becomes 45.
    int value = degree.left(2).trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > 45)
        value = 45;
    align_text_values label = m_session.labelValues();
    label.fontDegree = value;
    m_session.editLabel(label);
}

void imageAlignCtrl::slot_text_font_color()
{
    if (!m_fontTools)
        return;
    // The dialog starts at opaque red, not at the current colour. Cancelling returns an invalid
    // colour, and the settings stay as they were.
    const QColor color = QColorDialog::getColor(QColor(255, 0, 0, 255), this);
    if (!color.isValid())
        return;
    QPixmap swatch(32, 32);
    swatch.fill(color);
    m_fontTools->m_btnColor->setIcon(QIcon(swatch));
    align_text_values label = m_session.labelValues();
    label.textColor = color;
    // Without a page the panel keeps the colour for the cells to come.
    if (m_groupStack.count() == 0)
        m_session.setLabelValues(label);
    else
        m_session.editLabel(label);
}

void imageAlignCtrl::slot_mark_text_changed(const QString &text)
{
    if (m_groupStack.count() == 0 || !m_fontTools)
        return;
    align_text_values label = m_session.labelValues();
    label.textIn = text;
    m_session.editLabel(label);
}
