// Tests of the Settings dialog: folder and database display, and switching the patients folder only after
// the new folder and its database passed, on real SQLCipher files.
#include "shell/widgets/settingoptiondlg.h"

#include "common/recordingprompter.h"
#include "common/sqlciphertool.h"
#include "patients/cpatientdb.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "common/teststartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives an empty array if the file can't be opened, so two missing files compare as equal. A test
// that relies on unchanged bytes should also check that there was content.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The dialog is driven through its buttons and judged by what it leaves behind: the settings in
// g_app, the two settings files and the recorded messages. g_app outlives the single tests, so
// init() sets it up anew before each test function and each data row.
class tst_SettingOptionDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsMissingDatabase();
    void browse();
    void emptyFolderSavesNothing();
    void switchToFolder_data();
    void switchToFolder();
    void failedUpgradeKeepsOldFolder_data();
    void failedUpgradeKeepsOldFolder();
    void cancelSavesNothing();
    void version1FolderMigratesItsOwnFiles();

private:
    // Only builds a path below the temporary folder; creating the folder is left to the caller.
    QString dir(const QString &name) const { return m_root->filePath(name); }
    void makeDatabase(const QString &folder);
    QTemporaryDir *m_root = nullptr;
    // Stands in for the user: tests queue folder choices in paths beforehand and afterwards read
    // what was shown from captions, boxes and texts().
    RecordingPrompter *m_prompter = nullptr;
};

void tst_SettingOptionDlg::init()
{
    m_root = new QTemporaryDir;
    QVERIFY(QDir().mkpath(dir(QStringLiteral("old"))));
    // Replaces the whole settings object, so values such as DBVersion that an earlier test changed
    // don't carry over.
    g_app->m_settings = app_settings();
    g_app->m_settings.PatientsDir = dir(QStringLiteral("old"));
    g_app->m_userInfo.user_name = QStringLiteral("tester");
    QVERIFY(QDir().mkpath(dirPathOf(g_app->userConfigFile(QStringLiteral("tester")))));
    // Both files are written while "old" is the current folder, so the tests have real content to
    // compare before and after.
    QVERIFY(g_app->writeSettingsFile(g_app->userConfigFile(QStringLiteral("tester")), false));
    QVERIFY(g_app->writeSettingsFile(g_app->lastLoginIniFile(), true));
    m_prompter = new RecordingPrompter;
}

// QtTest calls this after a failed test too. Deleting the QTemporaryDir removes the folder with
// all the databases and files created in it.
void tst_SettingOptionDlg::cleanup()
{
    delete m_prompter;
    delete m_root;
}

// Opening creates the database file if it is missing, and 0 means success. It is closed again so
// that the dialog can open it by itself. A failed check returns from this helper only: the test is
// marked as failed, but the calling function goes on.
void tst_SettingOptionDlg::makeDatabase(const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    CPatientDB db;
    QCOMPARE(db.openDataBase(joinPath(folder, QStringLiteral("vexilo.db"))), 0);
    db.closeDataBase();
}

// The folder exists but has no vexilo.db, and that alone marks it as invalid. The second half
// needs a new dialog because the first was built before the database existed.
void tst_SettingOptionDlg::showsMissingDatabase()
{
    SettingOptionDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Vexis设置"));
    QCOMPARE(dlg.folderText(), g_app->patientsDir());
    QVERIFY(dlg.folderMarkedInvalid());
    QCOMPARE(dlg.databaseText(), QStringLiteral("无效文件: ") + joinPath(dir(QStringLiteral("old")), "vexilo.db"));

    makeDatabase(dir(QStringLiteral("old")));
    SettingOptionDlg again;
    QVERIFY(!again.folderMarkedInvalid());
    QCOMPARE(again.databaseText(), g_app->databaseFile());
}

void tst_SettingOptionDlg::browse()
{
    makeDatabase(dir(QStringLiteral("withdb")));
    QVERIFY(QDir().mkpath(dir(QStringLiteral("nodb"))));
    SettingOptionDlg dlg;
    auto *browse = dlg.findChild<QPushButton *>(QStringLiteral("m_btnSetVexis"));
    QVERIFY(browse);

    // The answer must be queued before the click, since the dialog asks for the folder while it
    // handles the click.
    m_prompter->paths.push_back(dir(QStringLiteral("withdb")));
    browse->click();
    QCOMPARE(m_prompter->captions.last(), QStringLiteral("选择患者信息路径"));
    QCOMPARE(dlg.folderText(), dir(QStringLiteral("withdb")));
    QCOMPARE(dlg.databaseText(), joinPath(dir(QStringLiteral("withdb")), "vexilo.db"));
    QVERIFY(!dlg.databaseMarkedInvalid());

    m_prompter->paths.push_back(dir(QStringLiteral("nodb")));
    browse->click();
    QVERIFY(dlg.databaseMarkedInvalid());
    QVERIFY(dlg.databaseText().startsWith(QStringLiteral("无效文件: ")));

    // An empty path is what a cancelled folder chooser returns. The folder chosen before and its
    // invalid mark must both stay.
    m_prompter->paths.push_back(QString());
    browse->click();
    QCOMPARE(dlg.folderText(), dir(QStringLiteral("nodb")));
    QVERIFY(dlg.databaseMarkedInvalid());
}

void tst_SettingOptionDlg::emptyFolderSavesNothing()
{
    const QByteArray before = readBytes(g_app->lastLoginIniFile());
    SettingOptionDlg dlg;
    dlg.setFolderText(QString());
    dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
    QCOMPARE(m_prompter->texts(), QStringList({QStringLiteral("Vexis路径不能为空!")}));
    // Rejected is also the initial result of a QDialog, so this shows that the dialog was not
    // accepted, not that it was closed.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->patientsDir(), dir(QStringLiteral("old")));
    QCOMPARE(readBytes(g_app->lastLoginIniFile()), before);
}

void tst_SettingOptionDlg::switchToFolder_data()
{
    QTest::addColumn<bool>("withDatabase");
    QTest::newRow("without database") << false;
    QTest::newRow("with database") << true;
}

void tst_SettingOptionDlg::switchToFolder()
{
    QFETCH(bool, withDatabase);
    const QString target = dir(QStringLiteral("new"));
    if (withDatabase)
        makeDatabase(target);
    else
        QVERIFY(QDir().mkpath(target));
    // Set after the database is made, so the 4 isn't there from makeDatabase(); the end of the
    // test expects to read it from the database in the new folder.
    g_app->m_settings.DBVersion = 3;
    g_app->m_settings.BackupPeriod = 4;

    SettingOptionDlg dlg;
    dlg.setFolderText(target);
    dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_app->patientsDir(), target);
    // The chosen folder is stored in the user's own file and must not appear in the file of the
    // last login.
    QVERIFY(readBytes(g_app->userConfigFile(QStringLiteral("tester"))).contains(("PatientsDir:" + target).toUtf8()));
    QVERIFY(!readBytes(g_app->lastLoginIniFile()).contains("PatientsDir:"));
    if (withDatabase) {
        app_settings stored;
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        // Mind the different return values: openDataBase() gives 0 on success, while
        // readConfigure() is expected to give 1.
        QCOMPARE(db.readConfigure(&stored), 1);
        db.closeDataBase();
        QCOMPARE(stored.BackupPeriod, 4);
    }
}

void tst_SettingOptionDlg::failedUpgradeKeepsOldFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("dbBytes");   // empty: the folder is not created
    QTest::newRow("missing folder") << "absent" << QByteArray();
    // The file exists and has a plausible size, but its bytes are no database, so the failure
    // comes from opening it and not from a missing file.
    QTest::newRow("not a database") << "broken" << QByteArray(4096, 'x');
}

void tst_SettingOptionDlg::failedUpgradeKeepsOldFolder()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, dbBytes);
    const QString target = dir(folder);
    if (!dbBytes.isEmpty()) {
        QVERIFY(QDir().mkpath(target));
        // f is local to this block, so it is flushed and closed before the dialog reads the file.
        QFile f(joinPath(target, QStringLiteral("vexilo.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(dbBytes);
    }
    const QByteArray userBefore = readBytes(g_app->userConfigFile(QStringLiteral("tester")));
    const QByteArray lastBefore = readBytes(g_app->lastLoginIniFile());

    SettingOptionDlg dlg;
    dlg.setFolderText(target);
    dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
    QVERIFY(!m_prompter->boxes.empty());
    // For the missing folder it is enough that some message appears; the exact text is checked
    // only for the broken database.
    if (!dbBytes.isEmpty())
        QCOMPARE(m_prompter->texts().last(), QStringLiteral("更新Vexis配置失败!"));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->patientsDir(), dir(QStringLiteral("old")));
    QCOMPARE(readBytes(g_app->userConfigFile(QStringLiteral("tester"))), userBefore);
    QCOMPARE(readBytes(g_app->lastLoginIniFile()), lastBefore);
    // Shows that the snapshot was not empty; otherwise the comparison above could pass with a file
    // that was never readable.
    QVERIFY(userBefore.contains(("PatientsDir:" + dir(QStringLiteral("old"))).toUtf8()));
}

// A different folder is chosen first, so there is a pending change that the exit button has to
// discard.
void tst_SettingOptionDlg::cancelSavesNothing()
{
    QVERIFY(QDir().mkpath(dir(QStringLiteral("other"))));
    const QByteArray before = readBytes(g_app->userConfigFile(QStringLiteral("tester")));
    SettingOptionDlg dlg;
    m_prompter->paths.push_back(dir(QStringLiteral("other")));
    dlg.findChild<QPushButton *>(QStringLiteral("m_btnSetVexis"))->click();
    dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonExit"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_app->patientsDir(), dir(QStringLiteral("old")));
    QCOMPARE(readBytes(g_app->userConfigFile(QStringLiteral("tester"))), before);
}

void tst_SettingOptionDlg::version1FolderMigratesItsOwnFiles()
{
    // A database of schema version 1 in the chosen folder; its patient Li still has files of key pair 2.
    const QString target = dir(QStringLiteral("v1"));
    QVERIFY(QDir().mkpath(target));
    QFile sql(QStringLiteral(VEXILO_TEST_DATA "/patients/schema-v1.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    bool ok = false;
    QString errors;
    runSqlcipherTool(joinPath(target, QStringLiteral("vexilo.db")),
                     QStringLiteral("PRAGMA key='%1';\n").arg(InstallSettings::instance().dbPassphrase)
                         + QString::fromUtf8(sql.readAll()),
                     &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    // Gives the two key pairs different bytes, 0x11 to 0x20 and 0x81 to 0x90, so a file written
    // with one can't be read with the other.
    for (int i = 0; i < 16; ++i) {
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x11 + i);
        g_app->m_fileKey2[i] = static_cast<unsigned char>(0x81 + i);
    }
    const QJsonDocument doc(QJsonObject{{QStringLiteral("version"), 1}});
    const QString slides = joinPath(target, QStringLiteral("Li/image_align/ppt_align/ppt.align"));
    QVERIFY(QDir().mkpath(dirPathOf(slides)));
    QVERIFY(writeEncryptedJson(slides, doc, true, fileKeyPair(2)));
    QJsonDocument read;
    // Confirms the starting point: the file can't be read with pair 1 yet. Without this, the
    // successful read after the switch would prove nothing about the migration.
    QVERIFY(!readEncryptedJson(slides, read, fileKeyPair(1)));
    // The old folder holds a patient of the same name whose folder must stay as it is.
    QVERIFY(QDir().mkpath(dir(QStringLiteral("old/Li"))));
    g_app->m_settings.DBVersion = 3;

    SettingOptionDlg dlg;
    dlg.setFolderText(target);
    dlg.findChild<QPushButton *>(QStringLiteral("m_pushButtonOK"))->click();
    QVERIFY2(m_prompter->boxes.empty(), qPrintable(m_prompter->texts().join(QLatin1Char('|'))));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The same file now opens with pair 1 and holds the same document, so it was encrypted anew
    // without loss.
    QVERIFY(readEncryptedJson(slides, read, fileKeyPair(1)));
    QCOMPARE(read, doc);
    // Nothing may appear in the old folder: the migration has to work on the chosen folder
    // although the old one was current when it began.
    QVERIFY(!QFileInfo::exists(dir(QStringLiteral("old/Li/image_align"))));
    QVERIFY(!QFileInfo::exists(dir(QStringLiteral("old/张三"))));
    // Reads the version with the separate tool and not through the program's own database class,
    // so the result comes from the file itself.
    QCOMPARE(runSqlcipherTool(joinPath(target, QStringLiteral("vexilo.db")),
                              QStringLiteral("PRAGMA key='%1';\nSELECT DBVersion FROM AppConfigure;\n")
                                  .arg(InstallSettings::instance().dbPassphrase)),
             QStringLiteral("3"));
}

// Written out because the tests need a CalyraApplication behind g_app. TestStartup is built before
// it and therefore destroyed after it. The exit code is the number of failed tests, so 0 means
// success.
int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    tst_SettingOptionDlg test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingoptiondlg.moc"
