// Keeps the remembered sign-in password of an account in step with a password just changed on the server.
#pragma once

#include <QString>

// Where the account's own settings file or the last-login file remembers a password for userName, it is
// replaced by newPassword; files that remember nothing for that account stay as they are. The application's
// settings in memory are left as they were, apart from the remembered password when they belong to userName.
void replaceRememberedPassword(const QString &userName, const QString &newPassword);
