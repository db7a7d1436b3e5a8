// The main window's panels and pages as the other subsystems reach them, in one place. Each is null while no
// main window exists (a panel built on its own, as in a test).
#pragma once

class imageALignTools;
class imageAlignCtrl;
class imagePPTCtrl;
class imageTimeLineCtrl;
class middleWidget;
class middleWidgetFunctions;
class middleWidgetImageAlign;
class middleWidgetPatientInfo;
class middleWidgetPatientList;

// The central area (the patient list and the function area).
middleWidget *centralArea();
middleWidgetPatientList *patientList();
// The function area: page buttons and pages.
middleWidgetFunctions *functionArea();
middleWidgetPatientInfo *infoPage();
// The photo library page's control bar.
imageTimeLineCtrl *libraryBar();
middleWidgetImageAlign *alignPage();
imageAlignCtrl *alignCtrl();
imageALignTools *alignTools();
// The slide-show page's controller.
imagePPTCtrl *slideCtrl();
