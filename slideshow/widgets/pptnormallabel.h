// The large picture of the normal slide view, decoded once per slide and width.
#pragma once

#include <QLabel>
#include <QString>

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
};
