// Rules for names that become folder names (user names, which name the settings and patients folders).
#pragma once

#include <QString>

#include <string>

// True when name can stand as one folder name on every platform the program runs on: not empty, no path
// separator, not "." or "..", no control characters and none of <>:"|?*, no trailing dot or blank.
bool isSafeUserName(const QString &name);

// True for a mainland mobile number of 11 digits with one of the known prefixes (the account's user name).
bool isPhoneNumber(const std::string &text);
