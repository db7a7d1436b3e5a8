// The thumbnail list of a time point: photo actions (folder, rotation, delete) on the bar painted below each
// picture, and moving photos between time points by drag and drop. Its rows hold no widgets: a delegate paints
// them, and their pictures are held by the page's thumbnail cache only while on or near the screen.
#pragma once

#include "photos/library/imageinfo.h"

#include <QListWidget>

#include <functional>

class imageTimeLineCtrl;
class myListWidgetItem;
class thumbnailCache;

class myListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit myListWidget(QWidget *parent = nullptr);

    // Appends a thumbnail of info; info.item becomes the new item.
    void addImage(image_file_info &info);
    // The same with its picture read on the pixel pool once its row comes near the screen.
    void addImageLater(image_file_info &info);
    // The same with the thumbnail already read (myListWidgetItem::readThumbnail at this list's size).
    void addImage(image_file_info &info, const QImage &thumbnail);
    // Asks, then deletes the photo and its index entry and removes the thumbnail. When the photo cannot be
    // deleted the thumbnail stays, with a notice.
    void removePictureItem(myListWidgetItem *item);
    // Turns the photo of item by degrees (positive: clockwise), saves it and shows it turned; a notice when it
    // cannot be turned.
    void rotatePicture(myListWidgetItem *item, int degrees);
    // Takes out and deletes every item.
    void deleteAllItems();
    // Does what the button action of item's bar does, as a click on it.
    void triggerAction(myListWidgetItem *item, int action);
    // Where the button action of item's bar is, in viewport coordinates; empty for an item not in this list.
    QRect actionRect(const QListWidgetItem *item, int action) const;
    // The page's thumbnail cache (the list's own without a page); never null.
    thumbnailCache *thumbnails() const { return m_thumbnails; }
    // Asks the cache for the picture of the row at index, read on the pixel pool (the delegate, for a row
    // painted without one).
    void askPicture(const QModelIndex &index);
    // The button of the bar of the thumbnail serial shown lit (under the mouse or pressed), or -1.
    int highlightedAction(quint64 serial) const;
    // The work of a drop from source: its pressed photo is copied into this time point, then removed from
    // source. False, with source unchanged, when the copy could not be made and recorded, or when the source
    // could not be removed (notice; the copy is taken back, or shown here when that fails too).
    bool takeDroppedPhoto(myListWidget *source);

    imageTimeLineCtrl *m_timeLineCtrl = nullptr;
    int m_thumbWidth = -1;
    int m_thumbHeight = -1;
    int m_cellWidth = -1;
    int m_cellHeight = -1;
    QString m_photoDir;
    myListWidget *m_dragSource = nullptr;
    QListWidgetItem *m_pressedItem = nullptr;

protected:
    // Asks for the pictures of the rows within half a screen of the part shown.
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A button of a thumbnail's bar: the thumbnail's serial and the action; serial 0 for none.
    struct barButton
    {
        quint64 serial = 0;
        int action = -1;
        bool operator==(const barButton &other) const { return serial == other.serial && action == other.action; }
    };
    barButton buttonAt(const QPoint &pos) const;
    myListWidgetItem *itemOfSerial(quint64 serial) const;
    void setHovered(const barButton &button);
    void updateButton(const barButton &button);

    thumbnailCache *m_thumbnails = nullptr;
    barButton m_hovered;
    barButton m_pressed;
};
