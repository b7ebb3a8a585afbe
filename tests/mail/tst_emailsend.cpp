// SPDX-License-Identifier: GPL-3.0-or-later
// Sending from the EMail tab of the running program to real SMTP servers on loopback (aiosmtpd,
// one offering STARTTLS, one plain), driven by clicks: New twice, the captions after each kind of
// message is sent, a login to a server without TLS only after a Yes, the zip box with a missing
// folder and with a real one, a forward, a slide show mail that waits while another show's package
// is built, and a server that stalls or refuses the message for its size, or is left by a quit.
#include "AppFixture.h"
#include "MailProxy.h"
#include "PictureFiles.h"
#include "Pop3TestServer.h"
#include "ScriptedDialogs.h"
#include "SmtpTestServer.h"
#include "TestRoot.h"

#include "mail/MailSession.h"
#include "platform/mailwire/MimeParser.h"
#include "platform/zip/Zip.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

namespace {

// Upper bound in milliseconds for each wait on the program or the servers: 60000 ms gives a busy
// machine a full minute before a wait counts as failed, while a wait whose condition already holds
// returns at once.
constexpr int Generous = 60000;

} // namespace

// QtTest runs init before and cleanup after each test function and each data row, so every case
// gets a fresh root folder, scripted dialogs, clock, SMTP test server and running program.
class TestEMailSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the fixtures anew for each row; start() only checks sink->isRunning() later, so the
    // SMTP server is expected to be listening once it is constructed.
    void init();
    // Tears down in the reverse order of init: the program goes first, so it is no longer
    // connected to the SMTP server or using the root's files when those are destroyed.
    void cleanup();

    void newTwiceStartsThenSends();
    void captionsAfterEachKindIsSent_data();
    void captionsAfterEachKindIsSent();
    void aLoginWithoutTlsWaitsForAYes_data();
    void aLoginWithoutTlsWaitsForAYes();
    void missingZipFolderSendsWithoutAttachments();
    void zipBoxSendsOneZipOfTheListedFiles();
    void forwardCarriesTheShownMessagesAttachments();
    void aPendingSlideShowMailKeepsItsPackage_data();
    void aPendingSlideShowMailKeepsItsPackage();
    void aStalledOrRefusedSendEndsInOneMessageAndKeepsTheMessage_data();
    void aStalledOrRefusedSendEndsInOneMessageAndKeepsTheMessage();
    void quittingDuringAStalledSendDoesNotWait();

private:
    // The program with an account that sends through the named test server, or through what
    // listens on viaPort in front of it.
    TCorvanoPro1 *start(const QString &smtp = QStringLiteral("plain"), int viaPort = 0)
    {
        // With no SMTP server there is nothing to send to; returning null makes each caller's
        // QVERIFY(main) fail the case, with the server's reason already in the log.
        if (!sink->isRunning()) {
            qWarning("%s", qPrintable(sink->errorString()));
            return nullptr;
        }
        // The CA file is written and synced to Settings.ini before app->start(), so the file holds
        // it when the program starts.
        QSettings settings(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Mail/CaFile"), sink->caFile());
        settings.sync();
        TCorvanoPro1 *main = app->start();
        MailAccount account;
        account.popServer = QStringLiteral("127.0.0.1");
        account.popPort = 1;
        account.popUser = QStringLiteral("reader@example.com");
        account.smtpServer = QStringLiteral("127.0.0.1");
        // A nonzero viaPort points the account at a proxy in front of the server; otherwise
        // sink->port(smtp) picks the listener by the names this file uses, "starttls" or "plain".
        account.smtpPort = viaPort ? viaPort : sink->port(smtp);
        // The address given here is the envelope sender; newTwiceStartsThenSends checks that
        // mailFrom equals it.
        main->mailSession().useAccount(account, QStringLiteral("writer@example.com"));
        QTabBar *bar = main->TabControl1->tabBar();
        // Selects the tab at index 3 by clicking the centre of its rectangle, so the tab bar's own
        // click handling runs as it would for a person.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        return main;
    }
    static void type(QWidget *field, const QString &text)
    {
        // The click gives the field focus before the keys are sent one by one; for Memo1 the
        // viewport is passed, since that widget receives the mouse clicks.
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, text);
    }
    // Presses Send and waits until the send has ended.
    bool send(TCorvanoPro1 *main, int expectedMessages)
    {
        // Each caller is already in compose mode, so this press sends the message.
        QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
        // Succeeds only when the server holds exactly expectedMessages messages, Send is enabled
        // again and no error dialog was shown; if the wait times out, the errors are not looked at
        // and false is returned. Example: send(main, 1) after one earlier message never sees a
        // count of 1 and fails after 60 s.
        return QTest::qWaitFor(
                   [&] {
                       return sink->received().size() == expectedMessages &&
                              main->EMSendBtn->isEnabled();
                   },
                   Generous) &&
               scripted->errors.isEmpty();
    }
    // Adds a file to the attachment list as a person does: Add, then the file in the dialog.
    void attach(TCorvanoPro1 *main, const QString &path)
    {
        // The path is queued before the click because the file dialog opened by AttachBtn takes
        // its answer from this queue; each answer is a list, here holding one file.
        scripted->openAnswers.enqueue(QStringList{path});
        QTest::mouseClick(main->AttachBtn, Qt::LeftButton);
    }
    void setTimeout(int seconds)
    {
        // The QSettings object writes the value when it is destroyed at the end of this call; both
        // callers call setTimeout before start(), so the file holds it before the program starts.
        QSettings settings(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Mail/TimeoutSeconds"), seconds);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        // WriteOnly truncates, so an existing file of that name is replaced; the full path under
        // the root is returned for attach() or ZipReader.
        QFile out(root->file(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return out.fileName();
    }

    // Held by unique_ptr so that init and cleanup fix the order of construction and destruction.
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ScriptedRandom> random;
    // SMTP test server with a "starttls" and a "plain" listener; received() lists the accepted
    // messages with envelope sender, recipients, raw data and tls and authenticated flags.
    std::unique_ptr<SmtpTestServer> sink;
    std::unique_ptr<RunningApp> app;
};

void TestEMailSend::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    random = std::make_unique<ScriptedRandom>();
    sink = std::make_unique<SmtpTestServer>();
    app = std::make_unique<RunningApp>();
}

void TestEMailSend::cleanup()
{
    app.reset();
    sink.reset();
    random.reset();
    clock.reset();
    scripted.reset();
    root.reset();
}

void TestEMailSend::newTwiceStartsThenSends()
{
    TCorvanoPro1 *main = start(QStringLiteral("starttls"));
    QVERIFY(main);
    // The first press does not send: it opens a new message (mode N), and the message goes out on
    // the second press inside send().
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    type(main->Edit17, QStringLiteral("bo@example.com; Cy <cy@example.org>"));
    type(main->Edit18, QStringLiteral("di@example.net"));
    type(main->Edit19, QStringLiteral("Plans"));
    type(main->Memo1->viewport(), QStringLiteral("See you at ten."));
    QVERIFY(send(main, 1));
    // After a new message is sent, the mode is S and Send reads "Send" again, unlike the reply and
    // forward rows, which end in mode R.
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("S"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - New Message Sent - "));
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("Send"));
    QVERIFY(!main->AniIndicator1->isVisible());
    // The server offered STARTTLS: nothing to warn about.
    QVERIFY(!main->Label7->text().contains(QStringLiteral("unencrypted")));

    const ReceivedMail mail = sink->received().first();
    // The starttls listener was chosen, so the connection was upgraded before the message was
    // sent.
    QVERIFY(mail.tls);
    QCOMPARE(mail.mailFrom, QStringLiteral("writer@example.com"));
    // The envelope holds bare addresses in typed order: the two To entries are split at the
    // semicolon, Cy's display name is dropped, and Edit18's address comes last.
    QCOMPARE(mail.rcptTos, (QStringList{"bo@example.com", "cy@example.org", "di@example.net"}));
    const QByteArray raw = mail.data;
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.subject, QStringLiteral("Plans"));
    QVERIFY(parsed.message.from.contains(QStringLiteral("writer@example.com")));
    QVERIFY(parsed.message.attachments.isEmpty());
    // The typed text may be in bodyText or in separate text parts, depending on how the message is
    // built, so both are joined before searching.
    QVERIFY((parsed.message.bodyText + parsed.message.textParts.join(QString()))
                .contains(QStringLiteral("See you at ten.")));

    // The third press goes back to receive mode.
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    // The third press goes from S back to R without sending, as the unchanged count of 1 below
    // confirms.
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("R"));
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("New"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Receive Mode - "));
    QCOMPARE(sink->received().size(), 1);
}

void TestEMailSend::captionsAfterEachKindIsSent_data()
{
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QString>("caption");
    QTest::newRow("reply") << true << " - Reply Message Sent - ";
    QTest::newRow("forward") << false << " - Forward Message Sent - ";
}

void TestEMailSend::captionsAfterEachKindIsSent()
{
    QFETCH(bool, reply);
    TCorvanoPro1 *main = start();
    QVERIFY(main);
    // Reply or forward is pressed straight after start, with no message shown; Edit17 is then
    // cleared because pressing either button may have put text in it.
    QTest::mouseClick(reply ? main->EMReply : main->EMForwardBtn, Qt::LeftButton);
    main->Edit17->clear();
    type(main->Edit17, QStringLiteral("bo@example.com"));
    QVERIFY(send(main, 1));
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("R"));
    // Compared with the "caption" column of the current row.
    QTEST(main->Label21->text(), "caption");
    // This server offers no TLS: the status line says the message went unencrypted.
    QVERIFY2(main->Label7->text().contains(QStringLiteral("unencrypted")),
             qPrintable(main->Label7->text()));
    QVERIFY(!sink->received().first().tls);
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("Send"));
    // The next press starts a new message.
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    // The reply or forward flag is expected to be empty again, and the caption shows a new message
    // rather than a reply or forward.
    QCOMPARE(main->REPLYFORWRD_FLG, QString());
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(sink->received().size(), 1);
}

// The plain server offers no STARTTLS: the login goes out only when the account allows a clear
// one and the person says Yes; otherwise nothing is sent and the message waits, as typed, for
// another press of Send. A login without a stored password is not even tried.
void TestEMailSend::aLoginWithoutTlsWaitsForAYes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("error");
    // The first and last rows expect no question and one error; "allowed, No" expects one question
    // and no error; only "allowed, Yes" expects the message to arrive, authenticated and
    // unencrypted.
    QTest::newRow("clear login not allowed")
        << SmtpTestServer::password() << false << QList<bool>()
        << QStringLiteral("does not allow a login without encryption");
    QTest::newRow("allowed, No") << SmtpTestServer::password() << true << QList<bool>{false}
                                 << QString();
    QTest::newRow("allowed, Yes") << SmtpTestServer::password() << true << QList<bool>{true}
                                  << QString();
    QTest::newRow("no password stored")
        << QString() << true << QList<bool>()
        << QStringLiteral("The message was not sent: No SMTP password is set for the user "
                          "\"sender@example.com\" on 127.0.0.1");
}

void TestEMailSend::aLoginWithoutTlsWaitsForAYes()
{
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, error);
    TCorvanoPro1 *main = start();
    QVERIFY(main);
    MailAccount account = main->mailSession().account();
    account.loginKind = 1;
    account.smtpUser = SmtpTestServer::user();
    account.smtpPassword = password;
    account.allowClearLogin = allowed;
    main->mailSession().useAccount(account, QStringLiteral("writer@example.com"));
    // Answers are queued before Send so the scripted Yes/No question takes them in order; an empty
    // list means no question may be asked, which the count check below enforces.
    for (const bool answer : std::as_const(answers))
        scripted->askAnswers.enqueue(answer);
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    type(main->Edit17, QStringLiteral("bo@example.com"));
    type(main->Edit19, QStringLiteral("Plans"));
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    // True only in the "allowed, Yes" row.
    const bool sent = answers == QList<bool>{true};
    // In the rows that do not send, only a re-enabled Send is awaited; in the sending row the wait
    // also needs a received message or an error, so it does not end before the send has finished.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return main->EMSendBtn->isEnabled() &&
                   (!sent || !sink->received().isEmpty() || !scripted->errors.isEmpty());
        },
        Generous));
    QCOMPARE(scripted->questions.size(), answers.size());
    if (!answers.isEmpty())
        QVERIFY2(scripted->questions.first().contains(QStringLiteral("127.0.0.1")),
                 qPrintable(scripted->questions.first()));
    // The password must not appear on the status line in any row.
    QVERIFY(!main->Label7->text().contains(SmtpTestServer::password()));
    if (!sent) {
        // Gives a late message 200 ms to arrive, so the empty check below is not passed just
        // because it ran too early.
        QTest::qWait(200);
        QVERIFY(sink->received().isEmpty());
        QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
        QCOMPARE(main->Edit19->text(), QStringLiteral("Plans"));
        if (error.isEmpty()) {
            QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
            QCOMPARE(main->Label7->text(), QStringLiteral("No login was sent to 127.0.0.1: it "
                                                          "offers no encrypted connection."));
        } else {
            QCOMPARE(scripted->errors.size(), 1);
            QVERIFY2(scripted->errors.first().contains(error),
                     qPrintable(scripted->errors.first()));
        }
        return;
    }
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
    QCOMPARE(sink->received().size(), 1);
    QVERIFY(sink->received().first().authenticated);
    QVERIFY(!sink->received().first().tls);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("S"));
    QVERIFY2(main->Label7->text().contains(QStringLiteral("unencrypted")),
             qPrintable(main->Label7->text()));
}

void TestEMailSend::missingZipFolderSendsWithoutAttachments()
{
    TCorvanoPro1 *main = start();
    QVERIFY(main);
    // The clock writes the same label every second; the message must not be gone before it is
    // read, however long the send takes on a busy machine.
    main->Timer1.stop();
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    type(main->Edit17, QStringLiteral("bo@example.com"));
    // One real file is attached and the zip path lies in a folder that does not exist; the message
    // is expected to go out with no attachments at all, not even a.txt on its own.
    attach(main, file(QStringLiteral("a.txt"), "one"));
    type(main->Edit20, root->file(QStringLiteral("missing/photos.zip")));
    QTest::mouseClick(main->CHKZIP, Qt::LeftButton);
    QVERIFY(send(main, 1));
    QCOMPARE(main->Label1->text(),
             QStringLiteral("Could Not Create Zip File - Invalid Folder Location - Double Click "
                            "to Locate"));
    const QByteArray raw = sink->received().first().data;
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QVERIFY(parsed.message.attachments.isEmpty());
    QCOMPARE(main->Label21->text(), QStringLiteral(" - New Message Sent - "));
}

void TestEMailSend::zipBoxSendsOneZipOfTheListedFiles()
{
    TCorvanoPro1 *main = start();
    QVERIFY(main);
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    type(main->Edit17, QStringLiteral("bo@example.com"));
    // a.txt sits in a subfolder, yet the zip is expected to list it by bare name beside b.txt and
    // c.txt, in the order they were attached.
    QDir().mkpath(root->file(QStringLiteral("one")));
    attach(main, file(QStringLiteral("one/a.txt"), "first"));
    attach(main, file(QStringLiteral("b.txt"), "second"));
    attach(main, file(QStringLiteral("c.txt"), "third"));
    QCOMPARE(main->ListBox5->count(), 3);
    type(main->Edit20, root->file(QStringLiteral("photos.zip")));
    QTest::mouseClick(main->CHKZIP, Qt::LeftButton);
    QVERIFY(send(main, 1));
    const QByteArray raw = sink->received().first().data;
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.attachments.size(), 1);
    // The single attachment takes its name from the zip path typed into Edit20.
    QCOMPARE(parsed.message.attachments.first().fileName, QStringLiteral("photos.zip"));
    // ZipReader opens a file, so the attachment's bytes are written to copy.zip first.
    const QString copy = file(QStringLiteral("copy.zip"), parsed.message.attachments.first().data);
    const ZipReader zip(copy);
    QStringList names;
    for (qint64 i = 0; i < zip.count(); ++i)
        names.append(zip.entry(i).name);
    QCOMPARE(names, (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// The forward carries the parts of the message shown; the list's entries for them are not
// attached a second time.
void TestEMailSend::forwardCarriesTheShownMessagesAttachments()
{
    Pop3TestServer pop;
    // The server holds one multipart message: a text part and a notes.txt attachment.
    QVERIFY2(pop.start({"From: Ann <ann@example.com>\nTo: alice@example.com\nSubject: Photos\n"
                        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n"
                        "--x\nContent-Type: text/plain\n\nHave a look.\n"
                        "--x\nContent-Type: application/octet-stream; name=notes.txt\n"
                        "Content-Disposition: attachment; filename=notes.txt\n\nthe notes\n"
                        "--x--\n"}),
             qPrintable(pop.error()));
    TCorvanoPro1 *main = start();
    // The POP3 server's test CA; the plain SMTP server needs none.
    QSettings settings(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Mail/CaFile"), pop.caFile());
    settings.sync();
    QVERIFY(main);
    MailAccount account = main->mailSession().account();
    account.popServer = QStringLiteral("localhost");
    account.popPort = pop.plainPort();
    account.popUser = Pop3TestServer::user();
    account.popPassword = Pop3TestServer::password();
    main->mailSession().useAccount(account, QStringLiteral("writer@example.com"));
    QTest::mouseClick(main->EMReceive, Qt::LeftButton);
    // A tile for the one message appears first; EMReceive being enabled again shows that the
    // receive has finished.
    QTRY_COMPARE_WITH_TIMEOUT(main->TileList3->count(), 1, Generous);
    QTRY_VERIFY_WITH_TIMEOUT(main->EMReceive->isEnabled(), Generous);
    // Clicking the tile shows the message, which puts its one attachment into ListBox5.
    QTest::mouseClick(main->TileList3, Qt::LeftButton, {}, main->TileList3->tileRect(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 1, Generous);

    QTest::mouseClick(main->EMForwardBtn, Qt::LeftButton);
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Forward Message - "));
    // Before the edit, Edit16 holds the POP user of the account that received the message.
    QCOMPARE(main->Edit16->text(), Pop3TestServer::user());
    main->Edit16->setText(QStringLiteral("alice@example.com"));
    main->Edit17->clear();
    type(main->Edit17, QStringLiteral("bo@example.com"));
    QVERIFY(send(main, 1));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Forward Message Sent - "));
    const QByteArray raw = sink->received().first().data;
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.subject, QStringLiteral("Photos"));
    // Exactly one attachment: the forwarded part, with no second copy from the ListBox5 entry.
    QCOMPARE(parsed.message.attachments.size(), 1);
    QCOMPARE(parsed.message.attachments.first().fileName, QStringLiteral("notes.txt"));
    // Trimmed because the newline before the closing boundary may remain in the part's data.
    QCOMPARE(parsed.message.attachments.first().data.trimmed(), QByteArray("the notes"));
}

void TestEMailSend::aPendingSlideShowMailKeepsItsPackage_data()
{
    QTest::addColumn<bool>("mailAnother"); // else Send's build of another show, then Send
    QTest::newRow("another show's package built, then Send") << false;
    QTest::newRow("another show mailed, which sends the pending one") << true;
}

// A slide show mail waits while the root folder's package is built anew for another show; the
// message that goes out carries the package of its own show, under the package's name.
void TestEMailSend::aPendingSlideShowMailKeepsItsPackage()
{
    QFETCH(bool, mailAnother);
    TCorvanoPro1 *main = start();
    QVERIFY(main);
    QDir().mkpath(root->file(QStringLiteral("media")));
    // Two shows, each with one small generated JPEG, are written into ClientDataSet1 so that each
    // can be packaged and mailed.
    for (const QString &show : {QStringLiteral("Summer"), QStringLiteral("Winter")}) {
        const QString photo = root->file("media/" + show + ".jpg");
        PictureFiles::write(photo, PictureFiles::encode(PictureFiles::grainy({40, 30}), "JPG"));
        SlideShowStore::writePhoto(main->ClientDataSet1, show, photo, {}, true,
                                   QDateTime::currentDateTime());
    }
    // Reloads the show names so CMBSHRSLS lists both shows for findText.
    main->RefreshSlideShowNames();
    // Switches to TabItem3, selects the show, queues a Yes for the question ShrEMailBtn asks, then
    // clicks the button.
    const auto mailShow = [&](const QString &show) {
        main->TabControl1->setCurrentWidget(main->TabItem3);
        main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(show));
        scripted->askAnswers.enqueue(true);
        QTest::mouseClick(main->ShrEMailBtn, Qt::LeftButton);
    };
    mailShow(QStringLiteral("Summer"));
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    const QString package = root->file(QStringLiteral("Transfer2.Zip"));
    // After Summer is mailed, the package file holds Summer's package; its bytes are kept to
    // compare with what is sent.
    const QByteArray summer = fileContents(package);
    QVERIFY(!summer.isEmpty());
    type(main->Edit17, QStringLiteral("bo@example.com"));

    // Either mailing Winter sends the pending Summer message, so only its arrival is awaited, or
    // Winter's package is built directly, overwriting the file, before Send is pressed.
    if (mailAnother) {
        mailShow(QStringLiteral("Winter"));
        QVERIFY(QTest::qWaitFor(
            [&] { return sink->received().size() == 1 && main->EMSendBtn->isEnabled(); },
            Generous));
    } else {
        const TransferPackage::BuildResult built = TransferPackage::buildPackage(
            main->ClientDataSet1, main->ClientDataSet2, main->ROOTPATH, QStringLiteral("Winter"),
            QString(), clock->now());
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        QVERIFY(send(main, 1));
    }
    QCOMPARE(scripted->errors, QStringList());
    // The file on disk has changed, yet the attachment below must still equal the Summer bytes
    // under the name Transfer2.Zip.
    QVERIFY(fileContents(package) != summer);
    const MimeParseResult parsed = parseMailMessage(sink->received().first().data);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.subject, QStringLiteral("Send Slide Show - Summer"));
    QCOMPARE(parsed.message.attachments.size(), 1);
    QCOMPARE(parsed.message.attachments.first().fileName, QStringLiteral("Transfer2.Zip"));
    QCOMPARE(parsed.message.attachments.first().data, summer);
    const ZipReader zip(file(QStringLiteral("sent.zip"), parsed.message.attachments.first().data));
    QStringList names;
    for (qint64 i = 0; i < zip.count(); ++i)
        names.append(zip.entry(i).name);
    // Expected entries: two data files and only Summer's photo.
    QCOMPARE(names, (QStringList{"Transfer2.cds", "Transfer3.cds", "Summer.jpg"}));
}

// What a person meets with a real provider: a connection that stops mid-message, a message over
// the provider's limit. One error says why; the message stays as typed, ready to send again.
void TestEMailSend::aStalledOrRefusedSendEndsInOneMessageAndKeepsTheMessage_data()
{
    QTest::addColumn<bool>("stall");
    QTest::addColumn<int>("attachmentBytes");
    QTest::addColumn<QString>("expected");

    // In this row the proxy stalls the upload of a 300000-byte attachment inside DATA, and the
    // 2-second timeout set below must end the send.
    QTest::newRow("the server stops reading inside DATA")
        << true << 300000 << QStringLiteral("the server did not answer within 2 seconds");
    // Base64 makes 8 MiB into more than the server's 10 MiB.
    QTest::newRow("larger than the server takes")
        << false << 8 * 1024 * 1024 << QStringLiteral("larger than the server takes");
}

void TestEMailSend::aStalledOrRefusedSendEndsInOneMessageAndKeepsTheMessage()
{
    QFETCH(bool, stall);
    QFETCH(int, attachmentBytes);
    QFETCH(QString, expected);

    setTimeout(2);
    // A proxy in front of the plain listener passes the traffic on unchanged unless a fault is
    // armed.
    MailProxy proxy(quint16(sink->port(QStringLiteral("plain"))), MailProxy::Attack::None);
    // The fault is armed only in the stall row; in the other row the proxy passes everything and
    // the server itself refuses the message for its size.
    if (stall)
        proxy.misbehave({MailProxy::Fault::Stall, MailProxy::Side::Client, 100000, "DATA"});
    TCorvanoPro1 *main = start(QStringLiteral("plain"), proxy.port());
    QVERIFY(main);
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    type(main->Edit17, QStringLiteral("bo@example.com"));
    type(main->Edit19, QStringLiteral("Holiday"));
    type(main->Memo1->viewport(), QStringLiteral("The big one."));
    attach(main, file(QStringLiteral("holiday.jpg"), PictureFiles::noise(attachmentBytes)));
    QCOMPARE(main->ListBox5->count(), 1);
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    // Waits until Send is enabled again and an error dialog has been shown.
    QVERIFY(QTest::qWaitFor(
        [&] { return main->EMSendBtn->isEnabled() && !scripted->errors.isEmpty(); }, Generous));

    // Equal to stall, so the size row shows the refusal came from the server, not from the proxy.
    QCOMPARE(proxy.misbehaved(), stall);
    QCOMPARE(scripted->errors.size(), 1);
    const QString error = scripted->errors.first();
    // The account points at the proxy, so the error names the proxy's port, not the server's.
    QVERIFY2(error.startsWith(QStringLiteral("The message was not sent: Sending mail through "
                                             "127.0.0.1:%1 failed: ")
                                  .arg(proxy.port())),
             qPrintable(error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY(sink->received().isEmpty());
    // Mode N, the typed fields, the attachment list and the hidden indicator show the message kept
    // as typed, ready to be sent again.
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->Edit17->text(), QStringLiteral("bo@example.com"));
    QCOMPARE(main->Edit19->text(), QStringLiteral("Holiday"));
    QCOMPARE(main->Memo1->toPlainText(), QStringLiteral("The big one."));
    QCOMPARE(main->ListBox5->count(), 1);
    QVERIFY(!main->AniIndicator1->isVisible());
}

// The server has stopped reading and would keep the connection for an hour: closing the window
// ends the send instead of waiting for it.
void TestEMailSend::quittingDuringAStalledSendDoesNotWait()
{
    // A timeout of an hour means only the quit can end this send within the test.
    setTimeout(3600);
    MailProxy proxy(quint16(sink->port(QStringLiteral("plain"))), MailProxy::Attack::None);
    proxy.misbehave({MailProxy::Fault::Stall, MailProxy::Side::Client, 0, "DATA"});
    TCorvanoPro1 *main = start(QStringLiteral("plain"), proxy.port());
    QVERIFY(main);
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    type(main->Edit17, QStringLiteral("bo@example.com"));
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    // Once the proxy has stalled the DATA, the send is under way, and Send stays disabled.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.misbehaved(), Generous);
    QVERIFY(!main->EMSendBtn->isEnabled());

    QElapsedTimer quitting;
    quitting.start();
    // Stopping the program must take less than 30 s despite the hour-long timeout.
    app->stop();
    QVERIFY2(quitting.elapsed() < 30000, qPrintable(QString::number(quitting.elapsed())));
    // The proxy reaching zero open connections shows that the program's connection was closed when
    // it quit.
    QTRY_COMPARE(proxy.openConnections(), 0);
    QVERIFY(sink->received().isEmpty());
    // Quitting during a send must not show an error dialog.
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
}

CORVANO_TEST_MAIN(TestEMailSend)
#include "tst_emailsend.moc"
