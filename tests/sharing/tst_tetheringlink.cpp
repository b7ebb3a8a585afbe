// SPDX-License-Identifier: GPL-3.0-or-later
// Managers and profiles of one process finding, pairing with and sending to each other over
// loopback: real sockets, real TLS, real files.
#include "LinkPeers.h"
#include "TestRoot.h"

#include "platform/services/AppSettings.h"
#include "sharing/LinkConfig.h"

#include <QRegularExpression>
#include <QSettings>

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

class TestTetheringLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsFromFile();
    void findsPairsAndLists();
    void keyIsMadeOnceOwnerOnly();
    void sendsBytesBothWays();
    void sendsFileInBlocks();
    void receivedFileKeptWhenMoved();
    void threePeersEachReachedByItsProfile();
    void wrongPasswordPairsNothing_data();
    void wrongPasswordPairsNothing();
    void quittingPeerSaysGoodbye_data();
    void quittingPeerSaysGoodbye();
    void vanishedPeerDropped_data();
    void vanishedPeerDropped();
    void unpairedProfileIsNotConnected();
    void adapters_data();
    void adapters();
    void sendRefusedOverLimit();

private:
    std::unique_ptr<TestRoot> m_root;
    LinkSettings m_settings;
};

void TestTetheringLink::init()
{
    m_root = std::make_unique<TestRoot>();
    m_settings = loopbackSettings(m_root->path(), freeUdpPort());
}

void TestTetheringLink::cleanup()
{
    m_root.reset();
}

void TestTetheringLink::settingsFromFile()
{
    const AppSettings file(m_root->path());
    QCOMPARE(file.ensureDefaults(), QString());
    LinkSettings settings = readLinkSettings(m_root->path());
    QCOMPARE(settings.discoveryPort, quint16(47810));
    QVERIFY(settings.discoveryTargets.isEmpty());
    QCOMPARE(settings.maxPhotoBytes, Q_INT64_C(268435456));
    QCOMPARE(settings.maxPackageBytes, Q_INT64_C(8589934592));
    QCOMPARE(settings.keyFolder, m_root->path());
    QCOMPARE(settings.peerTimeout, 8000);
    QCOMPARE(settings.stallTimeout, 30000);
    const QString password = readLinkPassword(m_root->path());
    // One fixed four-digit default, the same in every copy.
    QCOMPARE(password, AppSettings::defaultValue(QStringLiteral("Link/Password")));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(password).hasMatch());

    {
        QSettings ini(file.fileName(), QSettings::IniFormat);
        ini.setValue("Link/Password", "2580");
        ini.setValue("Link/DiscoveryPort", "40001");
        ini.setValue("Link/DiscoveryAddresses", "127.255.255.255, [::1]:40002");
        ini.setValue("Link/MaxPhotoBytes", "1000");
        ini.setValue("Link/MaxPackageBytes", "not a number");
        ini.setValue("Link/StallTimeout", "1500");
        ini.setValue("Link/PeerTimeout", "5"); // too short to be meant: the default stays
    }
    settings = readLinkSettings(m_root->path());
    QCOMPARE(settings.discoveryPort, quint16(40001));
    QCOMPARE(settings.discoveryTargets.size(), 2);
    QCOMPARE(settings.discoveryTargets[1].address, QHostAddress(QHostAddress::LocalHostIPv6));
    QCOMPARE(settings.discoveryTargets[1].port, quint16(40002));
    QCOMPARE(settings.maxPhotoBytes, 1000);
    QCOMPARE(settings.maxPackageBytes, Q_INT64_C(8589934592));
    QCOMPARE(settings.stallTimeout, 1500);
    QCOMPARE(settings.peerTimeout, 8000);
    QCOMPARE(readLinkPassword(m_root->path()), QStringLiteral("2580"));
}

void TestTetheringLink::findsPairsAndLists()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:Anna 1", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:Ben 2", m_settings);
    const QList<TetheringManagerInfo> found = discover(*a->manager);
    QCOMPARE(found.size(), 1); // not itself
    QCOMPARE(found[0].ManagerIdentifier, b->manager->Identifier());
    QCOMPARE(found[0].ManagerText, QStringLiteral("Corvano"));
    QCOMPARE(found[0].port, b->manager->StreamPort());
    QCOMPARE(found[0].address.toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!found[0].ManagerName.isEmpty());

    QSignalSpy profiles(a->manager.get(), &TetheringManager::OnEndProfilesDiscovery);
    a->manager->PairManager(found[0]);
    QVERIFY(profiles.wait(5000));
    QCOMPARE(a->manager->PairedManagers().size(), 1);
    QCOMPARE(a->manager->PairedManagers()[0].ManagerIdentifier, b->manager->Identifier());
    const auto listed = profiles.first().first().value<QList<TetheringProfileInfo>>();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].ProfileText, QStringLiteral("CorvanoApp1:Ben 2"));
    QCOMPARE(listed[0].ProfileIdentifier, b->profile->Identifier());
    QCOMPARE(listed[0].ManagerIdentifier, b->manager->Identifier());
    QCOMPARE(a->manager->RemoteProfiles().size(), 1);
    // Pairing is one way: b found nobody and paired with nobody.
    QVERIFY(b->manager->PairedManagers().isEmpty());

    a->manager->UnPairManager(found[0]);
    QVERIFY(a->manager->PairedManagers().isEmpty());
    QVERIFY(a->manager->RemoteProfiles().isEmpty());
    QVERIFY(!a->profile->Connect(listed[0]));
}

void TestTetheringLink::keyIsMadeOnceOwnerOnly()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    const QString key = QDir(a->folder).filePath(QStringLiteral("LinkKey.pem"));
    const QString certificate = QDir(a->folder).filePath(QStringLiteral("LinkCertificate.pem"));
    QVERIFY(QFileInfo::exists(key));
    for (const QString &path : {key, certificate}) {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }
    QVERIFY(fileContents(key).startsWith("-----BEGIN PRIVATE KEY-----"));
    const QByteArray first = fileContents(certificate);
    a->manager->setEnabled(false);
    QCOMPARE(a->manager->setEnabled(true), QString());
    QCOMPARE(fileContents(certificate), first);
}

void TestTetheringLink::sendsBytesBothWays()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings);
    QVERIFY(pairWithAll(*a->manager, 1));
    QVERIFY(pairWithAll(*b->manager, 1));
    const TetheringProfileInfo toB = remoteProfileOf(*a->manager, *b);
    const TetheringProfileInfo toA = remoteProfileOf(*b->manager, *a);

    QVERIFY(a->profile->Connect(toB));
    QSignalSpy sentA(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QSignalSpy progressA(a->profile.get(), &TetheringAppProfile::OnSendProgress);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("PictureCorvanoApp1:B|ready"),
                                   QByteArray("first photo")));
    QVERIFY(a->profile->isSending());
    // One send at a time.
    QVERIFY(!a->profile->SendStream(toB, QStringLiteral("Picture"), QByteArray("second")));
    QVERIFY(sentA.wait(10000));
    QCOMPARE(sentA.first().first().toString(), QString());
    QVERIFY(!a->profile->isSending());
    QCOMPARE(progressA.last(), (QVariantList{11, 11}));
    QTRY_COMPARE(b->received.size(), 1);
    QCOMPARE(b->received[0].Hint, QStringLiteral("PictureCorvanoApp1:B|ready"));
    QCOMPARE(b->received[0].size, 11);
    QCOMPARE(b->receivedBytes[0], QByteArray("first photo"));
    QVERIFY(!QFileInfo::exists(b->received[0].fileName));

    QVERIFY(b->profile->Connect(toA));
    QSignalSpy sentB(b->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(b->profile->SendStream(toA, QStringLiteral("EMail"), QByteArray("settings text")));
    QVERIFY(sentB.wait(10000));
    QCOMPARE(sentB.first().first().toString(), QString());
    QTRY_COMPARE(a->received.size(), 1);
    QCOMPARE(a->receivedBytes[0], QByteArray("settings text"));
    QVERIFY(a->workFiles().isEmpty());
    QVERIFY(b->workFiles().isEmpty());

    // An empty stream is a stream too; Disconnect stops further sends.
    QSignalSpy sentAgain(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("Picture"), QByteArray()));
    QVERIFY(sentAgain.wait(10000));
    QTRY_COMPARE(b->received.size(), 2);
    QCOMPARE(b->received[1].size, 0);
    a->profile->Disconnect(toB);
    QVERIFY(!a->profile->SendStream(toB, QStringLiteral("Picture"), QByteArray("x")));
}

void TestTetheringLink::sendsFileInBlocks()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings);
    QVERIFY(pairWithAll(*a->manager, 1));
    const TetheringProfileInfo toB = remoteProfileOf(*a->manager, *b);
    QVERIFY(a->profile->Connect(toB));

    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : data)
        c = char(generator.bounded(256));
    const QString path = m_root->file(QStringLiteral("Transfer2.Zip"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    QSignalSpy progress(a->profile.get(), &TetheringAppProfile::OnSendProgress);
    QSignalSpy finished(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("FileMy Show^|^CorvanoApp1:B"), path));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toString(), QString());
    // Written in blocks: several progress steps, rising to the whole.
    QVERIFY(progress.size() > 4);
    qint64 last = 0;
    for (const QVariantList &step : std::as_const(progress)) {
        QVERIFY(step[0].toLongLong() > last);
        QCOMPARE(step[1].toLongLong(), qint64(data.size()));
        last = step[0].toLongLong();
    }
    QCOMPARE(last, qint64(data.size()));
    QTRY_COMPARE(b->received.size(), 1);
    QCOMPARE(b->received[0].Hint, QStringLiteral("FileMy Show^|^CorvanoApp1:B"));
    QCOMPARE(b->receivedBytes[0], data);
    QVERIFY(b->workFiles().isEmpty());

    // A file that cannot be read ends the send with an error.
    QSignalSpy failed(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("File"), m_root->file("missing.zip")));
    QVERIFY(failed.wait(10000));
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("missing.zip")));
    QCOMPARE(b->received.size(), 1);
}

void TestTetheringLink::receivedFileKeptWhenMoved()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings);
    const QString kept = m_root->file(QStringLiteral("kept.png"));
    connect(b->profile.get(), &TetheringAppProfile::OnResourceReceived, this,
            [kept](const TetheringResource &resource) { QFile::rename(resource.fileName, kept); });
    QVERIFY(pairWithAll(*a->manager, 1));
    const TetheringProfileInfo toB = remoteProfileOf(*a->manager, *b);
    QVERIFY(a->profile->Connect(toB));
    QSignalSpy finished(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("Picture"), QByteArray("png bytes")));
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(QFileInfo::exists(kept));
    QCOMPARE(fileContents(kept), QByteArray("png bytes"));
}

void TestTetheringLink::threePeersEachReachedByItsProfile()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A 1", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:Bo 5", m_settings);
    auto c = makeLinkPeer(m_root->path(), "c", "CorvanoApp1:Cy 9", m_settings);
    auto twin = makeLinkPeer(m_root->path(), "twin", "CorvanoApp1:Cy 9", m_settings);
    QVERIFY(pairWithAll(*a->manager, 3));
    const QList<TetheringProfileInfo> remote = a->manager->RemoteProfiles();
    QCOMPARE(remote.size(), 3);
    QStringList texts;
    for (const TetheringProfileInfo &profile : remote)
        texts.append(profile.ProfileText);
    texts.sort();
    QCOMPARE(texts, (QStringList{"CorvanoApp1:Bo 5", "CorvanoApp1:Cy 9", "CorvanoApp1:Cy 9"}));

    const QList<LinkPeer *> peers{b.get(), c.get(), twin.get()};
    for (LinkPeer *peer : peers) {
        const TetheringProfileInfo target = remoteProfileOf(*a->manager, *peer);
        QVERIFY(!target.ProfileIdentifier.isEmpty());
        QVERIFY(a->profile->Connect(target));
        QSignalSpy finished(a->profile.get(), &TetheringAppProfile::OnSendFinished);
        QVERIFY(a->profile->SendStream(target, QStringLiteral("Picture"), peer->folder.toUtf8()));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), QString());
    }
    for (LinkPeer *peer : peers) {
        QTRY_COMPARE(peer->received.size(), 1);
        QCOMPARE(peer->receivedBytes[0], peer->folder.toUtf8());
    }
    QVERIFY(a->received.isEmpty());
}

void TestTetheringLink::wrongPasswordPairsNothing_data()
{
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::newRow("other digits") << QStringLiteral("7412") << QStringLiteral("7413");
    QTest::newRow("empty on their side") << QStringLiteral("7412") << QString();
    QTest::newRow("empty on our side") << QString() << QStringLiteral("7412");
}

void TestTetheringLink::wrongPasswordPairsNothing()
{
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings, ours);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings, theirs);
    const QList<TetheringManagerInfo> found = discover(*a->manager);
    QCOMPARE(found.size(), 1);
    QSignalSpy failed(a->manager.get(), &TetheringManager::OnAuthenticationFailed);
    QSignalSpy profiles(a->manager.get(), &TetheringManager::OnEndProfilesDiscovery);
    a->manager->PairManager(found[0]);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().first().value<TetheringManagerInfo>().ManagerIdentifier,
             b->manager->Identifier());
    QVERIFY(a->manager->PairedManagers().isEmpty());
    QVERIFY(a->manager->RemoteProfiles().isEmpty());
    QCOMPARE(profiles.size(), 0);

    // With the same password the same two pair.
    a->password = b->password = QStringLiteral("2580");
    a->manager->PairManager(found[0]);
    QVERIFY(profiles.wait(5000));
    QCOMPARE(a->manager->PairedManagers().size(), 1);
}

void TestTetheringLink::quittingPeerSaysGoodbye_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("disabled") << false;
    QTest::newRow("destroyed") << true;
}

void TestTetheringLink::quittingPeerSaysGoodbye()
{
    QFETCH(bool, destroy);
    m_settings.peerTimeout = 60000; // only the goodbye can be what drops it in time
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings);
    auto c = makeLinkPeer(m_root->path(), "c", "CorvanoApp1:C", m_settings);
    QVERIFY(pairWithAll(*a->manager, 2));
    QSignalSpy shutdown(a->manager.get(), &TetheringManager::OnRemoteManagerShutdown);
    const QString gone = b->manager->Identifier();
    if (destroy) {
        b->profile.reset();
        b->manager.reset();
    } else {
        b->manager->setEnabled(false);
    }
    QVERIFY(shutdown.wait(5000));
    QCOMPARE(shutdown.size(), 1);
    QCOMPARE(shutdown.first().first().toString(), gone);
    QCOMPARE(a->manager->PairedManagers().size(), 1);
    QCOMPARE(a->manager->RemoteProfiles().size(), 1);
    QCOMPARE(a->manager->RemoteProfiles()[0].ProfileText, QStringLiteral("CorvanoApp1:C"));
    // A new discovery finds only the one that stayed.
    const QList<TetheringManagerInfo> found = discover(*a->manager);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].ManagerIdentifier, c->manager->Identifier());
}

void TestTetheringLink::vanishedPeerDropped_data()
{
    QTest::addColumn<int>("signal");
    // Stopped: its sockets stay open and silent, only the time-out can tell.
    QTest::newRow("stopped, no goodbye") << int(SIGSTOP);
    // Killed: the kernel closes its sockets, no goodbye is said.
    QTest::newRow("killed, no goodbye") << int(SIGKILL);
}

void TestTetheringLink::vanishedPeerDropped()
{
    QFETCH(int, signal);
    m_settings.peerTimeout = 1500;
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto c = makeLinkPeer(m_root->path(), "c", "CorvanoApp1:C", m_settings);
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(LINK_PEER), {"--folder", m_root->file("gone"), "--port",
                                           QString::number(m_settings.discoveryPort), "--targets",
                                           "127.255.255.255", "--text", "CorvanoApp1:Gone 3"});
    const auto stop = qScopeGuard([&peer] {
        // QProcess::kill, never kill() on a pid that may already be 0 (the whole group).
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    });
    QVERIFY(peer.waitForReadyRead(20000));
    const QList<QByteArray> ready = peer.readLine().trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    const QString gone = QString::fromLatin1(ready.value(1));

    QVERIFY(pairWithAll(*a->manager, 2));
    QCOMPARE(a->manager->RemoteProfiles().size(), 2);
    QSignalSpy shutdown(a->manager.get(), &TetheringManager::OnRemoteManagerShutdown);
    const pid_t pid = pid_t(peer.processId());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, signal), 0);
    QVERIFY(shutdown.wait(15000));
    QCOMPARE(shutdown.size(), 1);
    QCOMPARE(shutdown.first().first().toString(), gone);
    QCOMPARE(a->manager->PairedManagers().size(), 1);
    QCOMPARE(a->manager->PairedManagers()[0].ManagerIdentifier, c->manager->Identifier());
    const QList<TetheringProfileInfo> left = a->manager->RemoteProfiles();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].ProfileText, QStringLiteral("CorvanoApp1:C"));
}

void TestTetheringLink::unpairedProfileIsNotConnected()
{
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", m_settings);
    const TetheringProfileInfo stranger{b->manager->Identifier(), b->profile->Identifier(),
                                        b->profile->Text()};
    QVERIFY(!a->profile->Connect(stranger));
    QVERIFY(!a->profile->SendStream(stranger, QStringLiteral("Picture"), QByteArray("x")));
    QVERIFY(pairWithAll(*a->manager, 1));
    QVERIFY(a->profile->Connect(stranger));
    a->profile->setEnabled(false);
    QVERIFY(!a->profile->Connect(stranger));
}

void TestTetheringLink::adapters_data()
{
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<int>("protocol"); // of the address found; -1: nothing found
    const int v4 = QAbstractSocket::IPv4Protocol;
    const int v6 = QAbstractSocket::IPv6Protocol;
    QTest::newRow("v4 to v4") << "Network_V4"
                              << "Network_V4" << v4;
    QTest::newRow("v6 to v6") << "Network_V6"
                              << "Network_V6" << v6;
    QTest::newRow("both to both") << "Network"
                                  << "Network" << v4;
    QTest::newRow("v6 to both") << "Network_V6"
                                << "Network" << v6;
    QTest::newRow("both to v6") << "Network"
                                << "Network_V6" << v6;
    QTest::newRow("v4 to v6") << "Network_V4"
                              << "Network_V6" << -1;
    QTest::newRow("v6 to v4") << "Network_V6"
                              << "Network_V4" << -1;
}

void TestTetheringLink::adapters()
{
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(int, protocol);
    // Each side on a discovery port of its own, reached by unicast on ::1 and 127.0.0.1.
    const quint16 portA = freeUdpPort();
    const quint16 portB = freeUdpPort();
    LinkSettings settingsA = m_settings;
    settingsA.discoveryPort = portA;
    settingsA.discoveryTargets =
        parseLinkTargets(QStringLiteral("127.0.0.1:%1 [::1]:%1").arg(portB));
    LinkSettings settingsB = m_settings;
    settingsB.discoveryPort = portB;
    settingsB.discoveryTargets =
        parseLinkTargets(QStringLiteral("127.0.0.1:%1 [::1]:%1").arg(portA));
    // Both start on the default adapters and switch while disabled, as the options page does.
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", settingsA);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", settingsB);
    QCOMPARE(a->manager->AllowedAdapters(), QStringLiteral("Network"));
    for (LinkPeer *peer : {a.get(), b.get()}) {
        peer->profile->setEnabled(false);
        peer->manager->setEnabled(false);
        peer->manager->setAllowedAdapters(peer == a.get() ? ours : theirs);
        QCOMPARE(peer->manager->setEnabled(true), QString());
        peer->profile->setEnabled(true);
    }
    QCOMPARE(a->manager->AllowedAdapters(), ours);

    const QList<TetheringManagerInfo> found = discover(*a->manager);
    if (protocol < 0) {
        QVERIFY(found.isEmpty());
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(int(found[0].address.protocol()), protocol);
    QSignalSpy profiles(a->manager.get(), &TetheringManager::OnEndProfilesDiscovery);
    a->manager->PairManager(found[0]);
    QVERIFY(profiles.wait(5000));
    const TetheringProfileInfo toB = remoteProfileOf(*a->manager, *b);
    QVERIFY(a->profile->Connect(toB));
    QSignalSpy finished(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("Picture"), ours.toUtf8()));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toString(), QString());
    QTRY_COMPARE(b->receivedBytes, QList<QByteArray>{ours.toUtf8()});
}

void TestTetheringLink::sendRefusedOverLimit()
{
    LinkSettings small = m_settings;
    small.maxPhotoBytes = 1000;
    small.maxPackageBytes = 4000;
    auto a = makeLinkPeer(m_root->path(), "a", "CorvanoApp1:A", m_settings);
    auto b = makeLinkPeer(m_root->path(), "b", "CorvanoApp1:B", small);
    QVERIFY(pairWithAll(*a->manager, 1));
    const TetheringProfileInfo toB = remoteProfileOf(*a->manager, *b);
    QVERIFY(a->profile->Connect(toB));
    QSignalSpy finished(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("Picture"), QByteArray(2000, 'x')));
    QVERIFY(finished.wait(10000));
    QVERIFY(!finished.first().first().toString().isEmpty());
    QTRY_COMPARE(b->refused.size(), 1);
    QVERIFY(b->refused[0].contains(QStringLiteral("1000")));
    // A package of the same length is within the package limit.
    QSignalSpy again(a->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(a->profile->SendStream(toB, QStringLiteral("File show"), QByteArray(2000, 'x')));
    QVERIFY(again.wait(10000));
    QCOMPARE(again.first().first().toString(), QString());
    QTRY_COMPARE(b->received.size(), 1);
    QVERIFY(b->workFiles().isEmpty());
}

QTEST_GUILESS_MAIN(TestTetheringLink)
#include "tst_tetheringlink.moc"
