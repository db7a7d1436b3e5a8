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
        m_smsFrom = 0;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir,
                         QStringLiteral("--install"), installFile};
        args += extra;
        m_process.start(program, args);
        // Generous: a sanitizer build of the server starts slowly on a busy machine.
        if (!m_process.waitForStarted(kStartMs))
            return 0;
        const QRegularExpression re(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kStartMs) {
            pump();
            const QRegularExpressionMatch m = re.match(QString::fromUtf8(m_output));
            if (m.hasMatch())
                return m.captured(1).toInt();
            m_process.waitForReadyRead(100);
        }
        return 0;
    }

    // The latest SMS code for user and purpose ("login", "register", "passwd") that the server printed since the
    // previous call; empty after the timeout. Each call passes over all output read so far, so a later call waits
    // for a new code.
    QString waitForSmsCode(const QString &user, const QString &purpose, int timeoutMs = 30000)
    {
        const QRegularExpression re(QStringLiteral("SMS code for %1 \\(%2\\): (\\d{4})")
                                        .arg(QRegularExpression::escape(user), purpose));
        QElapsedTimer timer;
        timer.start();
        QString code;
        while (code.isEmpty() && timer.elapsed() < timeoutMs) {
            pump();
            QRegularExpressionMatchIterator it = re.globalMatch(QString::fromUtf8(m_output.mid(m_smsFrom)));
            while (it.hasNext())
                code = it.next().captured(1);
            if (code.isEmpty()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                m_process.waitForReadyRead(50);
            }
        }
        m_smsFrom = m_output.size();
        return code;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        pump();
    }

    // Everything the server printed since it was started.
    QByteArray output()
    {
        pump();
        return m_output;
    }

    // True when the server's output holds a sanitizer report.
    bool printedSanitizerReport()
    {
        const QByteArray out = output();
        return out.contains("runtime error") || out.contains("AddressSanitizer");
    }

private:
    static constexpr int kStartMs = 60000;
    void pump() { m_output += m_process.readAll(); }

    QProcess m_process;
    QByteArray m_output;
    int m_smsFrom = 0;     // where the next waitForSmsCode starts reading m_output
};
