// SPDX-License-Identifier: GPL-3.0-or-later
// Hands one prepared message to an SMTP server over libcurl: one connection per send, blocking,
// safe to call from any thread.
#pragma once

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MailTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// Who the message is from and to, as bare addresses ("user@example.com"); they go out as
// MAIL FROM and one RCPT TO each.
struct SmtpEnvelope
{
    QString sender;
    QStringList recipients;
};

struct SmtpResult
{
    bool encrypted = false; // the message travelled inside TLS
    // TLS was required and the server did not offer STARTTLS, or refused it: the connection was
    // left before the login.
    bool tlsNotOffered = false;
    QString error; // names the server and the reason; empty on success
    bool ok() const { return error.isEmpty(); }
};

class SmtpClient
{
public:
    // Implicit: TLS from the first byte (smtps). Required: STARTTLS, and nothing after EHLO
    // without it. UpgradeIfOffered: STARTTLS when the server offers it, plain only when it does
    // not. Certificates and host names are always verified against the system's store plus
    // server.caFile.
    SmtpClient(const MailServer &server, MailTls tls);

    // The name given in EHLO; the machine's host name when it is a plain DNS name, else
    // "localhost".
    void setHeloName(const QString &name) { m_heloName = name; }
    // A send in flight ends within about a second once *flag turns true; the flag must outlive
    // send().
    void setCancelFlag(const std::atomic<bool> *flag) { m_cancelled = flag; }

    // Connects, says EHLO, authenticates with AUTH LOGIN when server.login and a user name are
    // set, sends the envelope and message (CRLF lines), and quits.
    SmtpResult send(const SmtpEnvelope &envelope, const QByteArray &message) const;

    // A text that may go into a command line: not empty, no CR, LF or other control character.
    static bool isSafeCommandText(const QString &text);

private:
    MailServer m_server;
    MailTls m_tls;
    QString m_heloName;
    const std::atomic<bool> *m_cancelled = nullptr;
};
