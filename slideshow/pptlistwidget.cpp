#include "slideshow/pptlistwidget.h"

#include "slideshow/imagepptctrl.h"
#include "slideshow/imagepptnormal.h"
#include "slideshow/pptalignfile.h"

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
    if (from < 0 || from == to || to < 0 || to >= count()) {
        // Nothing moves: the current row goes back to the slide the page shows.
        if (m_owner && m_owner->m_ctrl->m_currentIndex < count())
            setCurrentRow(m_owner->m_ctrl->m_currentIndex);
        return;
    }
    QListWidgetItem *moved = takeItem(from);
    insertItem(to, moved);
    setCurrentItem(moved);
    if (!m_owner)
        return;
    imagePPTCtrl *ctrl = m_owner->m_ctrl;
    ctrl->moveSlideInView(1, from, to);
    QString dir;
    if (ctrl->loadedSlidesFolder(dir))
        writePptAlignFile(dir, m_owner->slidePaths());
}
