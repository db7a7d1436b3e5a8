/*
 * Both constructors end in the one taking a text, so the look is set in one place.
 */
#include "shell/widgets/mypushbutton.h"

myPushButton::myPushButton(QWidget *parent)
    : myPushButton(QString(), parent)
{
}

myPushButton::myPushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton{background:transparent;}"));
}
