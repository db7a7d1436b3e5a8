// The sorting page (page 2 of the function area).
#pragma once

#include "shell/basewidget.h"

class imageALignTools;
class imageAlignCtrl;

class middleWidgetImageAlign : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetImageAlign(QWidget *parent = nullptr);

    imageAlignCtrl *m_alignCtrl = nullptr;
    imageALignTools *m_alignTools = nullptr;
};
