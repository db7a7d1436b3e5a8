// The thumbnail list of a time point: photo actions (folder, rotation, delete) and moving photos between
// time points by drag and drop.
#pragma once

#include "photos/library/imageinfo.h"

#include <QListWidget>

#include <functional>

class imageTimeLineCtrl;
class myListWidgetItem;

class myListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit myListWidget(QWidget *parent = nullptr);

    // Appends a thumbnail of info; info.item becomes the new item.
    void addImage(image_file_info &info);
    // The same with the thumbnail already read (myListWidgetItem::readThumbnail at this list's size).
    void addImage(image_file_info &info, const QImage &thumbnail);
    // Asks, then deletes the photo and its index entry and removes the thumbnail. When the photo cannot be
    // deleted the thumbnail stays, with a notice.
    void removePictureItem(myListWidgetItem *item);
    // Turns the photo of the sending button's item by degrees (positive: clockwise) and saves it.
    void rotatePicture(int degrees);
    // Takes out and deletes every item.
    void deleteAllItems();
    // Holds the last row back from showing: for a list filled before it is shown. Showing thousands of
    // thumbnail widgets at once (polish, layout, first paint) held the event loop for half a second.
    void holdLastRow();
    // Shows the held rows in order, a chunk at a time with turn run after each chunk, each chunk sized to take
    // some tens of milliseconds.
    void revealHeldRows(const std::function<void()> &turn);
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

public slots:
    void slot_picture_dir();
    void slot_picture_rotate_right();
    void slot_picture_rotate_left();
    void slot_picture_delete();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
