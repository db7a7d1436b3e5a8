// One input row of the sign-in dialog: an icon and either the user-name combo box or the password field.
#pragma once

#include "shell/widgets/basewidget.h"

class QComboBox;
class QLabel;
class QLineEdit;

class UserLoginInputLine : public baseWidget
{
    Q_OBJECT
public:
    // kind 0: editable combo box (user name); kind 1: password line edit.
    UserLoginInputLine(const QString &iconPath, int kind, QWidget *parent = nullptr);

    QComboBox *comboBox() const { return m_comboBox; }
    QLineEdit *lineEdit() const { return m_lineEdit; }

private:
    QLabel *m_labelIcon = nullptr;
    QComboBox *m_comboBox = nullptr;
    QLineEdit *m_lineEdit = nullptr;
};
