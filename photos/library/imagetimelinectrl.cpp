/*
 * Constructs the bar as a bare QWidget; a parent, when given, owns it and deletes it.
 */
#include "photos/library/imagetimelinectrl.h"

imageTimeLineCtrl::imageTimeLineCtrl(QWidget *parent)
    : QWidget(parent)
{
}

void imageTimeLineCtrl::loadImageLib()
{
}

void imageTimeLineCtrl::clearImageLib()
{
}

void imageTimeLineCtrl::selectPictureDir(const QString &)
{
}

void imageTimeLineCtrl::importPictureDir(const QString &, const QString &)
{
}
