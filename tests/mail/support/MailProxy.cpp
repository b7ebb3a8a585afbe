// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailProxy.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

struct MailProxy::Shared
{
    mutable QMutex mutex;
    // Grows by every client read before due() decides how much of it may pass, so bytes held back
    // from the server by a fault are still recorded.
    QByteArray fromClient;
    int connections = 0;
    // Raised for each accepted socket and lowered when that socket is destroyed.
    int open = 0;
    // Zero or less turns idle dropping off (see Session::watch()).
    int idleMs = 0;
    int idleDrops = 0;
    Misbehaviour plan;
    bool counting = false; // the plan's bytes are being counted
    qint64 passed = 0;     // of them so far
    // Set once the planned fault has fired. From then on due() lets every byte pass, until
    // misbehave() clears it again.
    bool misbehaved = false;
};

namespace {

using Side = MailProxy::Side;
using Fault = MailProxy::Fault;

// Splits a stream into lines and hands each whole line on.
class Lines
{
public:
    // Appends data to the leftover partial line and calls each once per complete line, newline
    // included, in order. Text after the last newline waits for the next feed: feeding "A\r\nB"
    // yields "A\r\n" and keeps "B".
    template <typename Each> void feed(const QByteArray &data, Each each)
    {
        m_partial += data;
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QByteArray line = m_partial.left(end + 1);
            m_partial.remove(0, end + 1);
            each(line);
        }
    }

    // Bytes of a line begun but not yet ended. due() uses this to place line ends inside the
    // current read.
    qsizetype pending() const { return m_partial.size(); }

private:
    QByteArray m_partial;
};

// The server's side with the TLS offer taken out. An SMTP reply line "250-..." is held until the
// next one shows whether the offer was the reply's last line, which the held one then becomes.
class OfferRemover
{
public:
    // Returns what may be forwarded now. A held "250-" line is withheld until the next complete
    // line arrives.
    QByteArray feed(const QByteArray &data)
    {
        QByteArray out;
        m_lines.feed(data, [&](const QByteArray &line) {
            // Trimming and upper-casing make the match ignore case, surrounding blanks and the
            // CRLF.
            const QByteArray word = line.trimmed().toUpper();
            const bool offer = word == "STLS" || word == "250-STARTTLS" || word == "250 STARTTLS";
            // When the offer is the reply's final line, the held line becomes final by turning its
            // '-' into a space: "250-SIZE\r\n" followed by "250 STARTTLS\r\n" go out as "250
            // SIZE\r\n".
            if (offer && word.startsWith("250 ") && !m_held.isEmpty())
                m_held[3] = ' ';
            // Any held line goes out before the current one, so line order is kept.
            out += m_held;
            m_held.clear();
            if (offer)
                return;
            // Only continuation lines are held, because the line after one may be a final offer
            // that needs it to end the reply.
            if (line.startsWith("250-"))
                m_held = line;
            else
                out += line;
        });
        return out;
    }

private:
    Lines m_lines;
    QByteArray m_held;
};

// One client's connection and the one to the server made for it. Lives as long as the client's
// socket, whose child it is.
class Session : public QObject
{
public:
    Session(QTcpSocket *client, quint16 serverPort, MailProxy::Attack attack,
            std::shared_ptr<MailProxy::Shared> shared)
        : QObject(client), m_client(client), m_server(new QTcpSocket(this)), m_attack(attack),
          m_shared(std::move(shared))
    {
        connect(m_client, &QTcpSocket::readyRead, this, [this] { relay(Side::Client); });
        connect(m_server, &QTcpSocket::readyRead, this, [this] { relay(Side::Server); });
        // A server hang-up closes the client gracefully, so what was already written to it is
        // still flushed.
        connect(m_server, &QTcpSocket::disconnected, m_client, &QTcpSocket::disconnectFromHost);
        // Deleting the client socket also deletes this Session, its child.
        connect(m_client, &QTcpSocket::disconnected, this, [this] {
            m_server->disconnectFromHost();
            m_client->deleteLater();
        });
        // The idle clock starts at construction, so a session that never carries a byte is dropped
        // too.
        m_sinceTraffic.start();
        connect(&m_watch, &QTimer::timeout, this, &Session::watch);
        m_watch.start(100);
        m_server->connectToHost(QHostAddress::LocalHost, serverPort);
    }

private:
    QTcpSocket *socket(Side side) const { return side == Side::Client ? m_client : m_server; }

    // Reads all that is available from one side and records client bytes. due() then decides how
    // much of it may pass, and that prefix is forwarded. The rest of a read that triggers a fault
    // is dropped.
    void relay(Side side)
    {
        QTcpSocket *from = socket(side);
        if (m_stalled[int(side)])
            return; // left unread: the sender's buffers fill and it waits
        const QByteArray data = from->readAll();
        // Any read in either direction resets the idle clock.
        m_sinceTraffic.start();
        if (side == Side::Client) {
            const QMutexLocker lock(&m_shared->mutex);
            m_shared->fromClient += data;
        }
        const auto [allowed, fault] = due(side, data);
        forward(side, data.left(allowed));
        // Both sockets are aborted without flushing; deleting the client socket later also ends
        // this Session.
        if (fault == Fault::Cut) {
            m_server->abort();
            m_client->abort();
            m_client->deleteLater();
        } else if (fault == Fault::Stall) {
            // Later readyRead signals for this side return early above. With a one-byte read
            // buffer, Qt stops draining the kernel buffer, so TCP flow control pushes back on the
            // sender.
            m_stalled[int(side)] = true;
            from->setReadBufferSize(1);
        }
    }

    // How much of data may pass, and what happens after it.
    std::pair<qsizetype, Fault> due(Side side, const QByteArray &data)
    {
        const QMutexLocker lock(&m_shared->mutex);
        const MailProxy::Misbehaviour &plan = m_shared->plan;
        // With no plan, or once the fault has fired, nothing is held back.
        if (plan.fault == Fault::None || m_shared->misbehaved)
            return {data.size(), Fault::None};
        // Offset in data where counting starts: 0 if counting was already on, else just past the
        // trigger line.
        qsizetype start = 0;
        if (!m_shared->counting && side == Side::Client) {
            // Where each line ends in data; the first may have begun in an earlier read.
            qsizetype end = -m_commands.pending();
            // end becomes the offset in data just past each line. With "US" pending and a read
            // starting "ER a\r\n", the line "USER a\r\n" has 8 bytes, so end = -2 + 8 = 6.
            m_commands.feed(data, [&](const QByteArray &line) {
                end += line.size();
                // Only the first line whose start matches afterCommand, ignoring case, starts the
                // count.
                if (!m_shared->counting && line.toUpper().startsWith(plan.afterCommand.toUpper())) {
                    m_shared->counting = true;
                    m_shared->passed = 0;
                    start = end;
                }
            });
        }
        // Only the planned side's bytes count. A client command can start the count for the
        // server's replies.
        if (!m_shared->counting || side != plan.side)
            return {data.size(), Fault::None};
        const qint64 countable = data.size() - start;
        // A read that does not reach afterBytes passes whole and adds to the tally.
        if (m_shared->passed + countable < plan.afterBytes) {
            m_shared->passed += countable;
            return {data.size(), Fault::None};
        }
        // Otherwise the fault fires here, after exactly afterBytes counted bytes. For example,
        // afterBytes 10, passed 4, start 0 and a read of 20 bytes: 6 bytes pass, then the fault.
        m_shared->misbehaved = true;
        return {start + qsizetype(plan.afterBytes - m_shared->passed), plan.fault};
    }

    // With no attack both directions are copied as they are. Otherwise server bytes go through
    // OfferRemover, and client bytes are passed on line by line.
    void forward(Side side, const QByteArray &data)
    {
        if (data.isEmpty())
            return;
        if (m_attack == MailProxy::Attack::None) {
            socket(side == Side::Client ? Side::Server : Side::Client)->write(data);
        } else if (side == Side::Server) {
            m_client->write(m_offers.feed(data));
        } else {
            // Unchanged, the stream may turn into TLS records, which are not lines.
            m_clientLines.feed(data, [&](const QByteArray &line) {
                // This command is answered here and never reaches the server.
                if (m_attack == MailProxy::Attack::RefuseCapa && line.trimmed().toUpper() == "CAPA")
                    m_client->write("-ERR no capabilities\r\n");
                else
                    m_server->write(line);
            });
        }
    }

    void watch()
    {
        // A stalled side is not read, so Qt would not see it hang up.
        for (const Side side : {Side::Client, Side::Server}) {
            // A stalled side that has hung up ends the whole session at once.
            if (m_stalled[int(side)] && hungUp(socket(side))) {
                m_watch.stop();
                m_server->abort();
                m_client->abort();
                m_client->deleteLater();
                return;
            }
        }
        {
            const QMutexLocker lock(&m_shared->mutex);
            // The idle drop happens only when it is enabled and no read has reset m_sinceTraffic
            // for idleMs.
            if (m_shared->idleMs <= 0 || m_sinceTraffic.elapsed() < m_shared->idleMs)
                return;
            ++m_shared->idleDrops;
        }
        m_watch.stop();
        // The server is aborted while the client gets a graceful close, as from a server that ends
        // an idle session.
        m_server->abort();
        m_client->disconnectFromHost();
    }

    // The other end has closed its side (CLOSE-WAIT), whatever it left unread.
    static bool hungUp(const QTcpSocket *socket)
    {
        // Asks the kernel for the socket's TCP state through getsockopt(TCP_INFO), which is
        // Linux-specific. A failed call counts as not hung up.
        tcp_info info = {};
        socklen_t size = sizeof info;
        return getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) ==
                   0 &&
               (info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE);
    }

    QTcpSocket *m_client;
    QTcpSocket *m_server;
    MailProxy::Attack m_attack;
    std::shared_ptr<MailProxy::Shared> m_shared;
    OfferRemover m_offers;
    Lines m_clientLines;
    // Kept apart from m_clientLines because due() and forward() each split the same client bytes
    // into lines on their own.
    Lines m_commands;
    QElapsedTimer m_sinceTraffic;
    QTimer m_watch; // for an idle session, and for a hang-up on a stalled side
    // Indexed by int(Side).
    bool m_stalled[2] = {false, false};
};

class Relay : public QObject
{
public:
    Relay(quint16 serverPort, MailProxy::Attack attack, std::shared_ptr<MailProxy::Shared> shared)
        : m_serverPort(serverPort), m_attack(attack), m_shared(std::move(shared))
    {
        connect(&m_listener, &QTcpServer::newConnection, this, &Relay::accept);
    }

    // Without storablePort the system picks any free loopback port. Otherwise ports are tried
    // upward from a random start in 20000..29999, stopping before 32768. Returns 0 when nothing
    // binds.
    quint16 listen(bool storablePort)
    {
        if (!storablePort)
            return m_listener.listen(QHostAddress::LocalHost) ? m_listener.serverPort() : 0;
        // Below the usual range of ephemeral ports, so most are free.
        for (quint16 port = 20000 + quint16(QRandomGenerator::global()->bounded(10000));
             port < 32768; ++port) {
            if (m_listener.listen(QHostAddress::LocalHost, port))
                return port;
        }
        return 0;
    }

private:
    void accept()
    {
        // Drains every pending connection, since one newConnection signal may stand for several.
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            {
                const QMutexLocker lock(&m_shared->mutex);
                ++m_shared->connections;
                ++m_shared->open;
            }
            // The lambda holds its own shared_ptr, so it does not depend on this Relay still
            // existing.
            connect(client, &QObject::destroyed, this, [shared = m_shared] {
                const QMutexLocker lock(&shared->mutex);
                --shared->open;
            });
            // Not kept here: the Session belongs to the client socket.
            new Session(client, m_serverPort, m_attack, m_shared);
        }
    }

    QTcpServer m_listener{this};
    quint16 m_serverPort;
    MailProxy::Attack m_attack;
    std::shared_ptr<MailProxy::Shared> m_shared;
};

} // namespace

MailProxy::MailProxy(quint16 serverPort, Attack attack, bool storablePort)
    : m_shared(std::make_shared<Shared>())
{
    // The Relay moves to m_thread, so its listener and every socket it makes work on that thread's
    // event loop.
    auto *relay = new Relay(serverPort, attack, m_shared);
    relay->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, relay, &QObject::deleteLater);
    m_thread.start();
    // Blocks until listen() has run on the relay thread, so m_port is set when the constructor
    // returns.
    QMetaObject::invokeMethod(
        relay, [this, relay, storablePort] { m_port = relay->listen(storablePort); },
        Qt::BlockingQueuedConnection);
}

MailProxy::~MailProxy()
{
    // Stopping the loop fires finished, which deletes the Relay before m_thread itself is
    // destroyed.
    m_thread.quit();
    m_thread.wait();
}

void MailProxy::misbehave(const Misbehaviour &misbehaviour)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->plan = misbehaviour;
    // An empty afterCommand starts counting at once; otherwise counting waits for the trigger
    // line. The tally and the fired flag are reset, so a plan can fire again.
    m_shared->counting = misbehaviour.afterCommand.isEmpty();
    m_shared->passed = 0;
    m_shared->misbehaved = false;
}

void MailProxy::dropIdleAfter(int ms)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->idleMs = ms;
}

bool MailProxy::misbehaved() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->misbehaved;
}

int MailProxy::idleDrops() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->idleDrops;
}

QByteArray MailProxy::fromClient() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->fromClient;
}

int MailProxy::connections() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}

int MailProxy::openConnections() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->open;
}
