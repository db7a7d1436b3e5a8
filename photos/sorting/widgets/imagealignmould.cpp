/*
 * Makes a preview's radio button; ImageALignMouldDlg::buildPreview adds the boxes and the layout.
 */
#include "photos/sorting/widgets/imagealignmould.h"

#include <QRadioButton>

ImageAlignMould::ImageAlignMould(QWidget *parent, const QString &title)
    : baseWidget(parent)
{
    m_radio = new QRadioButton(title, this);
}
