#include "shell/widgets/toolbutton.h"

#include <QPainter>
#include <QPixmapCache>

toolButton::toolButton(const QString &image, const QString &toolTip, QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setFlat(true);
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
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), lit ? m_hoverPicture : m_normalPicture);
}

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
