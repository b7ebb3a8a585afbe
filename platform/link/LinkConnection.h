// SPDX-License-Identifier: GPL-3.0-or-later
// One link connection: TLS with this installation's certificate, the password proof both ways,
// then frames. It lives on one thread and works with Qt's asynchronous sockets; a connection that
// sends a stream is moved to a worker thread of its own, one that pairs or receives stays on the
// manager's thread. Incoming streams are written in blocks into a file of the work folder.
#pragma once

#include "platform/link/LinkAuth.h"
#include "platform/link/LinkFrame.h"
#include "platform/link/LinkIdentity.h"
#include "platform/link/LinkSettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QFile;
class QIODevice;
class QSslSocket;
class QTimer;

class LinkConnection : public QObject
{
    Q_OBJECT
public:
    // The password to check a client's proof with, asked once the client has named itself.
    using PasswordSource = std::function<QString(const QString &remoteIdentifier)>;
    // Whether a stream may be sent to the local profile of that identifier.
    using TargetCheck = std::function<bool(const QString &profileIdentifier)>;

    LinkConnection(const LinkIdentity &identity, const LinkSettings &settings,
                   const QString &localIdentifier, QObject *parent = nullptr);
    ~LinkConnection() override;

    // Client side: connects, proves password and checks the server's proof.
    Q_INVOKABLE void connectTo(const QHostAddress &address, quint16 port, const QString &password);
    // Server side, for a connection a listener accepted.
    void accept(qintptr descriptor, PasswordSource passwords, TargetCheck targets);

    bool isReady() const { return m_state == State::Ready; }
    QString remoteIdentifier() const { return m_remote.managerIdentifier; }
    QHostAddress peerAddress() const;
    // The TLS cipher suite in use, such as "TLS_AES_256_GCM_SHA384".
    QString cipherName() const;
    void sendControl(FrameType type, const QByteArray &payload = {});
    // Sends one stream to a profile of the peer: the bytes, or the file's contents read in
    // blocks. sendFinished() tells how it ended. Sends wait for the connection to be ready.
    Q_INVOKABLE void sendBytes(const QString &target, const QString &description,
                               const QByteArray &bytes);
    Q_INVOKABLE void sendFile(const QString &target, const QString &description,
                              const QString &fileName);
    // Ends the connection without any signal.
    Q_INVOKABLE void close();
    // Stops the stream going out: sendFinished() tells that it was cancelled. A stream cannot be
    // cut with a frame, so the connection drops and the peer, cut short, keeps nothing of it.
    Q_INVOKABLE void cancelSend();
    // Frees what TLS keeps for the calling thread; a worker thread calls it last, so that
    // nothing of it is left when the process ends right after the thread.
    static void releaseThreadState();

signals:
    void ready();
    // The peer proved another password, refused ours or named itself wrongly.
    void authenticationFailed(const QString &reason);
    void controlReceived(FrameType type, const QByteArray &payload);
    // A whole stream lies in fileName; it is removed after this signal's receivers return,
    // unless one moved it. Receivers must not wait for a person here (no question, no nested
    // event loop): the connection may end meanwhile.
    void resourceReceived(const QString &target, const QString &description,
                          const QString &fileName, qint64 size);
    // How much of the stream coming in has arrived; total is its announced length.
    void receiveProgress(const QString &target, const QString &description, qint64 received,
                         qint64 total);
    void resourceRefused(const QString &target, const QString &reason);
    void sendProgress(qint64 sent, qint64 total);
    void sendFinished(const QString &error);
    // The connection ended by the peer, a failure or a time-out (not by close()).
    void closed(const QString &reason);
    // The socket is down and whatever was written before the end has gone out: the object may
    // now be deleted.
    void released();

private:
    enum class State
    {
        Idle,
        Encrypting,
        AwaitHello,
        AwaitProof,
        Ready,
        Closed
    };

    void setUpSocket();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void onTick();
    bool streaming() const { return m_receiving || m_sending || m_awaitingResult; }
    void handleControl(FrameType type, const QByteArray &payload);
    void handleAuthFrame(FrameType type, const QByteArray &payload);
    bool handleReaderEvent(FrameReader::Event event, QByteArrayView bytes);
    void startResource();
    void finishResource();
    void refuseResource(const QString &reason);
    void dropIncoming();
    void countReceived(qint64 bytes);
    void beginSend(std::unique_ptr<QIODevice> source, qint64 total, const QString &target,
                   const QString &description);
    void pump();
    void endSend(const QString &error);
    void fail(const QString &reason, bool tellPeer = true);
    // Closes once what was written has gone out, or after a grace time.
    void closeGracefully();
    void release();
    LinkProofInput proofInput() const;
    void write(const QByteArray &bytes);

    LinkIdentity m_identity;
    LinkSettings m_settings;
    LinkHello m_local;
    LinkHello m_remote;
    LinkRole m_role = LinkRole::Client;
    QString m_password;
    PasswordSource m_passwords;
    TargetCheck m_targets;
    State m_state = State::Idle;
    QSslSocket *m_socket = nullptr;
    QTimer *m_tick = nullptr;
    QElapsedTimer m_started;
    QElapsedTimer m_heard;
    QElapsedTimer m_pinged;
    QElapsedTimer m_moved; // since the bytes of the stream in hand last moved
    FrameReader m_reader;

    // The stream coming in.
    QString m_target;
    bool m_receiving = false;
    bool m_discarding = false;
    qint64 m_received = 0;
    int m_receivedStep = -1; // the last step of progress told, in thousandths
    std::unique_ptr<QFile> m_incoming;

    // The stream going out.
    struct PendingSend
    {
        std::unique_ptr<QIODevice> source;
        qint64 total = 0;
        QString target;
        QString description;
        QString error;
    };
    std::unique_ptr<PendingSend> m_pending;
    std::unique_ptr<QIODevice> m_source;
    qint64 m_sendTotal = 0;
    qint64 m_sent = 0;
    bool m_sending = false;
    bool m_awaitingResult = false;
    bool m_released = false;
};
