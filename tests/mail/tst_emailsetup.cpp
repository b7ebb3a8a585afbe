// SPDX-License-Identifier: GPL-3.0-or-later
// The mail account setup window, driven with clicks and keys in a fresh root folder: adding,
// browsing, editing, saving and deleting accounts, OK's checks, the port pairs, the SMTP server
// derivation, passwords and values that do not fit, and the per-account clear-login allowance.
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "mail/ClearLoginAccounts.h"
#include "mail/EMailSetup.h"
#include "mail/MailSession.h"
#include "platform/services/SystemServices.h"
#include "platform/table/Schemas.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// Replaces the application clock for the lifetime of the object: the constructor registers it and
// the destructor clears the registration. Every time read through that clock while a test runs is
// therefore one fixed moment, so a stamp such as LastUpdated does not depend on when the test
// runs.
class FixedClock : public Clock
{
public:
    FixedClock() { setAppClock(this); }
    ~FixedClock() override { setAppClock(nullptr); }
    QDateTime now() const override { return {QDate(2016, 1, 5), QTime(9, 7, 3)}; }
};

// The accounts stored in the file, by name: the clear POP and SMTP passwords and a field.
struct Stored
{
    // Stays 0 when the file does not exist, because storedAccounts then returns before opening any
    // table.
    int count = 0;
    QStringList names; // in file order
};

// Reads the file through its own Table on the account schema, so it sees only what the window has
// actually written to disk, never its unposted or unsaved buffer. A missing file gives an empty
// result; together with QFile::exists this lets a test tell a file never written from one written
// with no accounts.
Stored storedAccounts(const QString &file)
{
    Stored stored;
    if (!QFile::exists(file))
        return stored;
    Table table(mailAccountFields());
    table.setFileName(file);
    table.Open();
    stored.count = table.RecordCount();
    // Walks the records with First, Eof and Next, so names come out in the order the file holds
    // them.
    for (table.First(); !table.Eof(); table.Next())
        stored.names.append(table.field(QStringLiteral("AccountName")).toString());
    return stored;
}

// Opens the file afresh on each call, so every read reflects the latest write. When no record has
// the given AccountName it returns a readable marker naming the account instead of an empty value,
// so a failing QCOMPARE shows which account was missing.
QVariant storedField(const QString &file, const QString &account, const QString &field)
{
    Table table(mailAccountFields());
    table.setFileName(file);
    table.Open();
    if (!table.Locate({QStringLiteral("AccountName")}, {account}))
        return QStringLiteral("<no account %1>").arg(account);
    return table.field(field);
}

} // namespace

// Each test function and each data row gets a fresh root folder, dialog script, clock and session
// from init. The window under test is built only by openWindow, so a test can first copy a fixture
// file into the root for the window to read.
class TestEMailSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyTableStartsANewAccount();
    void addTwoAccountsBrowseEditSaveDelete();
    void nextPostsPendingChangesAndClosingWritesThem();
    void closingDropsChangesNotPosted();
    void okChecksTheVisiblePage_data();
    void okChecksTheVisiblePage();
    void okPutsTheScreenIntoUse();
    void portPairs();
    void showingAnAccountSyncsTheSecureBox();
    void smtpServerDerivation_data();
    void smtpServerDerivation();
    void passwordRoundTripThroughTheFile_data();
    void passwordRoundTripThroughTheFile();
    void passwordsAreMaskedUntilToggled();
    void tableWrittenEarlierReadsBack();
    void clearLoginAllowanceFollowsTheAccount();
    void overlongValuesAreRefusedNamingTheField_data();
    void overlongValuesAreRefusedNamingTheField();
    void emailButtonAndPasswordExit();
    void accountSettingsMessage();
    void goOpensOnlyAConfiguredPage();

private:
    void openWindow();
    void reopenWindow();
    // A plain left click at the centre of the button, so the button's clicked handling runs as it
    // would for a user.
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // On the box itself: a check box takes clicks only on its box and caption.
    void tick(QCheckBox *box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Clicks into the field, replaces its text by typing, as a person would.
    void type(QLineEdit *edit, const QString &text);
    void showPage(int index);
    void fillAccount(const QString &name, const QString &address, const QString &pop,
                     const QString &password);
    // The account file inside the test root. The window reads and writes this path, and the file
    // checks in these tests look here.
    QString file() const { return root->file(QStringLiteral("EMailCfg.cds")); }

    // Declared before session and w; cleanup releases them in the opposite order, window first.
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<MailSession> session;
    // Built by openWindow with a reference to *session, so the session must outlive it.
    std::unique_ptr<TEMailSet1> w;
};

// Runs before every test function and every data row, so no account file, scripted answer or
// session state carries over from one row to the next.
void TestEMailSetup::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    session = std::make_unique<MailSession>();
}

void TestEMailSetup::cleanup()
{
    // Closing before the reset lets the window's close handling run while the session it refers to
    // still exists. The tests show that this handling writes posted records to the file.
    if (w)
        w->close();
    w.reset();
    session.reset();
    clock.reset();
    // Fails the test when the window raised a dialog the test did not script, and lists those
    // dialogs in the message.
    QVERIFY2(scripted->unscripted.isEmpty(), qPrintable(scripted->unscripted.join('\n')));
    scripted.reset();
    root.reset();
}

void TestEMailSetup::openWindow()
{
    w = std::make_unique<TEMailSet1>(*session);
    w->show();
    w->activateWindow();
    // Clicks that move focus and the key events sent by type() need an active window; without this
    // wait they could go astray.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

// Closes and shows the same window object instead of building a new one. The close writes what was
// posted, and the show loads the accounts again, which lets passwordRoundTripThroughTheFile read
// values back from the file.
void TestEMailSetup::reopenWindow()
{
    w->close();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

// The field is cleared with Ctrl+A and Backspace and then filled key by key, so the edit handlers
// fire as they would for a user.
void TestEMailSetup::type(QLineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    // A field on a hidden page cannot take the click. This check fails at once in that case,
    // rather than sending the keys to some other widget.
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // ASCII goes through keyClick. Any other character is sent as text; for example, in "grüße42"
    // only ü and ß take the text path.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, char(c.unicode()));
        else // no key of its own: the character comes as text, as an input method sends it
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The overlong rows depend on this: the edit must accept all 21 or 51 characters, so that the
    // refusal comes from Save and not from the field.
    QCOMPARE(edit->text(), text);
}

void TestEMailSetup::showPage(int index)
{
    QTabBar *bar = w->TabControl1->tabBar();
    // Clicks the tab at the centre of its rectangle instead of calling setCurrentIndex, so the
    // page changes through the tab bar; the compare fails if the switch was refused.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(w->TabControl1->currentIndex(), index);
}

void TestEMailSetup::fillAccount(const QString &name, const QString &address, const QString &pop,
                                 const QString &password)
{
    // The address goes in first: changing it brings in the user names of the account in use, which
    // would replace anything typed earlier. EMailBtn then copies the address into the POP and SMTP
    // user names, as emailButtonAndPasswordExit checks.
    type(w->Email, address);
    type(w->AccountName, name);
    type(w->POPServer, pop);
    click(w->EMailBtn);
    type(w->POPPassword, password);
    QTest::mouseClick(w->POPPort, Qt::LeftButton); // leaves the password: SMTP takes it too
}

// With no file, the window opens on a record being inserted, with ports 110 and 25 and Simple
// Login chosen out of the two login kinds.
void TestEMailSetup::emptyTableStartsANewAccount()
{
    openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("EMail Setup"));
    QCOMPARE(w->TabControl1->currentWidget(), w->TabItem1);
    QCOMPARE(w->TabControl1->tabText(0), QStringLiteral("POP 3 Settings"));
    QCOMPARE(w->TabControl1->tabText(1), QStringLiteral("SMTP 3 Settings"));
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Insert);
    QCOMPARE(w->POPPort->text(), QStringLiteral("110"));
    QCOMPARE(w->SMTPPort->text(), QStringLiteral("25"));
    QCOMPARE(w->cboAuthType->count(), 2);
    QCOMPARE(w->cboAuthType->itemText(0), QStringLiteral("None"));
    QCOMPARE(w->cboAuthType->currentText(), QStringLiteral("Simple Login"));
    QVERIFY(!w->CHKSECURE->isChecked());
    QVERIFY(w->Memo1->isHidden());
    // Nothing is written until something is posted and the window closes or saves.
    QVERIFY(!QFile::exists(file()));
    w->close();
    // A count of 0 together with an existing file shows that closing writes a table even when it
    // holds no accounts.
    QCOMPARE(storedAccounts(file()).count, 0);
    QVERIFY(QFile::exists(file()));
    // Owner-only: the file holds the (scrambled) passwords.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The check fails if any group or other bit is set.
    QCOMPARE(QFile::permissions(file()) & others, QFile::Permissions());
}

void TestEMailSetup::addTwoAccountsBrowseEditSaveDelete()
{
    openWindow();
    fillAccount("Work", "ann@example.com", "pop.work.example", "w0rk#pw");
    click(w->SaveBtn);
    QCOMPARE(storedAccounts(file()).names, QStringList{"Work"});
    // Save also puts the account into use in the session. The SMTP password equals the POP one
    // because fillAccount left the POP password field.
    QCOMPARE(session->account().popPassword, QStringLiteral("w0rk#pw"));
    QCOMPARE(session->account().smtpPassword, QStringLiteral("w0rk#pw"));
    // The stored password must differ from the typed one, and the session's UnConvertPassword must
    // turn it back into the exact text.
    const QString scrambled = storedField(file(), "Work", "POPPassword").toString();
    QVERIFY(scrambled != QStringLiteral("w0rk#pw"));
    QCOMPARE(session->UnConvertPassword(scrambled), QStringLiteral("w0rk#pw"));
    // The POP user equals the address because fillAccount pressed EMailBtn.
    QCOMPARE(storedField(file(), "Work", "POPAccount").toString(),
             QStringLiteral("ann@example.com"));
    // The SMTP server was derived from "pop.work.example" when the POP server field was left.
    QCOMPARE(storedField(file(), "Work", "SMTPServer").toString(),
             QStringLiteral("smtp.work.example"));
    // Only checks that a stamp exists; its text comes from FixedClock.
    QVERIFY(!storedField(file(), "Work", "LastUpdated").toString().isEmpty());

    click(w->AddBtn);
    // Add starts a new insert, clears the account's own fields, puts the default ports back and
    // moves focus to the address field.
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Insert);
    QVERIFY(w->Email->hasFocus());
    QCOMPARE(w->AccountName->text(), QString());
    QCOMPARE(w->POPPort->text(), QStringLiteral("110"));
    fillAccount("Home", "bob@example.net", "pop3.home.example", "h0me");
    // Overrides the user name that EMailBtn copied, so the two accounts differ in POPAccount,
    // which the browsing checks below rely on.
    type(w->POPAccount, "bob");
    click(w->SaveBtn);
    QCOMPARE(storedAccounts(file()).count, 2);

    // Browsing goes in name order and shows each account's own user names and passwords.
    click(w->PriorBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Home"));
    click(w->PriorBtn); // past the first: stays
    QCOMPARE(w->AccountName->text(), QStringLiteral("Home"));
    // Home shows its own user and password, not those typed for Work just before.
    QCOMPARE(w->POPAccount->text(), QStringLiteral("bob"));
    QCOMPARE(w->POPPassword->text(), QStringLiteral("h0me"));
    click(w->NextBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work"));
    QCOMPARE(w->POPAccount->text(), QStringLiteral("ann@example.com"));
    QCOMPARE(w->POPPassword->text(), QStringLiteral("w0rk#pw"));
    // Next on the last account stays there, as Prior does on the first.
    click(w->NextBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work"));

    // Edit and Save.
    click(w->EditBtn);
    // Edit puts the shown record into Edit and moves focus to the POP server.
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Edit);
    QVERIFY(w->POPServer->hasFocus());
    type(w->POPServer, "pop.new.example");
    click(w->SaveBtn);
    QCOMPARE(storedField(file(), "Work", "POPServer").toString(),
             QStringLiteral("pop.new.example"));

    // Delete takes the shown account away at once, without a question; the file follows on close.
    click(w->DeleteBtn);
    // The window's own table drops the record at once; the file still holds two records until the
    // window closes.
    QCOMPARE(w->ClientDataSet10.RecordCount(), 1);
    QVERIFY(scripted->questions.isEmpty());
    w->close();
    QCOMPARE(storedAccounts(file()).names, QStringList{"Home"});
    QVERIFY(scripted->errors.isEmpty());
}

void TestEMailSetup::nextPostsPendingChangesAndClosingWritesThem()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    // Gives the copy the same owner-only permissions that the window writes.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    openWindow();
    click(w->PriorBtn); // Home
    QCOMPARE(w->AccountName->text(), QStringLiteral("Home"));
    type(w->SMTPServer, "smtp.changed.example");
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Edit); // a bound field starts editing
    // Next posts Home's pending edit before it moves to Work.
    click(w->NextBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work"));
    // Work's POP port 995 ticks the secure box, which rewrites its ports: editing again.
    QVERIFY(w->CHKSECURE->isChecked());
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Edit);
    // Posted but not saved: the file still has the old value until the window closes.
    QCOMPARE(storedField(file(), "Home", "SMTPServer").toString(),
             QStringLiteral("smtp3.example.net"));
    // Closing writes the posted Home record together with Work's re-posted ports.
    w->close();
    QCOMPARE(storedField(file(), "Home", "SMTPServer").toString(),
             QStringLiteral("smtp.changed.example"));
    // The passwords the post wrote are the account's own, shown on the screen.
    QCOMPARE(session->UnConvertPassword(storedField(file(), "Home", "POPPassword").toString()),
             QStringLiteral("abcXYZ012"));
}

void TestEMailSetup::closingDropsChangesNotPosted()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    openWindow();
    type(w->POPServer, "pop.unsaved.example");
    click(w->CancelBtn);
    QVERIFY(!w->isVisible());
    QCOMPARE(storedField(file(), "Work", "POPServer").toString(),
             QStringLiteral("pop.mail.example.com"));
    QCOMPARE(storedAccounts(file()).count, 2);
}

void TestEMailSetup::okChecksTheVisiblePage_data()
{
    // Page on which OK is pressed, 0 for POP and 1 for SMTP.
    QTest::addColumn<int>("page");
    // Each entry is an object name, optionally followed by ":" and text to type instead of leaving
    // the field empty.
    QTest::addColumn<QStringList>("emptied"); // object names of the fields left empty
    // The field that should get the focus; empty means OK should accept the page and close.
    QTest::addColumn<QString>("focused");

    QTest::newRow("AccountName") << 0 << QStringList{"AccountName"} << "AccountName";
    QTest::newRow("POPServer") << 0 << QStringList{"POPServer"} << "POPServer";
    QTest::newRow("POPAccount") << 0 << QStringList{"POPAccount"} << "POPAccount";
    QTest::newRow("POPPassword") << 0 << QStringList{"POPPassword"} << "POPPassword";
    QTest::newRow("Email") << 0 << QStringList{"Email"} << "Email";
    // Blanks count as empty: three spaces are refused like no text.
    QTest::newRow("blanks only") << 0 << QStringList{"POPServer:   "} << "POPServer";
    // Emptying Email and then POPServer still focuses POPServer, so the order of the checks
    // decides which field is reported, not the order of typing.
    QTest::newRow("the first of two") << 0 << QStringList{"Email", "POPServer"} << "POPServer";
    QTest::newRow("SMTPServer") << 1 << QStringList{"SMTPServer"} << "SMTPServer";
    QTest::newRow("SMTPAccount") << 1 << QStringList{"SMTPAccount"} << "SMTPAccount";
    QTest::newRow("SMTPPassword") << 1 << QStringList{"SMTPPassword"} << "SMTPPassword";
    // Each page checks only its own fields.
    QTest::newRow("SMTP empty, POP page") << 0 << QStringList{"SMTPServer"} << "";
    QTest::newRow("POP empty, SMTP page") << 1 << QStringList{"Email", "POPPassword"} << "";
}

void TestEMailSetup::okChecksTheVisiblePage()
{
    QFETCH(int, page);
    QFETCH(QStringList, emptied);
    QFETCH(QString, focused);
    openWindow();
    fillAccount("Work", "ann@example.com", "pop.work.example", "pw");
    showPage(1);
    for (const QString &entry : emptied) {
        // For "POPServer:   " the name is "POPServer" and the text is three blanks; for "Email"
        // section(1) gives "", so the field is emptied.
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        auto *edit = w->findChild<QLineEdit *>(name);
        QVERIFY2(edit, qPrintable(name));
        // Switches to the page that holds the field, so the click in type() reaches it.
        showPage(edit->window() == w.get() && w->TabItem2->isAncestorOf(edit) ? 1 : 0);
        type(edit, entry.section(QLatin1Char(':'), 1));
    }
    // A changed address brings the user names of the account in use (none here): type them
    // again unless the row leaves them empty.
    showPage(0);
    if (!emptied.contains(QStringLiteral("POPAccount")))
        type(w->POPAccount, QStringLiteral("ann"));
    showPage(1);
    if (!emptied.contains(QStringLiteral("SMTPAccount")))
        type(w->SMTPAccount, QStringLiteral("ann"));
    showPage(page);
    // An accepted OK emits accountChanged once; a refused one emits nothing.
    QSignalSpy changed(session.get(), &MailSession::accountChanged);
    click(w->OKBtn);
    if (focused.isEmpty()) {
        QVERIFY(!w->isVisible());
        QCOMPARE(changed.size(), 1);
    } else {
        QVERIFY(w->isVisible());
        // On refusal the window stays open with focus on the first failing field and shows no
        // notice or error dialog.
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QCOMPARE(changed.size(), 0);
        QVERIFY(scripted->notices.isEmpty() && scripted->errors.isEmpty());
    }
}

void TestEMailSetup::okPutsTheScreenIntoUse()
{
    openWindow();
    fillAccount("Work", "ann@example.com", "pop.work.example", "pw#1");
    // Text that is not a number: the session still gets 110 after OK.
    type(w->POPPort, "abc");
    showPage(1);
    // An empty SMTP port ends up as 25 in the session.
    type(w->SMTPPort, "");
    QTest::mouseClick(w->cboAuthType, Qt::LeftButton);
    // Up moves from Simple Login to None, the first item, and Return closes the popup with that
    // choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->cboAuthType->currentText(), QStringLiteral("None"));
    QSignalSpy sender(session.get(), &MailSession::senderChanged);
    click(w->OKBtn);
    QVERIFY(!w->isVisible());
    const MailAccount &a = session->account();
    QCOMPARE(a.popServer, QStringLiteral("pop.work.example"));
    QCOMPARE(a.popPort, 110);
    QCOMPARE(a.popUser, QStringLiteral("ann@example.com"));
    QCOMPARE(a.popPassword, QStringLiteral("pw#1"));
    QCOMPARE(a.smtpServer, QStringLiteral("smtp.work.example"));
    QCOMPARE(a.smtpPort, 25);
    QCOMPARE(a.smtpPassword, QStringLiteral("pw#1"));
    // None is put into use as login kind 0.
    QCOMPARE(a.loginKind, 0);
    QCOMPARE(sender.size(), 1);
    // senderChanged carries the address as the new sender.
    QCOMPARE(sender.at(0).at(0).toString(), QStringLiteral("ann@example.com"));
    // OK neither posts nor saves.
    QCOMPARE(storedAccounts(file()).count, 0);
}

void TestEMailSetup::portPairs()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    openWindow();
    // Home uses the plain pair 110 and 25, so the box starts unticked.
    click(w->PriorBtn); // Home: 110 and 25
    QVERIFY(!w->CHKSECURE->isChecked());
    // Saving first returns the table to Browse, so the switch into Edit caused by the tick below
    // can be observed.
    click(w->SaveBtn);
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Browse);
    // Ticking writes 995 and 465 into the fields and starts editing. Unticking writes 110 and 25
    // back.
    tick(w->CHKSECURE);
    QCOMPARE(w->POPPort->text(), QStringLiteral("995"));
    QCOMPARE(w->SMTPPort->text(), QStringLiteral("465"));
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Edit);
    tick(w->CHKSECURE);
    QCOMPARE(w->POPPort->text(), QStringLiteral("110"));
    QCOMPARE(w->SMTPPort->text(), QStringLiteral("25"));
    tick(w->CHKSECURE);
    // The third tick leaves the secure pair, and Save stores it for Home.
    click(w->SaveBtn);
    QCOMPARE(storedField(file(), "Home", "POPPort").toInt(), 995);
    QCOMPARE(storedField(file(), "Home", "SMTPPort").toInt(), 465);
}

void TestEMailSetup::showingAnAccountSyncsTheSecureBox()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    openWindow();
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work")); // the first stored account
    QVERIFY(w->CHKSECURE->isChecked());                       // its POP port is 995
    click(w->PriorBtn);
    QCOMPARE(w->POPPort->text(), QStringLiteral("110"));
    QVERIFY(!w->CHKSECURE->isChecked());
    // A port that is neither leaves the box alone.
    type(w->POPPort, "1995");
    // Next posts Home with 1995 and shows Work, whose 995 ticks the box again.
    click(w->NextBtn);
    QCOMPARE(w->POPPort->text(), QStringLiteral("995"));
    QVERIFY(w->CHKSECURE->isChecked());
}

void TestEMailSetup::smtpServerDerivation_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtpBefore");
    QTest::addColumn<QString>("smtpAfter");

    // The rule itself is the account record's; here, when the window applies it.
    QTest::newRow("derived") << "pop.example.org"
                             << ""
                             << "smtp.example.org";
    // A POP server the rule cannot derive from leaves the SMTP server empty.
    QTest::newRow("nothing to derive") << "POP.EXAMPLE"
                                       << ""
                                       << "";
    // An SMTP server that is already filled is never overwritten.
    QTest::newRow("SMTP already filled") << "pop.example.org"
                                         << "out.example.org"
                                         << "out.example.org";
}

void TestEMailSetup::smtpServerDerivation()
{
    QFETCH(QString, pop);
    QFETCH(QString, smtpBefore);
    QFETCH(QString, smtpAfter);
    openWindow();
    // The prefill is typed on the SMTP page, and only for the row that has one.
    if (!smtpBefore.isEmpty()) {
        showPage(1);
        type(w->SMTPServer, smtpBefore);
        showPage(0);
    }
    type(w->POPServer, pop);
    // Typing alone derives nothing; the rule runs only when focus leaves the POP server field.
    QCOMPARE(w->SMTPServer->text(), smtpBefore);
    QTest::mouseClick(w->AccountName, Qt::LeftButton); // leaves the POP server field
    QCOMPARE(w->SMTPServer->text(), smtpAfter);
    // The derived value also reaches the record buffer, not just the screen.
    QCOMPARE(w->ClientDataSet10.field(QStringLiteral("SMTPServer")).toString(), smtpAfter);
}

void TestEMailSetup::passwordRoundTripThroughTheFile_data()
{
    QTest::addColumn<QString>("typed");
    // Empty means the password reads back exactly as typed.
    QTest::addColumn<QString>("readBack");
    QTest::newRow("alphabet only") << "Ab9!#$%&()*+,-./:;<="
                                   << "";
    QTest::newRow("alphabet, other signs") << ">?@[\\]^_`{|}~xyZ"
                                           << "";
    // Spaces and quotes do not survive the file: "my 'pass' \"word\"" comes back as "mypassword".
    QTest::newRow("space and quotes") << "my 'pass' \"word\""
                                      << "mypassword";
    // Characters outside ASCII are dropped in the same way: "grüße42" comes back as "gre42".
    QTest::newRow("non-ASCII") << QStringLiteral("gr\u00fc\u00dfe42") << "gre42";
}

void TestEMailSetup::passwordRoundTripThroughTheFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, readBack);
    if (readBack.isEmpty())
        readBack = typed;
    openWindow();
    fillAccount("A", "a@example.org", "pop.a.example", typed);
    click(w->SaveBtn);
    click(w->AddBtn);
    // The second account gives Prior a stored record to move from. tableWrittenEarlierReadsBack
    // shows that the account shown on opening can carry the passwords in use instead of its own.
    fillAccount("B", "b@example.org", "pop.b.example", "other");
    click(w->SaveBtn);
    reopenWindow();
    click(w->PriorBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("A"));
    QCOMPARE(w->POPPassword->text(), readBack);
    // The SMTP password was copied from the POP one when fillAccount left the field, so it goes
    // through the same round trip.
    QCOMPARE(w->SMTPPassword->text(), readBack);
}

void TestEMailSetup::passwordsAreMaskedUntilToggled()
{
    openWindow();
    QCOMPARE(w->POPPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w->SMTPPassword->echoMode(), QLineEdit::Password);
    // Each page's button toggles only its own password field; the SMTP field stays masked.
    click(w->PasswordBtn);
    QCOMPARE(w->POPPassword->echoMode(), QLineEdit::Normal);
    QCOMPARE(w->SMTPPassword->echoMode(), QLineEdit::Password);
    click(w->PasswordBtn);
    QCOMPARE(w->POPPassword->echoMode(), QLineEdit::Password);
    showPage(1);
    click(w->PasswordBtn2);
    QCOMPARE(w->SMTPPassword->echoMode(), QLineEdit::Normal);
}

void TestEMailSetup::tableWrittenEarlierReadsBack()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    MailAccount inUse;
    inUse.popUser = QStringLiteral("user-in-use");
    inUse.popPassword = QStringLiteral("pw-in-use");
    inUse.smtpPassword = QStringLiteral("smtp-in-use");
    // An account in use with user names and passwords different from every stored one, so the test
    // can tell which source the screen shows.
    session->useAccount(inUse, QString());
    openWindow();
    // Showing the window: the first stored account, with the passwords and user names in use.
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work"));
    QCOMPARE(w->POPPassword->text(), QStringLiteral("pw-in-use"));
    QCOMPARE(w->SMTPPassword->text(), QStringLiteral("smtp-in-use"));
    QCOMPARE(w->POPAccount->text(), QStringLiteral("user-in-use"));
    click(w->PriorBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Home"));
    QCOMPARE(w->POPPassword->text(), QStringLiteral("abcXYZ012"));
    // Home's SMTP password is empty in the fixture and stays empty; it is not taken from the POP
    // password.
    QCOMPARE(w->SMTPPassword->text(), QString());
    QCOMPARE(w->SMTPAccount->text(), QStringLiteral("bob-smtp"));
    QCOMPARE(w->cboAuthType->currentText(), QStringLiteral("None"));
    click(w->NextBtn);
    // Browsing posted Work (its secure box was ticked on showing) without touching its
    // passwords: the ones in use shown at first were never typed for it.
    QCOMPARE(w->POPPassword->text(), QStringLiteral("S3cr#t!~{x}"));
    QCOMPARE(w->SMTPPassword->text(), QStringLiteral("Zz9[]\\^_`|"));
}

// A table written before the allowance existed loads with none; ticked and saved, it belongs to
// that account alone, moves with a new name, goes with the account, and OK puts it into use.
void TestEMailSetup::clearLoginAllowanceFollowsTheAccount()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    // Builds a new ClearLoginAccounts on the root each time, so each check reads what is stored
    // and not a copy kept by the window.
    const auto allowed = [this](const QString &name) {
        return ClearLoginAccounts(root->path()).allows(name);
    };
    openWindow();
    QCOMPARE(w->AccountName->text(), QStringLiteral("Work"));
    // The fixture predates the allowance, so no account has one.
    QVERIFY(!w->CHKCLEARLOGIN->isChecked());
    QCOMPARE(w->CHKCLEARLOGIN->text(), QStringLiteral("Allow login without encryption"));
    click(w->PriorBtn);
    click(w->NextBtn); // Work again, with its own passwords on the screen
    tick(w->CHKCLEARLOGIN);
    QVERIFY(w->CHKCLEARLOGIN->isChecked());
    // Save stores the allowance under Work's name only.
    click(w->SaveBtn);
    QVERIFY(allowed(QStringLiteral("Work")));
    QVERIFY(!allowed(QStringLiteral("Home")));
    QCOMPARE(storedAccounts(file()).count, 2);

    // Each account shows its own; ticking one and moving on posts it like any change.
    click(w->PriorBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Home"));
    QVERIFY(!w->CHKCLEARLOGIN->isChecked());
    tick(w->CHKCLEARLOGIN);
    // Moving on posts Home with the box ticked, and the allowance is stored at that moment,
    // without Save.
    click(w->NextBtn);
    QVERIFY(w->CHKCLEARLOGIN->isChecked());
    QVERIFY(allowed(QStringLiteral("Home")));
    click(w->PriorBtn);
    tick(w->CHKCLEARLOGIN);
    // Unticking and saving removes Home's allowance again.
    click(w->SaveBtn);
    QVERIFY(!allowed(QStringLiteral("Home")));
    // Back to Work, the record the rename below applies to.
    click(w->NextBtn);

    // A new name takes the allowance along.
    click(w->EditBtn);
    type(w->AccountName, QStringLiteral("Office"));
    click(w->SaveBtn);
    // Saving under a new name moves the allowance from the old name to the new one.
    QVERIFY(allowed(QStringLiteral("Office")));
    QVERIFY(!allowed(QStringLiteral("Work")));

    // OK puts what the box shows into use.
    click(w->OKBtn);
    QVERIFY2(!w->isVisible(), "OK refused the account");
    // OK puts the renamed account into use together with the allowance its box shows.
    QVERIFY(session->account().allowClearLogin);
    QCOMPARE(session->account().name, QStringLiteral("Office"));

    // Deleted, the account leaves no allowance for a later one of its name.
    reopenWindow();
    // The test does not fix which account the reopened window shows first, so it steps once to
    // Office if needed.
    if (w->AccountName->text() != QLatin1String("Office"))
        click(w->NextBtn);
    QCOMPARE(w->AccountName->text(), QStringLiteral("Office"));
    QVERIFY(w->CHKCLEARLOGIN->isChecked());
    // Delete removes the allowance at once, so a later account called Office starts without one.
    click(w->DeleteBtn);
    QVERIFY(!allowed(QStringLiteral("Office")));
    QVERIFY(scripted->errors.isEmpty());
}

void TestEMailSetup::overlongValuesAreRefusedNamingTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("named");
    // The refused lengths are 21 for the account name and the passwords, and 51 for the POP server
    // and user; 50 still fits for the POP server.
    QTest::newRow("account name 21") << "AccountName" << 21 << "AccountName";
    QTest::newRow("POP server 51") << "POPServer" << 51 << "POPServer";
    QTest::newRow("POP user 51") << "POPAccount" << 51 << "POPAccount";
    QTest::newRow("POP password 21") << "POPPassword" << 21 << "POPPassword";
    QTest::newRow("SMTP password 21") << "SMTPPassword" << 21 << "SMTPPassword";
    QTest::newRow("POP server 50 fits") << "POPServer" << 50 << "";
}

void TestEMailSetup::overlongValuesAreRefusedNamingTheField()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, named);
    openWindow();
    fillAccount("Work", "ann@example.com", "pop.work.example", "pw");
    auto *edit = w->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    showPage(w->TabItem2->isAncestorOf(edit) ? 1 : 0);
    // The value is exactly length characters long; for length 21 it is "k7" followed by 19 "x".
    const QString value = QStringLiteral("k7") + QString(length - 2, QLatin1Char('x'));
    type(edit, value);
    click(w->SaveBtn);
    if (named.isEmpty()) {
        QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join('\n')));
        // A value that fits is stored whole.
        QCOMPARE(storedField(file(), "Work", field).toString(), value);
        return;
    }
    QCOMPARE(scripted->errors.size(), 1);
    // Exactly one error, and it names the field that is too long.
    QVERIFY2(scripted->errors.at(0).contains(named), qPrintable(scripted->errors.at(0)));
    if (field.endsWith(QLatin1String("Password"))) {
        // For passwords, the error shows neither the first 8 characters of the typed value nor
        // those of its scrambled form.
        QVERIFY(!scripted->errors.at(0).contains(value.left(8)));
        QVERIFY(!scripted->errors.at(0).contains(session->ConvertPassword(value).left(8)));
    }
    // Nothing was cut and stored: the record is still being entered, the file not written.
    QCOMPARE(w->ClientDataSet10.state(), Table::State::Insert);
    QCOMPARE(edit->text(), value);
    QVERIFY(!QFile::exists(file()));
}

void TestEMailSetup::emailButtonAndPasswordExit()
{
    openWindow();
    click(w->EMailBtn); // blank address: nothing copied
    QCOMPARE(w->POPAccount->text(), QString());
    type(w->Email, "  "); // brings the user names in use (none)
    type(w->POPAccount, "kept");
    // The blank address copies nothing, so the typed user name stays.
    click(w->EMailBtn);
    QCOMPARE(w->POPAccount->text(), QStringLiteral("kept"));
    type(w->Email, "c@example.org");
    // A real address is copied into both user names.
    click(w->EMailBtn);
    QCOMPARE(w->POPAccount->text(), QStringLiteral("c@example.org"));
    QCOMPARE(w->SMTPAccount->text(), QStringLiteral("c@example.org"));

    type(w->POPPassword, "first");
    // Leaving the POP password field copies it to the SMTP password, but only while the SMTP
    // password is empty.
    QTest::mouseClick(w->POPServer, Qt::LeftButton);
    QCOMPARE(w->SMTPPassword->text(), QStringLiteral("first"));
    type(w->POPPassword, "second"); // SMTP password already set: kept
    QTest::mouseClick(w->POPServer, Qt::LeftButton);
    QCOMPARE(w->SMTPPassword->text(), QStringLiteral("first"));
}

void TestEMailSetup::accountSettingsMessage()
{
    QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"), file());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    openWindow();
    click(w->PriorBtn); // Home: no SMTP password
    QSignalSpy ready(w.get(), &TEMailSet1::accountSettingsReady);
    click(w->SendBtn);
    QCOMPARE(ready.size(), 1);
    // The order is a fixed first line, name, POP server, port, user, scrambled POP password,
    // address, SMTP server, port, login kind text, SMTP user and SMTP password (empty for Home).
    const QList<QByteArray> lines = ready.at(0).at(0).toByteArray().split('\n');
    const QList<QByteArray> expected{
        "|##|\r",
        "Home\r",
        "pop3.example.net\r",
        "110\r",
        "bob\r",
        session->ConvertPassword(QStringLiteral("abcXYZ012")).toLatin1() + "\r",
        "bob@example.net\r",
        "smtp3.example.net\r",
        "25\r",
        "None\r",
        "bob-smtp\r",
        "\r",
        ""};
    QCOMPARE(lines, expected);
    // Memo1 also receives the lines but stays hidden.
    QCOMPARE(w->Memo1->toPlainText().split('\n').size(), 12);
    QVERIFY(w->Memo1->isHidden());
}

// Registers itself as the program's URL opener for its lifetime and records every URL it is asked
// to open. It reports failure, so the test can check that the window raises no error when opening
// fails.
class RecordingOpener : public UrlOpener
{
public:
    RecordingOpener() { setAppUrlOpener(this); }
    ~RecordingOpener() override { setAppUrlOpener(nullptr); }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return false; // a failure is ignored
    }
    QList<QUrl> opened;
};

void TestEMailSetup::goOpensOnlyAConfiguredPage()
{
    RecordingOpener opener;
    openWindow();
    // With no settings file there is no server list page, so the label is empty and Go opens
    // nothing.
    QCOMPARE(w->Label12->text(), QString());
    click(w->GoBtn);
    QVERIFY(opener.opened.isEmpty());
    w->close();
    // The window is discarded so that the next one, built after Settings.ini exists, reads the
    // page from it.
    w.reset();

    QFile settings(root->file(QStringLiteral("Settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Mail]\nServerListPage=https://servers.invalid/list\n");
    settings.close();
    openWindow();
    // The ServerListPage key in the [Mail] group fills both labels, and Go asks the opener for
    // that URL exactly once.
    QCOMPARE(w->Label12->text(), QStringLiteral("https://servers.invalid/list"));
    QCOMPARE(w->Label13->text(), QStringLiteral("https://servers.invalid/list"));
    click(w->GoBtn);
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://servers.invalid/list"))});
    QVERIFY(scripted->errors.isEmpty());
}

QTEST_MAIN(TestEMailSetup)
#include "tst_emailsetup.moc"
