// A panel of the slide page whose style-sheet background is drawn once for each size and then copied.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QPixmap>

// The page's panels are repainted whenever their lists change, and scaling their border images again at every
// repaint (twice, by the styled background and by baseWidget) took most of the GUI thread while slides loaded.
// A panel whose background covers it with opaque pixels (the sheet gives the slide page's panels a white fill
// under an opaque border image) also says so to Qt, so that nothing beneath it is drawn; any other panel paints
// as a baseWidget does.
class slidePanel : public baseWidget
{
    Q_OBJECT
public:
    explicit slidePanel(QWidget *parent = nullptr);

    // True once the background drawn covers the whole panel opaquely (known after the first paint).
    bool paintsOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A new style, palette or enabled state draws the background afresh.
    void changeEvent(QEvent *event) override;

private:
    // The background at the panel's size, as baseWidget::paintEvent draws it.
    QImage drawBackground() const;

    QPixmap m_background;   // null until drawn, and when the background is not opaque
    // The size and pixel ratio that m_background, or the finding that the background is not opaque, was made for.
    QSize m_drawnSize;
    qreal m_drawnRatio = 0;
};
