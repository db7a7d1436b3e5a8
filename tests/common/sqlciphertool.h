// Runs the sqlcipher command-line tool: the independent reference the database tests check files against.
#pragma once

#include <QProcess>
#include <QString>

// Runs "sqlcipher -batch file" with script on stdin and returns its trimmed stdout. *ok (when given) is true
// only for a normal exit with code 0 and nothing on stderr; *errors (when given) receives stderr.
inline QString runSqlcipherTool(const QString &file, const QString &script, bool *ok = nullptr,
                                QString *errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    if (!p.waitForStarted(10000)) {
        if (ok)
            *ok = false;
        return QString();
    }
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (errors)
        *errors = err;
    if (ok)
        *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && err.isEmpty();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
