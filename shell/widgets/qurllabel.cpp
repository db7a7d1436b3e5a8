/*
 * Shows a hand cursor and, on a left press, opens the home page address, read from the settings at
 * each press.
 */
#include "shell/widgets/qurllabel.h"

#include "shell/installsettings.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

QUrlLabel::QUrlLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void QUrlLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QDesktopServices::openUrl(QUrl(InstallSettings::instance().homePageUrl, QUrl::TolerantMode));
}
