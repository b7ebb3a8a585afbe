// SPDX-License-Identifier: GPL-3.0-or-later
// The EMail tab's accounts in the running program: the account box filled at start-up and after
// a backup, choosing an account, the From field, and the setup window opened beside the main
// window.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "help/HelpWin.h"
#include "mail/EMailSetup.h"
#include "mail/MailSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Runs the whole program through RunningApp with scripted dialogs, a fixed clock and scripted
// random values, and checks the EMail tab's accounts from the main window's side.
class TestEMailTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartHasNoAccount();
    void startUpSelectsTheFirstAccountByName();
    void choosingAnAccountPutsItIntoUse();
    void setupOpensBesideTheUsableMainWindow();
    void setupChangesReachTheBoxAfterABackup();
    void setupHelpShowsTheEMailTopic();

private:
    // Puts the fixture with Work and Home into the root as the program's account file, with
    // owner-only permissions.
    void copyFixture()
    {
        QVERIFY(QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"),
                            root->file(QStringLiteral("EMailCfg.cds"))));
        QFile::setPermissions(root->file(QStringLiteral("EMailCfg.cds")),
                              QFile::ReadOwner | QFile::WriteOwner);
    }
    // Clicks the fourth tab and checks it is the EMail page.
    void showEMailTab(TCorvanoPro1 *main)
    {
        QTabBar *bar = main->TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem4);
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ScriptedRandom> random;
    std::unique_ptr<RunningApp> app;
};

void TestEMailTab::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    random = std::make_unique<ScriptedRandom>();
    app = std::make_unique<RunningApp>();
}

void TestEMailTab::cleanup()
{
    // The program stops first, while the clock, random values and dialog script it may use at
    // shutdown still exist.
    app.reset();
    random.reset();
    clock.reset();
    scripted.reset();
    root.reset();
}

void TestEMailTab::firstStartHasNoAccount()
{
    TCorvanoPro1 *main = app->start();
    // With no account file, the box is empty and no account is in use: empty server, port 0 and no
    // From address.
    QCOMPARE(main->CMBACCOUNTS->count(), 0);
    QCOMPARE(main->mailSession().account().popServer, QString());
    QCOMPARE(main->mailSession().account().popPort, 0);
    QCOMPARE(main->Edit16->text(), QString());
    app->stop();
    // Stopping writes an account file even though no account was ever added.
    QVERIFY(QFile::exists(root->file(QStringLiteral("EMailCfg.cds"))));
}

void TestEMailTab::startUpSelectsTheFirstAccountByName()
{
    copyFixture();
    TCorvanoPro1 *main = app->start();
    // The box lists the accounts by name, so Home comes before Work even though Work is shown
    // first in the setup window, and Home is selected and put into use.
    QCOMPARE(main->CMBACCOUNTS->count(), 2);
    QCOMPARE(main->CMBACCOUNTS->itemText(0), QStringLiteral("Home"));
    QCOMPARE(main->CMBACCOUNTS->itemText(1), QStringLiteral("Work"));
    QCOMPARE(main->CMBACCOUNTS->currentIndex(), 0);
    const MailAccount &a = main->mailSession().account();
    QCOMPARE(a.popServer, QStringLiteral("pop3.example.net"));
    QCOMPARE(a.popPassword, QStringLiteral("abcXYZ012"));
    QCOMPARE(a.loginKind, 0);
    // The chosen account's address becomes both the From value and the text in Edit16.
    QCOMPARE(main->FROM_EMAIL, QStringLiteral("bob@example.net"));
    QCOMPARE(main->Edit16->text(), QStringLiteral("bob@example.net"));
    QVERIFY(!main->SKIP_FLG);
    // Password scrambling goes through the main window's routines too.
    QCOMPARE(main->UnConvertPassword(main->ConvertPassword(QStringLiteral("x#1"))),
             QStringLiteral("x#1"));
}

void TestEMailTab::choosingAnAccountPutsItIntoUse()
{
    copyFixture();
    TCorvanoPro1 *main = app->start();
    showEMailTab(main);
    main->Memo1->setPlainText(QStringLiteral("draft"));
    QTest::mouseClick(main->CMBACCOUNTS, Qt::LeftButton);
    // Down from Home selects Work, and Return closes the popup with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(main->CMBACCOUNTS->currentText(), QStringLiteral("Work"));
    const MailAccount &a = main->mailSession().account();
    QCOMPARE(a.popServer, QStringLiteral("pop.mail.example.com"));
    QCOMPARE(a.popPort, 995);
    QCOMPARE(a.smtpPort, 465);
    QCOMPARE(a.popPassword, QStringLiteral("S3cr#t!~{x}"));
    QCOMPARE(a.smtpPassword, QStringLiteral("Zz9[]\\^_`|"));
    // Work's secure ports and its login kind 1 are put into use along with its own passwords.
    QCOMPARE(a.loginKind, 1);
    QCOMPARE(main->Edit16->text(), QStringLiteral("ann@example.com"));
    // Choosing an account clears the draft in Memo1.
    QCOMPARE(main->Memo1->toPlainText(), QString());
    // No password reaches the status line.
    QVERIFY(!main->Label7->text().contains(QStringLiteral("S3cr")));
}

void TestEMailTab::setupOpensBesideTheUsableMainWindow()
{
    copyFixture();
    TCorvanoPro1 *main = app->start();
    showEMailTab(main);
    QCOMPARE(main->EMSetup->text(), QStringLiteral("Setup"));
    QCOMPARE(main->EMSetup->toolTip(), QStringLiteral("Setup and Maintain EMail Accounts"));
    QTest::mouseClick(main->EMSetup, Qt::LeftButton);
    TEMailSet1 *setup = AppWindows::mailSetup();
    QVERIFY(setup->isVisible());
    // The setup window is not modal and no modal widget is active, so the main window stays usable
    // beside it.
    QVERIFY(!setup->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QCOMPARE(setup->AccountName->text(), QStringLiteral("Work"));
    // The setup window's OK puts its screen into use; the main window's box stays as it was.
    QTest::mouseClick(setup->OKBtn, Qt::LeftButton);
    QVERIFY(!setup->isVisible());
    QCOMPARE(main->mailSession().account().popServer, QStringLiteral("pop.mail.example.com"));
    QCOMPARE(main->Edit16->text(), QStringLiteral("ann@example.com"));
    QCOMPARE(main->FROM_EMAIL, QStringLiteral("ann@example.com"));
    // OK updates the session and the From address, but the box keeps Home selected.
    QCOMPARE(main->CMBACCOUNTS->currentText(), QStringLiteral("Home"));
}

void TestEMailTab::setupChangesReachTheBoxAfterABackup()
{
    copyFixture();
    TCorvanoPro1 *main = app->start();
    showEMailTab(main);
    QTest::mouseClick(main->EMSetup, Qt::LeftButton);
    TEMailSet1 *setup = AppWindows::mailSetup();
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QTest::mouseClick(setup->AddBtn, Qt::LeftButton);
    // keyClicks types into the fields without the clearing that the setup test's type() does; the
    // new record starts empty.
    QTest::keyClicks(setup->Email, QStringLiteral("cy@example.org"));
    QTest::mouseClick(setup->AccountName, Qt::LeftButton);
    QTest::keyClicks(setup->AccountName, QStringLiteral("Club"));
    QTest::mouseClick(setup->SaveBtn, Qt::LeftButton);
    QTest::mouseClick(setup->CancelBtn, Qt::LeftButton);
    // The main window's own copy of the table has not read the file again.
    QCOMPARE(main->CMBACCOUNTS->count(), 2);

    QDir(root->path()).mkdir(QStringLiteral("backup"));
    // The scripted save dialog answers with this path when the backup asks where to write.
    scripted->saveAnswers.enqueue(root->file(QStringLiteral("backup/Backup.d")));
    main->BackupFiles();
    // After the backup the box is loaded again: Club sorts first and its address becomes the From
    // text.
    QCOMPARE(main->CMBACCOUNTS->count(), 3);
    QCOMPARE(main->CMBACCOUNTS->itemText(0), QStringLiteral("Club"));
    QCOMPARE(main->Edit16->text(), QStringLiteral("cy@example.org"));
    // The backup includes a copy of the account file.
    QVERIFY(QFile::exists(root->file(QStringLiteral("backup/EMailCfg.cds"))));
}

void TestEMailTab::setupHelpShowsTheEMailTopic()
{
    TCorvanoPro1 *main = app->start();
    showEMailTab(main);
    QTest::mouseClick(main->EMSetup, Qt::LeftButton);
    TEMailSet1 *setup = AppWindows::mailSetup();
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QTest::mouseClick(setup->HelpBtn, Qt::LeftButton);
    THelpWin1 *help = AppWindows::helpWin();
    QVERIFY(help->isVisible());
    // The EMail topic whole, from its title to its last sentence, and nothing of its neighbours.
    const QString shown = help->Memo1->toPlainText();
    // The topic must begin with its title line and end with its last sentence, without text from
    // the neighbouring topics.
    QVERIFY2(shown.startsWith(QStringLiteral("The EMail tab\n")), qPrintable(shown));
    QVERIFY2(shown.trimmed().endsWith(QStringLiteral("slide shows when you save it.")),
             qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("CorvanoPro Album")));
    QVERIFY(!shown.contains(QStringLiteral("The Options tab\n")));
}

CORVANO_TEST_MAIN(TestEMailTab)
#include "tst_emailtab.moc"
