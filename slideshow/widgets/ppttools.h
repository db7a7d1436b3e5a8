// The pen strip of the full-screen viewer: three pen widths and the colour button.
#pragma once

#include <QWidget>

class QPushButton;
class QRadioButton;

class pptTools : public QWidget
{
    Q_OBJECT
public:
    explicit pptTools(QWidget *parent = nullptr);

    QRadioButton *m_radioThin = nullptr;
    QRadioButton *m_radioMedium = nullptr;
    QRadioButton *m_radioThick = nullptr;
    QPushButton *m_btnColor = nullptr;
};
