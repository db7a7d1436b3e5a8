// Shared helpers of the sorting editor's panels: the main window's patient list, sorting page and tool
// panel, the modified flag and the busy guard of long sorting work.
#pragma once

#include "patients/middlewidgetpatientlist.h"
#include "photos/sorting/imagealignctrl.h"
#include "photos/sorting/middlewidgetimagealign.h"
#include "shell/calyraapplication.h"
#include "shell/mainwindow.h"
#include "shell/middlewidget.h"
#include "shell/middlewidgetfunctions.h"

class imageALignTools;
class imageAlignCtrl;

inline middleWidgetPatientList *patientList()
{
    return g_mainWindow ? g_mainWindow->m_middleWidget.m_patientList : nullptr;
}

inline middleWidgetImageAlign *alignPage()
{
    if (!g_mainWindow || !g_mainWindow->m_middleWidget.m_functions)
        return nullptr;
    return g_mainWindow->m_middleWidget.m_functions->m_pageImageAlign;
}

inline imageALignTools *alignTools()
{
    middleWidgetImageAlign *page = alignPage();
    return page ? page->m_alignTools : nullptr;
}

inline imageAlignCtrl *alignCtrl()
{
    middleWidgetImageAlign *page = alignPage();
    return page ? page->m_alignCtrl : nullptr;
}

// Marks the loaded patient's sorting as changed (through the sorting session, which tells the patient list).
inline void setAlignModified()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->m_session.setModified(true);
    else if (middleWidgetPatientList *list = patientList())
        list->m_alignModified = true;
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
