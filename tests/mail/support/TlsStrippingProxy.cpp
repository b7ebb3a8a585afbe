// SPDX-License-Identifier: GPL-3.0-or-later
#include "TlsStrippingProxy.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

// State the relay thread writes and the test thread reads; every access from either side holds the
// mutex, which is mutable so the const getters can lock it.
struct TlsStrippingProxy::Shared
{
    mutable QMutex mutex;
    // Bytes from every client connection, appended in the order the readyRead handlers saw them,
    // before any line is dropped or answered locally.
    QByteArray fromClient;
    // Raised once per accepted client, before its connection to the real server is opened.
    int connections = 0;
};

namespace {

// Splits a stream into lines and hands each whole line on.
class Lines
{
public:
    // Appends to the held tail, then calls each for every complete line including its '\n'; bytes
    // after the last newline wait for the next feed. Example: feed("EH") emits nothing, then
    // feed("LO x\r\nQU") emits "EHLO x\r\n" and keeps "QU".
    template <typename Each> void feed(const QByteArray &data, Each each)
    {
        m_partial += data;
        qsizetype end;
        // left(end + 1) keeps the newline, so lines pass on byte for byte.
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QByteArray line = m_partial.left(end + 1);
            m_partial.remove(0, end + 1);
            each(line);
        }
    }

private:
    QByteArray m_partial;
};

// The server's side with the TLS offer taken out. An SMTP reply line "250-..." is held until the
// next one shows whether the offer was the reply's last line, which the held one then becomes.
class OfferRemover
{
public:
    // Returns the bytes to hand the client. Example: "250-host\r\n250-SIZE\r\n250 STARTTLS\r\n"
    // holds "250-host", flushes it when "250-SIZE" comes and holds that, then drops the offer and
    // turns the held line into "250 SIZE", giving "250-host\r\n250 SIZE\r\n".
    QByteArray feed(const QByteArray &data)
    {
        QByteArray out;
        m_lines.feed(data, [&](const QByteArray &line) {
            // Trimming drops the CRLF and upper-casing lets "stls" match; only a whole line equal
            // to an offer counts.
            const QByteArray word = line.trimmed().toUpper();
            const bool offer = word == "STLS" || word == "250-STARTTLS" || word == "250 STARTTLS";
            // The offer was the reply's final line, so the held line becomes final: its '-' at
            // index 3 becomes a space.
            if (offer && word.startsWith("250 ") && !m_held.isEmpty())
                m_held[3] = ' ';
            // Any new line releases the held one first, so output keeps the server's order.
            out += m_held;
            m_held.clear();
            if (offer)
                return;
            // Only continuation lines are held; a "250-" line that ends a chunk stays held until
            // the next feed brings another line.
            if (line.startsWith("250-"))
                m_held = line;
            else
                out += line;
        });
        return out;
    }

private:
    Lines m_lines;
    // At most one line, always starting "250-".
    QByteArray m_held;
};

// Lives on the proxy's thread; the listener and all sockets it makes are driven by that thread's
// event loop.
class Relay : public QObject
{
public:
    Relay(quint16 serverPort, TlsStrippingProxy::Attack attack,
          std::shared_ptr<TlsStrippingProxy::Shared> shared)
        : m_serverPort(serverPort), m_attack(attack), m_shared(std::move(shared))
    {
        connect(&m_listener, &QTcpServer::newConnection, this, &Relay::accept);
    }

    // Returns the listening port, or 0 when no port could be taken.
    quint16 listen(bool storablePort)
    {
        // Any port the system picks, which may lie above 32767.
        if (!storablePort)
            return m_listener.listen(QHostAddress::LocalHost) ? m_listener.serverPort() : 0;
        // Below the usual range of ephemeral ports, so most are free.
        for (quint16 port = 20000 + quint16(QRandomGenerator::global()->bounded(10000));
             port < 32768; ++port) {
            // Example: a random start of 31000 tries 31000 up to 32767 and does not wrap back to
            // 20000.
            if (m_listener.listen(QHostAddress::LocalHost, port))
                return port;
        }
        return 0;
    }

private:
    // Drains every pending connection; each gets its own server socket, line splitter and offer
    // remover, shared by the handlers through shared_ptr.
    void accept()
    {
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            {
                const QMutexLocker lock(&m_shared->mutex);
                ++m_shared->connections;
            }
            // Parented to the client, so deleting the client deletes this socket too.
            auto *server = new QTcpSocket(client);
            auto fromServer = std::make_shared<OfferRemover>();
            auto fromClient = std::make_shared<Lines>();
            connect(client, &QTcpSocket::readyRead, client, [=, this] {
                const QByteArray data = client->readAll();
                {
                    const QMutexLocker lock(&m_shared->mutex);
                    // Recorded before any filtering, so a CAPA answered here is still in the
                    // record.
                    m_shared->fromClient += data;
                }
                // Unchanged, the stream may turn into TLS records, which are not lines.
                if (m_attack == TlsStrippingProxy::Attack::None) {
                    server->write(data);
                    return;
                }
                // Whole lines only: a partial client line waits in fromClient until its newline
                // arrives.
                fromClient->feed(data, [&](const QByteArray &line) {
                    // Under RefuseCapa the CAPA line gets a local -ERR and never reaches the
                    // server; every other line, and every line under RemoveOffer, passes on.
                    if (m_attack == TlsStrippingProxy::Attack::RefuseCapa &&
                        line.trimmed().toUpper() == "CAPA")
                        client->write("-ERR no capabilities\r\n");
                    else
                        server->write(line);
                });
            });
            connect(server, &QTcpSocket::readyRead, client, [=, this] {
                const QByteArray data = server->readAll();
                // Under None bytes pass raw; otherwise the server's side goes through the offer
                // remover.
                client->write(m_attack == TlsStrippingProxy::Attack::None ? data
                                                                          : fromServer->feed(data));
            });
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            // The client socket is the context, so these handlers go away with it; deleteLater
            // also takes the child server socket.
            connect(client, &QTcpSocket::disconnected, client, [client, server] {
                server->disconnectFromHost();
                client->deleteLater();
            });
            server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    // A child of the relay, so moveToThread carries it to the proxy thread.
    QTcpServer m_listener{this};
    quint16 m_serverPort;
    TlsStrippingProxy::Attack m_attack;
    std::shared_ptr<TlsStrippingProxy::Shared> m_shared;
};

} // namespace

// The blocking call runs listen on the relay's thread and waits for it, so m_port is set before
// the constructor returns.
TlsStrippingProxy::TlsStrippingProxy(quint16 serverPort, Attack attack, bool storablePort)
    : m_shared(std::make_shared<Shared>())
{
    auto *relay = new Relay(serverPort, attack, m_shared);
    relay->moveToThread(&m_thread);
    // The relay is deleted once the thread has finished.
    QObject::connect(&m_thread, &QThread::finished, relay, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        relay, [this, relay, storablePort] { m_port = relay->listen(storablePort); },
        Qt::BlockingQueuedConnection);
}

// Ends the relay thread's event loop and waits until the thread has stopped.
TlsStrippingProxy::~TlsStrippingProxy()
{
    m_thread.quit();
    m_thread.wait();
}

// Returns a copy taken under the lock, so the relay can keep appending.
QByteArray TlsStrippingProxy::fromClient() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->fromClient;
}

int TlsStrippingProxy::connections() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}
