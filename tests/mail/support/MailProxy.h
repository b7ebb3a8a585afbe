// SPDX-License-Identifier: GPL-3.0-or-later
// What stands between a mail client and a real server on loopback, when it is not a kind one:
// - an attacker on the path who takes the TLS offer out of the server's answers (STLS from
//   POP3's CAPA list, STARTTLS from SMTP's EHLO list), or answers POP3's CAPA with -ERR itself;
// - a broken network or a tired server: a connection cut or stalled after so many bytes, or after
//   a command; an idle session dropped.
// Everything the client sent is kept, to show what it gave away. Runs on a thread of its own, so
// that a blocking client can be driven from the test.
#pragma once

#include <QByteArray>
#include <QThread>

#include <memory>

class MailProxy
{
public:
    enum class Attack
    {
        RemoveOffer, // the capability lists lose STLS / STARTTLS
        RefuseCapa,  // POP3's CAPA is answered with -ERR, the server never sees it
        None         // everything passes unchanged
    };

    enum class Fault
    {
        None,
        Cut,  // both connections are closed at once, mid-stream
        Stall // the side's bytes stop flowing; the connection stays open
    };
    enum class Side
    {
        Client, // what the client sends
        Server  // what the server answers
    };
    // Happens once, on the connection where it is due: once afterBytes more of side's bytes have
    // passed since misbehave() was called, or since the client's line that starts with
    // afterCommand (case-insensitive; seen only while the session is not encrypted).
    struct Misbehaviour
    {
        Fault fault = Fault::None;
        Side side = Side::Server;
        qint64 afterBytes = 0;
        QByteArray afterCommand;
    };

    // With storablePort the proxy listens below 32768, on a port the account table's signed
    // 16-bit port fields can hold.
    explicit MailProxy(quint16 serverPort, Attack attack = Attack::RemoveOffer,
                       bool storablePort = false);
    ~MailProxy();
    MailProxy(const MailProxy &) = delete;
    MailProxy &operator=(const MailProxy &) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    // From now on, for open connections and new ones.
    void misbehave(const Misbehaviour &misbehaviour);
    // A session with no byte either way for this long is closed, as a server ends an idle one
    // (0: never); from now on, for open connections too.
    void dropIdleAfter(int ms);
    // The misbehaviour has happened; sessions dropped for idleness so far.
    bool misbehaved() const;
    int idleDrops() const;

    // Every byte clients sent, over all connections, in arrival order.
    QByteArray fromClient() const;
    int connections() const;     // accepted so far
    int openConnections() const; // from clients that have not gone

    struct Shared; // what the relay thread records

private:
    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    quint16 m_port = 0;
};
