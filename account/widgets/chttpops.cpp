/*
 * Carries out the account server's operations over HTTP and returns each outcome as a number, with
 * an error text for most failures. The calls look synchronous, but post waits in a nested event
 * loop, so other code of the program can run before they return. The JSON operations share one
 * path: a request object is framed, posted, deciphered and handed to its parser. login stores the
 * file keys in g_app and reports the new state to it; later calls take the user name and session
 * from there.
 */
#include "account/widgets/chttpops.h"

#include "account/httpprotocol.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/installsettings.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Copies no more than the field holds. A shorter source would leave the end of the field as it
// was, so this relies on the length check in parseLoginReply.
void copyKey(unsigned char *field, size_t size, const QByteArray &bytes)
{
    std::memcpy(field, bytes.constData(), std::min(size, size_t(bytes.size())));
}

// Clears the flag when the keep-alive call returns.
class BusyFlag
{
public:
    explicit BusyFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }

private:
    // A reference, so the flag has to outlive the guard.
    bool &m_flag;
};

} // namespace

cHttpOps::cHttpOps(QObject *parent)
    : QObject(parent)
{
}

void cHttpOps::setServerHost(const QString &host)
{
    m_host = host;
}

// A port of 0 or less hands the choice back to the fallbacks in serverPort.
void cHttpOps::setServer(const QString &host, int port)
{
    m_host = host;
    m_port = port;
}

QString cHttpOps::serverHost() const
{
    return m_host.isEmpty() ? InstallSettings::instance().serverHost : m_host;
}

// A port given to setServer wins, then VEXILO_SERVER_PORT if it is a number from 1 to 65535, then
// the default. With the variable at 70000 the result is 8094.
int cHttpOps::serverPort() const
{
    if (m_port > 0)
        return m_port;
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VEXILO_SERVER_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : kAccountServerPort;
}

void cHttpOps::setTimeouts(int jsonMs, int uploadMs)
{
    m_jsonTimeoutMs = jsonMs;
    m_uploadTimeoutMs = uploadMs;
}

QString cHttpOps::url(const char *format) const
{
    return serverUrl(format, serverHost(), serverPort());
}

// Waits for the reply or the time limit, whichever comes first: 0 with the body, -1 for a reply
// error, -2 for a timeout. Qt also counts an HTTP answer such as 404 as a reply error, so -1 can
// come with a status; a status of 0 means none was received.
int cHttpOps::post(const QUrl &url, const QByteArray &body, const char *contentType, int timeoutMs, int &status,
                   QByteArray &replyBody, QString &errorText)
{
    status = 0;
    replyBody.clear();
    // The manager lives for this call only and, as the parent of the reply, deletes it on return.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(contentType));
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QNetworkReply *reply = manager.post(request, body);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // quit() has no effect on a loop that is not yet running, so entering it with a finished reply
    // would wait for the timer.
    if (!reply->isFinished())
        loop.exec();
    // Decided by the reply itself: a nested loop may have run past the timer while the reply finished.
    if (!reply->isFinished()) {
        // abort() makes the reply emit finished(), so the loop is detached first.
        disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        errorText = timeoutErrorText();
        return -2;
    }
    timer.stop();
    // Read before the error check, because sessionRefused needs the 401 or 403 of a failed reply.
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        errorText = networkErrorText();
        return -1;
    }
    replyBody = reply->readAll();
    return 0;
}

// A negative result comes from post or from the parsing (-4). Otherwise the result is the HTTP
// status, such as 200, and not the server's "ret", which the caller still has to read from reply.
int cHttpOps::postJson(const QString &url, const QByteArray &body, QJsonDocument &reply, QString &errorText,
                       bool keepLong)
{
    reply = QJsonDocument();
    int status = 0;
    QByteArray replyBody;
    const int r = post(QUrl(url), body, "application/json", m_jsonTimeoutMs, status, replyBody, errorText);
    if (r < 0)
        return r;
    const int parsed = parseJsonReplyBody(replyBody, reply, errorText, keepLong);
    return parsed < 0 ? parsed : status;
}

// Hands back the body as received, without deciphering or parsing it. httpStatus may be null and
// is written on failure too.
int cHttpOps::postRaw(const QString &url, const QByteArray &body, QByteArray &reply, QString &errorText,
                      int *httpStatus)
{
    int status = 0;
    const int r = post(QUrl(url), body, "application/json", m_jsonTimeoutMs, status, reply, errorText);
    if (httpStatus)
        *httpStatus = status;
    return r;
}

int cHttpOps::login(const QString &userName, const QString &password, int smsCode, QString &errorText)
{
    const QString name = userName.trimmed();
    QJsonDocument doc;
    const int r = postJson(url(kUrlLogin), frameJsonRequest(loginRequest(name, password, smsCode)), doc,
                           errorText, false);
    if (r < 0)
        return r;
    LoginReply reply;
    const int ret = parseLoginReply(doc, reply, errorText);
    if (ret == 0) {
        // The keys are stored before setLoginState reports the sign-in, so anything reacting to it
        // would find the new ones.
        copyKey(g_app->m_fileKey, sizeof g_app->m_fileKey, reply.fileKey);
        copyKey(g_app->m_fileIv, sizeof g_app->m_fileIv, reply.fileIv);
        copyKey(g_app->m_fileKey2, sizeof g_app->m_fileKey2, reply.fileKey2);
        copyKey(g_app->m_fileIv2, sizeof g_app->m_fileIv2, reply.fileIv2);
        if (reply.hasNotify) {
            // The sign-in's wait cursor must not cover the notice.
            const bool cursor = QApplication::overrideCursor() != nullptr;
            // Override cursors form a stack: one level is taken off and one put back, so the
            // caller's own restore still matches.
            if (cursor)
                QApplication::restoreOverrideCursor();
            g_app->showMessage(reply.notify);
            if (cursor)
                QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        g_app->setLoginState(3, name, reply.nickname, 0, reply.email, reply.sessionid, reply.clinic);
        return 0;
    }
    // Only a refusal sent by the server resets the state. A reply without "ret", or with "ret" 0
    // but incomplete members, returns -1 and leaves it alone, and 1 is still waiting for an SMS
    // code.
    if (reply.hasRet && reply.ret != 0 && reply.ret != 1)
        g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
    return ret;
}

int cHttpOps::keepAlive(QString &errorText)
{
    // The nested event loop in post can lead back here while the first call is waiting. The second
    // call then returns at once and leaves errorText untouched.
    if (m_keepAliveBusy)
        return kKeepAliveInProgress;
    BusyFlag busy(m_keepAliveBusy);
    const user_info &user = g_app->m_userInfo;
    QJsonDocument doc;
    const int r = postJson(url(kUrlKeepAlive), frameJsonRequest(keepAliveRequest(user.user_name, user.sessionid)),
                           doc, errorText, false);
    if (r < 0)
        return r;
    return parseKeepAliveReply(doc, errorText);
}

// Both modes use the same URL and parser, so 0 in mode 1 means only that the request for an SMS
// code was accepted.
int cHttpOps::registerUser(const user_info &user, const QString &smsCode, int mode, QString &errorText)
{
    QJsonDocument doc;
    const int r = postJson(url(kUrlRegister), frameJsonRequest(registerRequest(user, smsCode, mode)), doc,
                           errorText, false);
    if (r < 0)
        return r;
    return parseRegisterReply(doc, errorText);
}

int cHttpOps::resetPassword(const QString &userName, const QString &newPassword, const QString &smsCode, int mode,
                            QString &errorText)
{
    QJsonDocument doc;
    const int r = postJson(url(kUrlPasswd),
                           frameJsonRequest(resetPasswordRequest(userName, newPassword, smsCode, mode)), doc,
                           errorText, false);
    if (r < 0)
        return r;
    return parseResetPasswordReply(doc, errorText);
}

// Changes nothing in g_app; after a 0 that is left to the caller.
int cHttpOps::updateUserInfo(const user_info &user, QString &errorText)
{
    QJsonDocument doc;
    const int r = postJson(url(kUrlUpdateUser), frameJsonRequest(updateUserRequest(user)), doc, errorText, false);
    if (r < 0)
        return r;
    return parseUpdateUserReply(doc, errorText);
}

// Settings files that remember the old password are not touched here; replaceRememberedPassword
// does that.
int cHttpOps::updatePassword(const QString &oldPassword, const QString &newPassword, QString &errorText)
{
    const user_info &user = g_app->m_userInfo;
    QJsonDocument doc;
    const int r = postJson(url(kUrlUpdatePwd),
                           frameJsonRequest(updatePasswordRequest(user.user_name, user.sessionid, oldPassword,
                                                                  newPassword)),
                           doc, errorText, false);
    if (r < 0)
        return r;
    return parseUpdatePasswordReply(doc, errorText);
}

// Asks the server by a keep-alive whether a 401 or 403 was about the session. errorText is
// replaced only when the result is true, so otherwise the text of the failed request stays.
bool cHttpOps::sessionRefused(int httpStatus, QString &errorText)
{
    if (httpStatus != 401 && httpStatus != 403)
        return false;
    // The server refused the account, not the network: its keep-alive code says why (an expired or
    // replaced session), with the message the program has for that code. The forced sign-in says it, once.
    QString sessionText;
    // A keep-alive already in progress leaves the text empty and so gives false, whatever its code
    // is.
    if (keepAlive(sessionText) <= 0 || sessionText.isEmpty())
        return false;
    errorText = sessionText;
    g_app->forceReLoginLater(sessionText);
    return true;
}

// Uploads the photographs one by one, then asks for one classification of them all by name. The
// first failed upload ends the call. reply is the body as received, and stays empty unless the
// result is 0.
int cHttpOps::predictImageFiles(const QStringList &photoPaths, QByteArray &reply, QString &errorText)
{
    reply.clear();
    // The server has refused this session already; the sign-in is being asked for again.
    if (g_app->reLoginPending())
        return -4;
    const user_info &user = g_app->m_userInfo;
    // Copies, because m_userInfo could change during the waits below, and the uploads and the
    // prediction must carry the same user and session.
    const QString userName = user.user_name;
    const QString sessionId = user.sessionid;
    QStringList names;
    for (const QString &path : photoPaths) {
        QByteArray bytes;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        const QString name = uploadName(userName, QFileInfo(path).fileName());
        int status = 0;
        QByteArray ignored;
        const int r = post(uploadUrl(serverHost(), serverPort(), name), bytes, "application/octet-stream",
                           m_uploadTimeoutMs, status, ignored, errorText);
        file.close();
        // Only -1 can carry a refusal, since a timeout (-2) brings no status. A 401 becomes -4 if
        // the keep-alive confirms it and stays -1 if not.
        if (r < 0)
            return r == -1 && sessionRefused(status, errorText) ? -4 : r;
        // post reports 0 for any answer Qt does not count as an error, so a 204 is stopped here.
        if (status != 200)
            return -4;
        names.append(name);
    }
    int status = 0;
    QByteArray body;
    const int r = postRaw(url(kUrlPredict), frameJsonRequest(predictRequest(userName, sessionId, names)), body,
                          errorText, &status);
    if (r < 0)
        return r == -1 && sessionRefused(status, errorText) ? -4 : r;
    // Only a 200 reply with a body is a classification; anything else would be stored as one.
    if (status != 200 || body.isEmpty()) {
        errorText = replyErrorText();
        return -4;
    }
    reply = body;
    return 0;
}
