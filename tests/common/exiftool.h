// exiftool, the independent writer and reader of EXIF tags in the tests, kept running for the whole test
// (-stay_open): a command then costs milliseconds, where each start of the Perl program costs most of a second
// of processor time, and several seconds on a busy machine.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ExifTool {

namespace Detail {

// exiftool waits for commands even after the end of its input: it is killed when the test ends, however it
// ends (a crash or a sanitizer's abort included), so none is ever left behind.
class Process : public QProcess
{
protected:
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != m_parent)
            ::_exit(1);
    }

private:
    const pid_t m_parent = ::getpid();
};

struct Session
{
    Process process;
    int commands = 0;
};

inline Session *&current()
{
    static Session *session = nullptr;
    return session;
}

inline void stop()
{
    Session *session = current();
    current() = nullptr;
    if (!session)
        return;
    session->process.write("-stay_open\nFalse\n");
    if (!session->process.waitForFinished(30000))
        session->process.kill();
    session->process.waitForFinished(30000);
    delete session;
}

inline Session *session()
{
    if (Session *running = current()) {
        if (running->process.state() == QProcess::Running)
            return running;
        delete running;
        current() = nullptr;
    }
    auto *session = new Session;
    session->process.start(QStringLiteral("exiftool"),
                           {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"),
                            QStringLiteral("-")});
    if (!session->process.waitForStarted(60000)) {
        delete session;
        return nullptr;
    }
    // Ended with the application object, while Qt can still wait for it; without one, at the test's end.
    static const bool registered = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(stop);
        return true;
    }();
    Q_UNUSED(registered)
    current() = session;
    return session;
}

} // namespace Detail

// Runs one exiftool command with args (each one line of its argument file: no argument may hold a line break;
// a file name must not start with '-'). True when the command's exit status is 0. out receives what it printed
// on its standard output, errors what it printed on its standard error.
inline bool run(const QStringList &args, QByteArray *out = nullptr, QByteArray *errors = nullptr)
{
    QByteArray command;
    for (const QString &arg : args) {
        if (arg.contains(QLatin1Char('\n')) || arg.contains(QLatin1Char('\r')))
            return false;
        command += arg.toUtf8() + '\n';
    }
    Detail::Session *session = Detail::session();
    if (!session)
        return false;
    const QByteArray number = QByteArray::number(++session->commands);
    const QByteArray statusMark = "{status " + number + ' ';
    const QByteArray readyMark = "{ready" + number + "}\n";
    command += "-echo3\n" + statusMark + "${status}}\n-execute" + number + '\n';
    if (session->process.write(command) != command.size())
        return false;
    QByteArray printed;
    while (!printed.endsWith(readyMark)) {
        if (!session->process.waitForReadyRead(120000)) {
            Detail::stop();
            return false;
        }
        printed += session->process.readAllStandardOutput();
    }
    const QByteArray stderrText = session->process.readAllStandardError();
    if (errors)
        *errors = stderrText;
    const int mark = printed.lastIndexOf(statusMark);
    if (mark < 0)
        return false;
    const int statusEnd = printed.indexOf('}', mark);
    const bool ok = printed.mid(mark + statusMark.size(), statusEnd - mark - statusMark.size()) == "0";
    if (out)
        *out = printed.left(mark);
    return ok;
}

} // namespace ExifTool
