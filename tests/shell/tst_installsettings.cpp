// The installation settings file: created with fresh secrets and owner-only mode, read back, repaired.
#include "shell/installsettings.h"

#include "common/filesizelimit.h"
#include "common/teststartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Each test works in its own temporary folder and drives loadOrCreate(), save() or the shared
// instance against real files. Together they fix one rule: a missing file is created, while an
// existing file that is damaged or unreadable is refused and left as it was. Replacing it would
// lose the passphrase and keys it may still hold.
class tst_InstallSettings : public QObject
{
    Q_OBJECT

private slots:
    void createdWhenMissing();
    void readBack();
    void brokenFileRefused_data();
    void brokenFileRefused();
    void unreadableFileRefused();
    void missingPlainValuesDefault();
    void underDriveRoot();
    void saveUnderFileSizeLimitKeepsTheOldFile();
};

void tst_InstallSettings::saveUnderFileSizeLimitKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    InstallSettings a;
    QVERIFY(a.loadOrCreate(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    // The old text must be longer than the limit set below, or the failing write would prove
    // nothing.
    QVERIFY(old.size() > 64);

    // The copy shares all secrets with the first object and differs only in the host, so the host
    // tells which version is on disk.
    InstallSettings b = a;
    b.serverHost = QStringLiteral("server.example");
    // Starts as true so that the check after the block passes only if save() itself reported the
    // failure.
    bool saved = true;
    {
        // The whole text stays in the write buffer until the commit; the disk takes 64 bytes.
        FileSizeLimit limit(64);
        QVERIFY(limit.ok());
        saved = b.save(path);
    }
    QVERIFY(!saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    file.close();
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("install.ini")});
    InstallSettings read;
    QVERIFY(read.loadOrCreate(path));
    QCOMPARE(read.serverHost, a.serverHost);
    // loadOrCreate() would also succeed by making a new file. The equal key shows that the old one
    // was read.
    QCOMPARE(read.bodyKey, a.bodyKey);

    // The same object saves well without the limit, so the earlier failure came from the limit and
    // not from its values.
    QVERIFY(b.save(path));
    QVERIFY(read.loadOrCreate(path));
    QCOMPARE(read.serverHost, QStringLiteral("server.example"));
}

void tst_InstallSettings::createdWhenMissing()
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so loadOrCreate() has to create the parent folder as
    // well.
    const QString path = dir.filePath(QStringLiteral("sub/install.ini"));
    InstallSettings a;
    QVERIFY(a.loadOrCreate(path));
    QVERIFY(QFileInfo::exists(path));
    // The mask keeps only the read and write bits of group and others, and none may remain. Mode
    // 0600 leaves nothing, while 0640 would leave ReadGroup and fail.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(a.serverHost, QStringLiteral("127.0.0.1"));
    // Sizes are in decoded bytes. The file holds hex, so 16 bytes take 32 digits and the 32-byte
    // password key takes 64.
    QCOMPARE(a.bodyKey.size(), 16);
    QCOMPARE(a.bodyIv.size(), 16);
    QCOMPARE(a.pwdKey.size(), 32);
    QCOMPARE(a.pwdIv.size(), 16);
    QVERIFY(a.dbPassphrase.size() >= 32);

    // Another installation gets other secrets.
    QTemporaryDir other;
    InstallSettings b;
    QVERIFY(b.loadOrCreate(other.filePath(QStringLiteral("install.ini"))));
    QVERIFY(a.bodyKey != b.bodyKey);
    QVERIFY(a.dbPassphrase != b.dbPassphrase);
}

void tst_InstallSettings::readBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    InstallSettings a;
    QVERIFY(a.loadOrCreate(path));
    // Taken before the second load, so that the comparison at the end covers whatever that load
    // does to the file.
    const QByteArray bytes = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    InstallSettings b;
    QVERIFY(b.loadOrCreate(path));
    QCOMPARE(b.bodyKey, a.bodyKey);
    QCOMPARE(b.pwdKey, a.pwdKey);
    QCOMPARE(b.dbPassphrase, a.dbPassphrase);
    QCOMPARE(b.homePageUrl, a.homePageUrl);
    // A complete file is not rewritten.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void tst_InstallSettings::brokenFileRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    // Each row spoils one entry of this text. The entry name is part of each search string because
    // several values start with the same digits, and replace() changes every match.
    const QByteArray good = "serverHost:10.0.0.5\ndbPassphrase:keep me\nbodyKey:00112233445566778899aabbccddeeff\n"
                            "bodyIv:00112233445566778899aabbccddeeff\n"
                            "pwdKey:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
                            "pwdIv:00112233445566778899aabbccddeeff\nhomePage:https://x.example/\n";
    QTest::newRow("no passphrase") << QByteArray(good).replace("dbPassphrase:keep me\n", "");
    QTest::newRow("empty passphrase") << QByteArray(good).replace("dbPassphrase:keep me", "dbPassphrase:");
    // Drops four digits: 28 are left, which is 14 bytes instead of 16.
    QTest::newRow("short body key") << QByteArray(good).replace("bodyKey:0011", "bodyKey:");
    // The length stays at 32 characters, but two of them are not hex digits. A decoder that skips
    // those would get 15 bytes.
    QTest::newRow("body iv not hex") << QByteArray(good).replace("bodyIv:0011", "bodyIv:zz11");
    // The value is intact but stands under an unknown name, so the password key counts as missing.
    QTest::newRow("no password key") << QByteArray(good).replace("pwdKey:", "pwdKex:");
    // Adds two digits, making 34, or 17 bytes. A value that is too long is refused, not cut.
    QTest::newRow("password iv too long") << QByteArray(good).replace("pwdIv:0011", "pwdIv:001122");
    // An empty file exists, so it is refused like a damaged one and not filled with new secrets.
    QTest::newRow("empty file") << QByteArray();
}

void tst_InstallSettings::brokenFileRefused()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    InstallSettings s;
    QVERIFY(!s.loadOrCreate(path));
    // All secrets must be empty, even those that were valid in the file. In the "short body key"
    // row the passphrase is fine, yet it must not be handed out.
    QVERIFY(s.dbPassphrase.isEmpty());
    QVERIFY(s.bodyKey.isEmpty());
    QVERIFY(s.pwdKey.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

void tst_InstallSettings::unreadableFileRefused()
{
    // A folder where the file should be: it exists but cannot be read, and stays.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    QVERIFY(QDir().mkpath(path));
    InstallSettings s;
    QVERIFY(!s.loadOrCreate(path));
    QVERIFY(s.dbPassphrase.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
}

// Host and home page are not secrets, so their absence is no error: defaults are used in memory
// and the file is not rewritten to add them.
void tst_InstallSettings::missingPlainValuesDefault()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    const QByteArray text = "dbPassphrase:keep me\nbodyKey:00112233445566778899aabbccddeeff\n"
                            "bodyIv:ffeeddccbbaa99887766554433221100\n"
                            "pwdKey:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
                            "pwdIv:00112233445566778899aabbccddeeff\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    InstallSettings s;
    QVERIFY(s.loadOrCreate(path));
    QCOMPARE(s.serverHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(s.homePageUrl, QStringLiteral("https://www.vexilo.example/"));
    QCOMPARE(s.dbPassphrase, QStringLiteral("keep me"));
    QCOMPARE(s.bodyIv, QByteArray::fromHex("ffeeddccbbaa99887766554433221100"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

void tst_InstallSettings::underDriveRoot()
{
    QTemporaryDir drives;
    // Must be set before the default path is asked for: drive C then becomes the folder "C" below
    // the temporary one, and the real drive is not touched.
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    QCOMPARE(InstallSettings::defaultFilePath(), drives.filePath(QStringLiteral("C/ProgramData/Vexilo/install.ini")));
    InstallSettings::reload();
    const InstallSettings &s = InstallSettings::instance();
    QVERIFY(QFileInfo::exists(InstallSettings::defaultFilePath()));
    QCOMPARE(s.bodyKey.size(), 16);
    QVERIFY(InstallSettings::isUsable());

    // A broken file: not usable, and not replaced.
    QFile f(InstallSettings::defaultFilePath());
    // Leaves a single entry whose key decodes to one byte, with all other secrets missing. The
    // file is closed before reload() so that the text is on disk.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("bodyKey:00\n");
    f.close();
    InstallSettings::reload();
    QVERIFY(!InstallSettings::isUsable());
    // The shared instance must not keep the secrets of the earlier good load.
    QVERIFY(InstallSettings::instance().dbPassphrase.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("bodyKey:00\n"));
}

VEXILO_TEST_GUILESS_MAIN(tst_InstallSettings)
#include "tst_installsettings.moc"
