/*
 * Builds a right-aligned text label, without QLabel's default vertical centring.
 */
#include "patients/widgets/infolabelright.h"

infoLabelRight::infoLabelRight(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setText(text);
    setAlignment(Qt::AlignRight);
}
