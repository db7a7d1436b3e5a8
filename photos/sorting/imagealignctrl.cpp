/*
 * Gives the widget keyboard focus by click or Tab; starting a run clears first, then records the
 * folder.
 */
#include "photos/sorting/imagealignctrl.h"

imageAlignCtrl::imageAlignCtrl(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void imageAlignCtrl::loadAlign()
{
}

void imageAlignCtrl::clearAlign()
{
}

void imageAlignCtrl::startAlign(const QString &imageAlignDir)
{
    clearAlign();
    m_alignedDir = imageAlignDir;
}
