// The photo library page (page 1 of the function area).
#pragma once

#include "shell/basewidget.h"

class imageTimeLineCtrl;

class middleWidgetImageTime : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetImageTime(QWidget *parent = nullptr);

    imageTimeLineCtrl *m_timeLineCtrl = nullptr;
};
