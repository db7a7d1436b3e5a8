// Tests of the stand-in account server's HTTP side and log: "Expect: 100-continue", the idle timer, secrets.
#include "common/accountserverprocess.h"

#include "common/teststartup.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The user also forms part of the upload paths. The password is a distinctive text, so finding it
// in the output can only mean that it was logged.
const char *const kDemoUser = "13900000001";
const char *const kDemoPassword = "Pw-not-in-log-42";
// Given to the server as its idle limit. The waits of the idle tests are derived from it, so they
// scale along when it changes.
const int kIdleMs = 1500;

// Reads from socket until it holds a complete header block ("\r\n\r\n") or timeoutMs passes.
QByteArray readHead(QTcpSocket &socket, QByteArray &buffer, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Bytes are collected in the caller's buffer, so a head that was partly read earlier is
        // completed here.
        buffer += socket.readAll();
        if (buffer.indexOf("\r\n\r\n") >= 0 || timer.elapsed() >= timeoutMs)
            break;
        // A failed wait may only mean that 100 ms passed without data, so the loop ends only once
        // the connection is gone too. What arrived before the close is still read.
        if (!socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState) {
            buffer += socket.readAll();
            break;
        }
    }
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return QByteArray();
    const QByteArray head = buffer.left(end + 4);
    // Whatever follows the head stays in the buffer. A final status that arrives together with the
    // interim one is thus found by the next call.
    buffer.remove(0, end + 4);
    return head;
}

// Builds only the head: length is announced but no body is added, so the caller decides whether
// and when to send one. The %7C in the path is an encoded vertical bar.
QByteArray uploadHead(qint64 length, bool expectContinue)
{
    QByteArray head = "POST /base/file/" + QByteArray(kDemoUser) + "-predict-vexis%7Ca.jpg HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    if (expectContinue)
        head += "Expect: 100-continue\r\n";
    return head + "\r\n";
}

} // namespace

// One server process, started in initTestCase, serves all tests, and each test opens its own
// connection. No test signs in, so an upload that is otherwise accepted ends with 403.
class tst_AccountServer : public QObject
{
    Q_OBJECT

private:
    bool connectTo(QTcpSocket &socket) const;

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, while the folder with the server's
    // data still exists.
    AccountServerProcess m_server;
    int m_port = 0;

private slots:
    void initTestCase();
    void demoPasswordNeverLogged();
    void expectContinue_data();
    void expectContinue();
    void unknownExpectationRefused();
    void curlUploadGetsContinue();
    void activityRestartsIdleTimer();
    void silentConnectionClosed();
};

bool tst_AccountServer::connectTo(QTcpSocket &socket) const
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
    return socket.waitForConnected(10000);
}

void tst_AccountServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_port = m_server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), m_dir.filePath(QStringLiteral("data")),
                            m_dir.filePath(QStringLiteral("install.ini")),
                            {QStringLiteral("--demo-user"), QString::fromLatin1(kDemoUser),
                             QStringLiteral("--demo-password"), QString::fromLatin1(kDemoPassword),
                             QStringLiteral("--idle-timeout-ms"), QString::number(kIdleMs)});
    // A port of 0 or less means the server did not start; its output is then shown as the reason.
    QVERIFY2(m_port > 0, m_server.output().constData());
}

void tst_AccountServer::demoPasswordNeverLogged()
{
    const QByteArray output = m_server.output();
    // The account line must be present first. Without this check, an empty output would pass the
    // password test.
    QVERIFY2(output.contains("Demo account: " + QByteArray(kDemoUser)), output.constData());
    QVERIFY(!output.contains(kDemoPassword));
    QFile log(m_dir.filePath(QStringLiteral("data/accountserver.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("Demo account: " + QByteArray(kDemoUser)));
    QVERIFY(!logged.contains(kDemoPassword));
}

void tst_AccountServer::expectContinue_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("continues");
    QTest::addColumn<QByteArray>("finalStatus");
    // Not signed in: the upload itself is refused, after the body.
    QTest::newRow("2 MB upload") << qint64(2 * 1024 * 1024) << true << QByteArray("403");
    // With no body to wait for, the server skips the interim answer although the client asked for
    // it.
    QTest::newRow("empty upload") << qint64(0) << false << QByteArray("403");
    // Refused on its header: the final status at once, no body asked for.
    QTest::newRow("over the upload limit") << qint64(40) * 1024 * 1024 << false << QByteArray("413");
}

void tst_AccountServer::expectContinue()
{
    QFETCH(qint64, length);
    QFETCH(bool, continues);
    QFETCH(QByteArray, finalStatus);
    QTcpSocket socket;
    QVERIFY(connectTo(socket));
    socket.write(uploadHead(length, true));
    QVERIFY(socket.waitForBytesWritten(10000));
    QByteArray buffer;
    QByteArray head = readHead(socket, buffer);
    if (continues) {
        // Compared as a whole: the interim answer is a status line and a blank line, without
        // headers.
        QCOMPARE(head, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        // The body goes out only after the server has asked for it. The row over the limit never
        // gets here, so its 40 MB are announced but not sent.
        socket.write(QByteArray(int(length), 'x'));
        head = readHead(socket, buffer);
    }
    QVERIFY2(head.startsWith("HTTP/1.1 " + finalStatus + ' '), head.constData());
}

void tst_AccountServer::unknownExpectationRefused()
{
    QTcpSocket socket;
    QVERIFY(connectTo(socket));
    QByteArray head = uploadHead(10, false);
    // The head ends with two line breaks. Inserting before the last one puts the new header ahead
    // of the blank line that closes the head.
    head.insert(head.size() - 2, "Expect: something-else\r\n");
    socket.write(head);
    QByteArray buffer;
    // The ten announced bytes are never sent, so the refusal has to come from the head alone.
    const QByteArray reply = readHead(socket, buffer);
    QVERIFY2(reply.startsWith("HTTP/1.1 417 "), reply.constData());
}

void tst_AccountServer::curlUploadGetsContinue()
{
    // curl with its defaults sends "Expect: 100-continue" for a body over 1 MB and waits for the answer.
    QTemporaryDir dir;
    const QString body = dir.filePath(QStringLiteral("body.bin"));
    QFile file(body);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(3 * 1024 * 1024, 'y')) == 3 * 1024 * 1024);
    file.close();
    QProcess curl;
    // With -v curl writes the exchanged headers to its error channel, so the channels are merged
    // for the checks below.
    curl.setProcessChannelMode(QProcess::MergedChannels);
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sS"), QStringLiteral("-v"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("--data-binary"), QLatin1Char('@') + body,
                QStringLiteral("http://127.0.0.1:%1/base/file/%2-predict-vexis%7Cb.jpg")
                    .arg(m_port).arg(QString::fromLatin1(kDemoUser))});
    QVERIFY(curl.waitForFinished(30000));
    const QByteArray out = curl.readAll();
    // Confirms that curl really asked; otherwise the check for the interim answer would prove
    // nothing about it.
    QVERIFY2(out.contains("Expect: 100-continue"), out.constData());
    QVERIFY2(out.contains("HTTP/1.1 100 Continue"), out.constData());
    QVERIFY2(out.contains("HTTP/1.1 403"), out.constData());
}

void tst_AccountServer::activityRestartsIdleTimer()
{
    // The header arrives in pieces over more than twice the idle time, never silent for half of it.
    QTcpSocket socket;
    QVERIFY(connectTo(socket));
    const QByteArray head = uploadHead(0, false);
    const int pieces = 8;
    // Rounded up so that there are at most eight pieces: the head of 98 bytes gives 13 bytes a
    // piece. The seven pauses of 600 ms add up to 4200 ms, against an idle limit of 1500 ms.
    const int step = head.size() / pieces + 1;
    for (int i = 0; i < head.size(); i += step) {
        socket.write(head.mid(i, step));
        QVERIFY(socket.waitForBytesWritten(10000));
        if (i + step >= head.size())
            break;   // the request is complete: the server answers and closes
        // This wait keeps the event loop running, so a close by the server would show in the
        // socket state checked next.
        QTest::qWait(kIdleMs * 2 / 5);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }
    QByteArray buffer;
    const QByteArray reply = readHead(socket, buffer);
    QVERIFY2(reply.startsWith("HTTP/1.1 403 "), reply.constData());
}

void tst_AccountServer::silentConnectionClosed()
{
    QTcpSocket socket;
    QVERIFY(connectTo(socket));
    // The request line alone, without the blank line that ends a head, leaves the server waiting
    // for more.
    socket.write("POST /base/auth/login HTTP/1.1\r\n");
    QVERIFY(socket.waitForBytesWritten(10000));
    // Allows ten times the idle limit, 15 seconds, so a slow machine does not fail the test.
    QVERIFY(socket.waitForDisconnected(kIdleMs * 10));
}

VEXILO_TEST_GUILESS_MAIN(tst_AccountServer)
#include "tst_accountserver.moc"
