// What widget-free code needs of the running program: file-cipher keys, folders and the settings in force.
#pragma once

#include <QByteArray>
#include <QString>

struct app_settings;

// The application object implements it; tests install a stand-in. Every function is read at each call, so a
// sign-in or a new patients folder is seen at once.
class CoreServices
{
public:
    virtual ~CoreServices() = default;

    // Key (16 of its bytes are used) and IV of file-cipher key pair 1 (writes) or 2 (only reads older files),
    // as the account server gave them at sign-in. Without a program: the all-zero pair of a signed-out program.
    virtual QByteArray fileKey(int pair) const;
    virtual QByteArray fileIv(int pair) const;

    // The patients folder in force (native form) and its database file; empty without a program.
    virtual QString patientsDir() const;
    virtual QString databaseFile() const;
    // The signed-in account's own folder (empty when nobody is signed in) and the shared temporary folder.
    virtual QString userDir() const;
    virtual QString userTempDir() const;

    // The settings block in force (the database reads its version and backup period into it). Never null.
    virtual app_settings *settings();
};

// The program's services: the application object while it lives, else a fallback with the defaults above.
// Never null.
CoreServices *coreServices();
// Called by the application object on construction (itself) and destruction (nullptr), and by tests.
void setCoreServices(CoreServices *services);
