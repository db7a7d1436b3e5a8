// One row of the sorting controller's group list: year, date button and the add or delete button.
#pragma once

#include "shell/widgets/basewidget.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class myPushButton;
struct align_group_info;

class imageAlignCtrlListItem : public baseWidget
{
    Q_OBJECT
public:
    imageAlignCtrlListItem(align_group_info *group, bool showYear, QListWidget *list);

    QListWidgetItem *m_listItem = nullptr;
    QLabel *m_labelYear = nullptr;
    myPushButton *m_btnDate = nullptr;
    myPushButton *m_btnAdd = nullptr;       // time-point rows only
    myPushButton *m_btnDelete = nullptr;    // custom-group rows only
    align_group_info *m_group = nullptr;    // not owned
};
