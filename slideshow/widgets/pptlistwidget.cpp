#include "slideshow/widgets/pptlistwidget.h"

#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptnormal.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>

pptListWidget::pptListWidget(QWidget *parent)
    : slideListView(parent), m_owner(qobject_cast<imagePPTNormal *>(parent))
{
}

void pptListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (draggedRow(event) < 0) {
        event->ignore();
        return;
    }
    m_dropRow = rowAt(event->pos() - QPoint(0, QApplication::startDragDistance()));
    event->acceptProposedAction();
}

void pptListWidget::dropEvent(QDropEvent *event)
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
    // Released where no row is, or on itself: nothing moves.
    if (from == to || to < 0 || to >= count())
        m_owner->m_ctrl->dropIgnored(0);
    else
        m_owner->m_ctrl->slideDropped(0, from, to);
}
