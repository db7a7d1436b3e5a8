// The full-screen slide viewer: previous/next by buttons and arrow keys, free-hand strokes over a slide saved
// as its drawing copy beside it, Escape as the close button. A top-level window that deletes itself when closed.
#pragma once

#include "slideshow/preparedslide.h"
#include "slideshow/pptslideedit.h"

#include <QColor>
#include <QLabel>
#include <QString>

#include <vector>

class QPixmap;
class QToolButton;
class pptTools;
class toolButton;

class pptFullLabel : public QLabel
{
    Q_OBJECT
public:
    // files holds at least one path and index is valid in it (the caller checks); shows itself full screen.
    pptFullLabel(const std::vector<QString> &files, int index, QWidget *parent = nullptr);
    ~pptFullLabel() override;

    // save: writes the canvas to the current slide's drawing copy (JPEG); dropCanvas: deletes the canvas.
    // False when a requested write failed: the slide then stays modified and no copy counts as written.
    bool saveCurrentEdit(bool save, bool dropCanvas);
    // Builds the canvas from the current picture fitted to the viewer, at width pixels wide.
    void rebuildCanvas(double width);

    QToolButton *m_btnClose = nullptr;
    QToolButton *m_btnNext = nullptr;
    QToolButton *m_btnPrevious = nullptr;
    toolButton *m_btnDraw = nullptr;
    toolButton *m_btnErase = nullptr;
    toolButton *m_btnSave = nullptr;
    toolButton *m_btnFolder = nullptr;
    pptTools *m_tools = nullptr;
    std::vector<ppt_slide_edit> m_slides;
    int m_currentIndex = 0;
    bool m_drawingMode = false;
    bool m_strokePause = false;
    int m_lastX = 0;
    int m_lastY = 0;
    int m_curX = 0;
    int m_curY = 0;
    int m_penWidth = 3;
    QColor m_penColor {255, 0, 0, 255};
    QString m_currentImagePath;
    QPixmap *m_canvas = nullptr;
    // The next slide fitted to the viewer, prepared while this one is shown; slides shown from it so far.
    preparedSlide m_nextSlide;
    int m_preparedShown = 0;

public slots:
    void slot_ppt_image_pre();
    void slot_ppt_image_next();
    void slot_ppt_free_hand();
    void slot_ppt_erase_edit();
    void slot_ppt_save_edit();
    void slot_ppt_open_edit_dir();
    void slot_ppt_line_width();
    void slot_ppt_line_color();
    void slot_ppt_close();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSlide(int index);
    // Starts preparing the slide after the current one at the viewer's size.
    void prepareNextSlide();
    // Paints the segment from the last to the current point into the canvas and repaints only around it.
    void drawSegment();
    void setColorIcon();

    // True between a press and its release in drawing mode: only then do moves draw.
    bool m_stroking = false;
};
