// vexilo-accountserver: the stand-in account server on 127.0.0.1.
#include "accountserver.h"
#include "photoclassifier.h"

#include "account/httpframe.h"
#include "shell/installsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// Returns the exit code besides printing, so main() can write "return fail(...)" for a bad option
// as well as for a start-up step that did not work.
int fail(const QString &text)
{
    std::fprintf(stderr, "vexilo-accountserver: %s\n", text.toUtf8().constData());
    return 2;
}

} // namespace

// The order of the steps matters: number options are checked before any file is touched, keys and
// class mapping are loaded before the server is built from them, and the demo account is stored
// before the server listens. The failures tested here all end through fail() with exit code 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexilo-accountserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in account server for Vexilo (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port (8094; 0 picks a free one)."),
                                     QStringLiteral("N"), QStringLiteral("8094"));
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Folder of accounts file and log."),
                                     QStringLiteral("DIR"), QStringLiteral("accountserver-data"));
    const QCommandLineOption installOpt(QStringLiteral("install"),
                                        QStringLiteral("Installation settings file with bodyKey/bodyIv "
                                                       "(created with fresh values when missing)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption demoUserOpt(QStringLiteral("demo-user"), QStringLiteral("Demo account name."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption demoPwdOpt(QStringLiteral("demo-password"), QStringLiteral("Demo account password."),
                                        QStringLiteral("PW"));
    const QCommandLineOption smsOpt(QStringLiteral("sms-login"),
                                    QStringLiteral("Sign-in of this account asks for an SMS code (repeatable)."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption classesOpt(QStringLiteral("classes"),
                                        QStringLiteral("JSON file mapping photo file names to view classes."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption notifyOpt(QStringLiteral("notify"), QStringLiteral("Notice sent with every sign-in."),
                                       QStringLiteral("TEXT"));
    const QCommandLineOption sessionOpt(QStringLiteral("session-timeout"),
                                        QStringLiteral("Seconds a session lives without keep-alive (600)."),
                                        QStringLiteral("SECS"), QStringLiteral("600"));
    const QCommandLineOption idleOpt(QStringLiteral("idle-timeout-ms"),
                                     QStringLiteral("Milliseconds a connection may stay silent (30000)."),
                                     QStringLiteral("MS"), QStringLiteral("30000"));
    parser.addOptions({portOpt, dataOpt, installOpt, demoUserOpt, demoPwdOpt, smsOpt, classesOpt, notifyOpt,
                       sessionOpt, idleOpt});
    // process() ends the program itself for --help and for an unknown option, so nothing below
    // runs in those cases.
    parser.process(app);

    AccountServerConfig config;
    bool ok = false;
    const int port = parser.value(portOpt).toInt(&ok);
    // The range has to be checked before the cast: quint16(65536) would be 0, which asks for a
    // free port instead of reporting the mistake.
    if (!ok || port < 0 || port > 65535)
        return fail(QStringLiteral("bad --port"));
    config.port = quint16(port);
    // Every toInt() overwrites ok, so it has to be tested before the next conversion.
    config.sessionTimeoutSecs = parser.value(sessionOpt).toInt(&ok);
    if (!ok || config.sessionTimeoutSecs <= 0)
        return fail(QStringLiteral("bad --session-timeout"));
    config.idleTimeoutMs = parser.value(idleOpt).toInt(&ok);
    if (!ok || config.idleTimeoutMs <= 0)
        return fail(QStringLiteral("bad --idle-timeout-ms"));
    // A relative folder is resolved against the current directory at start, so the default becomes
    // "accountserver-data" below it.
    config.dataDir = QDir(parser.value(dataOpt)).absolutePath();
    config.notify = parser.value(notifyOpt);
    // values() returns each occurrence of the option, where value() would give only the last.
    for (const QString &name : parser.values(smsOpt))
        config.smsLoginUsers.insert(name);

    const QString installFile = parser.isSet(installOpt) ? parser.value(installOpt) : InstallSettings::defaultFilePath();
    InstallSettings install;
    if (!install.loadOrCreate(installFile))
        return fail(QStringLiteral("cannot read %1").arg(installFile));
    // The server is constructed from config below, so the keys have to be in it by then.
    config.bodyKey = install.bodyKey;
    config.bodyIv = install.bodyIv;

    PhotoClassifier classifier;
    QString error;
    // The mapping is optional: without --classes the classifier stays empty and goes by the
    // position in the request. A file that was named but does not load stops the start.
    if (parser.isSet(classesOpt) && !classifier.loadMapping(parser.value(classesOpt), error))
        return fail(error);

    AccountServer server(config, classifier);
    if (!server.open(error))
        return fail(error);

    // A second run with the same name finds the account and replaces only its password; nickname,
    // email and clinic stay as they are.
    if (parser.isSet(demoUserOpt)) {
        const QString name = parser.value(demoUserOpt);
        const QString pwd = parser.value(demoPwdOpt);
        // A name such as " anna" is refused, not trimmed. Without --demo-password the value is
        // empty, which ends here too.
        if (name.trimmed().isEmpty() || name != name.trimmed() || pwd.isEmpty())
            return fail(QStringLiteral("--demo-user needs a name without outer blanks and --demo-password"));
        // The store works with the digest and not with the password itself, so both branches pass
        // it through passwordDigest() first.
        if (ServerAccount *account = server.accounts().find(name))
            AccountStore::setPassword(*account, passwordDigest(pwd));
        else
            server.accounts().add(name, passwordDigest(pwd), QStringLiteral("Demo"),
                                  QStringLiteral("demo@example.com"), QStringLiteral("Demo Clinic"));
        if (!server.saveAccounts())
            return fail(QStringLiteral("cannot write the accounts file"));
        server.log(QStringLiteral("Demo account: %1").arg(name));
    }

    if (!server.listen())
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(config.port));
    // Asks the server for its port, because with --port 0 config.port is still 0 and would not
    // tell where to connect.
    server.log(QStringLiteral("Listening on 127.0.0.1:%1").arg(server.port()));
    // config, classifier and server are locals of main(), so they live until the event loop ends.
    return app.exec();
}
