// Accounts of the stand-in account server, kept in a JSON file of their own. Passwords are stored only as a
// salted SHA-256 of the MD5 hex digest the client sends.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

struct ServerAccount
{
    QString userName;
    QString nickname;
    QString email;
    QString clinic;
    QByteArray salt;            // 16 random bytes
    QByteArray pwdDigest;       // SHA-256(salt + lower-case MD5 hex)
    QByteArray keys[4];         // key pair 1 (32 + 16 bytes) and key pair 2 (16 + 16 bytes)
};

class AccountStore
{
public:
    // Reads the file; a missing file is an empty store. False (with error) for a file that cannot be read
    // or parsed.
    bool load(const QString &path, QString &error);
    // Replaces the file as a whole; false when it cannot be written.
    bool save() const;

    ServerAccount *find(const QString &userName);
    bool contains(const QString &userName) const { return m_accounts.contains(userName); }
    // Adds a new account with fresh random keys; false when the name is taken.
    bool add(const QString &userName, const QString &md5Hex, const QString &nickname, const QString &email,
             const QString &clinic);

    static void setPassword(ServerAccount &account, const QString &md5Hex);
    static bool checkPassword(const ServerAccount &account, const QString &md5Hex);

private:
    QString m_path;
    QMap<QString, ServerAccount> m_accounts;
};
