#pragma once

#include <QFileInfo>
#include <QString>

// The interpreter the install step provides (Debian's, with python3-openpyxl); a user-installed python3 earlier
// on PATH may lack the modules the tests read with.
inline QString systemPython()
{
    static const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}
