// SPDX-License-Identifier: GPL-3.0-or-later
// The link's wire parsers on their own: discovery datagrams and connection frames, whole, cut,
// damaged and over their limits, fed in pieces of every size.
#include "platform/link/DiscoveryMessage.h"
#include "platform/link/LinkFrame.h"
#include "platform/link/LinkSettings.h"
#include "platform/link/WireCodec.h"

#include <QTest>

namespace {

// An Answer with every field filled and two profiles, one of them with a non-ASCII name. It is the
// base for the round trips and for the damaged rows. The byte offsets in discoveryRefused_data
// rest on its field lengths: "m-1" is 3 bytes, "Corvano" 7 and "desk" 4.
DiscoveryMessage answer()
{
    DiscoveryMessage message;
    message.kind = DiscoveryMessage::Kind::Answer;
    message.managerIdentifier = QStringLiteral("m-1");
    message.managerText = QStringLiteral("Corvano");
    message.hostName = QStringLiteral("desk");
    message.tcpPort = 4000;
    message.profiles = {{QStringLiteral("p-1"), QStringLiteral("CorvanoApp1:Anna 42")},
                        {QStringLiteral("p-2"), QStringLiteral("CorvanoApp1:Zoë 7")}};
    return message;
}

// A string as the wire carries it: a 16-bit length, then the bytes unchecked. Rows can therefore
// carry control characters or invalid UTF-8 and leave it to the parser under test to refuse them.
// For example, text("abc") is five bytes: two for the length and three for the letters.
QByteArray text(QByteArrayView utf8)
{
    WireWriter out;
    out.u16(quint16(utf8.size()));
    out.bytes(utf8);
    return out.data();
}

// The rows of frames_data expect a limit of 1000 bytes for a photo stream, 5000 for a package and
// 64 bytes for a description, so these are the values those rows are written against.
FrameLimits limits()
{
    return {1000, 5000, 64};
}

// The head of a resource frame: a type byte, the description in the form text() gives, and a
// 64-bit body length. The body is not part of it, so rows append it themselves, as in
// head("Picture", 3) + "abc".
QByteArray head(QByteArrayView description, quint64 length)
{
    WireWriter out;
    out.u8(quint8(FrameType::Resource));
    out.bytes(text(description));
    out.u64(length);
    return out.data();
}

// What run() gathered: every event other than None in order, the bytes that Body and BodyEnd
// events consumed, and an error text.
struct Outcome
{
    QList<FrameReader::Event> events;
    QByteArray body;
    QString error;
};

// Feeds data in pieces of at most piece bytes, as a connection would hand them over.
Outcome run(const QByteArray &data, qsizetype piece)
{
    // A new reader for each call, so each piece size starts again from the first byte of the data.
    FrameReader reader(limits());
    Outcome outcome;
    qsizetype at = 0;
    while (true) {
        // A negative want means the reader has stopped; lengthCheckedBeforeBody sees -1 after an
        // Error. A positive want with no data left ends the loop without any event, which is how
        // the cut rows end with no error.
        const qint64 want = reader.wanted();
        if (want < 0)
            break;
        if (want > 0 && at == data.size())
            break;
        // At most piece bytes, never past the end. With 10 bytes, a piece of 3 and at == 9, the
        // chunk is the last single byte.
        const QByteArrayView chunk = QByteArrayView(data).sliced(at, qMin(piece, data.size() - at));
        qsizetype consumed = 0;
        const FrameReader::Event event = reader.feed(chunk, &consumed);
        // A reader that takes more than it asked for could read across a frame boundary. An Error
        // event later in the run still replaces this text with the reader's own.
        if (consumed > want)
            outcome.error = QStringLiteral("took more than it wanted");
        // Only the consumed front of the chunk is body. A chunk that runs from the end of one body
        // into the next head therefore adds no head bytes to body.
        if (event == FrameReader::Event::Body || event == FrameReader::Event::BodyEnd)
            outcome.body.append(chunk.first(consumed));
        if (event != FrameReader::Event::None)
            outcome.events.append(event);
        if (event == FrameReader::Event::Error)
            outcome.error = reader.error();
        // The loop advances by what was consumed, not by the chunk size, so bytes the reader left
        // are offered again in the next turn.
        at += consumed;
    }
    return outcome;
}

} // namespace

// QtTest runs each _data slot first to fill the rows its test slot then fetches one by one.
class TestLinkParsers : public QObject
{
    Q_OBJECT
private slots:
    void discoveryRoundTrip_data();
    void discoveryRoundTrip();
    void discoveryRefused_data();
    void discoveryRefused();
    void discoveryCutAnywhere();
    void frames_data();
    void frames();
    void lengthCheckedBeforeBody();
    void classification_data();
    void classification();
    void targets_data();
    void targets();
};

// encode() followed by decode() must give back an equal message, for a query, a goodbye and
// answers with two profiles and with none.
void TestLinkParsers::discoveryRoundTrip_data()
{
    QTest::addColumn<DiscoveryMessage>("message");
    DiscoveryMessage query;
    query.managerIdentifier = QStringLiteral("abc");
    DiscoveryMessage goodbye = query;
    goodbye.kind = DiscoveryMessage::Kind::Goodbye;
    DiscoveryMessage empty = answer();
    empty.profiles.clear();
    QTest::newRow("query") << query;
    QTest::newRow("goodbye") << goodbye;
    QTest::newRow("answer with two profiles") << answer();
    QTest::newRow("answer without profiles") << empty;
}

void TestLinkParsers::discoveryRoundTrip()
{
    QFETCH(DiscoveryMessage, message);
    DiscoveryMessage decoded;
    QVERIFY(DiscoveryMessage::decode(message.encode(), decoded));
    QCOMPARE(decoded, message);
}

void TestLinkParsers::discoveryRefused_data()
{
    // Each row breaks one thing in an otherwise valid datagram, or builds a short one by hand.
    QTest::addColumn<QByteArray>("datagram");
    const QByteArray good = answer().encode();
    QByteArray badMagic = good;
    // Bytes 0 to 3 are the magic, byte 4 the version and byte 5 the kind.
    badMagic[0] = 'X';
    QByteArray badVersion = good;
    badVersion[4] = 2;
    QByteArray badKind = good;
    badKind[5] = 9;
    QByteArray zeroPort = good;
    // magic 4, version, kind, id (2+3), text (2+7), host (2+4): the port follows.
    zeroPort[6 + 5 + 9 + 6] = 0;
    zeroPort[6 + 5 + 9 + 6 + 1] = 0;
    // Magic, version 1, kind 1 and nothing else. Each row built on it ends after a single
    // identifier, so the test shows only that the datagram as a whole is refused.
    const QByteArray prefix = QByteArray("CVLD\x01\x01", 6);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("magic") << badMagic;
    QTest::newRow("version") << badVersion;
    QTest::newRow("kind") << badKind;
    QTest::newRow("port 0") << zeroPort;
    QTest::newRow("trailing byte") << good + 'x';
    QTest::newRow("empty identifier") << prefix + text("");
    QTest::newRow("identifier with newline") << prefix + text("a\nb");
    QTest::newRow("identifier with DEL") << prefix + text("a\x7f");
    QTest::newRow("identifier with C1 control") << prefix + text("a\xc2\x85");
    QTest::newRow("invalid UTF-8") << prefix + text("\xff\xfe");
    QTest::newRow("overlong UTF-8") << prefix + text("\xc0\xaf");
    // One byte past kMaxText.
    QTest::newRow("text too long")
        << prefix + text(QByteArray(DiscoveryMessage::kMaxText + 1, 'a'));
    // The length field says 9 bytes but only 3 follow.
    QTest::newRow("length beyond the end") << prefix + QByteArray("\x00\x09"
                                                                  "abc",
                                                                  5);
    // Kind 2, identifier, text and host, then the port 0x0fa0 (4000) and a profile count of 0xffff
    // with no profiles after it.
    QByteArray many = QByteArray("CVLD\x01\x02", 6) + text("m") + text("Corvano") + text("h");
    many += QByteArray("\x0f\xa0\xff\xff", 4);
    QTest::newRow("too many profiles") << many;
    // A valid answer followed by kMaxDatagram zero bytes, so the total must exceed the datagram
    // limit.
    QTest::newRow("oversized datagram") << good + QByteArray(DiscoveryMessage::kMaxDatagram, '\0');
}

void TestLinkParsers::discoveryRefused()
{
    QFETCH(QByteArray, datagram);
    DiscoveryMessage decoded;
    // A sentinel that shows a refused decode leaves the output untouched.
    decoded.managerIdentifier = QStringLiteral("untouched");
    QVERIFY(!DiscoveryMessage::decode(datagram, decoded));
    QCOMPARE(decoded.managerIdentifier, QStringLiteral("untouched"));
}

void TestLinkParsers::discoveryCutAnywhere()
{
    const QByteArray good = answer().encode();
    // Every proper prefix of a valid answer, the empty one included, must be refused, so no
    // trailing field may be left out.
    for (qsizetype size = 0; size < good.size(); ++size) {
        DiscoveryMessage decoded;
        QVERIFY2(!DiscoveryMessage::decode(good.first(size), decoded),
                 qPrintable(QString::number(size)));
    }
}

void TestLinkParsers::frames_data()
{
    // Each row gives the data, the expected events with Body left out, the body bytes and the
    // error text, which is empty when there is none.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<FrameReader::Event>>("events");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    using E = FrameReader::Event;
    const QByteArray body(700, 'b');
    QTest::newRow("ping") << encodeControlFrame(FrameType::Ping) << QList<E>{E::Control}
                          << QByteArray() << QString();
    // The control payload is itself written with text(), and the 700-byte photo fits under the
    // 1000-byte limit.
    QTest::newRow("control with payload, then a photo")
        << encodeControlFrame(FrameType::Target, text("p-1")) + head("Picture", 700) + body
        << QList<E>{E::Control, E::ResourceHead, E::BodyEnd} << body << QString();
    QTest::newRow("empty stream") << head("EMail", 0) << QList<E>{E::ResourceHead, E::BodyEnd}
                                  << QByteArray() << QString();
    QTest::newRow("two streams in a row")
        << head("Picture", 3) + "abc" + head("File x", 2) + "de"
        << QList<E>{E::ResourceHead, E::BodyEnd, E::ResourceHead, E::BodyEnd} << QByteArray("abcde")
        << QString();
    QTest::newRow("unknown type") << QByteArray("\x2a", 1) << QList<E>{E::Error} << QByteArray()
                                  << QStringLiteral("unknown frame type");
    QTest::newRow("type 0") << QByteArray(1, '\0') << QList<E>{E::Error} << QByteArray()
                            << QStringLiteral("unknown frame type");
    QTest::newRow("control too long") << QByteArray("\x06\x00\x01\x00\x01", 5) << QList<E>{E::Error}
                                      << QByteArray() << QStringLiteral("control frame too long");
    QTest::newRow("empty description") << head("", 1) << QList<E>{E::Error} << QByteArray()
                                       << QStringLiteral("the description is empty");
    QTest::newRow("description too long")
        << head(QByteArray(65, 'd'), 1) << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the description is too long");
    QTest::newRow("description with a control character")
        << head("Pic\x1bture", 1) << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the description is not clean UTF-8 text");
    QTest::newRow("description not UTF-8")
        << head("Pic\xe9", 1) << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the description is not clean UTF-8 text");
    // One byte over the photo limit, refused from the head alone, so the trailing "x" is never
    // taken as body.
    QTest::newRow("photo over its limit")
        << head("Picture", 1001) + "x" << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the stream is longer than the limit of 1000 bytes");
    // A "File" description is held to the package limit of 5000, so 1001 bytes pass here although
    // they would not for a photo.
    QTest::newRow("package within its own limit")
        << head("File show", 1001) + QByteArray(1001, 'p') << QList<E>{E::ResourceHead, E::BodyEnd}
        << QByteArray(1001, 'p') << QString();
    QTest::newRow("package over its limit")
        << head("File show", 5001) << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the stream is longer than the limit of 5000 bytes");
    // The largest length is refused by the limit check like any other, and the reported limit is
    // still 1000.
    QTest::newRow("length of 2^64-1")
        << head("Picture", ~quint64(0)) << QList<E>{E::Error} << QByteArray()
        << QStringLiteral("the stream is longer than the limit of 1000 bytes");
    // A cut frame is no error. run() stops when the reader wants bytes that are not there, keeping
    // what it got so far.
    QTest::newRow("cut in the body") << head("Picture", 10) + "abc" << QList<E>{E::ResourceHead}
                                     << QByteArray("abc") << QString();
    QTest::newRow("cut in the head")
        << head("Picture", 10).first(5) << QList<E>{} << QByteArray() << QString();
}

void TestLinkParsers::frames()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<FrameReader::Event>, events);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // Whole, byte by byte and in odd pieces, the reader sees the same frames.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(500), qsizetype(1 << 20)}) {
        const Outcome outcome = run(data, piece);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, body);
        // How many Body events come depends on the pieces; the bytes they carry do not.
        QList<FrameReader::Event> seen = outcome.events;
        seen.removeAll(FrameReader::Event::Body);
        QCOMPARE(seen, events);
    }
}

void TestLinkParsers::lengthCheckedBeforeBody()
{
    // The reader asks for the eight length bytes alone, and refuses before asking for more.
    const QByteArray data = head("Picture", quint64(1) << 62) + QByteArray(64, 'x');
    FrameReader reader(limits());
    qsizetype at = 0;
    FrameReader::Event event = FrameReader::Event::None;
    while (event != FrameReader::Event::Error) {
        qsizetype consumed = 0;
        event = reader.feed(QByteArrayView(data).sliced(at), &consumed);
        at += consumed;
    }
    // The reader stops right after the eight length bytes: the declared 2^62 is over the 1000-byte
    // limit, so none of the 64 trailing bytes is taken.
    QCOMPARE(at, data.size() - 64);
    QCOMPARE(reader.wanted(), -1);
    // After the refusal, bodyLength still reports the length the head declared.
    QCOMPARE(reader.bodyLength(), qint64(1) << 62);
}

void TestLinkParsers::classification_data()
{
    // By these rows, "Media" and "File" are case-sensitive prefixes that mark a description as
    // ignored or a package, and anything else is a photo, "EMail" included.
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("kind");
    QTest::newRow("Media prefix") << QStringLiteral("MediaX") << int(ResourceKind::Ignored);
    QTest::newRow("Media alone") << QStringLiteral("Media") << int(ResourceKind::Ignored);
    QTest::newRow("Medi is a photo") << QStringLiteral("Medi") << int(ResourceKind::Photo);
    QTest::newRow("media lower case") << QStringLiteral("media1") << int(ResourceKind::Photo);
    QTest::newRow("File package") << QStringLiteral("FileShow^|^CorvanoApp1:A 1")
                                  << int(ResourceKind::Package);
    QTest::newRow("Files is a package too")
        << QStringLiteral("Files") << int(ResourceKind::Package);
    QTest::newRow("file lower case") << QStringLiteral("file") << int(ResourceKind::Photo);
    QTest::newRow("Picture") << QStringLiteral("PictureCorvanoApp1:A 1|status")
                             << int(ResourceKind::Photo);
    QTest::newRow("EMail") << QStringLiteral("EMail") << int(ResourceKind::Photo);
}

void TestLinkParsers::classification()
{
    QFETCH(QString, description);
    QFETCH(int, kind);
    QCOMPARE(int(classifyDescription(description)), kind);
}

void TestLinkParsers::targets_data()
{
    // Targets are separated by commas or spaces and keep their order. A target without a port gets
    // port 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<int>>("ports");
    QTest::newRow("empty") << QString() << QStringList() << QList<int>();
    QTest::newRow("broadcast and unicast")
        << QStringLiteral("127.255.255.255, 127.0.0.1:4000")
        << QStringList{QStringLiteral("127.255.255.255"), QStringLiteral("127.0.0.1")}
        << QList<int>{0, 4000};
    QTest::newRow("IPv6 with and without port")
        << QStringLiteral("[::1]:4001 ff02::1%lo")
        << QStringList{QStringLiteral("::1"), QStringLiteral("ff02::1%lo")} << QList<int>{4001, 0};
    // A host name, a port above 65535 and an unclosed bracket are each dropped, and only the
    // readable address remains.
    QTest::newRow("unreadable left out")
        << QStringLiteral("example.invalid 192.0.2.7:99999 [::1 192.0.2.8")
        << QStringList{QStringLiteral("192.0.2.8")} << QList<int>{0};
}

void TestLinkParsers::targets()
{
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    QFETCH(QList<int>, ports);
    const QList<LinkTarget> targets = parseLinkTargets(text);
    QStringList gotAddresses;
    QList<int> gotPorts;
    for (const LinkTarget &target : targets) {
        gotAddresses.append(target.address.toString());
        gotPorts.append(target.port);
    }
    QCOMPARE(gotAddresses, addresses);
    QCOMPARE(gotPorts, ports);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLinkParsers)
#include "tst_linkparsers.moc"
