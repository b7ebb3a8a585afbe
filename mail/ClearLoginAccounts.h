// SPDX-License-Identifier: GPL-3.0-or-later
// The mail accounts that may log in without TLS where a server offers none, by account name.
// Kept beside EMailCfg.cds, in Settings.ini (Mail/ClearLoginAccounts), so the account table
// keeps its fields and older files load; an account not named there may not (the default).
#pragma once

#include <QString>

class ClearLoginAccounts
{
public:
    explicit ClearLoginAccounts(const QString &rootPath);

    bool allows(const QString &accountName) const;
    // Returns an error text naming the file, empty on success.
    QString setAllowed(const QString &accountName, bool allowed) const;

private:
    QString m_fileName;
};
