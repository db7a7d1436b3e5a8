/*
 * Answers one POST request per connection on the loopback address: socket bytes feed a per-socket
 * reader, a completed request goes to dispatch, and respond writes the reply and closes the
 * connection. Account calls travel as enciphered JSON whose "ret" member holds the outcome, so a
 * refusal still goes out as HTTP 200; uploads and classification answer through the HTTP status
 * instead. Sign-in creates the session that later calls check, and uploads wait in memory until a
 * classification request takes them. Accounts reach the disk through the store, while sessions,
 * SMS codes and uploads are lost on exit. open has to succeed before listen.
 */
#include "accountserver.h"

#include "httprequestreader.h"

#include "account/httpframe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

const int kMaxHeader = 16 * 1024;
const qint64 kMaxJsonBody = 1024 * 1024;
const qint64 kMaxUploadBody = 32 * 1024 * 1024;
// In bytes, like the limits above. Eight uploads of 32 MiB fill it exactly (8 * 32 = 256); a
// further one pushes older uploads out.
const qint64 kMaxUploadTotal = 256 * 1024 * 1024;
const int kMaxUploads = 500;
const int kMaxConnections = 64;
const int kIdleMs = 30000;
const int kSmsPerMinute = 3;
const int kSmsValidSecs = 600;
const int kSmsMaxFailures = 5;

QJsonObject retObject(int ret)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("ret"), ret);
    return obj;
}

// A string member; false when missing or of another type.
bool stringMember(const QJsonObject &obj, const char *key, QString &out)
{
    const QJsonValue value = obj.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// A number that is not a whole int still counts as present: toInt() then gives 0, so 2.5 is
// accepted and read as 0.
bool intMember(const QJsonObject &obj, const char *key, int &out)
{
    const QJsonValue value = obj.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    out = value.toInt();
    return true;
}

// Accepts exactly 32 lowercase hex digits, the form of an MD5 in hex. Uppercase digits are
// refused.
bool isDigest(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Between 1 and 64 UTF-16 units without surrounding white space. Refusing control characters keeps
// line breaks out of the log lines and out of the SMS keys, which use '\n' as their separator.
bool isUserName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64 || name != name.trimmed())
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Mainland mobile numbers: 11 digits with the operators' prefixes.
bool isMobileNumber(const QString &name)
{
    // Compiled once and anchored, so the whole name must match: a three-digit prefix plus eight
    // digits. 15[0-35-9] covers 150 to 159 except 154.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "(13[0-9]|145|147|15[0-35-9]|17[035-8]|18[0-9]|166|198|199)[0-9]{8}")));
    return re.match(name).hasMatch();
}

// 16 random bytes written as 32 hex digits. The id is what a client shows to prove its sign-in, so
// it comes from the system generator and must stay unpredictable.
QString newSessionId()
{
    QByteArray bytes(16, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // The 500 of a mapped classification failure ends up here; clients go by the number, not by
    // this phrase.
    default: return "Status";
    }
}

} // namespace

// Touches neither the disk nor the network, since a constructor could not report a failure; open
// and listen do that work and return a result.
AccountServer::AccountServer(const AccountServerConfig &config, PhotoClassifier classifier, QObject *parent)
    : QObject(parent), m_config(config), m_classifier(std::move(classifier))
{
    connect(&m_server, &QTcpServer::newConnection, this, &AccountServer::slot_newConnection);
}

AccountServer::~AccountServer()
{
    qDeleteAll(m_readers);
}

bool AccountServer::open(QString &error)
{
    // mkpath also succeeds when the directory exists already. It runs first because the accounts
    // file and the log both live in there.
    if (!QDir().mkpath(m_config.dataDir)) {
        error = QStringLiteral("cannot create %1").arg(m_config.dataDir);
        return false;
    }
    if (!m_store.load(QDir(m_config.dataDir).filePath(QStringLiteral("accounts.json")), error))
        return false;
    m_log.reset(new QFile(QDir(m_config.dataDir).filePath(QStringLiteral("accountserver.log"))));
    // Append keeps the lines of earlier runs.
    if (!m_log->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error = QStringLiteral("cannot open %1").arg(m_log->fileName());
        return false;
    }
    return true;
}

bool AccountServer::listen()
{
    // This caps only the connections still waiting to be picked up; slot_newConnection applies the
    // same number to those already being served. With port 0 the system chooses a free port, which
    // port() then reports.
    m_server.setMaxPendingConnections(kMaxConnections);
    return m_server.listen(QHostAddress::LocalHost, m_config.port);
}

bool AccountServer::saveAccounts()
{
    const bool ok = m_store.save();
    if (!ok)
        log(QStringLiteral("ERROR: cannot write the accounts file"));
    return ok;
}

void AccountServer::log(const QString &line)
{
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Until open has created the log file, lines go to the console alone. The flush hands each
    // line over at once, so the file can be followed while the server runs; only the file's lines
    // carry a time.
    if (m_log && m_log->isOpen()) {
        m_log->write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' + text + '\n');
        m_log->flush();
    }
}

void AccountServer::slot_newConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A surplus connection is dropped before it gets a reader or any signal handlers, so
        // nothing else has to be cleaned up for it.
        if (m_readers.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_readers.insert(socket, new HttpRequestReader(kMaxHeader, kMaxJsonBody, kMaxUploadBody));
        // As a child of the socket, the timer disappears with it and cannot fire on a deleted
        // socket.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Started once and not restarted by arriving data, so the 30 seconds cover the whole
        // connection, including the wait for a delayed classification reply. The abort leads to
        // the disconnected handler below, which frees the reader.
        idle->start(kIdleMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { slot_readyRead(socket); });
        // take removes the entry and hands over the reader in one step. The socket is still
        // emitting its own signal here, so it may only be deleted later, from the event loop.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_readers.take(socket);
            socket->deleteLater();
        });
    }
}

void AccountServer::slot_readyRead(QTcpSocket *socket)
{
    HttpRequestReader *reader = m_readers.value(socket);
    if (!reader)
        return;
    // Read even when the request is already finished: bytes arriving after that are drained and
    // dropped, and the state check below keeps them from causing a second reply.
    const QByteArray data = socket->readAll();
    if (reader->state() != HttpRequestReader::NeedMore)
        return;
    switch (reader->feed(data)) {
    case HttpRequestReader::NeedMore:
        return;
    case HttpRequestReader::Complete:
        dispatch(socket, *reader);
        return;
    case HttpRequestReader::TooLarge:
        respond(socket, 413, "text/plain", "too large\n");
        return;
    case HttpRequestReader::LengthRequired:
        respond(socket, 411, "text/plain", "length required\n");
        return;
    case HttpRequestReader::Unsupported:
        respond(socket, 501, "text/plain", "not implemented\n");
        return;
    case HttpRequestReader::Bad:
        respond(socket, 400, "text/plain", "bad request\n");
        return;
    }
}

void AccountServer::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    // Closes only after the buffered head and body have been written; abort() would discard them.
    // It also matches the "Connection: close" header, so one connection carries one reply.
    socket->disconnectFromHost();
}

// Routes by path: uploads carry their name in the path and their bytes as they are, classification
// has its own reply keys and an optional delay, and the remaining calls share the enciphered JSON
// exchange at the end.
void AccountServer::dispatch(QTcpSocket *socket, const HttpRequestReader &request)
{
    const QByteArray path = request.rawPath();
    if (request.method() != "POST") {
        respond(socket, 405, "text/plain", "POST only\n");
        return;
    }
    const QByteArray uploadPrefix = "/base/file/";
    if (path.startsWith(uploadPrefix)) {
        // The prefix is cut off before decoding, so an encoded slash simply becomes part of the
        // name; "/base/file/a%20b" gives "a b".
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(uploadPrefix.size())));
        const int status = handleUpload(name, request.body());
        respond(socket, status, "text/plain", QByteArray());
        return;
    }
    if (path == "/base/predictVexis") {
        QByteArray body;
        int delayMs = 0;
        const int status = handlePredict(request.body(), body, delayMs);
        if (delayMs <= 0) {
            respond(socket, status, "application/json", body);
        } else {
            // The client may hang up, or the connection timer may fire, during the delay. The
            // guarded pointer is null by then if the socket has been deleted, and the reply is
            // dropped.
            QPointer<QTcpSocket> later(socket);
            QTimer::singleShot(delayMs, this, [this, later, status, body] {
                if (later)
                    respond(later, status, "application/json", body);
            });
        }
        return;
    }
    using Handler = QJsonObject (AccountServer::*)(const QJsonObject &);
    // Built on the first call and matched on the exact path. A new account call needs a handler
    // that takes the deciphered object and a row here.
    static const QHash<QByteArray, Handler> handlers = {
        {"/base/auth/login", &AccountServer::handleLogin},
        {"/base/new/keepalive", &AccountServer::handleKeepAlive},
        {"/base/auth/register", &AccountServer::handleRegister},
        {"/base/auth/passwd", &AccountServer::handlePasswd},
        {"/base/user/update", &AccountServer::handleUpdateUser},
        {"/base/user/update_pwd", &AccountServer::handleUpdatePwd},
    };
    const auto it = handlers.find(path);
    if (it == handlers.end()) {
        respond(socket, 404, "text/plain", "not found\n");
        return;
    }
    QJsonObject reply;
    QJsonDocument doc;
    // Text that deciphers to a JSON array is refused too, as the handlers expect an object. The
    // refusal is enciphered like any other reply, so the client reads one format.
    if (!decryptJsonBody(request.body(), m_config.bodyKey, m_config.bodyIv, doc) || !doc.isObject()) {
        log(QStringLiteral("%1: undecipherable body").arg(QString::fromLatin1(path)));
        reply = retObject(RetBadRequest);
    } else {
        reply = (this->*(it.value()))(doc.object());
    }
    log(QStringLiteral("%1 -> ret %2").arg(QString::fromLatin1(path)).arg(reply.value(QStringLiteral("ret")).toInt()));
    const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    respond(socket, 200, "application/json", encryptBody(text, m_config.bodyKey, m_config.bodyIv));
}

int AccountServer::checkSession(const QString &userName, const QString &sessionId)
{
    auto it = m_sessions.find(userName);
    if (it != m_sessions.end() && it->id == sessionId) {
        // The expiry slides: each accepted check restarts the period. With the default of 600, a
        // gap of 600 seconds still passes and 601 does not.
        if (it->lastSeen.secsTo(QDateTime::currentDateTimeUtc()) > m_config.sessionTimeoutSecs) {
            m_sessions.erase(it);
            return 32;
        }
        it->lastSeen = QDateTime::currentDateTimeUtc();
        return 0;
    }
    // Separates a client pushed out by a newer sign-in of the same user (51) from one whose
    // session expired or was never known (32).
    if (m_replacedSessions.value(sessionId) == userName)
        return 51;
    return 32;
}

int AccountServer::issueSmsCode(const QString &purpose, const QString &userName)
{
    const QString key = purpose + QLatin1Char('\n') + userName;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QDateTime> &recent = m_smsRequests[key];
    // The list is in time order, so only its front can be out of date. After requests at 0, 10 and
    // 20 seconds, one at 60 is refused and one at 61 goes through. Refused requests are not
    // recorded, so retrying does not lengthen the wait.
    while (!recent.isEmpty() && recent.first().secsTo(now) > 60)
        recent.removeFirst();
    if (recent.size() >= kSmsPerMinute)
        return 51;
    recent.append(now);
    SmsCode code;
    // The upper bound is exclusive, giving 1000 to 9999. A code is thus never 0, which handleLogin
    // reads as "no code sent yet".
    code.code = QRandomGenerator::system()->bounded(1000, 10000);
    code.issued = now;
    // Replaces an earlier code for the same key along with its failure count, so only the latest
    // code works.
    m_smsCodes.insert(key, code);
    log(QStringLiteral("SMS code for %1 (%2): %3").arg(userName, purpose).arg(code.code));
    return 0;
}

int AccountServer::checkSmsCode(const QString &purpose, const QString &userName, int code)
{
    // With the purpose in the key, a code issued for registration cannot be used to reset a
    // password.
    const QString key = purpose + QLatin1Char('\n') + userName;
    auto it = m_smsCodes.find(key);
    if (it == m_smsCodes.end())
        return 50;
    if (it->issued.secsTo(QDateTime::currentDateTimeUtc()) > kSmsValidSecs) {
        m_smsCodes.erase(it);
        return 50;
    }
    if (it->code != code) {
        // The fifth wrong guess discards the code; from then on even the right number gets 50
        // until a new one is issued.
        if (++it->failures >= kSmsMaxFailures)
            m_smsCodes.erase(it);
        return 50;
    }
    m_smsCodes.erase(it);
    return 0;
}

QJsonObject AccountServer::handleLogin(const QJsonObject &req)
{
    QString userName, pwd;
    if (!stringMember(req, "user_name", userName) || !stringMember(req, "user_pwd", pwd) || !isUserName(userName))
        return retObject(RetBadRequest);
    int checkid = 0;
    if (req.contains(QStringLiteral("checkid")) && !intMember(req, "checkid", checkid))
        return retObject(RetBadRequest);
    ServerAccount *account = m_store.find(userName);
    if (!account)
        return retObject(42);
    if (!AccountStore::checkPassword(*account, pwd))
        return retObject(43);
    // These users sign in with two requests: the first, without a checkid, triggers the code and
    // gets ret 1; the second repeats name and password along with the code. The password is
    // checked before this point, so a wrong one never causes an SMS code.
    if (m_config.smsLoginUsers.contains(userName)) {
        if (checkid == 0) {
            const int r = issueSmsCode(QStringLiteral("login"), userName);
            // Success becomes 1 because ret 0 would tell the client it is signed in; the 51 for
            // asking too often passes through.
            return retObject(r == 0 ? 1 : r);
        }
        const int r = checkSmsCode(QStringLiteral("login"), userName, checkid);
        if (r != 0)
            return retObject(r);
    }
    // A user has one current session. The old id must be noted before the insert below overwrites
    // it, or its holder would get 32 instead of 51.
    const auto old = m_sessions.constFind(userName);
    if (old != m_sessions.constEnd())
        m_replacedSessions.insert(old->id, userName);
    Session session;
    session.id = newSessionId();
    session.lastSeen = QDateTime::currentDateTimeUtc();
    m_sessions.insert(userName, session);

    QJsonObject reply = retObject(0);
    reply.insert(QStringLiteral("sessionid"), session.id);
    reply.insert(QStringLiteral("nickname"), account->nickname);
    reply.insert(QStringLiteral("email"), account->email);
    reply.insert(QStringLiteral("clinic"), account->clinic);
    // keys[0] to keys[3] go out as append1 to append4. The client needs the last two to decipher
    // classification replies.
    for (int i = 0; i < 4; ++i)
        reply.insert(QStringLiteral("append%1").arg(i + 1), QString::fromLatin1(account->keys[i].toBase64()));
    if (!m_config.notify.isEmpty())
        reply.insert(QStringLiteral("notify"), m_config.notify);
    log(QStringLiteral("signed in: %1").arg(userName));
    return reply;
}

// Passes on the exact code of checkSession, so the client can tell 32 from 51; the update handlers
// reduce both to RetNotSignedIn. A successful check is also what keeps the session alive.
QJsonObject AccountServer::handleKeepAlive(const QJsonObject &req)
{
    QString userName, sessionId;
    if (!stringMember(req, "user_name", userName) || !stringMember(req, "sessionid", sessionId))
        return retObject(RetBadRequest);
    if (!m_store.contains(userName))
        return retObject(42);
    return retObject(checkSession(userName, sessionId));
}

// Runs in two steps: mode 1 asks for an SMS code, mode 2 brings that code with the account data.
// Whether the name is free is checked in both, as it may have been taken in between.
QJsonObject AccountServer::handleRegister(const QJsonObject &req)
{
    QString userName;
    int mode = 0;
    if (!stringMember(req, "user_name", userName) || !isUserName(userName) || !intMember(req, "mode", mode))
        return retObject(RetBadRequest);
    // A missing or non-numeric "inter" reads as 0, so the mobile number rule applies unless the
    // client sends 1.
    const bool inter = req.value(QStringLiteral("inter")).toInt() == 1;
    if (!inter && !isMobileNumber(userName))
        return retObject(52);
    if (m_store.contains(userName))
        return retObject(43);
    if (mode == 1)
        return retObject(issueSmsCode(QStringLiteral("register"), userName));
    if (mode != 2)
        return retObject(RetBadRequest);
    QString pwd, email, clinic, nickname;
    int checkid = 0;
    if (!stringMember(req, "user_pwd", pwd) || !isDigest(pwd) || !intMember(req, "checkid", checkid)
        || !stringMember(req, "email", email) || !stringMember(req, "clinic", clinic))
        return retObject(RetBadRequest);
    if (req.contains(QStringLiteral("nickname")) && !stringMember(req, "nickname", nickname))
        return retObject(RetBadRequest);
    // Comes after every field check because a correct code is used up here; a malformed request
    // therefore does not cost the user the code.
    const int r = checkSmsCode(QStringLiteral("register"), userName, checkid);
    if (r != 0)
        return retObject(r);
    m_store.add(userName, pwd, nickname, email, clinic);
    saveAccounts();
    log(QStringLiteral("registered: %1").arg(userName));
    return retObject(0);
}

// Uses the same two modes as registration, but for an existing account. The SMS code takes the
// place of the old password, and it is again checked last so that a malformed request leaves it
// usable.
QJsonObject AccountServer::handlePasswd(const QJsonObject &req)
{
    QString userName;
    int mode = 0;
    if (!stringMember(req, "user_name", userName) || !intMember(req, "mode", mode))
        return retObject(RetBadRequest);
    ServerAccount *account = m_store.find(userName);
    if (!account)
        return retObject(42);
    if (mode == 1)
        return retObject(issueSmsCode(QStringLiteral("passwd"), userName));
    if (mode != 2)
        return retObject(RetBadRequest);
    QString pwd;
    int checkid = 0;
    if (!stringMember(req, "user_pwd", pwd) || !isDigest(pwd) || !intMember(req, "checkid", checkid))
        return retObject(RetBadRequest);
    const int r = checkSmsCode(QStringLiteral("passwd"), userName, checkid);
    if (r != 0)
        return retObject(r);
    AccountStore::setPassword(*account, pwd);
    saveAccounts();
    log(QStringLiteral("password reset: %1").arg(userName));
    return retObject(0);
}

QJsonObject AccountServer::handleUpdateUser(const QJsonObject &req)
{
    QString userName, sessionId, email, clinic, nickname;
    if (!stringMember(req, "user_name", userName) || !stringMember(req, "sessionid", sessionId)
        || !stringMember(req, "email", email) || !stringMember(req, "clinic", clinic))
        return retObject(RetBadRequest);
    // Without the member the stored nickname stays; an empty string clears it.
    const bool hasNickname = req.contains(QStringLiteral("nickname"));
    if (hasNickname && !stringMember(req, "nickname", nickname))
        return retObject(RetBadRequest);
    ServerAccount *account = m_store.find(userName);
    if (!account)
        return retObject(42);
    if (checkSession(userName, sessionId) != 0)
        return retObject(RetNotSignedIn);
    account->email = email;
    account->clinic = clinic;
    if (hasNickname)
        account->nickname = nickname;
    saveAccounts();
    return retObject(0);
}

QJsonObject AccountServer::handleUpdatePwd(const QJsonObject &req)
{
    QString userName, sessionId, oldPwd, newPwd;
    if (!stringMember(req, "user_name", userName) || !stringMember(req, "sessionid", sessionId)
        || !stringMember(req, "old_pwd", oldPwd) || !stringMember(req, "new_pwd", newPwd) || !isDigest(newPwd))
        return retObject(RetBadRequest);
    ServerAccount *account = m_store.find(userName);
    if (!account)
        return retObject(42);
    if (checkSession(userName, sessionId) != 0)
        return retObject(RetNotSignedIn);
    // Here 52 means a wrong old password, whereas registration uses the same number for a name
    // that is not a mobile number.
    if (!AccountStore::checkPassword(*account, oldPwd))
        return retObject(52);
    AccountStore::setPassword(*account, newPwd);
    saveAccounts();
    log(QStringLiteral("password changed: %1").arg(userName));
    return retObject(0);
}

int AccountServer::handleUpload(const QString &name, const QByteArray &bytes)
{
    const int marker = name.indexOf(QLatin1String(kUploadMarker));
    // The name must have a user part before the marker and a file part after it; an index of 0 or
    // -1 means the user part is empty or the marker is absent.
    if (marker <= 0 || marker + int(qstrlen(kUploadMarker)) >= name.size()) {
        log(QStringLiteral("upload refused: malformed name"));
        return 400;
    }
    const QString userName = name.left(marker);
    if (!m_store.contains(userName) || !m_sessions.contains(userName)) {
        log(QStringLiteral("upload refused: %1 is not signed in").arg(userName));
        return 403;
    }
    if (m_uploads.contains(name))
        m_uploadBytes -= m_uploads.value(name).bytes.size();
    // Oldest uploads make room first.
    while (!m_uploads.isEmpty() && (m_uploads.size() >= kMaxUploads || m_uploadBytes + bytes.size() > kMaxUploadTotal)) {
        auto oldest = m_uploads.begin();
        // QHash keeps no insertion order, so the entry with the smallest counter value is searched
        // for.
        for (auto it = m_uploads.begin(); it != m_uploads.end(); ++it) {
            if (it->order < oldest->order)
                oldest = it;
        }
        m_uploadBytes -= oldest->bytes.size();
        m_uploads.erase(oldest);
    }
    Upload upload;
    upload.bytes = bytes;
    upload.order = ++m_uploadCounter;
    m_uploads.insert(name, upload);
    m_uploadBytes += bytes.size();
    log(QStringLiteral("upload %1 (%2 bytes)").arg(name).arg(bytes.size()));
    return 200;
}

int AccountServer::handlePredict(const QByteArray &cipher, QByteArray &body, int &delayMs)
{
    delayMs = 0;
    QJsonDocument doc;
    if (!decryptJsonBody(cipher, m_config.bodyKey, m_config.bodyIv, doc) || !doc.isObject())
        return 400;
    const QJsonObject req = doc.object();
    QString userName, sessionId;
    if (!stringMember(req, "user_name", userName) || !stringMember(req, "sessionid", sessionId)
        || !req.value(QStringLiteral("images")).isArray())
        return 400;
    ServerAccount *account = m_store.find(userName);
    if (!account || checkSession(userName, sessionId) != 0)
        return 403;
    const QJsonArray images = req.value(QStringLiteral("images")).toArray();
    const QString prefix = userName + QLatin1String(kUploadMarker);
    QJsonArray results;
    PhotoClassifier::ReplyFault fault = PhotoClassifier::ReplyFault::None;
    for (int i = 0; i < images.size(); ++i) {
        const QString name = images.at(i).toObject().value(QStringLiteral("file_path")).toString();
        // The prefix ties each photograph to the signed-in user, so naming another user's upload
        // has no effect. Unknown names are skipped without an entry in the result.
        if (!name.startsWith(prefix) || !m_uploads.contains(name))
            continue;
        // Taking the upload out means it is classified once: the same name repeated in this or a
        // later request is skipped unless uploaded again.
        const Upload upload = m_uploads.take(name);
        m_uploadBytes -= upload.bytes.size();
        const QString fileName = name.mid(prefix.size());
        QString className;
        int rotate = 0;
        m_classifier.classify(fileName, i, className, rotate);
        const PhotoClassifier::Answer mapped = m_classifier.answer(fileName);
        // One fault applies to the whole reply; if several photographs map to one, the last wins.
        if (mapped.fault != PhotoClassifier::ReplyFault::None)
            fault = mapped.fault;
        // The longest delay counts, not the sum: 200 and 500 give 500.
        delayMs = qMax(delayMs, mapped.delayMs);
        QJsonObject item;
        item.insert(QStringLiteral("image_name"), mapped.imageName.isEmpty() ? fileName : mapped.imageName);
        item.insert(QStringLiteral("class"), className);
        item.insert(QStringLiteral("rotate"), rotate);
        // Landmarks are computed only when the mapping leaves the points undefined; a mapped JSON
        // null is sent as it is.
        item.insert(QStringLiteral("pt"), mapped.points.isUndefined()
                                              ? QJsonValue(PhotoClassifier::landmarks(className, upload.bytes))
                                              : mapped.points);
        results.append(item);
    }
    // Handled after the loop, so the uploads are used up even when a fault is answered.
    switch (fault) {
    case PhotoClassifier::ReplyFault::Fail:
        log(QStringLiteral("classification for %1 answered 500 as mapped").arg(userName));
        return 500;
    case PhotoClassifier::ReplyFault::Empty:
        return 200;
    case PhotoClassifier::ReplyFault::Undecipherable:
        body = QByteArray("\x01\x02 no cipher text");
        return 200;
    case PhotoClassifier::ReplyFault::NotObject:
        // Deciphers properly, but the top level is an array rather than the usual object.
        body = encryptBody(QJsonDocument(results).toJson(QJsonDocument::Compact), account->keys[2], account->keys[3]);
        return 200;
    case PhotoClassifier::ReplyFault::None:
        break;
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("version"), 1);
    reply.insert(QStringLiteral("res_list"), results);
    // The request came in under the shared body key, but the reply uses the account's own keys,
    // sent at sign-in as append3 and append4.
    body = encryptBody(QJsonDocument(reply).toJson(QJsonDocument::Compact), account->keys[2], account->keys[3]);
    log(QStringLiteral("classified %1 of %2 photographs for %3").arg(results.size()).arg(images.size()).arg(userName));
    return 200;
}
