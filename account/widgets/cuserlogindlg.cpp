/*
 * Signs a user in and prepares the application for that account. The constructor notes the
 * previous user, signs the application out and fills the form from the user folders and saved
 * settings; each later change of the name reloads g_app->m_settings. The login button repeats
 * cHttpOps::login until it succeeds, fails or the SMS prompt is cancelled, and finishSignIn then
 * creates the folders, saves the settings and refreshes the main window before the dialog is
 * accepted. These steps share g_app->m_settings: finishSignIn takes the patients folder from
 * whatever was loaded last.
 */
#include "account/widgets/cuserlogindlg.h"

#include "account/widgets/cuserpasswordgetdlg.h"
#include "account/widgets/cuserregistedlg.h"
#include "account/widgets/requestinflight.h"
#include "account/widgets/userlogininputline.h"
#include "shell/installsettings.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/namerules.h"
#include "shell/widgets/qurllabel.h"
#include "shell/widgets/uiprompter.h"

#include <QBitmap>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kLoginButtonStyle = QStringLiteral(
    "QPushButton{border-image:url(:/image/otherWidget/user_login_btn1.png);font-size:20px;font-family:微软雅黑;"
    "color:black;}QPushButton::hover{border-image:url(:/image/otherWidget/user_login_btn2.png);color:white;}"
    "QPushhButton::pressed{border-image:url(:/image/otherWidget/user_login_btn2.png);color:white;}");
const QString kLinkButtonStyle = QStringLiteral(
    "QPushButton{background:transparent;font-size:20px;font-family:微软雅黑;color:black;}"
    "QPushButton::hover{color:blue;}QPushhButton::pressed{color:blue;}");

} // namespace

CUserLoginDlg::CUserLoginDlg(QWidget *parent)
    : CMyQDialog(parent)
{
    setFixedSize(400, 550);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("CUserLoginDlg"));

    // Pixels painted in color1 stay visible and cleared ones are cut off, which rounds the corners
    // with a radius of 20. The mask needs the final size, and the inner block ends the painter
    // before setMask uses the bitmap.
    QBitmap mask(size());
    mask.clear();
    {
        QPainter painter(&mask);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        painter.drawRoundedRect(mask.rect(), 20, 20);
    }
    setMask(mask);

    // Must be read before setLoginState(2, ...) signs the account out. finishSignIn compares it
    // with the new name to decide whether the patient pages have to be reset.
    m_previousUser = g_app->m_userInfo.user_name;
    initControls();
    collectSubDirNames(g_app->userRootDir(), m_userNames);
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());

    // fillLoginForm loads the chosen user's settings itself, so the combo stays silent while items
    // are added and one is selected.
    QComboBox *combo = m_lineUserName->comboBox();
    combo->blockSignals(true);
    fillLoginForm();
    combo->blockSignals(false);
}

CUserLoginDlg::~CUserLoginDlg()
{
    // Runs however the dialog ended. After a completed sign-in finishSignIn has already made the
    // same call.
    g_app->startKeepAlive();
}

void CUserLoginDlg::initControls()
{
    m_labelTitle = new QUrlLabel(this);
    m_labelTitle->setObjectName(QStringLiteral("m_labelLoginTitle"));

    m_lineUserName = new UserLoginInputLine(QStringLiteral("image/otherWidget/user_login_account.png"), 0, this);
    // QComboBox::lineEdit() is null unless the combo is editable, so the user name line has to
    // hold an editable one.
    QComboBox *combo = m_lineUserName->comboBox();
    combo->lineEdit()->setPlaceholderText(userNamePlaceholder());

    m_linePassword = new UserLoginInputLine(QStringLiteral("image/otherWidget/user_login_pwd.png"), 1, this);
    QLineEdit *password = m_linePassword->lineEdit();
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("Please input password"));

    m_checkRemember = new QCheckBox(tr("Remember password"), this);
    m_checkRemember->setObjectName(QStringLiteral("m_checkRemember"));

    m_btnLoginOK = new myPushButton(tr("Login"), this);
    m_btnLoginOK->setStyleSheet(kLoginButtonStyle);
    m_btnLoginOK->setFixedHeight(40);
    m_btnLoginExit = new myPushButton(tr("Exit"), this);
    m_btnLoginExit->setStyleSheet(kLoginButtonStyle);
    m_btnLoginExit->setFixedHeight(40);
    m_staticForgetPwd = new myPushButton(tr("Forgot password?"), this);
    m_staticForgetPwd->setStyleSheet(kLinkButtonStyle);
    m_staticRegisteUser = new myPushButton(tr("Register"), this);
    m_staticRegisteUser->setStyleSheet(kLinkButtonStyle);

    // No setupUi runs here to bind slots by their names, so each button is connected explicitly.
    connect(m_btnLoginOK, &QAbstractButton::clicked, this, &CUserLoginDlg::on_m_btnLoginOK_clicked);
    connect(m_btnLoginExit, &QAbstractButton::clicked, this, &CUserLoginDlg::on_m_btnLoginExit_clicked);
    connect(m_staticForgetPwd, &QAbstractButton::clicked, this, &CUserLoginDlg::on_m_staticForgetPwd_clicked);
    connect(m_staticRegisteUser, &QAbstractButton::clicked, this, &CUserLoginDlg::on_m_staticRegisteUser_clicked);

    auto *grid = new QGridLayout;
    grid->setSpacing(20);
    grid->addWidget(m_btnLoginOK, 0, 0);
    grid->addWidget(m_btnLoginExit, 0, 1);
    grid->addWidget(m_staticForgetPwd, 1, 0);
    grid->addWidget(m_staticRegisteUser, 1, 1);

    auto *title = new QHBoxLayout;
    title->addStretch();
    title->addWidget(m_labelTitle);
    title->addStretch();

    auto *inputs = new QVBoxLayout;
    inputs->setSpacing(20);
    inputs->addStretch();
    inputs->addWidget(m_lineUserName);
    inputs->addWidget(m_linePassword);
    inputs->addWidget(m_checkRemember);
    inputs->addLayout(grid);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 0, 40, 0);
    outer->setSpacing(0);
    outer->addStretch();
    outer->addLayout(title);
    outer->addStretch();
    outer->addLayout(inputs);
    outer->addStretch();
}

void CUserLoginDlg::fillLoginForm()
{
    QComboBox *combo = m_lineUserName->comboBox();
    // Only folder names made of digits are offered, each once: "12345" is, "backup" is not. A last
    // user with another kind of name is therefore not found below and not preselected.
    for (const QString &name : m_userNames) {
        if (isAllDigits(name) && !name.isEmpty() && combo->findText(name) < 0)
            combo->addItem(name);
    }
    const QString last = g_app->m_settings.usrName;
    const int index = last.isEmpty() ? -1 : combo->findText(last);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        combo->setCurrentText(last);
        g_app->loadSettingsFile(g_app->userConfigFile(last), false);
    } else {
        combo->lineEdit()->setPlaceholderText(userNamePlaceholder());
        combo->setFocus();
        if (combo->count() > 0)
            combo->setCurrentIndex(0);
    }
    // Connected after the selection above, so on the first call the slot does not run for it.
    // UniqueConnection keeps a repeated call of this public method from connecting the slot twice.
    connect(combo, &QComboBox::currentTextChanged, this, &CUserLoginDlg::on_InputUserName_Changed,
            Qt::UniqueConnection);
    if (g_app->m_settings.remember == 1) {
        m_checkRemember->setChecked(true);
        m_linePassword->lineEdit()->setText(QString::fromUtf8(g_app->m_settings.usePwd));
    } else {
        m_checkRemember->setChecked(false);
    }
}

QString CUserLoginDlg::userNamePlaceholder() const
{
    return tr("Please input mobile phone number");
}

// Runs on each change of the text, also for half-typed names: typing 123 without completion looks
// up the settings of 1, 12 and 123. The settings have to be loaded before remember is read. With
// nothing remembered, the password field keeps its text.
void CUserLoginDlg::on_InputUserName_Changed(const QString &text)
{
    const QString name = text.trimmed();
    if (isSafeUserName(name)) {
        g_app->loadSettingsFile(g_app->userConfigFile(name), false);
    } else {
        // Not a folder name: nothing on disk belongs to it.
        g_app->loadSettingsFile(QString(), false);
    }
    if (g_app->m_settings.remember == 1) {
        m_checkRemember->setChecked(true);
        m_linePassword->lineEdit()->setText(QString::fromUtf8(g_app->m_settings.usePwd));
    } else {
        m_checkRemember->setChecked(false);
    }
}

void CUserLoginDlg::on_m_btnLoginOK_clicked()
{
    const QString userName = m_lineUserName->comboBox()->currentText().trimmed();
    const QString password = m_linePassword->lineEdit()->text();
    if (userName.isEmpty() || userName == userNamePlaceholder()) {
        g_app->showLangMessageStd("用户名不能为空!", "User name can't be empty");
        return;
    }
    // The name becomes a folder name in finishSignIn, so it is checked before anything is sent.
    if (!isSafeUserName(userName)) {
        g_app->showLangMessageStd("用户名含有无效字符!", "User name contains invalid characters!");
        return;
    }
    if (password.isEmpty()) {
        g_app->showLangMessageStd("密码不能为空!", "Password can't be empty");
        return;
    }

    // A second click while the request waits would start a nested sign-in.
    const RequestInFlight request(m_requestRunning, m_btnLoginOK);
    if (request.alreadyRunning())
        return;
    cHttpOps &http = g_app->m_httpOps;
    http.setServerHost(InstallSettings::instance().serverHost);
    QString errorText;
    int smsCode = 0;
    // The first pass sends no SMS code. For example, login returns 1, the user enters 4821, and
    // the second pass sends 4821 with the same name and password; a result of 0 then leaves the
    // loop. Another 1 asks again, and any other value shows errorText and leaves the dialog open.
    for (;;) {
        // Override cursors stack, so each needs one restore. A pass that does not succeed restores
        // it before the prompt or message appears; the successful pass breaks out first and is
        // restored after the loop.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const int ret = http.login(userName, password, smsCode, errorText);
        if (ret == 0)
            break;
        QGuiApplication::restoreOverrideCursor();
        if (ret == 1) {
            int code = 0;
            if (!UiPrompter::instance()->integerInput(nullptr, QStringLiteral("验证码"),
                                                      QStringLiteral("请输入收到的手机验证码"), 0, 0, 9999, 1, code))
                return;
            smsCode = code;
            continue;
        }
        g_app->showMessage(errorText);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    if (finishSignIn(userName, password))
        accept();
}

// Returns false, after a message, when a folder cannot be created, and the dialog then stays open.
// Both folders are secured before the settings are changed or written.
bool CUserLoginDlg::finishSignIn(const QString &userName, const QString &password)
{
    const QString loginDir = joinPath(g_app->userRootDir(), userName);
    if (!makePath(loginDir)) {
        g_app->showLangMessageArg(QStringLiteral("用户登录目录 '%1' 创建失败!"),
                                  QStringLiteral("Failed to create user login folder '%1'!"), loginDir);
        return false;
    }
    // The folder saved for the account is kept while it still exists. If it is unset or gone, for
    // example on a removed drive, a folder named after the user under localPatientsDir() takes its
    // place.
    QString patients = g_app->m_settings.PatientsDir;
    if (patients.isEmpty() || !QFileInfo(patients).isDir()) {
        patients = joinPath(g_app->localPatientsDir(), userName);
        if (!makePath(patients)) {
            g_app->showLangMessageArg(QStringLiteral("用户目录 '%1' 创建失败!"),
                                      QStringLiteral("Failed to create user folder '%1'!"), patients);
            return false;
        }
    }
    g_app->m_userInfo.user_name = userName;
    g_app->setPatientsDir(patients);
    // The settings must be complete before the loop below writes them. Without the remember box
    // the password is emptied, so an earlier remembered one does not stay in m_settings.
    g_app->m_settings.usrName = userName;
    g_app->m_settings.remember = m_checkRemember->isChecked() ? 1 : 0;
    g_app->m_settings.usePwd = g_app->m_settings.remember == 1 ? password.toUtf8() : QByteArray();
    // The account is signed in either way; a file that could not be written is named, so that the folder or
    // the remembered password not coming back at the next start is no surprise.
    for (const QString &file : {g_app->userConfigFile(userName), g_app->lastLoginIniFile()}) {
        // The second argument is false for the account's own file and true for the last-login
        // file. A failed write does not end the loop, so the other file is still attempted.
        if (!g_app->writeSettingsFile(file, file != g_app->userConfigFile(userName)))
            g_app->showLangMessageArg(QStringLiteral("用户配置文件 '%1' 保存失败!"),
                                      QStringLiteral("Failed to save user settings file '%1'!"), file);
    }
    g_app->startKeepAlive();
    // Without a main window there are no pages to refresh. Going from user 111 to 222 resets the
    // pages before the list is loaded; signing in as 111 again, or with no previous user, only
    // reloads the list.
    if (g_mainWindow) {
        // Another account: nothing the pages show of the previous user may stay or be saved later.
        if (!m_previousUser.isEmpty() && m_previousUser != userName)
            g_mainWindow->resetPatientPages();
        g_mainWindow->m_middleWidget.m_patientList->showAllPatients();
    }
    return true;
}

void CUserLoginDlg::on_m_btnLoginExit_clicked()
{
    // Ends the running event loops, the dialog's own exec() included, so the whole application
    // quits rather than just this dialog.
    QCoreApplication::exit(0);
}

void CUserLoginDlg::on_m_staticRegisteUser_clicked()
{
    CUserRegisteDlg dlg(nullptr);
    dlg.exec();
}

void CUserLoginDlg::on_m_staticForgetPwd_clicked()
{
    CUserPasswordGetDlg dlg(nullptr);
    dlg.exec();
}

// Replaces the background drawing of CMyQDialog with nothing, so the dialog adds no painting of
// its own behind its child widgets.
void CUserLoginDlg::paintEvent(QPaintEvent *)
{
}

// Centres the dialog on the primary screen: at 1920x1080 the centres are (959, 539) and (199,
// 274), so it moves to (760, 265). The 80 matches the two side margins of 40, giving the title
// 320x137. m_labelTitle must exist by now; it does, because Qt holds the resize event of a hidden
// widget back until it is shown.
void CUserLoginDlg::resizeEvent(QResizeEvent *event)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    m_labelTitle->setFixedSize(width() - 80, height() / 4);
    g_app->setLabelPixmap(m_labelTitle, ":/image/topwidget/login_title0.png", Qt::AlignCenter);
    CMyQDialog::resizeEvent(event);
}

void CUserLoginDlg::closeEvent(QCloseEvent *event)
{
    // Closing the window quits the application just as the Exit button does.
    QCoreApplication::exit(0);
    CMyQDialog::closeEvent(event);
}

QString CUserLoginDlg::userNameText() const
{
    return m_lineUserName->comboBox()->currentText();
}

// A changed name triggers on_InputUserName_Changed, which can overwrite the password and the
// remember box. Set the name first and those two afterwards.
void CUserLoginDlg::setUserNameText(const QString &name)
{
    m_lineUserName->comboBox()->setCurrentText(name);
}

QString CUserLoginDlg::passwordText() const
{
    return m_linePassword->lineEdit()->text();
}

void CUserLoginDlg::setPasswordText(const QString &password)
{
    m_linePassword->lineEdit()->setText(password);
}

bool CUserLoginDlg::rememberChecked() const
{
    return m_checkRemember->isChecked();
}

void CUserLoginDlg::setRememberChecked(bool on)
{
    m_checkRemember->setChecked(on);
}

QStringList CUserLoginDlg::offeredUserNames() const
{
    QStringList names;
    const QComboBox *combo = m_lineUserName->comboBox();
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}
