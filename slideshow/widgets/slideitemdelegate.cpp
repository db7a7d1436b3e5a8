/*
 * Gives every row one fixed size and takes its text from the slide's path instead of the model's
 * display text, so painting and any other caller of caption() agree on the name.
 */
#include "slideshow/widgets/slideitemdelegate.h"

#include "shell/filehelpers.h"
#include "slideshow/slidelistmodel.h"

slideItemDelegate::slideItemDelegate(const QSize &itemSize, bool baseNames, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_itemSize(itemSize)
    , m_baseNames(baseNames)
{
}

QSize slideItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_itemSize;
}

QString slideItemDelegate::caption(const QModelIndex &index) const
{
    const QString path = index.data(slideListModel::PathRole).toString();
    return m_baseNames ? baseNameOf(path) : fileNameOf(path);
}

void slideItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base fills the option from the model and may set its text, so the caption has to come
    // after it.
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = caption(index);
}
