/*
 * Creates the save-all button hidden, with its click connected to the slot, and keeps the
 * brightness and contrast last passed in as plain numbers.
 */
#include "photos/sorting/imagealigntools.h"

#include <QPushButton>
#include <QVBoxLayout>

imageALignTools::imageALignTools(QWidget *parent)
    : QWidget(parent)
{
    m_btnAlignSaveAll = new QPushButton(this);
    m_btnAlignSaveAll->hide();
    connect(m_btnAlignSaveAll, &QPushButton::clicked, this, &imageALignTools::slot_btnAlignSaveAll);
}

void imageALignTools::slot_btnAlignSaveAll()
{
}

void imageALignTools::setSliderValues(int brightness, int contrast)
{
    m_sliderBrightness = brightness;
    m_sliderContrast = contrast;
}
