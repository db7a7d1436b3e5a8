#include "shell/installsettings.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

InstallSettings g_installSettings;
bool g_installLoaded = false;

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QByteArray hexValue(const QByteArray &value, int size, bool &ok)
{
    const QByteArray bytes = QByteArray::fromHex(value.trimmed());
    ok = bytes.size() == size && value.trimmed().size() == size * 2;
    return bytes;
}

} // namespace

QString InstallSettings::defaultFilePath()
{
    return Platform::drivePath(QStringLiteral("C:/ProgramData/Vexilo")) + QStringLiteral("/install.ini");
}

const InstallSettings &InstallSettings::instance()
{
    if (!g_installLoaded) {
        g_installSettings.loadOrCreate(defaultFilePath());
        g_installLoaded = true;
    }
    return g_installSettings;
}

void InstallSettings::reload()
{
    g_installLoaded = false;
    g_installSettings = InstallSettings();
}

InstallSettings InstallSettings::generate()
{
    InstallSettings s;
    s.serverHost = QStringLiteral("127.0.0.1");
    s.dbPassphrase = QString::fromLatin1(randomBytes(24).toHex());
    s.bodyKey = randomBytes(16);
    s.bodyIv = randomBytes(16);
    s.pwdKey = randomBytes(32);
    s.pwdIv = randomBytes(16);
    s.homePageUrl = QStringLiteral("https://www.vexilo.example/");
    return s;
}

bool InstallSettings::loadOrCreate(const QString &path)
{
    const InstallSettings fresh = generate();
    *this = fresh;
    QFile file(path);
    if (!file.exists())
        return save(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool complete = true;
    bool seen[7] = {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1);
        bool ok = true;
        if (key == "serverHost") {
            serverHost = QString::fromUtf8(value).trimmed();
            seen[0] = !serverHost.isEmpty();
            if (serverHost.isEmpty())
                serverHost = fresh.serverHost;
        } else if (key == "dbPassphrase") {
            dbPassphrase = QString::fromUtf8(value);
            seen[1] = !dbPassphrase.isEmpty();
            if (dbPassphrase.isEmpty())
                dbPassphrase = fresh.dbPassphrase;
        } else if (key == "bodyKey") {
            const QByteArray v = hexValue(value, 16, ok);
            if ((seen[2] = ok))
                bodyKey = v;
        } else if (key == "bodyIv") {
            const QByteArray v = hexValue(value, 16, ok);
            if ((seen[3] = ok))
                bodyIv = v;
        } else if (key == "pwdKey") {
            const QByteArray v = hexValue(value, 32, ok);
            if ((seen[4] = ok))
                pwdKey = v;
        } else if (key == "pwdIv") {
            const QByteArray v = hexValue(value, 16, ok);
            if ((seen[5] = ok))
                pwdIv = v;
        } else if (key == "homePage") {
            homePageUrl = QString::fromUtf8(value).trimmed();
            seen[6] = true;
        }
    }
    for (bool s : seen)
        complete = complete && s;
    if (!complete)
        return save(path);
    return true;
}

bool InstallSettings::save(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text;
    text += "serverHost:" + serverHost.toUtf8() + '\n';
    text += "dbPassphrase:" + dbPassphrase.toUtf8() + '\n';
    text += "bodyKey:" + bodyKey.toHex() + '\n';
    text += "bodyIv:" + bodyIv.toHex() + '\n';
    text += "pwdKey:" + pwdKey.toHex() + '\n';
    text += "pwdIv:" + pwdIv.toHex() + '\n';
    text += "homePage:" + homePageUrl.toUtf8() + '\n';
    if (file.write(text) != text.size())
        return false;
    if (!file.commit())
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
