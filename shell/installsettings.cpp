/*
 * Keeps one process-wide set of settings, filled on first use from a text file or, when that file
 * is missing, from random secrets that are stored at once. instance() and isUsable() share the
 * loaded flag and the outcome of that one load; reload() clears both, so the next call reads
 * again. loadOrCreate() gathers the secrets in locals and takes them over only when all five are
 * well formed.
 */
#include "shell/installsettings.h"

#include "shell/filehelpers.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

InstallSettings g_installSettings;
bool g_installLoaded = false;
bool g_installUsable = false;

QByteArray randomBytes(int n)
{
    // QRandomGenerator::system() draws from the operating system's generator, not from a seeded
    // sequence; bounded(256) gives 0 to 255, the whole range of a byte.
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QByteArray hexValue(const QByteArray &value, int size, bool &ok)
{
    // fromHex skips characters that are no hex digits, so the length of the text is checked as
    // well: for size 16, "zz" followed by 32 digits decodes to 16 bytes but is 34 characters long
    // and is refused.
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
        g_installUsable = g_installSettings.loadOrCreate(defaultFilePath());
        // Set after a failed load too: the failure is remembered and the file is not tried again
        // until reload().
        g_installLoaded = true;
    }
    return g_installSettings;
}

bool InstallSettings::isUsable()
{
    instance();
    return g_installUsable;
}

void InstallSettings::reload()
{
    g_installLoaded = false;
    g_installUsable = false;
    // instance() returns a reference to this same object, so a caller that kept one sees empty
    // values from here until the next load.
    g_installSettings = InstallSettings();
}

InstallSettings InstallSettings::generate()
{
    InstallSettings s;
    s.serverHost = QStringLiteral("127.0.0.1");
    // The 24 bytes become 48 hex digits, so the passphrase holds no line break that would split
    // its line in the file.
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
    QFile file(path);
    if (!file.exists()) {
        *this = generate();
        // Secrets that could not be stored are dropped, because the next run would generate
        // different ones.
        if (save(path))
            return true;
        *this = InstallSettings();
        return false;
    }
    // An existing file keeps the secrets the database and the server were set up with: it is never replaced,
    // and nothing runs on secrets of its own making.
    *this = InstallSettings();
    // Only the host and the home page are used from this set; the random secrets that come with it
    // are discarded.
    const InstallSettings defaults = generate();
    serverHost = defaults.serverHost;
    homePageUrl = defaults.homePageUrl;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString passphrase;
    QByteArray keys[4];
    // seen[0] stands for the passphrase and seen[i + 1] for keys[i]. A repeated key overwrites
    // both value and flag, so its last line decides: a malformed second bodyKey makes the load
    // fail.
    bool seen[5] = {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The first colon divides the line, so a value may contain further ones, as a URL does.
        // Lines without a key before the colon are skipped.
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1);
        bool ok = true;
        if (key == "serverHost") {
            const QString host = QString::fromUtf8(value).trimmed();
            if (!host.isEmpty())
                serverHost = host;
        } else if (key == "dbPassphrase") {
            // Not trimmed, unlike the other values: blanks around the passphrase belong to it.
            passphrase = QString::fromUtf8(value);
            seen[0] = !passphrase.isEmpty();
        } else if (key == "bodyKey") {
            keys[0] = hexValue(value, 16, ok);
            seen[1] = ok;
        } else if (key == "bodyIv") {
            keys[1] = hexValue(value, 16, ok);
            seen[2] = ok;
        } else if (key == "pwdKey") {
            keys[2] = hexValue(value, 32, ok);
            seen[3] = ok;
        } else if (key == "pwdIv") {
            keys[3] = hexValue(value, 16, ok);
            seen[4] = ok;
        } else if (key == "homePage") {
            // An empty value replaces the default here, while an empty serverHost keeps it.
            homePageUrl = QString::fromUtf8(value).trimmed();
        }
    }
    for (bool s : seen) {
        if (!s)
            return false;
    }
    dbPassphrase = passphrase;
    bodyKey = keys[0];
    bodyIv = keys[1];
    pwdKey = keys[2];
    pwdIv = keys[3];
    return true;
}

bool InstallSettings::save(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray text;
    text += "serverHost:" + serverHost.toUtf8() + '\n';
    text += "dbPassphrase:" + dbPassphrase.toUtf8() + '\n';
    text += "bodyKey:" + bodyKey.toHex() + '\n';
    text += "bodyIv:" + bodyIv.toHex() + '\n';
    text += "pwdKey:" + pwdKey.toHex() + '\n';
    text += "pwdIv:" + pwdIv.toHex() + '\n';
    text += "homePage:" + homePageUrl.toUtf8() + '\n';
    // The temporary file is the owner's alone before the secrets go into it.
    const bool written = writeFileWith(path, [&text](QFileDevice &file) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file.write(text) == text.size();
    });
    if (!written)
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
