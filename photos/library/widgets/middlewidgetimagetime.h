// The photo library page (page 1 of the function area): the control bar above a column of time points.
#pragma once

#include "photos/library/imageinfo.h"
#include "shell/widgets/basewidget.h"

#include <vector>

class QScrollArea;
class QVBoxLayout;
class imageThumbWidget;
class imageTimeLineCtrl;
class loadedPatient;
class thumbnailCache;

class middleWidgetImageTime : public baseWidget
{
    Q_OBJECT
public:
    // The control bar follows patient (not owned; it must outlive the page).
    explicit middleWidgetImageTime(loadedPatient &patient, QWidget *parent = nullptr);

    // Moves or inserts widget before the first shown time point whose name is not earlier (as dates).
    void insertTimePoint(imageThumbWidget *widget);
    // The first shown time point named exactly name, or null.
    imageThumbWidget *findTimePoint(const QString &name) const;
    void removeAllTimePoints();
    void removeTimePoint(imageThumbWidget *widget);
    // One group per shown time point, in page order.
    std::vector<image_time_info> timePoints() const;
    // The pictures of the thumbnails of every time point; owned by the page, never null.
    thumbnailCache *thumbnails() const { return m_thumbnails; }

    imageTimeLineCtrl *m_timeLineCtrl = nullptr;
    QVBoxLayout *m_layoutThumb = nullptr;
    QWidget *m_widgetScroll = nullptr;
    QScrollArea *m_ImageThumb = nullptr;

public slots:
    void initForm(loadedPatient &patient);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<imageThumbWidget *> shownTimePoints() const;

    thumbnailCache *m_thumbnails = nullptr;
};
