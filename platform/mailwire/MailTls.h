// SPDX-License-Identifier: GPL-3.0-or-later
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
