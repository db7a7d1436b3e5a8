// One thumbnail of a time point's list: the record of its photo, its picture held by the page's thumbnail cache,
// and where its list paints the picture and the bar of four photo actions below it.
#pragma once

#include "photos/library/imageinfo.h"

#include <QImage>
#include <QListWidgetItem>
#include <QPointer>

class thumbnailCache;

class myListWidgetItem : public QListWidgetItem
{
public:
    // The buttons of the bar, left to right.
    enum Action { OpenFolder, TurnLeft, TurnRight, Delete, ActionCount };
    // Item data role of serial().
    static constexpr int kSerialRole = Qt::UserRole + 1;

    // Appends itself to view and reads its picture now; the record is kept under Qt::UserRole with item
    // pointing here.
    myListWidgetItem(const image_file_info &info, int thumbWidth, int thumbHeight, int cellWidth, int cellHeight,
                     QListWidget *view);
    // The same with the picture already read (readThumbnail of the record's file).
    myListWidgetItem(const image_file_info &info, const QImage &thumbnail, int thumbWidth, int thumbHeight,
                     int cellWidth, int cellHeight, QListWidget *view);
    // The same without a picture: it is read on the pixel pool when the row comes near the screen.
    myListWidgetItem(const image_file_info &info, int cellWidth, int cellHeight, QListWidget *view);
    // Drops its picture from the cache.
    ~myListWidgetItem() override;

    // Shows path fitted into width x height (EXIF orientation applied, centred on white).
    void setThumbnail(const QString &path, int width, int height);
    // The picture the page holds for this thumbnail now; null when it is not held (off screen) or unreadable.
    QPixmap shownPicture() const;
    // The key of its picture in the cache; no two thumbnails share one.
    quint64 serial() const { return m_serial; }

    // Reads path at the size that fits thumbWidth x thumbHeight, as stored (no EXIF orientation).
    static QImage readThumbnail(const QString &path, int thumbWidth, int thumbHeight);
    // The same from the bytes of the file; pure pixel work, safe on any thread.
    static QImage readThumbnail(const QByteArray &bytes, int thumbWidth, int thumbHeight);

    // The tool tip of a button of the bar.
    static QString actionTip(Action action);
    // The picture of a button (hover: while the mouse is over it or it is pressed), shared by every thumbnail.
    static QPixmap actionPicture(Action action, bool hover);
    // Where a button of the bar is in a cell whose picture is thumbHeight high.
    static QRect actionRect(const QRect &cell, int thumbHeight, Action action);

    // Height of the bar of photo actions below the picture: a cell is this much taller than its picture.
    static constexpr int kActionBarHeight = 26;
    // Size of a button of the bar.
    static constexpr int kActionSize = 16;

    image_file_info m_info;

private:
    void place(const image_file_info &info, int cellWidth, int cellHeight);

    quint64 m_serial = 0;
    QPointer<thumbnailCache> m_cache;
};
