// The sorting page (page 2 of the function area): the controller panel, its stack of group pages and the
// tool panel, from left to right.
#pragma once

#include "shell/widgets/basewidget.h"

class imageALignTools;
class imageAlignCtrl;

class middleWidgetImageAlign : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetImageAlign(QWidget *parent = nullptr);

    imageAlignCtrl *m_alignCtrl = nullptr;
    imageALignTools *m_alignTools = nullptr;

public slots:
    void initForm();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
