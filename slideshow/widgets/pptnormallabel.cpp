#include "slideshow/widgets/pptnormallabel.h"

#include "slideshow/slideimage.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

pptNormalLabel::pptNormalLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

pptNormalLabel::~pptNormalLabel()
{
    delete m_pixmap;
}

void pptNormalLabel::refresh(bool dropCache)
{
    if (dropCache && m_pixmap) {
        delete m_pixmap;
        m_pixmap = nullptr;
    }
    update();
}

void pptNormalLabel::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    if (!m_imagePath.isEmpty() && (!m_pixmap || (!m_pixmap->isNull() && m_pixmap->width() != w))) {
        QImage fitted = loadFittedSlideImage(m_imagePath, w, h, 1);
        if (!fitted.isNull()) {
            if (!m_pixmap)
                m_pixmap = new QPixmap;
            *m_pixmap = QPixmap::fromImage(std::move(fitted));
        }
    }
    QPainter painter(this);
    if (m_pixmap && !m_pixmap->isNull())
        painter.drawPixmap(QRect(0, 0, w, h), *m_pixmap);
    else
        painter.fillRect(rect(), Qt::white);    // no slide: a white page, as a slide's margins are
}

void pptNormalLabel::resizeEvent(QResizeEvent *)
{
}
