// The base of both slide views' lists: a list view over the controller's one slide list, row helpers, and drags
// that never change the list by themselves (the view's drop asks the controller to move the slide).
#pragma once

#include <QListView>
#include <QSize>
#include <QString>

#include <vector>

class slideListModel;

class slideListView : public QListView
{
    Q_OBJECT
public:
    explicit slideListView(QWidget *parent = nullptr);

    // The settings both lists share (single selection, internal drag and drop, no horizontal bar, every item
    // itemSize, the text baseNameOf the path when baseNames is set, else the file name); their look comes from
    // the style sheet by class.
    void setUp(slideListModel *slides, QListView::ViewMode viewMode, int spacing, const QSize &iconSize,
               const QSize &itemSize, bool baseNames);

    int count() const;
    // The row of the current index, -1 without one.
    int currentRow() const;
    // Makes row current and selected (nothing for a row out of range).
    void setCurrentRow(int row);
    // True when row is current and selected.
    bool isCurrentSelected() const;
    // The row of the item at pos (viewport coordinates), -1 where no item is.
    int rowAt(const QPoint &pos) const;
    // The path of each row as the list shows them, in row order.
    std::vector<QString> rowPaths() const;
    // The rectangle of row in viewport coordinates.
    QRect rowRect(int row) const;

protected:
    // Only slides of the list are dragged in it.
    void dragEnterEvent(QDragEnterEvent *event) override;
    // A drag's own drop moves the slide; whatever the drag reports afterwards, nothing is removed here.
    void startDrag(Qt::DropActions supportedActions) override;
    // The row of the slide event drags (its mime data names it), -1 when it drags none of the list.
    int draggedRow(const QDropEvent *event) const;
    // After a drop: the drag state ends and the drop indicator goes.
    void endDrop();
};
