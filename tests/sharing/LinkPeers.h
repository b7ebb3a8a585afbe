// SPDX-License-Identifier: GPL-3.0-or-later
// Link endpoints for tests: a manager and a profile with a key folder, a work folder and a
// password of their own, discovery pointed at loopback.
#pragma once

#include "platform/link/LinkSettings.h"
#include "sharing/TetheringAppProfile.h"
#include "sharing/TetheringManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <memory>

// A port nobody on this host uses right now.
inline quint16 freeUdpPort()
{
    // Port 0 lets the system pick a free port; the probe closes on return, so another socket could
    // take the port before the caller binds it.
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// Members are destroyed in reverse order, so profile, built on *manager, goes before manager.
struct LinkPeer
{
    QString folder;
    QString password;
    std::unique_ptr<TetheringManager> manager;
    std::unique_ptr<TetheringAppProfile> profile;
    // received and receivedBytes grow together, one entry per OnResourceReceived; a file that
    // could not be opened adds an empty QByteArray.
    QList<TetheringResource> received;
    QList<QByteArray> receivedBytes;
    QStringList refused;

    QString workFolder() const { return QDir(folder).filePath(QStringLiteral("work")); }
    QStringList workFiles() const
    {
        // Hidden and System are listed too, so leftover dot files in the work folder are counted.
        return QDir(workFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

inline LinkSettings loopbackSettings(const QString &folder, quint16 port)
{
    LinkSettings settings;
    settings.discoveryPort = port;
    // Discovery goes to the loopback broadcast address, so only endpoints on this host answer.
    settings.discoveryTargets = parseLinkTargets(QStringLiteral("127.255.255.255"));
    settings.keyFolder = folder;
    settings.workFolder = QDir(folder).filePath(QStringLiteral("work"));
    // With a 200 ms heartbeat and a 5000 ms timeout, a peer is dropped after about 25 missed
    // heartbeats.
    settings.heartbeatInterval = 200;
    settings.peerTimeout = 5000;
    return settings;
}

// Makes, sets up and enables a peer in root/name. The bytes of each received stream are kept,
// read while the handler runs (the file goes away after it).
inline std::unique_ptr<LinkPeer> makeLinkPeer(const QString &root, const QString &name,
                                              const QString &profileText, const LinkSettings &base,
                                              const QString &password = QStringLiteral("7412"),
                                              const QString &adapters = QStringLiteral("Network"))
{
    auto peer = std::make_unique<LinkPeer>();
    peer->folder = QDir(root).filePath(name);
    QDir().mkpath(peer->folder);
    peer->password = password;
    // Only discovery and timing come from base; key and work folders are replaced with this peer's
    // own.
    LinkSettings settings = base;
    settings.keyFolder = peer->folder;
    settings.workFolder = peer->workFolder();
    peer->manager = std::make_unique<TetheringManager>();
    peer->manager->setText(QStringLiteral("Corvano"));
    peer->manager->setLinkSettings(settings);
    peer->manager->setAllowedAdapters(adapters);
    // The lambdas capture raw, not the unique_ptr; they are connected to the peer's own manager
    // and profile, which are destroyed with the peer.
    LinkPeer *raw = peer.get();
    QObject::connect(
        peer->manager.get(), &TetheringManager::OnRequestManagerPassword, peer->manager.get(),
        [raw](const QString &, QString &answer) { answer = raw->password; }, Qt::DirectConnection);
    peer->profile = std::make_unique<TetheringAppProfile>(*peer->manager);
    peer->profile->setText(profileText);
    QObject::connect(peer->profile.get(), &TetheringAppProfile::OnResourceReceived,
                     peer->profile.get(), [raw](const TetheringResource &resource) {
                         raw->received.append(resource);
                         QFile file(resource.fileName);
                         raw->receivedBytes.append(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                  : QByteArray());
                     });
    QObject::connect(peer->profile.get(), &TetheringAppProfile::OnResourceRefused,
                     peer->profile.get(), [raw](const QString &why) { raw->refused.append(why); });
    // A failure here only warns; the test carries on and usually fails later at discovery or
    // pairing.
    const QString managerError = peer->manager->setEnabled(true);
    if (!managerError.isEmpty())
        qWarning("enabling the manager: %s", qPrintable(managerError));
    peer->profile->setEnabled(true);
    return peer;
}

// Runs one discovery and returns what it found.
inline QList<TetheringManagerInfo> discover(TetheringManager &manager, int timeout = 400)
{
    // The spy is set up before DiscoverManagers so an end signal emitted during the call is still
    // caught.
    QSignalSpy end(&manager, &TetheringManager::OnEndManagersDiscovery);
    manager.DiscoverManagers(timeout);
    // Waits 5000 ms beyond the discovery timeout; if no end signal comes, nothing was found.
    if (!end.wait(timeout + 5000))
        return {};
    return end.first().first().value<QList<TetheringManagerInfo>>();
}

// Discovers and pairs with every manager found; true when all paired and listed their profiles.
inline bool pairWithAll(TetheringManager &manager, int expected)
{
    // Pairing is not attempted unless exactly expected managers answered.
    const QList<TetheringManagerInfo> found = discover(manager);
    if (found.size() != expected)
        return false;
    QSignalSpy profiles(&manager, &TetheringManager::OnEndProfilesDiscovery);
    for (const TetheringManagerInfo &info : found)
        manager.PairManager(info);
    // Polls up to 100 times at 100 ms, about 10 s in all, for each pairing's profile list.
    for (int i = 0; i < 100 && profiles.size() < expected; ++i)
        profiles.wait(100);
    // Both the number of profile lists and the number of paired managers must equal expected.
    return profiles.size() == expected && manager.PairedManagers().size() == expected;
}

inline TetheringProfileInfo remoteProfileOf(const TetheringManager &manager, const LinkPeer &peer)
{
    const QList<TetheringProfileInfo> profiles = manager.RemoteProfiles();
    for (const TetheringProfileInfo &profile : profiles) {
        if (profile.ProfileIdentifier == peer.profile->Identifier())
            return profile;
    }
    // No match gives a default TetheringProfileInfo, whose empty ProfileIdentifier callers can
    // test.
    return {};
}

// These declarations let QSignalSpy hold the signals' arguments and let value<>() extract them.
Q_DECLARE_METATYPE(TetheringManagerInfo)
Q_DECLARE_METATYPE(TetheringProfileInfo)
Q_DECLARE_METATYPE(TetheringResource)
