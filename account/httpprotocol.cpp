/*
 * Builds the account server's requests and reads its replies, without doing any network work
 * itself. A request object becomes indented JSON and is enciphered under the body key and IV from
 * InstallSettings; a reply goes through parseJsonReplyBody and then the parser for its operation.
 * The parsers share replyRet, which separates a reply without "ret" from one carrying a server
 * code. Sign-in and keep-alive pass that code on, while the account operations fold their failures
 * into -1 and tell them apart by errorText.
 */
#include "account/httpprotocol.h"

#include "shell/coremessages.h"
#include "shell/installsettings.h"
#include "shell/namerules.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

const char *const kUrlLogin = "http://%1:%2/base/auth/login";
const char *const kUrlKeepAlive = "http://%1:%2/base/new/keepalive";
const char *const kUrlRegister = "http://%1:%2/base/auth/register";
const char *const kUrlPasswd = "http://%1:%2/base/auth/passwd";
const char *const kUrlUpdateUser = "http://%1:%2/base/user/update";
const char *const kUrlUpdatePwd = "http://%1:%2/base/user/update_pwd";
// Ends in a slash because uploadUrl appends the encoded file name directly.
const char *const kUrlUploadFile = "http://%1:%2/base/file/";
const char *const kUrlPredict = "http://%1:%2/base/predictVexis";

namespace {

// The Chinese half of a message pair, through the application object when there is one.
QString lang(const std::string &zh, const std::string &en)
{
    return coreMessages()->langText(zh, en);
}

// Both formats carry one %d, which takes n.
QString langInt(const std::string &zhFmt, const std::string &enFmt, int n)
{
    return coreMessages()->langTextFmtInt(zhFmt, enFmt, n);
}

// "ret" of a reply object; false when the reply is no object or has none.
bool replyRet(const QJsonDocument &reply, int &ret)
{
    if (!reply.isObject())
        return false;
    const QJsonObject obj = reply.object();
    if (!obj.contains(QStringLiteral("ret")))
        return false;
    // Going through QVariant accepts the code as a number or as a string such as "42".
    ret = obj.value(QStringLiteral("ret")).toVariant().toInt();
    return true;
}

// A missing member gives an empty string, and a number is turned into its text.
QString textMember(const QJsonObject &obj, const char *key)
{
    return obj.value(QLatin1String(key)).toVariant().toString();
}

// Decoded Base64 key member; empty when missing or not valid Base64.
QByteArray keyMember(const QJsonObject &obj, const char *key)
{
    if (!obj.contains(QLatin1String(key)))
        return QByteArray();
    const QByteArray text = textMember(obj, key).toUtf8();
    // The abort option makes stray characters fail the decoding; without it they would be skipped
    // and the result would be a wrong key.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QByteArray();
    return decoded.decoded;
}

// A name that isPhoneNumber does not accept counts as international and makes a request carry
// "inter" 1.
bool isInternational(const QString &userName)
{
    return !isPhoneNumber(userName.toStdString());
}

// The account's profile members; a nickname only when there is one.
void insertProfile(QJsonObject &obj, const user_info &user)
{
    // Email and clinic are sent even when empty, unlike the nickname.
    obj.insert(QStringLiteral("email"), user.email);
    obj.insert(QStringLiteral("clinic"), user.clinic);
    if (!user.nickname.isEmpty())
        obj.insert(QStringLiteral("nickname"), user.nickname);
}

// Copies first and then ciphers the whole blocks inside dst: of 40 bytes, 32 are transformed and
// the last 8 stay as copied. Every call starts again from the body IV, so splitting one CBC stream
// over several calls gives a different result from a single call.
void transformBlocks(const unsigned char *src, unsigned char *dst, size_t len, bool encrypt)
{
    const InstallSettings &settings = InstallSettings::instance();
    const size_t whole = len - len % 16;
    // memmove, because the two buffers may overlap.
    if (src != dst && len > 0)
        std::memmove(dst, src, len);
    if (whole == 0)
        return;
    const QByteArray in(reinterpret_cast<const char *>(dst), int(whole));
    const QByteArray out = cbc128(in, settings.bodyKey, settings.bodyIv, encrypt);
    std::memcpy(dst, out.constData(), whole);
}

} // namespace

QString serverUrl(const char *format, const QString &host, int port)
{
    // Each arg() fills the lowest-numbered marker left, so the host must come before the port.
    return QString::fromLatin1(format).arg(host).arg(port);
}

QUrl uploadUrl(const QString &host, int port, const QString &name)
{
    // The name is encoded on its own, so a "/" inside it becomes %2F and adds no path segment.
    const QByteArray encoded = serverUrl(kUrlUploadFile, host, port).toUtf8() + QUrl::toPercentEncoding(name);
    // fromEncoded takes the bytes as already encoded; a plain string would leave room for the
    // escapes to be read differently.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QByteArray jsonRequestText(const QJsonObject &request)
{
    return QJsonDocument(request).toJson(QJsonDocument::Indented);
}

void encryptHttpData(QByteArray &data)
{
    const InstallSettings &settings = InstallSettings::instance();
    data = encryptBody(data, settings.bodyKey, settings.bodyIv);
}

void decryptHttpData(QByteArray &data, bool keepLong)
{
    const InstallSettings &settings = InstallSettings::instance();
    data = decryptBody(data, settings.bodyKey, settings.bodyIv, keepLong);
}

void encryptHttpBuffer(const unsigned char *src, unsigned char *dst, size_t len)
{
    transformBlocks(src, dst, len, true);
}

void decryptHttpBuffer(const unsigned char *src, unsigned char *dst, size_t len)
{
    transformBlocks(src, dst, len, false);
}

QByteArray frameJsonRequest(const QJsonObject &request)
{
    QByteArray body = jsonRequestText(request);
    // The padding zeros follow the JSON's final newline, and JSON text holds no raw zero byte, so
    // decryptBody can find the end again.
    encryptHttpData(body);
    return body;
}

QJsonObject loginRequest(const QString &userName, const QString &password, int smsCode)
{
    QJsonObject obj;
    // The name is trimmed, but the password is digested as typed, so spaces in it count.
    obj.insert(QStringLiteral("user_name"), userName.trimmed());
    obj.insert(QStringLiteral("user_pwd"), passwordDigest(password));
    obj.insert(QStringLiteral("mode"), QStringLiteral("force_login"));
    obj.insert(QStringLiteral("tools"), QStringLiteral("vexilo"));
    obj.insert(QStringLiteral("lang"), 1);
    // 0 stands for no code, and "checkid" is then left out.
    if (smsCode != 0)
        obj.insert(QStringLiteral("checkid"), smsCode);
    return obj;
}

QJsonObject keepAliveRequest(const QString &userName, const QString &sessionId)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), userName);
    obj.insert(QStringLiteral("sessionid"), sessionId);
    return obj;
}

QJsonObject registerRequest(const user_info &user, const QString &smsCode, int mode)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), user.user_name);
    obj.insert(QStringLiteral("mode"), mode);
    if (isInternational(user.user_name))
        obj.insert(QStringLiteral("inter"), 1);
    // In any other mode the password, the code and the profile of the arguments are ignored.
    if (mode == 2) {
        obj.insert(QStringLiteral("user_pwd"), passwordDigest(user.password));
        // A text that is no number is sent as 0 here, whereas loginRequest omits the member for 0.
        obj.insert(QStringLiteral("checkid"), smsCodeNumber(smsCode));
        insertProfile(obj, user);
    }
    return obj;
}

// Follows the two modes of registerRequest, but sends no profile in mode 2.
QJsonObject resetPasswordRequest(const QString &userName, const QString &newPassword, const QString &smsCode,
                                 int mode)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), userName);
    obj.insert(QStringLiteral("mode"), mode);
    if (isInternational(userName))
        obj.insert(QStringLiteral("inter"), 1);
    if (mode == 2) {
        obj.insert(QStringLiteral("user_pwd"), passwordDigest(newPassword));
        obj.insert(QStringLiteral("checkid"), smsCodeNumber(smsCode));
    }
    return obj;
}

QJsonObject updateUserRequest(const user_info &user)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), user.user_name);
    obj.insert(QStringLiteral("sessionid"), user.sessionid);
    insertProfile(obj, user);
    return obj;
}

// Both passwords go out as digests. The old one lets the server answer 52, which
// parseUpdatePasswordReply reports as a wrong old password.
QJsonObject updatePasswordRequest(const QString &userName, const QString &sessionId, const QString &oldPassword,
                                  const QString &newPassword)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), userName);
    obj.insert(QStringLiteral("sessionid"), sessionId);
    obj.insert(QStringLiteral("old_pwd"), passwordDigest(oldPassword));
    obj.insert(QStringLiteral("new_pwd"), passwordDigest(newPassword));
    return obj;
}

// The entries keep the order of uploadNames, and each must be the name its file was uploaded
// under. An empty list still gives an "images" member, with an empty array.
QJsonObject predictRequest(const QString &userName, const QString &sessionId, const QStringList &uploadNames)
{
    QJsonArray images;
    for (const QString &name : uploadNames) {
        QJsonObject item;
        item.insert(QStringLiteral("file_path"), name);
        images.append(item);
    }
    QJsonObject obj;
    obj.insert(QStringLiteral("user_name"), userName);
    obj.insert(QStringLiteral("sessionid"), sessionId);
    obj.insert(QStringLiteral("images"), images);
    return obj;
}

int smsCodeNumber(const QString &text)
{
    bool ok = false;
    // " 004217 " becomes 4217, while "12a4", an empty text and a number too large for int become
    // 0.
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

int parseJsonReplyBody(const QByteArray &body, QJsonDocument &doc, QString &errorText, bool keepLong)
{
    const InstallSettings &settings = InstallSettings::instance();
    // An empty body, one enciphered under another key and one that never was JSON look the same
    // here, so they all end as -4.
    if (!decryptJsonBody(body, settings.bodyKey, settings.bodyIv, doc, keepLong)) {
        errorText = replyErrorText();
        return -4;
    }
    return 0;
}

// out is reset first, so it holds nothing from an earlier reply whatever the outcome. hasRet and
// ret are set as soon as the code is known, which lets cHttpOps::login tell a refusal by the
// server from a reply that could not be read.
int parseLoginReply(const QJsonDocument &reply, LoginReply &out, QString &errorText)
{
    out = LoginReply();
    int ret = 0;
    if (!replyRet(reply, ret))
        return -1;
    out.hasRet = true;
    out.ret = ret;
    switch (ret) {
    case 0:
        break;
    // A request for an SMS code is not an error, so errorText stays untouched.
    case 1:
        return 1;
    case 42:
        errorText = lang("用户名不存在，请先注册", "User does not exist,please register");
        return ret;
    case 43:
    case 44:
        errorText = lang("用户密码错误!", "User password was incorrect!");
        return ret;
    default:
        errorText = langInt("登录失败, 错误码: %d!", "Sign in failed with error code %d!", ret);
        return ret;
    }
    // Only "ret" 0 gets here; the other cases have returned.
    const QJsonObject obj = reply.object();
    if (!obj.contains(QStringLiteral("sessionid"))) {
        errorText = lang("登录 session ID 不正确!", "Sign in session ID was incorrect!");
        return -1;
    }
    out.sessionid = textMember(obj, "sessionid");
    out.nickname = textMember(obj, "nickname");
    out.email = textMember(obj, "email");
    out.clinic = textMember(obj, "clinic");
    // A missing or undecodable key becomes an empty array here and is caught by the length check
    // below.
    out.fileKey = keyMember(obj, "append1");
    out.fileIv = keyMember(obj, "append2");
    out.fileKey2 = keyMember(obj, "append3");
    out.fileIv2 = keyMember(obj, "append4");
    // Presence is kept apart from the text, because an empty "notify" would otherwise look like a
    // missing one.
    out.hasNotify = obj.contains(QStringLiteral("notify"));
    if (out.hasNotify)
        out.notify = textMember(obj, "notify");
    // Files must never be enciphered under a stale or zero key: every key member must fill its field.
    if (out.fileKey.size() < 32 || out.fileIv.size() < 16 || out.fileKey2.size() < 16 || out.fileIv2.size() < 16) {
        // The session and profile members of out are already filled at this point, so a caller
        // must go by the result and not by sessionid.
        errorText = lang("登录密钥不完整!", "Sign in key material was incomplete!");
        return -1;
    }
    // Longer keys are accepted and cut: a 48-byte append1 keeps its first 32 bytes.
    out.fileKey.truncate(32);
    out.fileIv.truncate(16);
    out.fileKey2.truncate(16);
    out.fileIv2.truncate(16);
    return 0;
}

// Returns the server's code itself, so that sessionRefused can tell a refused session from a
// transport failure.
int parseKeepAliveReply(const QJsonDocument &reply, QString &errorText)
{
    int ret = 0;
    if (!replyRet(reply, ret))
        return -1;
    switch (ret) {
    case 0:
        return 0;
    case 42:
        errorText = lang("用户名不存在!", "User does not exist!");
        break;
    case 32:
        errorText = lang("网络连接超时!", "Network connect timeout");
        break;
    // 51 means signed in elsewhere in this reply, but too many attempts in kSmsCodeTexts, so the
    // two sets of texts must stay apart.
    case 51:
        errorText = lang("账号已在别处登陆!", "Account login on other site");
        break;
    default:
        errorText = langInt("Keepalive失败, 错误码: %d!", "Keepalive failed with error code %d!", ret);
        break;
    }
    return ret;
}

namespace {

// One server code with its Chinese and English texts. The pointers are not owned; they refer to
// string literals here, so copying an entry into another list is fine.
struct CodeText
{
    int ret;
    const char *zh;
    const char *en;
};

// Codes shared by registration and password reset.
const CodeText kSmsCodeTexts[] = {
    {50, "短信验证码错误!", "The sms verification code was incorrect!"},
    {51, "似乎短时间内尝试次数过多，请稍后尝试", "Try too many times in short time, please wait and try again"},
    {52, "错误的手机号码", "The phone number was incorrect!"},
    {53, "获取短信验证码错误!", "Get sms failed"},
};

// The reply of an account operation: 0 for "ret" 0, otherwise -1. A reply with another "ret" sets errorText to the
// text of that code in texts, then (withSmsCodes) in kSmsCodeTexts, or else to failFmtZh/failFmtEn with the code.
int parseOperationReply(const QJsonDocument &reply, QString &errorText, std::initializer_list<CodeText> texts,
                        bool withSmsCodes, const char *failFmtZh, const char *failFmtEn)
{
    int ret = 0;
    if (!replyRet(reply, ret))
        return -1;
    if (ret == 0)
        return 0;
    // The operation's own texts come first and the search stops at the first hit, so they win over
    // a shared text for the same code.
    std::vector<CodeText> known(texts);
    if (withSmsCodes)
        known.insert(known.end(), std::begin(kSmsCodeTexts), std::end(kSmsCodeTexts));
    const auto it = std::find_if(known.begin(), known.end(), [ret](const CodeText &t) { return t.ret == ret; });
    // For a registration, 43 finds its own text, 51 finds the shared one, and 99 falls back to the
    // failure format with 99 filled in.
    errorText = it != known.end() ? lang(it->zh, it->en) : langInt(failFmtZh, failFmtEn, ret);
    // The server's code is not returned; it can only show up in the text.
    return -1;
}

} // namespace

// 43 is a name already taken here, while in a sign-in reply it is a wrong password.
int parseRegisterReply(const QJsonDocument &reply, QString &errorText)
{
    return parseOperationReply(
        reply, errorText,
        {{43, "该用户已经被注册，请使用其他名称!", "The user name has been registerd, please input another name!"}}, true,
        "注册失败，错误码: %d!", "Registe with error code: %d!");
}

int parseResetPasswordReply(const QJsonDocument &reply, QString &errorText)
{
    return parseOperationReply(reply, errorText, {{42, "该用户不存在!", "User does not exist!"}}, true,
                               "修改密码失败，错误码: %d!", "Modify failed with error code: %d!");
}

// Without the shared texts, codes 50 to 53 get the general message with their number.
int parseUpdateUserReply(const QJsonDocument &reply, QString &errorText)
{
    return parseOperationReply(reply, errorText, {{42, "该用户不存在!", "User does not exist!"}}, false,
                               "修改失败，错误码: %d!", "Modify failed with error code: %d!");
}

// 52 is a wrong old password here, not a wrong phone number as in the shared texts, which are left
// out.
int parseUpdatePasswordReply(const QJsonDocument &reply, QString &errorText)
{
    return parseOperationReply(reply, errorText,
                               {{42, "该用户不存在!", "User does not exist!"}, {52, "旧密码不正确", "Wrong old password!"}},
                               false, "修改密码失败，错误码: %d!", "Modify failed with error code: %d!");
}

// Fixed Chinese text that does not go through lang(), like the two below.
QString networkErrorText()
{
    return QStringLiteral("网络错误");
}

// Set by cHttpOps::post when the time limit passes before the reply is finished.
QString timeoutErrorText()
{
    return QStringLiteral("请确认网络是否正常");
}

// Serves both a JSON body that cannot be read and an unusable prediction reply.
QString replyErrorText()
{
    return QStringLiteral("通信错误");
}
