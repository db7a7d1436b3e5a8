// One preview of the custom template chooser: empty boxes in the template's cell proportions above a radio
// button with the template's name.
#pragma once

#include "shell/widgets/basewidget.h"

class QRadioButton;

class ImageAlignMould : public baseWidget
{
    Q_OBJECT
public:
    ImageAlignMould(QWidget *parent, const QString &title);

    QRadioButton *m_radio = nullptr;
};
