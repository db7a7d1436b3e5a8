// Test stand-in for a slow link: a loopback proxy that holds each request back before it forwards it.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

class DelayingProxy
{
public:
    // Forwards to 127.0.0.1:targetPort; each request waits delayMs, and onRequest runs meanwhile (once per
    // request, from the event loop that waits for the reply).
    explicit DelayingProxy(quint16 targetPort, int delayMs = 300) : m_target(targetPort), m_delayMs(delayMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }

    int requests = 0;                   // connections that sent something
    std::function<void()> onRequest;

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            auto *upstream = new QTcpSocket(client);
            auto *pending = new QByteArray;
            auto *forwarding = new bool(false);
            QObject::connect(client, &QObject::destroyed, [pending, forwarding] {
                delete pending;
                delete forwarding;
            });
            QObject::connect(client, &QTcpSocket::readyRead, client, [=] {
                const bool first = pending->isEmpty() && !*forwarding;
                pending->append(client->readAll());
                if (*forwarding) {
                    upstream->write(*pending);
                    pending->clear();
                }
                if (!first)
                    return;
                ++requests;
                if (onRequest)
                    QTimer::singleShot(0, client, [this] {
                        // A copy: the function may replace itself.
                        if (const std::function<void()> f = onRequest)
                            f();
                    });
                QTimer::singleShot(m_delayMs, client, [=] {
                    upstream->connectToHost(QHostAddress::LocalHost, m_target);
                });
            });
            QObject::connect(upstream, &QTcpSocket::connected, client, [=] {
                *forwarding = true;
                upstream->write(*pending);
                pending->clear();
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [=] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    quint16 m_target;
    int m_delayMs;
};
