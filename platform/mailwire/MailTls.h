// SPDX-License-Identifier: GPL-3.0-or-later
// How a mail connection uses TLS: from the first byte, or by upgrading when the server offers it.
#pragma once

enum class MailTls
{
    Implicit,
    UpgradeIfOffered
};
inline MailTls mailTlsForPort(int port, int implicitPort)
{
    return port == implicitPort ? MailTls::Implicit : MailTls::UpgradeIfOffered;
}
