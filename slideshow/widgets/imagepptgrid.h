// The grid slide view: all slides as icons in rows; a double-click opens the slide in the normal view.
#pragma once

#include "slideshow/widgets/slidepanel.h"

#include <QSize>
#include <QString>

#include <vector>

class QModelIndex;
class imagePPTCtrl;
class pptGridWidget;

class imagePPTGrid : public slidePanel
{
    Q_OBJECT
public:
    // The grid shows the controller's slide list (its one model); ctrl is not owned.
    imagePPTGrid(imagePPTCtrl *ctrl, QWidget *parent = nullptr);
    ~imagePPTGrid() override;

    // Selects the controller's current index when the grid has items.
    void syncCurrentSlide();
    std::vector<QString> slidePaths() const;

    imagePPTCtrl *m_ctrl = nullptr;
    pptGridWidget *m_listWidget = nullptr;
    int m_cellWidth = 300;
    QSize m_iconSize {-1, -1};
    QSize m_itemSize {-1, -1};

public slots:
    void clickedImageItem(const QModelIndex &index);
    void DBclickedImageItem(const QModelIndex &index);

private:
    void initForm();
};
