// SPDX-License-Identifier: GPL-3.0-or-later
// What a receiving manager does with frames a raw TLS client writes after proving the password:
// whole streams are handed on; garbage, cut, over-long and unclean ones are refused, nothing is
// handed on and no file stays behind. A length over the limit is refused before any body byte.
#include "LinkPeers.h"
#include "TestRoot.h"

#include "platform/link/LinkAuth.h"
#include "platform/link/LinkFrame.h"
#include "platform/link/LinkIdentity.h"
#include "platform/link/WireCodec.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// A client that speaks the link's handshake by hand and then writes whatever it is given.
class RawLinkClient : public QObject
{
public:
    RawLinkClient(const QString &folder, const QString &password)
        : m_password(password), m_local(LinkHello::fresh(QStringLiteral("raw-client"))),
          m_reader({1 << 20, 1 << 20, 4096})
    {
        // error holds whatever load() returns for this folder; frames() requires it to be empty
        // before connecting, so a client without an identity fails the row at once.
        QDir().mkpath(folder);
        error = m_identity.load(folder);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_identity.certificate());
        configuration.setPrivateKey(m_identity.key());
        // TLS does not check the receiver's certificate here; instead control() puts the
        // fingerprints of both certificates into the proof input.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(configuration);
        connect(&socket, &QSslSocket::encrypted, this,
                [this] { socket.write(encodeControlFrame(FrameType::Hello, m_local.encode())); });
        connect(&socket, &QSslSocket::readyRead, this, &RawLinkClient::read);
        // Tests wait on closed to see that the receiver hung up. It also turns true when the
        // client disconnects itself.
        connect(&socket, &QSslSocket::disconnected, this, [this] { closed = true; });
    }

    // connectTo only starts the handshake; everything after it runs from signals, so callers must
    // spin the event loop, as QTRY_* does, before ready or frames change.
    void connectTo(quint16 port)
    {
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    QSslSocket socket;
    QString error;
    // ready turns true only when the server's proof matches the one computed here. With a wrong
    // password it stays false.
    bool ready = false;
    bool closed = false;
    QList<QPair<FrameType, QByteArray>> frames;

private:
    void read()
    {
        // Each read asks for at most what the reader still wants, so bytes are fed one frame part
        // at a time. Only Control events are acted on.
        while (socket.bytesAvailable() > 0 && m_reader.wanted() > 0) {
            const QByteArray bytes = socket.read(m_reader.wanted());
            if (m_reader.feed(bytes) == FrameReader::Event::Control)
                control(m_reader.controlType(), m_reader.controlPayload());
        }
    }

    void control(FrameType type, const QByteArray &payload)
    {
        // input is built before the Hello branch decodes into m_remote, so on the Hello frame its
        // remote fields still hold the old, default values.
        const LinkProofInput input{m_local.nonce,
                                   m_remote.nonce,
                                   m_local.managerIdentifier,
                                   m_remote.managerIdentifier,
                                   certificateFingerprint(m_identity.certificate()),
                                   certificateFingerprint(socket.peerCertificate())};
        if (type == FrameType::Hello && LinkHello::decode(payload, m_remote)) {
            // The copy takes the server's nonce and identifier from the Hello just decoded; the
            // stale ones in input would make the client's proof wrong.
            LinkProofInput withRemote = input;
            withRemote.serverNonce = m_remote.nonce;
            withRemote.serverIdentifier = m_remote.managerIdentifier;
            socket.write(encodeControlFrame(FrameType::Proof,
                                            linkProof(LinkRole::Client, m_password, withRemote)));
        } else if (type == FrameType::Proof && !ready) {
            // By the time the server's Proof arrives, m_remote is filled, so input already holds
            // the right values. A Proof that comes after ready falls through to frames.
            ready = equalProofs(payload, linkProof(LinkRole::Server, m_password, input));
        } else if (type != FrameType::Ping && type != FrameType::Pong) {
            // Pings and Pongs are dropped so that tests can count frames exactly. A Hello that
            // fails to decode is kept here.
            frames.append({type, payload});
        }
    }

    QString m_password;
    LinkIdentity m_identity;
    LinkHello m_local;
    LinkHello m_remote;
    FrameReader m_reader;
};

// The text is written as a 16-bit count followed by the bytes, so the 4097-byte description still
// fits.
QByteArray text(QByteArrayView utf8)
{
    WireWriter out;
    out.u16(quint16(utf8.size()));
    out.bytes(utf8);
    return out.data();
}

// Builds a Resource head with no body. For example, head("Picture", 3) gives 1 + 2 + 7 + 8 = 18
// bytes, and the rows then append the three body bytes "abc".
QByteArray head(QByteArrayView description, quint64 length)
{
    WireWriter out;
    out.u8(quint8(FrameType::Resource));
    out.bytes(text(description));
    out.u64(length);
    return out.data();
}

// A Target frame names the profile that the next stream is meant for.
QByteArray target(QByteArrayView profile)
{
    return encodeControlFrame(FrameType::Target, text(profile));
}

} // namespace

class TestLinkReceiver : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void frames_data();
    void frames();
    void overLimitAnswerComesBeforeAnyBody();
    void wrongPasswordGetsNoFurther();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<LinkPeer> m_peer;
};

void TestLinkReceiver::init()
{
    m_root = std::make_unique<TestRoot>();
    LinkSettings settings = loopbackSettings(m_root->path(), freeUdpPort());
    // The limits are kept small so the rows can cross them: "Picture" heads meet the 1000-byte
    // limit and "File show" heads meet the 5000-byte one, as the expected refusals show.
    settings.maxPhotoBytes = 1000;
    settings.maxPackageBytes = 5000;
    m_peer = makeLinkPeer(m_root->path(), "receiver", "CorvanoApp1:R", settings);
    QVERIFY(m_peer->manager->isEnabled());
}

void TestLinkReceiver::cleanup()
{
    // The peer is released before its root, so the manager goes away before its folder is deleted.
    m_peer.reset();
    m_root.reset();
}

void TestLinkReceiver::frames_data()
{
    // "PROFILE" in the bytes stands for the receiver's profile identifier.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hangUp");          // the client closes after writing
    QTest::addColumn<QByteArray>("delivered"); // the stream handed on; empty: none
    QTest::addColumn<QString>("refusal");      // part of the refusal's reason; empty: none
    // serverCloses means the receiver drops the connection by itself.
    QTest::addColumn<bool>("serverCloses");
    // Rows start with this six-byte marker; frames() swaps it for a real Target frame, because the
    // profile identifier is known only after init().
    const QByteArray to = "TARGET";
    QTest::newRow("whole photo") << to + head("Picture", 3) + "abc" << false << QByteArray("abc")
                                 << QString() << false;
    // A Media description hands nothing on and refuses nothing, and the connection stays open for
    // the result frame.
    QTest::newRow("Media is ignored")
        << to + head("Media clip", 3) + "abc" << false << QByteArray() << QString() << false;
    // These two rows send raw bytes with no Target frame. The receiver hangs up without recording
    // a refusal.
    QTest::newRow("garbage type byte")
        << QByteArray("\x2a\x00\x00", 3) << false << QByteArray() << QString() << true;
    QTest::newRow("control frame too long")
        << QByteArray("\x06\x7f\xff\xff\xff", 5) << false << QByteArray() << QString() << true;
    QTest::newRow("stream without a target")
        << head("Picture", 3) + "abc" << false << QByteArray() << "no profile" << true;
    QTest::newRow("unknown target") << target("someone-else") + head("Picture", 3) + "abc" << false
                                    << QByteArray() << "no profile" << true;
    QTest::newRow("empty description")
        << to + head("", 3) + "abc" << false << QByteArray() << "empty" << true;
    QTest::newRow("description with an escape")
        << to + head("Pic\x1b[2J", 3) + "abc" << false << QByteArray() << "not clean" << true;
    QTest::newRow("description with a newline") << to + head("Picture\r\nrm -rf", 3) + "abc"
                                                << false << QByteArray() << "not clean" << true;
    QTest::newRow("description not UTF-8")
        << to + head("Pictur\xe9", 3) + "abc" << false << QByteArray() << "not clean" << true;
    QTest::newRow("description over its limit") << to + head(QByteArray(4097, 'P'), 3) + "abc"
                                                << false << QByteArray() << "too long" << true;
    // A description shaped like a path is still delivered. frames() checks that the stored file
    // sits directly in the work folder.
    QTest::newRow("description as a path") << to + head("../../etc/passwd", 3) + "abc" << false
                                           << QByteArray("abc") << QString() << false;
    // Only the head is sent; the refusal has to come without waiting for a body.
    QTest::newRow("photo over its limit")
        << to + head("Picture", 1001) << false << QByteArray() << "limit of 1000" << true;
    QTest::newRow("length of 2^63") << to + head("Picture", quint64(1) << 63) << false
                                    << QByteArray() << "limit of 1000" << true;
    QTest::newRow("package over its limit")
        << to + head("File show", 5001) << false << QByteArray() << "limit of 5000" << true;
    QTest::newRow("package within its limit")
        << to + head("File show", 2000) + QByteArray(2000, 'z') << false << QByteArray(2000, 'z')
        << QString() << false;
    // The client hangs up by itself in the "cut" rows. Here just 6 of the head's 18 bytes are
    // sent.
    QTest::newRow("cut in the head")
        << to + head("Picture", 10).first(6) << true << QByteArray() << "cut short" << false;
    // Only 500 of the 900 announced body bytes are sent.
    QTest::newRow("cut in the body") << to + head("Picture", 900) + QByteArray(500, 'y') << true
                                     << QByteArray() << "cut short" << false;
    QTest::newRow("cut before the body")
        << to + head("Picture", 10) << true << QByteArray() << "cut short" << false;
}

void TestLinkReceiver::frames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hangUp);
    QFETCH(QByteArray, delivered);
    QFETCH(QString, refusal);
    QFETCH(bool, serverCloses);
    // mid(6) drops the marker and keeps the head and body that follow it.
    if (bytes.startsWith("TARGET"))
        bytes = target(m_peer->profile->Identifier().toUtf8()) + bytes.mid(6);

    RawLinkClient client(m_root->file(QStringLiteral("client")), m_peer->password);
    QCOMPARE(client.error, QString());
    client.connectTo(m_peer->manager->StreamPort());
    // Nothing is written until both proofs are exchanged, so the test bytes never mix with the
    // handshake.
    QTRY_VERIFY(client.ready);
    client.socket.write(bytes);
    if (hangUp) {
        // Waits until both the plain and the encrypted buffers are empty, so every byte is sent
        // before the client hangs up.
        QTRY_COMPARE(client.socket.bytesToWrite() + client.socket.encryptedBytesToWrite(), 0);
        client.socket.disconnectFromHost();
    }
    if (!refusal.isEmpty()) {
        // Each refusing row must give exactly one refusal whose reason contains the expected
        // words.
        QTRY_COMPARE(m_peer->refused.size(), 1);
        QVERIFY2(m_peer->refused[0].contains(refusal), qPrintable(m_peer->refused[0]));
    }
    if (serverCloses)
        QTRY_VERIFY(client.closed);
    if (!delivered.isEmpty()) {
        QTRY_COMPARE(m_peer->received.size(), 1);
        QCOMPARE(m_peer->receivedBytes[0], delivered);
        // Only our own name in our own folder: the description is no path.
        QCOMPARE(QFileInfo(m_peer->received[0].fileName).absolutePath(),
                 QFileInfo(m_peer->workFolder()).absoluteFilePath());
    }
    // When neither side closes, exactly one frame comes back: the result for the stream.
    if (!serverCloses && !hangUp)
        QTRY_COMPARE(client.frames.size(), 1); // the stream's result
    // An accepted stream's ResourceResult carries an empty payload.
    if (!hangUp && !delivered.isEmpty())
        QCOMPARE(client.frames[0], qMakePair(FrameType::ResourceResult, QByteArray()));
    if (delivered.isEmpty())
        QVERIFY(m_peer->received.isEmpty());
    if (refusal.isEmpty())
        QVERIFY(m_peer->refused.isEmpty());
    // QTRY is used because removing the work files may lag behind the refusal or the hangup.
    QTRY_VERIFY(m_peer->workFiles().isEmpty());
}

// 2^62 bytes are announced and none are sent, so only an answer sent before any body can pass.
void TestLinkReceiver::overLimitAnswerComesBeforeAnyBody()
{
    RawLinkClient client(m_root->file(QStringLiteral("client")), m_peer->password);
    client.connectTo(m_peer->manager->StreamPort());
    QTRY_VERIFY(client.ready);
    // Announces 4 EiB and sends not one byte of them: the answer must come all the same.
    client.socket.write(target(m_peer->profile->Identifier().toUtf8()) +
                        head("Picture", quint64(1) << 62));
    QTRY_COMPARE(client.frames.size(), 1);
    QCOMPARE(client.frames[0].first, FrameType::ResourceResult);
    QVERIFY(client.frames[0].second.contains("limit of 1000"));
    QTRY_VERIFY(client.closed);
    // This is checked only after the close, so the single refusal is already recorded.
    QCOMPARE(m_peer->refused.size(), 1);
    QVERIFY(m_peer->received.isEmpty());
    QVERIFY(m_peer->workFiles().isEmpty());
}

void TestLinkReceiver::wrongPasswordGetsNoFurther()
{
    // "0000" differs from the peer's password, so the proofs cannot match.
    RawLinkClient client(m_root->file(QStringLiteral("client")), QStringLiteral("0000"));
    client.connectTo(m_peer->manager->StreamPort());
    QTRY_VERIFY(client.closed);
    QVERIFY(!client.ready);
    // Hello and a matching Proof never reach frames, so Denied is the only frame collected.
    QCOMPARE(client.frames.size(), 1);
    QCOMPARE(client.frames[0].first, FrameType::Denied);
    // The refusal is a reason, not a proof the client could test passwords against.
    QCOMPARE(client.frames[0].second, QByteArray("the peer proved another password"));
    QVERIFY(m_peer->received.isEmpty());
}

QTEST_GUILESS_MAIN(TestLinkReceiver)
#include "tst_linkreceiver.moc"
