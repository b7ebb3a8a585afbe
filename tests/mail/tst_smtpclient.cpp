// SPDX-License-Identifier: GPL-3.0-or-later
// Sending over SMTP to real servers on loopback (aiosmtpd): how TLS is chosen and reported, no
// login where an attacker takes the STARTTLS offer away, certificate and host name checks, AUTH
// LOGIN, the envelope, the message bytes, what is refused before anything reaches the wire, and
// servers that stall, break off or refuse a message for its size.
#include "MailProxy.h"
#include "SmtpTestServer.h"

#include "platform/mailwire/SmtpClient.h"

#include <QTcpServer>
#include <QTest>

#include <chrono>
#include <future>

namespace {

// Ends in CR LF and holds a line that starts with a dot and a line that is a lone dot. Sent
// without stuffing, the lone dot would end DATA early. envelopeAndBytesArriveUnchanged compares
// the server's copy with these exact 119 bytes.
const QByteArray kMessage = "From: ann@example.com\r\n"
                            "To: bob@example.com\r\n"
                            "Subject: test\r\n"
                            "\r\n"
                            "first line\r\n"
                            ".a line that starts with a dot\r\n"
                            ".\r\n"
                            "last line\r\n";

// One sender and three recipients. refusedRecipientStopsTheMessage inserts a refused address at
// index 1, between two accepted ones.
SmtpEnvelope envelope()
{
    return {QStringLiteral("ann@example.com"),
            {QStringLiteral("bob@example.com"), QStringLiteral("carl@example.com"),
             QStringLiteral("dora@example.com")}};
}

// A message with a few hundred kilobytes of body, so that a fault can strike inside DATA.
QByteArray largeMessage(qsizetype bodyBytes)
{
    // Starts from kMessage, so the headers and dot lines come first in every large message.
    QByteArray message = kMessage;
    // Each added line is 78 bytes: 76 'x' plus CR LF.
    const QByteArray line = QByteArray(76, 'x') + "\r\n";
    // The loop stops at the first size not below bodyBytes, so the result overshoots by at most 77
    // bytes. For 400000: 119 + 5127 × 78 = 400025. If bodyBytes is not above 119, kMessage is
    // returned unchanged.
    while (message.size() < bodyBytes)
        message += line;
    return message;
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry a MailProxy::Misbehaviour in data rows.
Q_DECLARE_METATYPE(MailProxy::Misbehaviour)

class TestSmtpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts the servers once for every test. A failed QVERIFY2 here makes QTest skip all the test
    // functions.
    void initTestCase();
    void cleanupTestCase() { servers.reset(); }

    void tlsIsUsedAndReported_data();
    void tlsIsUsedAndReported();
    void envelopeAndBytesArriveUnchanged();
    void loginWithAuthLogin();
    void noLoginWhereStartTlsIsTakenAway();
    void refusedLoginIsClearAndKeepsThePasswordOut();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();
    void unusableEnvelopeNeverReachesTheWire_data();
    void unusableEnvelopeNeverReachesTheWire();
    void unreachableServerIsNamed();
    void refusedRecipientStopsTheMessage();
    void aMessageOverTheServersLimitIsRefusedForItsSize_data();
    void aMessageOverTheServersLimitIsRefusedForItsSize();
    void aServerThatStallsOrBreaksOffEndsInOneClearError_data();
    void aServerThatStallsOrBreaksOffEndsInOneClearError();
    void aCancelledSendEndsWithoutWaitingForTheServer();

private:
    // Shared by all tests. received() keeps growing across them, so each test compares against a
    // count taken just before its own send rather than an absolute number.
    std::unique_ptr<SmtpTestServer> servers;
};

void TestSmtpClient::initTestCase()
{
    servers = std::make_unique<SmtpTestServer>();
    QVERIFY2(servers->isRunning(), qPrintable(servers->errorString()));
}

void TestSmtpClient::tlsIsUsedAndReported_data()
{
    QTest::addColumn<QString>("server");
    // The mode asked of the client; the third column is what both the client and the server must
    // report.
    QTest::addColumn<MailTls>("tls");
    QTest::addColumn<bool>("encrypted");

    QTest::newRow("STARTTLS offered: upgraded")
        << QStringLiteral("starttls") << MailTls::UpgradeIfOffered << true;
    QTest::newRow("STARTTLS required and offered")
        << QStringLiteral("starttls") << MailTls::Required << true;
    QTest::newRow("implicit TLS") << QStringLiteral("implicit") << MailTls::Implicit << true;
    // With UpgradeIfOffered and no STARTTLS, the send still succeeds in plain text. The test
    // demands that result.encrypted says so.
    QTest::newRow("nothing offered: plain, and said so")
        << QStringLiteral("plain") << MailTls::UpgradeIfOffered << false;
}

void TestSmtpClient::tlsIsUsedAndReported()
{
    QFETCH(QString, server);
    QFETCH(MailTls, tls);
    QFETCH(bool, encrypted);

    // Counted first, so the check below proves exactly one new mail arrived.
    const qsizetype before = servers->received().size();
    // server() with only a name is expected to give no login; the final check insists on an
    // unauthenticated mail.
    const SmtpResult result = SmtpClient(servers->server(server), tls).send(envelope(), kMessage);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.encrypted, encrypted);
    const QList<ReceivedMail> received = servers->received();
    QCOMPARE(received.size(), before + 1);
    // The mail must land on the named server, and the server's own TLS flag must agree with what
    // the client reported.
    QCOMPARE(received.last().server, server);
    QCOMPARE(received.last().tls, encrypted);
    QVERIFY(!received.last().authenticated);
}

void TestSmtpClient::envelopeAndBytesArriveUnchanged()
{
    const SmtpResult result =
        SmtpClient(servers->server(QStringLiteral("starttls")), MailTls::UpgradeIfOffered)
            .send(envelope(), kMessage);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // last() relies on the send just above being the latest arrival.
    const ReceivedMail mail = servers->received().last();
    QCOMPARE(mail.mailFrom, envelope().sender);
    // Order matters here: the recipient list must match the envelope entry for entry.
    QCOMPARE(mail.rcptTos, envelope().recipients);
    // Lines starting with a dot were stuffed on the way and unstuffed by the server.
    QCOMPARE(mail.data, kMessage);
}

void TestSmtpClient::loginWithAuthLogin()
{
    // The second argument true makes the test expect a login. Required means the login may only
    // happen after STARTTLS succeeds.
    const SmtpResult result =
        SmtpClient(servers->server(QStringLiteral("starttls"), true), MailTls::Required)
            .send(envelope(), kMessage);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ReceivedMail mail = servers->received().last();
    QVERIFY(mail.authenticated);
    QCOMPARE(mail.mechanism, QStringLiteral("LOGIN"));

    // A user name without the login switch sends no credentials at all.
    MailServer noLogin = servers->server(QStringLiteral("implicit"), false);
    // Implicit TLS with the switch off: the send must still succeed, and the server must record no
    // authentication.
    QVERIFY(SmtpClient(noLogin, MailTls::Implicit).send(envelope(), kMessage).ok());
    QVERIFY(!servers->received().last().authenticated);
}

void TestSmtpClient::noLoginWhereStartTlsIsTakenAway()
{
    // This server takes a login before STARTTLS too: only the client keeps it back.
    const MailServer real = servers->server(QStringLiteral("starttls-any"), true);
    // AUTH LOGIN carries the user name and password base64-encoded, so these are the forms
    // searched for in the bytes the client sent.
    const QByteArray encodedUser = SmtpTestServer::user().toUtf8().toBase64();
    const QByteArray encodedPassword = SmtpTestServer::password().toUtf8().toBase64();
    // The attack works: a client content with an upgrade "if offered" logs in plainly.
    {
        // The proxy listens on its own port and relays to the real one. A port of 0 means it could
        // not listen.
        MailProxy attacker(quint16(real.port));
        QVERIFY(attacker.port() != 0);
        MailServer through = real;
        through.port = attacker.port();
        // Proves that this proxy really removes the protection. Without it, the refusal checked
        // below would prove nothing about the client.
        QVERIFY(SmtpClient(through, MailTls::UpgradeIfOffered).send(envelope(), kMessage).ok());
        QVERIFY2(attacker.fromClient().contains("AUTH LOGIN"), attacker.fromClient().constData());
        QVERIFY(attacker.fromClient().contains(encodedPassword));
        QVERIFY(servers->received().last().authenticated);
    }
    // Taken after the first block's delivered mail, so any arrival from the Required send would
    // show.
    const qsizetype before = servers->received().size();
    // A fresh proxy, so fromClient() and connections() cover only the Required attempt.
    MailProxy attacker(quint16(real.port));
    MailServer through = real;
    through.port = attacker.port();
    const SmtpResult result = SmtpClient(through, MailTls::Required).send(envelope(), kMessage);
    QVERIFY(!result.ok());
    // tlsNotOffered lets a caller tell this case apart from other failures.
    QVERIFY(result.tlsNotOffered);
    QVERIFY(!result.encrypted);
    QVERIFY2(result.error.contains(QStringLiteral("neither the login nor the message was sent")),
             qPrintable(result.error));
    const QByteArray sent = attacker.fromClient();
    // Exactly one connection: the client must not retry, whether over TLS or in plain text.
    QCOMPARE(attacker.connections(), 1);
    // The client still greets with EHLO, which is how it learns STARTTLS is missing. It must stop
    // there.
    QVERIFY2(sent.startsWith("EHLO "), sent.constData());
    // Neither the commands nor the credentials may appear, in raw or base64 form.
    for (const QByteArray &secret : {QByteArray("AUTH"), QByteArray("MAIL FROM"), encodedUser,
                                     encodedPassword, SmtpTestServer::password().toUtf8()})
        QVERIFY2(!sent.contains(secret), sent.constData());
    QCOMPARE(servers->received().size(), before);
}

void TestSmtpClient::refusedLoginIsClearAndKeepsThePasswordOut()
{
    MailServer server = servers->server(QStringLiteral("implicit"), true);
    // Only the password is wrong, so the server answers the login with a refusal.
    server.password = QStringLiteral("Wrong-password-for-test-42");
    const qsizetype before = servers->received().size();
    const SmtpResult result = SmtpClient(server, MailTls::Implicit).send(envelope(), kMessage);
    QVERIFY(!result.ok());
    // The error names the host and port tried, and quotes the server's reply code 535.
    QVERIFY2(result.error.contains(QStringLiteral("127.0.0.1:%1").arg(server.port)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("refused the login")), qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("535")), qPrintable(result.error));
    // Checks that the password leaks in neither its plain nor its base64 form, which is what AUTH
    // LOGIN would have sent.
    QVERIFY(!result.error.contains(server.password));
    QVERIFY(!result.error.contains(QString::fromLatin1(server.password.toUtf8().toBase64())));
    // A refused login must deliver nothing.
    QCOMPARE(servers->received().size(), before);
}

void TestSmtpClient::untrustedCertificateIsRefused_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<MailTls>("tls");
    QTest::addColumn<bool>("trustTestCa");
    // Text the error must also contain: the host that was asked for when the name does not match,
    // or the issuer when the chain is not trusted.
    QTest::addColumn<QString>("detail");

    QTest::newRow("implicit TLS, certificate for another host")
        << QStringLiteral("other-implicit") << MailTls::Implicit << true
        << QStringLiteral("127.0.0.1");
    // STARTTLS with a bad certificate must fail outright, even though UpgradeIfOffered would
    // accept a server that offers no TLS.
    QTest::newRow("STARTTLS, certificate for another host: no fall-back to plain")
        << QStringLiteral("other-starttls") << MailTls::UpgradeIfOffered << true
        << QStringLiteral("127.0.0.1");
    // trustTestCa false clears caFile, so only the system store is left and it does not know the
    // test issuer.
    QTest::newRow("issuer trusted by nobody: the system store alone")
        << QStringLiteral("implicit") << MailTls::Implicit << false
        << QStringLiteral("issuer certificate");
}

void TestSmtpClient::untrustedCertificateIsRefused()
{
    QFETCH(QString, server);
    QFETCH(MailTls, tls);
    QFETCH(bool, trustTestCa);
    QFETCH(QString, detail);

    MailServer target = servers->server(server, true);
    if (!trustTestCa)
        target.caFile.clear();
    const qsizetype before = servers->received().size();
    const SmtpResult result = SmtpClient(target, tls).send(envelope(), kMessage);
    QVERIFY(!result.ok());
    // Encrypted stays false even though a handshake was started.
    QVERIFY(!result.encrypted);
    QVERIFY2(result.error.contains(QStringLiteral("127.0.0.1:%1").arg(target.port)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("certificate or host name cannot be verified")),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(detail), qPrintable(result.error));
    // Nothing may be delivered after a failed check.
    QCOMPARE(servers->received().size(), before);
}

void TestSmtpClient::unusableEnvelopeNeverReachesTheWire_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("reason");

    // Written raw, this sender would end the MAIL FROM line and start a second RCPT TO command.
    QTest::newRow("CR LF in the sender")
        << QStringLiteral("ann@example.com>\r\nRCPT TO:<eve@example.com")
        << QStringList{QStringLiteral("bob@example.com")} << QStringLiteral("sender address");
    QTest::newRow("LF in a recipient")
        << QStringLiteral("ann@example.com")
        << QStringList{QStringLiteral("bob@example.com"), QStringLiteral("carl@example.com>\nDATA")}
        << QStringLiteral("recipient address");
    // An address that already carries its brackets would be doubly bracketed on the wire, so it is
    // refused as well.
    QTest::newRow("angle bracket in a recipient")
        << QStringLiteral("ann@example.com") << QStringList{QStringLiteral("<bob@example.com>")}
        << QStringLiteral("recipient address");
    // An empty recipient list is refused before any connection is made.
    QTest::newRow("no recipient") << QStringLiteral("ann@example.com") << QStringList()
                                  << QStringLiteral("no recipient");
}

void TestSmtpClient::unusableEnvelopeNeverReachesTheWire()
{
    QFETCH(QString, sender);
    QFETCH(QStringList, recipients);
    QFETCH(QString, reason);

    // A listener that counts connections stands in for the server: none may arrive.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // Takes the plain server's settings and swaps in the listener's port.
    MailServer server = servers->server(QStringLiteral("plain"));
    server.port = listener.serverPort();
    const SmtpResult result =
        SmtpClient(server, MailTls::UpgradeIfOffered).send({sender, recipients}, kMessage);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // A zero timeout checks without blocking. The send has already returned, so any connection it
    // made would be waiting by now.
    QVERIFY(!listener.waitForNewConnection(0));
    QVERIFY(!listener.hasPendingConnections());
}

void TestSmtpClient::unreachableServerIsNamed()
{
    QTcpServer listener;
    // Listening first gets a port that was just free. Closing the listener leaves the connection
    // to be refused.
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    MailServer server = servers->server(QStringLiteral("plain"));
    server.port = listener.serverPort();
    listener.close(); // nothing listens there any more
    const SmtpResult result =
        SmtpClient(server, MailTls::UpgradeIfOffered).send(envelope(), kMessage);
    QVERIFY(!result.ok());
    // Even an unreachable server must be named by host and port in the error.
    QVERIFY2(result.error.contains(QStringLiteral("127.0.0.1:%1").arg(server.port)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("refused or the server cannot be reached")),
             qPrintable(result.error));
}

void TestSmtpClient::refusedRecipientStopsTheMessage()
{
    SmtpEnvelope refused = envelope();
    // Placed between bob and carl, so an accepted recipient comes before the refused one.
    refused.recipients.insert(1, QStringLiteral("nobody@refused.invalid"));
    const qsizetype before = servers->received().size();
    const SmtpResult result =
        SmtpClient(servers->server(QStringLiteral("plain")), MailTls::UpgradeIfOffered)
            .send(refused, kMessage);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QStringLiteral("refused the message")),
             qPrintable(result.error));
    // The server's reply code and text are quoted verbatim.
    QVERIFY2(result.error.contains(QStringLiteral("550 5.1.1 Mailbox unavailable")),
             qPrintable(result.error));
    // Nothing is delivered even though bob was accepted: the client must stop before DATA.
    QCOMPARE(servers->received().size(), before);
}

void TestSmtpClient::aMessageOverTheServersLimitIsRefusedForItsSize_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<MailTls>("tls");

    QTest::newRow("plain") << QStringLiteral("plain") << MailTls::UpgradeIfOffered;
    // Here tls == Required is also the login switch passed to server(), so only this row logs in.
    QTest::newRow("after STARTTLS, with a login")
        << QStringLiteral("starttls") << MailTls::Required;
}

void TestSmtpClient::aMessageOverTheServersLimitIsRefusedForItsSize()
{
    QFETCH(QString, server);
    QFETCH(MailTls, tls);

    const qsizetype before = servers->received().size();
    // largeMessage makes the message at least one byte over the limit.
    const SmtpResult result = SmtpClient(servers->server(server, tls == MailTls::Required), tls)
                                  .send(envelope(), largeMessage(SmtpTestServer::sizeLimit() + 1));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QStringLiteral("larger than the server takes (at most 10")),
             qPrintable(result.error));
    // The server's 552 reply code must appear in the error.
    QVERIFY2(result.error.contains(QStringLiteral("552")), qPrintable(result.error));
    QCOMPARE(servers->received().size(), before);

    // Just within the limit it goes.
    QVERIFY(SmtpClient(servers->server(server, tls == MailTls::Required), tls)
                .send(envelope(), largeMessage(SmtpTestServer::sizeLimit() - 4096))
                .ok());
    QCOMPARE(servers->received().size(), before + 1);
}

void TestSmtpClient::aServerThatStallsOrBreaksOffEndsInOneClearError_data()
{
    QTest::addColumn<MailProxy::Misbehaviour>("misbehaviour");
    QTest::addColumn<QString>("expected");

    using M = MailProxy::Misbehaviour;
    using F = MailProxy::Fault;
    using S = MailProxy::Side;
    // The "2 seconds" in this text matches timeoutSeconds = 2 set in the test below.
    const QString silent = QStringLiteral("the server did not answer within 2 seconds");
    const QString brokeOff = QStringLiteral("the server broke off the conversation");
    QTest::newRow("no greeting") << M{F::Stall, S::Server, 0, {}} << silent;
    QTest::newRow("no answer to MAIL FROM") << M{F::Stall, S::Server, 0, "MAIL FROM"} << silent;
    // The message sent is 400000 bytes, more than the 100000 in the rows inside DATA.
    QTest::newRow("message stalls inside DATA") << M{F::Stall, S::Client, 100000, "DATA"} << silent;
    QTest::newRow("no answer after the message") << M{F::Stall, S::Server, 0, "DATA"} << silent;
    QTest::newRow("cut before the greeting") << M{F::Cut, S::Server, 0, {}} << brokeOff;
    QTest::newRow("cut inside DATA") << M{F::Cut, S::Client, 100000, "DATA"} << brokeOff;
}

void TestSmtpClient::aServerThatStallsOrBreaksOffEndsInOneClearError()
{
    QFETCH(MailProxy::Misbehaviour, misbehaviour);
    QFETCH(QString, expected);

    MailServer server = servers->server(QStringLiteral("plain"));
    // Attack::None is given explicitly here, whereas noLoginWhereStartTlsIsTakenAway builds the
    // proxy from the port alone.
    MailProxy proxy(quint16(server.port), MailProxy::Attack::None);
    proxy.misbehave(misbehaviour);
    server.port = proxy.port();
    // A short timeout keeps the stall rows quick.
    server.timeoutSeconds = 2;
    const qsizetype before = servers->received().size();
    const SmtpResult result =
        SmtpClient(server, MailTls::UpgradeIfOffered).send(envelope(), largeMessage(400000));
    // Confirms the fault was actually triggered, so the error comes from it and not from something
    // earlier.
    QVERIFY(proxy.misbehaved());
    QVERIFY(!result.ok());
    // The whole error must begin with this one prefix naming the server, followed by the specific
    // cause.
    QVERIFY2(result.error.startsWith(
                 QStringLiteral("Sending mail through 127.0.0.1:%1 failed: ").arg(server.port)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(expected), qPrintable(result.error));
    QCOMPARE(servers->received().size(), before);
}

void TestSmtpClient::aCancelledSendEndsWithoutWaitingForTheServer()
{
    MailServer server = servers->server(QStringLiteral("plain"));
    MailProxy proxy(quint16(server.port), MailProxy::Attack::None);
    // Same fault as the "message stalls inside DATA" row, but no timeout will end it.
    proxy.misbehave({MailProxy::Fault::Stall, MailProxy::Side::Client, 100000, "DATA"});
    server.port = proxy.port();
    // Longer than the test may run: only the cancel can end the send.
    server.timeoutSeconds = 3600;
    // Read by the client through a pointer from another thread, so it is atomic and must outlive
    // the send.
    std::atomic<bool> cancelled = false;
    SmtpClient client(server, MailTls::UpgradeIfOffered);
    client.setCancelFlag(&cancelled);
    // The send runs on its own thread so this thread can watch the proxy and set the flag. The
    // lambda captures client by reference.
    auto sending = std::async(std::launch::async,
                              [&] { return client.send(envelope(), largeMessage(400000)); });
    // Waits until the stall has actually struck, so the cancel lands mid-DATA.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.misbehaved(), 60000);
    cancelled = true;
    // Thirty seconds is far below the 3600-second timeout, so only the cancel can explain a ready
    // result.
    QCOMPARE(sending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const SmtpResult result = sending.get();
    QVERIFY2(result.error.contains(QStringLiteral("the send was cancelled")),
             qPrintable(result.error));
    // The client must also close its connection, not just return.
    QTRY_COMPARE(proxy.openConnections(), 0);
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
