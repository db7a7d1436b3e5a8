// Paints a thumbnail of a time point's list in one pass: the picture on white, centred in its box, and the bar of
// four photo actions below it, in place of a widget per part.
#pragma once

#include <QStyledItemDelegate>

class myListWidget;

class thumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Paints the rows of list (not owned; it owns the delegate).
    explicit thumbnailDelegate(myListWidget *list);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    myListWidget *m_list;
};
