// The slide-show page (page 3 of the function area): the controller's views above its button bar.
#pragma once

#include "shell/widgets/basewidget.h"

class imagePPTCtrl;

class middleWidgetImagePPT : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetImagePPT(QWidget *parent = nullptr);

    imagePPTCtrl *m_pptCtrl = nullptr;

public slots:
    void initForm();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
