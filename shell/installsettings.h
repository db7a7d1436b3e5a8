// Values of this installation that the program must not carry inside itself: server host, database
// passphrase, request-body key/IV, remembered-password key/IV and the home-page URL. Kept in
// "C:/ProgramData/Vexilo/install.ini" ("key:value" lines, mode 0600), created with fresh secrets when missing
// and never rewritten once it exists.
#pragma once

#include <QByteArray>
#include <QString>

class InstallSettings
{
public:
    QString serverHost;        // "serverHost:"   default 127.0.0.1
    QString dbPassphrase;      // "dbPassphrase:" text
    QByteArray bodyKey;        // "bodyKey:"      16 bytes, hex in the file
    QByteArray bodyIv;         // "bodyIv:"       16 bytes, hex in the file
    QByteArray pwdKey;         // "pwdKey:"       32 bytes, hex in the file
    QByteArray pwdIv;          // "pwdIv:"        16 bytes, hex in the file
    QString homePageUrl;       // "homePage:"

    // The settings in force, loaded (or created) on first use from defaultFilePath(). When that failed the
    // secrets are empty and isUsable() is false: the program must not start then.
    static const InstallSettings &instance();
    static bool isUsable();
    // Re-reads the file (tests, and after the stand-in server rewrote it).
    static void reload();

    static QString defaultFilePath();
    // Reads path; a missing file is created with fresh random secrets. False, with the secrets empty and the
    // file left as it is, when an existing file cannot be read or lacks a secret (dbPassphrase, bodyKey, bodyIv,
    // pwdKey, pwdIv) or holds a malformed one; also false when a missing file cannot be written. A missing
    // serverHost or homePage takes its default.
    bool loadOrCreate(const QString &path);
    bool save(const QString &path) const;
    static InstallSettings generate();
};
