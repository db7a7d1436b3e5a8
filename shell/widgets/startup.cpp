#include "shell/widgets/startup.h"

#include "account/widgets/cuserlogindlg.h"
#include "patients/cpatientdb.h"
#include "patients/sqlcipherdriver.h"
#include "photos/sorting/cellpicturecache.h"
#include "platform/platform.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/widgets/mainwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <QSharedMemory>
#include <QTextCodec>
#include <QTime>

#include <cstdlib>
#include <cstring>

QSharedMemory g_instanceMemory(QStringLiteral("Vexilo"));
QSharedMemory g_handOffMemory(QStringLiteral("vexilo_file"));
const char *g_programName = "Vexilo";

void writeHandOffPath(int argc, char **argv)
{
    if (!g_handOffMemory.isAttached())
        return;
    g_handOffMemory.lock();
    const QByteArray text = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    char *data = static_cast<char *>(g_handOffMemory.data());
    const int size = g_handOffMemory.size();
    std::memset(data, 0, size_t(size));
    std::memcpy(data, text.constData(), size_t(qMin(size, text.size())));
    g_handOffMemory.unlock();
}

QString bytesToQString(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    const QByteArray text = zero >= 0 ? bytes.left(zero) : bytes;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString decoded = utf8->toUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return decoded;
    if (QTextCodec *gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(text);
    return decoded;
}

QString readHandOffPath(bool clear)
{
    if (!g_handOffMemory.isAttached())
        return QString();
    g_handOffMemory.lock();
    const char *data = static_cast<const char *>(g_handOffMemory.constData());
    const QByteArray bytes(data, g_handOffMemory.size());
    const QString text = bytesToQString(bytes);
    if (clear)
        std::memset(g_handOffMemory.data(), 0, size_t(g_handOffMemory.size()));
    g_handOffMemory.unlock();
    return text;
}

namespace {

// Attaches the hand-off segment, creating it when no live process has it; false when neither works.
bool openHandOff()
{
    if (g_handOffMemory.isAttached())
        return true;
    Platform::clearStaleSharedMemory(g_handOffMemory.key());
    return g_handOffMemory.create(kHandOffSegmentSize, QSharedMemory::ReadWrite)
        || g_handOffMemory.attach(QSharedMemory::ReadWrite);
}

// The first instance's own argument, unless a second instance started at the same time handed one over.
void writeOwnPath(int argc, char **argv)
{
    if (argc != 2 || !g_handOffMemory.isAttached())
        return;
    g_handOffMemory.lock();
    const char *data = static_cast<const char *>(g_handOffMemory.constData());
    const bool empty = g_handOffMemory.size() == 0 || data[0] == '\0';
    g_handOffMemory.unlock();
    if (empty)
        writeHandOffPath(argc, argv);
}

} // namespace

bool claimSingleInstance(int argc, char **argv)
{
    // The hand-off segment exists before the instance segment does, so whoever finds the instance segment can
    // hand its path over. Two starts at once: the one whose create fails (the other's segment came first)
    // tries again and attaches, so exactly one runs and the other hands over.
    bool created = false;
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        // A segment left by a crashed instance must not pass for a running one.
        Platform::clearStaleSharedMemory(g_instanceMemory.key());
        if (g_instanceMemory.attach(QSharedMemory::ReadWrite)) {
            if (argc == 2 && openHandOff())
                writeHandOffPath(argc, argv);
            g_handOffMemory.detach();
            g_instanceMemory.detach();
            return false;
        }
        openHandOff();
        created = g_instanceMemory.create(1, QSharedMemory::ReadWrite);
    }
    if (!created) {
        g_handOffMemory.detach();
        return false;
    }
    writeOwnPath(argc, argv);
    return true;
}

void probeHighDpiScreen(int &argc, char **argv)
{
    bool high = false;
    {
        QGuiApplication probe(argc, argv);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect geometry = screen->geometry();
            high = geometry.bottom() - geometry.top() > 1438;
        }
    }
    if (high)
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
}

bool openPatientDatabase()
{
    CPatientDB db;
    const bool ok = db.initDataBase();
    if (ok && g_mainWindow)
        g_mainWindow->loadPatientList();
    return ok;
}

int vexiloMain(int argc, char **argv)
{
    cellPictureCache::shareOneHeap();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));
    if (!claimSingleInstance(argc, argv))
        return 0;
    probeHighDpiScreen(argc, argv);
    initVexiloResources();

    int result = -1;
    {
        CalyraApplication app(argc, argv);
        registerSqlCipherDriver();
        if (!app.initApplication())
            return -1;
        app.m_mainWindow->hide();
        auto *login = new CUserLoginDlg(app.m_mainWindow);
        if (login->exec() == 0)
            return -1;
        app.m_mainWindow->show();
        if (!openPatientDatabase())
            return -1;
        app.startKeepAlive();
        result = app.exec();
    }
    return result;
}

// ---- application object members of the start-up ----

bool CalyraApplication::initApplication()
{
    setWindowIcon(QIcon(QStringLiteral(":/image/main/Vexilo24.ico")));
    // Without the installation's own secrets the database and every request would fail.
    if (!InstallSettings::isUsable()) {
        showLangMessageArg(QStringLiteral("安装设置文件 '%1' 无法读取, 或缺少或含有无效的密钥! 程序无法启动."),
                           QStringLiteral("The installation settings file '%1' cannot be read, or a secret in it is "
                                          "missing or invalid! The program cannot start."),
                           QDir::toNativeSeparators(InstallSettings::defaultFilePath()));
        return false;
    }
    registerFileType();
    if (!loadStartupSettings())
        return false;
    loadTranslator();
    std::srand(unsigned(QTime(0, 0).secsTo(QTime::currentTime())));
    m_mainWindow = MainWindow::instance();
    m_mainWindow->show();
    return true;
}

void CalyraApplication::registerFileType()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QScopedPointer<QSettings> classes(Platform::openClassesRegistry());
    classes->setValue(QStringLiteral(".vxpf/Default"), QStringLiteral("{Vexilo.type}"));
    classes->setValue(QStringLiteral(".vxpf/DefaultIcon/Default"), program + QStringLiteral(",0"));
    classes->setValue(QStringLiteral("{Vexilo.type}/shell/open/command/Default"),
                      QLatin1Char('"') + program + QStringLiteral("\" \"%1\""));
    classes->sync();
}

bool CalyraApplication::loadTranslator()
{
    const bool loaded = m_translator.load(QStringLiteral(":/image/main/Vexis_zh.qm"));
    if (loaded)
        installTranslator(&m_translator);
    return loaded;
}

void CalyraApplication::pollHandOff()
{
    if (!g_handOffMemory.isAttached())
        return;
    const bool active = m_mainWindow && m_userInfo.loginState == 3;
    // Opening a record rebuilds the patient list: never under a running job or an open modal dialog.
    if (active && isBusy())
        return;
    if (!active)
        return;
    // Read once and clear: the path is opened once, not again on every poll.
    const QString path = readHandOffPath(true);
    if (!path.isEmpty() && pathExists(path))
        m_mainWindow->requestLoadPatientUrt(path);
}
