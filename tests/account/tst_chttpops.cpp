// cHttpOps against a recording in-test server and against the real stand-in account server.
#include "account/widgets/chttpops.h"
#include "account/httpprotocol.h"
#include "common/accountserverprocess.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/installsettings.h"
#include "shell/widgets/uiprompter.h"
#include "common/teststartup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <deque>

namespace {

struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
};

struct CannedReply
{
    int status = 200;
    QByteArray body;
    bool never = false;     // accept, read, never answer
    int delayMs = 0;
};

// Loopback HTTP server that records every request and answers from a queue (default: ret 0).
class FakeServer : public QObject
{
public:
    FakeServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                auto *buffer = new QByteArray;
                connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { onData(socket, *buffer); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    void queue(const CannedReply &reply) { m_replies.push_back(reply); }
    void queueJson(const QJsonObject &obj, int status = 200)
    {
        CannedReply r;
        r.status = status;
        r.body = encryptBody(QJsonDocument(obj).toJson(QJsonDocument::Compact), InstallSettings::instance().bodyKey,
                             InstallSettings::instance().bodyIv);
        queue(r);
    }
    std::vector<RecordedRequest> requests;

private:
    void onData(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        const QRegularExpression lengthRe(QStringLiteral("(?i)\r\ncontent-length:\\s*(\\d+)"));
        const auto m = lengthRe.match(QString::fromLatin1(head));
        const int length = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (buffer.size() < end + 4 + length)
            return;
        RecordedRequest req;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        req.method = first.value(0);
        req.path = first.value(1);
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-type:"))
                req.contentType = line.mid(13).trimmed();
        }
        req.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests.push_back(req);
        CannedReply reply;
        if (!m_replies.empty()) {
            reply = m_replies.front();
            m_replies.pop_front();
        } else {
            reply.body = encryptBody("{\"ret\":0}", InstallSettings::instance().bodyKey,
                                     InstallSettings::instance().bodyIv);
        }
        if (reply.never)
            return;
        auto send = [socket, reply] {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: "
                             + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
            socket->write(out);
            socket->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, send);
        else
            send();
    }

    QTcpServer m_server;
    std::deque<CannedReply> m_replies;
};

class RecordingPrompter : public UiPrompter
{
public:
    int messageBox(QWidget *, int, const QString &text) override
    {
        messages.append(text);
        return 0x00004000;   // QMessageBox::Yes
    }
    QStringList messages;
};

QByteArray openssl(const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QByteArray opensslDecrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv)
{
    return openssl({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"),
                    QStringLiteral("-nopad"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                    QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                   cipher);
}

QByteArray zeroPadded(QByteArray text)
{
    while (text.size() % 16)
        text.append('\0');
    return text;
}

QByteArray fieldBytes(const unsigned char *field, int size)
{
    return QByteArray(reinterpret_cast<const char *>(field), size);
}

user_info newAccount(const QString &name, const QString &nickname, const QString &email, const QString &clinic,
                     const QString &password)
{
    user_info user;
    user.user_name = name;
    user.nickname = nickname;
    user.email = email;
    user.clinic = clinic;
    user.password = password;
    return user;
}

const char *const kDemoUser = "13800000001";
const char *const kDemoPassword = "demo123";

} // namespace

class tst_cHttpOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void frame_data();
    void frame();
    void requestBodies_data();
    void requestBodies();
    void loginResults_data();
    void loginResults();
    void loginStoresAccountAndKeys();
    void shortKeysAreRefused_data();
    void shortKeysAreRefused();
    void operationResults_data();
    void operationResults();
    void transportFailures_data();
    void transportFailures();
    void nestedLoopIsNoTimeout();
    void keepAliveIsNotReentered();
    void predictStatuses_data();
    void predictStatuses();
    void predictTimeOuts_data();
    void predictTimeOuts();

    void serverSignIn();
    void serverKeepAliveAfterNewerSignIn();
    void serverRegistrationAndSmsSignIn();
    void serverPasswordResetAndChange();
    void serverUploadAndClassify();
    void serverBadRequests();
    void serverKeepsAccountsAcrossRestart();
    void serverRefusedSessionSaysWhy_data();
    void serverRefusedSessionSaysWhy();

private:
    void startServer();
    void stopServer();
    void signInDemo();

    RecordingPrompter m_prompter;
    QTemporaryDir m_dir;
    AccountServerProcess m_server;
    int m_serverPort = 0;
    QString m_photoDir;
};

void tst_cHttpOps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    UiPrompter::setInstance(&m_prompter);
    InstallSettings::reload();
    QVERIFY(InstallSettings::instance().bodyKey.size() == 16);

    // Three small real photographs; the second is mapped to a view with a rotation.
    m_photoDir = m_dir.filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(m_photoDir));
    const QStringList gradients = {QStringLiteral("gradient:red-blue"), QStringLiteral("gradient:green-yellow"),
                                   QStringLiteral("plasma:fractal")};
    for (int i = 0; i < 3; ++i) {
        const QString path = QDir(m_photoDir).filePath(QStringLiteral("%1.jpg").arg(i + 1));
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/convert"),
                                   {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(120 + 40 * i).arg(90),
                                    QStringLiteral("-seed"), QStringLiteral("7"), gradients[i], path}),
                 0);
    }
    QFile mapping(m_dir.filePath(QStringLiteral("classes.json")));
    QVERIFY(mapping.open(QIODevice::WriteOnly));
    mapping.write(QStringLiteral("{\"2.jpg\": {\"class\": \"下颌牙列\", \"rotate\": 90}}").toUtf8());
    mapping.close();
    startServer();
}

void tst_cHttpOps::cleanupTestCase()
{
    stopServer();
    UiPrompter::setInstance(nullptr);
}

void tst_cHttpOps::init()
{
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), m_serverPort);
    g_app->m_httpOps.setTimeouts(60000, 20000);
    m_prompter.messages.clear();
}

void tst_cHttpOps::startServer()
{
    m_serverPort = m_server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), m_dir.filePath(QStringLiteral("serverdata")),
                                  InstallSettings::defaultFilePath(),
                                  {QStringLiteral("--demo-user"), QLatin1String(kDemoUser),
                                   QStringLiteral("--demo-password"), QLatin1String(kDemoPassword),
                                   QStringLiteral("--sms-login"), QStringLiteral("13900000002"),
                                   QStringLiteral("--classes"), m_dir.filePath(QStringLiteral("classes.json"))});
    QVERIFY(m_serverPort > 0);
    QVERIFY(m_server.output().contains("Demo account: 13800000001"));
    QVERIFY(!m_server.output().contains(kDemoPassword));
}

void tst_cHttpOps::stopServer()
{
    m_server.stop();
    QVERIFY2(!m_server.printedSanitizerReport(), m_server.output().constData());
}

void tst_cHttpOps::signInDemo()
{
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QLatin1String(kDemoUser), QLatin1String(kDemoPassword), 0, error), 0);
}

void tst_cHttpOps::frame_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cipherSize");
    QTest::newRow("16 bytes, no padding") << QByteArray("{\"a\":\"12345678\"}") << 16;
    QTest::newRow("17 bytes, padded to 32") << QByteArray("{\"a\":\"123456789\"}") << 32;
    QTest::newRow("one byte") << QByteArray("1") << 16;
}

void tst_cHttpOps::frame()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cipherSize);
    const InstallSettings &s = InstallSettings::instance();
    QByteArray data = text;
    encryptHttpData(data);
    QCOMPARE(data.size(), cipherSize);
    // Independent reference: openssl over the zero-padded text.
    const QByteArray reference = openssl({QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"),
                                          QStringLiteral("-nopad"), QStringLiteral("-K"),
                                          QString::fromLatin1(s.bodyKey.toHex()), QStringLiteral("-iv"),
                                          QString::fromLatin1(s.bodyIv.toHex())},
                                         zeroPadded(text));
    QCOMPARE(data, reference);
    decryptHttpData(data, false);
    QCOMPARE(data, text);
    // A reply deciphered to text followed by zeros parses as the text alone; a partial block is dropped.
    QJsonDocument doc;
    QString error;
    QCOMPARE(parseJsonReplyBody(reference + "xyz", doc, error), text.startsWith('{') ? 0 : -4);
}

void tst_cHttpOps::requestBodies_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("login") << 0 << QByteArray("/base/auth/login")
                           << QByteArray("{\n    \"lang\": 1,\n    \"mode\": \"force_login\",\n    \"tools\": \"vexilo\",\n"
                                         "    \"user_name\": \"13800000001\",\n"
                                         "    \"user_pwd\": \"5ebe2294ecd0e0f08eab7690d2a6ee69\"\n}\n");
    QTest::newRow("login with SMS code")
        << 1 << QByteArray("/base/auth/login")
        << QByteArray("{\n    \"checkid\": 4321,\n    \"lang\": 1,\n    \"mode\": \"force_login\",\n"
                      "    \"tools\": \"vexilo\",\n    \"user_name\": \"13800000001\",\n"
                      "    \"user_pwd\": \"5ebe2294ecd0e0f08eab7690d2a6ee69\"\n}\n");
    QTest::newRow("keep-alive") << 2 << QByteArray("/base/new/keepalive")
                                << QByteArray("{\n    \"sessionid\": \"sess-1\",\n    \"user_name\": \"13800000001\"\n}\n");
    QTest::newRow("register mode 1, mobile number")
        << 3 << QByteArray("/base/auth/register")
        << QByteArray("{\n    \"mode\": 1,\n    \"user_name\": \"13800000001\"\n}\n");
    QTest::newRow("register mode 2, international")
        << 4 << QByteArray("/base/auth/register")
        << QByteArray("{\n    \"checkid\": 0,\n    \"clinic\": \"Clinic A\",\n    \"email\": \"a@b.c\",\n"
                      "    \"inter\": 1,\n    \"mode\": 2,\n    \"nickname\": \"Anna\",\n"
                      "    \"user_name\": \"anna@example.com\",\n"
                      "    \"user_pwd\": \"5ebe2294ecd0e0f08eab7690d2a6ee69\"\n}\n");
    QTest::newRow("reset mode 1, international")
        << 5 << QByteArray("/base/auth/passwd")
        << QByteArray("{\n    \"inter\": 1,\n    \"mode\": 1,\n    \"user_name\": \"anna@example.com\"\n}\n");
    QTest::newRow("reset mode 2") << 6 << QByteArray("/base/auth/passwd")
                                  << QByteArray("{\n    \"checkid\": 1234,\n    \"mode\": 2,\n"
                                                "    \"user_name\": \"13800000001\",\n"
                                                "    \"user_pwd\": \"9f94debc27074c380d3028c52705e891\"\n}\n");
    QTest::newRow("account update without nickname")
        << 7 << QByteArray("/base/user/update")
        << QByteArray("{\n    \"clinic\": \"Clinic B\",\n    \"email\": \"x@y.z\",\n    \"sessionid\": \"sess-1\",\n"
                      "    \"user_name\": \"13800000001\"\n}\n");
    QTest::newRow("password change")
        << 8 << QByteArray("/base/user/update_pwd")
        << QByteArray("{\n    \"new_pwd\": \"9f94debc27074c380d3028c52705e891\",\n"
                      "    \"old_pwd\": \"5ebe2294ecd0e0f08eab7690d2a6ee69\",\n    \"sessionid\": \"sess-1\",\n"
                      "    \"user_name\": \"13800000001\"\n}\n");
    QTest::newRow("classification")
        << 9 << QByteArray("/base/predictVexis")
        << QByteArray("{\n    \"images\": [\n        {\n            \"file_path\": \"13800000001-predict-vexis|1.jpg\"\n"
                      "        },\n        {\n            \"file_path\": \"13800000001-predict-vexis|2.jpg\"\n        }\n"
                      "    ],\n    \"sessionid\": \"sess-1\",\n    \"user_name\": \"13800000001\"\n}\n");
}

void tst_cHttpOps::requestBodies()
{
    QFETCH(int, op);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, json);
    FakeServer fake;
    cHttpOps &http = g_app->m_httpOps;
    http.setServer(QStringLiteral("127.0.0.1"), fake.port());
    g_app->setLoginState(3, QStringLiteral("13800000001"), QString(), 0, QString(), QStringLiteral("sess-1"), QString());
    user_info user;
    QString error;
    QByteArray reply;
    switch (op) {
    case 0: http.login(QStringLiteral(" 13800000001 "), QStringLiteral("secret"), 0, error); break;
    case 1: http.login(QStringLiteral("13800000001"), QStringLiteral("secret"), 4321, error); break;
    case 2: http.keepAlive(error); break;
    case 3:
        user.user_name = QStringLiteral("13800000001");
        user.password = QStringLiteral("secret");
        http.registerUser(user, QString(), 1, error);
        break;
    case 4:
        user.user_name = QStringLiteral("anna@example.com");
        user.nickname = QStringLiteral("Anna");
        user.email = QStringLiteral("a@b.c");
        user.clinic = QStringLiteral("Clinic A");
        user.password = QStringLiteral("secret");
        http.registerUser(user, QStringLiteral("12ab"), 2, error);
        break;
    case 5: http.resetPassword(QStringLiteral("anna@example.com"), QString(), QString(), 1, error); break;
    case 6: http.resetPassword(QStringLiteral("13800000001"), QStringLiteral("newsecret"), QStringLiteral(" 1234"), 2, error); break;
    case 7:
        user.user_name = QStringLiteral("13800000001");
        user.sessionid = QStringLiteral("sess-1");
        user.email = QStringLiteral("x@y.z");
        user.clinic = QStringLiteral("Clinic B");
        http.updateUserInfo(user, error);
        break;
    case 8: http.updatePassword(QStringLiteral("secret"), QStringLiteral("newsecret"), error); break;
    case 9:
        fake.queue(CannedReply());
        fake.queue(CannedReply());
        fake.queue({200, QByteArray("classified"), false, 0});
        http.predictImageFiles({QDir(m_photoDir).filePath(QStringLiteral("1.jpg")),
                                QDir(m_photoDir).filePath(QStringLiteral("2.jpg"))},
                               reply, error);
        break;
    }
    QVERIFY(!fake.requests.empty());
    const RecordedRequest &req = fake.requests.back();
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, path);
    QCOMPARE(req.contentType, QByteArray("application/json"));
    const InstallSettings &s = InstallSettings::instance();
    QCOMPARE(opensslDecrypt(req.body, s.bodyKey, s.bodyIv), zeroPadded(json));
    if (op == 9) {
        QCOMPARE(fake.requests.size(), size_t(3));
        QCOMPARE(fake.requests[0].path, QByteArray("/base/file/13800000001-predict-vexis%7C1.jpg"));
        QCOMPARE(fake.requests[0].contentType, QByteArray("application/octet-stream"));
        QFile photo(QDir(m_photoDir).filePath(QStringLiteral("1.jpg")));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QCOMPARE(fake.requests[0].body, photo.readAll());
        QCOMPARE(reply, QByteArray("classified"));
    }
}

void tst_cHttpOps::loginResults_data()
{
    QTest::addColumn<QByteArray>("replyJson");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::newRow("1 needs SMS") << QByteArray("{\"ret\":1}") << 1 << QString() << 3;
    QTest::newRow("42") << QByteArray("{\"ret\":42}") << 42 << QStringLiteral("用户名不存在，请先注册") << 2;
    QTest::newRow("43") << QByteArray("{\"ret\":43}") << 43 << QStringLiteral("用户密码错误!") << 2;
    QTest::newRow("44") << QByteArray("{\"ret\":44}") << 44 << QStringLiteral("用户密码错误!") << 2;
    QTest::newRow("45") << QByteArray("{\"ret\":45}") << 45 << QStringLiteral("登录失败, 错误码: 45!") << 2;
    QTest::newRow("ret as text") << QByteArray("{\"ret\":\"43\"}") << 43 << QStringLiteral("用户密码错误!") << 2;
    QTest::newRow("no ret") << QByteArray("{\"sessionid\":\"x\"}") << -1 << QString() << 3;
    QTest::newRow("array") << QByteArray("[1,2]") << -1 << QString() << 3;
    QTest::newRow("0 without sessionid") << QByteArray("{\"ret\":0}") << -1
                                         << QStringLiteral("登录 session ID 不正确!") << 3;
}

void tst_cHttpOps::loginResults()
{
    QFETCH(QByteArray, replyJson);
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(int, state);
    FakeServer fake;
    CannedReply r;
    r.body = encryptBody(replyJson, InstallSettings::instance().bodyKey, InstallSettings::instance().bodyIv);
    fake.queue(r);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), fake.port());
    g_app->setLoginState(3, QStringLiteral("before"), QString(), 0, QString(), QStringLiteral("s0"), QString());
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QStringLiteral("13800000001"), QStringLiteral("secret"), 0, error), result);
    QCOMPARE(error, text);
    QCOMPARE(g_app->m_userInfo.loginState, state);
}

void tst_cHttpOps::loginStoresAccountAndKeys()
{
    FakeServer fake;
    const QByteArray k1 = QByteArray(32, 'A') + "tail-ignored";
    const QByteArray k2(16, 'B'), k3(16, 'C'), k4(16, 'D');
    QJsonObject obj;
    obj.insert(QStringLiteral("ret"), 0);
    obj.insert(QStringLiteral("sessionid"), 12345);
    obj.insert(QStringLiteral("nickname"), QStringLiteral("Nick"));
    obj.insert(QStringLiteral("email"), QStringLiteral("n@e.x"));
    obj.insert(QStringLiteral("clinic"), QStringLiteral("Clinic"));
    obj.insert(QStringLiteral("append1"), QString::fromLatin1(k1.toBase64()));
    obj.insert(QStringLiteral("append2"), QString::fromLatin1(k2.toBase64()));
    obj.insert(QStringLiteral("append3"), QString::fromLatin1(k3.toBase64()));
    obj.insert(QStringLiteral("append4"), QString::fromLatin1(k4.toBase64()));
    obj.insert(QStringLiteral("notify"), QStringLiteral("Welcome"));
    fake.queueJson(obj);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), fake.port());
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QStringLiteral(" 13800000001 "), QStringLiteral("secret"), 0, error), 0);
    QVERIFY(error.isEmpty());
    QCOMPARE(m_prompter.messages, QStringList{QStringLiteral("Welcome")});
    const user_info &u = g_app->m_userInfo;
    QCOMPARE(u.loginState, 3);
    QCOMPARE(u.user_name, QStringLiteral("13800000001"));
    QCOMPARE(u.sessionid, QStringLiteral("12345"));
    QCOMPARE(u.nickname, QStringLiteral("Nick"));
    QCOMPARE(u.email, QStringLiteral("n@e.x"));
    QCOMPARE(u.clinic, QStringLiteral("Clinic"));
    QCOMPARE(fieldBytes(g_app->m_fileKey, 32), k1.left(32));
    QCOMPARE(fieldBytes(g_app->m_fileIv, 16), k2);
    QCOMPARE(fieldBytes(g_app->m_fileKey2, 16), k3);
    QCOMPARE(fieldBytes(g_app->m_fileIv2, 16), k4);
}

void tst_cHttpOps::shortKeysAreRefused_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");   // empty: member left out
    QTest::newRow("append1 of 8 bytes") << QStringLiteral("append1") << QString::fromLatin1(QByteArray(8, 'x').toBase64());
    QTest::newRow("append1 of 31 bytes") << QStringLiteral("append1") << QString::fromLatin1(QByteArray(31, 'x').toBase64());
    QTest::newRow("append2 missing") << QStringLiteral("append2") << QString();
    QTest::newRow("append3 of 15 bytes") << QStringLiteral("append3") << QString::fromLatin1(QByteArray(15, 'x').toBase64());
    QTest::newRow("append4 not Base64") << QStringLiteral("append4") << QStringLiteral("!!!!not*base64!!!!!!!!!!");
}

void tst_cHttpOps::shortKeysAreRefused()
{
    QFETCH(QString, member);
    QFETCH(QString, value);
    std::memset(g_app->m_fileKey, 0x11, sizeof g_app->m_fileKey);
    std::memset(g_app->m_fileIv, 0x22, sizeof g_app->m_fileIv);
    std::memset(g_app->m_fileKey2, 0x33, sizeof g_app->m_fileKey2);
    std::memset(g_app->m_fileIv2, 0x44, sizeof g_app->m_fileIv2);
    QJsonObject obj;
    obj.insert(QStringLiteral("ret"), 0);
    obj.insert(QStringLiteral("sessionid"), QStringLiteral("s"));
    obj.insert(QStringLiteral("append1"), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    for (const char *key : {"append2", "append3", "append4"})
        obj.insert(QLatin1String(key), QString::fromLatin1(QByteArray(16, 'k').toBase64()));
    if (value.isEmpty())
        obj.remove(member);
    else
        obj.insert(member, value);
    FakeServer fake;
    fake.queueJson(obj);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), fake.port());
    g_app->setLoginState(2, QString(), QString(), 0, QString(), QString(), QString());
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QStringLiteral("13800000001"), QStringLiteral("secret"), 0, error), -1);
    QCOMPARE(error, QStringLiteral("登录密钥不完整!"));
    QCOMPARE(g_app->m_userInfo.loginState, 2);
    QCOMPARE(fieldBytes(g_app->m_fileKey, 32), QByteArray(32, 0x11));
    QCOMPARE(fieldBytes(g_app->m_fileIv, 16), QByteArray(16, 0x22));
    QCOMPARE(fieldBytes(g_app->m_fileKey2, 16), QByteArray(16, 0x33));
    QCOMPARE(fieldBytes(g_app->m_fileIv2, 16), QByteArray(16, 0x44));
}

void tst_cHttpOps::operationResults_data()
{
    QTest::addColumn<int>("op");     // 0 keep-alive, 1 register, 2 reset, 3 update, 4 password change
    QTest::addColumn<int>("ret");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("keep-alive 0") << 0 << 0 << 0 << QString();
    QTest::newRow("keep-alive 42") << 0 << 42 << 42 << QStringLiteral("用户名不存在!");
    QTest::newRow("keep-alive 32") << 0 << 32 << 32 << QStringLiteral("网络连接超时!");
    QTest::newRow("keep-alive 51") << 0 << 51 << 51 << QStringLiteral("账号已在别处登陆!");
    QTest::newRow("keep-alive 7") << 0 << 7 << 7 << QStringLiteral("Keepalive失败, 错误码: 7!");
    QTest::newRow("register 0") << 1 << 0 << 0 << QString();
    QTest::newRow("register 43") << 1 << 43 << -1 << QStringLiteral("该用户已经被注册，请使用其他名称!");
    QTest::newRow("register 50") << 1 << 50 << -1 << QStringLiteral("短信验证码错误!");
    QTest::newRow("register 51") << 1 << 51 << -1 << QStringLiteral("似乎短时间内尝试次数过多，请稍后尝试");
    QTest::newRow("register 52") << 1 << 52 << -1 << QStringLiteral("错误的手机号码");
    QTest::newRow("register 53") << 1 << 53 << -1 << QStringLiteral("获取短信验证码错误!");
    QTest::newRow("register 9") << 1 << 9 << -1 << QStringLiteral("注册失败，错误码: 9!");
    QTest::newRow("reset 0") << 2 << 0 << 0 << QString();
    QTest::newRow("reset 42") << 2 << 42 << -1 << QStringLiteral("该用户不存在!");
    QTest::newRow("reset 50") << 2 << 50 << -1 << QStringLiteral("短信验证码错误!");
    QTest::newRow("reset 43") << 2 << 43 << -1 << QStringLiteral("修改密码失败，错误码: 43!");
    QTest::newRow("update 0") << 3 << 0 << 0 << QString();
    QTest::newRow("update 42") << 3 << 42 << -1 << QStringLiteral("该用户不存在!");
    QTest::newRow("update 41") << 3 << 41 << -1 << QStringLiteral("修改失败，错误码: 41!");
    QTest::newRow("password 0") << 4 << 0 << 0 << QString();
    QTest::newRow("password 42") << 4 << 42 << -1 << QStringLiteral("该用户不存在!");
    QTest::newRow("password 52") << 4 << 52 << -1 << QStringLiteral("旧密码不正确");
    QTest::newRow("password 50") << 4 << 50 << -1 << QStringLiteral("修改密码失败，错误码: 50!");
}

void tst_cHttpOps::operationResults()
{
    QFETCH(int, op);
    QFETCH(int, ret);
    QFETCH(int, result);
    QFETCH(QString, text);
    FakeServer fake;
    QJsonObject obj;
    obj.insert(QStringLiteral("ret"), ret);
    fake.queueJson(obj);
    cHttpOps &http = g_app->m_httpOps;
    http.setServer(QStringLiteral("127.0.0.1"), fake.port());
    user_info user;
    user.user_name = QStringLiteral("13800000001");
    QString error;
    int r = 0;
    switch (op) {
    case 0: r = http.keepAlive(error); break;
    case 1: r = http.registerUser(user, QStringLiteral("1"), 2, error); break;
    case 2: r = http.resetPassword(user.user_name, QStringLiteral("p"), QStringLiteral("1"), 2, error); break;
    case 3: r = http.updateUserInfo(user, error); break;
    case 4: r = http.updatePassword(QStringLiteral("a"), QStringLiteral("b"), error); break;
    }
    QCOMPARE(r, result);
    QCOMPARE(error, text);
}

void tst_cHttpOps::transportFailures_data()
{
    QTest::addColumn<int>("kind");   // 0 never answers, 1 closed port, 2 garbage, 3 empty 200, 4 HTTP 500
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("time-out") << 0 << -2 << QStringLiteral("请确认网络是否正常");
    QTest::newRow("closed port") << 1 << -1 << QStringLiteral("网络错误");
    QTest::newRow("undecipherable reply") << 2 << -4 << QStringLiteral("通信错误");
    QTest::newRow("empty reply") << 3 << -4 << QStringLiteral("通信错误");
    QTest::newRow("HTTP 500") << 4 << -1 << QStringLiteral("网络错误");
}

void tst_cHttpOps::transportFailures()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(QString, text);
    FakeServer fake;
    cHttpOps &http = g_app->m_httpOps;
    int port = fake.port();
    if (kind == 0)
        fake.queue({200, QByteArray(), true, 0});
    if (kind == 1) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
    }
    if (kind == 2)
        fake.queue({200, QByteArray("certainly not a cipher text, 0123456789abcdef"), false, 0});
    if (kind == 3)
        fake.queue({200, QByteArray(), false, 0});
    if (kind == 4)
        fake.queueJson(QJsonObject{{QStringLiteral("ret"), 0}}, 500);
    http.setServer(QStringLiteral("127.0.0.1"), port);
    http.setTimeouts(400, 400);
    QString error;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(http.keepAlive(error), result);
    QCOMPARE(error, text);
    QVERIFY(clock.elapsed() < 5000);
}

void tst_cHttpOps::nestedLoopIsNoTimeout()
{
    // The reply arrives while a nested loop (another wait, a modal dialog) runs past the time-out.
    FakeServer fake;
    fake.queue({200, encryptBody("{\"ret\":0}", InstallSettings::instance().bodyKey, InstallSettings::instance().bodyIv),
                false, 100});
    cHttpOps &http = g_app->m_httpOps;
    http.setServer(QStringLiteral("127.0.0.1"), fake.port());
    http.setTimeouts(300, 300);
    QTimer::singleShot(20, [] {
        QEventLoop nested;
        QTimer::singleShot(800, &nested, &QEventLoop::quit);
        nested.exec();
    });
    QString error;
    QCOMPARE(http.keepAlive(error), 0);
    QVERIFY(error.isEmpty());
}

void tst_cHttpOps::keepAliveIsNotReentered()
{
    FakeServer fake;
    fake.queue({200, encryptBody("{\"ret\":0}", InstallSettings::instance().bodyKey, InstallSettings::instance().bodyIv),
                false, 300});
    cHttpOps &http = g_app->m_httpOps;
    http.setServer(QStringLiteral("127.0.0.1"), fake.port());
    int inner = 99;
    bool busyInside = false;
    QTimer::singleShot(50, [&] {
        busyInside = http.keepAliveInProgress();
        QString e;
        inner = http.keepAlive(e);
    });
    QString error;
    QCOMPARE(http.keepAlive(error), 0);
    QVERIFY(busyInside);
    QCOMPARE(inner, -3);
    QCOMPARE(fake.requests.size(), size_t(1));
    QVERIFY(!http.keepAliveInProgress());
}

void tst_cHttpOps::predictStatuses_data()
{
    QTest::addColumn<int>("uploadStatus");
    QTest::addColumn<int>("predictStatus");
    QTest::addColumn<QByteArray>("predictBody");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");
    QTest::newRow("all 200") << 200 << 200 << QByteArray("reply") << 0 << 3;
    QTest::newRow("upload 204") << 204 << 200 << QByteArray("reply") << -4 << 1;
    QTest::newRow("upload 404") << 404 << 200 << QByteArray("reply") << -1 << 1;
    QTest::newRow("classification empty") << 200 << 200 << QByteArray() << -4 << 3;
    QTest::newRow("classification 202") << 200 << 202 << QByteArray("reply") << -4 << 3;
    QTest::newRow("classification 500") << 200 << 500 << QByteArray("reply") << -1 << 3;
}

void tst_cHttpOps::predictStatuses()
{
    QFETCH(int, uploadStatus);
    QFETCH(int, predictStatus);
    QFETCH(QByteArray, predictBody);
    QFETCH(int, result);
    QFETCH(int, requests);
    FakeServer fake;
    fake.queue({uploadStatus, QByteArray(), false, 0});
    fake.queue({uploadStatus, QByteArray(), false, 0});
    fake.queue({predictStatus, predictBody, false, 0});
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), fake.port());
    QByteArray reply("stale");
    QString error;
    const QStringList photos = {QDir(m_photoDir).filePath(QStringLiteral("1.jpg")),
                                QDir(m_photoDir).filePath(QStringLiteral("missing.jpg"))};
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), result);
    QCOMPARE(int(fake.requests.size()), requests);
    QCOMPARE(reply, result == 0 ? predictBody : QByteArray());
    if (requests == 3)
        QVERIFY(fake.requests[1].body.isEmpty());   // an unreadable photograph goes as an empty body
}

void tst_cHttpOps::predictTimeOuts_data()
{
    QTest::addColumn<int>("silentRequest");   // the request that is taken and never answered
    QTest::addColumn<int>("requests");
    QTest::newRow("upload") << 0 << 1;
    QTest::newRow("classification") << 2 << 3;
}

void tst_cHttpOps::predictTimeOuts()
{
    QFETCH(int, silentRequest);
    QFETCH(int, requests);
    FakeServer fake;
    for (int i = 0; i < 3; ++i)
        fake.queue({200, QByteArray(i == 2 ? "reply" : ""), i == silentRequest, 0});
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), fake.port());
    g_app->m_httpOps.setTimeouts(300, 300);
    QByteArray reply("stale");
    QString error;
    const QStringList photos = {QDir(m_photoDir).filePath(QStringLiteral("1.jpg")),
                                QDir(m_photoDir).filePath(QStringLiteral("1.jpg"))};
    // A time-out is told apart from a network error, with its own text, and ends the request.
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), -2);
    QCOMPARE(error, QStringLiteral("请确认网络是否正常"));
    QVERIFY(reply.isEmpty());
    QCOMPARE(int(fake.requests.size()), requests);
}

void tst_cHttpOps::serverSignIn()
{
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QStringLiteral("13800000001"), QStringLiteral("wrong"), 0, error), 43);
    QCOMPARE(error, QStringLiteral("用户密码错误!"));
    QCOMPARE(g_app->m_httpOps.login(QStringLiteral("13700000000"), QStringLiteral("x"), 0, error), 42);
    QCOMPARE(error, QStringLiteral("用户名不存在，请先注册"));
    error.clear();
    signInDemo();
    QCOMPARE(g_app->m_userInfo.loginState, 3);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Demo"));
    QVERIFY(!g_app->m_userInfo.sessionid.isEmpty());

    // The keys are the account's own, as the server keeps them.
    QFile file(m_dir.filePath(QStringLiteral("serverdata/accounts.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(!text.contains(QStringLiteral("62cc2d8b4bf2d8728120d052163a77df")));   // no plain digest stored
    QJsonObject account;
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("accounts")).toArray()) {
        if (v.toObject().value(QStringLiteral("user_name")).toString() == QLatin1String(kDemoUser))
            account = v.toObject();
    }
    auto key = [&](const char *name) { return QByteArray::fromBase64(account.value(QLatin1String(name)).toString().toLatin1()); };
    QCOMPARE(key("append1").size(), 32);
    QCOMPARE(fieldBytes(g_app->m_fileKey, 32), key("append1"));
    QCOMPARE(fieldBytes(g_app->m_fileIv, 16), key("append2"));
    QCOMPARE(fieldBytes(g_app->m_fileKey2, 16), key("append3"));
    QCOMPARE(fieldBytes(g_app->m_fileIv2, 16), key("append4"));
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 0);
}

void tst_cHttpOps::serverKeepAliveAfterNewerSignIn()
{
    signInDemo();
    const QString first = g_app->m_userInfo.sessionid;
    QString error;
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 0);
    signInDemo();   // a newer sign-in of the same account, as from another computer
    const QString second = g_app->m_userInfo.sessionid;
    QVERIFY(first != second);
    g_app->m_userInfo.sessionid = first;
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 51);
    QCOMPARE(error, QStringLiteral("账号已在别处登陆!"));
    g_app->m_userInfo.sessionid = QStringLiteral("never-issued");
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 32);
    g_app->m_userInfo.sessionid = second;
    error.clear();
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 0);
    g_app->m_userInfo.user_name = QStringLiteral("13700000000");
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 42);
}

void tst_cHttpOps::serverRegistrationAndSmsSignIn()
{
    cHttpOps &http = g_app->m_httpOps;
    const user_info user = newAccount(QStringLiteral("13900000002"), QStringLiteral("Li"),
                                      QStringLiteral("li@example.com"), QStringLiteral("North"),
                                      QStringLiteral("pw123456"));
    QString error;
    QCOMPARE(http.registerUser(user, QString(), 1, error), 0);
    const QString code = m_server.waitForSmsCode(user.user_name, QStringLiteral("register"));
    QCOMPARE(code.size(), 4);
    const QString wrong = QString::number(code.toInt() == 9999 ? 1000 : code.toInt() + 1);
    QCOMPARE(http.registerUser(user, wrong, 2, error), -1);
    QCOMPARE(error, QStringLiteral("短信验证码错误!"));
    error.clear();
    QCOMPARE(http.registerUser(user, code, 2, error), 0);
    QVERIFY(error.isEmpty());
    QCOMPARE(http.registerUser(user, QString(), 1, error), -1);
    QCOMPARE(error, QStringLiteral("该用户已经被注册，请使用其他名称!"));

    // This account's sign-in asks for an SMS code first.
    error.clear();
    QCOMPARE(http.login(user.user_name, user.password, 0, error), 1);
    QVERIFY(error.isEmpty());
    const QString loginCode = m_server.waitForSmsCode(user.user_name, QStringLiteral("login"));
    QCOMPARE(loginCode.size(), 4);
    QCOMPARE(http.login(user.user_name, user.password, loginCode.toInt(), error), 0);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Li"));
    QCOMPARE(g_app->m_userInfo.clinic, QStringLiteral("North"));
}

void tst_cHttpOps::serverPasswordResetAndChange()
{
    cHttpOps &http = g_app->m_httpOps;
    user_info user;
    user.user_name = QStringLiteral("13900000003");
    user.email = QStringLiteral("w@example.com");
    user.clinic = QStringLiteral("South");
    user.password = QStringLiteral("first");
    QString error;
    QCOMPARE(http.registerUser(user, QString(), 1, error), 0);
    QCOMPARE(http.registerUser(user, m_server.waitForSmsCode(user.user_name, QStringLiteral("register")), 2, error), 0);

    QCOMPARE(http.resetPassword(QStringLiteral("13700000000"), QStringLiteral("x"), QString(), 1, error), -1);
    QCOMPARE(error, QStringLiteral("该用户不存在!"));
    QCOMPARE(http.resetPassword(user.user_name, QString(), QString(), 1, error), 0);
    const QString code = m_server.waitForSmsCode(user.user_name, QStringLiteral("passwd"));
    QCOMPARE(http.resetPassword(user.user_name, QStringLiteral("second"), code, 2, error), 0);
    QCOMPARE(http.login(user.user_name, QStringLiteral("first"), 0, error), 43);
    QCOMPARE(http.login(user.user_name, QStringLiteral("second"), 0, error), 0);

    error.clear();
    QCOMPARE(http.updatePassword(QStringLiteral("wrong"), QStringLiteral("third"), error), -1);
    QCOMPARE(error, QStringLiteral("旧密码不正确"));
    QCOMPARE(http.updatePassword(QStringLiteral("second"), QStringLiteral("third"), error), 0);

    user_info update = g_app->m_userInfo;
    update.nickname = QStringLiteral("Wang");
    update.email = QStringLiteral("wang@example.com");
    QCOMPARE(http.updateUserInfo(update, error), 0);
    update.sessionid = QStringLiteral("stale");
    QCOMPARE(http.updateUserInfo(update, error), -1);
    QCOMPARE(error, QStringLiteral("修改失败，错误码: 41!"));
    QCOMPARE(http.login(user.user_name, QStringLiteral("third"), 0, error), 0);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Wang"));
    QCOMPARE(g_app->m_userInfo.email, QStringLiteral("wang@example.com"));
}

void tst_cHttpOps::serverUploadAndClassify()
{
    signInDemo();
    QStringList photos;
    for (int i = 1; i <= 3; ++i)
        photos << QDir(m_photoDir).filePath(QStringLiteral("%1.jpg").arg(i));
    QByteArray reply;
    QString error;
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), 0);
    QVERIFY(!reply.isEmpty());
    QCOMPARE(reply.size() % 16, 0);
    // Enciphered with the account's key pair 2, independently deciphered.
    const QByteArray plain = opensslDecrypt(reply, fieldBytes(g_app->m_fileKey2, 16), fieldBytes(g_app->m_fileIv2, 16));
    const QJsonDocument doc = QJsonDocument::fromJson(plain.left(plain.indexOf('\0') < 0 ? plain.size() : plain.indexOf('\0')));
    QVERIFY(doc.isObject());
    const QJsonArray list = doc.object().value(QStringLiteral("res_list")).toArray();
    QCOMPARE(list.size(), 3);
    const QStringList names = {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")};
    const QStringList classes = {QStringLiteral("正面"), QStringLiteral("下颌牙列"), QStringLiteral("侧面")};
    const QList<int> rotations = {0, 90, 0};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject item = list.at(i).toObject();
        QCOMPARE(item.value(QStringLiteral("image_name")).toString(), names[i]);
        QCOMPARE(item.value(QStringLiteral("class")).toString(), classes[i]);
        QCOMPARE(item.value(QStringLiteral("rotate")).toInt(), rotations[i]);
        const QJsonArray pt = item.value(QStringLiteral("pt")).toArray();
        QCOMPARE(pt.size(), 46);
        const int width = 120 + 40 * i;
        for (int k = 0; k < pt.size(); k += 2) {
            QVERIFY(pt.at(k).toDouble() > 0 && pt.at(k).toDouble() < width);
            QVERIFY(pt.at(k + 1).toDouble() > 0 && pt.at(k + 1).toDouble() < 90);
        }
    }
    // The uploads were used up: asking again classifies nothing.
    QCOMPARE(g_app->m_httpOps.predictImageFiles({}, reply, error), 0);
    // A signed-out session gets no classification, and the sign-in is asked for again.
    g_app->m_userInfo.sessionid = QStringLiteral("stale");
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos.mid(0, 1), reply, error), -4);
    QVERIFY(reply.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages, QStringList{QStringLiteral("网络连接超时!")}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
}

void tst_cHttpOps::serverBadRequests()
{
    auto rawExchange = [this](const QByteArray &request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_serverPort));
        if (!socket.waitForConnected(3000))
            return QByteArray();
        socket.write(request);
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer;
    };
    QVERIFY(rawExchange("NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400"));
    QVERIFY(rawExchange("POST /base/auth/login HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n").startsWith("HTTP/1.1 413"));
    QVERIFY(rawExchange("POST /base/auth/login HTTP/1.1\r\n" + QByteArray(20000, 'x') + "\r\n\r\n").startsWith("HTTP/1.1 413"));
    QVERIFY(rawExchange("GET /base/auth/login HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405"));
    QVERIFY(rawExchange("POST /nothing HTTP/1.1\r\nContent-Length: 0\r\n\r\n").startsWith("HTTP/1.1 404"));
    QVERIFY(rawExchange("POST /base/file/..%2F..%2Fetc HTTP/1.1\r\nContent-Length: 1\r\n\r\nx").startsWith("HTTP/1.1 400"));
    const QByteArray answer = rawExchange("POST /base/new/keepalive HTTP/1.1\r\nContent-Length: 20\r\n\r\n0123456789abcdefghij");
    QVERIFY(answer.startsWith("HTTP/1.1 200"));
    QJsonDocument doc;
    QString error;
    QCOMPARE(parseJsonReplyBody(answer.mid(answer.indexOf("\r\n\r\n") + 4), doc, error), 0);
    QCOMPARE(doc.object().value(QStringLiteral("ret")).toInt(), 40);

    // Missing members are refused the same way.
    QJsonDocument reply;
    QCOMPARE(g_app->m_httpOps.postJson(serverUrl(kUrlKeepAlive, QStringLiteral("127.0.0.1"), m_serverPort),
                                       frameJsonRequest(QJsonObject{{QStringLiteral("user_name"), 5}}), reply, error,
                                       false),
             200);
    QCOMPARE(reply.object().value(QStringLiteral("ret")).toInt(), 40);
    const QJsonObject wrongTypes{{QStringLiteral("user_name"), QJsonArray{1}}, {QStringLiteral("mode"), QStringLiteral("2")},
                                 {QStringLiteral("sessionid"), 3}, {QStringLiteral("user_pwd"), QJsonObject()},
                                 {QStringLiteral("checkid"), QStringLiteral("x")}};
    for (const char *format : {kUrlLogin, kUrlKeepAlive, kUrlRegister, kUrlPasswd, kUrlUpdateUser, kUrlUpdatePwd}) {
        QCOMPARE(g_app->m_httpOps.postJson(serverUrl(format, QStringLiteral("127.0.0.1"), m_serverPort),
                                           frameJsonRequest(wrongTypes), reply, error, false),
                 200);
        QCOMPARE(reply.object().value(QStringLiteral("ret")).toInt(), 40);
    }
    QByteArray raw;
    int status = 0;
    QCOMPARE(g_app->m_httpOps.postRaw(serverUrl(kUrlPredict, QStringLiteral("127.0.0.1"), m_serverPort),
                                      "not enciphered", raw, error, &status),
             -1);   // 400 reaches the client as a network error
    // Still serving.
    signInDemo();
}

void tst_cHttpOps::serverKeepsAccountsAcrossRestart()
{
    // An account registered now, and the demo account, are still there after the restart.
    const user_info user = newAccount(QStringLiteral("13900000009"), QStringLiteral("Wang"),
                                      QStringLiteral("wang@example.com"), QStringLiteral("South"),
                                      QStringLiteral("pw654321"));
    QString registerError;
    QCOMPARE(g_app->m_httpOps.registerUser(user, QString(), 1, registerError), 0);
    const QString code = m_server.waitForSmsCode(user.user_name, QStringLiteral("register"));
    QCOMPARE(g_app->m_httpOps.registerUser(user, code, 2, registerError), 0);
    signInDemo();
    const QByteArray key2 = fieldBytes(g_app->m_fileKey2, 16);
    const QString before = g_app->m_userInfo.sessionid;
    stopServer();
    startServer();
    init();
    QString error;
    QCOMPARE(g_app->m_httpOps.keepAlive(error), 32);   // sessions live in memory only
    QCOMPARE(g_app->m_httpOps.login(user.user_name, user.password, 0, error), 0);
    QCOMPARE(g_app->m_userInfo.nickname, QStringLiteral("Wang"));
    signInDemo();
    QCOMPARE(fieldBytes(g_app->m_fileKey2, 16), key2);
    QVERIFY(g_app->m_userInfo.sessionid != before);
}

void tst_cHttpOps::serverRefusedSessionSaysWhy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("server restarted") << "restart" << QStringLiteral("网络连接超时!");
    QTest::newRow("newer sign-in elsewhere") << "replaced" << QStringLiteral("账号已在别处登陆!");
    QTest::newRow("never issued") << "unknown" << QStringLiteral("网络连接超时!");
}

void tst_cHttpOps::serverRefusedSessionSaysWhy()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    signInDemo();
    const QString first = g_app->m_userInfo.sessionid;
    if (how == QLatin1String("restart")) {
        // Sessions live in the server's memory: the one signed in before is unknown after the restart.
        stopServer();
        startServer();
        init();
    } else if (how == QLatin1String("replaced")) {
        signInDemo();
        g_app->m_userInfo.sessionid = first;
    } else {
        g_app->m_userInfo.sessionid = QStringLiteral("never-issued");
    }
    const QStringList photos {QDir(m_photoDir).filePath(QStringLiteral("1.jpg"))};
    const int uploads = m_server.output().count("upload ");
    QByteArray reply;
    QString error;
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), -4);
    QCOMPARE(error, text);
    QVERIFY(reply.isEmpty());
    // The sign-in is asked for again with that text, not inside the call; until then nothing more is sent.
    QVERIFY(m_prompter.messages.isEmpty());
    QVERIFY(g_app->reLoginPending());
    error.clear();
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), -4);
    QCOMPARE(error, QString());
    QCOMPARE(m_server.output().count("upload "), uploads + 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.messages, QStringList{text}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!g_app->reLoginPending(), 5000);
    // Signed in again, the same photos are classified.
    signInDemo();
    error.clear();
    QCOMPARE(g_app->m_httpOps.predictImageFiles(photos, reply, error), 0);
    QVERIFY(!reply.isEmpty());
}

int main(int argc, char **argv)
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    tst_cHttpOps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chttpops.moc"
