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
        radio->setProperty("linewidth", width);
        radio->setFixedHeight(32);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setStyleSheet(QStringLiteral("QRadioButton{font-size:15px;border:0px solid #AAAAAA;"
                                            "background-color:rgba(240,240,240,255);}"));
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
    m_btnColor->setStyleSheet(QStringLiteral("QPushButton{border:0px solid #AAAAAA;background-color:rgba(240,240,240,"
                                             "255);}QPushButton::hover{background-color:rgba(220,220,220,255);}"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_radioThin);
    layout->addWidget(m_radioMedium);
    layout->addWidget(m_radioThick);
    layout->addWidget(m_btnColor);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}
