// Caption label of the patient information page: grey 16 px text, right-aligned.
#pragma once

#include <QLabel>

class infoLabelRight : public QLabel
{
    Q_OBJECT
public:
    infoLabelRight(const QString &text, QWidget *parent);
};
