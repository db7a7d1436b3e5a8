// The sorting tool panel with its save-all button.
#pragma once

#include <QWidget>

class QPushButton;

class imageALignTools : public QWidget
{
    Q_OBJECT
public:
    explicit imageALignTools(QWidget *parent = nullptr);

    QPushButton *m_btnAlignSaveAll = nullptr;
    QPushButton *m_btnText = nullptr;   // text tool; while checked, clicks do not select cells
    QPushButton *m_btnDrag = nullptr;   // drag tool; likewise

    // Shows a cell's brightness and contrast (percent) on the sliders.
    void setSliderValues(int brightness, int contrast);
    int m_sliderBrightness = 0;
    int m_sliderContrast = 100;

public slots:
    void slot_btnAlignSaveAll();
};
