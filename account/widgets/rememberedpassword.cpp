/*
 * Rewrites a remembered password in up to three places: the account's own settings file, the
 * last-login file and the settings in memory. Each file is read whole, checked for whether it
 * remembers a password for this very account, and written back only if it does. The steps are
 * silent: a file that is absent, unreadable or about another account is passed over and the next
 * place is still tried.
 */
#include "account/widgets/rememberedpassword.h"

#include "shell/widgets/calyraapplication.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"

#include <QFileInfo>

#include <string>
#include <vector>

namespace {

bool startsWith(const std::string &line, const char *key)
{
    // A line shorter than the key compares as different, so no length check is needed.
    return line.compare(0, std::char_traits<char>::length(key), key) == 0;
}

// Only the password line changes: the other lines (the patients folder among them, reachable or not) stay
// byte for byte as they were.
void replaceInFile(const QString &path, const QString &userName, const QByteArray &password)
{
    if (!QFileInfo(path).isFile())
        return;
    std::vector<std::string> lines;
    if (!readTextLines(path.toStdString(), lines))
        return;
    // The keys as the settings reader tests them, in its order; the last user-name line wins.
    std::string name;
    // Set by the presence of a line starting with "remember"; the rest of that line is not looked
    // at.
    bool remember = false;
    for (const std::string &line : lines) {
        if (startsWith(line, "version:") || startsWith(line, "PatientsDir:"))
            continue;
        if (startsWith(line, "usrName:"))
            name = line.substr(std::char_traits<char>::length("usrName:"));
        else if (!startsWith(line, "usePwd:") && startsWith(line, "remember"))
            remember = true;
    }
    // The last-login file may name another account, whose password must not be overwritten.
    if (!remember || QString::fromStdString(name) != userName)
        return;
    const std::string stored = "usePwd:"
        + encodeRememberedPasswordForLine(encryptRememberedPassword(password.constData(), password.size()))
              .toStdString();
    bool replaced = false;
    // Every password line is replaced, so duplicates cannot disagree; if there is none, one is
    // added at the end.
    for (std::string &line : lines) {
        if (startsWith(line, "usePwd:")) {
            line = stored;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(stored);
    writeTextLines(path, lines);
}

} // namespace

void replaceRememberedPassword(const QString &userName, const QString &newPassword)
{
    // Rejected before the name reaches userConfigFile(): an empty name, one with a path separator,
    // or "." and "..". Nothing is changed then, neither in the files nor in memory.
    if (userName.isEmpty() || userName.contains(QLatin1Char('/')) || userName.contains(QLatin1Char('\\'))
        || userName == QLatin1String(".") || userName == QLatin1String(".."))
        return;
    const QByteArray password = newPassword.toUtf8();
    replaceInFile(g_app->userConfigFile(userName), userName, password);
    replaceInFile(g_app->lastLoginIniFile(), userName, password);
    if (g_app->m_settings.usrName == userName && g_app->m_settings.remember == 1)
        g_app->m_settings.usePwd = password;
}
