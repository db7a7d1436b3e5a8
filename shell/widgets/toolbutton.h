// Picture button drawn from one image (grey backing when hovered, pressed or checked) or from a normal and a
// hover image.
#pragma once

#include <QPixmap>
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
    // Normal and hover pictures already loaded, drawn over the whole button without a style sheet: many
    // buttons share the pictures and cost no polish of their own.
    toolButton(const QPixmap &normalPicture, const QPixmap &hoverPicture, const QString &toolTip, QSize size,
               QWidget *parent);

    // The picture of a resource path, loaded once and then shared through the pixmap cache.
    static QPixmap sharedPicture(const QString &image);

    // A picture button's fixed size; QPushButton's would lay out a text the button never shows.
    QSize sizeHint() const override;

    // picture stretched over size at the device pixel ratio dpr, exactly as a smooth stretch in paintEvent
    // would draw it; made once for every button of that picture and size.
    static QPixmap fittedPicture(const QPixmap &picture, const QSize &size, qreal dpr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPixmap m_normalPicture;
    QPixmap m_hoverPicture;
};
