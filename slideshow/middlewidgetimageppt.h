// The slide show page (page 3 of the function area).
#pragma once

#include "shell/basewidget.h"

class imagePPTCtrl;

class middleWidgetImagePPT : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetImagePPT(QWidget *parent = nullptr);

    imagePPTCtrl *m_pptCtrl = nullptr;
};
