// Rules for names that become folder names: user names (settings and patients folders), patient and doctor
// names (patient folders, QR photo groups), names read from files.
#pragma once

#include <QString>

#include <string>

// True when name can stand as one folder name on every platform the program runs on: not empty, no path
// separator, not "." or "..", no control characters and none of <>:"|?*, no trailing dot or blank.
bool isSafeUserName(const QString &name);

// True when name is one file name with no folder in it: not empty, not "." or "..", no "/", "\\", ":" or NUL.
// Names read from files or replies are joined to a folder of the program's choosing only when they pass.
bool isBareFileName(const QString &name);

// True when name can be one patient folder name in the patients folder, on Windows and inside a package:
// not empty, no path separator, none of <>:"|?* or control characters, not starting with '.', no trailing
// dot or blank, no reserved device name (CON, NUL, COM1, ...), not "temp" or "vexilo.db", and short enough
// for the folder and its record file. Every use of a patient folder checks it first.
bool isValidPatientName(const QString &name);

// True for a mainland mobile number of 11 digits with one of the known prefixes (the account's user name).
bool isPhoneNumber(const std::string &text);
