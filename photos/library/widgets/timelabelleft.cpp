/*
 * Builds a caption row 40 pixels high: the text, then the add and delete buttons, packed to the
 * left. It connects no clicks itself; the buttons and m_owner are public members for other code to
 * use.
 */
#include "photos/library/widgets/timelabelleft.h"

#include "photos/library/widgets/imagethumbwidget.h"
#include "shell/widgets/mypushbutton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

// m_owner is null when parent is null or no imageThumbWidget.
timeLabelLeft::timeLabelLeft(const QString &text, QWidget *parent)
    : baseWidget(parent), m_owner(qobject_cast<imageThumbWidget *>(parent))
{
    setFixedHeight(40);
    setObjectName(QStringLiteral("timeLabelLeft"));
    // The fixed height above still wins, so this policy only lets the row grow in width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *label = new QLabel(text, this);
    label->setFixedHeight(40);
    label->setObjectName(QStringLiteral("m_labelTime"));

    m_btnAdd = new myPushButton(this);
    m_btnAdd->setToolTip(QCoreApplication::translate("timeLabelLeft", "添加一张或多张图片"));
    m_btnAdd->setFixedSize(24, 24);
    m_btnAdd->setObjectName(QStringLiteral("m_btnAdd"));

    m_btnDelete = new myPushButton(this);
    m_btnDelete->setToolTip(QCoreApplication::translate("timeLabelLeft", "删除该时间点全部图片"));
    m_btnDelete->setFixedSize(24, 24);
    m_btnDelete->setObjectName(QStringLiteral("m_btnDelete"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_btnAdd);
    layout->addWidget(m_btnDelete);
    // The stretch takes the spare width, which keeps the buttons next to the text.
    layout->addStretch();
    layout->setSpacing(10);
    layout->setContentsMargins(20, 0, 0, 0);
}
