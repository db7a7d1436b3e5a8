/*
 * Supplies keys, folders and settings to code that does not know the application object. Until
 * setCoreServices installs an implementation, one shared fallback answers with defaults.
 */
#include "shell/coreservices.h"

#include "shell/apptypes.h"

#include <QDebug>

namespace {
CoreServices *s_services = nullptr;
} // namespace

CoreServices *coreServices()
{
    static CoreServices fallback;
    return s_services ? s_services : &fallback;
}

void setCoreServices(CoreServices *services)
{
    s_services = services;
}

QByteArray CoreServices::fileKey(int) const
{
    qWarning("fileKeyPair: no application object, using the empty key pair");
    return QByteArray(16, '\0');
}

QByteArray CoreServices::fileIv(int) const
{
    return QByteArray(16, '\0');
}

QString CoreServices::patientsDir() const
{
    return QString();
}

QString CoreServices::databaseFile() const
{
    return QString();
}

QString CoreServices::userDir() const
{
    return QString();
}

QString CoreServices::userTempDir() const
{
    return QString();
}

app_settings *CoreServices::settings()
{
    // One block serves the whole process, so values written through the pointer are still there at
    // the next call.
    static app_settings fallback;
    return &fallback;
}
