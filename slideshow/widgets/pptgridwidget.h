// The icon grid of the grid slide view: a drag onto another icon, or past the last one, reorders the slides.
#pragma once

#include <QListWidget>
#include <QRect>

class imagePPTGrid;

class pptGridWidget : public QListWidget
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
    // Moves the dragged icon itself (to the end where no icon is); never reported as a move to Qt.
    void dropEvent(QDropEvent *event) override;
};
