// SPDX-License-Identifier: GPL-3.0-or-later
// The loopback listener a sign-in in the browser answers to, one sign-in at a time. It listens on
// 127.0.0.1 only, and a request ends the sign-in only when it is a GET of the callback address
// sent to 127.0.0.1 by name (the Host header: a web page that points a name of its own at
// loopback names itself there) and carries what only this sign-in knows, which the owner judges.
// Any other request gets an error page and the listener goes on waiting.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QTcpServer;
class QTcpSocket;

class CloudRedirect : public QObject
{
    Q_OBJECT

public:
    // Whether the browser's answer (the callback's query items) belongs to the sign-in under way.
    using Belongs = std::function<bool(const QVariantMap &answer)>;

    // service names the service in error texts.
    explicit CloudRedirect(const QString &service, QObject *parent = nullptr);
    ~CloudRedirect() override;

    // The port to listen on; 0: any free one.
    void setPort(quint16 port) { m_port = port; }
    // Listens afresh (an earlier listener stops). Returns why not; empty when listening.
    QString start(Belongs belongs);
    // Stops listening; requests not yet answered are dropped and no answer follows.
    void stop();
    bool isListening() const { return m_server != nullptr; }
    // The address the browser is sent back to.
    QString callback() const;
    // The port listened on, or the one set while not listening.
    quint16 port() const;

Q_SIGNALS:
    // The answer that belongs to the sign-in; the listener has stopped. Sent from the event loop,
    // after the socket's own callback has returned.
    void answered(const QVariantMap &answer);

private:
    void takeConnections();
    void read(QTcpSocket *socket);
    // Writes a page with status and text to socket and closes it once written.
    void reply(QTcpSocket *socket, const QByteArray &status, const QString &text);

    QString m_service;
    quint16 m_port = 0;
    QTcpServer *m_server = nullptr;
    Belongs m_belongs;
};
