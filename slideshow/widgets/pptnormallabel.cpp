#include "slideshow/widgets/pptnormallabel.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

pptNormalLabel::pptNormalLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Every paint covers the whole label (the slide or white): the page's scaled backgrounds beneath it are
    // never drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_waiting.setInterval(10);
    connect(&m_waiting, &QTimer::timeout, this, [this]() {
        if (!m_prepared.holds())
            m_waiting.stop();
        else if (m_prepared.ready(m_imagePath, size()))
            update();
    });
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
        const QSize size(w, h);
        if (m_prepared.ready(m_imagePath, size)) {
            QImage fitted = m_prepared.take(m_imagePath, size);
            m_waiting.stop();
            if (!fitted.isNull()) {
                if (!m_pixmap)
                    m_pixmap = new QPixmap;
                *m_pixmap = QPixmap::fromImage(std::move(fitted));
            }
        } else if (!m_prepared.preparing(m_imagePath, size)) {
            // Another slide or size: its decode starts, the old one is dropped.
            m_prepared.prepare(m_imagePath, size);
            if (m_prepared.holds())
                m_waiting.start();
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
