// The icon grid of the grid slide view: a drag onto another icon, or past the last one, reorders the slides.
#pragma once

#include "slideshow/widgets/slidelistview.h"

#include <QRect>

class imagePPTGrid;

class pptGridWidget : public slideListView
{
    Q_OBJECT
public:
    explicit pptGridWidget(QWidget *parent = nullptr);

    // The band of rows around a drag position: 40 pixels high at the top, else 80 pixels from the 40-pixel
    // step above the position (both less the start-drag distance), the grid's width wide.
    QRect dropBandRect(const QPoint &pos) const;

    imagePPTGrid *m_owner = nullptr;
    int m_dropRow = -1;
    QRect m_lastBand;
    QRect m_band;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Asks the controller to move the dragged icon (to the end where no icon is); never reported as a move.
    void dropEvent(QDropEvent *event) override;
};
