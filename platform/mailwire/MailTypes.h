// SPDX-License-Identifier: GPL-3.0-or-later
// Plain values that cross between the mail transport, its worker thread and the EMail tab. Only
// Qt types here: the MIME library's headers stay inside the codec's source files.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One server of the account in use. How TLS is used follows the port: 995 and 465 speak TLS
// from the first byte; any other port is upgraded with STLS / STARTTLS before a login goes out.
// A server that offers no upgrade gets no login, unless clearLoginAllowed: then it is spoken to
// plainly (reported through `encrypted`).
struct MailServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;   // never logged or shown
    bool login = false; // SMTP: AUTH LOGIN with user and password; POP3 always logs in
    QString caFile;     // extra trusted CA (PEM), besides the system's
    int timeoutSeconds = 60;
    // The account allows a login without TLS and the person agreed to it for this connection.
    bool clearLoginAllowed = false;
};

// One attachment part of a received message. `fileName` is the name as the message gives it,
// decoded (RFC 2047/2231); it is not yet safe to use as a path.
struct MailAttachment
{
    QString fileName;
    QString contentType;
    QByteArray data;
};

// A received message, as much of it as was retrieved: after TOP n 0 only the headers are set.
struct MailMessage
{
    QString from;   // display name and address, as rendered
    QStringList to; // each address rendered; the tab joins them with ", "
    QStringList cc;
    QString subject;
    QDateTime date;        // invalid when the message has no readable date
    QString bodyText;      // the message's own body text (a message without parts)
    QStringList textParts; // every text part's text, in message order
    QList<MailAttachment> attachments;

    bool hasAttachment() const { return !attachments.isEmpty(); }
};

// A message to send, from the panel's fields. Address lists are RFC 5322 lists, "," or ";"
// separated. `attachmentPaths` are files attached one by one in order; `forwarded` carries
// attachment parts of a received message, already in memory, after them.
struct OutgoingMail
{
    QString from;
    QString replyTo;
    QString to;
    QString cc;
    QString subject;
    QString body;
    QStringList attachmentPaths;
    QList<MailAttachment> forwarded;
};
