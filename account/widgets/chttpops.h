// Client of the account server: every request of the program, each waiting in a local event loop.
#pragma once

#include "photos/sorting/sortingclassifier.h"
#include "shell/apptypes.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QNetworkReply;
class QUrl;

class cHttpOps : public QObject, public sortingClassifier
{
    Q_OBJECT
public:
    explicit cHttpOps(QObject *parent = nullptr);

    // Server host; empty (the default) means InstallSettings::instance().serverHost.
    void setServerHost(const QString &host);
    // Host and port; a port <= 0 means the default (VEXILO_SERVER_PORT from the environment, else 8094).
    void setServer(const QString &host, int port);
    QString serverHost() const;
    int serverPort() const;
    // Wait limits in milliseconds: JSON and classification requests (60000), each photo upload (20000).
    void setTimeouts(int jsonMs, int uploadMs);

    // Sign-in. 0: signed in, the account (state 3), session id and both key pairs are stored in g_app;
    // 1: an SMS code is needed (nothing changed); otherwise the server's code or a negative transport code
    // with errorText set (empty for a reply without "ret"). A refusal by the server signs the application
    // out. smsCode 0 sends none.
    int login(const QString &userName, const QString &password, int smsCode, QString &errorText);
    // keepAlive's result when it sent nothing because an earlier keep-alive still waits.
    static constexpr int kKeepAliveInProgress = -3;
    // Posts the signed-in user_name and sessionid. 0 on success, < 0 on a transport failure, > 0 the server's
    // code with the text to show in errorText. kKeepAliveInProgress without any request while an earlier
    // keep-alive still waits.
    int keepAlive(QString &errorText);
    bool keepAliveInProgress() const { return m_keepAliveBusy; }
    // mode 1 asks for an SMS code, mode 2 registers / sets the new password. 0 or < 0 with errorText.
    int registerUser(const user_info &user, const QString &smsCode, int mode, QString &errorText);
    int resetPassword(const QString &userName, const QString &newPassword, const QString &smsCode, int mode,
                      QString &errorText);
    // Sends user name, session id, nickname, email and clinic of user. 0 or < 0 with errorText.
    int updateUserInfo(const user_info &user, QString &errorText);
    // For the signed-in account; passwords in plain text. 0 or < 0 with errorText.
    int updatePassword(const QString &oldPassword, const QString &newPassword, QString &errorText);

    // Uploads the photographs in order, then asks for their classification. 0 with the raw reply (enciphered
    // with key pair 2; only an HTTP 200 reply with a non-empty body counts), -1 network error, -2 time-out,
    // -4 an upload or the classification answered with another status, or an empty classification body.
    // A refusal (HTTP 401 or 403) that the keep-alive confirms (the session is no longer valid there) is -4
    // with the keep-alive's text for the server's code in errorText (e.g. "网络连接超时!" for an expired one),
    // and the application asks for the sign-in again (forceReLoginLater), which says that text; while such a
    // re-sign-in is pending nothing is sent and the result is -4 at once.
    // reply is empty on failure. Item is any record with a file_path member (align_file_info).
    template <class Item>
    int predictImages(const std::vector<Item> &items, QByteArray &reply, QString &errorText)
    {
        QStringList paths;
        for (const Item &item : items)
            paths.append(item.file_path);
        return predictImageFiles(paths, reply, errorText);
    }
    int predictImages(const std::vector<align_file_info> &items, QByteArray &reply, QString &errorText) override
    {
        return predictImages<align_file_info>(items, reply, errorText);
    }
    int predictImageFiles(const QStringList &photoPaths, QByteArray &reply, QString &errorText);

    // POST of an enciphered JSON body. The HTTP status (>= 0) with the parsed reply, -1 network error,
    // -2 time-out, -4 a body that does not decipher to JSON (reply null).
    int postJson(const QString &url, const QByteArray &body, QJsonDocument &reply, QString &errorText,
                 bool keepLong);
    // POST of an enciphered JSON body whose reply is handed back unread: 0, -1 or -2. httpStatus, when
    // given, receives the reply's status (0 when it has none).
    int postRaw(const QString &url, const QByteArray &body, QByteArray &reply, QString &errorText,
                int *httpStatus = nullptr);

private:
    // After a request refused with httpStatus: true when the keep-alive says the session is no longer valid;
    // errorText then becomes its message for the server's code, and the sign-in is asked for again.
    bool sessionRefused(int httpStatus, QString &errorText);
    // Posts body and waits at most timeoutMs; 0 with status and body, -1 or -2 with errorText. status is
    // also set when the server answered with an HTTP error status (-1).
    int post(const QUrl &url, const QByteArray &body, const char *contentType, int timeoutMs, int &status,
             QByteArray &replyBody, QString &errorText);
    QString url(const char *format) const;

    QString m_host;
    int m_port = 0;
    int m_jsonTimeoutMs = 60000;
    int m_uploadTimeoutMs = 20000;
    bool m_keepAliveBusy = false;
};
