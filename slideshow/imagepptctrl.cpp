/*
 * Lays the mode button at the left of a single row, the stretch taking the rest, and wires its
 * click to slot_ppt_normal.
 */
#include "slideshow/imagepptctrl.h"

#include <QHBoxLayout>
#include <QPushButton>

imagePPTCtrl::imagePPTCtrl(QWidget *parent)
    : QWidget(parent)
{
    m_btnNormal = new QPushButton(QStringLiteral("普通模式"), this);
    connect(m_btnNormal, &QPushButton::clicked, this, &imagePPTCtrl::slot_ppt_normal);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_btnNormal);
    layout->addStretch();
}

void imagePPTCtrl::clearPPT()
{
}

void imagePPTCtrl::slot_ppt_normal()
{
}
