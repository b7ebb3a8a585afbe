// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the EMail tab's accounts, its POP3 session and the message list. Messages are
// listed by the receiver on its own thread; each one becomes a tile as its headers arrive.
#include "core/CorvanoProM.h"

#include "mail/AttachmentEntry.h"
#include "mail/HtmlView.h"
#include "mail/MailReceiver.h"
#include "mail/MailSender.h"
#include "platform/services/AppSettings.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"
#include "slideshows/EventHook.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>

#include <stdexcept>

namespace {

// "dd mmm yyyy hh:mm:ss", with English month names whatever the system's language.
QString messageDate(const QDateTime &date)
{
    // An invalid date gives an empty string, so a tile line is then just the sender; valid dates
    // are shown in local time.
    return date.isValid()
               ? QLocale::c().toString(date.toLocalTime(), QStringLiteral("dd MMM yyyy hh:mm:ss"))
               : QString();
}

} // namespace

// Wires the account box, the setup button and the sender address, then hands over to
// connectMailTab for the receiver, the sender and the tab's widgets; it must run once before any
// mail action.
void TCorvanoPro1::connectMail()
{
    // CMBACCOUNTSChange is kept quiet by SKIP_FLG and by the QSignalBlocker in FillAccountBox
    // while accounts are loaded.
    connect(CMBACCOUNTS, &QComboBox::currentIndexChanged, this,
            guarded(this, &TCorvanoPro1::CMBACCOUNTSChange));
    connect(EMSetup, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::EMSetupClick));
    // A new sender address updates both FROM_EMAIL, which EMSendBtnClick copies into a new
    // message's From field, and the From field shown now.
    connect(&m_mail, &MailSession::senderChanged, this, [this](const QString &address) {
        FROM_EMAIL = address;
        Edit16->setText(address);
    });
    connectMailTab();
}

void TCorvanoPro1::connectMailTab()
{
    TileList3->setColumns(4);
    TileList3->setDetailRatio(0.8);
    TileList3->setDetailTextShown(true);
    // ListMessages applies the bold setting again before each new listing, so a changed EMBOLD_FLG
    // shows from the next receive.
    TileList3->setBold(EMBOLD_FLG);
    // The list starts with the larger share; the divider moves it.
    EMSplitter->setStretchFactor(0, 3);
    EMSplitter->setStretchFactor(1, 2);

    // The receiver and the sender are children of the main window; every result from their threads
    // reaches it through the signals connected below.
    m_receiver = new MailReceiver(this);
    m_sender = new MailSender(this);
    connect(m_receiver, &MailReceiver::connected, this,
            guarded(this, &TCorvanoPro1::mailConnected));
    connect(m_receiver, &MailReceiver::tlsNotOffered, this,
            guarded(this, &TCorvanoPro1::receiveTlsNotOffered));
    connect(m_receiver, &MailReceiver::counted, this, guarded(this, &TCorvanoPro1::ListMessages));
    connect(m_receiver, &MailReceiver::headersListed, this,
            guarded(this, &TCorvanoPro1::headersListed));
    connect(m_receiver, &MailReceiver::unlisted, this,
            guarded(this, &TCorvanoPro1::messageUnlisted));
    connect(m_receiver, &MailReceiver::attachmentsKnown, this,
            guarded(this, &TCorvanoPro1::attachmentsKnown));
    connect(m_receiver, &MailReceiver::listingFinished, this,
            guarded(this, &TCorvanoPro1::listingEnded));
    connect(m_receiver, &MailReceiver::failed, this,
            guarded(this, &TCorvanoPro1::mailReceiveFailed));
    connect(m_receiver, &MailReceiver::retrieved, this,
            guarded(this, &TCorvanoPro1::messageRetrieved));
    connect(m_receiver, &MailReceiver::retrieveFailed, this,
            guarded(this, &TCorvanoPro1::messageRetrieveFailed));
    // Of the sender's three signals only sent moves the compose mode on; a failure or the TLS
    // question leaves it composing.
    connect(m_sender, &MailSender::sent, this, guarded(this, &TCorvanoPro1::mailSent));
    connect(m_sender, &MailSender::failed, this, guarded(this, &TCorvanoPro1::mailSendFailed));
    connect(m_sender, &MailSender::tlsNotOffered, this,
            guarded(this, &TCorvanoPro1::sendTlsNotOffered));

    connect(EMReceive, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::EMReceiveClick));
    connect(EMSendBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::EMSendBtnClick));
    connect(EMReply, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::EMReplyClick));
    connect(EMForwardBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::EMForwardBtnClick));
    connect(TileList3, &TileList::tileClicked, this,
            guarded(this, &TCorvanoPro1::TileList3TileClick));
    // Every key pressed on the message list goes to TileList3KeyDown, which acts only on Delete;
    // the hook's result is true for Delete alone.
    new EventHook(TileList3, QEvent::KeyPress, [this](QEvent *event) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        HandlerGuard::run(this, [&] { TileList3KeyDown(key); });
        return key == Qt::Key_Delete;
    });
    connect(DelMsgBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::DelMsgBtnClick));
    connect(ViewBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ViewBtnClick));
    connect(AttachBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::AttachBtnClick));
    connect(SaveAttBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::SaveAttBtnClick));
    connect(DellAttBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::DellAttBtnClick));
    connect(ListBox5, &QListWidget::itemDoubleClicked, this,
            guarded(this, &TCorvanoPro1::ListBox5DblClick));
    // SendSMTPMail's status message about a missing zip folder sends the user here: a double click
    // runs Edit20DblClick.
    new EventHook(Edit20, QEvent::MouseButtonDblClick, [this](QEvent *) {
        HandlerGuard::run(this, [this] { Edit20DblClick(); });
        return true;
    });
    connect(this, &TCorvanoPro1::slideShowMailRequested, this,
            guarded(this, &TCorvanoPro1::startSlideShowMail));
}

// m_mail holds the password tables; these three methods pass the call on unchanged.
void TCorvanoPro1::InitPasswordTables()
{
    m_mail.InitPasswordTables();
}

QString TCorvanoPro1::ConvertPassword(const QString &WrkPass) const
{
    return m_mail.ConvertPassword(WrkPass);
}

QString TCorvanoPro1::UnConvertPassword(const QString &WrkPass) const
{
    return m_mail.UnConvertPassword(WrkPass);
}

void TCorvanoPro1::FillAccountBox()
{
    // With no account records the box keeps whatever entries it had.
    if (ClientDataSet10.RecordCount() < 1)
        return;
    const int nameField = ClientDataSet10.fieldIndex(QStringLiteral("AccountName"));
    {
        // Blocking the box's signals keeps clear, addItem and setCurrentIndex from each calling
        // CMBACCOUNTSChange; the first account is then selected once, explicitly.
        const QSignalBlocker blocker(CMBACCOUNTS);
        CMBACCOUNTS->clear();
        for (ClientDataSet10.First(); !ClientDataSet10.Eof(); ClientDataSet10.Next())
            CMBACCOUNTS->addItem(ClientDataSet10.field(nameField).toString());
        CMBACCOUNTS->setCurrentIndex(0);
    }
    // The loop left the data set at Eof; moving back to the first record reads the name the box
    // shows at index 0.
    ClientDataSet10.First();
    SelectMailAccount(ClientDataSet10.field(nameField).toString().trimmed());
}

void TCorvanoPro1::SelectMailAccount(const QString &name)
{
    // SKIP_FLG makes CMBACCOUNTSChange ignore box changes made while m_mail selects the account;
    // the catch clears it before rethrowing, so an exception cannot leave the box ignored for
    // good.
    SKIP_FLG = true;
    try {
        m_mail.SelectMailAccount(ClientDataSet10, name);
    } catch (...) {
        SKIP_FLG = false;
        throw;
    }
    SKIP_FLG = false;
}

void TCorvanoPro1::CMBACCOUNTSChange()
{
    // Nothing happens for an empty box, during SelectMailAccount, or for a blank name; a real
    // switch clears the body and returns the list to its first page.
    if (CMBACCOUNTS->count() == 0 || SKIP_FLG)
        return;
    const QString name = CMBACCOUNTS->currentText().trimmed();
    if (name.isEmpty())
        return;
    SelectMailAccount(name);
    Memo1->clear();
    TileList3->setPageIndex(0);
}

void TCorvanoPro1::EMSetupClick()
{
    Q_EMIT mailSetupRequested();
}

// --- the mode and the busy indicator -------------------------------------------------------

void TCorvanoPro1::showComposeMode()
{
    // Copies m_compose's state into the flags and captions the rest of the window reads; call it
    // after each change of mode so they agree.
    EMAIL_MODE = m_compose.modeText();
    REPLYFORWRD_FLG = m_compose.kindText();
    EMSendBtn->setText(m_compose.buttonCaption());
    Label21->setText(m_compose.caption());
}

void TCorvanoPro1::setMailBusy(bool busy)
{
    // Busy is set before each receive or send, and cleared when a listing ends, a send succeeds,
    // either fails, or either stops at the TLS question.
    if (busy)
        Panel1->setCursor(Qt::BusyCursor);
    else
        Panel1->unsetCursor();
    AniIndicator1->setVisible(busy);
    // One exchange at a time: a receive and a send both close the other's session.
    EMReceive->setEnabled(!busy);
    EMSendBtn->setEnabled(!busy);
}

// Reads Settings.ini on each call; the timeout is 60 seconds when unset, and a POP3 session always
// logs in.
MailServer TCorvanoPro1::popServer() const
{
    const MailAccount &account = m_mail.account();
    const AppSettings settings(ROOTPATH);
    MailServer server;
    server.host = account.popServer.trimmed();
    server.port = account.popPort;
    server.user = account.popUser;
    server.password = account.popPassword;
    server.login = true;
    server.caFile = settings.text(QStringLiteral("Mail/CaFile"));
    server.timeoutSeconds = int(settings.number(QStringLiteral("Mail/TimeoutSeconds"), 60));
    return server;
}

// Starts from popServer so the CA file and timeout are shared, then puts in the SMTP host, port
// and credentials; it logs in only when loginKind is 1 and an SMTP user is set, so loginKind 1
// with an empty user sends without a login.
MailServer TCorvanoPro1::smtpServer() const
{
    const MailAccount &account = m_mail.account();
    MailServer server = popServer();
    server.host = account.smtpServer.trimmed();
    server.port = account.smtpPort;
    server.user = account.smtpUser;
    server.password = account.smtpPassword;
    server.login = account.loginKind == 1 && !account.smtpUser.isEmpty();
    return server;
}

void TCorvanoPro1::mailConnected(bool encrypted)
{
    // An encrypted connection leaves the status line as it was.
    if (!encrypted)
        Label7->setText(tr("The connection to %1 is not encrypted: the server offers no TLS.")
                            .arg(m_mail.account().popServer.trimmed()));
}

// Three outcomes: an account that forbids clear logins gets an error and false; otherwise the user
// is asked, and a "no" leaves a note on the status line and returns false. Both callers clear the
// busy state first, as the dialog waits for the user.
bool TCorvanoPro1::confirmClearLogin(const QString &host, const QString &message)
{
    if (!m_mail.account().allowClearLogin) {
        dialogs().errorReport(this, tr("%1\nThis account does not allow a login without "
                                       "encryption; the mail setup can allow it.")
                                        .arg(message));
        return false;
    }
    if (dialogs().ask(this, tr("The server %1 offers no encrypted connection. Send the user "
                               "name and password unencrypted, where anyone on the way can "
                               "read them?")
                                .arg(host)))
        return true;
    Label7->setText(tr("No login was sent to %1: it offers no encrypted connection.").arg(host));
    return false;
}

// --- receiving -----------------------------------------------------------------------------

void TCorvanoPro1::EMReceiveClick()
{
    // The mode turns to receiving before the listing starts; listingEnded moves it on when the
    // listing is over.
    m_compose.receive();
    REPLYFORWRD_FLG = m_compose.kindText();
    ReceivePOPMail();
}

void TCorvanoPro1::ReceivePOPMail()
{
    // The attachment buttons stay off until a retrieved message brings attachments; the counters
    // restart for this listing, and resetting m_shownNumber makes messageRetrieved drop answers
    // for a message clicked earlier.
    AttachBtn->setEnabled(false);
    DellAttBtn->setEnabled(false);
    SaveAttBtn->setEnabled(false);
    FMsgCount = 0;
    m_shownNumber = -1;
    m_unlistedCount = 0;
    // A login problem closes any open session and stops without going busy.
    if (const QString problem = m_mail.popLoginProblem(); !problem.isEmpty()) {
        m_receiver->close();
        dialogs().errorReport(this, problem);
        return;
    }
    setMailBusy(true);
    // The receiver quits an open session before it connects again.
    m_receiver->receive(popServer(), NUMEMAIL_READ);
}

void TCorvanoPro1::receiveTlsNotOffered(const QString &message)
{
    setMailBusy(false);
    if (!confirmClearLogin(m_mail.account().popServer.trimmed(), message))
        return;
    // Only this copy of the server allows a clear login: the next Receive builds a fresh one and
    // asks again.
    MailServer server = popServer();
    server.clearLoginAllowed = true;
    setMailBusy(true);
    m_receiver->receive(server, NUMEMAIL_READ);
}

void TCorvanoPro1::ListMessages(int count)
{
    FMsgCount = count;
    if (count <= 0)
        return; // an empty mailbox leaves the earlier tiles
    // Only a positive count clears the old tiles, before headersListed adds the new ones.
    TileList3->setBold(EMBOLD_FLG);
    TileList3->clear();
}

void TCorvanoPro1::headersListed(int number, const MailMessage &headers)
{
    // Each header overwrites Msg and the From, Subject and date fields, so after a listing they
    // show the last header listed; AddMessageTile reads Msg, so this assignment must come first.
    Msg = headers;
    Edit16->setText(headers.from);
    Edit19->setText(headers.subject);
    Label21->setText(messageDate(headers.date));
    AddMessageTile(number);
}

void TCorvanoPro1::AddMessageTile(int number)
{
    // The date runs straight into the sender with no separator. The tag holds the message number
    // that clicks, Delete and attachmentsKnown look up; the badge stays empty until
    // attachmentsKnown marks it.
    const QString line = messageDate(Msg.date) + Msg.from;
    const int i = TileList3->addTile();
    TileList3->setRowHeight(0);
    TileList3->setColumnWidth(0);
    TileList3->setCaption(i, line);
    TileList3->setNotes(i, line);
    TileList3->setDetailCaption(i, Msg.subject);
    TileList3->setDetailNotes(i, Msg.subject);
    TileList3->setBadge(i, QString());
    TileList3->setTag(i, number);
}

void TCorvanoPro1::messageUnlisted(int number, const QString &reason)
{
    // On the status line, not in a box: the listing goes on behind it.
    ++m_unlistedCount;
    // m_unlistedCount restarts at 0 in ReceivePOPMail. The first failure names its message; later
    // ones give the count, so a third failure, on message 7, reads "3 messages could not be
    // listed; the last, message 7: ...".
    Label7->setText(
        m_unlistedCount == 1
            ? tr("Message %1 could not be listed: %2").arg(QString::number(number), reason)
            : tr("%1 messages could not be listed; the last, message %2: %3")
                  .arg(QString::number(m_unlistedCount), QString::number(number), reason));
}

void TCorvanoPro1::attachmentsKnown(int number, bool hasAttachment)
{
    if (!hasAttachment)
        return;
    // The search runs from the last tile back and badges only the first tile with that number; no
    // match leaves every tile unchanged.
    for (int i = TileList3->count() - 1; i >= 0; --i) {
        if (TileList3->tag(i) == number) {
            TileList3->setBadge(i, QStringLiteral("*"));
            return;
        }
    }
}

void TCorvanoPro1::listingEnded()
{
    // The listing is over: the compose mode moves on and Receive and Send come back.
    m_compose.received();
    Label21->setText(m_compose.caption());
    setMailBusy(false);
}

void TCorvanoPro1::mailReceiveFailed(const QString &message)
{
    // Busy is cleared before the dialog, so the user can receive again once it is closed.
    setMailBusy(false);
    dialogs().errorReport(this, message);
}

// --- one message ---------------------------------------------------------------------------

void TCorvanoPro1::TileList3TileClick(int index)
{
    // Msg stays empty until the message arrives, so a Reply meanwhile finds no sender or subject;
    // a second click replaces m_shownNumber, and the first message's answer is then ignored.
    Msg = MailMessage();
    m_shownNumber = TileList3->tag(index);
    m_receiver->retrieve(m_shownNumber);
}

void TCorvanoPro1::messageRetrieved(int number, const MailMessage &message)
{
    // An answer for any message other than the one last clicked is dropped.
    if (number != m_shownNumber)
        return;
    Msg = message;
    Memo1->setPlainText(message.bodyText);
    Edit18->setText(message.cc.join(QStringLiteral(", ")));
    // The attachment list is rebuilt for this message; Save and Attach turn on only when it has at
    // least one attachment.
    ListBox5->clear();
    // A message with plain and HTML versions shows the last, normally the HTML one.
    if (!message.textParts.isEmpty())
        Memo1->setPlainText(message.textParts.constLast());
    // Each entry is its part, whatever it is called: a name may repeat, or look like a path.
    for (const MailAttachment &attachment : message.attachments) {
        const AttachmentEntry entry = AttachmentEntry::receivedPart(attachment);
        auto *item = new QListWidgetItem(entry.text(), ListBox5);
        // SendSMTPMail reads this data back, not the entry's text, when the message is forwarded.
        item->setData(AttachmentEntry::Role, entry.toData());
        SaveAttBtn->setEnabled(true);
        AttachBtn->setEnabled(true);
    }
    Edit16->setText(message.from);
    Edit17->setText(message.to.join(QStringLiteral(", ")));
    Edit19->setText(message.subject);
    Label21->setText(messageDate(message.date));
}

void TCorvanoPro1::messageRetrieveFailed(int number, const QString &message)
{
    // The same check as in messageRetrieved: a failure for a message no longer shown is not
    // reported.
    if (number != m_shownNumber)
        return;
    // The receiver has closed the session: Receive opens a new one.
    Label7->setText(tr("The message could not be shown: %1").arg(message));
}

void TCorvanoPro1::DelMsgBtnClick()
{
    const int index = TileList3->selectedIndex();
    // Without a selection nothing is marked. The tile stays in the list; per SendSMTPMail, the
    // deletion is committed when the POP3 session ends.
    if (index < 0)
        return;
    m_receiver->markDeleted(TileList3->tag(index));
}

void TCorvanoPro1::TileList3KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        DelMsgBtnClick();
}

// --- the message as a web page -------------------------------------------------------------

void TCorvanoPro1::ViewBtnClick()
{
    // The page is rewritten from the current body on each click; the view is made on first use and
    // then reused.
    const QString path = rootFile(QStringLiteral("a.htm"));
    WriteHtmlView(path);
    if (!m_htmlView)
        m_htmlView = new HtmlView(this);
    m_htmlView->showFile(path);
}

void TCorvanoPro1::WriteHtmlView(const QString &path)
{
    // A fresh file each time, readable by its owner only: it holds a private message.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner))
        return; // the view then shows what the file held before, if anything
    // Each line of the body is written as UTF-8 followed by a newline, so "a\nb" becomes "a\nb\n";
    // Text mode writes the platform's own line ends.
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        file.write("\n");
    }
}
