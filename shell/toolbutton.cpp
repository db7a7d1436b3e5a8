/*
 * Both constructors draw the button entirely through a style sheet: border-image stretches the
 * picture over the button, and a second rule covers the hovered, pressed and checked states. The
 * image paths go into url() unquoted.
 */
#include "shell/toolbutton.h"

toolButton::toolButton(const QString &image, const QString &toolTip, QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setFlat(true);
    // The second rule keeps the same picture and adds a grey background, which shows through the
    // picture's transparent parts.
    setStyleSheet(QStringLiteral("QAbstractButton{") + QStringLiteral("border-image:url(") + image
                  + QStringLiteral(");") + QStringLiteral("}")
                  + QStringLiteral("QAbstractButton:hover,QAbstractButton:pressed,QAbstractButton:checked"
                                   "{border-image:url(")
                  + image + QStringLiteral(");background-color:rgb(200,200,200);}"));
}

toolButton::toolButton(const QString &normalImage, const QString &hoverImage, const QString &toolTip, QSize size,
                       bool checkable, QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setFlat(true);
    setCheckable(checkable);
    // The size is fixed, so a layout cannot stretch the pictures; the one-image constructor leaves
    // sizing to its caller.
    setFixedSize(size);
    setStyleSheet(QStringLiteral("QPushButton{") + QStringLiteral("border-image:url(") + normalImage
                  + QStringLiteral(");") + QStringLiteral("}")
                  + QStringLiteral("QPushButton::hover,QPushButton::pressed,QPushButton::checked{border-image:url(")
                  + hoverImage + QStringLiteral(");}"));
}
