// The slide show controller: the slide list of the current patient in normal and grid views.
#pragma once

#include <QWidget>

class QPushButton;

class imagePPTCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit imagePPTCtrl(QWidget *parent = nullptr);

    // The "普通模式" button; its click shows the slides in the normal view.
    QPushButton *normalModeButton() const { return m_btnNormal; }
    // Clears the normal view, the grid view and the slide list.
    void clearPPT();

public slots:
    void slot_ppt_normal();

private:
    QPushButton *m_btnNormal = nullptr;
};
