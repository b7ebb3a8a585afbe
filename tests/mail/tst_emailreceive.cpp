// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving on the EMail tab of the running program against a real Dovecot on loopback, driven
// by clicks and keys: the listing's tiles, the status line for a server without TLS, the bold
// option on the painted tiles, malformed mail listed and shown, a message that cannot be listed
// named on the status line, a message shown, deletion by the Delete key, Reply from a shown
// message, a received picture previewed on the View tab, a saved attachment, the slide show
// package question, and a connection cut or a session the server ends while the person reads.
#include "AppFixture.h"
#include "MailProxy.h"
#include "PictureFiles.h"
#include "Pop3TestServer.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "mail/MailSession.h"
#include "mail/PasswordScrambler.h"
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimeZone>

namespace {

constexpr int Generous = 60000;

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\n";
    return lines;
}

// Message index with a plain and an HTML version and the given attachments.
QByteArray withAttachments(int index, const QList<QPair<QByteArray, QByteArray>> &files)
{
    const QByteArray n = QByteArray::number(index);
    QByteArray message = "From: Sender " + n + " <sender" + n +
                         "@example.com>\n"
                         "To: Alice <alice@example.com>, bob@example.org\n"
                         "Cc: carol@example.net\n"
                         "Subject: Message " +
                         n + "\nDate: Sun, 13 Dec 2026 10:00:" + n.rightJustified(2, '0') +
                         " +0100\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=outer\n\n"
                         "--outer\n"
                         "Content-Type: multipart/alternative; boundary=inner\n\n"
                         "--inner\nContent-Type: text/plain; charset=utf-8\n\nPlain " +
                         n +
                         "\n"
                         "--inner\nContent-Type: text/html; charset=utf-8\n\n<p>Html " +
                         n + "</p>\n--inner--\n";
    for (const auto &[name, data] : files)
        message += "--outer\nContent-Type: application/octet-stream; name=\"" + name +
                   "\"\nContent-Transfer-Encoding: base64\n"
                   "Content-Disposition: attachment; filename=\"" +
                   name + "\"\n\n" + base64Lines(data);
    message += "--outer--\n";
    return message;
}

// The mean length of the horizontal runs of ink in area: about the width of the glyphs'
// vertical strokes, which a bold face draws thicker whatever the text and however it is cut.
double strokeWidth(const QImage &image, const QRect &area, QRgb background)
{
    qint64 inked = 0;
    qint64 runs = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool inRun = false;
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool ink = qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 100;
            inked += ink;
            runs += ink && !inRun;
            inRun = ink;
        }
    }
    return runs == 0 ? 0.0 : double(inked) / double(runs);
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(MAIL_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tile's "dd mmm yyyy hh:mm:ss" date in this machine's time, or nothing without a date.
QString tileDate(const QDateTime &sent)
{
    return sent.isValid()
               ? QLocale::c().toString(sent.toLocalTime(), QStringLiteral("dd MMM yyyy hh:mm:ss"))
               : QString();
}

QByteArray redBlueJpeg()
{
    return PictureFiles::encode(PictureFiles::twoHalves({64, 48}, Qt::red, Qt::blue), "JPG");
}

} // namespace

class TestEMailReceive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void receiveListsTheNewestInOrder();
    void aServerWithoutTlsGetsALoginOnlyAfterAYes_data();
    void aServerWithoutTlsGetsALoginOnlyAfterAYes();
    void anAccountStoredWithoutAPasswordSendsNoLogin();
    void tileCaptionsFollowTheBoldOption_data();
    void tileCaptionsFollowTheBoldOption();
    void malformedMailIsListedAndShown_data();
    void malformedMailIsListedAndShown();
    void aMessageThatCannotBeListedIsNamed_data();
    void aMessageThatCannotBeListedIsNamed();
    void theDeleteKeyMarksTheSelectedMessage();
    void aTileClickShowsTheMessage();
    void replyAnswersTheShownMessage();
    void doubleClickOnAPicturePreviewsIt();
    void doubleClickOnAZipListsItsFiles();
    void savingThePackageAsksBeforeImporting();
    void addInReceiveModePutsThePictureIntoTheShow();
    void aSavedPackageIsImportedOnYes();
    void aLostConnectionIsSaidOnceAndReceiveStartsAfresh_data();
    void aLostConnectionIsSaidOnceAndReceiveStartsAfresh();

private:
    // Starts the server with messages and the program with an account on its plain port.
    TCorvanoPro1 *startWith(const QList<QByteArray> &messages)
    {
        if (!server->start(messages)) {
            qWarning("%s", qPrintable(server->error()));
            return nullptr;
        }
        return startProgram(server->plainPort());
    }
    // The program with an account that receives from the server through popPort.
    TCorvanoPro1 *startProgram(int popPort)
    {
        QSettings settings(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Mail/CaFile"), server->caFile());
        settings.sync();
        TCorvanoPro1 *main = app->start();
        MailAccount account;
        account.popServer = QStringLiteral("localhost");
        account.popPort = popPort;
        account.popUser = Pop3TestServer::user();
        account.popPassword = Pop3TestServer::password();
        main->mailSession().useAccount(account, QStringLiteral("alice@example.com"));
        QTabBar *bar = main->TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        return main;
    }
    // Presses Receive and waits for the listing to end.
    static bool receive(TCorvanoPro1 *main)
    {
        QTest::mouseClick(main->EMReceive, Qt::LeftButton);
        // Receive and New wait for the listing.
        if (main->EMReceive->isEnabled() || main->EMSendBtn->isEnabled())
            return false;
        return QTest::qWaitFor([main] { return main->EMReceive->isEnabled(); }, Generous);
    }
    // Brings a page of a tab widget forward by a click on its tab.
    static void clickTab(QTabWidget *tabs, QWidget *page)
    {
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
    }
    // Sets "Display Bold Text on Tile Tables." on the Options tab as a person does, then goes
    // back to the EMail tab; false when the box could not be set.
    static bool setBoldOption(TCorvanoPro1 *main, bool bold)
    {
        clickTab(main->TabControl1, main->TabItem5);
        clickTab(qobject_cast<QTabWidget *>(main->TabItem6->parentWidget()->parentWidget()),
                 main->TabItem6);
        // The page is laid out once it is shown.
        QCoreApplication::sendPostedEvents();
        if (!main->CHKDSPBLD->isVisible())
            return false;
        // On the box itself: the row is wider than the box and its text.
        QCheckBox *box = main->CHKDSPBLD;
        if (box->isChecked() != bold)
            QTest::mouseClick(box, Qt::LeftButton, {},
                              QPoint(box->height() / 2, box->height() / 2));
        clickTab(main->TabControl1, main->TabItem4);
        return main->CHKDSPBLD->isChecked() == bold;
    }
    static void clickTile(TCorvanoPro1 *main, int index)
    {
        main->TileList3->setPageIndex(index / main->TileList3->tilesPerPage());
        QTest::mouseClick(main->TileList3, Qt::LeftButton, {},
                          main->TileList3->tileRect(index).center());
    }
    static QStringList entries(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ScriptedRandom> random;
    std::unique_ptr<Pop3TestServer> server;
    std::unique_ptr<RunningApp> app;
};

void TestEMailReceive::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    random = std::make_unique<ScriptedRandom>();
    server = std::make_unique<Pop3TestServer>();
    app = std::make_unique<RunningApp>();
}

void TestEMailReceive::cleanup()
{
    app.reset();
    server.reset();
    random.reset();
    clock.reset();
    scripted.reset();
    root.reset();
}

void TestEMailReceive::receiveListsTheNewestInOrder()
{
    QList<QByteArray> messages;
    for (int n = 1; n <= 14; ++n)
        messages.append(n == 7 || n == 12 ? withAttachments(n, {{"a.txt", "one"}, {"b.txt", "two"}})
                                          : Pop3TestServer::simpleMessage(n));
    TCorvanoPro1 *main = startWith(messages);
    QVERIFY(main);
    main->TabControl1->setCurrentWidget(main->TabItem5);
    main->SpinBox4->setValue(10);
    main->TabControl1->setCurrentWidget(main->TabItem4);
    QVERIFY(receive(main));
    QVERIFY(scripted->errors.isEmpty());
    QCOMPARE(main->FMsgCount, 14);
    QCOMPARE(main->TileList3->count(), 10);
    for (int i = 0; i < 10; ++i) {
        const int n = 5 + i;
        QCOMPARE(main->TileList3->tag(i), n);
        QCOMPARE(main->TileList3->detailCaption(i), QStringLiteral("Message %1").arg(n));
        QCOMPARE(main->TileList3->badge(i), n == 7 || n == 12 ? QStringLiteral("*") : QString());
        // The date, then the sender, with nothing between them.
        const QDateTime sent(QDate(2026, 12, 13), QTime(10, 0, n), QTimeZone(3600));
        const QString date =
            QLocale::c().toString(sent.toLocalTime(), QStringLiteral("dd MMM yyyy hh:mm:ss"));
        QVERIFY2(main->TileList3->caption(i).startsWith(date + QStringLiteral("Sender ")),
                 qPrintable(main->TileList3->caption(i)));
        QCOMPARE(main->TileList3->notes(i), main->TileList3->caption(i));
    }
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Receive Mode - "));
    QCOMPARE(main->Edit19->text(), QStringLiteral("Message 14"));
    QVERIFY(!main->AniIndicator1->isVisible());
    QVERIFY(main->EMSendBtn->isEnabled());
    // The server offered STLS: nothing to warn about.
    QVERIFY(!main->Label7->text().contains(QStringLiteral("not encrypted")));
    QVERIFY(!main->TileList3->isBold());
}

// A server that offers no TLS gets no login: with an account that does not allow a clear one,
// the error says so; with one that does, a question comes first, and only Yes lists the mailbox,
// with the status line saying the connection was not encrypted. One that offers STLS draws
// neither. The password, sent in the clear after a Yes, is never shown.
void TestEMailReceive::aServerWithoutTlsGetsALoginOnlyAfterAYes_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("listed");
    QTest::newRow("STLS offered") << true << false << QList<bool>() << true;
    QTest::newRow("no TLS, clear login not allowed") << false << false << QList<bool>() << false;
    QTest::newRow("no TLS, allowed, No") << false << true << QList<bool>{false} << false;
    QTest::newRow("no TLS, allowed, Yes") << false << true << QList<bool>{true} << true;
}

void TestEMailReceive::aServerWithoutTlsGetsALoginOnlyAfterAYes()
{
    QFETCH(bool, tls);
    QFETCH(bool, allowed);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, listed);
    if (!tls)
        server = std::make_unique<Pop3TestServer>(Pop3TestServer::Certificate::None);
    TCorvanoPro1 *main =
        startWith({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2),
                   Pop3TestServer::simpleMessage(3)});
    QVERIFY(main);
    QCOMPARE(server->tlsPort() != 0, tls);
    MailAccount account = main->mailSession().account();
    account.allowClearLogin = allowed;
    main->mailSession().useAccount(account, QStringLiteral("alice@example.com"));
    for (const bool answer : std::as_const(answers))
        scripted->askAnswers.enqueue(answer);
    QVERIFY(receive(main));
    QCOMPARE(scripted->questions.size(), answers.size());
    if (!answers.isEmpty())
        QVERIFY2(scripted->questions.first().contains(QStringLiteral("localhost")),
                 qPrintable(scripted->questions.first()));
    if (!listed) {
        const QString status = main->Label7->text();
        QCOMPARE(main->TileList3->count(), 0);
        QCOMPARE(main->FMsgCount, 0);
        QVERIFY(main->EMSendBtn->isEnabled());
        if (allowed) {
            QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
            QCOMPARE(status, QStringLiteral("No login was sent to localhost: it offers no "
                                            "encrypted connection."));
        } else {
            QCOMPARE(scripted->errors.size(), 1);
            QVERIFY2(scripted->errors.first().contains(QStringLiteral("Mail server localhost")),
                     qPrintable(scripted->errors.first()));
            QVERIFY2(scripted->errors.first().contains(QStringLiteral("does not allow a login")),
                     qPrintable(scripted->errors.first()));
        }
        return;
    }
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
    QCOMPARE(main->FMsgCount, 3);
    QCOMPARE(main->TileList3->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(main->TileList3->tag(i), i + 1);
        QCOMPARE(main->TileList3->detailCaption(i), QStringLiteral("Message %1").arg(i + 1));
    }
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Receive Mode - "));
    const QString status = main->Label7->text();
    QCOMPARE(status.contains(QStringLiteral("not encrypted")), !tls);
    QCOMPARE(status.contains(QStringLiteral("localhost")), !tls);
    QVERIFY(!status.contains(Pop3TestServer::password()));

    // A shown message comes over the same session.
    clickTile(main, 1);
    QTRY_COMPARE_WITH_TIMEOUT(main->Memo1->toPlainText().trimmed(),
                              QStringLiteral("Body of message 2"), Generous);
}

// The same listing painted with the option off and on, in both orders: bold draws the
// date-and-sender line with thicker strokes, plain with thinner ones, and the subject in the
// detail area the same either way. Each receive takes the option as it is then.
void TestEMailReceive::tileCaptionsFollowTheBoldOption_data()
{
    QTest::addColumn<bool>("firstBold");
    QTest::newRow("plain, then bold") << false;
    QTest::newRow("bold, then plain") << true;
}

void TestEMailReceive::tileCaptionsFollowTheBoldOption()
{
    QFETCH(bool, firstBold);
    TCorvanoPro1 *main =
        startWith({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2)});
    QVERIFY(main);
    struct Painted
    {
        double stroke = 0;
        QImage detail;
        QString line;
        QRgb base = 0;
    };
    const auto receiveWith = [&](bool bold) -> Painted {
        if (!setBoldOption(main, bold) || !receive(main) || main->TileList3->count() != 2)
            return {};
        TileList *list = main->TileList3;
        const QImage image = list->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto scaled = [ratio](const QRect &r) {
            return QRect((QRectF(r).topLeft() * ratio).toPoint(),
                         (QSizeF(r.size()) * ratio).toSize());
        };
        const QRgb base = list->palette().color(QPalette::Base).rgb();
        return {strokeWidth(image, scaled(list->captionRect(0)), base),
                image.copy(scaled(list->pictureRect(0))), list->caption(0), base};
    };
    const Painted first = receiveWith(firstBold);
    QVERIFY(first.stroke > 0);
    const Painted second = receiveWith(!firstBold);
    QVERIFY(second.stroke > 0);
    QVERIFY(scripted->errors.isEmpty());
    const Painted &bold = firstBold ? first : second;
    const Painted &plain = firstBold ? second : first;
    QVERIFY2(bold.stroke > plain.stroke * 1.2,
             qPrintable(QStringLiteral("bold %1, plain %2").arg(bold.stroke).arg(plain.stroke)));
    // The same line both times; only its weight changed.
    QCOMPARE(bold.line, plain.line);
    QVERIFY(bold.line.contains(QStringLiteral("Sender 1")));
    QVERIFY(strokeWidth(bold.detail, bold.detail.rect(), bold.base) > 0);
    // The bold caption is taller and leaves the detail area a little less height; the subject at
    // its top is drawn alike.
    const QRect common(QPoint(), bold.detail.size().boundedTo(plain.detail.size()));
    QCOMPARE(bold.detail.copy(common), plain.detail.copy(common));
}

// Mail broken in the ways real mail is: each gets its tile with its sender and subject, and a
// click shows the text it holds. A message that cannot be listed beside it is named, not lost.
void TestEMailReceive::malformedMailIsListedAndShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("sent");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    const QTimeZone cet(3600);
    QTest::newRow("multipart whose boundary never appears")
        << "multipart-boundary-never-appears.eml" << QDateTime({2026, 12, 14}, {9, 12}, cet)
        << "Nora Lind <nora@example.com>"
        << "Photos for Saturday"
        << "Hi Alice,\nthe photos follow in a second mail.\nNora";
    QTest::newRow("report naming no boundary")
        << "report-without-boundary.eml" << QDateTime({2026, 12, 14}, {12, 0}, cet)
        << "Mail Delivery System <MAILER-DAEMON@mx.example.net>"
        << "Undelivered Mail Returned to Sender"
        << "This is the mail system at host mx.example.net.\n"
           "Your message could not be delivered to nobody@example.org.";
    QTest::newRow("named sender with an empty address")
        << "null-sender-named.eml" << QDateTime({2026, 12, 14}, {12, 5}, cet) << "MAILER DAEMON"
        << "Delivery Status Notification (Failure)"
        << "The message to nobody@example.org was not delivered.";
    QTest::newRow("headers without the blank line")
        << "headers-without-blank-line.eml" << QDateTime({2026, 12, 14}, {13, 0}, cet)
        << "Ben <ben@example.com>"
        << "Tomorrow"
        << "Hello Alice, see you at the harbour at nine.\nBen\n\nBring the camera.";
    QTest::newRow("Content-Type the only header") << "content-type-only.eml" << QDateTime() << ""
                                                  << ""
                                                  << "A note with no other header.";
}

void TestEMailReceive::malformedMailIsListedAndShown()
{
    QFETCH(QString, file);
    QFETCH(QDateTime, sent);
    QFETCH(QString, sender);
    QFETCH(QString, subject);
    QFETCH(QString, text);
    const QByteArray message = fixture(file);
    QVERIFY(!message.isEmpty());
    TCorvanoPro1 *main = startWith({Pop3TestServer::simpleMessage(1), message});
    QVERIFY(main);
    QVERIFY(receive(main));
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
    QCOMPARE(main->TileList3->count(), 2);
    QCOMPARE(main->TileList3->tag(1), 2);
    QCOMPARE(main->TileList3->caption(1), tileDate(sent) + sender);
    QCOMPARE(main->TileList3->detailCaption(1), subject);
    QVERIFY(!main->Label7->text().contains(QStringLiteral("could not be listed")));

    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->Edit19->text(), QStringLiteral("Message 1"), Generous);
    clickTile(main, 1);
    QTRY_COMPARE_WITH_TIMEOUT(main->Memo1->toPlainText().trimmed(), text, Generous);
    QCOMPARE(main->Edit16->text(), sender);
    QCOMPARE(main->Edit19->text(), subject);
    QCOMPARE(main->Label21->text(), tileDate(sent));
    QVERIFY(scripted->errors.isEmpty());
}

// Messages without a readable header among good ones: the good ones are listed, the status line
// names the one not listed, or how many and the last, with the reason; no box interrupts the
// listing. Each receive counts afresh.
void TestEMailReceive::aMessageThatCannotBeListedIsNamed_data()
{
    QTest::addColumn<QList<QByteArray>>("mailbox");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<QString>("notice");
    QTest::newRow("one") << QList<QByteArray>{Pop3TestServer::simpleMessage(1),
                                              "\nno header at all\n",
                                              Pop3TestServer::simpleMessage(3)}
                         << QList<int>{1, 3}
                         << "Message 2 could not be listed: the message has no header.";
    QTest::newRow("two") << QList<QByteArray>{"\nno header at all\n",
                                              Pop3TestServer::simpleMessage(2),
                                              "no header either\n",
                                              Pop3TestServer::simpleMessage(4)}
                         << QList<int>{2, 4}
                         << "2 messages could not be listed; the last, message 3: the message has "
                            "no readable header.";
}

void TestEMailReceive::aMessageThatCannotBeListedIsNamed()
{
    QFETCH(QList<QByteArray>, mailbox);
    QFETCH(QList<int>, listed);
    QFETCH(QString, notice);
    TCorvanoPro1 *main = startWith(mailbox);
    QVERIFY(main);
    for (int pass = 0; pass < 2; ++pass) {
        main->Label7->clear();
        QVERIFY(receive(main));
        QList<int> tags;
        for (int i = 0; i < main->TileList3->count(); ++i)
            tags.append(main->TileList3->tag(i));
        QCOMPARE(tags, listed);
        QCOMPARE(main->Label7->text(), notice);
        QCOMPARE(main->Label21->text(), QStringLiteral(" - Receive Mode - "));
    }
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
    QVERIFY(scripted->notices.isEmpty());
    QVERIFY(scripted->questions.isEmpty());
}

// Two stored accounts, the second saved without a password: chosen after the first, it does not
// log in with the first one's password; Receive names what is missing and no connection is made.
void TestEMailReceive::anAccountStoredWithoutAPasswordSendsNoLogin()
{
    QVERIFY2(server->start({Pop3TestServer::simpleMessage(1)}), qPrintable(server->error()));
    MailProxy relay(quint16(server->plainPort()), MailProxy::Attack::None, true);
    QVERIFY(relay.port() != 0);
    {
        QSettings settings(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Mail/CaFile"), server->caFile());
    }
    const PasswordTables tables;
    Table accounts(mailAccountFields());
    accounts.setFileName(root->file(QStringLiteral("EMailCfg.cds")));
    accounts.CreateDataSet();
    for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
        accounts.Append();
        accounts.setField(QStringLiteral("AccountName"), name);
        accounts.setField(QStringLiteral("POPServer"), QStringLiteral("localhost"));
        accounts.setField(QStringLiteral("POPPort"), relay.port());
        accounts.setField(QStringLiteral("POPAccount"), Pop3TestServer::user());
        if (name == QLatin1String("Alpha"))
            accounts.setField(QStringLiteral("POPPassword"),
                              tables.ConvertPassword(Pop3TestServer::password()));
        accounts.Post();
    }
    accounts.Close();

    TCorvanoPro1 *main = app->start();
    clickTab(main->TabControl1, main->TabItem4);
    QCOMPARE(main->CMBACCOUNTS->currentText(), QStringLiteral("Alpha"));
    QCOMPARE(main->mailSession().account().popPassword, Pop3TestServer::password());
    main->CMBACCOUNTS->setCurrentIndex(1);
    QCOMPARE(main->mailSession().account().popPort, int(relay.port()));
    QCOMPARE(main->mailSession().account().popPassword, QString());

    QTest::mouseClick(main->EMReceive, Qt::LeftButton);
    QCOMPARE(scripted->errors.size(), 1);
    QCOMPARE(scripted->errors.first(),
             QStringLiteral("No POP3 password is set for the user \"alice\" on localhost: enter "
                            "it in the mail setup (Setup), then press Save or OK."));
    QVERIFY(main->EMReceive->isEnabled());
    QCOMPARE(main->TileList3->count(), 0);
    QTest::qWait(200);
    QCOMPARE(relay.connections(), 0);

    // The first account still receives with its own password.
    main->CMBACCOUNTS->setCurrentIndex(0);
    QVERIFY(receive(main));
    QCOMPARE(main->TileList3->count(), 1);
    QCOMPARE(relay.connections(), 1);
    QCOMPARE(scripted->errors.size(), 1);
}

// A list that starts at message 41: Delete on its third tile deletes message 43, which is gone
// once the session ends with the next receive.
void TestEMailReceive::theDeleteKeyMarksTheSelectedMessage()
{
    QList<QByteArray> messages;
    for (int n = 1; n <= 50; ++n)
        messages.append(Pop3TestServer::simpleMessage(n));
    TCorvanoPro1 *main = startWith(messages);
    QVERIFY(main);
    QVERIFY(receive(main));
    QCOMPARE(main->TileList3->tag(0), 41);
    clickTile(main, 2);
    QTRY_COMPARE_WITH_TIMEOUT(main->Edit19->text(), QStringLiteral("Message 43"), Generous);
    QTest::keyClick(main->TileList3, Qt::Key_Delete);
    // The tile stays until the next receive.
    QCOMPARE(main->TileList3->count(), 10);
    QVERIFY(receive(main));
    QTRY_COMPARE_WITH_TIMEOUT(server->messagesOnServer(), 49, Generous);
    QStringList subjects;
    for (int i = 0; i < main->TileList3->count(); ++i)
        subjects.append(main->TileList3->detailCaption(i));
    QVERIFY(!subjects.contains(QStringLiteral("Message 43")));
    QCOMPARE(subjects.first(), QStringLiteral("Message 40"));
    QCOMPARE(subjects.last(), QStringLiteral("Message 50"));
}

void TestEMailReceive::aTileClickShowsTheMessage()
{
    TCorvanoPro1 *main = startWith({Pop3TestServer::simpleMessage(1),
                                    withAttachments(2, {{"a.txt", "one"}, {"b.txt", "two"}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    QVERIFY(!main->SaveAttBtn->isEnabled());
    clickTile(main, 1);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 2, Generous);
    QCOMPARE(entries(main->ListBox5), (QStringList{"a.txt", "b.txt"}));
    // The HTML version comes last and wins.
    QVERIFY2(main->Memo1->toPlainText().contains(QStringLiteral("<p>Html 2</p>")),
             qPrintable(main->Memo1->toPlainText()));
    QVERIFY(main->SaveAttBtn->isEnabled());
    QVERIFY(main->AttachBtn->isEnabled());
    QCOMPARE(main->Edit19->text(), QStringLiteral("Message 2"));
    QVERIFY(main->Edit17->text().contains(QStringLiteral("alice@example.com")));
    QVERIFY(main->Edit17->text().contains(QStringLiteral(", bob@example.org")));
    QVERIFY(main->Edit18->text().contains(QStringLiteral("carol@example.net")));
    QVERIFY(main->Label21->text().startsWith(QStringLiteral("13 Dec 2026 ")));

    // A plain message: its body, and the buttons stay as they were.
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->Edit19->text(), QStringLiteral("Message 1"), Generous);
    QCOMPARE(main->Memo1->toPlainText().trimmed(), QStringLiteral("Body of message 1"));
    QCOMPARE(main->ListBox5->count(), 0);
    QVERIFY(main->SaveAttBtn->isEnabled());

    // Receive disables the attachment buttons again.
    QVERIFY(receive(main));
    QVERIFY(!main->SaveAttBtn->isEnabled());
    QVERIFY(!main->AttachBtn->isEnabled());
}

void TestEMailReceive::replyAnswersTheShownMessage()
{
    TCorvanoPro1 *main = startWith({Pop3TestServer::simpleMessage(1)});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->Memo1->toPlainText().trimmed(),
                              QStringLiteral("Body of message 1"), Generous);
    QTest::mouseClick(main->EMReply, Qt::LeftButton);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->REPLYFORWRD_FLG, QStringLiteral("R"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose Reply - "));
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("Send"));
    QVERIFY2(main->Edit17->text().contains(QStringLiteral("sender1@example.com")),
             qPrintable(main->Edit17->text()));
    QCOMPARE(main->Edit19->text(), QStringLiteral("Re: Message 1"));
    QCOMPARE(main->Edit16->text(), Pop3TestServer::user());
    QCOMPARE(main->Memo1->toPlainText(), QString());
    QCOMPARE(main->focusWidget(), main->Memo1);
}

void TestEMailReceive::doubleClickOnAPicturePreviewsIt()
{
    TCorvanoPro1 *main = startWith({withAttachments(1, {{"beach.jpg", redBlueJpeg()}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 1, Generous);
    QListWidgetItem *item = main->ListBox5->item(0);
    const QRect rect = main->ListBox5->visualItemRect(item);
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    const QString saved = root->file(QStringLiteral("EMailAttm/beach.jpg"));
    QCOMPARE(fileContents(saved), redBlueJpeg());
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
    QTRY_VERIFY_WITH_TIMEOUT(!main->Image1Picture.isNull(), Generous);
    const QImage shown = main->Image1Picture;
    QVERIFY(PictureFiles::isRed(shown.pixel(shown.width() / 4, shown.height() / 2)));
    QVERIFY(PictureFiles::isBlue(shown.pixel(shown.width() * 3 / 4, shown.height() / 2)));
}

void TestEMailReceive::doubleClickOnAZipListsItsFiles()
{
    // A zip written by Info-ZIP holding a picture in a folder and a text file.
    const QString work = root->file(QStringLiteral("zipwork"));
    QDir().mkpath(work + QStringLiteral("/inner"));
    PictureFiles::write(work + QStringLiteral("/inner/photo.jpg"), redBlueJpeg());
    QFile text(work + QStringLiteral("/notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("notes");
    text.close();
    QProcess zip;
    zip.setWorkingDirectory(work);
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("../pack.zip"),
               QStringLiteral("notes.txt"), QStringLiteral("inner")});
    QVERIFY(zip.waitForFinished());
    QCOMPARE(zip.exitCode(), 0);
    TCorvanoPro1 *main =
        startWith({withAttachments(1, {{"pack.zip", fileContents(root->file("pack.zip"))}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 1, Generous);
    QRect rect = main->ListBox5->visualItemRect(main->ListBox5->item(0));
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    // In archive order, by their bare names; the folder entry is no file.
    QCOMPARE(entries(main->ListBox5), (QStringList{"notes.txt", "photo.jpg"}));
    QCOMPARE(fileContents(root->file("EMailAttm/notes.txt")), QByteArray("notes"));
    QVERIFY(!QFileInfo::exists(root->file("EMailAttm/inner")));
    // A picture named there is previewed from the attachment folder.
    rect = main->ListBox5->visualItemRect(main->ListBox5->item(1));
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(main->ListBox5->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
    QTRY_VERIFY_WITH_TIMEOUT(!main->Image1Picture.isNull(), Generous);
    QVERIFY(scripted->errors.isEmpty());
}

void TestEMailReceive::savingThePackageAsksBeforeImporting()
{
    TCorvanoPro1 *main = startWith(
        {withAttachments(1, {{"notes.txt", "plain"}, {"Transfer2.Zip", "not really a package"}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 2, Generous);
    // Saving another attachment asks nothing.
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {},
                      main->ListBox5->visualItemRect(main->ListBox5->item(0)).center());
    QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
    QCOMPARE(fileContents(root->file("EMailAttm/notes.txt")), QByteArray("plain"));
    QVERIFY(scripted->questions.isEmpty());
    // The package: the question a package from a peer gets; No leaves it saved, not imported.
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {},
                      main->ListBox5->visualItemRect(main->ListBox5->item(1)).center());
    scripted->askAnswers.enqueue(false);
    QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
    QCOMPARE(scripted->questions,
             QStringList{QStringLiteral(
                 "Do You want to Add this Photo Album or Slide Show Transfer2.Zip just Sent ?")});
    QCOMPARE(fileContents(root->file("EMailAttm/Transfer2.Zip")),
             QByteArray("not really a package"));
    QVERIFY(!main->ShrImportProgress->isVisible());
    QVERIFY(!QFileInfo::exists(root->file("Pictures/Transfer2.cds")));
}

// Add with no entry selected takes the first: it is saved and becomes a photo of the current
// slide show.
void TestEMailReceive::addInReceiveModePutsThePictureIntoTheShow()
{
    TCorvanoPro1 *main =
        startWith({withAttachments(1, {{"beach.jpg", redBlueJpeg()}, {"b.txt", "two"}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 2, Generous);
    QVERIFY(main->AttachBtn->isEnabled());
    QCOMPARE(main->ListBox5->currentItem(), nullptr);
    QTest::mouseClick(main->AttachBtn, Qt::LeftButton);
    QCOMPARE(main->ListBox5->currentRow(), 0);
    const QString saved = root->file(QStringLiteral("EMailAttm/beach.jpg"));
    QCOMPARE(fileContents(saved), redBlueJpeg());
    const QString show = main->session().CURSLIDESHOW();
    QStringList paths;
    Table &photos = main->ClientDataSet1;
    for (photos.First(); !photos.Eof(); photos.Next())
        if (photos.field(QStringLiteral("SLSName")).toString() == show)
            paths.append(photos.field(QStringLiteral("FilePath")).toString());
    QCOMPARE(paths, QStringList{saved});
    QVERIFY(scripted->errors.isEmpty());
}

// A slide show sent by mail from another copy: saving its package and answering Yes adds the
// show and its photo, as a package from a peer would.
void TestEMailReceive::aSavedPackageIsImportedOnYes()
{
    const QString sender = root->file(QStringLiteral("sender"));
    QDir().mkpath(sender);
    const QString photo = sender + QStringLiteral("/harbour.jpg");
    PictureFiles::write(photo, redBlueJpeg());
    QByteArray package;
    {
        Table photos(slideShowFields());
        Table music(slideShowMusicFields());
        photos.CreateDataSet();
        music.CreateDataSet();
        SlideShowStore::writePhoto(photos, QStringLiteral("Winter"), photo, {}, true,
                                   QDateTime::currentDateTime());
        const TransferPackage::BuildResult built =
            TransferPackage::buildPackage(photos, music, sender, QStringLiteral("Winter"),
                                          QString(), QDateTime::currentDateTime());
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        package = fileContents(built.packagePath);
    }
    TCorvanoPro1 *main = startWith({withAttachments(1, {{"Transfer2.Zip", package}})});
    QVERIFY(main);
    QVERIFY(receive(main));
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->ListBox5->count(), 1, Generous);
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {},
                      main->ListBox5->visualItemRect(main->ListBox5->item(0)).center());
    scripted->askAnswers.enqueue(true);
    QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
    QCOMPARE(scripted->questions.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(main->CMBSLDSHW->findText(QStringLiteral("Winter")) >= 0, Generous);
    QCOMPARE(fileContents(root->file(QStringLiteral("Pictures/harbour.jpg"))), redBlueJpeg());
    QVERIFY(scripted->errors.isEmpty());
}

// A connection cut while a message is fetched, and a session the server ended while the person
// read (after a deletion, which the server then undoes): each is said once on the status line,
// with no box; the tiles stay, and Receive starts afresh.
void TestEMailReceive::aLostConnectionIsSaidOnceAndReceiveStartsAfresh_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cut while a message is fetched")
        << true << QStringLiteral("the connection was broken off");
    QTest::newRow("session ended by the server while idle")
        << false
        << QStringLiteral("the server ended the session. 1 message marked for deletion is still "
                          "on the server.");
}

void TestEMailReceive::aLostConnectionIsSaidOnceAndReceiveStartsAfresh()
{
    QFETCH(bool, cut);
    QFETCH(QString, expected);

    QByteArray body;
    while (body.size() < 1000000)
        body += QByteArray(70, 'b') + '\n';
    QVERIFY2(
        server->start({Pop3TestServer::simpleMessage(1, body), Pop3TestServer::simpleMessage(2)}),
        qPrintable(server->error()));
    MailProxy relay(quint16(server->plainPort()), MailProxy::Attack::None);
    TCorvanoPro1 *main = startProgram(relay.port());
    QVERIFY(main);
    QVERIFY(receive(main));
    QCOMPARE(main->TileList3->count(), 2);
    QCOMPARE(main->TileList3->tag(0), 1);

    if (cut) {
        relay.misbehave({MailProxy::Fault::Cut, MailProxy::Side::Server, 300000, {}});
    } else {
        clickTile(main, 1);
        QTRY_COMPARE_WITH_TIMEOUT(main->Edit19->text(), QStringLiteral("Message 2"), Generous);
        // DELE has gone out once the client has said more.
        const qsizetype said = relay.fromClient().size();
        QTest::keyClick(main->TileList3, Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(relay.fromClient().size() > said, Generous);
        relay.dropIdleAfter(1500);
        QTRY_COMPARE_WITH_TIMEOUT(relay.idleDrops(), 1, Generous);
    }
    clickTile(main, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        main->Label7->text().startsWith(QStringLiteral("The message could not be shown: ")),
        Generous);
    QVERIFY2(main->Label7->text().contains(expected), qPrintable(main->Label7->text()));
    QCOMPARE(relay.misbehaved(), cut);
    QCOMPARE(main->TileList3->count(), 2);
    QVERIFY(main->EMReceive->isEnabled());
    QVERIFY2(scripted->errors.isEmpty(), qPrintable(scripted->errors.join(u'|')));
    QCOMPARE(server->messagesOnServer(), 2);

    QVERIFY(receive(main));
    QCOMPARE(main->TileList3->count(), 2);
    clickTile(main, 0);
    QTRY_COMPARE_WITH_TIMEOUT(main->Edit19->text(), QStringLiteral("Message 1"), Generous);
    QVERIFY(main->Memo1->toPlainText().contains(QString::fromLatin1(body.trimmed())));
}

CORVANO_TEST_MAIN(TestEMailReceive)
#include "tst_emailreceive.moc"
