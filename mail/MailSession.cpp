// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailSession.h"

#include "mail/ClearLoginAccounts.h"
#include "platform/table/Table.h"

#include <QDir>

MailSession::MailSession(QObject *parent) : QObject(parent) {}

QString MailSession::ConvertPassword(const QString &WrkPass) const
{
    return m_tables.ConvertPassword(WrkPass);
}

QString MailSession::UnConvertPassword(const QString &WrkPass) const
{
    return m_tables.UnConvertPassword(WrkPass);
}

bool MailSession::SelectMailAccount(Table &table, const QString &name)
{
    // Set before the lookup, so a missing name leaves the previous account's fields in place with
    // loginKind 1, and accountChanged() still fires.
    m_account.loginKind = 1;
    if (!table.Locate({QStringLiteral("AccountName")}, {name})) {
        Q_EMIT accountChanged();
        return false;
    }
    const auto text = [&table](const char *field) {
        return table.field(QString::fromLatin1(field)).toString();
    };
    m_account.name = name;
    m_account.popServer = text("POPServer");
    m_account.popPort = table.field(QStringLiteral("POPPort")).toInt();
    m_account.popUser = text("POPAccount");
    m_account.popPassword = UnConvertPassword(text("POPPassword"));
    m_account.smtpServer = text("SMTPServer");
    m_account.smtpPort = table.field(QStringLiteral("SMTPPort")).toInt();
    m_account.smtpUser = text("SMTPAccount");
    m_account.smtpPassword = UnConvertPassword(text("SMTPPassword"));
    // Read from the current folder, not from table.
    m_account.allowClearLogin = ClearLoginAccounts(QDir::currentPath()).allows(name);
    const QString type = text("SMTPType");
    // Only the exact text "None" gives 0; any other value, such as "Simple Login" or an empty
    // field, keeps 1.
    if (type == QLatin1String("None"))
        m_account.loginKind = 0;
    Q_EMIT accountChanged();
    // Emitted after accountChanged(), with the record's EMailAddress field.
    Q_EMIT senderChanged(text("EMailAddress"));
    return true;
}

void MailSession::useAccount(const MailAccount &values, const QString &senderAddress)
{
    m_account = values;
    Q_EMIT accountChanged();
    Q_EMIT senderChanged(senderAddress);
}

void MailSession::setPasswords(const QString &popPassword, const QString &smtpPassword)
{
    // Only the two passwords change; the server, user and login kind stay as they were.
    m_account.popPassword = popPassword;
    m_account.smtpPassword = smtpPassword;
    Q_EMIT accountChanged();
}

QString MailSession::popLoginProblem() const
{
    // Any non-empty password counts; server and user are not checked here.
    if (!m_account.popPassword.isEmpty())
        return {};
    return tr("No POP3 password is set for the user \"%1\" on %2: enter it in the mail setup "
              "(Setup), then press Save or OK.")
        .arg(m_account.popUser, m_account.popServer.trimmed());
}

QString MailSession::smtpLoginProblem() const
{
    // Reports a problem only when all three hold: loginKind is 1, a user is set, and the password
    // is empty. With loginKind 0, or with no SMTP user, the result is empty even when the password
    // is empty.
    if (m_account.loginKind != 1 || m_account.smtpUser.isEmpty() ||
        !m_account.smtpPassword.isEmpty())
        return {};
    return tr("No SMTP password is set for the user \"%1\" on %2: enter it in the mail setup "
              "(Setup), then press Save or OK.")
        .arg(m_account.smtpUser, m_account.smtpServer.trimmed());
}
