// Value label of the patient information page: grey 16 px text, left-aligned.
#pragma once

#include <QLabel>

class infoLabelLeft : public QLabel
{
    Q_OBJECT
public:
    infoLabelLeft(const QString &text, QWidget *parent);
};
