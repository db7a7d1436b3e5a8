// The caption bar of a time point: its name with the add and delete buttons.
#pragma once

#include "shell/widgets/basewidget.h"

class imageThumbWidget;
class myPushButton;

class timeLabelLeft : public baseWidget
{
public:
    // parent is the owning time point.
    timeLabelLeft(const QString &text, QWidget *parent);

    myPushButton *m_btnAdd = nullptr;
    myPushButton *m_btnDelete = nullptr;
    imageThumbWidget *m_owner = nullptr;
};
