// SPDX-License-Identifier: GPL-3.0-or-later
// An attacker on the path, on loopback: relays a mail client to a real server and takes the TLS
// offer out of the server's answers (STLS from POP3's CAPA list, STARTTLS from SMTP's EHLO list),
// or answers POP3's CAPA with -ERR itself; or relays unchanged, to count connections. Everything
// the client sent is kept, to show what it gave away. Runs on a thread of its own, so that a
// blocking client can be driven from the test.
#pragma once

#include <QByteArray>
#include <QThread>

#include <memory>

class TlsStrippingProxy
{
public:
    enum class Attack
    {
        RemoveOffer, // the capability lists lose STLS / STARTTLS
        RefuseCapa,  // POP3's CAPA is answered with -ERR, the server never sees it
        None         // everything passes unchanged
    };

    // With storablePort the proxy listens below 32768, on a port the account table's signed
    // 16-bit port fields can hold.
    explicit TlsStrippingProxy(quint16 serverPort, Attack attack = Attack::RemoveOffer,
                               bool storablePort = false);
    ~TlsStrippingProxy();
    TlsStrippingProxy(const TlsStrippingProxy &) = delete;
    TlsStrippingProxy &operator=(const TlsStrippingProxy &) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    // Every byte clients sent, over all connections, in arrival order.
    QByteArray fromClient() const;
    int connections() const;

    struct Shared; // what the relay thread records

private:
    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    quint16 m_port = 0;
};
