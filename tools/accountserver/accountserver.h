// The stand-in account server: a minimal HTTP/1.1 server on loopback speaking the account protocol
// (sign-in with SMS codes, keep-alive, registration, password reset, account and password update,
// photo upload and classification).
#pragma once

#include "accountstore.h"
#include "photoclassifier.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

#include <memory>

class HttpRequestReader;
class QFile;
class QTcpSocket;

struct AccountServerConfig
{
    quint16 port = 8094;
    QString dataDir;
    QByteArray bodyKey;                 // 16 bytes
    QByteArray bodyIv;                  // 16 bytes
    QSet<QString> smsLoginUsers;        // accounts whose sign-in asks for an SMS code
    QString notify;                     // sent as "notify" with every sign-in when not empty
    int sessionTimeoutSecs = 600;       // a session without keep-alive for this long expires (code 32)
};

class AccountServer : public QObject
{
    Q_OBJECT
public:
    // Result codes of this server beyond the protocol's own.
    enum { RetBadRequest = 40, RetNotSignedIn = 41 };

    AccountServer(const AccountServerConfig &config, PhotoClassifier classifier, QObject *parent = nullptr);
    ~AccountServer() override;

    // Loads the accounts and opens the log; false with error.
    bool open(QString &error);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    AccountStore &accounts() { return m_store; }
    bool saveAccounts();

    // Writes a line to the console and the log (never secrets other than SMS codes).
    void log(const QString &line);

private:
    struct Session
    {
        QString id;
        QDateTime lastSeen;
    };
    struct SmsCode
    {
        int code = 0;
        QDateTime issued;
        int failures = 0;
    };
    struct Upload
    {
        QByteArray bytes;
        quint64 order = 0;
    };

    void slot_newConnection();
    void slot_readyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);
    void dispatch(QTcpSocket *socket, const HttpRequestReader &request);

    QJsonObject handleLogin(const QJsonObject &req);
    QJsonObject handleKeepAlive(const QJsonObject &req);
    QJsonObject handleRegister(const QJsonObject &req);
    QJsonObject handlePasswd(const QJsonObject &req);
    QJsonObject handleUpdateUser(const QJsonObject &req);
    QJsonObject handleUpdatePwd(const QJsonObject &req);
    int handleUpload(const QString &name, const QByteArray &bytes);
    // HTTP status; body the enciphered classification reply on 200.
    int handlePredict(const QByteArray &cipher, QByteArray &body, int &delayMs);

    // 0 when the session is the user's current one, else the refusal code.
    int checkSession(const QString &userName, const QString &sessionId);
    // Issues a code for purpose + user and prints it; 0, or 51 when asked too often.
    int issueSmsCode(const QString &purpose, const QString &userName);
    // 0 when code matches (the code is used up), else 50.
    int checkSmsCode(const QString &purpose, const QString &userName, int code);

    AccountServerConfig m_config;
    PhotoClassifier m_classifier;
    AccountStore m_store;
    QTcpServer m_server;
    std::unique_ptr<QFile> m_log;
    QHash<QTcpSocket *, HttpRequestReader *> m_readers;
    QHash<QString, Session> m_sessions;                 // user name -> current session
    QHash<QString, QString> m_replacedSessions;         // earlier session id -> user name
    QHash<QString, SmsCode> m_smsCodes;                 // purpose + '\n' + user name -> code
    QHash<QString, QList<QDateTime>> m_smsRequests;     // the same key -> recent requests
    QHash<QString, Upload> m_uploads;                   // upload name -> bytes
    qint64 m_uploadBytes = 0;
    quint64 m_uploadCounter = 0;
};
