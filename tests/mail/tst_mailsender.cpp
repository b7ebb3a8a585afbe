// SPDX-License-Identifier: GPL-3.0-or-later
// The EMail tab's sending session against real SMTP servers on loopback: what arrives (envelope,
// headers, attachments), the TLS rule by port, a login that goes plain only when allowed, and how
// failures come back, always on the thread that asked and without blocking it, nor its end.
#include "MailProxy.h"
#include "Skips.h"
#include "SmtpTestServer.h"
#include "TestRoot.h"

#include "mail/MailSender.h"
#include "platform/services/AppSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Builds the message the tests send unless they change it. The To field has a second address whose
// quoted display name holds a comma, and the field ends in a semicolon. The subject and body carry
// a non-ASCII letter.
OutgoingMail letter()
{
    OutgoingMail mail;
    mail.from = QStringLiteral("Ann Example <ann@example.com>");
    mail.replyTo = QStringLiteral("ann@example.com");
    // The tests expect exactly bob and carl as To recipients. So neither the comma inside the
    // quotes nor the trailing semicolon may add a third recipient.
    mail.to = QStringLiteral("bob@example.com; \"Example, Carl\" <carl@example.com>;");
    mail.cc = QStringLiteral("Dora <dora@example.com>");
    mail.subject = QStringLiteral("Send Slide Show - Sommer in Köln");
    mail.body = QStringLiteral("Send Slide Show - Sommer in Köln\n");
    return mail;
}

} // namespace

// Each slot sends through its own MailSender to the shared loopback servers and checks what they
// recorded. The bool from outcome() or from the sent signal tells whether the session ran under
// TLS.
class TestMailSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // The servers live for the whole run, so received() keeps growing across tests. Tests
    // therefore compare its size against a count taken just before they send.
    void cleanupTestCase() { servers.reset(); }
    // Each test gets a fresh TestRoot, so files written there and settings changed there do not
    // leak into the next test.
    void init() { root = std::make_unique<TestRoot>(); }
    void cleanup() { root.reset(); }

    void messageArrivesWithAttachmentsAndEveryRecipient();
    void port465SpeaksTlsFromTheFirstByte();
    void otherPortsUpgradeOrSayTheyDidNot_data();
    void otherPortsUpgradeOrSayTheyDidNot();
    void aLoginNeedsTlsUntilAClearOneIsAllowed();
    void failuresComeBackAsMessages_data();
    void failuresComeBackAsMessages();
    void secondSendWhileBusyFailsWithoutDisturbingTheFirst();
    void settingsLimitWhatIsBuilt_data();
    void settingsLimitWhatIsBuilt();
    void extraCaComesFromTheSettingsWhenTheServerHasNone();
    void endingDuringAStalledSendDoesNotWaitForTheServer();

private:
    // Waits for the outcome, checking that it is reported on this thread.
    QString outcome(MailSender &sender, bool *encrypted);

    std::unique_ptr<SmtpTestServer> servers;
    std::unique_ptr<TestRoot> root;
};

void TestMailSender::initTestCase()
{
    // If the servers cannot start, the failure stops the run here with their error string, before
    // any test tries to connect.
    servers = std::make_unique<SmtpTestServer>(true);
    QVERIFY2(servers->isRunning(), qPrintable(servers->errorString()));
}

// The captured locals are written by the handlers, and QTRY spins the event loop until one of the
// two signals sets done. The function returns an empty string on success, the failure message on
// failure, or a fixed text when no outcome arrives or it arrives on another thread.
QString TestMailSender::outcome(MailSender &sender, bool *encrypted)
{
    QThread *reportedOn = nullptr;
    QString error;
    bool done = false;
    const auto a = connect(&sender, &MailSender::sent, this, [&](bool tls) {
        reportedOn = QThread::currentThread();
        *encrypted = tls;
        done = true;
    });
    const auto b = connect(&sender, &MailSender::failed, this, [&](const QString &message) {
        reportedOn = QThread::currentThread();
        error = message;
        done = true;
    });
    // QTRY_VERIFY returns from its enclosing function on timeout. Inside a void lambda, that
    // return only leaves the lambda, so the code below still disconnects and reports "no outcome"
    // instead of skipping cleanup.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 120000); }();
    // The lambdas capture this function's locals by reference. Without the disconnect, a later
    // signal from the same sender would write into a frame that no longer exists.
    disconnect(a);
    disconnect(b);
    if (!done)
        return QStringLiteral("no outcome");
    // thread() is the thread of this test object, the one that called send().
    if (reportedOn != thread())
        return QStringLiteral("reported on another thread");
    return error;
}

void TestMailSender::messageArrivesWithAttachmentsAndEveryRecipient()
{
    QFile photo(root->file(QStringLiteral("photo 1.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    QByteArray photoBytes;
    // i*7 % 251 walks through every value from 0 to 250 because 7 and 251 share no factor, so the
    // attachment is binary rather than text. For example, i=36 gives 252 % 251 = 1.
    for (int i = 0; i < 100000; ++i)
        photoBytes += char(i * 7 % 251);
    photo.write(photoBytes);
    photo.close();

    OutgoingMail mail = letter();
    mail.attachmentPaths = {root->file(QStringLiteral("photo 1.jpg"))};
    // A forwarded part is given as a name, a type and bytes held in memory, not as a path on disk.
    mail.forwarded = {{QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "kept\n"}};
    MailSender sender;
    sender.send(servers->server(QStringLiteral("starttls"), true), mail);
    // send() returns while the session is still running, so the sender is busy right after the
    // call.
    QVERIFY(sender.isBusy());
    bool encrypted = false;
    const QString error = outcome(sender, &encrypted);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(encrypted);
    QVERIFY(!sender.isBusy());

    const ReceivedMail arrived = servers->received().last();
    QVERIFY(arrived.authenticated);
    // The envelope sender is the bare address taken from the From field, without its display name.
    QCOMPARE(arrived.mailFrom, QStringLiteral("ann@example.com"));
    // Cc recipients join the envelope after the To recipients, in the order they were written.
    QCOMPARE(arrived.rcptTos,
             QStringList({QStringLiteral("bob@example.com"), QStringLiteral("carl@example.com"),
                          QStringLiteral("dora@example.com")}));
    const QJsonObject read = readWithPython(arrived.data);
    QCOMPARE(read.value(QStringLiteral("subject")).toString(), mail.subject);
    QCOMPARE(read.value(QStringLiteral("to")).toArray().size(), 2);
    QCOMPARE(
        read.value(QStringLiteral("cc")).toArray().at(0).toObject().value(QStringLiteral("name")),
        QStringLiteral("Dora"));
    const QJsonArray parts = read.value(QStringLiteral("parts")).toArray();
    // The file attachment comes before the forwarded part. Part 0 is checked only through this
    // count.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(1).toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("photo 1.jpg"));
    // The base64 payload must decode back to the exact 100000 bytes that were written.
    QCOMPARE(QByteArray::fromBase64(
                 parts.at(1).toObject().value(QStringLiteral("data")).toString().toLatin1()),
             photoBytes);
    QCOMPARE(parts.at(2).toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("notes.txt"));
}

void TestMailSender::port465SpeaksTlsFromTheFirstByte()
{
    // The rule under test is tied to the port number 465 itself, so the test needs the implicit
    // server to really sit on that port.
    CORVANO_REQUIRE(servers->port(QStringLiteral("implicit")) == 465,
                    "port 465 is taken only inside the tests' own network namespace "
                    "(scripts/test)");
    MailSender sender;
    sender.send(servers->server(QStringLiteral("implicit")), letter());
    bool encrypted = false;
    const QString error = outcome(sender, &encrypted);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(encrypted);
    QCOMPARE(servers->received().last().server, QStringLiteral("implicit"));
    QVERIFY(servers->received().last().tls);
}

void TestMailSender::otherPortsUpgradeOrSayTheyDidNot_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("encrypted");

    QTest::newRow("STARTTLS offered") << QStringLiteral("starttls") << true;
    QTest::newRow("nothing offered") << QStringLiteral("plain") << false;
}

void TestMailSender::otherPortsUpgradeOrSayTheyDidNot()
{
    QFETCH(QString, server);
    QFETCH(bool, encrypted);

    MailSender sender;
    sender.send(servers->server(server), letter());
    // The flag starts at the opposite of the expected value. If the sent signal never sets it, the
    // comparison below fails instead of passing by chance.
    bool reported = !encrypted;
    const QString error = outcome(sender, &reported);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(reported, encrypted);
    QCOMPARE(servers->received().last().server, server);
    QCOMPARE(servers->received().last().tls, encrypted);
}

// With a login, a server without STARTTLS turns the message back unsent; sent again with the
// clear login allowed, it arrives authenticated over the plain connection.
void TestMailSender::aLoginNeedsTlsUntilAClearOneIsAllowed()
{
    MailSender sender;
    // Before any send there is nothing held back, so there is nothing to send again.
    QVERIFY(!sender.sendAgainWithClearLogin());
    QSignalSpy turnedBack(&sender, &MailSender::tlsNotOffered);
    QSignalSpy sent(&sender, &MailSender::sent);
    QSignalSpy failed(&sender, &MailSender::failed);
    const MailServer plain = servers->server(QStringLiteral("plain"), true);
    // The count taken here is used to prove the turned-back message was never delivered.
    const qsizetype before = servers->received().size();
    sender.send(plain, letter());
    QVERIFY(turnedBack.wait(120000));
    const QString message = turnedBack.at(0).at(0).toString();
    // The message names the host and port and mentions STARTTLS, but it must never contain the
    // password.
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(plain.port)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("STARTTLS")), qPrintable(message));
    QVERIFY(!message.contains(plain.password));
    QCOMPARE(servers->received().size(), before);

    // This sends the held message again over the plain connection with the login allowed. It
    // reports only through sent, so exactly one turn-back and no failure are expected.
    QVERIFY(sender.sendAgainWithClearLogin());
    QVERIFY(sent.wait(120000));
    // The signal's argument is false because the login went over a connection without TLS.
    QCOMPARE(sent.at(0).at(0).toBool(), false);
    QCOMPARE(servers->received().size(), before + 1);
    QVERIFY(servers->received().last().authenticated);
    QVERIFY(!servers->received().last().tls);
    QCOMPARE(turnedBack.size(), 1);
    QVERIFY(failed.isEmpty());
    // Sent is sent: there is nothing left to send again.
    QVERIFY(!sender.sendAgainWithClearLogin());

    // A server that offers STARTTLS gets the login inside TLS, without any of this.
    sender.send(servers->server(QStringLiteral("starttls"), true), letter());
    QVERIFY(sent.wait(120000));
    // The second sent signal reports true, and there is still only the one turn-back from before.
    QCOMPARE(sent.at(1).at(0).toBool(), true);
    QVERIFY(servers->received().last().authenticated);
    QCOMPARE(turnedBack.size(), 1);
}

void TestMailSender::failuresComeBackAsMessages_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("expected");

    // The listed path points into the fresh root, where no file was ever written. The error names
    // the missing file, and nothing reaches the server.
    QTest::newRow("listed file missing: nothing is sent")
        << QStringLiteral("plain") << QString() << QStringLiteral("missing.jpg")
        << QStringLiteral("missing.jpg does not exist");
    QTest::newRow("login refused")
        << QStringLiteral("starttls") << QStringLiteral("Not-the-password-99") << QString()
        << QStringLiteral("refused the login");
    QTest::newRow("certificate for another host")
        << QStringLiteral("other-starttls") << QString() << QString()
        << QStringLiteral("cannot be verified");
}

void TestMailSender::failuresComeBackAsMessages()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, attachment);
    QFETCH(QString, expected);

    MailServer target = servers->server(server, true);
    // An empty password column keeps the password the server entry already has.
    if (!password.isEmpty())
        target.password = password;
    OutgoingMail mail = letter();
    if (!attachment.isEmpty())
        mail.attachmentPaths = {root->file(attachment)};
    const qsizetype before = servers->received().size();
    MailSender sender;
    sender.send(target, mail);
    bool encrypted = false;
    const QString error = outcome(sender, &encrypted);
    QVERIFY2(error.contains(expected), qPrintable(error));
    // The password used must not appear in the error, not even when it is a wrong one.
    QVERIFY(!error.contains(target.password));
    QCOMPARE(servers->received().size(), before);
}

void TestMailSender::secondSendWhileBusyFailsWithoutDisturbingTheFirst()
{
    MailSender sender;
    QSignalSpy sent(&sender, &MailSender::sent);
    QSignalSpy failed(&sender, &MailSender::failed);
    // The second call comes while the first session is still running. One message arrives, and the
    // other call fails with "still being sent".
    sender.send(servers->server(QStringLiteral("plain")), letter());
    sender.send(servers->server(QStringLiteral("plain")), letter());
    // This waits until both calls have reported, whichever signal each one used.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size() + failed.size(), 2, 120000);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("still being sent")));
}

void TestMailSender::settingsLimitWhatIsBuilt_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: the message goes out

    QTest::newRow("attachment limit")
        << QStringLiteral("Mail/MaxAttachmentBytes") << QStringLiteral("1000")
        << QStringLiteral("larger than 1000 bytes");
    // The attachment is 2000 bytes. In base64 that becomes 2668 bytes (667 groups of 4), which is
    // already over 2500 before the headers are counted. A 2000-byte file therefore passes the
    // default attachment limit but not this message limit.
    QTest::newRow("message limit")
        << QStringLiteral("Mail/MaxMessageBytes") << QStringLiteral("2500")
        << QStringLiteral("message would be larger than 2500 bytes");
    // "none" is not a number, so the default attachment limit applies, and it lets the 2000-byte
    // file through.
    QTest::newRow("a limit that is no number keeps the default")
        << QStringLiteral("Mail/MaxAttachmentBytes") << QStringLiteral("none") << QString();
}

void TestMailSender::settingsLimitWhatIsBuilt()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const AppSettings settings(root->path());
    QCOMPARE(settings.ensureDefaults(), QString());
    {
        QSettings file(settings.fileName(), QSettings::IniFormat);
        file.setValue(key, value);
    }
    QFile photo(root->file(QStringLiteral("photo.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray(2000, 'p'));
    photo.close();
    OutgoingMail mail = letter();
    mail.attachmentPaths = {photo.fileName()};
    const qsizetype before = servers->received().size();
    MailSender sender;
    sender.send(servers->server(QStringLiteral("plain")), mail);
    // This starts at true because the plain server never runs TLS. A successful send must set it
    // to false.
    bool encrypted = true;
    const QString error = outcome(sender, &encrypted);
    if (expected.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(servers->received().size(), before + 1);
    } else {
        QVERIFY2(error.contains(expected), qPrintable(error));
        QCOMPARE(servers->received().size(), before);
    }
}

void TestMailSender::extraCaComesFromTheSettingsWhenTheServerHasNone()
{
    MailServer server = servers->server(QStringLiteral("starttls"));
    // With the server's own CA file cleared, the only remaining source of the test CA is the
    // settings file.
    server.caFile.clear();
    MailSender sender;
    bool encrypted = false;
    // Without the test CA anywhere the certificate is refused...
    sender.send(server, letter());
    QVERIFY(outcome(sender, &encrypted).contains(QStringLiteral("cannot be verified")));

    // ...and Settings.ini's Mail/CaFile makes it trusted.
    const AppSettings settings(root->path());
    QCOMPARE(settings.ensureDefaults(), QString());
    {
        QSettings file(settings.fileName(), QSettings::IniFormat);
        file.setValue(QStringLiteral("Mail/CaFile"), servers->caFile());
    }
    // The same sender is used again after its failure, and it picks up the CA from the settings it
    // reads at this later send.
    sender.send(server, letter());
    const QString error = outcome(sender, &encrypted);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(encrypted);
}

// Quitting the program ends its sender: a server that stopped reading mid-message must not hold
// the quit for the whole timeout.
void TestMailSender::endingDuringAStalledSendDoesNotWaitForTheServer()
{
    MailServer server = servers->server(QStringLiteral("plain"));
    // The proxy sits between the sender and the plain server and stalls the client side once the
    // exchange reaches DATA.
    MailProxy proxy(quint16(server.port), MailProxy::Attack::None);
    proxy.misbehave({MailProxy::Fault::Stall, MailProxy::Side::Client, 0, "DATA"});
    server.port = proxy.port();
    // A timeout of an hour means only destroying the sender can end the session within the test's
    // limits.
    server.timeoutSeconds = 3600;
    // The sender is held in a unique_ptr so it can be destroyed in the middle of the send.
    auto sender = std::make_unique<MailSender>();
    const qsizetype before = servers->received().size();
    sender->send(server, letter());
    QTRY_VERIFY_WITH_TIMEOUT(proxy.misbehaved(), 60000);
    QVERIFY(sender->isBusy());
    QElapsedTimer ending;
    ending.start();
    // Destroying the sender stands for the program quitting. It must return in well under 30
    // seconds, and it must close every connection through the proxy.
    sender.reset();
    QVERIFY2(ending.elapsed() < 30000, qPrintable(QString::number(ending.elapsed())));
    QTRY_COMPARE(proxy.openConnections(), 0);
    // The stalled message never reaches the server.
    QCOMPARE(servers->received().size(), before);
}

// This runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMailSender)
#include "tst_mailsender.moc"
