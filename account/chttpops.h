// Client of the account server.
#pragma once

#include <QObject>
#include <QString>

class cHttpOps : public QObject
{
    Q_OBJECT
public:
    explicit cHttpOps(QObject *parent = nullptr);

    // Posts user_name and sessionid. 0 on success, < 0 on a transport failure, > 0 the server's code with
    // the text to show in errorText.
    int keepAlive(QString &errorText);
};
