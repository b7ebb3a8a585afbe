// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

enum class MailTls
{
    Implicit,        // TLS from the first byte
    Required,        // STLS / STARTTLS first; a server that offers neither is left at once
    UpgradeIfOffered // STLS / STARTTLS when offered, plain otherwise
};

// TLS from the first byte on the implicit port. Elsewhere the connection is upgraded, and stays
// plain only where clearAllowed: a login may go out unencrypted, or there is none to protect.
inline MailTls mailTlsFor(int port, int implicitPort, bool clearAllowed)
{
    if (port == implicitPort)
        return MailTls::Implicit;
    return clearAllowed ? MailTls::UpgradeIfOffered : MailTls::Required;
}
