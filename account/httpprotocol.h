// The account server's wire protocol without a network: URLs, enciphered JSON frames, request objects and
// reply parsers that turn a reply into the client's result code and error text.
#pragma once

#include "account/httpframe.h"
#include "shell/apptypes.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>

// Default port of the account server.
constexpr int kAccountServerPort = 8094;

// URL formats; %1 the host, %2 the port.
extern const char *const kUrlLogin;          // "http://%1:%2/base/auth/login"
extern const char *const kUrlKeepAlive;      // "http://%1:%2/base/new/keepalive"
extern const char *const kUrlRegister;       // "http://%1:%2/base/auth/register"
extern const char *const kUrlPasswd;         // "http://%1:%2/base/auth/passwd"
extern const char *const kUrlUpdateUser;     // "http://%1:%2/base/user/update"
extern const char *const kUrlUpdatePwd;      // "http://%1:%2/base/user/update_pwd"
extern const char *const kUrlUploadFile;     // "http://%1:%2/base/file/"
extern const char *const kUrlPredict;        // "http://%1:%2/base/predictVexis"

QString serverUrl(const char *format, const QString &host, int port);
// Upload URL with every character outside the unreserved set of RFC 3986 percent-encoded ("|" becomes %7C).
QUrl uploadUrl(const QString &host, int port, const QString &name);

// Indented JSON text of a request (four spaces per level, keys in ascending order, final newline).
QByteArray jsonRequestText(const QJsonObject &request);

// The same with the installation's body key and IV, in place.
void encryptHttpData(QByteArray &data);
void decryptHttpData(QByteArray &data, bool keepLong);
// Pointer forms: len bytes from src to dst (may be the same buffer); only whole blocks are transformed,
// a trailing partial block is copied unchanged.
void encryptHttpBuffer(const unsigned char *src, unsigned char *dst, size_t len);
void decryptHttpBuffer(const unsigned char *src, unsigned char *dst, size_t len);

// The enciphered POST body of a request object.
QByteArray frameJsonRequest(const QJsonObject &request);

// Request objects. Passwords are given in plain text and sent as their digest.
QJsonObject loginRequest(const QString &userName, const QString &password, int smsCode);
QJsonObject keepAliveRequest(const QString &userName, const QString &sessionId);
// mode 1 asks for an SMS code, 2 registers (user name, nickname, email, password and clinic of user).
QJsonObject registerRequest(const user_info &user, const QString &smsCode, int mode);
QJsonObject resetPasswordRequest(const QString &userName, const QString &newPassword, const QString &smsCode,
                                 int mode);
QJsonObject updateUserRequest(const user_info &user);
QJsonObject updatePasswordRequest(const QString &userName, const QString &sessionId, const QString &oldPassword,
                                  const QString &newPassword);
QJsonObject predictRequest(const QString &userName, const QString &sessionId, const QStringList &uploadNames);

// An SMS code text read as a decimal number; 0 for a text that is none.
int smsCodeNumber(const QString &text);

// The JSON reply body: deciphered with the body key, cut, parsed. 0, or -4 with "通信错误" (doc is then null).
int parseJsonReplyBody(const QByteArray &body, QJsonDocument &doc, QString &errorText, bool keepLong = false);

// Members of a sign-in reply that the client stores.
struct LoginReply
{
    bool hasRet = false;
    int ret = 0;
    QString sessionid;
    QString nickname;
    QString email;
    QString clinic;
    bool hasNotify = false;
    QString notify;
    QByteArray fileKey;     // append1, 32 bytes used
    QByteArray fileIv;      // append2, 16 bytes used
    QByteArray fileKey2;    // append3, 16 bytes used
    QByteArray fileIv2;     // append4, 16 bytes used
};

// Result of a sign-in reply: 0 signed in (every member of out filled and all four keys full length),
// 1 SMS code needed, -1 for a reply without "ret" (no text), without "sessionid" or with a missing, invalid
// or short key (text set), else the server's code with its text.
int parseLoginReply(const QJsonDocument &reply, LoginReply &out, QString &errorText);
// 0, or the server's code with its text; -1 without text for a reply that is no object or has no "ret".
int parseKeepAliveReply(const QJsonDocument &reply, QString &errorText);
// 0, or -1 with the operation's text (none for a reply without "ret").
int parseRegisterReply(const QJsonDocument &reply, QString &errorText);
int parseResetPasswordReply(const QJsonDocument &reply, QString &errorText);
int parseUpdateUserReply(const QJsonDocument &reply, QString &errorText);
int parseUpdatePasswordReply(const QJsonDocument &reply, QString &errorText);

// Transport texts.
QString networkErrorText();     // "网络错误"
QString timeoutErrorText();     // "请确认网络是否正常"
QString replyErrorText();       // "通信错误"
