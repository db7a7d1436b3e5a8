// Plain records of the application object: the settings block and the signed-in account.
#pragma once

#include <QByteArray>
#include <QString>

struct app_settings
{
    QString version;
    QString PatientsDir;
    QString usrName;
    QByteArray usePwd;          // remembered password, plain UTF-8 after reading
    QString serverAddr;
    int remember = 0;
    QString strDefaultDoctor;
    QString strDefaultClinic;
    int DBVersion = 0;
    int BackupPeriod = 0;
};

struct user_info
{
    int loginState = 2;         // 2 nobody signed in, 3 signed in
    QString user_name;
    QString nickname;
    int gender = 0;
    QString email;
    QString clinic;
    QString sessionid;
    QString password;           // plain text; only the registration dialog's own record fills it
};
