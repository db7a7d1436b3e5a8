#include "slideshow/widgets/pptgridwidget.h"

#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptgrid.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>

pptGridWidget::pptGridWidget(QWidget *parent)
    : slideListView(parent), m_owner(qobject_cast<imagePPTGrid *>(parent))
{
}

QRect pptGridWidget::dropBandRect(const QPoint &pos) const
{
    const int d = QApplication::startDragDistance();
    const int w = width();
    if (pos.y() < d)
        return QRect(QPoint(0, 0), QPoint(w - 1, 39));
    const int b = ((pos.y() - d) / 40) * 40;
    return QRect(QPoint(0, b), QPoint(w - 1, b + 79));
}

void pptGridWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (draggedRow(event) < 0) {
        event->ignore();
        return;
    }
    const QPoint pos = event->pos();
    m_dropRow = rowAt(pos - QPoint(0, QApplication::startDragDistance()));
    m_lastBand = m_band;
    m_band = dropBandRect(pos);
    if (m_lastBand != m_band)
        viewport()->update(m_lastBand);
    viewport()->update(m_band);
    event->acceptProposedAction();
}

void pptGridWidget::dropEvent(QDropEvent *event)
{
    endDrop();
    const int from = draggedRow(event);
    if (from < 0) {
        event->ignore();
        return;
    }
    // The slide is moved by the controller, in the one list both views show: nothing is left for the drag to do.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    const int to = m_dropRow;
    if (!m_owner)
        return;
    // Released where no icon is: the icon goes to the end.
    if (from == to || to >= count())
        m_owner->m_ctrl->dropIgnored(1);
    else
        m_owner->m_ctrl->slideDropped(1, from, to);
}
