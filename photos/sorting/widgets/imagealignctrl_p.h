// Shared helpers of the sorting editor's panels: the main window's patient list, sorting page and tool
// panel, the modified flag and the busy guard of long sorting work.
#pragma once

#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/pages.h"

#include <algorithm>

// Marks the shown sorting as changed. The sorting session owns the flag; the patient list follows its signal.
inline void setAlignModified()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->m_session.setModified(true);
}

// The session's group whose page holds cell; null when the cell is on no page of the controller's groups.
inline align_group_info *sessionGroupOf(const imageAlignCtrl *ctrl, const myLabelSplite *cell)
{
    imageAlignGroup *page = cell && cell->m_alignMode ? cell->m_alignMode->m_group : nullptr;
    align_group_info *group = page ? page->m_group : nullptr;
    if (!ctrl || !group || std::find(ctrl->m_groupList.begin(), ctrl->m_groupList.end(), group) == ctrl->m_groupList.end())
        return nullptr;
    return group;
}

// An edit of cell's values (tool panel, drag, imported picture) goes to the sorting session, which keeps them
// and marks the sorting unsaved.
inline void editCellValues(myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl)
        return;
    if (align_group_info *group = sessionGroupOf(ctrl, cell))
        ctrl->m_session.editCell(group, cell->m_viewName, *cell);
    else
        ctrl->m_session.setModified(true);
}

// What a cell shows besides its values goes to the sorting session's record of it: its check mark, its
// picture and its width on screen. None of it is an edit.
inline void noteCellSelected(const myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (align_group_info *group = sessionGroupOf(ctrl, cell))
        ctrl->m_session.selectCell(group, cell->m_viewName, cell->isSelected());
}

inline void noteCellPicture(const myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (align_group_info *group = sessionGroupOf(ctrl, cell))
        ctrl->m_session.setCellPicture(group, cell->m_viewName, cell->m_picturePath);
}

inline void noteCellWidth(const myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (align_group_info *group = sessionGroupOf(ctrl, cell))
        ctrl->m_session.setCellWidth(group, cell->m_viewName, cell->viewWidth());
}

// The user removed cell's picture: the session leaves its view out of the next save and marks the sorting
// unsaved.
inline void removeCellPicture(const myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl)
        return;
    if (align_group_info *group = sessionGroupOf(ctrl, cell))
        ctrl->m_session.removeCellPicture(group, cell->m_viewName);
    else
        ctrl->m_session.setModified(true);
}

// Tells the sorting session that cell's values were edited and marks the sorting unsaved.
inline void announceCellChange(myLabelSplite *cell)
{
    editCellValues(cell);
}

// The mark text and font a text cell shows.
inline align_text_values markOfCell(const myLabelSplite *cell)
{
    align_text_values mark;
    mark.textIn = cell->textIn;
    mark.fontFamily = cell->fontFamily;
    mark.fontSize = cell->fontSize;
    mark.fontDegree = cell->fontDegree;
    mark.textColor = cell->textColor;
    mark.alphaPercent = cell->m_textAlpha;
    return mark;
}

// An edit of a text cell's mark text or its font goes to the sorting session as the group's mark.
inline void editMarkText(myLabelSplite *cell)
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !cell)
        return;
    align_group_info *group = sessionGroupOf(ctrl, cell);
    if (!group) {
        ctrl->m_session.setModified(true);
        return;
    }
    ctrl->m_session.editMarkText(group, markOfCell(cell));
}

// While it lives, the hand-off poll, the forced re-sign-in and patient switches wait: the work runs pending
// events and must not see the groups replaced under it. It is the window's one busy guard.
using sortingBusy = busyGuard;
