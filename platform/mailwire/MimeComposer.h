// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the panel's fields and attachments into the bytes of an Internet message (MIME, CRLF
// lines) and the envelope that goes with it.
#pragma once

#include "platform/mailwire/MailTypes.h"
#include "platform/mailwire/SmtpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct MailAddress
{
    QString name;    // display name, decoded; may be empty
    QString address; // "user@example.com"
};

struct ComposeLimits
{
    qint64 maxMessageBytes = 100 * 1024 * 1024;   // the whole encoded message
    qint64 maxAttachmentBytes = 50 * 1024 * 1024; // each attached file or part
};

struct ComposedMail
{
    QByteArray message; // RFC 5322 bytes with CRLF line ends
    SmtpEnvelope envelope;
    QString error; // names the field or file and the reason; empty on success
    bool ok() const { return error.isEmpty(); }
};

class MimeComposer
{
public:
    explicit MimeComposer(const ComposeLimits &limits = {}) : m_limits(limits) {}

    // From (one address), Reply-To, To, CC, Subject, Date, Message-ID and the body as UTF-8
    // plain text. With attachment files or forwarded parts the message is multipart/mixed: the
    // text first, then each file and each forwarded part, base64-encoded under its bare name.
    // Nothing is built when a field holds a line break, an address cannot be read, a file is
    // missing or too large, or the message grows beyond the limit.
    ComposedMail compose(const OutgoingMail &mail) const;

    // An RFC 5322 address list whose entries are separated by "," or ";", each optionally
    // with a display name ("Ann Example <ann@example.com>"); groups give their members. Empty
    // entries are skipped. On a malformed entry *error names it and the list is empty.
    static QList<MailAddress> parseAddressList(const QString &text, QString *error);

    // MAIL FROM the From address, RCPT TO every To and CC address (each once).
    static SmtpEnvelope envelopeFor(const OutgoingMail &mail, QString *error);

private:
    ComposeLimits m_limits;
};
