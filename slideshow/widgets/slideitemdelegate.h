// How a slide list draws its rows: every row the list's item size, captioned with the file name or, in the
// grid, with the name up to its first dot.
#pragma once

#include <QSize>
#include <QStyledItemDelegate>

class slideItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    slideItemDelegate(const QSize &itemSize, bool baseNames, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The caption of index's row: its file name, or the name up to its first dot.
    QString caption(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QSize m_itemSize;
    bool m_baseNames;
};
