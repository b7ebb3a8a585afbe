// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/EMailSetup.h"

#include "mail/AccountRecord.h"
#include "mail/ClearLoginAccounts.h"
#include "mail/MailSession.h"
#include "platform/services/AppSettings.h"
#include "platform/services/HandlerGuard.h"
#include "platform/services/SystemServices.h"
#include "platform/table/Schemas.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QShowEvent>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace {

// Settings key for the address of the provider server list, shown in Label12 and Label13 and
// opened by Go.
const QString kServerListPageKey = QStringLiteral("Mail/ServerListPage");

// Turns a field value into edit text. Null gives empty, a string passes through, and anything else
// is read as an integer, so a stored port of 995 shows "995".
QString fieldText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::number(value.toLongLong());
}

} // namespace

// The table gets the mail account schema; FormCreate runs after setupUi, because it wires controls
// that setupUi creates.
TEMailSet1::TEMailSet1(MailSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window), ClientDataSet10(mailAccountFields()), m_session(session)
{
    setupUi(this);
    FormCreate();
}

void TEMailSet1::FormCreate()
{
    cboAuthType->clear();
    // The item order is the login kind: OKBtnClick passes the index on, 0 for None and 1 for
    // Simple Login.
    cboAuthType->addItems({QStringLiteral("None"), QStringLiteral("Simple Login")});
    Memo1->hide();
    // The page naming the servers of common providers is not ours: its address is a setting,
    // empty until someone sets it.
    const QString page = AppSettings(QDir::currentPath()).text(kServerListPageKey);
    Label12->setText(page);
    Label13->setText(page);

    // Table callbacks: a new record gets its defaults, and each post stores passwords and the
    // clear-login allowance.
    ClientDataSet10.onNewRecord = [this](Table &t) { ClientDataSet10NewRecord(t); };
    ClientDataSet10.onBeforePost = [this](Table &t) { ClientDataSet10BeforePost(t); };

    // Each binding pairs an edit with its table field. showRecord, writeBoundFields and
    // boundEdited all walk this one list.
    m_bindings = {{Email, "EMailAddress"}, {AccountName, "AccountName"}, {POPServer, "POPServer"},
                  {POPPort, "POPPort"},    {SMTPServer, "SMTPServer"},   {SMTPPort, "SMTPPort"}};
    // textEdited fires only when the user types, not on setText, so filling the form never starts
    // an edit.
    for (const Binding &binding : std::as_const(m_bindings))
        connect(binding.edit, &QLineEdit::textEdited, this,
                [this, binding] { HandlerGuard::run(this, [&] { boundEdited(binding); }); });
    connect(cboAuthType, &QComboBox::activated, this, guarded(this, &TEMailSet1::authTypeChosen));
    connect(CHKCLEARLOGIN, &QCheckBox::clicked, this, guarded(this, &TEMailSet1::clearLoginChosen));

    connect(AddBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::AddBtnClick));
    connect(EditBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::EditBtnClick));
    connect(SaveBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::SaveBtnClick));
    connect(DeleteBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::DeleteBtnClick));
    connect(SendBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::SendBtnClick));
    connect(NextBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::NextBtnClick));
    connect(PriorBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::PriorBtnClick));
    connect(OKBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::HelpBtnClick));
    connect(EMailBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::EMailBtnClick));
    connect(PasswordBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::PasswordBtnClick));
    connect(PasswordBtn2, &QPushButton::clicked, this,
            guarded(this, &TEMailSet1::PasswordBtn2Click));
    connect(GoBtn, &QPushButton::clicked, this, guarded(this, &TEMailSet1::GoBtnClick));
    // textChanged also fires when showRecord sets the address, so each record shown runs
    // EmailChange.
    connect(Email, &QLineEdit::textChanged, this, guarded(this, &TEMailSet1::EmailChange));
    connect(CHKSECURE, &QCheckBox::toggled, this, guarded(this, &TEMailSet1::CHKSECUREChange));
    for (QLineEdit *password : {POPPassword, SMTPPassword})
        connect(password, &QLineEdit::textEdited, this, [this] { m_passwordsTyped = true; });
    // The filter sees focus leaving POPServer and POPPassword, and mouse presses on Label12.
    POPServer->installEventFilter(this);
    POPPassword->installEventFilter(this);
    Label12->installEventFilter(this);
}

void TEMailSet1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore. Only a show the
    // program asks for reopens the table, since reopening drops a record still being edited.
    if (!event->spontaneous())
        HandlerGuard::run(this, [this] { FormShow(); });
}

void TEMailSet1::closeEvent(QCloseEvent *event)
{
    HandlerGuard::run(this, [this] { FormClose(); });
    event->accept();
}

bool TEMailSet1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost because the window went inactive or a popup opened does not count as leaving
        // the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == POPServer)
                HandlerGuard::run(this, [this] { POPServerExit(); });
            else if (watched == POPPassword)
                HandlerGuard::run(this, [this] { POPPasswordExit(); });
        }
    } else if (watched == Label12 && event->type() == QEvent::MouseButtonPress) {
        Label12Click();
    }
    // Events are always passed on, never consumed here.
    return QWidget::eventFilter(watched, event);
}

void TEMailSet1::FormShow()
{
    // The application-wide style sheet of the main window reaches this window by itself.
    OpenDataSet10();
    SyncSecureBox();
    TabControl1->setCurrentWidget(TabItem1);
}

void TEMailSet1::FormClose()
{
    // Posted changes reach the file; a record still being edited is dropped.
    ClientDataSet10.Close();
}

void TEMailSet1::OpenDataSet10()
{
    // Any earlier session's table is closed first, so each show starts from the file.
    if (ClientDataSet10.Active())
        ClientDataSet10.Close();
    ClientDataSet10.setFileName(AccountRecord::tableFileName(QDir::currentPath()));
    if (QFile::exists(ClientDataSet10.FileName()))
        ClientDataSet10.Open();
    else
        ClientDataSet10.CreateDataSet();
    // An empty table gets one appended record at once, so the form has something to edit.
    if (ClientDataSet10.RecordCount() == 0) {
        // Ordered before the new record starts: a change of order would post it.
        ClientDataSet10.setIndexFieldNames(QStringLiteral("AccountName"));
        ClientDataSet10.Append();
        showRecord();
        return;
    }
    ClientDataSet10.First();
    showRecord();
    // The user names and passwords on screen come from the account the session uses, not from the
    // first record.
    EmailChange();
    const MailAccount &inUse = m_session.account();
    POPPassword->setText(inUse.popPassword);
    SMTPPassword->setText(inUse.smtpPassword);
    ClientDataSet10.setIndexFieldNames(QStringLiteral("AccountName"));
}

bool TEMailSet1::hasRecord() const
{
    // A new or edited record counts even in an empty table. A browsed table with no rows has
    // nothing to delete.
    return ClientDataSet10.Active() &&
           (ClientDataSet10.state() != Table::State::Browse || ClientDataSet10.RecordCount() > 0);
}

bool TEMailSet1::startEditing()
{
    // A closed table has no record to edit.
    if (!ClientDataSet10.Active())
        return false;
    ClientDataSet10.Edit(); // starts a new record when there is none to edit
    return true;
}

void TEMailSet1::showRecord()
{
    // Both flags are reset for each record shown: nothing has been typed or clicked for it yet.
    m_passwordsTyped = false;
    m_clearLoginChosen = false;
    if (!ClientDataSet10.Active())
        return;
    // m_filling keeps boundEdited from writing back into the record while the controls are being
    // set.
    m_filling = true;
    for (const Binding &binding : std::as_const(m_bindings))
        binding.edit->setText(fieldText(ClientDataSet10.field(QString::fromLatin1(binding.field))));
    // The match is exact and case-sensitive. A stored type that is not in the list gives index -1,
    // which OKBtnClick treats as Simple Login.
    cboAuthType->setCurrentIndex(
        cboAuthType->findText(ClientDataSet10.field(QStringLiteral("SMTPType")).toString(),
                              Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The name as stored; ClientDataSet10BeforePost compares it with the posted name to detect a
    // rename.
    m_shownName = ClientDataSet10.field(QStringLiteral("AccountName")).toString();
    CHKCLEARLOGIN->setChecked(ClearLoginAccounts(QDir::currentPath()).allows(m_shownName));
    m_filling = false;
}

void TEMailSet1::showUnboundFields()
{
    POPAccount->setText(ClientDataSet10.field(QStringLiteral("POPAccount")).toString());
    // Passwords are stored converted and are shown after UnConvertPassword.
    POPPassword->setText(m_session.UnConvertPassword(
        ClientDataSet10.field(QStringLiteral("POPPassword")).toString()));
    SMTPAccount->setText(ClientDataSet10.field(QStringLiteral("SMTPAccount")).toString());
    SMTPPassword->setText(m_session.UnConvertPassword(
        ClientDataSet10.field(QStringLiteral("SMTPPassword")).toString()));
}

void TEMailSet1::writeBoundFields()
{
    const Table::State state = ClientDataSet10.state();
    // A browsed record is not written to.
    if (state != Table::State::Edit && state != Table::State::Insert)
        return;
    for (const Binding &binding : std::as_const(m_bindings)) {
        const QString text = binding.edit->text();
        const bool port = binding.edit == POPPort || binding.edit == SMTPPort;
        ClientDataSet10.setField(QString::fromLatin1(binding.field),
                                 port && text.trimmed().isEmpty() ? QVariant() : QVariant(text));
    }
    // With no item selected, the stored type is left unchanged.
    if (cboAuthType->currentIndex() >= 0)
        ClientDataSet10.setField(QStringLiteral("SMTPType"), cboAuthType->currentText());
}

void TEMailSet1::boundEdited(const Binding &binding)
{
    // Ignored while the program fills the controls or when the table is closed.
    if (m_filling || !startEditing())
        return;
    const QString text = binding.edit->text();
    const bool port = binding.edit == POPPort || binding.edit == SMTPPort;
    try {
        // Each keystroke is written into the record at once, so moving to another record posts it.
        ClientDataSet10.setField(QString::fromLatin1(binding.field),
                                 port && text.trimmed().isEmpty() ? QVariant() : QVariant(text));
    } catch (const TableError &) {
        // Half-typed text that does not fit yet; the post writes the fields again and refuses
        // it there, naming the field.
    }
}

void TEMailSet1::authTypeChosen()
{
    if (!startEditing())
        return;
    // activated fires only when the user chooses an item.
    ClientDataSet10.setField(QStringLiteral("SMTPType"), cboAuthType->currentText());
}

void TEMailSet1::clearLoginChosen()
{
    // Kept with the record, so moving on posts it like any other change.
    if (startEditing())
        m_clearLoginChosen = true;
}

void TEMailSet1::AddBtnClick()
{
    if (!ClientDataSet10.Active())
        return;
    // Pending text is written first because Append posts the record being left.
    writeBoundFields();
    ClientDataSet10.Append(); // posts the record left first
    // The new record starts with no account name.
    ClientDataSet10.setField(QStringLiteral("AccountName"), QVariant());
    showRecord();
    Email->setFocus();
}

void TEMailSet1::EditBtnClick()
{
    if (!startEditing())
        return;
    POPServer->setFocus();
}

void TEMailSet1::SaveBtnClick()
{
    if (!ClientDataSet10.Active())
        return;
    // Both passwords are checked against the session's password tables before the session or the
    // record receives them.
    const QString popPassword = POPPassword->text();
    const QString smtpPassword = SMTPPassword->text();
    AccountRecord::checkPasswordsFit(m_session.passwordTables(), popPassword, smtpPassword);
    m_session.setPasswords(popPassword, smtpPassword);
    // A browsed record is put into editing so that Post has something to post.
    startEditing();
    writeBoundFields();
    // The user names have no binding; only Save writes them into the record.
    ClientDataSet10.setField(QStringLiteral("POPAccount"), POPAccount->text());
    ClientDataSet10.setField(QStringLiteral("SMTPAccount"), SMTPAccount->text());
    // m_saving makes the before-post callback store the passwords on screen and write the
    // allowance. It is cleared on both paths, so a failed post does not leave it set.
    m_saving = true;
    try {
        ClientDataSet10.Post();
    } catch (...) {
        m_saving = false;
        throw;
    }
    m_saving = false;
    // Post changes only the table in memory; SaveToFile writes EMailCfg.cds.
    ClientDataSet10.SaveToFile();
    showRecord();
}

void TEMailSet1::DeleteBtnClick()
{
    if (!hasRecord())
        return;
    // The name is read before Delete, which moves to another record.
    const QString name = ClientDataSet10.field(QStringLiteral("AccountName")).toString();
    ClientDataSet10.Delete();
    // A later account of the same name starts without the allowance.
    const QString error = ClearLoginAccounts(QDir::currentPath()).setAllowed(name, false);
    // The next record is shown before any error is thrown, so the form matches the table even when
    // the settings file cannot be written.
    showRecord();
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

void TEMailSet1::NextBtnClick()
{
    if (!ClientDataSet10.Active())
        return;
    // Pending text is written first because moving posts the record.
    writeBoundFields();
    ClientDataSet10.Next(); // posts pending changes first
    showRecord();
    // The user names and passwords shown now come from the new record rather than from the
    // session.
    showUnboundFields();
    SyncSecureBox();
}

void TEMailSet1::PriorBtnClick()
{
    if (!ClientDataSet10.Active())
        return;
    writeBoundFields();
    ClientDataSet10.Prior();
    showRecord();
    showUnboundFields();
    SyncSecureBox();
}

bool TEMailSet1::ValidateAccountFields()
{
    // The required fields follow the visible tab: three SMTP fields on TabItem2, otherwise five
    // account fields. A field holding only spaces counts as empty.
    const QList<QLineEdit *> required =
        TabControl1->currentWidget() == TabItem2
            ? QList<QLineEdit *>{SMTPServer, SMTPAccount, SMTPPassword}
            : QList<QLineEdit *>{AccountName, POPServer, POPAccount, POPPassword, Email};
    for (QLineEdit *edit : required) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            return false;
        }
    }
    return true;
}

void TEMailSet1::OKBtnClick()
{
    if (!ValidateAccountFields())
        return;
    MailAccount values;
    values.popServer = POPServer->text();
    // 110 and 25 are the plain POP3 and SMTP ports, the same values CHKSECUREChange writes when
    // the box is cleared.
    values.popPort = AccountRecord::portOr(POPPort->text(), 110);
    values.popUser = POPAccount->text();
    values.popPassword = POPPassword->text();
    values.smtpServer = SMTPServer->text();
    values.smtpPort = AccountRecord::portOr(SMTPPort->text(), 25);
    values.smtpUser = SMTPAccount->text();
    values.smtpPassword = SMTPPassword->text();
    // No type chosen (a stored type the list does not hold) logs in as "Simple Login".
    values.loginKind = cboAuthType->currentIndex() < 0 ? 1 : cboAuthType->currentIndex();
    values.name = AccountName->text();
    values.allowClearLogin = CHKCLEARLOGIN->isChecked();
    // Only the values on screen reach the session; the table is neither posted nor saved here.
    m_session.useAccount(values, Email->text());
    close();
}

void TEMailSet1::CancelBtnClick()
{
    close();
}

void TEMailSet1::HelpBtnClick()
{
    Q_EMIT helpRequested();
}

void TEMailSet1::EMailBtnClick()
{
    // A blank address copies nothing and leaves both user names as they are.
    if (Email->text().trimmed().isEmpty())
        return;
    POPAccount->setText(Email->text());
    SMTPAccount->setText(Email->text());
}

void TEMailSet1::PasswordBtnClick()
{
    // Each click switches between hidden and shown text.
    POPPassword->setEchoMode(POPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TEMailSet1::PasswordBtn2Click()
{
    SMTPPassword->setEchoMode(
        SMTPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

void TEMailSet1::EmailChange()
{
    // The user names come from the session's account in use, not from the record.
    const MailAccount &inUse = m_session.account();
    POPAccount->setText(inUse.popUser);
    SMTPAccount->setText(inUse.smtpUser);
}

void TEMailSet1::POPServerExit()
{
    // An SMTP server that is already filled in is never overwritten.
    if (!SMTPServer->text().isEmpty())
        return;
    const std::optional<QString> smtp = AccountRecord::derivedSmtpServer(POPServer->text());
    if (!smtp || !startEditing())
        return;
    ClientDataSet10.setField(QStringLiteral("SMTPServer"), *smtp);
    // The value goes into the record directly; the edit is refilled under m_filling like the
    // program's other fills.
    m_filling = true;
    SMTPServer->setText(*smtp);
    m_filling = false;
}

void TEMailSet1::POPPasswordExit()
{
    if (SMTPPassword->text().isEmpty()) {
        SMTPPassword->setText(POPPassword->text());
        // A copied password counts as typed, so the next post stores it.
        m_passwordsTyped = true;
    }
}

void TEMailSet1::CHKSECUREChange()
{
    if (!startEditing())
        return;
    const bool secure = CHKSECURE->isChecked();
    // Checked gives the TLS ports 995 and 465; cleared gives 110 and 25.
    ClientDataSet10.setField(QStringLiteral("POPPort"), secure ? 995 : 110);
    ClientDataSet10.setField(QStringLiteral("SMTPPort"), secure ? 465 : 25);
    m_filling = true;
    // The edits are refilled from the field values through fieldText, so they show what the record
    // now holds.
    POPPort->setText(fieldText(ClientDataSet10.field(QStringLiteral("POPPort"))));
    SMTPPort->setText(fieldText(ClientDataSet10.field(QStringLiteral("SMTPPort"))));
    m_filling = false;
}

void TEMailSet1::SyncSecureBox()
{
    // Any other port text, such as "143", leaves the box as it was.
    if (POPPort->text() == QLatin1String("110"))
        CHKSECURE->setChecked(false);
    else if (POPPort->text() == QLatin1String("995"))
        CHKSECURE->setChecked(true);
}

void TEMailSet1::ClientDataSet10NewRecord(Table &table)
{
    AccountRecord::setNewRecordValues(table);
    CHKSECURE->setChecked(false);
}

void TEMailSet1::ClientDataSet10BeforePost(Table &table)
{
    // Save stores the passwords on the screen. Another post (moving on, adding) stores them only
    // when they were typed for this record: the fields may still show another account's.
    const bool store = m_saving || m_passwordsTyped;
    AccountRecord::applyBeforePost(table, m_session.passwordTables(),
                                   store ? POPPassword->text() : QString(),
                                   store ? SMTPPassword->text() : QString(), appClock().now());
    // The allowance is written only on Save, or when the box was clicked for this record.
    if (!m_saving && !m_clearLoginChosen)
        return;
    // The allowance follows the account's name: a renamed account leaves none behind.
    const ClearLoginAccounts clearLogins(QDir::currentPath());
    const QString name = table.field(QStringLiteral("AccountName")).toString();
    QString error;
    // For a rename, the old name's allowance is cleared first. For example, "Home" renamed to
    // "Work" with the box checked removes "Home" from the list and adds "Work".
    if (m_shownName != name)
        error = clearLogins.setAllowed(m_shownName, false);
    if (error.isEmpty())
        error = clearLogins.setAllowed(name, CHKCLEARLOGIN->isChecked());
    // The settings error is raised as a TableError from inside the post.
    if (!error.isEmpty())
        throw TableError(error);
}

void TEMailSet1::GoBtnClick()
{
    OpenServerListPage();
}

void TEMailSet1::OpenServerListPage()
{
    const QUrl page(AppSettings(QDir::currentPath()).text(kServerListPageKey), QUrl::StrictMode);
    // Only a valid http or https address is opened; an empty or unset setting opens nothing.
    if (!page.isValid() ||
        (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")))
        return;
    try {
        appUrlOpener().open(page); // a page that does not open is no reason to stop
    } catch (const std::exception &) {
    }
}

void TEMailSet1::SendBtnClick()
{
    if (!ClientDataSet10.Active())
        return;
    // Memo1 is always refilled, but the signal is emitted only when there are lines to send.
    const QStringList lines = AccountRecord::accountSettingsLines(ClientDataSet10);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    if (!lines.isEmpty())
        Q_EMIT accountSettingsReady(AccountRecord::accountSettingsStream(lines));
}

void TEMailSet1::Label12Click() {}
