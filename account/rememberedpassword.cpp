/*
 * Puts a changed password into the settings files that already remember one for that user. The
 * application's shared m_settings is the work area for each file in turn, so it is saved first and
 * restored afterwards.
 */
#include "account/rememberedpassword.h"

#include "shell/calyraapplication.h"
#include "shell/filehelpers.h"

#include <QFileInfo>

namespace {

void replaceInFile(const QString &path, bool lastLoginOnly, const QString &userName, const QByteArray &password)
{
    if (!QFileInfo(path).isFile())
        return;
    // The result only tells whether the patients folder is usable; the other fields are read either way.
    g_app->loadSettingsFile(path, lastLoginOnly);
    if (g_app->m_settings.usrName != userName || g_app->m_settings.remember != 1)
        return;
    g_app->m_settings.usePwd = password;
    g_app->writeSettingsFile(path, lastLoginOnly);
}

} // namespace

void replaceRememberedPassword(const QString &userName, const QString &newPassword)
{
    // The name selects a settings file, so path separators and dot names are refused.
    if (userName.isEmpty() || userName.contains(QLatin1Char('/')) || userName.contains(QLatin1Char('\\'))
        || userName == QLatin1String(".") || userName == QLatin1String(".."))
        return;
    const app_settings saved = g_app->m_settings;
    const QByteArray password = newPassword.toUtf8();
    replaceInFile(g_app->userConfigFile(userName), false, userName, password);
    replaceInFile(g_app->lastLoginIniFile(), true, userName, password);
    g_app->m_settings = saved;
    // The restored settings still hold the old password and need the same change.
    if (g_app->m_settings.usrName == userName && g_app->m_settings.remember == 1)
        g_app->m_settings.usePwd = password;
}
