// The sorting page (page 2 of the function area): the controller panel, its stack of group pages and the
// tool panel, from left to right.
#pragma once

#include "shell/widgets/basewidget.h"

class imageALignTools;
class imageAlignCtrl;
class loadedPatient;
class sortingSession;

class middleWidgetImageAlign : public baseWidget
{
    Q_OBJECT
public:
    // The controller sorts patient's photographs into sorting's groups; neither is owned, both must outlive
    // the page.
    middleWidgetImageAlign(loadedPatient &patient, sortingSession &sorting, QWidget *parent = nullptr);

    imageAlignCtrl *m_alignCtrl = nullptr;
    imageALignTools *m_alignTools = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initForm(loadedPatient &patient, sortingSession &sorting);
};
