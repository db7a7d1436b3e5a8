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

public slots:
    void slot_btnAlignSaveAll();
};
