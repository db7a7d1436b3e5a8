/*
 * Lays out the title label and a row of buttons, and opens a dialog for the user, settings and
 * about buttons. The user button's action depends on the shared sign-in state: the property window
 * for a signed-in user, the sign-in dialog otherwise. The title picture is set in resizeEvent(),
 * not in the constructor, because the label's width follows the bar's.
 */
#include "shell/widgets/topwidget.h"

#include "account/widgets/cuserlogindlg.h"
#include "account/widgets/cuserpropertydlg.h"
#include "shell/widgets/aboutsysdlg.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/qurllabel.h"
#include "shell/widgets/settingoptiondlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

namespace {

// Its pictures come with its object name from the style sheet.
myPushButton *makePictureButton(QWidget *parent, const char *name, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    return button;
}

} // namespace

topWidget::topWidget(QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("topWidget"));
    setFixedHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_labelTitle = new QUrlLabel(this);

    m_btnUser = new myPushButton(this);
    // Only the height is given, so the picture keeps its proportions.
    const QPixmap userIcon = QPixmap(QStringLiteral(":/image/topwidget/top_user2.png"))
                                 .scaledToHeight(24, Qt::SmoothTransformation);
    m_btnUser->setIcon(QIcon(userIcon));
    m_btnUser->setIconSize(QSize(24, 24));
    // Its own sheet: the width below is measured at once in the font the sheet gives it.
    m_btnUser->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:black;font-family:微软雅黑;"
                                            "font-size:15px;}QPushButton::hover{font-size:17px;}"));
    m_btnUser->setText(QStringLiteral("登录"));
    // Half the text width is added, then 24 pixels, the icon's size: a 60 pixel text gives 90 + 24
    // = 114. The hover font is 17/15, about 1.13 times, as large, so the grown text still fits.
    // The width is fixed here and does not follow a later change of text.
    const int w = QFontMetrics(m_btnUser->font()).boundingRect(m_btnUser->text()).width();
    m_btnUser->setFixedSize(3 * w / 2 + 24, 24);

    m_btnSetting = makePictureButton(this, "m_btnSetting", QStringLiteral("设置"));
    m_btnSysAbout = makePictureButton(this, "m_btnSysAbout", QStringLiteral("关于"));
    m_btnmini = makePictureButton(this, "m_btnmini", QStringLiteral("最小化"));
    m_btnexit = makePictureButton(this, "m_btnexit", QStringLiteral("关闭"));

    connect(m_btnUser, &QPushButton::clicked, this, &topWidget::slot_login_state);
    connect(m_btnSetting, &QPushButton::clicked, this, &topWidget::slot_setting_option);
    connect(m_btnSysAbout, &QPushButton::clicked, this, &topWidget::slot_about_system);

    auto *buttons = new QHBoxLayout;
    buttons->addSpacing(6);
    buttons->addWidget(m_btnUser);
    buttons->addWidget(m_btnSetting);
    buttons->addWidget(m_btnSysAbout);
    buttons->addWidget(m_btnmini);
    buttons->addWidget(m_btnexit);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);

    // Passing this installs the layout on the bar. addLayout() hands the button row to it, so both
    // are freed with the bar.
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_labelTitle, 0, Qt::AlignLeft);
    row->addLayout(buttons);
    row->setSpacing(0);
}

// State 3 is the value treated as signed in. Without an application object the sign-in dialog
// opens.
void topWidget::slot_login_state()
{
    if (g_app && g_app->m_userInfo.loginState == 3) {
        // Created on first use as a child of the bar and then reused; it is shown without
        // blocking, so it may already be open at the next click, and raise() then brings it to the
        // front.
        if (!m_userPropertyDlg)
            m_userPropertyDlg = new CUserPropertyDlg(this);
        m_userPropertyDlg->show();
        m_userPropertyDlg->raise();
        return;
    }
    CUserLoginDlg dlg(this);
    dlg.exec();
}

void topWidget::slot_about_system()
{
    // With no parent the dialog inherits no style sheet from the bar. It lives on the stack and is
    // gone once exec() has returned.
    AboutSysDlg dlg(nullptr);
    dlg.exec();
}

void topWidget::slot_setting_option()
{
    SettingOptionDlg dlg(nullptr);
    dlg.exec();
}

void topWidget::resizeEvent(QResizeEvent *event)
{
    baseWidget::resizeEvent(event);
    // A quarter of the bar: 1200 pixels give 300. This comes before the picture is set, so the
    // label already has its new width by then.
    m_labelTitle->setFixedWidth(width() / 4);
    if (g_app)
        g_app->setLabelPixmap(m_labelTitle, ":/image/topwidget/login_title.png", Qt::AlignLeft | Qt::AlignVCenter);
}
