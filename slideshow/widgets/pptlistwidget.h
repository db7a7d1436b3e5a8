// The icon column of the normal slide view: a drag onto another row reorders the slides.
#pragma once

#include <QListWidget>

class imagePPTNormal;

class pptListWidget : public QListWidget
{
    Q_OBJECT
public:
    // parent is also the owner, whose controller the reorder goes to.
    explicit pptListWidget(QWidget *parent = nullptr);

    imagePPTNormal *m_owner = nullptr;
    int m_dropRow = -1;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Moves the dragged row itself; the drop is never reported as a move, so Qt removes nothing afterwards.
    void dropEvent(QDropEvent *event) override;
};
