/*
 * Reaches one panel or page by following public members down from the g_mainWindow global, testing
 * pointers on the way so that a caller gets null instead of a crash. The first three functions
 * test the main window themselves; the deeper ones build on functionArea() or alignPage() and
 * inherit that test. Nothing is kept between calls, so a result is only as current as the moment
 * of the call.
 */
#include "shell/widgets/pages.h"

#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "slideshow/widgets/middlewidgetimageppt.h"

middleWidget *centralArea()
{
    // m_middleWidget is a member object, so its address is non-null whenever the window exists.
    return g_mainWindow ? &g_mainWindow->m_middleWidget : nullptr;
}

middleWidgetPatientList *patientList()
{
    return g_mainWindow ? g_mainWindow->m_middleWidget.m_patientList : nullptr;
}

middleWidgetFunctions *functionArea()
{
    return g_mainWindow ? g_mainWindow->m_middleWidget.m_functions : nullptr;
}

middleWidgetPatientInfo *infoPage()
{
    middleWidgetFunctions *functions = functionArea();
    return functions ? functions->m_pagePatientInfo : nullptr;
}

imageTimeLineCtrl *libraryBar()
{
    middleWidgetFunctions *functions = functionArea();
    return functions && functions->m_pageImageLib ? functions->m_pageImageLib->m_timeLineCtrl : nullptr;
}

middleWidgetImageAlign *alignPage()
{
    middleWidgetFunctions *functions = functionArea();
    return functions ? functions->m_pageImageAlign : nullptr;
}

imageAlignCtrl *alignCtrl()
{
    middleWidgetImageAlign *page = alignPage();
    return page ? page->m_alignCtrl : nullptr;
}

imageALignTools *alignTools()
{
    middleWidgetImageAlign *page = alignPage();
    return page ? page->m_alignTools : nullptr;
}

imagePPTCtrl *slideCtrl()
{
    middleWidgetFunctions *functions = functionArea();
    return functions && functions->m_pageImagePPT ? functions->m_pageImagePPT->m_pptCtrl : nullptr;
}
