// Label that opens the product's home page (InstallSettings::homePageUrl) on a left press.
#pragma once

#include <QLabel>

class QUrlLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QUrlLabel(QWidget *parent = nullptr);

protected:
    // Left button: opens the home page with QDesktopServices::openUrl; other buttons do nothing. The event is
    // not handed to QLabel.
    void mousePressEvent(QMouseEvent *event) override;
};
