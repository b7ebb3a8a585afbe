// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailSender.h"

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MimeComposer.h"
#include "platform/mailwire/SmtpClient.h"
#include "platform/services/AppSettings.h"

#include <QDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

MailSender::MailSender(QObject *parent) : QObject(parent)
{
    // finish() runs on this object's thread once the worker's future completes, so every outcome
    // signal reaches the caller from its own event loop.
    connect(&m_watcher, &QFutureWatcher<MailSendResult>::finished, this, &MailSender::finish);
}

MailSender::~MailSender()
{
    // A stalled server must not hold up quitting for its whole timeout.
    m_cancelled->store(true);
    m_watcher.waitForFinished();
}

bool MailSender::isBusy() const
{
    return m_watcher.isRunning();
}

void MailSender::send(const MailServer &server, const OutgoingMail &mail)
{
    if (isBusy()) {
        const QString message =
            tr("Sending mail through %1:%2 failed: another message is still being sent.")
                .arg(server.host)
                .arg(server.port);
        // The refusal is queued rather than emitted inside send(), so callers get failed() later
        // from the event loop, just as they would get a worker's outcome.
        QTimer::singleShot(0, this, [this, message] { Q_EMIT failed(message); });
        return;
    }
    const AppSettings settings(QDir::currentPath());
    // A setting of zero or less falls back to the default, e.g. Mail/MaxMessageBytes=0 yields
    // AppSettings' default for that key.
    const auto limit = [&](const QString &key) {
        const qint64 fallback = AppSettings::defaultValue(key).toLongLong();
        const qint64 value = settings.number(key, fallback);
        return value > 0 ? value : fallback;
    };
    const qint64 maxMessage = limit(QStringLiteral("Mail/MaxMessageBytes"));
    const qint64 maxAttachment = limit(QStringLiteral("Mail/MaxAttachmentBytes"));
    // A copy, so the caller's server keeps its empty caFile while the send uses the configured
    // one.
    MailServer target = server;
    if (target.caFile.isEmpty())
        target.caFile = settings.text(QStringLiteral("Mail/CaFile"));
    m_server = target;
    m_mail = mail;
    // Cleared for every new send, so a refusal from an earlier send cannot be repeated after this
    // one.
    m_turnedBack = false;
    // The worker shares ownership of the cancel flag through the shared_ptr, so the flag outlives
    // nothing it still needs.
    m_watcher.setFuture(QtConcurrent::run(&MailSender::sendNow, target, mail, maxMessage,
                                          maxAttachment,
                                          std::shared_ptr<const std::atomic<bool>>(m_cancelled)));
}

bool MailSender::sendAgainWithClearLogin()
{
    // Only a send that was turned back for want of TLS, with nothing in flight, can be repeated.
    if (!m_turnedBack || isBusy())
        return false;
    MailServer server = m_server;
    server.clearLoginAllowed = true;
    send(server, m_mail);
    return true;
}

MailSendResult MailSender::sendNow(const MailServer &server, const OutgoingMail &mail,
                                   qint64 maxMessageBytes, qint64 maxAttachmentBytes,
                                   std::shared_ptr<const std::atomic<bool>> cancelled)
{
    MailSendResult result;
    const ComposedMail composed = MimeComposer({maxMessageBytes, maxAttachmentBytes}).compose(mail);
    // A message that cannot be built fails before any connection is made; encrypted and
    // tlsNotOffered stay false.
    if (!composed.ok()) {
        result.error = composed.error;
        return result;
    }
    SmtpClient client(server, smtpTlsFor(server));
    // The client gets only a raw pointer; the shared_ptr parameter keeps the flag alive until
    // sendNow returns.
    client.setCancelFlag(cancelled.get());
    const SmtpResult sent = client.send(composed.envelope, composed.message);
    result.encrypted = sent.encrypted;
    result.tlsNotOffered = sent.tlsNotOffered;
    result.error = sent.error;
    return result;
}

void MailSender::finish()
{
    const MailSendResult result = m_watcher.result();
    // The message is kept only after a TLS refusal; any other outcome drops it, so
    // sendAgainWithClearLogin() then returns false.
    m_turnedBack = result.tlsNotOffered;
    if (!m_turnedBack)
        m_mail = OutgoingMail();
    // An empty error means success; a TLS refusal carries an error too, so it is told apart before
    // the generic failure.
    if (result.error.isEmpty())
        Q_EMIT sent(result.encrypted);
    else if (result.tlsNotOffered)
        Q_EMIT tlsNotOffered(result.error);
    else
        Q_EMIT failed(result.error);
}
