// Shared helpers of the sorting editor's panels: the main window's patient list, sorting page and tool
// panel, the modified flag and the busy guard of long sorting work.
#pragma once

#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/pages.h"

// Marks the loaded patient's sorting as changed (through the sorting session, which tells the patient list).
inline void setAlignModified()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->m_session.setModified(true);
    else if (middleWidgetPatientList *list = patientList())
        list->m_alignModified = true;
}

// Tells the sorting session that cell's values were edited.
inline void announceCellChange(myLabelSplite *cell)
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->cellValuesChanged(cell);
}

// While it lives, the hand-off poll, the forced re-sign-in and patient switches wait: the work runs pending
// events and must not see the groups replaced under it.
class sortingBusy
{
public:
    sortingBusy()
    {
        if (g_app)
            g_app->beginSortingBusy();
    }
    ~sortingBusy()
    {
        if (g_app)
            g_app->endSortingBusy();
    }
    sortingBusy(const sortingBusy &) = delete;
    sortingBusy &operator=(const sortingBusy &) = delete;
};
