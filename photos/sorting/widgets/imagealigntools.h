// The sorting tool panel: template page buttons, brightness and contrast, gray, text, lines, zoom, drag,
// rotation, flips, saving, the result folder and slide generation. A 200 ms timer enables the tools while a
// group page and a template page are shown.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QButtonGroup>

class QTimer;
class mySlider;
class myLabelSplite;
class myPushButton;
class toolButton;

class imageALignTools : public baseWidget
{
    Q_OBJECT
public:
    explicit imageALignTools(QWidget *parent = nullptr);
    ~imageALignTools() override;

    // Sets both sliders without letting them change any cell.
    void setSliderValues(int brightness, int contrast);
    // Clicks every checked toggle button, so it becomes unchecked and its slot runs.
    void resetToggleButtons();

    int m_toolsWidth = 100;
    toolButton *m_btnMode1 = nullptr;
    toolButton *m_btnMode2 = nullptr;
    toolButton *m_btnMode3 = nullptr;
    QButtonGroup m_modeGroup;
    mySlider *m_sliderBrightness = nullptr;
    mySlider *m_sliderContrast = nullptr;
    toolButton *m_btnBrightness = nullptr;
    toolButton *m_btnContrast = nullptr;
    toolButton *m_btnOrig = nullptr;
    toolButton *m_btnGray = nullptr;
    toolButton *m_btnFaceBkg = nullptr;
    toolButton *m_btnText = nullptr;        // while checked, clicks do not select cells
    toolButton *m_btnAxisLine = nullptr;
    toolButton *m_btnEyeLine = nullptr;
    toolButton *m_btnZoomIn = nullptr;
    toolButton *m_btnZoomOut = nullptr;
    toolButton *m_btnDrag = nullptr;        // likewise
    toolButton *m_btnRotateLeft = nullptr;
    toolButton *m_btnRotateRight = nullptr;
    toolButton *m_btnFlipHorizontal = nullptr;
    toolButton *m_btnFlipVertical = nullptr;
    toolButton *m_btnSaveAll = nullptr;
    toolButton *m_btnOpenResultDir = nullptr;
    toolButton *m_btnDeleteDir = nullptr;
    myPushButton *m_btnPPTStart = nullptr;
    QTimer *m_enableTimer = nullptr;

signals:
    // The slides shown so far no longer match the sorting: new slide images are about to be made.
    void slidesStale();

public slots:
    void slot_click_align_mode();
    void slot_check_row();
    void slot_picture_brightness(int value);
    void slot_picture_contrast(int value);
    void slot_picture_orig();
    void slot_picture_gray();
    void slot_picture_input_text();
    void slot_picture_eye_line();
    void slot_picture_axis_line();
    void slot_picture_zoom_in();
    void slot_picture_zoom_out();
    void slot_picture_drag();
    void slot_picture_rotate_left();
    void slot_picture_rotate_right();
    void slot_picture_flip_horizontal();
    void slot_picture_flip_vertical();
    void slot_btnAlignSaveSelect();
    void slot_btnAlignSaveAll();
    void slot_btnAlignOpenResultDir();
    void slot_btnPPTStart();
    void slot_btnAlignDeleteDir();
    // The timer's callback.
    void updateToolsEnabled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initForm();
    // The parts of initForm: the buttons and sliders, their connections, the layout.
    void makeTools();
    void connectTools();
    void layOutTools();
    // The selected photo cells of the shown group page.
    std::vector<myLabelSplite *> selectedCells() const;
    template <typename Fn> void forEachSelected(Fn fn);
    void toneChanged(int brightness, int contrast);
};
