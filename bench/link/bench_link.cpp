// SPDX-License-Identifier: GPL-3.0-or-later
// The link on loopback: the time from Find to a listed peer with two peers, and one 1 GiB stream
// from file to file against a plain TCP copy (no TLS, no proof) of the same file measured in the
// same run, both with the sender on a thread of its own and the receiver writing in blocks.
#include "platform/link/LinkConnection.h"
#include "platform/link/LinkIdentity.h"
#include "platform/link/LinkSettings.h"
#include "sharing/TetheringAppProfile.h"
#include "sharing/TetheringManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

namespace {

// Size of the streamed file and of the raw copy; the raw receiver counts bytes and only sets its
// flag when the total equals this exactly.
constexpr qint64 kStream = 1024LL * 1024 * 1024;
// Unit of every file read and socket read here; the raw sender also uses it to cap its unsent
// queue at four blocks.
constexpr qint64 kBlock = 256 * 1024;

// profile is declared after manager, so it is destroyed first, before the manager it was built
// from.
struct Peer
{
    std::unique_ptr<TetheringManager> manager;
    std::unique_ptr<TetheringAppProfile> profile;
};

// Both peers share one discovery port and the loopback broadcast target, so each hears the other;
// each keeps its keys in its own folder, and maxPhotoBytes is set to twice kStream to leave room
// for the 1 GiB stream.
Peer makePeer(const QString &folder, quint16 port, const QString &text)
{
    QDir().mkpath(folder);
    LinkSettings settings;
    settings.discoveryPort = port;
    settings.discoveryTargets = parseLinkTargets(QStringLiteral("127.255.255.255"));
    settings.keyFolder = folder;
    settings.maxPhotoBytes = 2 * kStream;
    Peer peer;
    peer.manager = std::make_unique<TetheringManager>();
    peer.manager->setText(QStringLiteral("Corvano"));
    peer.manager->setLinkSettings(settings);
    // The slot writes the answer through the reference argument, so it must run inside the emit,
    // before the manager reads the password; the same text is used by the probe connection in
    // main.
    QObject::connect(
        peer.manager.get(), &TetheringManager::OnRequestManagerPassword, peer.manager.get(),
        [](const QString &, QString &password) { password = QStringLiteral("7412"); },
        Qt::DirectConnection);
    peer.profile = std::make_unique<TetheringAppProfile>(*peer.manager);
    peer.profile->setText(text);
    // An empty string means the manager is enabled; any other text ends the bench.
    const QString error = peer.manager->setEnabled(true);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    peer.profile->setEnabled(true);
    return peer;
}

// Spins the event loop in slices of up to 50 ms, so slots can set the flag, until it is true or ms
// have passed; the result tells a set flag from a time-out.
bool waitFor(const bool &flag, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!flag && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return flag;
}

// Receives one plain TCP stream of kStream bytes into a file, in blocks, on this thread.
double rawTcpCopy(const QString &source, const QString &target)
{
    // No port is given, so the server takes a free one, read back below for the sender.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    qint64 received = 0;
    bool done = false;
    QTcpSocket *incoming = nullptr;
    // Handles a single connection: the sender opens exactly one.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        incoming = server.nextPendingConnection();
        incoming->setReadBufferSize(1024 * 1024);
        QObject::connect(incoming, &QTcpSocket::readyRead, incoming, [&] {
            // Drains everything buffered in reads of at most kBlock, writing each to the file as
            // it comes.
            while (incoming->bytesAvailable() > 0) {
                const QByteArray block = incoming->read(kBlock);
                out.write(block);
                received += block.size();
            }
            // Only an exact total ends the wait; a short stream leaves done false until waitFor's
            // ten minutes run out.
            if (received == kStream)
                done = true;
        });
    });
    const quint16 port = server.serverPort();
    // The clock starts before the sender thread, so connecting is part of the measured time.
    QElapsedTimer clock;
    clock.start();
    // The sender uses blocking socket calls on its own thread, with its own socket, while this
    // thread's event loop runs the receiving slots; source and port are captured by value.
    QThread *sender = QThread::create([source, port] {
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        while (!in.atEnd()) {
            socket.write(in.read(kBlock));
            // Back-pressure: once more than four blocks (1 MiB) are unsent, reading waits, so the
            // 1 GiB file is never queued whole in the socket.
            while (socket.bytesToWrite() > 4 * kBlock)
                socket.waitForBytesWritten(1000);
        }
        // Flushes the rest, then waits up to 30 s for the receiver to close its end.
        while (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(1000);
        socket.waitForDisconnected(30000);
    });
    sender->start();
    waitFor(done, 600000);
    out.close();
    // Read after out.close(), so flushing the file's last writes counts too.
    const double seconds = clock.elapsed() / 1000.0;
    // Closing the receiving socket lets the sender's waitForDisconnected return at once.
    if (incoming)
        incoming->close();
    // Joins the thread before deleting it.
    sender->wait();
    delete sender;
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    quint16 port = 0;
    {
        // Binding port 0 yields a free UDP port; the socket is released at the end of this block
        // so both peers can bind that port.
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        port = probe.localPort();
    }

    Peer a = makePeer(dir.filePath(QStringLiteral("a")), port, QStringLiteral("CorvanoApp1:A 1"));
    Peer b = makePeer(dir.filePath(QStringLiteral("b")), port, QStringLiteral("CorvanoApp1:B 2"));

    // Find, as the Share tab does: discovery with the default time-out, pairing, the listed peer.
    bool listed = false;
    // When manager discovery ends, a pairs with every manager it found; the end of profile
    // discovery then sets listed once any profile is known.
    QObject::connect(a.manager.get(), &TetheringManager::OnEndManagersDiscovery, a.manager.get(),
                     [&a](const QList<TetheringManagerInfo> &found) {
                         for (const TetheringManagerInfo &info : found)
                             a.manager->PairManager(info);
                     });
    QObject::connect(
        a.manager.get(), &TetheringManager::OnEndProfilesDiscovery, a.manager.get(),
        [&listed](const QList<TetheringProfileInfo> &profiles) { listed = !profiles.isEmpty(); });
    QElapsedTimer clock;
    // Started before DiscoverManagers, so findMs includes the whole discovery time-out; if find
    // took 2,300 ms with a 2,000 ms time-out, pairing is printed as 300 ms.
    clock.start();
    a.manager->DiscoverManagers();
    if (!waitFor(listed, 20000))
        qFatal("no peer was listed");
    const qint64 findMs = clock.elapsed();
    std::printf("find to listed peer: %lld ms (discovery time-out %d ms, then pairing %lld ms)\n",
                findMs, TetheringManager::kDefaultDiscoveryTimeout,
                findMs - TetheringManager::kDefaultDiscoveryTimeout);

    // The same 1 GiB file for both copies.
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    {
        QFile out(source);
        out.open(QIODevice::WriteOnly);
        // One 256 KiB block with a fixed non-constant pattern, written 4096 times (1 GiB / 256
        // KiB).
        QByteArray block(kBlock, Qt::Uninitialized);
        for (qint64 i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        for (qint64 written = 0; written < kStream; written += kBlock)
            out.write(block);
    }

    // The cipher suite a link connection negotiates.
    LinkIdentity identity;
    // Keys from peer a's folder, so the probe connects as a.
    identity.load(dir.filePath(QStringLiteral("a")));
    // A separate connection only to read the negotiated cipher name; it uses b's stream port and
    // the password that makePeer's handler gives.
    LinkConnection probe(identity, LinkSettings(), QStringLiteral("bench-probe"));
    bool ready = false;
    QObject::connect(&probe, &LinkConnection::ready, &probe, [&ready] { ready = true; });
    probe.connectTo(QHostAddress::LocalHost, b.manager->StreamPort(), QStringLiteral("7412"));
    waitFor(ready, 10000);
    const QString cipher = probe.cipherName();
    probe.close();

    const TetheringProfileInfo target = a.manager->RemoteProfiles().first();
    a.profile->Connect(target);
    bool finished = false;
    QString error;
    qint64 receivedSize = 0;
    // An empty reason means the send succeeded, as checked after the wait.
    QObject::connect(a.profile.get(), &TetheringAppProfile::OnSendFinished, a.profile.get(),
                     [&](const QString &why) {
                         error = why;
                         finished = true;
                     });
    // The size b reports must equal kStream for the stream to count as complete.
    QObject::connect(b.profile.get(), &TetheringAppProfile::OnResourceReceived, b.profile.get(),
                     [&](const TetheringResource &resource) { receivedSize = resource.size; });
    // Restarted after Connect, so only the stream from SendStream to OnSendFinished is timed.
    clock.restart();
    a.profile->SendStream(target, QStringLiteral("Picture"), source);
    waitFor(finished, 600000);
    const double linkSeconds = clock.elapsed() / 1000.0;
    if (!error.isEmpty() || receivedSize != kStream)
        qFatal("the link's stream failed: %s", qPrintable(error));

    // The raw copy runs after the link's stream, on the same source file.
    const double rawSeconds = rawTcpCopy(source, dir.filePath(QStringLiteral("raw.bin")));
    const double mib = kStream / (1024.0 * 1024.0);
    std::printf("link (%s): 1 GiB in %.2f s, %.0f MiB/s\n", qPrintable(cipher), linkSeconds,
                mib / linkSeconds);
    std::printf("raw tcp:            1 GiB in %.2f s, %.0f MiB/s\n", rawSeconds, mib / rawSeconds);
    // Raw time over link time: raw 2 s and link 4 s print 0.50, the link's share of raw
    // throughput.
    std::printf("link/raw tcp: %.2f\n", rawSeconds / linkSeconds);
    return 0;
}
