// SPDX-License-Identifier: GPL-3.0-or-later
// The mail account in use, shared by the main window (account box, receive and send) and the
// setup window (OK and Save). Windows change it only through these methods and follow its
// signals. Passwords are held in clear here only: they are never logged or shown in messages.
#pragma once

#include "mail/PasswordScrambler.h"

#include <QObject>
#include <QString>

class Table;

struct MailAccount
{
    QString name; // AccountName
    QString popServer;
    int popPort = 0;
    QString popUser;
    QString popPassword;
    QString smtpServer;
    int smtpPort = 0;
    QString smtpUser;
    QString smtpPassword;
    int loginKind = 0; // 0 "None", 1 "Simple Login"
    // Where a server offers no TLS, the login may go in the clear after a question.
    bool allowClearLogin = false;
};

class MailSession : public QObject
{
    Q_OBJECT

public:
    explicit MailSession(QObject *parent = nullptr);

    void InitPasswordTables() { m_tables.InitPasswordTables(); }
    const PasswordTables &passwordTables() const { return m_tables; }
    QString ConvertPassword(const QString &WrkPass) const;
    QString UnConvertPassword(const QString &WrkPass) const;

    const MailAccount &account() const { return m_account; }

    // Makes the record of table whose AccountName is exactly name the account in use. The login
    // kind becomes 1 first, so a name that is not found changes only that; returns whether it
    // was found. Each password is the account's own: one stored empty is empty in use, never
    // the one of the account used before. Whether the account may log in without TLS comes from
    // ClearLoginAccounts in the current folder.
    bool SelectMailAccount(Table &table, const QString &name);
    // The values on the setup window's screen become the account in use.
    void useAccount(const MailAccount &values, const QString &senderAddress);
    // The setup window's Save keeps the two passwords it stores in use.
    void setPasswords(const QString &popPassword, const QString &smtpPassword);

    // Why the account in use cannot log in to receive or send: the password the login needs is
    // empty. Empty when nothing is in the way.
    QString popLoginProblem() const;
    QString smtpLoginProblem() const;

Q_SIGNALS:
    void accountChanged();
    // The account in use brought its own sender address (FROM_EMAIL).
    void senderChanged(const QString &address);

private:
    PasswordTables m_tables;
    MailAccount m_account;
};
