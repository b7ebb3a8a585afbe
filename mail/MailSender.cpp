// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailSender.h"

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MimeComposer.h"
#include "platform/mailwire/SmtpClient.h"
#include "platform/services/AppSettings.h"

#include <QDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int kImplicitTlsPort = 465;
}

MailSender::MailSender(QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<MailSendResult>::finished, this, &MailSender::finish);
}

MailSender::~MailSender()
{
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
        QTimer::singleShot(0, this, [this, message] { Q_EMIT failed(message); });
        return;
    }
    const AppSettings settings(QDir::currentPath());
    const auto limit = [&](const QString &key) {
        const qint64 fallback = AppSettings::defaultValue(key).toLongLong();
        const qint64 value = settings.number(key, fallback);
        return value > 0 ? value : fallback;
    };
    const qint64 maxMessage = limit(QStringLiteral("Mail/MaxMessageBytes"));
    const qint64 maxAttachment = limit(QStringLiteral("Mail/MaxAttachmentBytes"));
    MailServer target = server;
    if (target.caFile.isEmpty())
        target.caFile = settings.text(QStringLiteral("Mail/CaFile"));
    m_server = target;
    m_mail = mail;
    m_turnedBack = false;
    m_watcher.setFuture(
        QtConcurrent::run(&MailSender::sendNow, target, mail, maxMessage, maxAttachment));
}

bool MailSender::sendAgainWithClearLogin()
{
    if (!m_turnedBack || isBusy())
        return false;
    MailServer server = m_server;
    server.clearLoginAllowed = true;
    send(server, m_mail);
    return true;
}

MailSendResult MailSender::sendNow(const MailServer &server, const OutgoingMail &mail,
                                   qint64 maxMessageBytes, qint64 maxAttachmentBytes)
{
    MailSendResult result;
    const ComposedMail composed = MimeComposer({maxMessageBytes, maxAttachmentBytes}).compose(mail);
    if (!composed.ok()) {
        result.error = composed.error;
        return result;
    }
    // Without a login there is no secret to keep: such a message may still go plainly.
    const bool login = server.login && !server.user.isEmpty();
    const MailTls tls =
        mailTlsFor(server.port, kImplicitTlsPort, !login || server.clearLoginAllowed);
    const SmtpResult sent = SmtpClient(server, tls).send(composed.envelope, composed.message);
    result.encrypted = sent.encrypted;
    result.tlsNotOffered = sent.tlsNotOffered;
    result.error = sent.error;
    return result;
}

void MailSender::finish()
{
    const MailSendResult result = m_watcher.result();
    m_turnedBack = result.tlsNotOffered;
    if (!m_turnedBack)
        m_mail = OutgoingMail();
    if (result.error.isEmpty())
        Q_EMIT sent(result.encrypted);
    else if (result.tlsNotOffered)
        Q_EMIT tlsNotOffered(result.error);
    else
        Q_EMIT failed(result.error);
}
