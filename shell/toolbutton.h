// Picture button drawn from one image (grey backing when hovered, pressed or checked) or from a normal and a
// hover image.
#pragma once

#include <QPushButton>
#include <QSize>

class toolButton : public QPushButton
{
    Q_OBJECT
public:
    // One picture; image is a resource path, inserted into the style sheet unchanged.
    toolButton(const QString &image, const QString &toolTip, QWidget *parent);
    // Normal and hover pictures; the hover picture also shows while pressed or checked.
    toolButton(const QString &normalImage, const QString &hoverImage, const QString &toolTip, QSize size,
               bool checkable, QWidget *parent);
};
