// Settings files, program folders, message and text helpers and the keep-alive counting of the application object.
#include "shell/widgets/calyraapplication.h"

#include "common/delayingproxy.h"
#include "common/recordingprompter.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "photos/library/imageinfo.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

namespace {

// A file that can't be opened reads as empty, so a comparison with expected content fails without
// a check of its own.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when the function ends, so the bytes are written out before the caller has
// the program read them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers every HTTP request with one enciphered JSON reply ({"ret":code}), or drops the connection.
class FakeServer : public QObject
{
public:
    // The lambdas run in the event loop of the test's own thread, so a request is answered only
    // while the client under test waits in an event loop.
    FakeServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is also the context object, so the lambda is disconnected when the
                // socket goes.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces. They are collected per socket until
                    // header and body are complete.
                    m_buffer[socket] += socket->readAll();
                    const QByteArray &data = m_buffer[socket];
                    const int end = data.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // The header name is searched in lower case, as HTTP names ignore case. The
                    // name with its colon has 15 characters, so from "Content-Length: 12" the text
                    // " 12" is cut out and trimmed to 12. Without that header the body counts as
                    // empty.
                    const int lengthAt = data.toLower().indexOf("content-length:");
                    const int length = lengthAt < 0 ? 0
                        : data.mid(lengthAt + 15, data.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
                    // The 4 is the blank line after the header. With the header ending at 100 and
                    // a body of 12, the request is complete at 116 bytes.
                    if (data.size() < end + 4 + length)
                        return;
                    // Counted once a request is complete, so tests can tell from it whether a tick
                    // sent anything.
                    ++requests;
                    const InstallSettings &s = InstallSettings::instance();
                    // Enciphered with the body key and IV of the installation, which are looked up
                    // for each reply, so a reload of the settings is followed.
                    const QByteArray body = aesCbcEncrypt128(
                        QByteArray("{\n    \"ret\": ") + QByteArray::number(ret) + "\n}\n", s.bodyKey, s.bodyIv);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // The socket closes only after the waiting bytes are written, so the reply is
                    // not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one; port() tells which.
        m_server.listen(QHostAddress::LocalHost);
    }
    int port() const { return m_server.serverPort(); }

    // Result code sent in the replies. 0 is taken as success; keepAliveRefusal() sets 51 before
    // its request.
    int ret = 0;
    int requests = 0;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

} // namespace

// The tests share the one application object, g_app. init() gives each a fresh set of settings and
// an empty list of messages, but it does not reset the server address, the failure count or the
// login state. A test that needs those sets them first, and several put them back at the end.
class tst_CalyraApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void applicationFont();
    void settingsFileBytes();
    void settingsFileReadBack_data();
    void settingsFileReadBack();
    void rememberedPasswordOnlyWhenRemembered();
    void rememberedPasswordSurvivesLineFeed();
    void hostileUserName_data();
    void hostileUserName();
    void startupFolders_data();
    void startupFolders();
    void workRootEndsWithSeparator();
    void invalidPatientsDirShowsPath();
    void brokenInstallFileStopsStart();
    void textHelpers();
    void splitDate_data();
    void splitDate();
    void isPhoneNumber_data();
    void isPhoneNumber();
    void timePointOrder();
    void keepAliveCounting();
    void keepAliveRefusal();
    void deferredReLogin_data();
    void deferredReLogin();
    void reLoginSaidOnce();
    void noKeepAliveWhileReLoginPending();
    void droppedReLoginLeavesTheNextPending();
    void keepAliveInsideAnotherCountsNothing();
    void fitGeometry_data();
    void fitGeometry();
    void fitNullSource();
    void loadFittedFromFile();
    void loadOrientedAppliesExif();
    void loadOrientedByContent_data();
    void loadOrientedByContent();
    void loadUnreadable();

private:
    // Root of the program's drive folders for the whole run, kept until the test object is
    // destroyed.
    QTemporaryDir m_drives;
    QTemporaryDir m_pictures;
    // Records message boxes and supplies the answers, so that tests can check what was said
    // without a box waiting for a click.
    RecordingPrompter m_prompter;
};

// The settings are read again after the variable is set, so that they come from the temporary
// folder and not from the machine's own installation.
void tst_CalyraApplication::initTestCase()
{
    QVERIFY(m_drives.isValid());
    qputenv("VEXILO_DRIVES", m_drives.path().toUtf8());
    InstallSettings::reload();
}

// Qt Test calls this before each test function and before each of its data rows.
void tst_CalyraApplication::init()
{
    m_prompter.clear();
    g_app->m_settings = app_settings();
}

void tst_CalyraApplication::applicationFont()
{
    QCOMPARE(QApplication::font().family(), QStringLiteral("YouYuan"));
    // 2 is the signed-out state; the sign-in tests below set 3 and go back to 2.
    QCOMPARE(g_app->m_userInfo.loginState, 2);
}

// Compares whole files byte by byte, so the order of the lines, the line ends and the bare
// "remember" line are all fixed here.
void tst_CalyraApplication::settingsFileBytes()
{
    QTemporaryDir dir;
    const QString patients = dir.filePath(QStringLiteral("patients"));
    QVERIFY(QDir().mkpath(patients));
    g_app->m_settings.PatientsDir = patients;
    g_app->m_settings.usrName = QStringLiteral("13900000000");
    g_app->m_settings.usePwd = "secret";
    g_app->m_settings.remember = 1;

    const QString config = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(g_app->writeSettingsFile(config, false));
    // Built with the program's own helpers, so the test relies on equal passwords giving equal
    // cipher text. 6 is the length of "secret".
    const QByteArray pwd = encodeRememberedPasswordForLine(encryptRememberedPassword("secret", 6));
    QCOMPARE(readAll(config), "version:1\nPatientsDir:" + patients.toUtf8() + "\nusrName:13900000000\nusePwd:" + pwd
                                  + "\nremember\n");

    const QString last = dir.filePath(QStringLiteral("NetVexilo.ini"));
    // With true as the second argument the same settings are written without the folder line.
    QVERIFY(g_app->writeSettingsFile(last, true));
    QCOMPARE(readAll(last), "version:1\nusrName:13900000000\nusePwd:" + pwd + "\nremember\n");
}

// A folder is expected only with version 1, plain line ends and a file that is not read as last
// login.
void tst_CalyraApplication::settingsFileReadBack_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("lastLoginOnly");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("rememberLine");
    QTest::addColumn<bool>("expectFolder");

    QTest::newRow("config, version 1") << QByteArray("1") << false << false << true << true;
    QTest::newRow("config, version 2") << QByteArray("2") << false << false << true << false;
    QTest::newRow("last login ignores folder") << QByteArray("1") << true << false << true << false;
    QTest::newRow("crlf keeps carriage return") << QByteArray("1") << false << true << false << false;
    QTest::newRow("no remember line") << QByteArray("1") << false << false << false << true;
}

void tst_CalyraApplication::settingsFileReadBack()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, lastLoginOnly);
    QFETCH(bool, crlf);
    QFETCH(bool, rememberLine);
    QFETCH(bool, expectFolder);

    QTemporaryDir dir;
    const QString patients = dir.filePath(QStringLiteral("p"));
    QVERIFY(QDir().mkpath(patients));
    const QByteArray eol = crlf ? "\r\n" : "\n";
    // The text is put together by hand and not by writeSettingsFile(), so that other versions and
    // line ends can be tried.
    QByteArray text = "version:" + version + eol + "PatientsDir:" + patients.toUtf8() + eol + "usrName:张三" + eol
        + "strDefaultDoctor:李医生" + eol;
    if (rememberLine)
        text += "remember" + eol;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    writeAll(path, text);

    // A value is set beforehand to show that loading replaces it, and clears it when the file
    // gives no usable folder.
    g_app->m_settings.PatientsDir = QStringLiteral("/elsewhere");
    QCOMPARE(g_app->loadSettingsFile(path, lastLoginOnly), expectFolder);
    QCOMPARE(g_app->m_settings.remember, rememberLine && !crlf ? 1 : 0);
    // A carriage return stays in the value; such a name can't name a folder and is dropped.
    QCOMPARE(g_app->m_settings.usrName, crlf ? QString() : QStringLiteral("张三"));
    QCOMPARE(g_app->m_settings.strDefaultDoctor, crlf ? QStringLiteral("李医生\r") : QStringLiteral("李医生"));
    if (expectFolder)
        QCOMPARE(g_app->m_settings.PatientsDir, patients);
    else
        QVERIFY(g_app->m_settings.PatientsDir.isEmpty());
    // A folder that is not taken over is reported by the return value alone, with no message box.
    QVERIFY(m_prompter.boxes.empty());
}

// The password line is still written when nothing is to be remembered, but with nothing after the
// colon. Loading then also clears the password held in memory.
void tst_CalyraApplication::rememberedPasswordOnlyWhenRemembered()
{
    QTemporaryDir dir;
    g_app->m_settings.usrName = QStringLiteral("13900000000");
    g_app->m_settings.usePwd = "secret";
    g_app->m_settings.remember = 0;
    const QString path = dir.filePath(QStringLiteral("NetVexilo.ini"));
    QVERIFY(g_app->writeSettingsFile(path, true));
    QCOMPARE(readAll(path), QByteArray("version:1\nusrName:13900000000\nusePwd:\n"));
    g_app->loadSettingsFile(path, true);
    QVERIFY(g_app->m_settings.usePwd.isEmpty());
}

void tst_CalyraApplication::rememberedPasswordSurvivesLineFeed()
{
    // Find a password whose raw cipher text holds a line feed; its stored form must still read back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NetVexilo.ini"));
    int found = 0;
    // Tries up to 2000 passwords and stops after three hits, so the test stays short. The check of
    // found after the loop makes sure that at least one case was tested.
    for (int i = 0; i < 2000 && found < 3; ++i) {
        const QByteArray pwd = "pw" + QByteArray::number(i);
        if (!encryptRememberedPassword(pwd.constData(), pwd.size()).contains('\n'))
            continue;
        ++found;
        g_app->m_settings = app_settings();
        g_app->m_settings.usrName = QStringLiteral("u");
        g_app->m_settings.usePwd = pwd;
        g_app->m_settings.remember = 1;
        QVERIFY(g_app->writeSettingsFile(path, true));
        // Cleared between writing and loading, so that the values compared below can only come
        // from the file.
        g_app->m_settings = app_settings();
        g_app->loadSettingsFile(path, true);
        QCOMPARE(g_app->m_settings.usePwd, pwd);
        QCOMPARE(g_app->m_settings.remember, 1);
    }
    QVERIFY(found > 0);

    // A long password (112..127 bytes) reads back too.
    const QByteArray longPwd(120, 'x');
    g_app->m_settings.usePwd = longPwd;
    g_app->m_settings.remember = 1;
    QVERIFY(g_app->writeSettingsFile(path, true));
    g_app->loadSettingsFile(path, true);
    QCOMPARE(g_app->m_settings.usePwd, longPwd);
}

// Names that would leave the user's folder or can't be folder names on Windows. They are refused
// on every platform, so the backslash, colon and star rows hold on Linux too.
void tst_CalyraApplication::hostileUserName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../../etc";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("separator") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("colon") << "C:x";
    QTest::newRow("star") << "x*";
}

// The user name becomes part of a path, so it is checked twice: loading drops a bad name, and the
// path functions return an empty text for it.
void tst_CalyraApplication::hostileUserName()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NetVexilo.ini"));
    writeAll(path, "version:1\nusrName:" + name.toUtf8() + "\nremember\n");
    g_app->loadSettingsFile(path, true);
    QVERIFY(g_app->m_settings.usrName.isEmpty());
    QVERIFY(g_app->userDir().isEmpty());
    QVERIFY(g_app->userConfigFile(name).isEmpty());
    // Set directly, past the check made while loading, to show that the path functions do not rely
    // on it.
    g_app->m_settings.usrName = name;
    QVERIFY(g_app->userDir().isEmpty());
    QVERIFY(g_app->userHeadImageFile().isEmpty());
}

void tst_CalyraApplication::startupFolders_data()
{
    QTest::addColumn<bool>("driveD");
    QTest::newRow("no drive D") << false;
    QTest::newRow("drive D fixed") << true;
}

// Each row gets its own empty set of drives, so that folders made by another test can't make this
// one pass.
void tst_CalyraApplication::startupFolders()
{
    QFETCH(bool, driveD);
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    // A folder named D is enough to count as that drive.
    if (driveD)
        QVERIFY(QDir().mkpath(drives.filePath(QStringLiteral("D"))));

    QVERIFY(g_app->loadStartupSettings());
    QVERIFY(QFileInfo(drives.filePath(QStringLiteral("C/ProgramData/Vexilo/User/temp"))).isDir());
    // The work folder moves to D when there is one; the user settings stay under C in both rows,
    // as the checks below show.
    const QString root = drives.filePath(driveD ? QStringLiteral("D/Vexilo") : QStringLiteral("C/Vexilo"));
    QCOMPARE(g_app->workRoot(), root + QLatin1Char('/'));
    QVERIFY(QFileInfo(root + QStringLiteral("/NetworkUser")).isDir());
    QCOMPARE(g_app->localPatientsDir(), root + QStringLiteral("/NetworkUser"));
    QCOMPARE(g_app->lastLoginIniFile(), drives.filePath(QStringLiteral("C/ProgramData/Vexilo/User/NetVexilo.ini")));
    QCOMPARE(g_app->userConfigFile(QStringLiteral("139")),
             drives.filePath(QStringLiteral("C/ProgramData/Vexilo/User/139/config.ini")));
    QVERIFY(m_prompter.boxes.empty());
    // The tests after this one expect the shared folder again.
    qputenv("VEXILO_DRIVES", m_drives.path().toUtf8());
}

// A missing slash is added and one already there is not doubled, so file names can be appended
// directly.
void tst_CalyraApplication::workRootEndsWithSeparator()
{
    g_app->setWorkRoot(QStringLiteral("/tmp/x/Vexilo"));
    QCOMPARE(g_app->workRoot(), QStringLiteral("/tmp/x/Vexilo/"));
    g_app->setWorkRoot(QStringLiteral("/tmp/x/"));
    QCOMPARE(g_app->workRoot(), QStringLiteral("/tmp/x/"));
}

// A folder that does not exist is refused with one message naming it, and the folder set before
// stays.
void tst_CalyraApplication::invalidPatientsDirShowsPath()
{
    const QString missing = m_drives.filePath(QStringLiteral("nowhere"));
    g_app->m_settings.PatientsDir = QStringLiteral("/kept");
    QVERIFY(!g_app->setPatientsDir(missing));
    QCOMPARE(g_app->m_settings.PatientsDir, QStringLiteral("/kept"));
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("Vexilo工作路径 '%1' 无效! 请重新配置.").arg(missing)});
}

// A damaged installation file must stop the start and be left as it is. Writing fresh secrets over
// it would lose those already in it, such as the database passphrase.
void tst_CalyraApplication::brokenInstallFileStopsStart()
{
    const QString path = InstallSettings::defaultFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The body key here is far shorter than the 16 bytes AES-128 needs, while the other two
    // entries are filled in.
    const QByteArray broken = "serverHost:127.0.0.1\ndbPassphrase:kept\nbodyKey:0011\n";
    writeAll(path, broken);
    InstallSettings::reload();
    QVERIFY(!g_app->initApplication());
    const QStringList texts = m_prompter.texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.at(0).contains(QDir::toNativeSeparators(path)), qPrintable(texts.at(0)));
    QCOMPARE(readAll(path), broken);
    // The start ended before a main window was made.
    QVERIFY(!g_app->m_mainWindow);

    // Without the file a fresh installation starts with fresh secrets.
    QVERIFY(QFile::remove(path));
    InstallSettings::reload();
    QVERIFY(InstallSettings::isUsable());
}

void tst_CalyraApplication::textHelpers()
{
    // Of the two languages the Chinese text is shown, and the path takes the place of %1. The next
    // call shows that a text without a placeholder is left as it is and the argument dropped.
    g_app->showLangMessageArg(QStringLiteral("患者目录 %1 创建失败!"), QStringLiteral("x %1"), QStringLiteral("/p/q"));
    g_app->showLangMessageArg(QStringLiteral("没有占位"), QStringLiteral("none"), QStringLiteral("/p/q"));
    // Long enough to show that the formatted text is not cut off at a small fixed buffer size.
    const std::string longArg(600, 'a');
    g_app->showLangMessageFmtStr("长 %s 文本", "long %s", longArg);
    QCOMPARE(m_prompter.texts().at(0), QStringLiteral("患者目录 /p/q 创建失败!"));
    QCOMPARE(m_prompter.texts().at(1), QStringLiteral("没有占位"));
    QCOMPARE(m_prompter.texts().at(2), QStringLiteral("长 ") + QString(600, QLatin1Char('a')) + QStringLiteral(" 文本"));

    // The answers are used up in order: yes for the first question, no for the second.
    m_prompter.answers = {true, false};
    QVERIFY(g_app->askLangQuestionStd("删除?", "Delete?"));
    QVERIFY(!g_app->askLangQuestionStd("删除?", "Delete?"));
    QCOMPARE(m_prompter.boxes.back().kind, 2);

    // The format pads month and day to two digits, so 5 becomes 05, while a year of 0 stays a
    // single digit.
    QCOMPARE(g_app->stdTextFmt3Int("%d-%02d-%02d", 2019, 1, 5), std::string("2019-01-05"));
    QCOMPARE(g_app->stdTextFmt3Int("%d-%02d-%02d", 0, 0, 0), std::string("0-00-00"));
    QCOMPARE(g_app->langTextFmtInt("共 %d 个", "%d", 12), QStringLiteral("共 12 个"));
    QCOMPARE(g_app->genderText(QStringLiteral("1")), QStringLiteral("女"));
    QCOMPARE(g_app->genderText(QStringLiteral("0")), QStringLiteral("男"));
    // An unset or unknown code is shown as such, never as a gender.
    QCOMPARE(g_app->genderText(QString()), QStringLiteral("未设置"));
    QCOMPARE(g_app->genderText(QStringLiteral("2")), QStringLiteral("未设置"));
    // Both the English and the Chinese word are understood, whatever language the program shows.
    QCOMPARE(g_app->genderCode("Female"), std::string("1"));
    QCOMPARE(g_app->genderCode("女"), std::string("1"));
    QCOMPARE(g_app->genderCode("男"), std::string("0"));
}

// The month is read after the first dash and the day after the last. With a single dash they are
// the same, so "2019-05" gives 5 twice; with no dash the whole text serves for all three, so "7"
// gives 7, 7, 7.
void tst_CalyraApplication::splitDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("d");
    QTest::newRow("date") << "2019-01-22" << 2019 << 1 << 22;
    QTest::newRow("no date") << "0-00-00" << 0 << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    QTest::newRow("no dash") << "7" << 7 << 7 << 7;
    QTest::newRow("one dash") << "2019-05" << 2019 << 5 << 5;
}

void tst_CalyraApplication::splitDate()
{
    QFETCH(QString, text);
    QFETCH(int, y);
    QFETCH(int, m);
    QFETCH(int, d);
    // Starts at -1, which no row expects, so a part that is not written is noticed.
    int year = -1, month = -1, day = -1;
    g_app->splitDate(text.toStdString(), year, month, day);
    QCOMPARE(year, y);
    QCOMPARE(month, m);
    QCOMPARE(day, d);
}

// Eleven plain digits with a known prefix are needed. 145 passes and 146 does not, so the third
// digit counts as well. The line feed row makes sure that the whole text is matched and not only
// the part before the line end.
void tst_CalyraApplication::isPhoneNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("139") << "13912345678" << true;
    QTest::newRow("145") << "14512345678" << true;
    QTest::newRow("166") << "16612345678" << true;
    QTest::newRow("199") << "19912345678" << true;
    QTest::newRow("146") << "14612345678" << false;
    QTest::newRow("154") << "15412345678" << false;
    QTest::newRow("ten digits") << "1391234567" << false;
    QTest::newRow("twelve digits") << "139123456789" << false;
    QTest::newRow("blank") << "139 2345678" << false;
    QTest::newRow("comma") << "139,2345678" << false;
    QTest::newRow("trailing newline") << "13912345678\n" << false;
    QTest::newRow("full-width digits") << "139１２３４５６７８" << false;
}

void tst_CalyraApplication::isPhoneNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // The leading colons are needed because the test function has the same name and would hide the
    // free function.
    QCOMPARE(::isPhoneNumber(text.toStdString()), ok);
}

void tst_CalyraApplication::timePointOrder()
{
    auto point = [](const char *name) {
        image_time_info t;
        t.dir_name = QString::fromLatin1(name);
        return t;
    };
    QVERIFY(compareTimePointDate(point("2019-01-22"), point("2019-02-01")));
    QVERIFY(!compareTimePointDate(point("2019-02-01"), point("2019-01-22")));
    // Equal dates must compare as false both ways, as std::sort requires a strict order.
    QVERIFY(!compareTimePointDate(point("2019-01-22"), point("2019-01-22")));
    // Compared as plain text the shorter name would come first; false here means that the part
    // after the date does not count.
    QVERIFY(!compareTimePointDate(point("2019-01-22"), point("2019-01-22-01")));
    std::vector<image_time_info> points{point("2020-05-01"), point("2019-01-22"), point("2019-12-31")};
    std::sort(points.begin(), points.end(), compareTimePointDate);
    QCOMPARE(points.front().dir_name, QStringLiteral("2019-01-22"));
    QCOMPARE(points.back().dir_name, QStringLiteral("2020-05-01"));
}

// Three failed keep-alives in a row are silent and the fourth ends the session; a success in
// between starts the count again. The ticks are called by hand, so the test does not wait for the
// timer.
void tst_CalyraApplication::keepAliveCounting()
{
    // Nothing listens on a port a closed server had: every keep-alive fails at once with a network error.
    int closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port is free again once the probe leaves this block, so connections to it are
        // refused at once and not after a timeout.
        closedPort = probe.serverPort();
    }
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), closedPort);
    // Set here because init() does not reset the count.
    g_app->m_keepAliveFailures = 0;
    g_app->startKeepAlive();

    for (int i = 0; i < 3; ++i)
        g_app->keepAliveTick();
    QCOMPARE(g_app->m_keepAliveFailures, 3);
    QVERIFY(m_prompter.boxes.empty());
    // Three failures are below the limit, so the timer must still be running.
    QVERIFY(g_app->m_keepAliveTimer->isActive());

    // A success resets the count: three more failures are silent again.
    FakeServer server;
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), server.port());
    g_app->keepAliveTick();
    QCOMPARE(server.requests, 1);
    QCOMPARE(g_app->m_keepAliveFailures, 0);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), closedPort);
    for (int i = 0; i < 3; ++i)
        g_app->keepAliveTick();
    QVERIFY(m_prompter.boxes.empty());

    // The fourth failure in a row: the timer stops and the lost-connection notice shows.
    g_app->keepAliveTick();
    QCOMPARE(g_app->m_keepAliveFailures, 4);
    QVERIFY(!g_app->m_keepAliveTimer->isActive());
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("服务器已经断开连接，请重新登录!")});
}

// A refusal is an answer from the server and not a network failure: it ends the session at the
// first tick and leaves the count at 2.
void tst_CalyraApplication::keepAliveRefusal()
{
    FakeServer server;
    server.ret = 51;
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), server.port());
    g_app->m_keepAliveFailures = 2;
    g_app->startKeepAlive();
    g_app->keepAliveTick();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("账号已在别处登陆!")});
    QVERIFY(!g_app->m_keepAliveTimer->isActive());
    QCOMPARE(g_app->m_keepAliveFailures, 2);
}

void tst_CalyraApplication::deferredReLogin_data()
{
    QTest::addColumn<bool>("signedInMeanwhile");
    QTest::newRow("still signed out") << false;
    QTest::newRow("signed in again meanwhile") << true;
}

void tst_CalyraApplication::deferredReLogin()
{
    // A refusal while a job runs: the notice and the sign-in wait for the job, and are dropped when the user
    // signs in again before it ends.
    QFETCH(bool, signedInMeanwhile);
    g_app->beginBusy();
    g_app->forceReLogin(QStringLiteral("账号已在别处登陆!"));
    // Gives a delayed sign-in time to show itself too early, while the job still runs.
    QTest::qWait(700);
    QVERIFY(m_prompter.boxes.empty());
    QVERIFY(g_app->reLoginPending());
    if (signedInMeanwhile) {
        // 3 is the signed-in state. The change of session drops the sign-in that is still waiting.
        g_app->setLoginState(3, QStringLiteral("13900000000"), QString(), 0, QString(), QStringLiteral("s2"), QString());
        // The new session is not held back by the old one's re-sign-in.
        QVERIFY(!g_app->reLoginPending());
    }
    g_app->endBusy();
    if (signedInMeanwhile) {
        // Showing that nothing appears needs a fixed wait; the other row can stop as soon as its
        // message is there.
        QTest::qWait(1200);
        QVERIFY2(m_prompter.boxes.empty(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter.texts(), QStringList{QStringLiteral("账号已在别处登陆!")}, kWaitMs);
    }
    // Leaves the shared application signed out for the tests that follow.
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
}

void tst_CalyraApplication::reLoginSaidOnce()
{
    // One expired sign-in met by several requests during a job (the keep-alive, the sorting's uploads) is
    // said once, when the job is over.
    g_app->beginBusy();
    // Three calls with two different texts: the first is kept and the other two are swallowed
    // while it is pending.
    g_app->forceReLogin(QStringLiteral("网络连接超时!"));
    g_app->forceReLogin(QStringLiteral("网络连接超时!"));
    g_app->forceReLoginLater(QStringLiteral("账号已在别处登陆!"));
    QTest::qWait(700);
    QVERIFY(m_prompter.boxes.empty());
    QVERIFY(g_app->reLoginPending());
    g_app->endBusy();
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.texts(), QStringList{QStringLiteral("网络连接超时!")}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
    // Waits on after the first message, as a second one could still come late.
    QTest::qWait(700);
    QCOMPARE(m_prompter.texts().size(), 1);

    // Asked for and answered, the next expiry is said again, never inside the call that met it.
    g_app->forceReLoginLater(QStringLiteral("账号已在别处登陆!"));
    // Checked straight after the call, before the event loop runs: the message must not have been
    // shown yet.
    QCOMPARE(m_prompter.texts().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.texts().size(), 2, 5000);
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("账号已在别处登陆!"));
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
}

// Asking for a new sign-in stops the timer, but a tick may already be on its way. So a tick called
// by hand must send nothing either until the question is answered.
void tst_CalyraApplication::noKeepAliveWhileReLoginPending()
{
    FakeServer server;
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), server.port());
    g_app->startKeepAlive();
    g_app->beginBusy();
    g_app->forceReLogin(QStringLiteral("网络连接超时!"));
    QVERIFY(!g_app->m_keepAliveTimer->isActive());
    g_app->keepAliveTick();
    QCOMPARE(server.requests, 0);
    g_app->endBusy();
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("网络连接超时!")});
    // With the question answered, a tick reaches the server again.
    g_app->keepAliveTick();
    QCOMPARE(server.requests, 1);
}

void tst_CalyraApplication::droppedReLoginLeavesTheNextPending()
{
    // A re-sign-in dropped because the user signed in meanwhile must not release the one of the new session.
    g_app->beginBusy();
    // This one belongs to the old session and is dropped by the sign-in on the next line; the one
    // after that belongs to the new session.
    g_app->forceReLogin(QStringLiteral("网络连接超时!"));
    g_app->setLoginState(3, QStringLiteral("13900000000"), QString(), 0, QString(), QStringLiteral("s2"), QString());
    g_app->forceReLogin(QStringLiteral("账号已在别处登陆!"));
    // Long enough for the dropped sign-in to run out. If it cleared the pending state on its way,
    // the check below would fail.
    QTest::qWait(700);
    QVERIFY(g_app->reLoginPending());
    // Swallowed because one is pending already. Of the three texts only the middle one is shown at
    // the end.
    g_app->forceReLogin(QStringLiteral("用户名不存在!"));
    g_app->endBusy();
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
    QTest::qWait(700);
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("账号已在别处登陆!")});
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
}

void tst_CalyraApplication::keepAliveInsideAnotherCountsNothing()
{
    // A tick that comes while another keep-alive request of the client waits sends nothing: no failure.
    FakeServer server;
    // Holds each request for a while, so that there is a time when one is under way and the tick
    // can come in between.
    DelayingProxy slow(quint16(server.port()), 300);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), slow.port());
    // One below the limit, so either mistake would show: a counted failure would bring the notice
    // and a counted success would set the count to 0.
    g_app->m_keepAliveFailures = 3;
    bool ticked = false;
    slow.onRequest = [&ticked] {
        ticked = true;
        g_app->keepAliveTick();
    };
    QString errorText;
    // Called on the client and not by a tick, so its own success does not touch the count either.
    QCOMPARE(g_app->m_httpOps.keepAlive(errorText), 0);
    QVERIFY(ticked);
    // Only the outer request got through; the tick inside it sent nothing.
    QCOMPARE(slow.requests, 1);
    QCOMPARE(g_app->m_keepAliveFailures, 3);
    QVERIFY(m_prompter.boxes.empty());
    g_app->m_keepAliveFailures = 0;
}

namespace {

// A small JPEG whose EXIF tag says that it has to be turned for viewing. The folder is put in by
// the build.
const QString orientedJpeg = QStringLiteral(VEXILO_TEST_DATA "/shell/exif-orientation-6.jpg");

QImage solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Compares each channel on its own, as smooth scaling and JPEG compression shift colours slightly.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

} // namespace

// The picture is scaled to fit the box, then by the scale factor. 400 x 300 in 200 x 200 becomes
// 200 x 150, leaving 50 rows: code 0 puts them below, code 2 above, and other codes share them, 25
// on each side. Sideways it is centred: 100 x 400 becomes 50 x 200 at x = 75.
void tst_CalyraApplication::fitGeometry_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("align");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("wide, top") << QSize(400, 300) << QSize(200, 200) << 1.0 << 0 << QRect(0, 0, 200, 150);
    QTest::newRow("wide, bottom") << QSize(400, 300) << QSize(200, 200) << 1.0 << 2 << QRect(0, 50, 200, 150);
    QTest::newRow("wide, centre") << QSize(400, 300) << QSize(200, 200) << 1.0 << 1 << QRect(0, 25, 200, 150);
    QTest::newRow("wide, other code") << QSize(400, 300) << QSize(200, 200) << 1.0 << 7 << QRect(0, 25, 200, 150);
    QTest::newRow("tall") << QSize(100, 400) << QSize(200, 200) << 1.0 << 1 << QRect(75, 0, 50, 200);
    QTest::newRow("small scaled up") << QSize(10, 10) << QSize(200, 100) << 1.0 << 1 << QRect(50, 0, 100, 100);
    // The fitted size of 300 is halved to 150, and the 150 left over give a margin of 75 on each
    // side.
    QTest::newRow("half scale") << QSize(100, 100) << QSize(300, 300) << 0.5 << 1 << QRect(75, 75, 150, 150);
    QTest::newRow("half scale, top") << QSize(100, 100) << QSize(300, 300) << 0.5 << 0 << QRect(75, 0, 150, 150);
    // 30 x 10 at width 91: Qt's scaling gives the height 31 (30.33 rounded up).
    QTest::newRow("odd remainder") << QSize(30, 10) << QSize(91, 91) << 1.0 << 2 << QRect(0, 60, 91, 31);
}

void tst_CalyraApplication::fitGeometry()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(double, scale);
    QFETCH(int, align);
    QFETCH(QRect, drawn);

    const QRgb red = qRgb(255, 0, 0);
    const QRgb white = qRgba(255, 255, 255, 255);
    // Starts with values that no row expects, so the call has to set the rectangle itself.
    QRect placed(1, 2, 3, 4);
    const QPixmap result = g_app->fitPixmap(QPixmap::fromImage(solid(picture.width(), picture.height(), red)),
                                            box.width(), box.height(), scale, placed, align);
    QCOMPARE(placed, drawn);
    if (drawn == QRect(75, 75, 150, 150)) {
        QCOMPARE(placed.left(), 75);
        QCOMPARE(placed.top(), 75);
        // QRect's right and bottom are the last pixels inside: 75 + 150 - 1 = 224.
        QCOMPARE(placed.right(), 224);
        QCOMPARE(placed.bottom(), 224);
    }

    const QImage canvas = result.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(canvas.size(), box);
    // The four corners catch a shift by a single pixel, which the centre alone would not show.
    for (const QPoint &p : { drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight(),
                             drawn.center() })
        QVERIFY2(near(canvas.pixel(p), red, 2), qPrintable(QStringLiteral("inside %1,%2").arg(p.x()).arg(p.y())));
    // One pixel larger on each side, to test just outside the picture. Points off the canvas are
    // skipped: for the rectangle (0, 25, 200, 150) the corner (-1, 24) falls away, while (0, 0) is
    // still checked as white.
    const QRect outside = drawn.adjusted(-1, -1, 1, 1);
    for (const QPoint &p : { outside.topLeft(), outside.bottomRight(), QPoint(0, 0),
                             QPoint(box.width() - 1, box.height() - 1) }) {
        if (canvas.rect().contains(p) && !drawn.contains(p))
            QVERIFY2(canvas.pixel(p) == white, qPrintable(QStringLiteral("outside %1,%2").arg(p.x()).arg(p.y())));
    }
}

// Without a picture the result is still a white canvas of the full size, and the rectangle is
// emptied, so a caller can draw it as usual.
void tst_CalyraApplication::fitNullSource()
{
    QRect placed(1, 2, 3, 4);
    const QPixmap result = g_app->fitPixmap(QPixmap(), 50, 40, 1.0, placed, 1);
    QVERIFY(placed.isEmpty());
    const QImage canvas = result.toImage();
    QCOMPARE(canvas.size(), QSize(50, 40));
    // Brought to the canvas's format, because images of different formats do not compare as equal.
    QCOMPARE(canvas, solid(50, 40, qRgba(255, 255, 255, 255)).convertToFormat(canvas.format()));
}

void tst_CalyraApplication::loadFittedFromFile()
{
    const QString path = m_pictures.filePath("wide.png");
    QVERIFY(solid(400, 300, qRgb(0, 0, 255)).save(path));
    const QImage canvas = g_app->loadPixmapFitted(path, 200, 200, 2).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(canvas.size(), QSize(200, 200));
    // 400 x 300 becomes 200 x 150 at the bottom, so row 49 is the last white one and row 50 the
    // first blue one.
    QCOMPARE(canvas.pixel(100, 49), qRgba(255, 255, 255, 255));
    QVERIFY(near(canvas.pixel(100, 50), qRgb(0, 0, 255), 2));
    QVERIFY(near(canvas.pixel(0, 199), qRgb(0, 0, 255), 2));

    // A missing file gives the white canvas of the size asked for and not a null pixmap.
    const QImage missing = g_app->loadPixmapFitted(m_pictures.filePath("none.png"), 30, 20, 0).toImage();
    QCOMPARE(missing.size(), QSize(30, 20));
    QCOMPARE(missing.convertToFormat(QImage::Format_ARGB32), solid(30, 20, qRgba(255, 255, 255, 255)));
}

void tst_CalyraApplication::loadOrientedAppliesExif()
{
    // Stored 40 x 20, red left and blue right, with orientation 6 (turn clockwise to view).
    QImageReader raw(orientedJpeg);
    // Turned off to get the pixels as stored; the test does the turn itself below and compares.
    raw.setAutoTransform(false);
    const QImage stored = raw.read();
    QCOMPARE(stored.size(), QSize(40, 20));

    const QPixmap oriented = g_app->loadPixmapOriented(orientedJpeg);
    QCOMPARE(oriented.size(), QSize(20, 40));
    const QImage upright = oriented.toImage().convertToFormat(QImage::Format_ARGB32);
    // Turning clockwise takes the left side to the top, so the 40 x 20 picture becomes 20 x 40
    // with red above blue.
    const QImage reference = stored.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(upright, reference);
    QVERIFY(near(upright.pixel(10, 5), qRgb(255, 0, 0), 8));
    QVERIFY(near(upright.pixel(10, 35), qRgb(0, 0, 255), 8));

    const QRect box = QRect(QPoint(0, 0), QSize(100, 100));
    // The upright 20 x 40 picture fills 50 x 100 of the box from x = 25 on. So (50, 10) is red,
    // (50, 90) is blue and (10, 50) lies in the white margin.
    const QImage fitted = g_app->loadPixmapFitted(orientedJpeg, box.width(), box.height(), 1).toImage();
    QVERIFY(near(fitted.pixel(50, 10), qRgb(255, 0, 0), 8));
    QVERIFY(near(fitted.pixel(50, 90), qRgb(0, 0, 255), 8));
    QCOMPARE(fitted.pixel(10, 50), qRgba(255, 255, 255, 255));
}

void tst_CalyraApplication::loadOrientedByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png extension") << "photo.png";
    QTest::newRow("bmp extension") << "photo.bmp";
    QTest::newRow("no extension") << "photo";
}

// The format must be found from the content: the file is a JPEG whatever its name says. The size
// 20 x 40 shows that it was read and also turned.
void tst_CalyraApplication::loadOrientedByContent()
{
    QFETCH(QString, name);
    const QString copy = m_pictures.filePath(name);
    // QFile::copy() does not overwrite, so a copy left there would make it fail.
    QFile::remove(copy);
    QVERIFY(QFile::copy(orientedJpeg, copy));
    const QPixmap pixmap = g_app->loadPixmapOriented(copy);
    QCOMPARE(pixmap.size(), QSize(20, 40));
}

// Junk under a picture's name and a missing file both give a null pixmap, by which callers can
// tell a failure.
void tst_CalyraApplication::loadUnreadable()
{
    const QString junk = m_pictures.filePath("junk.jpg");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    // Closed before loading, so that the bytes are in the file when it is read.
    file.close();
    QVERIFY(g_app->loadPixmapOriented(junk).isNull());
    QVERIFY(g_app->loadPixmapOriented(m_pictures.filePath("missing.jpg")).isNull());
}

int main(int argc, char **argv)
{
    // Comes before the application object, so it is also destroyed after it.
    TestStartup startup;
    QFont base = QApplication::font();
    CalyraApplication app(argc, argv);
    // Created after the application, which the tests reach as g_app, and destroyed before it.
    tst_CalyraApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_calyraapplication.moc"
