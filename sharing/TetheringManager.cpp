// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/TetheringManager.h"

#include "platform/link/DiscoveryMessage.h"
#include "platform/link/LinkConnection.h"
#include "platform/link/LinkIdentity.h"
#include "platform/link/LinkSettings.h"
#include "platform/link/WireCodec.h"
#include "sharing/TetheringAppProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

namespace {

// A TCP server that hands each accepted descriptor to onConnection instead of queueing a socket.
// enable sets onConnection before listen is called.
class LinkListener : public QTcpServer
{
public:
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

// One address family allowed by the adapters setting: its protocol and its wildcard address for
// binding.
struct Family
{
    QAbstractSocket::NetworkLayerProtocol protocol;
    QHostAddress any;
};

// Wire form of a profile list: a 16-bit count, then the identifier and text of each profile.
// decodeProfiles reads the same layout.
QByteArray encodeProfiles(const QList<DiscoveryProfile> &profiles)
{
    WireWriter out;
    out.u16(quint16(profiles.size()));
    for (const DiscoveryProfile &profile : profiles) {
        out.text(profile.identifier);
        out.text(profile.text);
    }
    return out.data();
}

// Rejects a count above kMaxProfiles, an empty identifier, any text over kMaxText and any trailing
// bytes. profiles is assigned only at the end, so a failed decode leaves it untouched.
bool decodeProfiles(QByteArrayView payload, QList<DiscoveryProfile> &profiles)
{
    WireReader in(payload);
    quint16 count = 0;
    if (!in.u16(count) || count > DiscoveryMessage::kMaxProfiles)
        return false;
    QList<DiscoveryProfile> result;
    for (int i = 0; i < count; ++i) {
        DiscoveryProfile profile;
        if (!in.text(profile.identifier, DiscoveryMessage::kMaxText) ||
            profile.identifier.isEmpty() || !in.text(profile.text, DiscoveryMessage::kMaxText))
            return false;
        result.append(profile);
    }
    if (!in.atEnd())
        return false;
    profiles = result;
    return true;
}

} // namespace

// A manager we dialled. It holds the password we present and the profiles from its latest
// ProfilesAnswer. ready turns true once the connection has authenticated as the identifier that
// was discovered.
struct PairedManager
{
    TetheringManagerInfo info;
    QPointer<LinkConnection> connection;
    QString password;
    QList<TetheringProfileInfo> profiles;
    bool ready = false;
};

struct TetheringManager::Private
{
    explicit Private(TetheringManager *owner) : q(owner) {}

    TetheringManager *q;
    LinkSettings settings;
    LinkIdentity identity;
    QString text;
    QString adapters = QStringLiteral("Network");
    bool enabled = false;
    QString identifier;
    LinkListener *listener = nullptr;
    // Datagrams arriving on discoverySockets are queries and goodbyes from others.
    QList<QUdpSocket *> discoverySockets; // on the discovery port: queries and goodbyes
    // querySockets send our own queries, goodbyes and answers to queries, and also receive the
    // answers that come back.
    QList<QUdpSocket *> querySockets;     // on a port of their own: the answers to our queries
    QTimer discoveryTimer;
    bool discovering = false;
    QList<TetheringManagerInfo> found;
    QList<PairedManager> paired;
    // Accepted connections. They are guarded pointers because each one deletes itself after
    // released.
    QList<QPointer<LinkConnection>> incoming;
    QList<TetheringAppProfile *> profiles;

    QList<Family> families() const;
    QList<LinkTarget> targets() const;
    void sendDatagram(const QByteArray &datagram, const LinkTarget &target);
    void broadcast(const QByteArray &datagram);
    QList<DiscoveryProfile> localProfiles() const;
    TetheringAppProfile *localProfile(const QString &identifier) const;
    void readDatagrams(QUdpSocket *socket);
    void handleDatagram(const DiscoveryMessage &message, const QNetworkDatagram &datagram,
                        QUdpSocket *socket);
    void acceptConnection(qintptr descriptor);
    // Passes a whole stream on to the profile it names, from the event loop.
    void handOn(const QString &target, TetheringResource resource);
    void dropPaired(const QString &managerIdentifier, bool tell);
    QString password(const QString &remoteIdentifier);
    void shutDown();
};

// "Network_V4" allows IPv4 only and "Network_V6" allows IPv6 only. Any other value, for example
// the default "Network", allows both families. The result is therefore never empty.
QList<Family> TetheringManager::Private::families() const
{
    QList<Family> result;
    if (adapters != QLatin1String("Network_V6"))
        result.append({QAbstractSocket::IPv4Protocol, QHostAddress(QHostAddress::AnyIPv4)});
    if (adapters != QLatin1String("Network_V4"))
        result.append({QAbstractSocket::IPv6Protocol, QHostAddress(QHostAddress::AnyIPv6)});
    return result;
}

QList<LinkTarget> TetheringManager::Private::targets() const
{
    // Configured targets win. Without any, each interface that is up, running and not loopback
    // gives its IPv4 broadcast addresses. Interfaces that can multicast also give the link-local
    // all-nodes address, scoped to that interface. Port 0 stands for the configured discovery
    // port.
    QList<LinkTarget> all = settings.discoveryTargets;
    if (all.isEmpty()) {
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &interface : interfaces) {
            const auto flags = interface.flags();
            if (!flags.testFlag(QNetworkInterface::IsUp) ||
                !flags.testFlag(QNetworkInterface::IsRunning) ||
                flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            const QList<QNetworkAddressEntry> entries = interface.addressEntries();
            for (const QNetworkAddressEntry &entry : entries) {
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                    !entry.broadcast().isNull())
                    all.append({entry.broadcast(), 0});
            }
            if (flags.testFlag(QNetworkInterface::CanMulticast)) {
                QHostAddress allNodes(QStringLiteral("ff02::1"));
                allNodes.setScopeId(interface.name());
                all.append({allNodes, 0});
            }
        }
    }
    QList<LinkTarget> result;
    const QList<Family> allowed = families();
    // Drops targets whose family is not allowed. With "Network_V4", for example, every ff02::1
    // target goes.
    for (const LinkTarget &target : std::as_const(all)) {
        for (const Family &family : allowed) {
            if (target.address.protocol() == family.protocol)
                result.append(target);
        }
    }
    return result;
}

void TetheringManager::Private::sendDatagram(const QByteArray &datagram, const LinkTarget &target)
{
    // Sends from the first query socket of the target's family, so any answer returns to that
    // socket's own port. A target whose family has no socket is skipped.
    for (QUdpSocket *socket : std::as_const(querySockets)) {
        if (socket->localAddress().protocol() == target.address.protocol()) {
            socket->writeDatagram(datagram, target.address,
                                  target.port ? target.port : settings.discoveryPort);
            return;
        }
    }
}

void TetheringManager::Private::broadcast(const QByteArray &datagram)
{
    const QList<LinkTarget> all = targets();
    for (const LinkTarget &target : all)
        sendDatagram(datagram, target);
}

QList<DiscoveryProfile> TetheringManager::Private::localProfiles() const
{
    QList<DiscoveryProfile> result;
    // Only enabled profiles are advertised in answers and in ProfilesAnswer frames.
    for (const TetheringAppProfile *profile : profiles) {
        if (profile->isEnabled())
            result.append({profile->Identifier(), profile->Text()});
    }
    return result;
}

TetheringAppProfile *TetheringManager::Private::localProfile(const QString &identifier) const
{
    for (TetheringAppProfile *profile : profiles) {
        // A disabled profile is treated as absent, so nothing is routed to it.
        if (profile->isEnabled() && profile->Identifier() == identifier)
            return profile;
    }
    return nullptr;
}

void TetheringManager::Private::readDatagrams(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        // Each datagram is read with at most kMaxDatagram bytes. Datagrams are skipped when they
        // arrive while disabled, fail to decode, or carry our own identifier, for instance our own
        // broadcast coming back.
        const QNetworkDatagram datagram = socket->receiveDatagram(DiscoveryMessage::kMaxDatagram);
        DiscoveryMessage message;
        if (!enabled || !DiscoveryMessage::decode(datagram.data(), message) ||
            message.managerIdentifier == identifier)
            continue;
        handleDatagram(message, datagram, socket);
    }
}

void TetheringManager::Private::handleDatagram(const DiscoveryMessage &message,
                                               const QNetworkDatagram &datagram, QUdpSocket *socket)
{
    switch (message.kind) {
    // A query is answered to the sender's address and port, which is its query socket. The answer
    // carries our identifier, text, host name, TCP port and enabled profiles.
    case DiscoveryMessage::Kind::Query: {
        DiscoveryMessage answer;
        answer.kind = DiscoveryMessage::Kind::Answer;
        answer.managerIdentifier = identifier;
        answer.managerText = text;
        answer.hostName = QHostInfo::localHostName();
        answer.tcpPort = listener->serverPort();
        answer.profiles = localProfiles();
        socket->writeDatagram(answer.encode(), datagram.senderAddress(),
                              quint16(datagram.senderPort()));
        return;
    }
    case DiscoveryMessage::Kind::Answer: {
        // Answers outside a discovery window are ignored. A manager that answers twice is listed
        // once, as it first answered.
        if (!discovering)
            return;
        for (const TetheringManagerInfo &known : std::as_const(found)) {
            if (known.ManagerIdentifier == message.managerIdentifier)
                return;
        }
        TetheringManagerInfo info;
        info.ManagerIdentifier = message.managerIdentifier;
        info.ManagerText = message.managerText;
        info.ManagerName = message.hostName;
        // The address comes from the datagram's sender, while the port is the one the message
        // announces.
        info.address = datagram.senderAddress();
        info.port = message.tcpPort;
        found.append(info);
        return;
    }
    // A goodbye removes the manager from found and drops its pairing. Handlers are told only if
    // that pairing had become ready.
    case DiscoveryMessage::Kind::Goodbye:
        found.removeIf([&message](const TetheringManagerInfo &info) {
            return info.ManagerIdentifier == message.managerIdentifier;
        });
        dropPaired(message.managerIdentifier, true);
        return;
    }
}

void TetheringManager::Private::dropPaired(const QString &managerIdentifier, bool tell)
{
    for (qsizetype i = 0; i < paired.size(); ++i) {
        if (paired[i].info.ManagerIdentifier != managerIdentifier)
            continue;
        // The entry is taken out before its connection is closed. If closing re-enters through the
        // closed handler, the call finds nothing left to drop.
        const PairedManager entry = paired.takeAt(i);
        if (entry.connection) {
            entry.connection->close();
            entry.connection->deleteLater();
        }
        // A pairing that never became ready ends silently.
        if (tell && entry.ready)
            emit q->OnRemoteManagerShutdown(managerIdentifier);
        return;
    }
}

QString TetheringManager::Private::password(const QString &remoteIdentifier)
{
    QString result;
    // Handlers fill result through the reference argument. With no handler, the password stays
    // empty.
    emit q->OnRequestManagerPassword(remoteIdentifier, result);
    return result;
}

void TetheringManager::Private::acceptConnection(qintptr descriptor)
{
    // Each accepted connection is parented to the manager and listed in incoming, so shutDown can
    // close it.
    auto *connection = new LinkConnection(identity, settings, identifier, q);
    incoming.append(connection);
    // Kept until its last words (a refusal, a denial) have gone out.
    QObject::connect(connection, &LinkConnection::released, q, [this, connection] {
        incoming.removeAll(connection);
        connection->deleteLater();
    });
    QObject::connect(connection, &LinkConnection::controlReceived, q,
                     [this, connection](FrameType type, const QByteArray &) {
                         // Only a ProfilesQuery is answered, with the enabled local profiles.
                         // Other control frames are ignored.
                         if (type == FrameType::ProfilesQuery)
                             connection->sendControl(FrameType::ProfilesAnswer,
                                                     encodeProfiles(localProfiles()));
                     });
    QObject::connect(connection, &LinkConnection::resourceReceived, q,
                     [this, connection](const QString &target, const QString &description,
                                        const QString &fileName, qint64 size) {
                         // The resource records the sender's identifier as the connection reports
                         // it, together with its address.
                         TetheringResource resource{description, fileName, size,
                                                    connection->remoteIdentifier(),
                                                    connection->peerAddress()};
                         handOn(target, resource);
                     });
    QObject::connect(connection, &LinkConnection::receiveProgress, q,
                     [this, connection](const QString &target, const QString &description,
                                        qint64 received, qint64 total) {
                         // Progress for a target that is unknown or disabled is dropped. The
                         // resource has no file name yet, and its size is the announced total.
                         if (TetheringAppProfile *profile = localProfile(target))
                             emit profile->OnReceiveProgress({description,
                                                              {},
                                                              total,
                                                              connection->remoteIdentifier(),
                                                              connection->peerAddress()},
                                                             received);
                     });
    // Refusals reach their handlers from the event loop too: one may show a message box.
    QObject::connect(connection, &LinkConnection::resourceRefused, q,
                     [this](const QString &target, const QString &reason) {
                         // A refusal that names a known profile goes to that profile alone.
                         // Otherwise every enabled profile hears it. Guarded pointers skip any
                         // profile deleted before the queued call runs.
                         QList<QPointer<TetheringAppProfile>> told;
                         if (TetheringAppProfile *profile = localProfile(target)) {
                             told.append(profile);
                         } else {
                             for (TetheringAppProfile *profile : std::as_const(profiles)) {
                                 if (profile->isEnabled())
                                     told.append(profile);
                             }
                         }
                         QMetaObject::invokeMethod(
                             q,
                             [told, reason] {
                                 for (const QPointer<TetheringAppProfile> &profile : told) {
                                     if (profile)
                                         emit profile->OnResourceRefused(reason);
                                 }
                             },
                             Qt::QueuedConnection);
                     });
    // The first callback supplies the password expected from each remote identifier. The second
    // tells which targets exist here.
    connection->accept(
        descriptor, [this](const QString &remote) { return password(remote); },
        [this](const QString &target) { return localProfile(target) != nullptr; });
}

void TetheringManager::Private::handOn(const QString &target, TetheringResource resource)
{
    TetheringAppProfile *profile = localProfile(target);
    // The connection removes its file when this returns: the stream takes a name of its own,
    // still a ".part" of the work folder, so a crash before it is handled leaves it to be swept.
    const QString claimed =
        QDir(settings.resolvedWorkFolder())
            .filePath(
                QStringLiteral("received-%1.part").arg(QUuid::createUuid().toString(QUuid::Id128)));
    // Without a profile, or when the rename fails, nothing is handed on and the file stays with
    // the connection.
    if (!profile || !QFile::rename(resource.fileName, claimed))
        return;
    resource.fileName = claimed;
    // The handlers run once the connection's own code has returned: a question asked there
    // spins an event loop in which this connection may close and be deleted.
    QPointer<TetheringAppProfile> receiver(profile);
    QMetaObject::invokeMethod(
        q,
        [receiver, resource] {
            // If the profile went away before this ran, nobody will handle the claimed file, so it
            // is removed here.
            if (receiver)
                receiver->deliver(resource);
            else
                QFile::remove(resource.fileName);
        },
        Qt::QueuedConnection);
}

// Does nothing while disabled, so it is harmless to call twice, for example from setEnabled(false)
// and then the destructor.
void TetheringManager::Private::shutDown()
{
    if (!enabled)
        return;
    DiscoveryMessage goodbye;
    goodbye.kind = DiscoveryMessage::Kind::Goodbye;
    goodbye.managerIdentifier = identifier;
    const QByteArray datagram = goodbye.encode();
    // The goodbye must go out before querySockets are cleared below, because sendDatagram needs
    // them.
    broadcast(datagram);
    // Paired managers may sit where no broadcast reaches.
    for (const PairedManager &entry : std::as_const(paired))
        sendDatagram(datagram, {entry.info.address, 0});
    enabled = false;
    discovering = false;
    discoveryTimer.stop();
    found.clear();
    // paired is emptied before any connection is closed. Closed handlers that run then find no
    // entry and send no shutdown signals.
    const QList<PairedManager> pairs = std::exchange(paired, {});
    for (const PairedManager &entry : pairs) {
        if (entry.connection) {
            entry.connection->close();
            entry.connection->deleteLater();
        }
    }
    const QList<QPointer<LinkConnection>> connections = std::exchange(incoming, {});
    for (const QPointer<LinkConnection> &connection : connections) {
        if (connection) {
            connection->close();
            connection->deleteLater();
        }
    }
    // The sockets are deleted from the event loop. The lists are cleared now, so nothing sends
    // through them.
    for (QUdpSocket *socket : std::as_const(discoverySockets))
        socket->deleteLater();
    for (QUdpSocket *socket : std::as_const(querySockets))
        socket->deleteLater();
    discoverySockets.clear();
    querySockets.clear();
    // Deleting the listener stops accepting. Clearing identifier means the next enable gets a new
    // one.
    delete listener;
    listener = nullptr;
    identifier.clear();
}

TetheringManager::TetheringManager(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    // Single-shot: each DiscoverManagers opens one window that ends with one signal.
    d->discoveryTimer.setSingleShot(true);
    // A coarse timer may end the discovery early, before slower answers are in.
    d->discoveryTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->discoveryTimer, &QTimer::timeout, this, [this] {
        d->discovering = false;
        // Hands out what was found. With discovering false, later answers are ignored.
        emit OnEndManagersDiscovery(d->found);
    });
}

TetheringManager::~TetheringManager()
{
    d->shutDown();
}

QString TetheringManager::Text() const
{
    return d->text;
}

void TetheringManager::setText(const QString &text)
{
    d->text = text;
}

QString TetheringManager::AllowedAdapters() const
{
    return d->adapters;
}

void TetheringManager::setAllowedAdapters(const QString &adapters)
{
    // Any other value is ignored, and the previous setting stays.
    if (adapters == QLatin1String("Network_V4") || adapters == QLatin1String("Network_V6") ||
        adapters == QLatin1String("Network"))
        d->adapters = adapters;
}

void TetheringManager::setLinkSettings(const LinkSettings &settings)
{
    d->settings = settings;
}

QString TetheringManager::Identifier() const
{
    return d->identifier;
}

quint16 TetheringManager::StreamPort() const
{
    // Returns 0 while the manager is not listening.
    return d->listener ? d->listener->serverPort() : 0;
}

bool TetheringManager::isEnabled() const
{
    return d->enabled;
}

QString TetheringManager::setEnabled(bool enabled)
{
    if (!enabled) {
        d->shutDown();
        return {};
    }
    // Enabling twice does nothing. The identifier and the sockets already made are kept.
    if (d->enabled)
        return {};
    // Keys are loaded first. Any failure before enabled is set leaves the manager disabled, with
    // nothing to undo.
    QString error = d->identity.load(d->settings.resolvedKeyFolder());
    if (!error.isEmpty())
        return error;
    const QString work = d->settings.resolvedWorkFolder();
    // The work folder is made readable, writable and listable by its owner only.
    if (!QDir().mkpath(work) ||
        !QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return tr("The link's work folder \"%1\" cannot be made.").arg(work);

    const QList<Family> families = d->families();
    d->listener = new LinkListener;
    d->listener->onConnection = [this](qintptr descriptor) { d->acceptConnection(descriptor); };
    // With both families allowed, the listener binds to Any so one socket takes both. Otherwise it
    // binds to the single family's wildcard.
    const QHostAddress listenAddress =
        families.size() == 2 ? QHostAddress(QHostAddress::Any) : families.first().any;
    if (!d->listener->listen(listenAddress)) {
        error = tr("The link cannot listen: %1").arg(d->listener->errorString());
        delete d->listener;
        d->listener = nullptr;
        return error;
    }
    // enabled is set before the sockets are made because shutDown returns early while disabled.
    // That way a bind failure below is fully undone.
    d->identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d->enabled = true;
    for (const Family &family : families) {
        auto *discovery = new QUdpSocket(this);
        auto *query = new QUdpSocket(this);
        d->discoverySockets.append(discovery);
        d->querySockets.append(query);
        // The discovery socket shares the fixed port, so other copies on the host can bind it too.
        // The query socket takes an ephemeral port of its own.
        if (!discovery->bind(family.any, d->settings.discoveryPort,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
            !query->bind(family.any, 0)) {
            error = tr("The link cannot use the discovery port %1: %2")
                        .arg(d->settings.discoveryPort)
                        .arg(discovery->errorString());
            d->shutDown();
            return error;
        }
        connect(discovery, &QUdpSocket::readyRead, this,
                [this, discovery] { d->readDatagrams(discovery); });
        connect(query, &QUdpSocket::readyRead, this, [this, query] { d->readDatagrams(query); });
    }
    return {};
}

void TetheringManager::DiscoverManagers(int timeout)
{
    // found is cleared even while disabled, and the timer still starts. The end signal then comes
    // with an empty list. A negative timeout counts as 0.
    d->found.clear();
    d->discovering = d->enabled;
    if (d->enabled) {
        DiscoveryMessage query;
        query.kind = DiscoveryMessage::Kind::Query;
        query.managerIdentifier = d->identifier;
        d->broadcast(query.encode());
    }
    d->discoveryTimer.start(qMax(0, timeout));
}

void TetheringManager::PairManager(const TetheringManagerInfo &manager)
{
    // Disabled managers, our own identifier and managers already paired are ignored.
    if (!d->enabled || manager.ManagerIdentifier == d->identifier)
        return;
    for (const PairedManager &entry : std::as_const(d->paired)) {
        if (entry.info.ManagerIdentifier == manager.ManagerIdentifier)
            return;
    }
    PairedManager entry;
    entry.info = manager;
    // The password is asked for once, at pairing, and kept for later sends to this manager.
    entry.password = d->password(manager.ManagerIdentifier);
    auto *connection = new LinkConnection(d->identity, d->settings, d->identifier, this);
    entry.connection = connection;
    d->paired.append(entry);
    const QString id = manager.ManagerIdentifier;
    // find looks the entry up by identifier each time. paired is a list that changes as pairs come
    // and go, so a pointer taken now could go stale.
    const auto find = [this, id]() -> PairedManager * {
        for (PairedManager &candidate : d->paired) {
            if (candidate.info.ManagerIdentifier == id)
                return &candidate;
        }
        return nullptr;
    };
    connect(connection, &LinkConnection::ready, this, [connection, find, manager, this] {
        PairedManager *paired = find();
        if (!paired)
            return;
        // A peer that authenticates under an identifier other than the one discovered is dropped
        // without a shutdown signal and reported as an authentication failure.
        if (connection->remoteIdentifier() != manager.ManagerIdentifier) {
            d->dropPaired(manager.ManagerIdentifier, false);
            emit OnAuthenticationFailed(manager);
            return;
        }
        paired->ready = true;
        // Once ready, the manager asks for the peer's profiles. The ProfilesAnswer handler below
        // stores them.
        connection->sendControl(FrameType::ProfilesQuery);
    });
    connect(connection, &LinkConnection::controlReceived, this,
            [find, this](FrameType type, const QByteArray &payload) {
                PairedManager *paired = find();
                QList<DiscoveryProfile> profiles;
                // Each valid ProfilesAnswer replaces the pair's profile list. Handlers then get
                // the profiles of every ready pair.
                if (!paired || type != FrameType::ProfilesAnswer ||
                    !decodeProfiles(payload, profiles))
                    return;
                paired->profiles.clear();
                for (const DiscoveryProfile &profile : std::as_const(profiles))
                    paired->profiles.append(
                        {paired->info.ManagerIdentifier, profile.identifier, profile.text});
                emit OnEndProfilesDiscovery(RemoteProfiles());
            });
    connect(connection, &LinkConnection::authenticationFailed, this, [manager, this] {
        d->dropPaired(manager.ManagerIdentifier, false);
        emit OnAuthenticationFailed(manager);
    });
    // A closed connection ends the pairing. Handlers are told only if it had become ready.
    connect(connection, &LinkConnection::closed, this,
            [manager, this] { d->dropPaired(manager.ManagerIdentifier, true); });
    // The connection starts dialling only after every handler above is in place.
    connection->connectTo(manager.address, manager.port, entry.password);
}

void TetheringManager::UnPairManager(const TetheringManagerInfo &manager)
{
    // Unpairing on request is silent, unlike a goodbye or a lost connection.
    d->dropPaired(manager.ManagerIdentifier, false);
}

QList<TetheringManagerInfo> TetheringManager::PairedManagers() const
{
    // Pairings still authenticating are not listed.
    QList<TetheringManagerInfo> result;
    for (const PairedManager &entry : std::as_const(d->paired)) {
        if (entry.ready)
            result.append(entry.info);
    }
    return result;
}

QList<TetheringProfileInfo> TetheringManager::RemoteProfiles() const
{
    QList<TetheringProfileInfo> result;
    for (const PairedManager &entry : std::as_const(d->paired)) {
        if (entry.ready)
            result.append(entry.profiles);
    }
    return result;
}

void TetheringManager::addProfile(TetheringAppProfile *profile)
{
    if (!d->profiles.contains(profile))
        d->profiles.append(profile);
}

void TetheringManager::removeProfile(TetheringAppProfile *profile)
{
    d->profiles.removeAll(profile);
}

bool TetheringManager::reaches(const TetheringProfileInfo &profile) const
{
    // True only when the profile's manager is paired and ready, its connection is still ready, and
    // the profile was in its latest answer.
    for (const PairedManager &entry : std::as_const(d->paired)) {
        if (entry.info.ManagerIdentifier != profile.ManagerIdentifier)
            continue;
        if (!entry.ready || !entry.connection || !entry.connection->isReady())
            return false;
        for (const TetheringProfileInfo &known : entry.profiles) {
            if (known.ProfileIdentifier == profile.ProfileIdentifier)
                return true;
        }
        return false;
    }
    return false;
}

LinkConnection *TetheringManager::sendConnection(const TetheringProfileInfo &profile,
                                                 TetheringManagerInfo &manager,
                                                 QString &password) const
{
    if (!reaches(profile))
        return nullptr;
    for (const PairedManager &entry : std::as_const(d->paired)) {
        if (entry.info.ManagerIdentifier == profile.ManagerIdentifier) {
            manager = entry.info;
            password = entry.password;
            // The connection is made without a parent because beginSend moves it to a thread of
            // its own, and Qt cannot move an object that has a parent. The caller owns it.
            return new LinkConnection(d->identity, d->settings, d->identifier);
        }
    }
    return nullptr;
}
