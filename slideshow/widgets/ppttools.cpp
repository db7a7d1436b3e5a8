/*
 * Builds a row of three mutually exclusive pen widths and a colour button, all children of the
 * strip and 32 pixels high. Nothing here reacts to a click: a user of the strip reads the checked
 * radio and connects to the button through the public pointers.
 */
#include "slideshow/widgets/ppttools.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>

pptTools::pptTools(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    auto makeRadio = [this, group](const QString &text, int width, int id) {
        auto *radio = new QRadioButton(text, this);
        // The width travels with its button as a dynamic property, apart from the group id: the
        // ids 0, 1 and 2 stand for the widths 1, 3 and 5.
        radio->setProperty("linewidth", width);
        radio->setFixedHeight(32);
        radio->setCursor(Qt::PointingHandCursor);
        group->addButton(radio, id);
        return radio;
    };
    m_radioThin = makeRadio(QStringLiteral("细"), 1, 0);
    m_radioMedium = makeRadio(QStringLiteral("中"), 3, 1);
    m_radioThick = makeRadio(QStringLiteral("粗"), 5, 2);
    m_radioMedium->setChecked(true);

    m_btnColor = new QPushButton(this);
    m_btnColor->setFixedSize(32, 32);
    m_btnColor->setCursor(Qt::PointingHandCursor);
    m_btnColor->setObjectName(QStringLiteral("m_btnColor"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_radioThin);
    layout->addWidget(m_radioMedium);
    layout->addWidget(m_radioThick);
    layout->addWidget(m_btnColor);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}
