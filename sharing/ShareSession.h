// SPDX-License-Identifier: GPL-3.0-or-later
// What the Share tab and the mail setup window share of the local-network link: this copy's
// manager and profile, the peers found, the chosen one, the photo being sent and the photos and
// packages that arrive. Windows call its methods and follow its signals; it has no widget.
#pragma once

#include "sharing/PackageInbox.h"
#include "sharing/TetheringAppProfile.h"
#include "sharing/TetheringManager.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

class SlideShowSession;

class ShareSession : public QObject
{
    Q_OBJECT

public:
    // The text our manager carries; only managers with exactly this text are paired.
    static const QString ManagerText;
    // Profiles whose text begins with this (letter case counts) are peers.
    static const QString PeerPrefix;
    // Received pictures larger than this many megabytes once decoded are refused.
    static constexpr int DecodeLimitMB = 256;

    // One listed peer: the text shown and the remote profile it stands for, so that two peers
    // of equal texts stay apart.
    struct Peer
    {
        QString text;
        TetheringProfileInfo profile;
    };

    enum class SendStart
    {
        Started,
        NoPhoto, // the send slot is empty
        NoPeer,  // nobody is chosen: nothing is sent
        NotSent, // the link refused to start the send (not connected, another send running)
    };

    // What keeping a received photo did.
    struct Kept
    {
        QString path;          // where it was written
        QString error;         // why it was not; empty when it was
        bool appended = false; // false when the playlist was full
    };

    explicit ShareSession(SlideShowSession &slides, QObject *parent = nullptr);
    ~ShareSession() override;

    TetheringManager TethMangr1;
    TetheringAppProfile TetheringAppProfile1;

    // "CorvanoApp1:" with the network name, a blank and the number, or with the number alone
    // when the name is blank.
    static QString profileTextFor(const QString &networkName, int number);
    static bool isAcceptedPeer(const QString &profileText);
    // What a received resource is, by the start of its description.
    enum class ResourceKind
    {
        Ignored,
        Package,
        AccountSettings, // a mail setup window's settings, which this program does not take
        Photo
    };
    static ResourceKind classify(const QString &description);

    // Builds this copy's profile text with a new random number, takes the link's settings and
    // password from Settings.ini in rootPath, opens the inbox of received packages in the link's
    // work folder, and enables the manager, then the profile. Returns an error text, empty on
    // success.
    QString start(const QString &rootPath, const QString &networkName);
    QString profileText() const { return TetheringAppProfile1.Text(); }
    // The password our manager answers with; the same on every peer.
    void setPassword(const QString &password) { m_password = password; }

    // Disables manager and profile, sets the allowed adapters ("Network_V4", "Network_V6" or
    // "Network") and enables both again. Returns an error text, empty on success.
    QString applyAdapters(const QString &adapters);

    // Forgets the peers, unpairs every paired manager and starts a new discovery.
    void FindPeers();
    // Rebuilds the peer list from the manager's remote profiles and connects to each.
    void RefreshPeers();
    const QList<Peer> &peers() const { return m_peers; }
    QStringList peerTexts() const;
    int chosenPeer() const { return m_chosen; }
    // Connects to the peer at index; WKCONNECTED keeps the result.
    void choosePeer(int index);
    bool WKCONNECTED() const { return m_connected; }

    // What is on its way; one send at a time, whatever its kind.
    enum class SendKind
    {
        None,
        Photo,
        Package,
        AccountSettings,
    };
    Q_ENUM(SendKind)

    // Whether the Send buttons are usable: the link found someone and nothing is on its way.
    bool sendEnabled() const { return m_linkFound && !isSending(); }
    bool isSending() const { return m_sending != SendKind::None; }
    SendKind sending() const { return m_sending; }
    // Sends photo, PNG-encoded, to the chosen peer under the photo description; statusText is
    // the status line's text of the moment. Encoding and sending run off the user-interface
    // thread; sendProgress and sendFinished follow.
    SendStart sendPhoto(const QImage &photo, const QString &statusText);
    static QString photoDescription(const QString &peerText, const QString &statusText);

    // Sends the package file at packagePath to the chosen peer under description; the file is
    // read off the user-interface thread. sendProgress and sendFinished follow.
    SendStart sendPackage(const QString &packagePath, const QString &description);
    // The description the account settings message travels under.
    static const QString AccountSettingsDescription;
    // Sends the mail account's settings message to the chosen peer, connecting first when
    // needed; the connection to it is closed once the send ends. Without a chosen peer nothing
    // is sent. A send that cannot start ends at once with sendFinished and its reason.
    SendStart sendAccountSettings(const QByteArray &message);
    // Stops the send on its way; sendFinished follows with the reason.
    void cancelSend();

    // Received slide show packages waiting for the person's answer.
    PackageInbox &inbox() { return m_inbox; }
    // What the start found of an earlier run's unfinished work, told to the person once more
    // when a package that run left unanswered is offered (which takes the status line).
    void setStartNote(const QString &note) { m_startNote = note; }
    QString takeStartNote() { return std::exchange(m_startNote, QString()); }
    // Who sent resource, for people to read: the peer's listed text, else its address.
    QString senderName(const TetheringResource &resource) const;

    // Writes a received picture into folder as "Picture<n>.jpg" (n random, 0 to 999), then adds
    // it to the running show as AddReceivedPhotoToShow does.
    Kept keepReceivedPhoto(const QImage &picture, const QString &folder);
    // Appends path to the playlist and, while the player is up, shows picture on its stage.
    bool AddReceivedPhotoToShow(const QString &path, const QImage &picture);

signals:
    // The peer list was rebuilt; chosen is the chosen entry, -1 for none.
    void peersChanged(const QStringList &texts, int chosen);
    void sendEnabledChanged(bool enabled);
    void sendProgress(qint64 sent, qint64 total);
    // error is empty when the whole stream reached the peer; kind is what was sent.
    void sendFinished(const QString &error, ShareSession::SendKind kind);
    void photoReceived(const QImage &picture);
    // A received stream that could not be taken; text says why, for the person to read.
    void receiveFailed(const QString &text);
    // A transfer package for show is arriving from sender; total is its length in bytes.
    void packageArriving(const QString &show, const QString &sender, qint64 received, qint64 total);
    // A peer sent its mail account settings, which are not taken.
    void accountSettingsArrived(const QString &sender);
    // A peer's manager proved another password and was not paired.
    void authenticationFailed(const QString &text);

private:
    void endOfManagersDiscovery(const QList<TetheringManagerInfo> &managers);
    void resourceReceived(const TetheringResource &resource);
    void photoEncoded();
    void sendDone(const QString &error);
    void setLinkFound(bool found);
    void setSending(SendKind kind);
    void emitSendState(bool before);

    SlideShowSession &m_slides;
    QString m_password;
    QList<Peer> m_peers;
    int m_chosen = -1;
    bool m_connected = false; // WKCONNECTED
    bool m_linkFound = false;
    SendKind m_sending = SendKind::None;
    TetheringProfileInfo m_disconnectAfterSend; // the account settings' peer
    QString m_pendingDescription;
    TetheringProfileInfo m_pendingPeer;
    QFutureWatcher<QByteArray> m_encoding;
    PackageInbox m_inbox;
    QString m_startNote;
};
