/*
 * Builds one row of the group list from a group's time name: a year label, a checkable date button
 * and a small button at the end. The constructor does all the work and keeps the widgets in public
 * fields; the group is just referred to, so it has to live as long as m_group is used. A null
 * group gives blank texts and takes the add-button branch.
 */
#include "photos/sorting/widgets/imagealignctrllistitem.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "shell/widgets/mypushbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

namespace {

myPushButton *rowButton(QWidget *parent)
{
    auto *button = new myPushButton(parent);
    button->setFixedSize(16, 16);
    // Starts disabled with a transparent background, so it holds its 16 by 16 place without
    // reacting to clicks.
    button->setEnabled(false);
    button->setToolTip(QString());
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;}"));
    return button;
}

} // namespace

imageAlignCtrlListItem::imageAlignCtrlListItem(align_group_info *group, bool showYear, QListWidget *list)
    : baseWidget(list)
    , m_group(group)
{
    setObjectName(QStringLiteral("imageAlignCtrlListItem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);

    const QString timeName = group ? group->time_name : QString();
    // The name is split around its fifth character: 2024-03-05 gives 2024 here and 03-05 on the
    // date button.
    m_labelYear = new QLabel(showYear ? timeName.left(4) : QString(), this);
    m_labelYear->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelYear->setObjectName(QStringLiteral("m_labelYear"));
    layout->addWidget(m_labelYear);

    m_btnDate = new myPushButton(timeName.mid(5), this);
    m_btnDate->setCheckable(true);
    m_btnDate->setToolTip(group ? mouldTypeName(*group, group->mould_type) : QString());
    m_btnDate->setObjectName(QStringLiteral("m_btnDate"));
    layout->addWidget(m_btnDate);

    // Exactly one of m_btnDelete and m_btnAdd is created; the other stays null, so test the
    // pointer before use.
    if (group && !group->time_suffix.isEmpty()) {
        auto *suffix = new QLabel(QStringLiteral("+") + group->time_suffix, this);
        suffix->setObjectName(QStringLiteral("m_labelSuffix"));
        suffix->setFixedSize(32, 16);
        layout->addWidget(suffix);
        m_btnDelete = rowButton(this);
        layout->addWidget(m_btnDelete);
    } else {
        m_btnAdd = rowButton(this);
        layout->addWidget(m_btnAdd);
        auto *empty = new QLabel(this);
        empty->setObjectName(QStringLiteral("m_labelSuffix"));
        empty->setFixedSize(16, 16);
        layout->addWidget(empty);
    }
}
