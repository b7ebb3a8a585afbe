// SPDX-License-Identifier: GPL-3.0-or-later
// A real Dovecot POP3 server on loopback for the mail tests and the benchmark: its own CA and
// certificates, one user, a maildir of given messages, one plain listener that offers STLS and
// one that speaks TLS from the first byte (on request port 995, inside the tests' private network
// namespace only, so the port rule is exercised as users meet it).
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Pop3TestServer
{
public:
    // Localhost: a certificate for localhost and 127.0.0.1. OtherHost: one for another name,
    // signed by the same CA, which a client must refuse. None: no TLS at all, no STLS offered
    // and no TLS port (tlsPort() is 0); passwords are taken in the clear.
    enum class Certificate
    {
        Localhost,
        OtherHost,
        None
    };

    // AnyFree: a free loopback port; WellKnown: 995 (inside a private network namespace only).
    enum class TlsPort
    {
        AnyFree,
        WellKnown
    };

    explicit Pop3TestServer(Certificate certificate = Certificate::Localhost,
                            TlsPort tlsPort = TlsPort::AnyFree);
    ~Pop3TestServer();
    Pop3TestServer(const Pop3TestServer &) = delete;
    Pop3TestServer &operator=(const Pop3TestServer &) = delete;

    // Writes the messages into the maildir (numbered 1..n in this order), starts Dovecot and
    // waits until both ports answer. False and error() when it cannot.
    bool start(const QList<QByteArray> &messages);
    QString error() const { return m_error; }

    int plainPort() const { return m_plainPort; }
    int tlsPort() const { return m_tlsPort; }
    QString caFile() const;
    static QString user() { return QStringLiteral("alice"); }
    static QString password() { return QStringLiteral("Tr0ub4dor-pop"); }
    // The account on the given port, trusting the test CA.
    MailServer server(int port) const;
    // How many messages the maildir holds now.
    int messagesOnServer() const;

    // A message as a mail program writes it: LF line ends in the maildir.
    static QByteArray simpleMessage(int index, const QByteArray &bodyLine = QByteArray());

private:
    bool fail(const QString &why);

    Certificate m_certificate;
    TlsPort m_wantedTlsPort;
    QTemporaryDir m_dir;
    QProcess m_dovecot;
    int m_plainPort = 0;
    int m_tlsPort = 0;
    QString m_error;
};
