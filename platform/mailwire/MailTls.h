// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/mailwire/MailTypes.h"

enum class MailTls
{
    Implicit,        // TLS from the first byte
    Required,        // STLS / STARTTLS first; a server that offers neither is left at once
    UpgradeIfOffered // STLS / STARTTLS when offered, plain otherwise
};

// The ports where TLS starts with the first byte (pop3s, submissions).
constexpr int kPop3ImplicitTlsPort = 995;
constexpr int kSmtpImplicitTlsPort = 465;

// TLS from the first byte on the implicit port. Elsewhere the connection is upgraded, and stays
// plain only where clearAllowed: a login may go out unencrypted, or there is none to protect.
inline MailTls mailTlsFor(int port, int implicitPort, bool clearAllowed)
{
    if (port == implicitPort)
        return MailTls::Implicit;
    return clearAllowed ? MailTls::UpgradeIfOffered : MailTls::Required;
}

// POP3 always logs in.
inline MailTls pop3TlsFor(const MailServer &server)
{
    return mailTlsFor(server.port, kPop3ImplicitTlsPort, server.clearLoginAllowed);
}

// A message sent without a login has no secret to keep, so it may still go plainly.
inline MailTls smtpTlsFor(const MailServer &server)
{
    const bool login = server.login && !server.user.isEmpty();
    return mailTlsFor(server.port, kSmtpImplicitTlsPort, !login || server.clearLoginAllowed);
}
