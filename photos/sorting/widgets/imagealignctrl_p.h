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

// While it lives, the hand-off poll, the forced re-sign-in and patient switches wait: the work runs pending
// events and must not see the groups replaced under it. It is the window's one busy guard.
using sortingBusy = busyGuard;
