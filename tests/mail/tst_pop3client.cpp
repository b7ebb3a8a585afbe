// SPDX-License-Identifier: GPL-3.0-or-later
// The POP3 client against a real Dovecot on loopback: TLS either way with verification, no login
// where an attacker takes the TLS offer away, the commands' answers, deletions that wait for QUIT,
// a session kept past libcurl's connection age, size limits and error texts.
#include "platform/mailwire/MimeParser.h"
#include "platform/mailwire/Pop3Client.h"

#include "MailProxy.h"
#include "Pop3TestServer.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

namespace {

// The login in any form POP3 knows: USER and PASS, or SASL PLAIN's base64.
bool revealsTheLogin(const QByteArray &sent)
{
    // SASL PLAIN sends an authorization identity, NUL, the user, NUL and the password, all in
    // base64; the empty first field matches a client that sends no authorization identity. The
    // raw-password check also covers PASS.
    const QByteArray user = Pop3TestServer::user().toUtf8();
    const QByteArray password = Pop3TestServer::password().toUtf8();
    return sent.contains(password) || sent.contains(('\0' + user + '\0' + password).toBase64()) ||
           sent.contains("USER " + user);
}

} // namespace

// One Pop3TestServer, started in initTestCase, serves most slots; slots needing another
// certificate or a mailbox they may change start their own. Each client call returns a struct
// whose ok() and error are checked.
class TestPop3Client : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void connectsEncrypted_data();
    void connectsEncrypted();
    void staysPlainOnlyWhenTheServerOffersNoTls();
    void noLoginWhereTheTlsOfferIsTakenAway_data();
    void noLoginWhereTheTlsOfferIsTakenAway();
    void keptAliveTheSessionOutlivesTheConnectionAge();
    void topGivesTheHeadersAlone();
    void retrGivesTheWholeMessageUnstuffed();
    void retrRefusesAMessageOverTheLimit();
    void deletionIsCommittedAtQuit();

    void refusesACertificateForAnotherHost_data();
    void refusesACertificateForAnotherHost();
    void refusesAServerOutsideTheTrustedCas();
    void wrongPasswordNamesTheServerNotThePassword();
    void closedPortNamesTheServer();
    void refusesHostNamesThatAreNotHostNames_data();
    void refusesHostNamesThatAreNotHostNames();

private:
    // Started once and shared. The deletion test uses a server of its own, so this mailbox keeps
    // kCount messages for every slot.
    Pop3TestServer m_server;
    // Message numbers are 1-based as in POP3; kLargeMessage and kStuffedMessage pick which of them
    // get special bodies.
    static constexpr int kCount = 12;
    static constexpr int kLargeMessage = 5;
    static constexpr int kStuffedMessage = 9;
};

// Builds 12 messages: message 5 gets 64 KiB of filler for the size limits, and message 9 gets
// dot-led lines for the unstuffing check. If the server fails to start, the whole test case stops
// with the server's error.
void TestPop3Client::initTestCase()
{
    QList<QByteArray> messages;
    for (int i = 1; i <= kCount; ++i) {
        QByteArray extra;
        if (i == kLargeMessage)
            extra = QByteArray(64 * 1024, 'x');
        if (i == kStuffedMessage)
            extra = ".a line that starts with a dot\n..and one with two";
        messages.append(Pop3TestServer::simpleMessage(i, extra));
    }
    QVERIFY2(m_server.start(messages), qPrintable(m_server.error()));
}

void TestPop3Client::connectsEncrypted_data()
{
    QTest::addColumn<bool>("implicitTls");
    QTest::newRow("STLS required on the plain port") << false;
    QTest::newRow("TLS from the first byte") << true;
}

void TestPop3Client::connectsEncrypted()
{
    QFETCH(bool, implicitTls);
    Pop3Client client;
    // On the plain port, MailTls::Required means STLS must succeed before login; the TLS port
    // speaks TLS from the start.
    const int port = implicitTls ? m_server.tlsPort() : m_server.plainPort();
    const Pop3Connected link =
        client.connect(m_server.server(port), implicitTls ? MailTls::Implicit : MailTls::Required);
    QVERIFY2(link.ok(), qPrintable(link.error));
    QVERIFY(link.encrypted);
    QVERIFY(client.isOpen());
    const Pop3Count stat = client.stat();
    QVERIFY2(stat.ok(), qPrintable(stat.error));
    QCOMPARE(stat.count, kCount);
    // Message 5's 65,536 filler bytes alone push the total over 64 KiB.
    QVERIFY(stat.totalBytes > 64 * 1024);
    QVERIFY(client.noop().ok());
    client.quit();
    QVERIFY(!client.isOpen());
}

void TestPop3Client::staysPlainOnlyWhenTheServerOffersNoTls()
{
    // With Certificate::None, the server offers no TLS at all.
    Pop3TestServer server(Pop3TestServer::Certificate::None);
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    Pop3Client client;
    const Pop3Connected link =
        client.connect(server.server(server.plainPort()), MailTls::UpgradeIfOffered);
    QVERIFY2(link.ok(), qPrintable(link.error));
    // UpgradeIfOffered carries on unencrypted when nothing is offered, and encrypted reports that.
    QVERIFY(!link.encrypted);
    QCOMPARE(client.stat().count, 1);
    // Asked for TLS from the first byte, the same server is refused rather than spoken to plainly.
    MailServer account = server.server(server.plainPort());
    // A TLS handshake sent to a plain-text port gets no handshake reply, so this short timeout
    // keeps the refused attempt from stalling the test.
    account.timeoutSeconds = 5;
    Pop3Client strict;
    QVERIFY(!strict.connect(account, MailTls::Implicit).ok());
}

void TestPop3Client::noLoginWhereTheTlsOfferIsTakenAway_data()
{
    QTest::addColumn<MailProxy::Attack>("attack");
    QTest::newRow("STLS taken out of CAPA") << MailProxy::Attack::RemoveOffer;
    QTest::newRow("CAPA answered -ERR") << MailProxy::Attack::RefuseCapa;
}

void TestPop3Client::noLoginWhereTheTlsOfferIsTakenAway()
{
    QFETCH(MailProxy::Attack, attack);
    // The attack works: a client content with an upgrade "if offered" logs in plainly.
    {
        // This runs in its own scope, so this proxy and client are gone before the second proxy is
        // made. The captured bytes prove the tampering makes a lenient client send the login,
        // which gives the negative checks below their meaning.
        MailProxy attacker(quint16(m_server.plainPort()), attack);
        QVERIFY(attacker.port() != 0);
        Pop3Client trusting;
        trusting.connect(m_server.server(attacker.port()), MailTls::UpgradeIfOffered);
        QVERIFY2(revealsTheLogin(attacker.fromClient()), attacker.fromClient().constData());
    }
    // A fresh proxy, so fromClient() and connections() cover only the Required client below.
    MailProxy attacker(quint16(m_server.plainPort()), attack);
    Pop3Client client;
    const Pop3Connected link = client.connect(m_server.server(attacker.port()), MailTls::Required);
    QVERIFY(!link.ok());
    // tlsNotOffered tells this refusal apart from a network or certificate failure.
    QVERIFY(link.tlsNotOffered);
    QVERIFY(!client.isOpen());
    QVERIFY2(link.error.contains(QStringLiteral("password were not sent")), qPrintable(link.error));
    QVERIFY2(link.error.contains(QStringLiteral("localhost")), qPrintable(link.error));
    // The client spoke to the server, but nothing of the login.
    const QByteArray sent = attacker.fromClient();
    // One connection only: the client made no second attempt.
    QCOMPARE(attacker.connections(), 1);
    // The session opened with CAPA, and the loop below checks that none of the four POP3 login
    // commands appears anywhere in what was sent.
    QVERIFY2(sent.startsWith("CAPA\r\n"), sent.constData());
    QVERIFY2(!revealsTheLogin(sent), sent.constData());
    for (const char *command : {"USER", "PASS", "AUTH", "APOP"})
        QVERIFY2(!sent.contains(command), sent.constData());
    // A server that does not offer TLS in truth meets the same refusal.
    Pop3TestServer plain(Pop3TestServer::Certificate::None);
    QVERIFY2(plain.start({Pop3TestServer::simpleMessage(1)}), qPrintable(plain.error()));
    // A temporary client is enough, since only the flag is checked.
    QVERIFY(Pop3Client().connect(plain.server(plain.plainPort()), MailTls::Required).tlsNotOffered);
}

// libcurl stops reusing a connection idle for longer than its connection age: keepAlive() sends
// NOOP in time, and a session left alone past the age ends without a second login.
void TestPop3Client::keptAliveTheSessionOutlivesTheConnectionAge()
{
    // Attack::None makes the proxy a plain relay, used here to count connections.
    MailProxy relay(quint16(m_server.plainPort()), MailProxy::Attack::None);
    Pop3Client client;
    // A 1-second idle limit. The loop below calls keepAlive every 100 ms for 3000 ms, three times
    // that limit, and every call must succeed.
    client.setMaxIdleSeconds(1);
    QVERIFY(client.connect(m_server.server(relay.port()), MailTls::Required).ok());
    const QDeadlineTimer kept(3000);
    while (!kept.hasExpired()) {
        const Pop3Result alive = client.keepAlive();
        QVERIFY2(alive.ok(), qPrintable(alive.error));
        QThread::msleep(100);
    }
    // After the loop the same session still answers STAT.
    const Pop3Count counted = client.stat();
    QVERIFY2(counted.ok(), qPrintable(counted.error));
    QCOMPARE(counted.count, kCount);

    // 3000 ms without keepAlive is far past the 1-second limit. The next command must report the
    // ended session instead of logging in again, which connections() == 1 confirms.
    QThread::msleep(3000);
    const Pop3Count late = client.stat();
    QVERIFY(!late.ok());
    QVERIFY2(late.error.contains(QStringLiteral("ended the session")), qPrintable(late.error));
    QVERIFY(!client.isOpen());
    QCOMPARE(relay.connections(), 1);
}

void TestPop3Client::topGivesTheHeadersAlone()
{
    Pop3Client client;
    QVERIFY(client.connect(m_server.server(m_server.tlsPort()), MailTls::Implicit).ok());
    // Message 7, zero body lines, at most 1 << 20 = 1,048,576 bytes.
    const Pop3Data head = client.top(7, 0, 1 << 20);
    QVERIFY2(head.ok(), qPrintable(head.error));
    QVERIFY(head.data.contains("Subject: Message 7\r\n"));
    QVERIFY(!head.data.contains("Body of message"));
    // Header-only data still parses, leaving a body that is empty or whitespace.
    const MimeParseResult parsed = parseMailMessage(head.data);
    QVERIFY(parsed.ok());
    QCOMPARE(parsed.message.subject, QStringLiteral("Message 7"));
    QCOMPARE(parsed.message.from, QStringLiteral("Sender 7 <sender7@example.com>"));
    QVERIFY(parsed.message.bodyText.trimmed().isEmpty());
}

void TestPop3Client::retrGivesTheWholeMessageUnstuffed()
{
    Pop3Client client;
    QVERIFY(client.connect(m_server.server(m_server.plainPort()), MailTls::UpgradeIfOffered).ok());
    const Pop3Data whole = client.retr(kStuffedMessage, 1 << 20);
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QVERIFY(whole.data.contains("Subject: Message 9\r\n"));
    // Raw retrieved data keeps CRLF, unlike parsed text.
    QVERIFY(whole.data.contains("\r\nBody of message 9\r\n"));
    // The server doubles a leading dot on the wire; the client gives the line back as written.
    QVERIFY(whole.data.contains("\r\n.a line that starts with a dot\r\n..and one with two\r\n"));
    // The terminating "." line of the multi-line answer is not part of the data.
    QVERIFY(!whole.data.endsWith(".\r\n"));
    // The next command on the same session still answers.
    const Pop3Data other = client.retr(3, 1 << 20);
    QVERIFY(other.ok());
    QVERIFY(other.data.contains("Body of message 3"));
}

void TestPop3Client::retrRefusesAMessageOverTheLimit()
{
    Pop3Client client;
    QVERIFY(client.connect(m_server.server(m_server.tlsPort()), MailTls::Implicit).ok());
    // 32 * 1024 = 32,768 is below message 5's 65,536 filler bytes, so the message is over the
    // limit. The error names the limit in bytes and the host.
    const Pop3Data refused = client.retr(kLargeMessage, 32 * 1024);
    QVERIFY(!refused.ok());
    QVERIFY(refused.data.isEmpty());
    QVERIFY2(refused.error.contains(QStringLiteral("32768")), qPrintable(refused.error));
    QVERIFY(refused.error.contains(QStringLiteral("localhost")));
    // Refused before the transfer: the session goes on.
    QVERIFY(client.isOpen());
    QCOMPARE(client.stat().count, kCount);
    // 128 * 1024 = 131,072 leaves room for the whole message.
    const Pop3Data accepted = client.retr(kLargeMessage, 128 * 1024);
    QVERIFY2(accepted.ok(), qPrintable(accepted.error));
    QVERIFY(accepted.data.size() > 64 * 1024);
    // The header request is held to its limit as well.
    QVERIFY(!client.top(kLargeMessage, 100000, 1024).ok());
}

// Uses its own three-message server, so the deletion does not change the shared mailbox the other
// slots count on.
void TestPop3Client::deletionIsCommittedAtQuit()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2),
                           Pop3TestServer::simpleMessage(3)}),
             qPrintable(server.error()));
    Pop3Client client;
    QVERIFY(client.connect(server.server(server.tlsPort()), MailTls::Implicit).ok());
    const Pop3Result dele = client.dele(2);
    QVERIFY2(dele.ok(), qPrintable(dele.error));
    // DELE only marks the message; the server keeps it until this session's QUIT.
    QCOMPARE(server.messagesOnServer(), 3);
    {
        // A second session, closed at the end of the block, still sees all three messages, and
        // closing it commits nothing from the first session.
        Pop3Client other;
        QVERIFY(other.connect(server.server(server.tlsPort()), MailTls::Implicit).ok());
        QCOMPARE(other.stat().count, 3);
    }
    QCOMPARE(server.messagesOnServer(), 3);
    client.quit();
    // QUIT commits the deletion.
    QCOMPARE(server.messagesOnServer(), 2);

    Pop3Client after;
    QVERIFY(after.connect(server.server(server.plainPort()), MailTls::UpgradeIfOffered).ok());
    QCOMPARE(after.stat().count, 2);
    // The new session numbers the messages afresh: the former message 3 is now number 2.
    QVERIFY(after.top(2, 0, 1 << 20).data.contains("Subject: Message 3"));
}

void TestPop3Client::refusesACertificateForAnotherHost_data()
{
    QTest::addColumn<bool>("implicitTls");
    QTest::newRow("STLS") << false;
    QTest::newRow("implicit TLS") << true;
}

void TestPop3Client::refusesACertificateForAnotherHost()
{
    QFETCH(bool, implicitTls);
    // The server presents a certificate for another host name. Both paths must refuse,
    // UpgradeIfOffered included, instead of carrying on unencrypted.
    Pop3TestServer server(Pop3TestServer::Certificate::OtherHost);
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    Pop3Client client;
    const Pop3Connected link =
        client.connect(server.server(implicitTls ? server.tlsPort() : server.plainPort()),
                       implicitTls ? MailTls::Implicit : MailTls::UpgradeIfOffered);
    QVERIFY(!link.ok());
    QVERIFY(!client.isOpen());
    QVERIFY2(link.error.contains(QStringLiteral("certificate")), qPrintable(link.error));
    QVERIFY2(link.error.contains(QStringLiteral("localhost")), qPrintable(link.error));
}

void TestPop3Client::refusesAServerOutsideTheTrustedCas()
{
    // Without the test CA the system's CAs alone cannot vouch for the server.
    MailServer account = m_server.server(m_server.tlsPort());
    // Clearing caFile leaves only the system's CAs.
    account.caFile.clear();
    Pop3Client client;
    const Pop3Connected link = client.connect(account, MailTls::Implicit);
    QVERIFY(!link.ok());
    QVERIFY2(link.error.contains(QStringLiteral("certificate")), qPrintable(link.error));
    QVERIFY(!client.isOpen());
}

void TestPop3Client::wrongPasswordNamesTheServerNotThePassword()
{
    MailServer account = m_server.server(m_server.plainPort());
    // The digits are checked on their own below, so that no part of the password may appear in the
    // error text.
    account.password = QStringLiteral("Wrong-Secret-4711");
    Pop3Client client;
    const Pop3Connected link = client.connect(account, MailTls::UpgradeIfOffered);
    QVERIFY(!link.ok());
    QVERIFY2(link.error.contains(QStringLiteral("localhost")), qPrintable(link.error));
    QVERIFY2(link.error.contains(QStringLiteral("password")), qPrintable(link.error));
    QVERIFY(!link.error.contains(account.password));
    QVERIFY(!link.error.contains(QStringLiteral("4711")));
    QVERIFY(!client.isOpen());
}

void TestPop3Client::closedPortNamesTheServer()
{
    MailServer account = m_server.server(m_server.plainPort());
    account.port = 1; // nothing listens there
    Pop3Client client;
    const Pop3Connected link = client.connect(account, MailTls::UpgradeIfOffered);
    QVERIFY(!link.ok());
    QVERIFY2(link.error.contains(QStringLiteral("localhost")), qPrintable(link.error));
    // A failed connect leaves no session, so later commands fail too.
    QVERIFY(!client.stat().ok());
}

void TestPop3Client::refusesHostNamesThatAreNotHostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    // The rows are a host with a path, a host with a user part, an empty host, and a user name
    // with CR LF that would add a DELE command line. Each must be refused before any session
    // opens.
    QTest::newRow("path") << QStringLiteral("localhost/x") << Pop3TestServer::user();
    QTest::newRow("user part") << QStringLiteral("evil@localhost") << Pop3TestServer::user();
    QTest::newRow("empty") << QString() << Pop3TestServer::user();
    QTest::newRow("line break in user")
        << QStringLiteral("localhost") << QStringLiteral("alice\r\nDELE 1");
}

void TestPop3Client::refusesHostNamesThatAreNotHostNames()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    MailServer account = m_server.server(m_server.plainPort());
    account.host = host;
    account.user = user;
    Pop3Client client;
    const Pop3Connected link = client.connect(account, MailTls::UpgradeIfOffered);
    QVERIFY(!link.ok());
    QVERIFY(!client.isOpen());
    // The error text must not echo the password.
    QVERIFY(!link.error.contains(account.password));
}

QTEST_GUILESS_MAIN(TestPop3Client)
#include "tst_pop3client.moc"
