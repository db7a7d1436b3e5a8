// The installation settings file: created with fresh secrets and owner-only mode, read back, repaired.
#include "shell/installsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_InstallSettings : public QObject
{
    Q_OBJECT

private slots:
    void createdWhenMissing();
    void readBack();
    void malformedValuesReplaced();
    void underDriveRoot();
};

void tst_InstallSettings::createdWhenMissing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/install.ini"));
    InstallSettings a;
    QVERIFY(a.loadOrCreate(path));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(a.serverHost, QStringLiteral("127.0.0.1"));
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

void tst_InstallSettings::malformedValuesReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("serverHost:10.0.0.5\ndbPassphrase:keep me\nbodyKey:00ff\nbodyIv:zz\npwdKey:\nhomePage:https://x.example/\n");
    }
    InstallSettings s;
    QVERIFY(s.loadOrCreate(path));
    QCOMPARE(s.serverHost, QStringLiteral("10.0.0.5"));
    QCOMPARE(s.dbPassphrase, QStringLiteral("keep me"));
    QCOMPARE(s.homePageUrl, QStringLiteral("https://x.example/"));
    QCOMPARE(s.bodyKey.size(), 16);
    QCOMPARE(s.pwdKey.size(), 32);
    InstallSettings again;
    QVERIFY(again.loadOrCreate(path));
    QCOMPARE(again.bodyKey, s.bodyKey);
    QCOMPARE(again.dbPassphrase, QStringLiteral("keep me"));
}

void tst_InstallSettings::underDriveRoot()
{
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    QCOMPARE(InstallSettings::defaultFilePath(), drives.filePath(QStringLiteral("C/ProgramData/Vexilo/install.ini")));
    InstallSettings::reload();
    const InstallSettings &s = InstallSettings::instance();
    QVERIFY(QFileInfo::exists(InstallSettings::defaultFilePath()));
    QCOMPARE(s.bodyKey.size(), 16);
}

QTEST_GUILESS_MAIN(tst_InstallSettings)
#include "tst_installsettings.moc"
