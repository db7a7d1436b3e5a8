// Slider drawn from three pictures; its style sheet styles the vertical sub-controls only.
#pragma once

#include <QSlider>

class mySlider : public QSlider
{
    Q_OBJECT
public:
    mySlider(Qt::Orientation orientation, QWidget *parent);
};
