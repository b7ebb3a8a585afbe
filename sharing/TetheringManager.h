// SPDX-License-Identifier: GPL-3.0-or-later
// The manager of the local-network link: finds other managers, pairs with them (each side proves
// the shared password without sending it) and keeps the list of their profiles. Every signal is
// emitted on the thread the manager lives on, the user-interface thread.
#pragma once

#include "sharing/TetheringTypes.h"

#include <QObject>
#include <memory>

struct LinkSettings; // platform/link: discovery port and targets, limits, key folder
class LinkConnection;
class TetheringAppProfile;
class LinkConnection;

class TetheringManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultDiscoveryTimeout = 1500; // milliseconds

    explicit TetheringManager(QObject *parent = nullptr);
    ~TetheringManager() override;

    QString Text() const;
    void setText(const QString &text);
    // "Network_V4", "Network_V6" or "Network"; set while the manager is disabled.
    QString AllowedAdapters() const;
    void setAllowedAdapters(const QString &adapters);
    void setLinkSettings(const LinkSettings &settings);

    // Returns an error text, empty on success.
    QString setEnabled(bool enabled);
    bool isEnabled() const;

    void DiscoverManagers(int timeout = kDefaultDiscoveryTimeout);
    void PairManager(const TetheringManagerInfo &manager);
    void UnPairManager(const TetheringManagerInfo &manager);
    QList<TetheringManagerInfo> PairedManagers() const;
    QList<TetheringProfileInfo> RemoteProfiles() const;

signals:
    void OnEndManagersDiscovery(const QList<TetheringManagerInfo> &managers);
    void OnEndProfilesDiscovery(const QList<TetheringProfileInfo> &profiles);
    void OnRemoteManagerShutdown(const QString &managerIdentifier);
    // Connected directly: the handler fills password in before returning.
    void OnRequestManagerPassword(const QString &remoteIdentifier, QString &password);
    // A remote manager proved another password, or could not check ours; it is not paired.
    void OnAuthenticationFailed(const TetheringManagerInfo &manager);

public:
    // This manager's identifier while it is enabled; empty otherwise.
    QString Identifier() const;
    // The port its stream listener is on while it is enabled.
    quint16 StreamPort() const;

private:
    friend class TetheringAppProfile;
    void addProfile(TetheringAppProfile *profile);
    void removeProfile(TetheringAppProfile *profile);
    // Whether profile belongs to a paired manager whose connection is up.
    bool reaches(const TetheringProfileInfo &profile) const;
    // A new connection, not yet started, for one send to profile; null when its manager is not
    // paired. manager and password are where and how to connect.
    LinkConnection *sendConnection(const TetheringProfileInfo &profile,
                                   TetheringManagerInfo &manager, QString &password) const;

    struct Private;
    std::unique_ptr<Private> d;
};
