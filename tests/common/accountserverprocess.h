// Starts the stand-in account server on a free loopback port for a test and reads what it prints.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class AccountServerProcess
{
public:
    ~AccountServerProcess() { stop(); }

    // Starts the server with its data in dataDir and the given extra arguments; the port, or 0 on failure.
    int start(const QString &program, const QString &dataDir, const QString &installFile, const QStringList &extra)
    {
        stop();
        m_output.clear();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir,
                         QStringLiteral("--install"), installFile};
        args += extra;
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            return 0;
        const QRegularExpression re(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            pump();
            const QRegularExpressionMatch m = re.match(QString::fromUtf8(m_output));
            if (m.hasMatch())
                return m.captured(1).toInt();
            m_process.waitForReadyRead(100);
        }
        return 0;
    }

    // The latest SMS code the server printed for user and purpose ("login", "register", "passwd").
    QString waitForSmsCode(const QString &user, const QString &purpose, int timeoutMs = 10000)
    {
        const QRegularExpression re(QStringLiteral("SMS code for %1 \\(%2\\): (\\d{4})")
                                        .arg(QRegularExpression::escape(user), purpose));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pump();
            QString code;
            QRegularExpressionMatchIterator it = re.globalMatch(QString::fromUtf8(m_output));
            while (it.hasNext())
                code = it.next().captured(1);
            if (!code.isEmpty())
                return code;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_process.waitForReadyRead(50);
        }
        return QString();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        pump();
    }

    QByteArray output()
    {
        pump();
        return m_output;
    }

private:
    void pump() { m_output += m_process.readAll(); }

    QProcess m_process;
    QByteArray m_output;
};
