// SPDX-License-Identifier: GPL-3.0-or-later
// How a mail connection uses TLS, shared by the POP3 and SMTP clients and their sessions.
#pragma once

// Implicit: TLS from the first byte. UpgradeIfOffered: plain connect, then STLS/STARTTLS when the
// server offers it; the connection stays plain only when it offers nothing.
enum class MailTls
{
    Implicit,
    UpgradeIfOffered
};

// The well-known implicit-TLS port (995, 465) speaks TLS at once; every other port upgrades.
inline MailTls mailTlsForPort(int port, int implicitPort)
{
    return port == implicitPort ? MailTls::Implicit : MailTls::UpgradeIfOffered;
}
