// The title bar: title picture, user button, settings, about, minimise and exit.
#pragma once

#include "shell/widgets/basewidget.h"

// Declares the bar, whose title and buttons are public child widgets made in the constructor, with
// the slots that answer clicks.
class CUserPropertyDlg;
class QUrlLabel;
class myPushButton;

class topWidget : public baseWidget
{
    Q_OBJECT
public:
    explicit topWidget(QWidget *parent = nullptr);

    QUrlLabel *m_labelTitle = nullptr;
    myPushButton *m_btnUser = nullptr;
    myPushButton *m_btnSetting = nullptr;
    myPushButton *m_btnSysAbout = nullptr;
    myPushButton *m_btnmini = nullptr;
    myPushButton *m_btnexit = nullptr;
    // Null until the user button is first clicked while signed in.
    CUserPropertyDlg *m_userPropertyDlg = nullptr;

public slots:
    void slot_login_state();
    void slot_about_system();
    void slot_setting_option();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
