// Flat push button with a transparent background and a pointing-hand cursor.
#pragma once

#include <QPushButton>

class myPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit myPushButton(QWidget *parent = nullptr);
    explicit myPushButton(const QString &text, QWidget *parent = nullptr);
};
