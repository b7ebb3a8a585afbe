// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/ShareSession.h"

#include "platform/services/FileNames.h"
#include "platform/services/SystemServices.h"
#include "sharing/LinkConfig.h"
#include "slideshows/SlideShowSession.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent>

// Managers announcing exactly this text are paired in endOfManagersDiscovery(); the constructor
// sets the same text on this program's manager.
const QString ShareSession::ManagerText = QStringLiteral("Corvano");
// A remote profile text must start with this, case-sensitively, to be listed as a peer;
// profileTextFor() builds this program's own text from the same prefix.
const QString ShareSession::PeerPrefix = QStringLiteral("CorvanoApp1");
// Account settings streams carry this as their description; classify() tests it only after the
// "Media" and "File" prefixes.
const QString ShareSession::AccountSettingsDescription = QStringLiteral("EMail");

ShareSession::ShareSession(SlideShowSession &slides, QObject *parent)
    : QObject(parent), TetheringAppProfile1(TethMangr1), m_slides(slides)
{
    TethMangr1.setText(ManagerText);
    TethMangr1.setAllowedAdapters(QStringLiteral("Network"));
    connect(&TethMangr1, &TetheringManager::OnEndManagersDiscovery, this,
            &ShareSession::endOfManagersDiscovery);
    connect(&TethMangr1, &TetheringManager::OnEndProfilesDiscovery, this,
            &ShareSession::RefreshPeers);
    connect(&TethMangr1, &TetheringManager::OnRemoteManagerShutdown, this,
            &ShareSession::RefreshPeers);
    // The manager reads the password when the handler returns.
    connect(
        &TethMangr1, &TetheringManager::OnRequestManagerPassword, this,
        [this](const QString &, QString &password) { password = m_password; },
        Qt::DirectConnection);
    // Names the remote manager by its address when it gave no name.
    connect(&TethMangr1, &TetheringManager::OnAuthenticationFailed, this,
            [this](const TetheringManagerInfo &manager) {
                const QString who = manager.ManagerName.isEmpty() ? manager.address.toString()
                                                                  : manager.ManagerName;
                emit authenticationFailed(
                    tr("%1 uses another link password and was not paired.").arg(who));
            });
    connect(&TetheringAppProfile1, &TetheringAppProfile::OnResourceReceived, this,
            &ShareSession::resourceReceived);
    connect(&TetheringAppProfile1, &TetheringAppProfile::OnResourceRefused, this,
            [this](const QString &reason) {
                emit receiveFailed(tr("A stream from a peer was refused: %1").arg(reason));
            });
    connect(&TetheringAppProfile1, &TetheringAppProfile::OnReceiveProgress, this,
            [this](const TetheringResource &resource, qint64 received) {
                // Arrival progress is emitted only for package streams, with the show name taken
                // from the description.
                if (classify(resource.Hint) == ResourceKind::Package)
                    emit packageArriving(PackageInbox::showNameOf(resource.Hint),
                                         senderName(resource), received, resource.size);
            });
    connect(&TetheringAppProfile1, &TetheringAppProfile::OnSendProgress, this,
            [this](qint64 sent, qint64 total) {
                // Send progress and completion are ignored unless this session has a send running,
                // for example once sendDone() has reset m_sending.
                if (isSending())
                    emit sendProgress(sent, total);
            });
    connect(&TetheringAppProfile1, &TetheringAppProfile::OnSendFinished, this,
            [this](const QString &error) {
                if (isSending())
                    sendDone(error);
            });
    // Runs on this object's thread when the PNG encoding started by sendPhoto() finishes.
    connect(&m_encoding, &QFutureWatcher<QByteArray>::finished, this, &ShareSession::photoEncoded);
}

ShareSession::~ShareSession()
{
    // Blocks until a running encoding ends, so the worker thread is not still busy when the
    // watcher is destroyed.
    m_encoding.waitForFinished();
}

QString ShareSession::profileTextFor(const QString &networkName, int number)
{
    // A blank or whitespace-only network name leaves only the number: ("Hall", 42) gives the
    // prefix, a colon and "Hall 42", ("  ", 42) gives the prefix, a colon and "42".
    const QString suffix = networkName.trimmed().isEmpty()
                               ? QString::number(number)
                               : networkName + QLatin1Char(' ') + QString::number(number);
    return QStringLiteral("CorvanoApp1:") + suffix;
}

bool ShareSession::isAcceptedPeer(const QString &profileText)
{
    return profileText.startsWith(PeerPrefix, Qt::CaseSensitive);
}

ShareSession::ResourceKind ShareSession::classify(const QString &description)
{
    if (description.startsWith(QLatin1String("Media")))
        return ResourceKind::Ignored;
    if (description.startsWith(QLatin1String("File")))
        return ResourceKind::Package;
    // The setup window's message is no picture: decoding it would only fail.
    if (description == AccountSettingsDescription)
        return ResourceKind::AccountSettings;
    return ResourceKind::Photo;
}

QString ShareSession::start(const QString &rootPath, const QString &networkName)
{
    // A random number goes into this instance's profile text.
    TetheringAppProfile1.setText(profileTextFor(networkName, appRandom().upTo(149)));
    m_password = readLinkPassword(rootPath);
    const LinkSettings settings = readLinkSettings(rootPath);
    TethMangr1.setLinkSettings(settings);
    // The inbox opens before the link is enabled, so packages left by an earlier run are queued
    // and new arrivals have a folder; an inbox error returns before anything is enabled.
    QString error = m_inbox.open(settings.resolvedWorkFolder());
    if (!error.isEmpty())
        return error;
    // The profile is enabled only if the manager enabled without error, and the first error is
    // returned.
    error = TethMangr1.setEnabled(true);
    if (error.isEmpty())
        error = TetheringAppProfile1.setEnabled(true);
    return error;
}

QString ShareSession::applyAdapters(const QString &adapters)
{
    // Both are disabled before the adapter list changes, then enabled again in the same order
    // start() uses.
    TethMangr1.setEnabled(false);
    TetheringAppProfile1.setEnabled(false);
    TethMangr1.setAllowedAdapters(adapters);
    QString error = TethMangr1.setEnabled(true);
    if (error.isEmpty())
        error = TetheringAppProfile1.setEnabled(true);
    return error;
}

QStringList ShareSession::peerTexts() const
{
    QStringList texts;
    for (const Peer &peer : m_peers)
        texts.append(peer.text);
    return texts;
}

void ShareSession::FindPeers()
{
    // Peers are forgotten and the view told at once, so the list stays empty while discovery runs.
    m_peers.clear();
    m_chosen = -1;
    emit peersChanged({}, -1);
    setLinkFound(false);
    const QList<TetheringManagerInfo> paired = TethMangr1.PairedManagers();
    // Unpairs from a copy of the list taken before the loop starts.
    for (qsizetype i = paired.size() - 1; i >= 0; --i)
        TethMangr1.UnPairManager(paired.at(i));
    TethMangr1.DiscoverManagers();
}

void ShareSession::endOfManagersDiscovery(const QList<TetheringManagerInfo> &managers)
{
    for (const TetheringManagerInfo &manager : managers) {
        // Only managers announcing the same text are paired, but any answer still counts as a
        // found link below.
        if (manager.ManagerText == ManagerText)
            TethMangr1.PairManager(manager);
    }
    // Someone answered, even if nobody was ours to pair: the sends find no peer then.
    if (!managers.isEmpty())
        setLinkFound(true);
}

void ShareSession::RefreshPeers()
{
    m_peers.clear();
    m_chosen = -1;
    setLinkFound(false);
    // Rebuilt from scratch on each profile discovery or remote shutdown, with the first accepted
    // peer chosen.
    for (const TetheringProfileInfo &profile : TethMangr1.RemoteProfiles()) {
        if (isAcceptedPeer(profile.ProfileText))
            m_peers.append(Peer{profile.ProfileText, profile});
    }
    if (!m_peers.isEmpty()) {
        m_chosen = 0;
        // Every accepted peer is connected in turn, and m_connected ends up holding only the
        // result for the last one.
        for (const Peer &peer : std::as_const(m_peers))
            m_connected = TetheringAppProfile1.Connect(peer.profile);
    }
    emit peersChanged(peerTexts(), m_chosen);
    if (!m_peers.isEmpty())
        setLinkFound(true);
}

void ShareSession::choosePeer(int index)
{
    // An index outside the peer list leaves the current choice unchanged.
    if (index < 0 || index >= m_peers.size())
        return;
    m_chosen = index;
    m_connected = TetheringAppProfile1.Connect(m_peers.at(index).profile);
}

QString ShareSession::photoDescription(const QString &peerText, const QString &statusText)
{
    // Peer text "X" and status "ok" give "PictureX|ok", which the receiving side's classify()
    // treats as a photo.
    return QStringLiteral("Picture") + peerText + QLatin1Char('|') + statusText;
}

ShareSession::SendStart ShareSession::sendPhoto(const QImage &photo, const QString &statusText)
{
    if (photo.isNull())
        return SendStart::NoPhoto;
    // Each check returns before any state changes: no photo, then no peer, then busy.
    if (m_chosen < 0 || m_chosen >= m_peers.size())
        return SendStart::NoPeer;
    // Both this session's send kind and the profile's own busy flag must be clear.
    if (isSending() || TetheringAppProfile1.isSending())
        return SendStart::NotSent;
    const Peer &peer = m_peers.at(m_chosen);
    if (!m_connected)
        m_connected = TetheringAppProfile1.Connect(peer.profile);
    // The peer and description are copied now because photoEncoded() runs later, when the peer
    // list may have been rebuilt.
    m_pendingPeer = peer.profile;
    m_pendingDescription = photoDescription(peer.text, statusText);
    // m_sending is set before encoding, which blocks other sends and lets cancelSend() recognise a
    // photo still being encoded.
    setSending(SendKind::Photo);
    // A large photo takes a while to compress: the window stays responsive meanwhile.
    m_encoding.setFuture(QtConcurrent::run([photo] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed save leaves an empty array, which photoEncoded() reports as an encoding error.
        if (!photo.save(&buffer, "PNG"))
            png.clear();
        return png;
    }));
    return SendStart::Started;
}

void ShareSession::photoEncoded()
{
    if (m_sending != SendKind::Photo)
        return; // cancelled while it was being encoded
    const QByteArray png = m_encoding.result();
    if (png.isEmpty()) {
        sendDone(tr("The photo could not be encoded as PNG."));
        return;
    }
    // A refused stream ends the send at once; an accepted one ends when OnSendFinished reaches
    // sendDone().
    if (!TetheringAppProfile1.SendStream(m_pendingPeer, m_pendingDescription, png))
        sendDone(tr("The photo could not be sent: the peer is not connected or another send "
                    "is running."));
}

ShareSession::SendStart ShareSession::sendPackage(const QString &packagePath,
                                                  const QString &description)
{
    if (m_chosen < 0 || m_chosen >= m_peers.size())
        return SendStart::NoPeer;
    if (isSending() || TetheringAppProfile1.isSending())
        return SendStart::NotSent;
    const Peer &peer = m_peers.at(m_chosen);
    if (!m_connected)
        m_connected = TetheringAppProfile1.Connect(peer.profile);
    // m_sending is set only after SendStream accepts the package, so a refusal leaves no send
    // running.
    if (!TetheringAppProfile1.SendStream(peer.profile, description, packagePath))
        return SendStart::NotSent;
    setSending(SendKind::Package);
    return SendStart::Started;
}

ShareSession::SendStart ShareSession::sendAccountSettings(const QByteArray &message)
{
    // An empty message is reported as NoPeer as well.
    if (message.isEmpty() || m_chosen < 0 || m_chosen >= m_peers.size())
        return SendStart::NoPeer;
    // Unlike the other sends, failures here also emit sendFinished for the account settings kind.
    if (isSending() || TetheringAppProfile1.isSending()) {
        emit sendFinished(tr("another send is still running."), SendKind::AccountSettings);
        return SendStart::NotSent;
    }
    const TetheringProfileInfo peer = m_peers.at(m_chosen).profile;
    if (!m_connected)
        m_connected = TetheringAppProfile1.Connect(peer);
    if (!TetheringAppProfile1.SendStream(peer, AccountSettingsDescription, message)) {
        emit sendFinished(tr("the peer is not connected."), SendKind::AccountSettings);
        return SendStart::NotSent;
    }
    // Remembered so sendDone() can disconnect this peer once the settings are sent.
    m_disconnectAfterSend = peer;
    setSending(SendKind::AccountSettings);
    return SendStart::Started;
}

void ShareSession::cancelSend()
{
    // A photo still being encoded is ended here; photoEncoded() then finds m_sending no longer
    // Photo and drops the result.
    if (m_sending == SendKind::Photo && m_encoding.isRunning()) {
        // Not on the link yet: the encoded photo is dropped when it is ready.
        sendDone(tr("the send was cancelled"));
        return;
    }
    TetheringAppProfile1.cancelSend();
}

QString ShareSession::senderName(const TetheringResource &resource) const
{
    // A peer from the same manager is named by its profile text.
    for (const Peer &peer : m_peers) {
        if (peer.profile.ManagerIdentifier == resource.ManagerIdentifier)
            return peer.text;
    }
    QHostAddress address = resource.address;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return address.toString();
}

void ShareSession::sendDone(const QString &error)
{
    // The kind is read before it is reset, so sendFinished still names the send that ended.
    const SendKind kind = m_sending;
    // An account settings send disconnects its peer and clears m_connected, so the next send
    // connects again.
    if (kind == SendKind::AccountSettings) {
        TetheringAppProfile1.Disconnect(m_disconnectAfterSend);
        m_disconnectAfterSend = {};
        m_connected = false;
    }
    setSending(SendKind::None);
    emit sendFinished(error, kind);
}

void ShareSession::resourceReceived(const TetheringResource &resource)
{
    // The description decides the handling; any text not matched as ignored, package or account
    // settings is decoded as a picture.
    switch (classify(resource.Hint)) {
    case ResourceKind::Ignored:
        return;
    case ResourceKind::Package: {
        // On success the inbox has moved resource.fileName into its folder; on error the file is
        // left in place.
        const QString error =
            m_inbox.add(resource.fileName, resource.Hint, senderName(resource), appClock().now());
        if (!error.isEmpty())
            emit receiveFailed(error);
        return;
    }
    case ResourceKind::AccountSettings:
        emit accountSettingsArrived(senderName(resource));
        return;
    case ResourceKind::Photo:
        break;
    }
    QImageReader reader(resource.fileName);
    // Caps the memory the reader may allocate, so an oversized image fails to decode instead of
    // being loaded.
    reader.setAllocationLimit(DecodeLimitMB);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // Only the first 60 characters of the description go into the message.
        emit receiveFailed(tr("A stream from a peer (\"%1\") is no picture: %2")
                               .arg(resource.Hint.left(60), reader.errorString()));
        return;
    }
    emit photoReceived(picture);
}

ShareSession::Kept ShareSession::keepReceivedPhoto(const QImage &picture, const QString &folder)
{
    Kept kept;
    // The random name may be taken by an earlier photo: that one stays, this one gets "-2".
    kept.path =
        FileNames::freePath(folder, QStringLiteral("Picture%1.jpg").arg(appRandom().upTo(999)));
    // QSaveFile writes to a temporary file and replaces kept.path only on commit, so a failed
    // write leaves no partial file.
    QSaveFile file(kept.path);
    QImageWriter writer(&file, "jpg");
    if (!file.open(QIODevice::WriteOnly) || !writer.write(picture) || !file.commit()) {
        kept.error =
            tr("The received photo could not be written to %1: %2")
                .arg(kept.path, writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                             : file.errorString());
        return kept;
    }
    // Only a successfully written file is offered to the show.
    kept.appended = AddReceivedPhotoToShow(kept.path, picture);
    return kept;
}

bool ShareSession::AddReceivedPhotoToShow(const QString &path, const QImage &picture)
{
    // A full playlist keeps its photos; the new one is not added.
    const bool appended = m_slides.appendPhoto(path);
    // The picture goes on stage when CORVANO_FLG() is set, whether or not it was appended.
    if (m_slides.CORVANO_FLG())
        m_slides.putPictureOnStage(picture);
    return appended;
}

void ShareSession::setLinkFound(bool found)
{
    // Each setter compares sendEnabled() before and after its change, so sendEnabledChanged fires
    // only when the value really changes.
    const bool before = sendEnabled();
    m_linkFound = found;
    emitSendState(before);
}

void ShareSession::setSending(SendKind kind)
{
    const bool before = sendEnabled();
    m_sending = kind;
    emitSendState(before);
}

void ShareSession::emitSendState(bool before)
{
    if (sendEnabled() != before)
        emit sendEnabledChanged(sendEnabled());
}
