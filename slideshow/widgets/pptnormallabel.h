// The large picture of the normal slide view, decoded once per slide and width on the pixel pool: the view
// stays white until the picture is there, and the event loop runs meanwhile.
#pragma once

#include "slideshow/preparedslide.h"

#include <QLabel>
#include <QString>
#include <QTimer>

class QPixmap;

class pptNormalLabel : public QLabel
{
public:
    explicit pptNormalLabel(QWidget *parent = nullptr);
    ~pptNormalLabel() override;

    // Drops the cached picture when dropCache is set (and one is cached), then schedules a repaint.
    void refresh(bool dropCache);

    QString m_imagePath;
    QPixmap *m_pixmap = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    preparedSlide m_prepared;   // the picture of m_imagePath at the view's size, while it is decoded
    QTimer m_waiting;           // looks for it until it is there
};
