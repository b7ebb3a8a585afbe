// SPDX-License-Identifier: GPL-3.0-or-later
// Real SMTP servers on loopback for the mail tests (aiosmtpd, see smtp-test-server), with a
// throw-away certificate authority, and what reached them. Also Python's mail parser as a second
// reader of the messages we write.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct ReceivedMail
{
    QString server; // which of the servers took it
    QString mailFrom;
    QStringList rcptTos;
    bool tls = false;
    bool authenticated = false;
    QString mechanism; // the AUTH mechanism that succeeded
    QByteArray data;   // the message as it arrived (CRLF lines, dots unstuffed)
};

class SmtpTestServer
{
public:
    // The servers: "starttls", "implicit", "plain", "other-implicit", "other-starttls",
    // "starttls-any" (AUTH offered before STARTTLS too), each on a free port. With onPort465 the
    // implicit-TLS server takes port 465 when the tests run in their own network namespace
    // (CORVANO_IN_NETNS); such a test holds the CTest resource lock "smtp-port-465".
    explicit SmtpTestServer(bool onPort465 = false);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    static QString user() { return QStringLiteral("sender@example.com"); }
    static QString password() { return QStringLiteral("Corvano-test-secret-7"); }
    // Every server refuses larger messages, as mail providers do (10 MiB).
    static qint64 sizeLimit() { return 10 * 1024 * 1024; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca/ca.pem")); }
    int port(const QString &server) const { return m_ports.value(server); }
    // The named server on 127.0.0.1, trusted through the test CA; login with the test user.
    MailServer server(const QString &name, bool login = false) const;

    // Every message that arrived, in arrival order.
    QList<ReceivedMail> received() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QMap<QString, int> m_ports;
    QString m_error;
};

// The message as Python's email package reads it (see read-message); empty on a failure.
QJsonObject readWithPython(const QByteArray &message);
