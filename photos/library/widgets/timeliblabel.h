// The photo viewer: covers the central area with one photo of a time point's list, with close, previous,
// next and delete buttons. Escape closes it, the left and right arrow keys go to the previous and next photo as
// those buttons do, and it closes when its list goes.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QPointer>

class QListWidget;
class QListWidgetItem;
class QToolButton;

class timeLibLabel : public baseWidget
{
    Q_OBJECT
public:
    timeLibLabel(QListWidget *list, QListWidgetItem *item, QWidget *parent);
    ~timeLibLabel() override;

    // Builds m_picture: the photo fitted into the viewer's size, scaled to width.
    void loadPicture(int width);

    QPointer<QListWidget> m_listWidget;   // cleared when the page removes the time point
    QListWidgetItem *m_item = nullptr;
    QToolButton *m_btnClose = nullptr;
    QToolButton *m_btnDelete = nullptr;
    QToolButton *m_btnPrevious = nullptr;
    QToolButton *m_btnNext = nullptr;
    QString m_filePath;
    QPixmap *m_picture = nullptr;

public slots:
    void slot_pic_previous();
    void slot_pic_next();
    void slot_pic_delete();
    void slot_label_close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Escape closes the viewer; left and right are the previous and next buttons.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The row of the shown item, or -1 (and the viewer closes) when its list or item is gone.
    int shownRow();
    void showRow(int row);
    void dropPicture();
};
