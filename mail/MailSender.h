// SPDX-License-Identifier: GPL-3.0-or-later
// Sends the EMail tab's message: builds it and hands it to the SMTP server on a worker thread,
// and reports the outcome on the thread that asked.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

struct MailSendResult
{
    bool encrypted = false;
    bool tlsNotOffered = false; // the login was not sent: the server offers no STARTTLS
    QString error; // names the server (or the field or file) and the reason; empty on success
};

class MailSender : public QObject
{
    Q_OBJECT

public:
    explicit MailSender(QObject *parent = nullptr);
    ~MailSender() override; // cancels a send in flight and waits about a second for it

    // Builds the message (From, Reply-To, To, Subject, CC, body, attachments; received parts)
    // and sends it off the user-interface thread: envelope from the From address, recipients
    // all To and CC addresses; AUTH LOGIN when server.login and a user name are set. Port 465
    // speaks TLS from the first byte; any other port upgrades with STARTTLS when the server
    // offers it. A login is never sent without TLS unless server.clearLoginAllowed: a server that
    // does not offer it gets nothing (tlsNotOffered()); a message without a login may go plain.
    // Settings.ini's Mail/MaxMessageBytes and Mail/MaxAttachmentBytes limit what is built; its
    // Mail/CaFile is trusted when server.caFile is empty.
    // While a send is in flight another one fails at once.
    void send(const MailServer &server, const OutgoingMail &mail);
    // Sends the message that tlsNotOffered() turned back once more, with the login in the clear;
    // false when there is none.
    bool sendAgainWithClearLogin();
    bool isBusy() const;

    // Builds and sends in the calling thread; what send() runs on its worker. The send ends
    // early once *cancelled turns true.
    static MailSendResult sendNow(const MailServer &server, const OutgoingMail &mail,
                                  qint64 maxMessageBytes, qint64 maxAttachmentBytes,
                                  std::shared_ptr<const std::atomic<bool>> cancelled = {});

Q_SIGNALS:
    void sent(bool encrypted);
    void failed(const QString &message);
    // The server offers no STARTTLS, so neither the login nor the message was sent; names the
    // server and the reason.
    void tlsNotOffered(const QString &message);

private:
    void finish();

    QFutureWatcher<MailSendResult> m_watcher;
    // The send under way, kept after a refusal for want of TLS.
    MailServer m_server;
    OutgoingMail m_mail;
    bool m_turnedBack = false;
    // Shared with the worker thread: set when the sender goes, so that a send in flight ends.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};
