/*
 * Draws the style-sheet background into an image when the size or pixel ratio has changed, then
 * decides by its pixels how to paint. A fully opaque image is kept as a pixmap and copied at each
 * paint; otherwise the pixmap stays null and baseWidget paints. changeEvent() forgets both
 * results, so the next paint decides again.
 */
#include "slideshow/widgets/slidepanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Reads each pixel as a 32-bit QRgb, so the image must have such a format. An empty image counts
// as opaque, which is why the caller tests for null first.
bool allOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

slidePanel::slidePanel(QWidget *parent)
    : baseWidget(parent)
{
}

QImage slidePanel::drawBackground() const
{
    const qreal ratio = devicePixelRatioF();
    // The image is in device pixels: a 100 x 40 panel at ratio 1.5 gets 150 x 60.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(&image);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    return image;
}

void slidePanel::paintEvent(QPaintEvent *event)
{
    if (m_drawnSize != size() || m_drawnRatio != devicePixelRatioF()) {
        m_drawnSize = size();
        m_drawnRatio = devicePixelRatioF();
        const QImage drawn = drawBackground();
        const bool opaque = !drawn.isNull() && allOpaque(drawn);
        m_background = opaque ? QPixmap::fromImage(drawn.convertToFormat(QImage::Format_RGB32)) : QPixmap();
        if (opaque != paintsOpaque()) {
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
            // What lies beneath was left out of this paint, or is drawn from the next one on.
            if (!opaque)
                update();
        }
    }
    if (m_background.isNull()) {
        baseWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void slidePanel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        // An invalid size equals no widget's size, so the next paint draws the background again.
        m_drawnSize = QSize();
        m_background = QPixmap();
        update();
        break;
    default:
        break;
    }
    baseWidget::changeEvent(event);
}
