// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ClearLoginAccounts.h"

#include "platform/services/AppSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

// The value under this key is an INI string list of account names; an account counts as allowed
// only when its name is in the list.
const QString kKey = QStringLiteral("Mail/ClearLoginAccounts");

QStringList namesIn(const QSettings &settings)
{
    QStringList names = settings.value(kKey).toStringList();
    // Empty entries are dropped on every read, so an empty name can never match, and each write
    // saves the list without them.
    names.removeAll(QString());
    return names;
}

} // namespace

ClearLoginAccounts::ClearLoginAccounts(const QString &rootPath)
    : m_fileName(AppSettings(rootPath).fileName())
{
}

bool ClearLoginAccounts::allows(const QString &accountName) const
{
    // With no settings file yet, nothing has been allowed. An empty name is never allowed.
    if (accountName.isEmpty() || !QFileInfo(m_fileName).isFile())
        return false;
    const QSettings settings(m_fileName, QSettings::IniFormat);
    return namesIn(settings).contains(accountName);
}

QString ClearLoginAccounts::setAllowed(const QString &accountName, bool allowed) const
{
    // When nothing would change, success is returned without touching the file. For example,
    // setAllowed("Home", false) on a list without "Home" returns an empty text at once.
    if (accountName.isEmpty() || allows(accountName) == allowed)
        return {};
    {
        // Private before anything is written into it, as the program's other settings are.
        QFile file(m_fileName);
        // NewOnly creates the file only when it is absent, so its permissions can be narrowed
        // before QSettings writes anything.
        if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
        QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner);
    }
    QSettings settings(m_fileName, QSettings::IniFormat);
    QStringList names = namesIn(settings);
    if (allowed)
        names.append(accountName);
    else
        names.removeAll(accountName);
    settings.setValue(kKey, names);
    // Flushing now lets status() report a failed write before this method returns.
    settings.sync();
    // Permissions are set again because sync() may replace the file it writes.
    QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner);
    if (settings.status() != QSettings::NoError)
        return QCoreApplication::translate("ClearLoginAccounts",
                                           "The settings file \"%1\" cannot be written.")
            .arg(m_fileName);
    return {};
}
