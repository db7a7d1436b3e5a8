// The remembered password after a password change: only the password line of a settings file changes.
#include "account/widgets/rememberedpassword.h"

#include "common/recordingprompter.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "common/teststartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, which can't equal the expected text, so a missing
// file fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the expected line with the program's own encryption and encoding. The final comparison
// therefore relies on the same password giving the same bytes each time it is encrypted.
QByteArray passwordLine(const QByteArray &password)
{
    return "usePwd:" + encodeRememberedPasswordForLine(encryptRememberedPassword(password.constData(), password.size()));
}

} // namespace

class tst_RememberedPassword : public QObject
{
    Q_OBJECT

private slots:
    void onlyPasswordLineChanges_data();
    void onlyPasswordLineChanges();

private:
    RecordingPrompter m_prompter;
};

void tst_RememberedPassword::onlyPasswordLineChanges_data()
{
    // lastLogin picks which settings file is written and checked; remembered decides whether that
    // file holds a "remember" line.
    QTest::addColumn<bool>("lastLogin");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("account file") << false << true;
    QTest::newRow("last sign-in file") << true << true;
    QTest::newRow("nothing remembered") << false << false;
}

void tst_RememberedPassword::onlyPasswordLineChanges()
{
    QFETCH(bool, lastLogin);
    QFETCH(bool, remembered);
    const QString name = QStringLiteral("13900000001");
    const QString path = lastLogin ? g_app->lastLoginIniFile() : g_app->userConfigFile(name);
    QVERIFY(makePath(dirPathOf(path)));
    // The patients folder cannot be reached now (an unplugged drive): its line must stay all the same.
    const QByteArray head = "version:1\nPatientsDir:/nowhere/unplugged/patients\nusrName:" + name.toUtf8() + "\n";
    const QByteArray tail = QByteArray(remembered ? "remember\n" : "") + "strDefaultDoctor:王医生\n";
    // The old password is written in every row, so "nothing remembered" can show that without the
    // "remember" line it stays as it was.
    QVERIFY(writeFileBytes(path, head + passwordLine("old pw") + "\n" + tail));

    // The settings in memory differ from the file on purpose: if the replacement loaded the file
    // into them, usrName would become 13900000001 and the last two comparisons would fail.
    g_app->m_settings = app_settings();
    g_app->m_settings.usrName = QStringLiteral("someone else");
    g_app->m_settings.PatientsDir = QStringLiteral("/kept");
    replaceRememberedPassword(name, QStringLiteral("new pw"));

    QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    // Compares the whole file byte for byte, so a reordered, dropped or re-encoded line fails too,
    // including the doctor's non-ASCII name.
    QCOMPARE(readAll(path), head + passwordLine(remembered ? "new pw" : "old pw") + "\n" + tail);
    QCOMPARE(g_app->m_settings.usrName, QStringLiteral("someone else"));
    QCOMPARE(g_app->m_settings.PatientsDir, QStringLiteral("/kept"));
}

int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    tst_RememberedPassword test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rememberedpassword.moc"
