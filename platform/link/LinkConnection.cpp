// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/LinkConnection.h"

#include "platform/link/DiscoveryMessage.h"
#include "platform/link/WireCodec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <openssl/crypto.h>

namespace {

// Each read from the stream's source in pump() asks for at most this many bytes. With kSendWindow
// at four blocks, pump() stops reading once 1 MiB waits in the socket.
constexpr qint64 kSendBlock = 256 * 1024;
// How much may wait in the socket before the next block is read from the source.
constexpr qint64 kSendWindow = 4 * kSendBlock;
// Caps the socket's internal read buffer at 1 MiB. A peer that sends faster than onReadyRead()
// consumes is then held back by TCP instead of filling memory.
constexpr qint64 kReadBuffer = 1024 * 1024;
// Period of onTick(), so every time-out and heartbeat is checked only to within about 100 ms.
constexpr int kTick = 100; // milliseconds

// Copies the three limits in the field order of the FrameLimits aggregate. A change to that order
// must be made here too.
FrameLimits limitsOf(const LinkSettings &settings)
{
    return {settings.maxPhotoBytes, settings.maxPackageBytes, settings.maxDescriptionBytes};
}

} // namespace

// The connection starts Idle with no socket; connectTo() or accept() creates it. The reader's
// limits are fixed here for the connection's life.
LinkConnection::LinkConnection(const LinkIdentity &identity, const LinkSettings &settings,
                               const QString &localIdentifier, QObject *parent)
    : QObject(parent), m_identity(identity), m_settings(settings),
      m_local(LinkHello::fresh(localIdentifier)), m_reader(limitsOf(settings))
{
}

// Removes a partly received file, so no incoming .part file outlives the object.
LinkConnection::~LinkConnection()
{
    dropIncoming();
}

QHostAddress LinkConnection::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

// Affects only the calling thread's OpenSSL state, so it must run on the worker thread itself.
void LinkConnection::releaseThreadState()
{
    OPENSSL_thread_stop();
}

QString LinkConnection::cipherName() const
{
    return m_socket ? m_socket->sessionCipher().name() : QString();
}

// Reads m_role for the peer verify mode, so connectTo() and accept() set the role before calling
// it. Every clock starts here, which makes connectTimeout count from socket creation.
void LinkConnection::setUpSocket()
{
    m_socket = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_identity.certificate());
    configuration.setPrivateKey(m_identity.key());
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    // Both certificates are self-signed: nobody can vouch for them. The trust comes from the
    // password proof, which covers both certificates' fingerprints; the server still asks for
    // the client's certificate so that the proof can name it.
    configuration.setPeerVerifyMode(m_role == LinkRole::Server ? QSslSocket::QueryPeer
                                                               : QSslSocket::VerifyNone);
    m_socket->setSslConfiguration(configuration);
    m_socket->setReadBufferSize(kReadBuffer);
    connect(m_socket, &QSslSocket::encrypted, this, &LinkConnection::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &LinkConnection::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &LinkConnection::onDisconnected);
    // Each batch of encrypted bytes leaving the socket counts as stream movement for the stall
    // check and lets pump() refill the send window.
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        m_moved.restart();
        pump();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer's close goes through the same path as a disconnect. Other errors fail the
        // connection unless it is already closed, for instance by the abort() in release().
        if (error == QAbstractSocket::RemoteHostClosedError)
            onDisconnected();
        else if (m_state != State::Closed)
            fail(m_socket->errorString());
    });
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &) {
        // The certificate is checked by the proof, which names its fingerprint.
        m_socket->ignoreSslErrors();
    });
    m_tick = new QTimer(this);
    m_tick->setInterval(kTick);
    connect(m_tick, &QTimer::timeout, this, &LinkConnection::onTick);
    m_tick->start();
    m_started.start();
    m_heard.start();
    m_pinged.start();
    m_moved.start();
}

// Only an Idle connection starts, so a second call is ignored. The password serves both to prove
// this side and to check the server's proof.
void LinkConnection::connectTo(const QHostAddress &address, quint16 port, const QString &password)
{
    if (m_state != State::Idle)
        return;
    m_role = LinkRole::Client;
    m_password = password;
    setUpSocket();
    m_state = State::Encrypting;
    m_socket->connectToHostEncrypted(address.toString(), port);
}

void LinkConnection::accept(qintptr descriptor, PasswordSource passwords, TargetCheck targets)
{
    if (m_state != State::Idle)
        return;
    m_role = LinkRole::Server;
    m_passwords = std::move(passwords);
    m_targets = std::move(targets);
    setUpSocket();
    m_state = State::Encrypting;
    // On failure the socket is unconnected and not encrypted, so fail() writes no Denied and
    // closeGracefully() releases at once.
    if (!m_socket->setSocketDescriptor(descriptor)) {
        fail(m_socket->errorString());
        return;
    }
    m_socket->startServerEncryption();
}

// Emits no closed(). If a graceful close is still waiting for its grace timer, this releases now;
// release() runs its body only once.
void LinkConnection::close()
{
    if (m_state == State::Closed) {
        release();
        return;
    }
    m_state = State::Closed;
    dropIncoming();
    if (m_tick)
        m_tick->stop();
    release();
}

// The state becomes Closed first, so write() drops anything written afterwards; callers write
// their last frame before calling this. disconnectFromHost() lets queued bytes drain, and the
// socket's disconnect, or else the timer, ends in release().
void LinkConnection::closeGracefully()
{
    m_state = State::Closed;
    if (m_tick)
        m_tick->stop();
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
        release();
        return;
    }
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        release();
    else
        QTimer::singleShot(m_settings.connectTimeout, this, &LinkConnection::release);
}

// Guarded by m_released, so released() is emitted once. Re-entry from abort() raising disconnected
// lands in onDisconnected(), sees Closed and returns here harmlessly.
void LinkConnection::release()
{
    if (m_released)
        return;
    m_released = true;
    m_state = State::Closed;
    if (m_socket)
        m_socket->abort();
    emit released();
}

// Bytes are silently dropped when there is no socket or the connection is closed.
void LinkConnection::write(const QByteArray &bytes)
{
    if (m_socket && m_state != State::Closed)
        m_socket->write(bytes);
}

void LinkConnection::sendControl(FrameType type, const QByteArray &payload)
{
    // A frame may not cut into the body of a stream going out; the body's bytes tell the peer
    // that this side lives, so a ping may wait.
    if (m_sending)
        return;
    // While a body is going out the frame is dropped, not queued: body bytes follow the resource
    // head unframed, and any frame among them would be read as body.
    write(encodeControlFrame(type, payload));
}

// Both sides send their hello as soon as TLS is up, without waiting for the other.
void LinkConnection::onEncrypted()
{
    m_state = State::AwaitHello;
    write(encodeControlFrame(FrameType::Hello, m_local.encode()));
}

// Values are ordered by role, not by local and remote, so client and server build the same input:
// client nonce, server nonce, client identifier, server identifier, client fingerprint, server
// fingerprint.
LinkProofInput LinkConnection::proofInput() const
{
    const LinkHello &client = m_role == LinkRole::Client ? m_local : m_remote;
    const LinkHello &server = m_role == LinkRole::Client ? m_remote : m_local;
    const QByteArray own = certificateFingerprint(m_identity.certificate());
    const QByteArray peer = certificateFingerprint(m_socket->peerCertificate());
    return {client.nonce,
            server.nonce,
            client.managerIdentifier,
            server.managerIdentifier,
            m_role == LinkRole::Client ? own : peer,
            m_role == LinkRole::Client ? peer : own};
}

// The reader is fed only what wanted() asks for, so body bytes come back as their own chunk and go
// straight into the file. Any incoming bytes count as hearing from the peer.
void LinkConnection::onReadyRead()
{
    if (m_state == State::Closed)
        return;
    m_heard.restart();
    while (m_state != State::Closed) {
        // A negative want means the reader has failed; its Error event has already been handled.
        const qint64 want = m_reader.wanted();
        if (want < 0)
            return;
        QByteArray bytes;
        // A want of zero happens in a body of length zero: feeding an empty array then yields
        // BodyEnd without any socket data.
        if (want > 0) {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                return;
            bytes = m_socket->read(qMin(want, available));
        }
        qsizetype consumed = 0;
        const FrameReader::Event event = m_reader.feed(bytes, &consumed);
        if (!handleReaderEvent(event, bytes))
            return;
        // Stops a zero-byte feed that produced nothing from looping forever.
        if (want == 0 && event == FrameReader::Event::None)
            return;
    }
}

// Returns whether onReadyRead() may keep reading. It is false once the connection is closing or
// the stream was refused.
bool LinkConnection::handleReaderEvent(FrameReader::Event event, QByteArrayView bytes)
{
    switch (event) {
    case FrameReader::Event::None:
        return true;
    case FrameReader::Event::Control:
        // Control frames during the handshake go to handleAuthFrame(). A frame before Hello is
        // expected (Idle or Encrypting) ends the connection.
        if (m_state == State::AwaitHello || m_state == State::AwaitProof)
            handleAuthFrame(m_reader.controlType(), m_reader.controlPayload());
        else if (m_state == State::Ready)
            handleControl(m_reader.controlType(), m_reader.controlPayload());
        else
            fail(tr("a frame came before the connection was encrypted"));
        return m_state != State::Closed;
    case FrameReader::Event::ResourceHead:
        // Only a ready server accepts streams; a client never receives one.
        if (m_state != State::Ready || m_role != LinkRole::Server) {
            fail(tr("a stream came where none was expected"));
            return false;
        }
        startResource();
        return m_state != State::Closed;
    case FrameReader::Event::Body:
    case FrameReader::Event::BodyEnd:
        // Only a stored stream has a file. Bytes of a discarded stream are dropped but still
        // consumed, and a short write refuses the stream.
        if (m_incoming && m_incoming->write(bytes.data(), bytes.size()) != bytes.size()) {
            refuseResource(tr("the stream cannot be written: %1").arg(m_incoming->errorString()));
            return false;
        }
        if (m_incoming)
            countReceived(bytes.size());
        if (event == FrameReader::Event::BodyEnd)
            finishResource();
        return m_state != State::Closed;
    // In Ready with a target named, the error concerns the stream, so the peer gets a
    // ResourceResult with the reason. Otherwise fail() sends Denied.
    case FrameReader::Event::Error:
        if (m_state == State::Ready && !m_target.isEmpty())
            refuseResource(m_reader.error());
        else
            fail(m_reader.error());
        return false;
    }
    return false;
}

void LinkConnection::handleAuthFrame(FrameType type, const QByteArray &payload)
{
    // Denied may arrive in either handshake state. The reason is cut to 512 bytes, and close()
    // emits no closed() of its own.
    if (type == FrameType::Denied) {
        close();
        emit authenticationFailed(QString::fromUtf8(payload.left(512)));
        return;
    }
    if (m_state == State::AwaitHello) {
        // A hello that fails to decode, or that names this side's own manager identifier, ends the
        // connection.
        if (type != FrameType::Hello || !LinkHello::decode(payload, m_remote) ||
            m_remote.managerIdentifier == m_local.managerIdentifier) {
            fail(tr("the peer's greeting is not one of ours"));
            return;
        }
        // The proof input fingerprints the peer's certificate, so one is required. The server's
        // QueryPeer mode is what makes the client send its certificate.
        if (m_socket->peerCertificate().isNull()) {
            fail(tr("the peer shows no certificate"));
            return;
        }
        m_state = State::AwaitProof;
        // The client proves first. The server proves only after checking the client's proof, so it
        // never shows a proof to an unproven client.
        if (m_role == LinkRole::Client)
            write(encodeControlFrame(FrameType::Proof,
                                     linkProof(LinkRole::Client, m_password, proofInput())));
        return;
    }
    if (type != FrameType::Proof) {
        fail(tr("the peer did not prove the password"));
        return;
    }
    if (m_role == LinkRole::Server) {
        // The password is chosen by the identifier the client gave in its hello; with no source
        // the expected password is empty.
        m_password = m_passwords ? m_passwords(m_remote.managerIdentifier) : QString();
        if (!equalProofs(payload, linkProof(LinkRole::Client, m_password, proofInput()))) {
            const QString reason = tr("the peer proved another password");
            // Denied is written before closeGracefully(), which would otherwise drop it.
            write(encodeControlFrame(FrameType::Denied, reason.toUtf8()));
            closeGracefully();
            emit authenticationFailed(reason);
            return;
        }
        write(encodeControlFrame(FrameType::Proof,
                                 linkProof(LinkRole::Server, m_password, proofInput())));
    } else if (!equalProofs(payload, linkProof(LinkRole::Server, m_password, proofInput()))) {
        close();
        emit authenticationFailed(tr("the peer proved another password"));
        return;
    }
    m_state = State::Ready;
    emit ready();
    // The state is checked again because receivers of ready() may have closed the connection.
    if (m_pending && m_state == State::Ready) {
        // The pending send is moved out first, so beginSend() and endSend() find no m_pending.
        std::unique_ptr<PendingSend> pending = std::move(m_pending);
        // A file that could not be opened before the handshake is reported now, and endSend() with
        // an error closes the connection.
        if (!pending->error.isEmpty())
            endSend(pending->error);
        else
            beginSend(std::move(pending->source), pending->total, pending->target,
                      pending->description);
    }
}

void LinkConnection::handleControl(FrameType type, const QByteArray &payload)
{
    switch (type) {
    case FrameType::Ping:
        // If a body is going out, the Pong is dropped by sendControl().
        sendControl(FrameType::Pong);
        return;
    case FrameType::Pong:
        return;
    case FrameType::Target: {
        // The payload must hold exactly one non-empty text within kMaxText, and no stream may be
        // arriving. The name is kept for the next resource head.
        WireReader in(payload);
        QString target;
        if (!in.text(target, DiscoveryMessage::kMaxText) || !in.atEnd() || target.isEmpty() ||
            m_receiving) {
            fail(tr("the stream names no profile of ours"));
            return;
        }
        m_target = target;
        return;
    }
    case FrameType::ResourceResult:
        // A result is also accepted while bytes are still going out: the receiver refuses
        // mid-stream and then closes. An empty payload means the stream was stored.
        if (!m_awaitingResult && !m_sending) {
            fail(tr("the peer answered a stream that was not sent"));
            return;
        }
        endSend(
            payload.isEmpty()
                ? QString()
                : tr("the peer refused the stream: %1").arg(QString::fromUtf8(payload.left(512))));
        return;
    // No Denied is sent back to a peer that has already ended the connection.
    case FrameType::Denied:
        fail(tr("the peer ended the connection: %1").arg(QString::fromUtf8(payload.left(512))),
             false);
        return;
    case FrameType::Hello:
    case FrameType::Proof:
        fail(tr("the peer greeted twice"));
        return;
    case FrameType::ProfilesQuery:
    case FrameType::ProfilesAnswer:
        emit controlReceived(type, payload);
        return;
    // Resource is never a control frame; it falls through to the failure below.
    case FrameType::Resource:
        break;
    }
    fail(tr("unexpected frame"));
}

void LinkConnection::startResource()
{
    // A stream needs an earlier Target frame and, if a check is given, a target the check accepts.
    if (m_target.isEmpty() || (m_targets && !m_targets(m_target))) {
        refuseResource(tr("the stream names no profile of ours"));
        return;
    }
    // Set before the discard test, so an ignored stream still blocks a new Target and counts for
    // the stall check. Its bytes are read and dropped, and finishResource() still acknowledges it.
    m_receiving = true;
    m_moved.restart();
    m_discarding = m_reader.kind() == ResourceKind::Ignored;
    if (m_discarding)
        return;
    const QString folder = m_settings.resolvedWorkFolder();
    // The work folder is created if needed and restricted to its owner.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The name is ours; the description never becomes a path.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("incoming-XXXXXX.part")));
    // With auto-remove off, the uniquely named file outlives the QTemporaryFile. It is reopened as
    // a plain QFile, which dropIncoming() and finishResource() remove.
    file.setAutoRemove(false);
    if (!file.open()) {
        refuseResource(tr("the stream cannot be stored: %1").arg(file.errorString()));
        return;
    }
    const QString name = file.fileName();
    file.close();
    m_incoming = std::make_unique<QFile>(name);
    if (!m_incoming->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        refuseResource(tr("the stream cannot be stored: %1").arg(m_incoming->errorString()));
        return;
    }
    m_received = 0;
    // A step of -1 makes the countReceived(0) below always report the first progress.
    m_receivedStep = -1;
    countReceived(0);
}

// Progress is reported only when the thousandth changes. For a total of 2,000,000, 1,500 bytes
// stay at step 0 (no signal) and 2,000 bytes reach step 1. A total of 0 reports step 1000 once.
void LinkConnection::countReceived(qint64 bytes)
{
    m_moved.restart();
    m_received += bytes;
    const qint64 total = m_reader.bodyLength();
    // A thousand steps at most: a large stream arrives in many small reads.
    const int step = total > 0 ? int(m_received * 1000 / total) : 1000;
    if (step == m_receivedStep)
        return;
    m_receivedStep = step;
    emit receiveProgress(m_target, m_reader.description(), m_received, total);
}

void LinkConnection::finishResource()
{
    const QString target = m_target;
    const QString description = m_reader.description();
    const qint64 size = m_reader.bodyLength();
    m_target.clear();
    m_receiving = false;
    // The empty ResourceResult tells the sender it succeeded. It goes out for ignored streams too.
    write(encodeControlFrame(FrameType::ResourceResult));
    if (m_discarding) {
        m_discarding = false;
        return;
    }
    // Moved out, so a later dropIncoming() does not remove the finished file.
    std::unique_ptr<QFile> file = std::move(m_incoming);
    if (!file->flush()) {
        const QString error = file->errorString();
        file->remove();
        emit resourceRefused(target, tr("the stream cannot be stored: %1").arg(error));
        return;
    }
    file->close();
    const QString fileName = file->fileName();
    emit resourceReceived(target, description, fileName, size);
    // Receivers that moved the file leave nothing here to remove.
    QFile::remove(fileName);
}

void LinkConnection::refuseResource(const QString &reason)
{
    // The target is copied before dropIncoming() clears it.
    const QString target = m_target;
    dropIncoming();
    write(encodeControlFrame(FrameType::ResourceResult, reason.toUtf8()));
    // The rest of the stream is not read: the connection ends once the answer is out.
    closeGracefully();
    emit resourceRefused(target, reason);
    emit closed(reason);
}

// With no file open, only the flags and target are reset.
void LinkConnection::dropIncoming()
{
    if (m_incoming) {
        m_incoming->close();
        m_incoming->remove();
        m_incoming.reset();
    }
    m_receiving = false;
    m_discarding = false;
    m_target.clear();
}

void LinkConnection::cancelSend()
{
    // Does nothing when no stream is going out, awaiting its result or pending.
    if (!m_sending && !m_awaitingResult && !m_pending)
        return;
    m_pending.reset();
    m_sending = m_awaitingResult = false;
    m_source.reset();
    m_state = State::Closed;
    if (m_tick)
        m_tick->stop();
    // The connection is aborted at once rather than closed gracefully, and closed() is not
    // emitted.
    release();
    emit sendFinished(tr("the send was cancelled"));
}

void LinkConnection::sendBytes(const QString &target, const QString &description,
                               const QByteArray &bytes)
{
    // The bytes are wrapped in a read-only buffer, so pump() reads them the same way as a file.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    const qint64 total = bytes.size();
    beginSend(std::move(buffer), total, target, description);
}

void LinkConnection::sendFile(const QString &target, const QString &description,
                              const QString &fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString error = tr("\"%1\" cannot be read: %2").arg(fileName, file->errorString());
        // When Ready, the error is reported now and the connection closes. Otherwise it waits as a
        // pending send until the handshake ends.
        if (m_state == State::Ready) {
            endSend(error);
        } else {
            m_pending = std::make_unique<PendingSend>();
            m_pending->error = error;
        }
        return;
    }
    // The size is taken when the file opens. If the file later shrinks, pump() fails; if it grows,
    // only this many bytes are sent.
    const qint64 total = file->size();
    beginSend(std::move(file), total, target, description);
}

void LinkConnection::beginSend(std::unique_ptr<QIODevice> source, qint64 total,
                               const QString &target, const QString &description)
{
    // Only one pending send is kept, so a later one replaces an earlier one.
    if (m_state != State::Ready) {
        if (m_state == State::Closed) {
            endSend(tr("the connection is closed"));
            return;
        }
        m_pending = std::make_unique<PendingSend>(
            PendingSend{std::move(source), total, target, description, {}});
        return;
    }
    // One stream at a time. This refusal leaves the connection open.
    if (m_sending || m_awaitingResult) {
        emit sendFinished(tr("another stream is being sent"));
        return;
    }
    WireWriter targetPayload;
    targetPayload.text(target);
    // The Target frame must come before the head, since the receiver refuses a head with no
    // target. After the head, raw body bytes follow.
    write(encodeControlFrame(FrameType::Target, targetPayload.data()));
    write(encodeResourceHead(description, quint64(total)));
    m_source = std::move(source);
    m_sendTotal = total;
    m_sent = 0;
    m_sending = true;
    m_moved.restart();
    pump();
}

void LinkConnection::pump()
{
    if (!m_sending || m_state != State::Ready)
        return;
    // Fills until 1 MiB waits in the socket, plain plus encrypted. A 600 KiB stream goes out as
    // reads of 256, 256 and 88 KiB, as room allows.
    while (m_sent < m_sendTotal &&
           m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kSendWindow) {
        const QByteArray block = m_source->read(qMin(kSendBlock, m_sendTotal - m_sent));
        // An empty read before the announced total means the source is shorter than announced.
        if (block.isEmpty()) {
            fail(tr("the stream's source ended early"));
            return;
        }
        write(block);
        m_sent += block.size();
        emit sendProgress(m_sent, m_sendTotal);
    }
    // Once every byte is written, the stream waits for the peer's ResourceResult. A zero-length
    // stream never enters the loop, so it gets one (0, 0) progress here.
    if (m_sent == m_sendTotal) {
        m_sending = false;
        m_awaitingResult = true;
        m_source.reset();
        if (m_sendTotal == 0)
            emit sendProgress(0, 0);
    }
}

// Success leaves the connection ready for another send. An error closes it without a closed()
// signal.
void LinkConnection::endSend(const QString &error)
{
    m_sending = false;
    m_awaitingResult = false;
    m_source.reset();
    emit sendFinished(error);
    if (!error.isEmpty())
        close();
}

void LinkConnection::onTick()
{
    if (m_state == State::Closed)
        return;
    // Before Ready, only connectTimeout applies, counted from socket creation.
    if (m_state != State::Ready) {
        if (m_started.elapsed() > m_settings.connectTimeout)
            fail(tr("the peer did not answer in time"));
        return;
    }
    if (m_heard.elapsed() > m_settings.peerTimeout) {
        fail(tr("the peer has not been heard for %1 ms").arg(m_settings.peerTimeout));
        return;
    }
    // A peer may go on answering pings while the stream stands still.
    if (streaming() && m_moved.elapsed() > m_settings.stallTimeout) {
        fail(tr("the stream has not moved for %1 ms").arg(m_settings.stallTimeout));
        return;
    }
    if (m_pinged.elapsed() >= m_settings.heartbeatInterval) {
        m_pinged.restart();
        sendControl(FrameType::Ping);
    }
}

void LinkConnection::onDisconnected()
{
    // Closed here means a graceful close has finished draining, so the socket is released without
    // waiting for the grace timer.
    if (m_state == State::Closed) {
        release();
        return;
    }
    // The partial stream is reported before fail(), which then finds no target and does not report
    // it again.
    if (m_receiving || !m_target.isEmpty()) {
        const QString target = m_target;
        dropIncoming();
        emit resourceRefused(target, tr("the stream was cut short"));
    }
    fail(tr("the peer closed the connection"));
}

void LinkConnection::fail(const QString &reason, bool tellPeer)
{
    // Only the first failure counts; later calls find Closed and return.
    if (m_state == State::Closed)
        return;
    const bool authenticating = m_state == State::AwaitHello || m_state == State::AwaitProof;
    // Denied is sent only over a live encrypted socket, and before closeGracefully(), which would
    // drop it.
    if (tellPeer && m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
        m_socket->isEncrypted())
        write(encodeControlFrame(FrameType::Denied, reason.toUtf8()));
    if (m_receiving || !m_target.isEmpty()) {
        const QString target = m_target;
        dropIncoming();
        emit resourceRefused(target, tr("the stream was cut short: %1").arg(reason));
    }
    // Captured before closeGracefully() and reset here, so a send in progress, awaiting its result
    // or pending is reported once with this reason.
    const bool sending = m_sending || m_awaitingResult || m_pending;
    m_pending.reset();
    closeGracefully();
    if (sending) {
        m_sending = m_awaitingResult = false;
        m_source.reset();
        emit sendFinished(reason);
    }
    // On the server, a failed proof is reported by handleAuthFrame(); handshake failures reaching
    // here signal only closed().
    if (authenticating && m_role == LinkRole::Client)
        emit authenticationFailed(reason);
    emit closed(reason);
}
