// One time point on the photo library page: its caption bar above the list of its thumbnails.
#pragma once

#include "photos/library/imageinfo.h"
#include "shell/widgets/basewidget.h"

#include <QSize>

#include <functional>

#include <vector>

class jobContext;
class QListWidgetItem;
class myListWidget;
class timeLabelLeft;

class imageThumbWidget : public baseWidget
{
    Q_OBJECT
public:
    imageThumbWidget(const QString &timeName, QWidget *parent);
    ~imageThumbWidget() override;

    // Appends a thumbnail; on return info.item is the new item.
    void addImage(image_file_info &info);
    // The same with the thumbnail already read at the list's thumbnail size.
    void addImage(image_file_info &info, const QImage &thumbnail);
    // The same with the thumbnail read on the pixel pool once its row comes near the screen.
    void addImageLater(image_file_info &info);
    void setPhotoDir(const QString &dir);
    // Sizes thumbnails, cells and the block from the largest width and height of photos; once, before
    // the first addImage. context, when given, turns while the headers are read.
    void setThumbSize(const std::vector<image_file_info> &photos, jobContext *context = nullptr);
    // The same from the largest size already measured, for count photos.
    void setThumbSize(QSize largest, int count);
    // Minimum size for count thumbnails: eight a row plus one spare row.
    void updateMinimumSize(int count);
    // Redraws every thumbnail whose photo is path.
    void refreshThumbnail(const QString &path);
    std::vector<image_file_info> imageList() const;

    // Largest upright width and height over photos, each on its own, from the file headers; an unreadable
    // photo counts as 0 x 0.
    static QSize largestPhotoSize(const std::vector<image_file_info> &photos);
    // The upright size of each photo from its header (0 x 0 when unreadable), the headers read on the pixel
    // pool; context, when given, turns on the calling thread while it waits.
    static std::vector<QSize> photoSizes(const std::vector<image_file_info> &photos, jobContext *context = nullptr);
    // The upright size of the photo at path from its header, 0 x 0 when unreadable; safe on any thread.
    static QSize uprightSize(const QString &path);
    // Largest width and largest height over sizes, each on its own.
    static QSize largestOf(const std::vector<QSize> &sizes);
    // The thumbnail box setThumbSize gives for the largest size: a ninth of the function area wide.
    static QSize thumbSizeFor(QSize largest);

    timeLabelLeft *m_timeLabel = nullptr;
    myListWidget *m_listWidget = nullptr;
    QString m_imageAlignDir;
    QString m_timeName;

public slots:
    void slotDBclickedImageItem(QListWidgetItem *item);
    void slotOnItemEntered(QListWidgetItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Width of the function area, which sizes thumbnails and blocks; 0 without a main window.
int functionAreaWidth();
