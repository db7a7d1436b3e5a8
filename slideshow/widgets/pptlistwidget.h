// The icon column of the normal slide view: a drag onto another row reorders the slides.
#pragma once

#include "slideshow/widgets/slidelistview.h"

class imagePPTNormal;

class pptListWidget : public slideListView
{
    Q_OBJECT
public:
    // parent is also the owner, whose controller the reorder goes to.
    explicit pptListWidget(QWidget *parent = nullptr);

    imagePPTNormal *m_owner = nullptr;
    int m_dropRow = -1;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Asks the controller to move the dragged slide; the drop is never reported as a move.
    void dropEvent(QDropEvent *event) override;
};
