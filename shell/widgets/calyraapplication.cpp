/*
 * Keeps the program-wide state: signed-in account, timers, settings and folders. The constructor
 * publishes the object through g_app and the core hooks, and the destructor withdraws it. A
 * keep-alive tick that is refused, or that fails too often, leads through forceReLogin to a notice
 * and the sign-in dialog, put off while a job or dialog runs. At start-up loadStartupSettings
 * makes the configuration folders, reads the last-login file and picks the work root, in that
 * order, because the file lies in one of those folders and the patients folder is made below the
 * root.
 */
#include "shell/widgets/calyraapplication.h"

#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "photos/library/imageinfo.h"
#include "patients/cpatientrecord.h"
#include "patients/sqlcipherdriver.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/mainwindow.h"
#include "shell/namerules.h"
#include "shell/widgets/uiprompter.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

CalyraApplication *g_app = nullptr;

CalyraApplication::CalyraApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    g_app = this;
    setCoreMessages(this);
    setCoreServices(this);
    QFont font = QApplication::font();
    const int size = font.pointSize();
    // One point larger than the default, so 9 becomes 10. A font sized in pixels reports -1, and
    // passing -1 on lets Qt choose its default size.
    QFont appFont(QStringLiteral("YouYuan"), size > 0 ? size + 1 : -1);
    QApplication::setFont(appFont);
    loadStyleSheet();
    createTimers();
    // The main window pointer is still null here, so this fills the account fields only and
    // touches no button.
    setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
}

CalyraApplication::~CalyraApplication()
{
    deleteTimers();
    SqlCipherDriver::closeIdleConnections();
    // Withdrawn only if the hook still points here, so an object registered later by someone else
    // stays in place.
    if (coreMessages() == this)
        setCoreMessages(nullptr);
    if (coreServices() == this)
        setCoreServices(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

bool CalyraApplication::loadStyleSheet()
{
    QFile file(QStringLiteral(":/css/QWebViewStyle.css"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

// ---- timers and login state ----

void CalyraApplication::createTimers()
{
    // The null tests let this be called again without replacing a timer or connecting it twice.
    // The keep-alive timer is only created and waits for startKeepAlive, while the hand-off poll
    // starts at once.
    if (!m_keepAliveTimer) {
        m_keepAliveTimer = new QTimer(this);
        connect(m_keepAliveTimer, &QTimer::timeout, this, &CalyraApplication::onKeepAliveTimeout);
    }
    if (!m_instanceTimer) {
        m_instanceTimer = new QTimer(this);
        connect(m_instanceTimer, &QTimer::timeout, this, &CalyraApplication::pollHandOff);
        m_instanceTimer->start(800);
    }
}

void CalyraApplication::deleteTimers()
{
    stopKeepAlive();
    delete m_keepAliveTimer;
    // Null tells startKeepAlive and stopKeepAlive that there is no timer, and lets createTimers
    // build a new one.
    m_keepAliveTimer = nullptr;
    if (m_instanceTimer && m_instanceTimer->isActive())
        m_instanceTimer->stop();
    delete m_instanceTimer;
    m_instanceTimer = nullptr;
}

void CalyraApplication::startKeepAlive()
{
    // Starting an active QTimer would begin its interval again, so repeated calls could push the
    // next tick away for ever; a running timer is left alone.
    if (m_keepAliveTimer && !m_keepAliveTimer->isActive())
        m_keepAliveTimer->start(60000);
}

void CalyraApplication::stopKeepAlive()
{
    if (m_keepAliveTimer && m_keepAliveTimer->isActive())
        m_keepAliveTimer->stop();
}

void CalyraApplication::setLoginState(int state, const QString &userName, const QString &nickname, int gender,
                                      const QString &email, const QString &sessionId, const QString &clinic)
{
    m_userInfo.loginState = state;
    m_userInfo.user_name = userName;
    m_userInfo.nickname = nickname;
    m_userInfo.gender = gender;
    m_userInfo.email = email;
    m_userInfo.sessionid = sessionId;
    m_userInfo.clinic = clinic;
    // A new session: whatever re-sign-in was pending was about the one before.
    if (state == 3) {
        // The count identifies the session. A postponed re-sign-in keeps the value it started with
        // and gives up when this one has moved on.
        ++m_signIns;
        m_reLoginPending = false;
    }
    if (m_mainWindow) {
        if (state == 3)
            m_mainWindow->setLoginButtonText(userName);
        else
            m_mainWindow->setLoginButtonText(langText("登录", "LogIn"));
    }
}

void CalyraApplication::onKeepAliveTimeout()
{
    keepAliveTick();
}

bool CalyraApplication::isBusy() const
{
    // One of the three is enough. The last catches modal dialogs that neither hold the guard nor
    // go through UiPrompter.
    return busyGuard::isHeld() || UiPrompter::isShowing() || QApplication::activeModalWidget() != nullptr;
}

void CalyraApplication::beginBusy()
{
    busyGuard::hold();
}

void CalyraApplication::endBusy()
{
    busyGuard::release();
}

void CalyraApplication::keepAliveTick()
{
    // A tick never starts inside the wait of the previous one, nor while the sign-in is being asked for again.
    if (m_keepAliveRunning || m_reLoginPending)
        return;
    m_keepAliveRunning = true;
    QString errorText;
    const int ret = m_httpOps.keepAlive(errorText);
    m_keepAliveRunning = false;
    if (ret == 0) {
        m_keepAliveFailures = 0;
        return;
    }
    // No request was sent: another keep-alive of the client still waits for its reply.
    if (ret == cHttpOps::kKeepAliveInProgress)
        return;
    // A negative result is tolerated three times: the counter goes to 1, 2 and 3 silently, and at
    // 4 the user must sign in again. A success in between sets it back to 0. A positive result
    // asks at once, with the text from keepAlive.
    if (ret < 0) {
        m_keepAliveFailures += 1;
        if (m_keepAliveFailures <= 3)
            return;
        forceReLogin(langText("服务器已经断开连接，请重新登录!",
                              "You have been disconnected with server, please sign in again!"));
    } else {
        forceReLogin(errorText);
    }
}

bool CalyraApplication::claimReLogin()
{
    // Stopped before the pending test, so a timer that was started again meanwhile ends even when
    // the claim is refused.
    stopKeepAlive();
    if (m_reLoginPending)
        return false;
    m_reLoginPending = true;
    return true;
}

void CalyraApplication::forceReLogin(const QString &text)
{
    // The count goes by value, so a sign-in during the wait raises m_signIns but not the copy it
    // is compared with.
    if (claimReLogin())
        reLoginUnlessSignedInSince(text, m_signIns);
}

void CalyraApplication::forceReLoginLater(const QString &text)
{
    if (!claimReLogin())
        return;
    const quint64 signIns = m_signIns;
    // Text and count are captured by copy because the caller's string may be gone when the timer
    // fires. With this as context, the call is dropped if the application object is destroyed
    // first.
    QTimer::singleShot(0, this, [this, text, signIns] { reLoginUnlessSignedInSince(text, signIns); });
}

void CalyraApplication::reLoginUnlessSignedInSince(const QString &text, quint64 signIns)
{
    // The session this was about has been replaced by a new sign-in (which cleared the pending flag).
    if (m_signIns != signIns)
        return;
    // Inside a long job or an open modal dialog the sign-in would run under it: wait until it is over.
    if (isBusy()) {
        // Looks again every half second. The pending flag stays set all the while, so further
        // calls to forceReLogin are turned away by claimReLogin and no second notice queues up.
        QTimer::singleShot(500, this, [this, text, signIns] { reLoginUnlessSignedInSince(text, signIns); });
        return;
    }
    messageBox(1, text);
    if (m_mainWindow)
        m_mainWindow->execLoginDlg();
    // After a sign-in the flag may stand for the new session already.
    if (m_signIns == signIns)
        m_reLoginPending = false;
}

// ---- settings files and folders ----

bool CalyraApplication::writeSettingsFile(const QString &path, bool lastLoginOnly)
{
    std::vector<std::string> lines;
    lines.push_back("version:" + std::to_string(1));
    if (!lastLoginOnly)
        lines.push_back("PatientsDir:" + toStdString(patientsDir()));
    lines.push_back("usrName:" + toStdString(m_settings.usrName));
    // Without "remember" the usePwd line is still written, but from an empty password, so the one
    // in memory does not reach the file.
    const QByteArray pwd = m_settings.remember == 1 ? m_settings.usePwd : QByteArray();
    const QByteArray stored = encodeRememberedPasswordForLine(
        encryptRememberedPassword(pwd.constData(), pwd.size()));
    lines.push_back("usePwd:" + stored.toStdString());
    if (m_settings.remember == 1)
        lines.push_back("remember");
    return writeTextLines(path, lines);
}

// The result says whether a patients folder was taken over, not whether the file was read. With
// lastLoginOnly the PatientsDir line is skipped, so the result is false even though name and
// password were loaded.
bool CalyraApplication::loadSettingsFile(const QString &path, bool lastLoginOnly)
{
    // Emptied before the file is looked for, so that a missing or unreadable file does not leave
    // the previous account's values behind.
    m_settings.version.clear();
    m_settings.PatientsDir.clear();
    m_settings.usrName.clear();
    m_settings.usePwd.clear();
    m_settings.serverAddr.clear();
    m_settings.remember = 0;
    if (!pathExists(path))
        return false;
    std::vector<std::string> lines;
    if (!readTextLines(path.toStdString(), lines) || lines.empty())
        return false;

    auto startsWith = [](const std::string &line, const char *key) {
        // Compares only the key's length from the start of the line; a line shorter than the key
        // does not match.
        return line.compare(0, std::char_traits<char>::length(key), key) == 0;
    };
    auto valueOf = [](const std::string &line, const char *key) {
        return line.substr(std::char_traits<char>::length(key));
    };
    // Held back until the loop is over, because the version that decides whether it counts may
    // stand on a later line.
    QString candidate;
    for (const std::string &line : lines) {
        if (startsWith(line, "version:")) {
            m_settings.version = toQString(valueOf(line, "version:"));
        } else if (startsWith(line, "PatientsDir:")) {
            if (!lastLoginOnly)
                candidate = toNativePath(toQString(valueOf(line, "PatientsDir:")));
        } else if (startsWith(line, "usrName:")) {
            m_settings.usrName = toQString(valueOf(line, "usrName:"));
        } else if (startsWith(line, "usePwd:")) {
            // The byte array is built with its length, so a zero byte in the value would not cut
            // it short.
            const std::string v = valueOf(line, "usePwd:");
            m_settings.usePwd = decryptRememberedPassword(
                decodeRememberedPasswordFromLine(QByteArray(v.data(), int(v.size()))));
        } else if (startsWith(line, "remember")) {
            // This line carries no value: its presence is the setting, as writeSettingsFile writes
            // it.
            m_settings.remember = 1;
        } else if (startsWith(line, "serverAddr:")) {
            m_settings.serverAddr = toQString(valueOf(line, "serverAddr:"));
        } else if (startsWith(line, "strDefaultClinic:")) {
            m_settings.strDefaultClinic = toQString(valueOf(line, "strDefaultClinic:"));
        } else if (startsWith(line, "strDefaultDoctor:")) {
            m_settings.strDefaultDoctor = toQString(valueOf(line, "strDefaultDoctor:"));
        }
    }
    // The user name names folders: a file that says otherwise must not lead anywhere.
    if (!m_settings.usrName.isEmpty() && !isSafeUserName(m_settings.usrName))
        m_settings.usrName.clear();
    // writeSettingsFile writes version 1. With another version, or none, only the folder is
    // dropped; user name and password stay loaded.
    if (m_settings.version != QLatin1String("1"))
        candidate.clear();
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
        return setPatientsDir(candidate);
    return false;
}

// On failure PatientsDir keeps its former value and the user is told, so callers need no message
// of their own.
bool CalyraApplication::setPatientsDir(const QString &dir)
{
    if (!dir.isEmpty() && pathExists(dir)) {
        m_settings.PatientsDir = dir;
        return true;
    }
    showLangMessageArg(QStringLiteral("Vexilo工作路径 '%1' 无效! 请重新配置."),
                       QStringLiteral("Vexilo work path '%1' is invalid! Please configure it again."), dir);
    return false;
}

bool CalyraApplication::loadStartupSettings()
{
    if (!createConfigFolders())
        return false;
    // The result is ignored on purpose, since this form of the call returns false even when it
    // succeeds. It must follow createConfigFolders and may leave the user name empty.
    loadSettingsFile(lastLoginIniFile(), true);
    if (!chooseWorkRoot())
        return false;
    return createLocalPatientsDir();
}

bool CalyraApplication::createConfigFolders()
{
    if (!makePath(Platform::drivePath(QStringLiteral("C:/ProgramData/Vexilo")))) {
        showLangMessageStd("创建用户配置目录失败！", "Create user config folder failed!");
        return false;
    }
    if (!makePath(userRootDir())) {
        showLangMessageStd("创建用户登录目录失败！", "Create user login folder failed!");
        return false;
    }
    if (!makePath(userTempDir())) {
        showLangMessageArg(QStringLiteral("用户临时目录 '%1' 创建失败!"),
                           QStringLiteral("Failed to create user temp folder '%1'!"), userTempDir());
        return false;
    }
    return true;
}

bool CalyraApplication::chooseWorkRoot()
{
    setWorkRoot(Platform::drivePath(QStringLiteral("D:/Vexilo")));
    // D: is used only if it exists and is a fixed disk, so patient data does not land on a
    // removable or network drive; otherwise C: takes its place.
    if (!QFileInfo(Platform::drivePath(QStringLiteral("D:"))).isDir()
        || !Platform::isFixedDisk(QStringLiteral("D:")))
        setWorkRoot(Platform::drivePath(QStringLiteral("C:/Vexilo")));
    if (!makePath(workRoot())) {
        const QString dir = UiPrompter::instance()->existingDirectory(
            nullptr, langText("选择保存患者信息路径", "Select save patient information path"),
            Platform::drivePath(QStringLiteral("C:")), true);
        // An empty answer means the user cancelled the picker. The root of C: then serves as work
        // root, after a notice.
        if (!dir.isEmpty()) {
            setWorkRoot(dir);
        } else {
            const QString root = Platform::drivePath(QStringLiteral("C:"));
            showLangMessageFmtStr("创建患者数据失败！使用系统根目录 %s!",
                                  "Create patient data failed! Will use system root folder %s!", "C:");
            setWorkRoot(root);
        }
    }
    if (m_workRoot.isEmpty()) {
        showLangMessageStd("Vexilo路径不能为空!", "Vexilo path can't be null!");
        return false;
    }
    return true;
}

bool CalyraApplication::createLocalPatientsDir()
{
    const QString path = localPatientsDir();
    const bool ok = makePath(path);
    if (!ok)
        showLangMessageArg(QStringLiteral("创建用户患者目录 '%1' 失败!"),
                           QStringLiteral("Failed to create local user's patient folder '%1'!"), path);
    return ok;
}

void CalyraApplication::setWorkRoot(const QString &path)
{
    m_workRoot = toNativePath(path);
}

QString CalyraApplication::workRoot()
{
    // Adds the missing separator to the stored path itself, so the method cannot be const and
    // later calls find it done. An empty path stays empty, since a lone separator would name the
    // root folder. localPatientsDir appends its folder name directly and relies on this.
    if (!m_workRoot.isEmpty() && !m_workRoot.endsWith(QLatin1Char('/')) && !m_workRoot.endsWith(QLatin1Char('\\')))
        m_workRoot += QDir::separator();
    return toNativePath(m_workRoot);
}

QString CalyraApplication::localPatientsDir()
{
    return toNativePath(workRoot() + QStringLiteral("NetworkUser"));
}

QString CalyraApplication::patientsDir() const
{
    return toNativePath(m_settings.PatientsDir);
}

QString CalyraApplication::databaseFile() const
{
    return joinPath(patientsDir(), QStringLiteral("vexilo.db"));
}

QString CalyraApplication::userRootDir() const
{
    return joinPath(Platform::drivePath(QStringLiteral("C:/ProgramData/Vexilo")), QStringLiteral("User"));
}

QString CalyraApplication::lastLoginIniFile() const
{
    return joinPath(userRootDir(), QStringLiteral("NetVexilo.ini"));
}

QString CalyraApplication::userDir() const
{
    // A refused name gives an empty string instead of a path. Callers must test for that before
    // joining a file name to it, as userHeadImageFile does.
    if (!isSafeUserName(m_settings.usrName))
        return QString();
    return joinPath(userRootDir(), m_settings.usrName);
}

QString CalyraApplication::userTempDir() const
{
    return joinPath(userRootDir(), QStringLiteral("temp"));
}

QString CalyraApplication::userConfigFile(const QString &userName) const
{
    if (!isSafeUserName(userName))
        return QString();
    return joinPath3(userRootDir(), userName, QStringLiteral("config.ini"));
}

QString CalyraApplication::userHeadImageFile() const
{
    if (userDir().isEmpty())
        return QString();
    return joinPath(userDir(), QStringLiteral("head.bmp"));
}

QString CalyraApplication::tempHeadImageFile() const
{
    return joinPath(userTempDir(), QStringLiteral("head.bmp"));
}

// ---- message boxes and texts ----

int CalyraApplication::messageBox(int kind, const QString &text)
{
    return UiPrompter::instance()->messageBox(nullptr, kind, text);
}

// Splits at the first dash, then splits the rest the same way: "2024-03-15" gives 2024, 3 and 15.
// Where a dash is missing both halves get the whole piece, so "2024-03" gives 2024, 3, 3 and
// "2024" gives 2024 three times. Empty text gives zeros, because atoi returns 0 when it finds no
// digits.
void CalyraApplication::splitDate(const std::string &text, int &year, int &month, int &day) const
{
    auto split = [](const std::string &s, std::string &first, std::string &rest) {
        const size_t dash = s.find('-');
        if (dash == std::string::npos) {
            first = s;
            rest = s;
        } else {
            first = s.substr(0, dash);
            rest = s.substr(dash + 1);
        }
    };
    std::string first, rest, second, third;
    split(text, first, rest);
    split(rest, second, third);
    year = std::atoi(first.c_str());
    month = std::atoi(second.c_str());
    day = std::atoi(third.c_str());
}

QString CalyraApplication::genderText(const QString &code) const
{
    return patientGenderText(code);
}

std::string CalyraApplication::genderCode(const std::string &text) const
{
    // Text other than these two words, empty text included, gives "0".
    return (text == "女" || text == "Female") ? "1" : "0";
}

void CalyraApplication::setLabelPixmap(QLabel *label, const std::string &imagePath, int alignment)
{
    if (!label)
        return;
    QPixmap pixmap(toQString(imagePath));
    // The label keeps what it shows when the picture cannot be read. The size test also keeps the
    // divisions below from dividing by zero.
    if (pixmap.isNull() || label->width() <= 0 || label->height() <= 0)
        return;
    // The larger ratio belongs to the side that limits the size. A picture of 800 x 600 in a label
    // of 200 x 200 gives 4 and 3, so it is scaled to width 200 and becomes 200 x 150, with its
    // proportions kept.
    const double wr = double(pixmap.width()) / label->width();
    const double hr = double(pixmap.height()) / label->height();
    const QPixmap scaled = wr > hr ? pixmap.scaledToWidth(label->width(), Qt::SmoothTransformation)
                                   : pixmap.scaledToHeight(label->height(), Qt::SmoothTransformation);
    label->setPixmap(scaled);
    label->setAlignment(Qt::Alignment(alignment));
}

bool compareTimePointDate(const image_time_info &a, const image_time_info &b)
{
    // Only the first ten characters of each name are compared, so time points that differ after
    // them count as the same date.
    return compareDate(b.dir_name.left(10), a.dir_name.left(10), true);
}
