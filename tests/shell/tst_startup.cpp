// Single-instance hand-off between real processes, stale segments, hand-off decoding and the file association.
#include "shell/widgets/startup.h"

#include "platform/platform.h"
#include "shell/widgets/calyraapplication.h"
#include "common/teststartup.h"
#include "common/waitlimits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

QString programPath()
{
    return QStringLiteral(VEXILO_BINARY_DIR "/vexilo");
}

QProcessEnvironment programEnvironment(const QString &drives)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXILO_DRIVES"), drives);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Processes attached to the program's instance segment; -1 when there is none. A killed program can be reaped
// a moment before the kernel drops its mapping, so the tests wait for this count rather than for the process.
int instanceAttachments()
{
    const QSharedMemory probe(QStringLiteral("Vexilo"));
    const QByteArray file = QFile::encodeName(probe.nativeKey());
    const key_t key = ftok(file.constData(), 'Q');
    const int id = key == -1 ? -1 : shmget(key, 0, 0400);
    shmid_ds ds {};
    if (id == -1 || shmctl(id, IPC_STAT, &ds) == -1)
        return -1;
    return int(ds.shm_nattch);
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bytesToQString_data();
    void bytesToQString();
    void staleSegmentDoesNotBlockStart();
    void twoStartsAtOnce();
    void secondStartHandsOver();
    void secondStartWithoutArgument();
    void registerFileType();
    void segmentsKeyedInTheTestsOwnFolder();

private:
    // Makes this process the running instance (when it is not already).
    void becomeRunningInstance();

    QTemporaryDir m_drives;
};

void tst_Startup::becomeRunningInstance()
{
    if (g_instanceMemory.isAttached())
        return;
    char arg0[] = "vexilo";
    char *argv[] = {arg0, nullptr};
    QVERIFY(claimSingleInstance(1, argv));
}

void tst_Startup::initTestCase()
{
    QVERIFY(m_drives.isValid());
    qputenv("VEXILO_DRIVES", m_drives.path().toUtf8());
    QVERIFY(QFileInfo::exists(programPath()));
}

void tst_Startup::bytesToQString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("/p/a.vxpf\0\0\0", 12) << QStringLiteral("/p/a.vxpf");
    QTest::newRow("utf8") << QByteArray("/患者/张三.vxpf") << QStringLiteral("/患者/张三.vxpf");
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QTest::newRow("gbk") << gbk->fromUnicode(QStringLiteral("/患者/张三.vxpf")) << QStringLiteral("/患者/张三.vxpf");
    QTest::newRow("empty") << QByteArray(16, '\0') << QString();
}

void tst_Startup::bytesToQString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::bytesToQString(bytes), text);
}

void tst_Startup::staleSegmentDoesNotBlockStart()
{
    // A first instance that dies without cleaning up leaves both segments behind.
    QProcess first;
    first.setProcessEnvironment(programEnvironment(m_drives.path()));
    first.start(programPath(), QStringList());
    QVERIFY(first.waitForStarted());
    // A fresh object per try: QSharedMemory keeps the System V key it derived first.
    auto running = [] {
        QSharedMemory probe(QStringLiteral("Vexilo"));
        return probe.attach();
    };
    QTRY_VERIFY_WITH_TIMEOUT(running(), kWaitMs);
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(instanceAttachments() == 0, kWaitMs);

    char arg0[] = "vexilo";
    char *argv[] = {arg0, nullptr};
    QVERIFY(claimSingleInstance(1, argv));
    QVERIFY(g_instanceMemory.isAttached());
    QVERIFY(g_handOffMemory.isAttached());
    QVERIFY(g_handOffMemory.size() >= kHandOffSegmentSize);
}

void tst_Startup::twoStartsAtOnce()
{
    // Nobody runs; two programs start together, one with a record file. One keeps running, the other hands
    // over and exits, and the hand-off holds the path whichever came first.
    g_handOffMemory.detach();
    g_instanceMemory.detach();
    const QString path = m_drives.filePath(QStringLiteral("李四/李四.vxpf"));
    for (int round = 0; round < 3; ++round) {
        QProcess plain;
        QProcess withFile;
        plain.setProcessEnvironment(programEnvironment(m_drives.path()));
        withFile.setProcessEnvironment(programEnvironment(m_drives.path()));
        plain.start(programPath(), QStringList());
        withFile.start(programPath(), {path});
        QVERIFY(plain.waitForStarted());
        QVERIFY(withFile.waitForStarted());
        auto finished = [&] {
            return int(plain.state() == QProcess::NotRunning) + int(withFile.state() == QProcess::NotRunning);
        };
        QTRY_COMPARE_WITH_TIMEOUT(finished(), 1, kWaitMs);
        QProcess &handedOver = plain.state() == QProcess::NotRunning ? plain : withFile;
        QCOMPARE(handedOver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(handedOver.exitCode(), 0);
        QSharedMemory handOff(QStringLiteral("vexilo_file"));
        QVERIFY(handOff.attach(QSharedMemory::ReadOnly));
        handOff.lock();
        const QString text = ::bytesToQString(QByteArray(static_cast<const char *>(handOff.constData()),
                                                         handOff.size()));
        handOff.unlock();
        handOff.detach();
        QCOMPARE(text, path);
        // The running one is still the only one after a while.
        QTest::qWait(200);
        QCOMPARE(finished(), 1);
        QProcess &running = &handedOver == &plain ? withFile : plain;
        running.kill();
        QVERIFY(running.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(instanceAttachments() <= 0, kWaitMs);
    }
}

void tst_Startup::secondStartHandsOver()
{
    // This process is the running instance; a second start hands its argument over and exits with 0.
    becomeRunningInstance();
    const QString path = m_drives.filePath(QStringLiteral("张三/张三.vxpf"));
    QProcess second;
    second.setProcessEnvironment(programEnvironment(m_drives.path()));
    second.start(programPath(), {path});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(readHandOffPath(false), path);

    // Read once and cleared: the next read finds nothing.
    QCOMPARE(readHandOffPath(true), path);
    QCOMPARE(readHandOffPath(false), QString());
}

void tst_Startup::secondStartWithoutArgument()
{
    becomeRunningInstance();
    QProcess second;
    second.setProcessEnvironment(programEnvironment(m_drives.path()));
    second.start(programPath(), QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(readHandOffPath(false), QString());
}

void tst_Startup::registerFileType()
{
    g_app->registerFileType();
    g_app->registerFileType();
    QScopedPointer<QSettings> classes(Platform::openClassesRegistry());
    const QString program = QCoreApplication::applicationFilePath();
    QCOMPARE(classes->value(QStringLiteral(".vxpf/Default")).toString(), QStringLiteral("{Vexilo.type}"));
    QCOMPARE(classes->value(QStringLiteral(".vxpf/DefaultIcon/Default")).toString(), program + QStringLiteral(",0"));
    QCOMPARE(classes->value(QStringLiteral("{Vexilo.type}/shell/open/command/Default")).toString(),
             QLatin1Char('"') + program + QStringLiteral("\" \"%1\""));
    QVERIFY(classes->fileName().startsWith(m_drives.path()));
}

void tst_Startup::segmentsKeyedInTheTestsOwnFolder()
{
    // A program running on this machine keys its segments by files in the system's temporary folder; this
    // test's segments are keyed in its own folder, so a test run by hand never meets the program.
    const QString ownTemp = QDir::tempPath() + QLatin1Char('/');
    QVERIFY2(ownTemp.contains(QLatin1String("/vexilo-test-")), qPrintable(ownTemp));
    QVERIFY2(g_instanceMemory.nativeKey().startsWith(ownTemp), qPrintable(g_instanceMemory.nativeKey()));
    QVERIFY2(g_handOffMemory.nativeKey().startsWith(ownTemp), qPrintable(g_handOffMemory.nativeKey()));
}

int main(int argc, char **argv)
{
    TestStartup startup;
    // The segments took their native keys from the temporary folder before main(); they follow the test's own.
    g_instanceMemory.setKey(g_instanceMemory.key());
    g_handOffMemory.setKey(g_handOffMemory.key());
    CalyraApplication app(argc, argv);
    tst_Startup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
