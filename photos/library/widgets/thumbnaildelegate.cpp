/*
 * Paints a thumbnail's cell from the item's serial and the list's cache: white ground, picture
 * centred in the upper box, then the row of buttons below. A picture not held is asked for through
 * the list and the box stays white for now. The base class paint is not called, so no selection or
 * focus mark is drawn.
 */
#include "photos/library/widgets/thumbnaildelegate.h"

#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "shell/widgets/toolbutton.h"

#include <QPainter>
#include <QStyle>

thumbnailDelegate::thumbnailDelegate(myListWidget *list)
    : QStyledItemDelegate(list), m_list(list)
{
}

void thumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const QRect box(cell.topLeft(), QSize(m_list->m_thumbWidth, m_list->m_thumbHeight));
    // The cell is white, the picture's canvas and the bar alike, as the style sheet gives both.
    painter->fillRect(cell, Qt::white);

    const quint64 serial = index.data(myListWidgetItem::kSerialRole).toULongLong();
    bool held = false;
    const QPixmap picture = m_list->thumbnails()->picture(serial, &held);
    if (!held) {
        // A photo held as a null picture reaches neither branch: its box stays white and no new
        // read is asked for.
        m_list->askPicture(index);
    } else if (!picture.isNull()) {
        // Pixmap sizes are in device pixels, the box in logical ones: 400 x 300 at ratio 2 takes
        // up 200 x 150.
        const QSize size = picture.size() / picture.devicePixelRatio();
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, box);
        painter->save();
        // Keeps a picture larger than the box off the buttons, within the clip already set; save
        // and restore keep it from the cells painted next.
        painter->setClipRect(box, Qt::IntersectClip);
        painter->drawPixmap(placed.topLeft(), picture);
        painter->restore();
    }

    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setClipRect(cell, Qt::IntersectClip);
    for (int a = 0; a < myListWidgetItem::ActionCount; ++a) {
        const auto action = myListWidgetItem::Action(a);
        // At most one button matches, as the list gives a single action for a serial, or -1.
        const bool hover = m_list->highlightedAction(serial) == a;
        const QRect place = myListWidgetItem::actionRect(cell, m_list->m_thumbHeight, action);
        const QPixmap fitted =
            toolButton::fittedPicture(myListWidgetItem::actionPicture(action, hover), place.size(), dpr);
        if (!fitted.isNull())
            painter->drawPixmap(place.topLeft(), fitted);
    }
    painter->restore();
}
