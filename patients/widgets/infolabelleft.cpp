/*
 * Builds a left-aligned text label, without QLabel's default vertical centring.
 */
#include "patients/widgets/infolabelleft.h"

infoLabelLeft::infoLabelLeft(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setText(text);
    setAlignment(Qt::AlignLeft);
}
