// The slide-show page (page 3 of the function area): the controller's views above its button bar.
#pragma once

#include "shell/widgets/basewidget.h"

class imagePPTCtrl;
class loadedPatient;

class middleWidgetImagePPT : public baseWidget
{
    Q_OBJECT
public:
    // The controller follows patient (not owned; it must outlive the page).
    explicit middleWidgetImagePPT(loadedPatient &patient, QWidget *parent = nullptr);

    imagePPTCtrl *m_pptCtrl = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initForm(loadedPatient &patient);
};
