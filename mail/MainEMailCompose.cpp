// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: composing on the EMail tab. One button starts a new message and sends it; Reply
// and Forward start theirs. The send runs on the sender's thread; the mode moves on only when
// it went through, so a failed send leaves the message as typed, ready to be sent again.
#include "core/CorvanoProM.h"

#include "mail/AttachmentEntry.h"
#include "mail/MailReceiver.h"
#include "mail/MailSender.h"
#include "mail/ZipAttachment.h"
#include "platform/services/Dialogs.h"

#include <QDir>
#include <QFileInfo>

void TCorvanoPro1::EMSendBtnClick()
{
    switch (m_compose.pressSendButton()) {
    case ComposeMode::Press::StartNew:
        showComposeMode();
        AttachBtn->setEnabled(true);
        DellAttBtn->setEnabled(true);
        Edit16->setText(FROM_EMAIL);
        Edit17->clear();
        Edit18->clear();
        Edit19->clear();
        Memo1->clear();
        if (AUTOFILLEM_FLG)
            FillToAddresses();
        Edit17->setFocus();
        return;
    case ComposeMode::Press::Send:
        EMSendBtn->setText(m_compose.buttonCaption());
        SendSMTPMail();
        return;
    case ComposeMode::Press::BackToReceive:
        showComposeMode();
        Label21->repaint();
        return;
    }
}

void TCorvanoPro1::FillToAddresses()
{
    if (ClientDataSet3.RecordCount() < 1)
        return;
    ClientDataSet3.First();
    const auto address = [this](int n) {
        return ClientDataSet3.field(QStringLiteral("ToEMailAddr%1").arg(n)).toString();
    };
    QString to = Edit17->text();
    const QString first = address(1);
    if (!first.trimmed().isEmpty())
        to = first + QLatin1Char(';');
    for (int n = 2; n <= 10; ++n) {
        const QString next = address(n);
        if (!next.trimmed().isEmpty())
            to += next + QLatin1Char(';');
    }
    Edit17->setText(to);
}

void TCorvanoPro1::EMReplyClick()
{
    // A reply goes to the sender of the message shown, under its subject.
    Edit17->setText(Msg.from);
    const QString subject = Msg.subject;
    Edit19->setText(subject.startsWith(QLatin1String("Re:"), Qt::CaseInsensitive)
                        ? subject
                        : QStringLiteral("Re: ") + subject);
    AttachBtn->setEnabled(true);
    DellAttBtn->setEnabled(true);
    if (m_compose.reply() != ComposeMode::Start::StartMessage)
        return;
    showComposeMode();
    Edit16->setText(m_mail.account().popUser);
    Memo1->clear();
    Memo1->setFocus();
}

void TCorvanoPro1::EMForwardBtnClick()
{
    Edit16->setText(m_mail.account().popUser);
    if (m_compose.forward() != ComposeMode::Start::StartMessage)
        return;
    showComposeMode();
    Edit17->setFocus();
}

void TCorvanoPro1::SendSMTPMail()
{
    OutgoingMail mail;
    mail.from = Edit16->text().trimmed();
    mail.replyTo = Edit16->text();
    mail.to = Edit17->text();
    mail.cc = Edit18->text();
    mail.subject = Edit19->text();
    mail.body = Memo1->toPlainText();

    // The list says what goes: the files the user chose and received parts as the message
    // held them, whatever kind of message this is. No entry's text is read as a path.
    QList<AttachmentEntry> entries;
    for (int i = 0; i < ListBox5->count(); ++i)
        entries.append(AttachmentEntry::fromData(ListBox5->item(i)->data(AttachmentEntry::Role)));
    const OutgoingAttachments outgoing = OutgoingAttachments::of(entries);
    if (!outgoing.error.isEmpty()) {
        dialogs().errorReport(this, tr("The message was not sent: %1").arg(outgoing.error));
        return;
    }
    if (!outgoing.isEmpty()) {
        if (!CHKZIP->isChecked()) {
            mail.attachmentPaths = outgoing.files;
            mail.forwarded = outgoing.parts;
        } else {
            const QString zipPath = QDir(ROOTPATH).absoluteFilePath(Edit20->text().trimmed());
            const ZipAttachmentResult zipped =
                CreateZipAttachment(zipPath, outgoing.files, outgoing.parts);
            if (zipped.folderMissing) {
                Label1->setText(QStringLiteral("Could Not Create Zip File - Invalid Folder "
                                               "Location - Double Click to Locate"));
                Edit20->setFocus();
            } else if (!zipped.ok()) {
                dialogs().errorReport(this, tr("The message was not sent: %1").arg(zipped.error));
                return;
            } else if (QFileInfo::exists(zipPath)) {
                mail.attachmentPaths = {zipPath};
            }
        }
    }

    if (const QString problem = m_mail.smtpLoginProblem(); !problem.isEmpty()) {
        dialogs().errorReport(this, tr("The message was not sent: %1").arg(problem));
        return;
    }
    // Sending ends the POP3 session, which also commits the deletions made in it.
    m_receiver->close();
    const MailServer server = smtpServer();
    m_sendServer = server.host;
    setMailBusy(true);
    m_sender->send(server, mail);
}

void TCorvanoPro1::mailSent(bool encrypted)
{
    m_compose.sendSucceeded();
    showComposeMode();
    setMailBusy(false);
    if (!encrypted)
        Label7->setText(
            tr("The message went to %1 unencrypted: the server offers no TLS.").arg(m_sendServer));
}

void TCorvanoPro1::sendTlsNotOffered(const QString &message)
{
    setMailBusy(false);
    if (!confirmClearLogin(m_sendServer, message))
        return;
    setMailBusy(true);
    m_sender->sendAgainWithClearLogin();
}

void TCorvanoPro1::mailSendFailed(const QString &message)
{
    // The mode stays "composing" and every field keeps what was typed: the button sends again.
    setMailBusy(false);
    dialogs().errorReport(this, tr("The message was not sent: %1").arg(message));
}
