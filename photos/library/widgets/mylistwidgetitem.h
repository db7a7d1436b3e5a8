// One thumbnail of a time point's list: the picture above a bar of four photo actions.
#pragma once

#include "photos/library/imageinfo.h"

#include <QImage>
#include <QListWidgetItem>

class QLabel;
class QWidget;

class myListWidgetItem : public QListWidgetItem
{
public:
    // Appends itself to view; the record is kept under Qt::UserRole with item pointing here.
    myListWidgetItem(const image_file_info &info, int thumbWidth, int thumbHeight, int cellWidth, int cellHeight,
                     QListWidget *view);
    // The same with the picture already read (readThumbnail of the record's file).
    myListWidgetItem(const image_file_info &info, const QImage &thumbnail, int thumbWidth, int thumbHeight,
                     int cellWidth, int cellHeight, QListWidget *view);
    ~myListWidgetItem() override;

    // Shows path fitted into width x height (EXIF orientation applied, centred on white).
    void setThumbnail(const QString &path, int width, int height);

    // Reads path at the size that fits thumbWidth x thumbHeight, as stored (no EXIF orientation).
    static QImage readThumbnail(const QString &path, int thumbWidth, int thumbHeight);
    // The same from the bytes of the file; pure pixel work, safe on any thread.
    static QImage readThumbnail(const QByteArray &bytes, int thumbWidth, int thumbHeight);

    // Height of the bar of photo actions below the picture: a cell is this much taller than its picture.
    static constexpr int kActionBarHeight = 26;

    QWidget *m_container = nullptr;
    QLabel *m_picture = nullptr;
    image_file_info m_info;
};
