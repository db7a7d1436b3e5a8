#include "slideshow/widgets/pptlistwidget.h"

#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptnormal.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>

pptListWidget::pptListWidget(QWidget *parent)
    : QListWidget(parent), m_owner(qobject_cast<imagePPTNormal *>(parent))
{
}

void pptListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->pos() - QPoint(0, QApplication::startDragDistance());
    m_dropRow = row(itemAt(pos));
    event->accept();
}

void pptListWidget::dropEvent(QDropEvent *event)
{
    // Qt removes the dragged row after a drop reported as a move; the row is moved here instead.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const int from = currentRow();
    const int to = m_dropRow;
    if (!m_owner)
        return;
    // Released where no row is, or on itself: nothing moves.
    if (from < 0 || from == to || to < 0 || to >= count())
        m_owner->m_ctrl->dropIgnored(0);
    else
        m_owner->m_ctrl->slideDropped(0, from, to);
}
