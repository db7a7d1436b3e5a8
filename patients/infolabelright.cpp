/*
 * A right-aligned label with a fixed font and colour, whose transparent background lets the parent
 * show through.
 */
#include "patients/infolabelright.h"

infoLabelRight::infoLabelRight(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("QLabel{font:55 16px;font-family:微软雅黑;color:#707271;"
                                 "border:0px solid #AAAAAAAA;background:transparent;}"));
    setText(text);
    setAlignment(Qt::AlignRight);
}
