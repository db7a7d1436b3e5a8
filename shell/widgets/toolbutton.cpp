/*
 * A button gets its look in one of two ways. Two constructors write border-image rules into a
 * style sheet and leave both pixmap members null, which sends sizeHint() and paintEvent() to
 * QPushButton. The third stores two pixmaps, and paintEvent() draws one of them itself.
 * fittedPicture() keeps each stretched copy in QPixmapCache, so buttons of the same picture, size
 * and pixel ratio share it.
 */
#include "shell/widgets/toolbutton.h"

#include <QPainter>
#include <QPixmapCache>

toolButton::toolButton(const QString &image, const QString &toolTip, QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setFlat(true);
    // Both rules name the same picture; the second adds only a grey background, which shows
    // through where the picture is transparent.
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
    setFixedSize(size);
    setStyleSheet(QStringLiteral("QPushButton{") + QStringLiteral("border-image:url(") + normalImage
                  + QStringLiteral(");") + QStringLiteral("}")
                  + QStringLiteral("QPushButton::hover,QPushButton::pressed,QPushButton::checked{border-image:url(")
                  + hoverImage + QStringLiteral(");}"));
}

toolButton::toolButton(const QPixmap &normalPicture, const QPixmap &hoverPicture, const QString &toolTip, QSize size,
                       QWidget *parent)
    : QPushButton(parent), m_normalPicture(normalPicture), m_hoverPicture(hoverPicture)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setFlat(true);
    setFixedSize(size);
}

QPixmap toolButton::sharedPicture(const QString &image)
{
    // Our own key: QPixmap's file key would look at the file's time on every load.
    const QString key = QStringLiteral("toolButton:") + image;
    QPixmap picture;
    // The cache may drop entries when full; a miss simply loads the file again. A path that cannot
    // be loaded yields a null picture.
    if (!QPixmapCache::find(key, &picture)) {
        picture.load(image);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QSize toolButton::sizeHint() const
{
    if (m_normalPicture.isNull() && m_hoverPicture.isNull())
        return QPushButton::sizeHint();
    // setFixedSize() made the minimum and maximum equal, so this is the size given to the
    // constructor.
    return minimumSize();
}

void toolButton::paintEvent(QPaintEvent *event)
{
    if (m_normalPicture.isNull() && m_hoverPicture.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // As a border image: the picture stretched over the button, the hover one also while pressed or checked.
    const bool lit = underMouse() || isDown() || isChecked();
    QPainter painter(this);
    // If the chosen picture is null, fittedPicture() returns a null pixmap and nothing is drawn.
    painter.drawPixmap(0, 0, fittedPicture(lit ? m_hoverPicture : m_normalPicture, size(), devicePixelRatioF()));
}

QPixmap toolButton::fittedPicture(const QPixmap &picture, const QSize &size, qreal dpr)
{
    if (picture.isNull() || size.isEmpty())
        return QPixmap();
    const QString key = QStringLiteral("toolButton:%1:%2x%3@%4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    QPixmap fitted;
    if (QPixmapCache::find(key, &fitted))
        return fitted;
    // Stretched onto transparency, the premultiplied pixels are the ones a stretch onto the button would blend.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that drawing uses logical units: a 24x24 rectangle then
    // fills all 36x36 pixels at ratio 1.5.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, which would show through the picture's transparent
    // parts.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), picture);
    painter.end();
    fitted = QPixmap::fromImage(image);
    QPixmapCache::insert(key, fitted);
    return fitted;
}

// paintEvent() picks the picture from underMouse(), so the button must be repainted when the
// pointer enters or leaves.
void toolButton::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
    if (!m_hoverPicture.isNull())
        update();
}

void toolButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    if (!m_hoverPicture.isNull())
        update();
}
