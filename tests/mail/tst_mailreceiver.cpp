// SPDX-License-Identifier: GPL-3.0-or-later
// The receiving session against a real Dovecot: which messages a listing shows and in what order,
// the order of its signals while messages are read as the next ones arrive, skipped messages named
// with their reasons, no login to a server without TLS unless allowed, retrieval and its failure,
// an idle session kept open, deletion at the session's end, a connection cut mid-message and a
// session the server drops, and an end of the receiver in the middle of a listing.
#include "mail/MailReceiver.h"
#include "platform/services/AppSettings.h"

#include "MailProxy.h"
#include "Pop3TestServer.h"
#include "Skips.h"
#include "TestRoot.h"

#include <QHostAddress>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Every signal of a receiver as one line, in the order they arrived.
class Transcript : public QObject
{
public:
    // Each receiver signal is connected to a lambda that appends one line, so comparing the list
    // checks which signals came and in what order at once. A bool shows as 1 or 0, as the expected
    // lines show. lastError keeps the text of the latest tlsNotOffered or failed, lastUnlisted the
    // latest reason a message was skipped. The connections use this object as context, so they end
    // with the Transcript.
    explicit Transcript(MailReceiver &receiver)
    {
        connect(&receiver, &MailReceiver::connected, this,
                [this](bool encrypted) { add(QStringLiteral("connected %1").arg(encrypted)); });
        connect(&receiver, &MailReceiver::tlsNotOffered, this, [this](const QString &message) {
            lastError = message;
            add(QStringLiteral("tls not offered"));
        });
        connect(&receiver, &MailReceiver::counted, this,
                [this](int count) { add(QStringLiteral("counted %1").arg(count)); });
        // Lines carry the message number and the subject, which the messages built here give as
        // "Message n".
        connect(&receiver, &MailReceiver::headersListed, this, [this](int n, const MailMessage &m) {
            add(QStringLiteral("headers %1 %2").arg(n).arg(m.subject));
        });
        connect(&receiver, &MailReceiver::unlisted, this, [this](int n, const QString &reason) {
            lastUnlisted = reason;
            add(QStringLiteral("unlisted %1").arg(n));
        });
        connect(&receiver, &MailReceiver::attachmentsKnown, this, [this](int n, bool has) {
            add(QStringLiteral("attachments %1 %2").arg(n).arg(has));
        });
        connect(&receiver, &MailReceiver::listingFinished, this,
                [this] { add(QStringLiteral("finished")); });
        connect(&receiver, &MailReceiver::retrieved, this, [this](int n, const MailMessage &m) {
            add(QStringLiteral("retrieved %1 %2").arg(n).arg(m.subject));
        });
        connect(&receiver, &MailReceiver::retrieveFailed, this, [this](int n, const QString &) {
            add(QStringLiteral("retrieve failed %1").arg(n));
        });
        connect(&receiver, &MailReceiver::deleted, this,
                [this](int n) { add(QStringLiteral("deleted %1").arg(n)); });
        connect(&receiver, &MailReceiver::failed, this, [this](const QString &message) {
            lastError = message;
            add(QStringLiteral("failed"));
        });
        connect(&receiver, &MailReceiver::closed, this, [this] { add(QStringLiteral("closed")); });
    }

    QStringList lines;
    QString lastError;
    QString lastUnlisted;

private:
    void add(const QString &line) { lines.append(line); }
};

QByteArray withAttachment(int index)
{
    const QByteArray n = QByteArray::number(index);
    return "From: sender@example.com\nTo: alice@example.com\nSubject: Message " + n +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n"
           "--x\nContent-Type: text/plain\n\ntext\n"
           "--x\nContent-Type: image/jpeg\nContent-Disposition: attachment; filename=a.jpg\n"
           "Content-Transfer-Encoding: base64\n\n/9j/4AAQ\n"
           "--x\nContent-Type: image/jpeg\nContent-Disposition: attachment; filename=b.jpg\n"
           "Content-Transfer-Encoding: base64\n\n/9j/4AAQ\n--x--\n";
}

// The expected lines for messages first to last: headers, then the attachment mark, 1 only for
// numbers in withAttachments. listingOf(41, 50) gives 20 lines; with first past last, as 51 and
// 50, it gives none.
QStringList listingOf(int first, int last, const QSet<int> &withAttachments = {})
{
    QStringList lines;
    for (int n = first; n <= last; ++n) {
        lines.append(QStringLiteral("headers %1 Message %1").arg(n));
        lines.append(QStringLiteral("attachments %1 %2").arg(n).arg(withAttachments.contains(n)));
    }
    return lines;
}

} // namespace

class TestMailReceiver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void listsTheNewestMessagesAscending_data();
    void listsTheNewestMessagesAscending();
    void attachmentMarksKeepTheirOrder();
    void emptyMailboxListsNothing();
    void skipsMessagesWhoseHeadersCannotBeRead();
    void refusedRetrievalKeepsTheTile();
    void aServerWithoutTlsGetsALoginOnlyWhenAllowed();
    void settingsGiveTheCaFileAndTheSizeLimit();
    void retrievesAndDeletesOnTheOpenSession();
    void failedRetrieveClosesTheSession();
    void anIdleSessionStaysUsablePastTheConnectionAge();
    void aRetrievalCutMidwayEndsTheSessionWithOneError();
    void aSessionTheServerDropsIsSaidAndItsDeletionsAreNotLost();
    void newReceiveClosesThePreviousSession();
    void loginFailureNamesTheServer();
    void port995SpeaksTlsFromTheFirstByte();
    void endingDuringAListingQuits();
    void endingWhileTheServerIsSilentDoesNotWaitForIt();

private:
    // A fresh root for each test function, made in init.
    std::unique_ptr<TestRoot> m_root;
};

void TestMailReceiver::init()
{
    // The old root gives the current directory back first, then the new one takes it.
    m_root.reset();
    m_root = std::make_unique<TestRoot>();
}

// The listing covers the newest limit messages, from count - limit + 1 but not below 1: 50 - 10 +
// 1 = 41; 3 - 10 + 1 is below 1, so all three from 1; a limit of 0 gives 51, past the last
// message, so only the count is reported.
void TestMailReceiver::listsTheNewestMessagesAscending_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("first");
    QTest::newRow("50 messages, 10 read") << 50 << 10 << 41;
    QTest::newRow("3 messages, 10 read") << 3 << 10 << 1;
    QTest::newRow("50 messages, none read") << 50 << 0 << 51;
}

// isBusy holds from receive until the listing ends, while isOpen stays true after it: the session
// is kept for later retrievals. "connected 1" on the plain port means the connection was made
// encrypted there.
void TestMailReceiver::listsTheNewestMessagesAscending()
{
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(int, first);
    Pop3TestServer server;
    QList<QByteArray> messages;
    for (int i = 1; i <= count; ++i)
        messages.append(Pop3TestServer::simpleMessage(i));
    // start returns false when the server cannot be started, and error() gives the reason shown by
    // the check.
    QVERIFY2(server.start(messages), qPrintable(server.error()));

    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QVERIFY(!receiver.isBusy());
    receiver.receive(server.server(server.plainPort()), limit);
    QVERIFY(receiver.isBusy());
    QVERIFY(finished.wait(60000));
    QVERIFY(!receiver.isBusy());
    QVERIFY(receiver.isOpen());
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted %1").arg(count)} +
        listingOf(first, count) + QStringList{QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
}

// Each message is read for its attachments while the next one is fetched; the answers still come
// message by message, each mark after its headers and before the next message's. Large messages
// (a tile before they are fetched) and one whose headers cannot be read are among them.
void TestMailReceiver::attachmentMarksKeepTheirOrder()
{
    const QByteArray large(400 * 1024, 'l');
    Pop3TestServer server;
    QList<QByteArray> messages;
    QSet<int> marked;
    for (int i = 1; i <= 30; ++i) {
        if (i % 3 == 0) {
            QByteArray message = withAttachment(i);
            if (i == 12) // the attachment after a large text part
                message.insert(message.indexOf("--x\nContent-Type: image/jpeg"),
                               "--x\nContent-Type: text/plain\n\n" + large + "\n");
            messages.append(message);
            marked.insert(i);
        } else if (i == 20) {
            messages.append("\nno header at all\n" + large + "\n");
        } else {
            messages.append(
                Pop3TestServer::simpleMessage(i, i == 7 ? large : QByteArray(40000, 'p')));
        }
    }
    QVERIFY2(server.start(messages), qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(server.plainPort()), 30);
    QVERIFY(finished.wait(60000));
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 30")} +
        listingOf(1, 19, marked) + QStringList{QStringLiteral("unlisted 20")} +
        listingOf(21, 30, marked) + QStringList{QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
}

// With no messages the count is 0 and the listing ends at once, with no header or attachment
// lines.
void TestMailReceiver::emptyMailboxListsNothing()
{
    Pop3TestServer server;
    QVERIFY2(server.start({}), qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));
    QCOMPARE(transcript.lines,
             (QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 0"),
                          QStringLiteral("finished")}));
}

// Message 2 begins with the blank line that ends a header, so it has none; the listing goes on to
// message 3, whose attachment mark still comes, and the session stays open.
void TestMailReceiver::skipsMessagesWhoseHeadersCannotBeRead()
{
    Pop3TestServer server;
    QVERIFY2(
        server.start({Pop3TestServer::simpleMessage(1), "\nno header at all\n", withAttachment(3)}),
        qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));
    // The skipped message is named, with the reason, and the listing goes on.
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 3")} + listingOf(1, 1) +
        QStringList{QStringLiteral("unlisted 2")} + listingOf(3, 3, {3}) +
        QStringList{QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
    // The server's TOP n 0 of a message that starts with its blank line is that line alone.
    QCOMPARE(transcript.lastUnlisted, QStringLiteral("the message has no header."));
    QVERIFY(receiver.isOpen());
}

// The limit is 32 KiB and message 2 grows by a 64 KiB text part. Its headers are still listed but
// its attachment mark is 0, while message 3, below the limit, keeps its mark.
void TestMailReceiver::refusedRetrievalKeepsTheTile()
{
    Pop3TestServer server;
    QByteArray large = withAttachment(2);
    large.insert(large.indexOf("--x--"),
                 "--x\nContent-Type: text/plain\n\n" + QByteArray(64 * 1024, 'l') + "\n");
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), large, withAttachment(3)}),
             qPrintable(server.error()));
    MailReceiver receiver;
    receiver.setMaxMessageBytes(32 * 1024);
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));
    // Message 2 is over the limit: its tile stays, without the attachment mark, and the session
    // goes on with message 3.
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 3")} + listingOf(1, 2) +
        listingOf(3, 3, {3}) + QStringList{QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
    QVERIFY(receiver.isOpen());
}

// Without STLS on offer nothing is received and the receiver says why; allowed for this
// connection, the same server is listed over a plain connection, reported unencrypted.
void TestMailReceiver::aServerWithoutTlsGetsALoginOnlyWhenAllowed()
{
    // A server without a certificate offers no STLS, so the first receive stops before any login.
    Pop3TestServer server(Pop3TestServer::Certificate::None);
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy refused(&receiver, &MailReceiver::tlsNotOffered);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    MailServer account = server.server(server.plainPort());
    receiver.receive(account, 10);
    QVERIFY(refused.wait(60000));
    QCOMPARE(transcript.lines, QStringList{QStringLiteral("tls not offered")});
    QVERIFY2(transcript.lastError.contains(QStringLiteral("localhost")),
             qPrintable(transcript.lastError));
    QVERIFY(!receiver.isBusy());
    QVERIFY(!receiver.isOpen());

    // The same account, now allowing a login without TLS; mid(1) skips the line of the refused
    // attempt, and "connected 0" reports the session unencrypted.
    account.clearLoginAllowed = true;
    receiver.receive(account, 10);
    QVERIFY(finished.wait(60000));
    QCOMPARE(transcript.lines.mid(1),
             (QStringList{QStringLiteral("connected 0"), QStringLiteral("counted 1")} +
              listingOf(1, 1) + QStringList{QStringLiteral("finished")}));
}

// The CA file and the size limit come only from Settings.ini here. The account's own CA file is
// cleared, so "connected 1" shows that the settings' file was used, and a refusal whose text holds
// 32768, which is 32 * 1024, shows that the limit was read. The inner scope ends the QSettings, so
// its values are written before the receiver starts.
void TestMailReceiver::settingsGiveTheCaFileAndTheSizeLimit()
{
    Pop3TestServer server;
    QByteArray large = Pop3TestServer::simpleMessage(2, QByteArray(64 * 1024, 'l'));
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), large}), qPrintable(server.error()));
    const AppSettings settings(m_root->path());
    QCOMPARE(settings.ensureDefaults(), QString());
    {
        QSettings ini(settings.fileName(), QSettings::IniFormat);
        ini.setValue("Mail/CaFile", server.caFile());
        ini.setValue("Mail/MaxMessageBytes", 32 * 1024);
    }
    MailServer account = server.server(server.plainPort());
    account.caFile.clear();
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy failedRetrieve(&receiver, &MailReceiver::retrieveFailed);
    receiver.receive(account, 10);
    QVERIFY2(finished.wait(60000), qPrintable(transcript.lines.join(u'|') + transcript.lastError));
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 2")} + listingOf(1, 2) +
        QStringList{QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
    // Message 2 of over 64 KiB was listed, but retrieving it must be refused as over the limit.
    receiver.retrieve(2);
    QVERIFY(failedRetrieve.wait(30000));
    QVERIFY2(failedRetrieve.at(0).at(1).toString().contains(QStringLiteral("32768")),
             qPrintable(failedRetrieve.at(0).at(1).toString()));
}

// retrieved carries the number and the parsed MailMessage. markDeleted reports each deletion at
// once, yet the server still holds all three messages until close ends the session; only then do 1
// and 3 go.
void TestMailReceiver::retrievesAndDeletesOnTheOpenSession()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), withAttachment(2),
                           Pop3TestServer::simpleMessage(3)}),
             qPrintable(server.error()));
    MailReceiver receiver;
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy retrieved(&receiver, &MailReceiver::retrieved);
    QSignalSpy deleted(&receiver, &MailReceiver::deleted);
    QSignalSpy closed(&receiver, &MailReceiver::closed);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));

    receiver.retrieve(2);
    QVERIFY(retrieved.wait(30000));
    QCOMPARE(retrieved.at(0).at(0).toInt(), 2);
    const MailMessage message = retrieved.at(0).at(1).value<MailMessage>();
    QCOMPARE(message.subject, QStringLiteral("Message 2"));
    QCOMPARE(message.attachments.size(), 2);
    QCOMPARE(message.attachments.at(1).fileName, QStringLiteral("b.jpg"));

    receiver.markDeleted(1);
    receiver.markDeleted(3);
    QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 2, 30000);
    QCOMPARE(deleted.at(1).at(0).toInt(), 3);
    QCOMPARE(server.messagesOnServer(), 3);
    receiver.close();
    QVERIFY(closed.wait(30000));
    QVERIFY(!receiver.isOpen());
    QCOMPARE(server.messagesOnServer(), 1);
}

// Retrieving a message that does not exist fails with the server named and closes the session; the
// deletion marked just before is reported first. A later retrieve then fails at once without a
// session.
void TestMailReceiver::failedRetrieveClosesTheSession()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy failedRetrieve(&receiver, &MailReceiver::retrieveFailed);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));
    receiver.markDeleted(1);
    receiver.retrieve(7); // there is no message 7
    QVERIFY(failedRetrieve.wait(30000));
    QVERIFY2(failedRetrieve.at(0).at(1).toString().contains(QStringLiteral("localhost")),
             qPrintable(failedRetrieve.at(0).at(1).toString()));
    QTRY_VERIFY(!receiver.isOpen());
    // Until the next receive every view fails the same way, without a server.
    receiver.retrieve(1);
    QVERIFY(failedRetrieve.wait(30000));
    QCOMPARE(transcript.lines.mid(transcript.lines.indexOf(QStringLiteral("finished")) + 1),
             (QStringList{QStringLiteral("deleted 1"), QStringLiteral("retrieve failed 7"),
                          QStringLiteral("closed"), QStringLiteral("retrieve failed 1")}));
}

// libcurl would drop the connection after a second idle: the receiver's NOOPs keep the session
// open, and a message is still shown over it afterwards.
void TestMailReceiver::anIdleSessionStaysUsablePastTheConnectionAge()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2)}),
             qPrintable(server.error()));
    MailReceiver receiver;
    receiver.setMaxIdleSeconds(1);
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy retrieved(&receiver, &MailReceiver::retrieved);
    receiver.receive(server.server(server.plainPort()), 10);
    QVERIFY(finished.wait(60000));
    // The wait of 3.5 seconds is more than three times the one-second idle age set above.
    QTest::qWait(3500);
    QVERIFY(receiver.isOpen());
    receiver.retrieve(1);
    QVERIFY2(retrieved.wait(30000), qPrintable(transcript.lines.join(u'|')));
    QCOMPARE(transcript.lines.mid(transcript.lines.indexOf(QStringLiteral("finished"))),
             (QStringList{QStringLiteral("finished"), QStringLiteral("retrieved 1 Message 1")}));
}

// Over TLS, so the cut falls inside the encrypted stream as a broken network leaves it.
void TestMailReceiver::aRetrievalCutMidwayEndsTheSessionWithOneError()
{
    Pop3TestServer server;
    QByteArray body;
    // Lines of 70 bytes and a newline, 71 in all, until at least 1,000,000: 14085 lines, 1,000,035
    // bytes.
    while (body.size() < 1000000)
        body += QByteArray(70, 'b') + '\n';
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1, body)}), qPrintable(server.error()));
    // The relay passes traffic through unchanged until misbehave is called, so the listing goes
    // through it normally.
    MailProxy relay(quint16(server.plainPort()), MailProxy::Attack::None);
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy failedRetrieve(&receiver, &MailReceiver::retrieveFailed);
    receiver.receive(server.server(relay.port()), 10);
    QVERIFY(finished.wait(60000));
    QCOMPARE(transcript.lines.first(), QStringLiteral("connected 1"));

    // The fault is set only after the listing, so only the retrieval meets the cut on the server
    // side.
    relay.misbehave({MailProxy::Fault::Cut, MailProxy::Side::Server, 300000, {}});
    receiver.retrieve(1);
    QVERIFY2(failedRetrieve.wait(60000), qPrintable(transcript.lines.join(u'|')));
    QVERIFY(relay.misbehaved());
    const QString error = failedRetrieve.at(0).at(1).toString();
    QVERIFY2(error.contains(QStringLiteral("localhost")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("connection was broken off")), qPrintable(error));
    // The cut must bring exactly one retrieve failure and one closed, with no separate failed
    // signal.
    QTRY_COMPARE(transcript.lines.mid(transcript.lines.indexOf(QStringLiteral("finished")) + 1),
                 (QStringList{QStringLiteral("retrieve failed 1"), QStringLiteral("closed")}));
    QVERIFY(!receiver.isOpen());

    // The next receive opens a new session, and the message comes whole.
    QSignalSpy retrieved(&receiver, &MailReceiver::retrieved);
    // The finished spy already holds one emission; wait returns on the next one, from this new
    // session.
    receiver.receive(server.server(relay.port()), 10);
    QVERIFY(finished.wait(60000));
    receiver.retrieve(1);
    QVERIFY(retrieved.wait(60000));
    // The first line of the body must be in the message retrieved over the new session.
    QVERIFY(retrieved.at(0).at(1).value<MailMessage>().bodyText.contains(
        QString::fromLatin1(body.left(70))));
}

// POP3 servers end a session left idle; what was marked for deletion in it stays on the server,
// and the person is told so rather than finding the messages back without a word.
void TestMailReceiver::aSessionTheServerDropsIsSaidAndItsDeletionsAreNotLost()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2)}),
             qPrintable(server.error()));
    MailProxy relay(quint16(server.plainPort()), MailProxy::Attack::None);
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    QSignalSpy deleted(&receiver, &MailReceiver::deleted);
    QSignalSpy failedRetrieve(&receiver, &MailReceiver::retrieveFailed);
    receiver.receive(server.server(relay.port()), 10);
    QVERIFY(finished.wait(60000));
    receiver.markDeleted(1);
    QVERIFY(deleted.wait(30000));
    // The relay drops the idle connection as a server ending an idle session would; idleDrops
    // confirms it before the retrieval is tried.
    relay.dropIdleAfter(1500);
    QTRY_COMPARE_WITH_TIMEOUT(relay.idleDrops(), 1, 30000);

    receiver.retrieve(2);
    QVERIFY(failedRetrieve.wait(60000));
    const QString error = failedRetrieve.at(0).at(1).toString();
    QVERIFY2(error.contains(QStringLiteral("the server ended the session")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("1 message marked for deletion is still on the server")),
             qPrintable(error));
    QTRY_VERIFY(!receiver.isOpen());
    // Both messages are still on the server: the deletion marked in the dropped session was never
    // committed, and the error says how many.
    QCOMPARE(server.messagesOnServer(), 2);
    QCOMPARE(transcript.lines.mid(transcript.lines.indexOf(QStringLiteral("finished")) + 1),
             (QStringList{QStringLiteral("deleted 1"), QStringLiteral("retrieve failed 2"),
                          QStringLiteral("closed")}));
}

// The second receive is called before the first listing has ended, with a deletion marked in
// between. The first session still finishes its listing, commits the deletion and closes, and the
// new session then counts one message, numbered 1, whose subject is "Message 2".
void TestMailReceiver::newReceiveClosesThePreviousSession()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1), Pop3TestServer::simpleMessage(2)}),
             qPrintable(server.error()));
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(server.plainPort()), 10);
    receiver.markDeleted(1);
    receiver.receive(server.server(server.plainPort()), 10);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    // The first session's deletion was committed by the second receive.
    const QStringList expected =
        QStringList{QStringLiteral("connected 1"), QStringLiteral("counted 2")} + listingOf(1, 2) +
        QStringList{QStringLiteral("finished"),        QStringLiteral("deleted 1"),
                    QStringLiteral("closed"),          QStringLiteral("connected 1"),
                    QStringLiteral("counted 1"),       QStringLiteral("headers 1 Message 2"),
                    QStringLiteral("attachments 1 0"), QStringLiteral("finished")};
    QCOMPARE(transcript.lines, expected);
}

// With a wrong password only failed arrives; its text names the host but not the password, and the
// receiver is left neither busy nor open.
void TestMailReceiver::loginFailureNamesTheServer()
{
    Pop3TestServer server;
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    MailServer account = server.server(server.plainPort());
    account.password = QStringLiteral("not-the-password");
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy failed(&receiver, &MailReceiver::failed);
    receiver.receive(account, 10);
    QVERIFY(failed.wait(60000));
    QCOMPARE(transcript.lines, QStringList{QStringLiteral("failed")});
    QVERIFY(transcript.lastError.contains(QStringLiteral("localhost")));
    QVERIFY(!transcript.lastError.contains(account.password));
    QVERIFY(!receiver.isBusy());
    QVERIFY(!receiver.isOpen());
}

void TestMailReceiver::port995SpeaksTlsFromTheFirstByte()
{
    // The test is skipped unless the variable is set; on port 995 the connection must be encrypted
    // from the start, and the listing must still come.
    CORVANO_REQUIRE(qEnvironmentVariableIsSet("CORVANO_IN_NETNS"),
                    "port 995 is used only inside the tests' own network namespace");
    Pop3TestServer server(Pop3TestServer::Certificate::Localhost,
                          Pop3TestServer::TlsPort::WellKnown);
    QVERIFY2(server.start({Pop3TestServer::simpleMessage(1)}), qPrintable(server.error()));
    QCOMPARE(server.tlsPort(), 995);
    MailReceiver receiver;
    Transcript transcript(receiver);
    QSignalSpy finished(&receiver, &MailReceiver::listingFinished);
    receiver.receive(server.server(995), 10);
    QVERIFY(finished.wait(60000));
    QCOMPARE(transcript.lines.first(), QStringLiteral("connected 1"));
    QVERIFY(transcript.lines.contains(QStringLiteral("headers 1 Message 1")));
}

void TestMailReceiver::endingDuringAListingQuits()
{
    Pop3TestServer server;
    QList<QByteArray> messages;
    // Two hundred messages of about 20000 bytes keep the listing busy when the receiver is
    // destroyed after the first headers.
    for (int i = 1; i <= 200; ++i)
        messages.append(Pop3TestServer::simpleMessage(i, QByteArray(20000, 'z')));
    QVERIFY2(server.start(messages), qPrintable(server.error()));
    MailProxy relay(quint16(server.plainPort()), MailProxy::Attack::None);
    auto receiver = std::make_unique<MailReceiver>();
    QSignalSpy listed(receiver.get(), &MailReceiver::headersListed);
    receiver->receive(server.server(relay.port()), 200);
    QVERIFY(listed.wait(60000));
    receiver->markDeleted(1); // queued behind the listing, so never sent
    receiver.reset();
    // The relay must reach no open connections, and all 200 messages must stay on the server, so
    // the queued deletion was never sent.
    QTRY_COMPARE(relay.openConnections(), 0);
    QCOMPARE(server.messagesOnServer(), 200);
}

void TestMailReceiver::endingWhileTheServerIsSilentDoesNotWaitForIt()
{
    // A server that takes the connection and never greets. Its answer time is longer than the
    // test program may run, so only cancelling lets the receiver end.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    MailServer account;
    account.host = QStringLiteral("localhost");
    account.port = silent.serverPort();
    account.user = Pop3TestServer::user();
    account.password = Pop3TestServer::password();
    // An hour, so only cancelling ends the receiver within the test's time.
    account.timeoutSeconds = 3600;
    auto receiver = std::make_unique<MailReceiver>();
    receiver->receive(account, 10);
    QVERIFY(silent.waitForNewConnection(30000));
    QTcpSocket *client = silent.nextPendingConnection();
    // Destroying the receiver must close its side: the accepted socket is either already
    // unconnected or disconnects within 30 seconds.
    receiver.reset();
    QVERIFY(client->state() == QAbstractSocket::UnconnectedState ||
            client->waitForDisconnected(30000));
}

QTEST_GUILESS_MAIN(TestMailReceiver)
#include "tst_mailreceiver.moc"
