/*
 * Sets up a list view over the shared slide model and runs its drags by hand, from startDrag()
 * through dragEnterEvent() to endDrop(), which a derived view calls from its own drop. Only the
 * row number taken from the mime data identifies the dragged slide, and the model is not changed
 * here. The row helpers answer -1, 0 or an empty result when there is no model or no such row.
 */
#include "slideshow/widgets/slidelistview.h"

#include "slideshow/slidelistmodel.h"
#include "slideshow/widgets/slideitemdelegate.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMimeData>

slideListView::slideListView(QWidget *parent)
    : QListView(parent)
{
}

void slideListView::setUp(slideListModel *slides, QListView::ViewMode viewMode, int spacing, const QSize &iconSize,
                          const QSize &itemSize, bool baseNames)
{
    setModel(slides);
    // A view does not own its delegate, so the delegate is made a child of the view and dies with
    // it.
    setItemDelegate(new slideItemDelegate(itemSize, baseNames, this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setViewMode(viewMode);
    // Static movement also switches dragging and the viewport's drops off, so the drag settings
    // have to follow it.
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setSpacing(spacing);
    setIconSize(iconSize);
}

int slideListView::count() const
{
    return model() ? model()->rowCount() : 0;
}

int slideListView::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void slideListView::setCurrentRow(int row)
{
    if (model() && row >= 0 && row < count())
        setCurrentIndex(model()->index(row, 0));
}

bool slideListView::isCurrentSelected() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel() && selectionModel()->isSelected(current);
}

int slideListView::rowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

std::vector<QString> slideListView::rowPaths() const
{
    std::vector<QString> paths;
    const int rows = count();
    paths.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        paths.push_back(model()->index(row, 0).data(slideListModel::PathRole).toString());
    return paths;
}

QRect slideListView::rowRect(int row) const
{
    return model() && row >= 0 && row < count() ? visualRect(model()->index(row, 0)) : QRect();
}

int slideListView::draggedRow(const QDropEvent *event) const
{
    // The cast gives null for a missing model or one of another class, and the drag then counts as
    // foreign.
    const auto *slides = qobject_cast<const slideListModel *>(model());
    return slides ? slides->draggedRow(event->mimeData()) : -1;
}

void slideListView::endDrop()
{
    // A drop handled without QListView's own dropEvent() leaves the auto-scroll timer and the
    // dragging state on, so both are ended here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void slideListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (draggedRow(event) < 0) {
        event->ignore();
        return;
    }
    setState(DraggingState);
    event->acceptProposedAction();
}

void slideListView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return;
    // The mime data belongs to the caller until setMimeData() hands it to the drag.
    QMimeData *mime = model()->mimeData({current});
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap icon = current.data(Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull()) {
        // The picture under the cursor is half the icon's size and held at its middle: a 160 x 120
        // icon gives 80 x 60 with the hot spot at (40, 30).
        const QPixmap shown = icon.scaled(icon.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drag->setPixmap(shown);
        drag->setHotSpot(QPoint(shown.width() / 2, shown.height() / 2));
    }
    drag->exec(supportedActions & Qt::MoveAction ? Qt::MoveAction : supportedActions, Qt::MoveAction);
}
