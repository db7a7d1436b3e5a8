// Values of this installation that the program must not carry inside itself: server host, database
// passphrase, request-body key/IV, remembered-password key/IV and the home-page URL. Kept in
// "C:/ProgramData/Vexilo/install.ini" ("key:value" lines, mode 0600), created with fresh secrets when missing.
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

    // The settings in force, loaded (or created) on first use from defaultFilePath().
    static const InstallSettings &instance();
    // Re-reads the file (tests, and after the stand-in server rewrote it).
    static void reload();

    static QString defaultFilePath();
    // Reads path; a missing file is created with fresh random secrets. Missing or malformed keys get fresh
    // values and the file is rewritten. False when the file can neither be read nor written.
    bool loadOrCreate(const QString &path);
    bool save(const QString &path) const;
    static InstallSettings generate();
};
