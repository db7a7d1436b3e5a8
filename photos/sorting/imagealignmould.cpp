/*
 * Puts one radio button with the caller's title inside the widget, which owns it as its parent.
 */
#include "photos/sorting/imagealignmould.h"

#include <QRadioButton>

ImageAlignMould::ImageAlignMould(QWidget *parent, const QString &title)
    : baseWidget(parent)
{
    m_radio = new QRadioButton(title, this);
    m_radio->setStyleSheet(QString::fromUtf8(
        "QRadioButton{font-size:14px;font-family:微软雅黑;color:#707271;border:0px solid #707271;}"));
}
