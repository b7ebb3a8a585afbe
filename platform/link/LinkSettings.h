// SPDX-License-Identifier: GPL-3.0-or-later
// What the local-network link may do: where discovery goes, how long streams may be and where the
// link keeps its key and the streams it receives.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// One place discovery datagrams go to; port 0 means the discovery port.
struct LinkTarget
{
    QHostAddress address;
    quint16 port = 0;
};

struct LinkSettings
{
    static constexpr quint16 kDefaultDiscoveryPort = 47810;
    static constexpr qint64 kDefaultMaxPhotoBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kDefaultMaxPackageBytes = 8LL * 1024 * 1024 * 1024;
    static constexpr int kDefaultMaxDescriptionBytes = 4096;

    quint16 discoveryPort = kDefaultDiscoveryPort;
    // Empty: each up interface's IPv4 broadcast address and the IPv6 link-local all-nodes group
    // on each interface that can multicast.
    QList<LinkTarget> discoveryTargets;
    qint64 maxPhotoBytes = kDefaultMaxPhotoBytes;
    qint64 maxPackageBytes = kDefaultMaxPackageBytes;
    int maxDescriptionBytes = kDefaultMaxDescriptionBytes;
    // The folder of the link's key and certificate (the root folder); empty: the current folder.
    QString keyFolder;
    // Where incoming streams are written while they arrive; empty: "LinkIncoming" in keyFolder.
    QString workFolder;
    // A paired manager that has not been heard of for peerTimeout is dropped; pings go out every
    // heartbeatInterval. Milliseconds.
    int heartbeatInterval = 2000;
    int peerTimeout = 8000;
    // A stream whose bytes have not moved for stallTimeout ends, even while its peer still
    // answers: a peer that stops reading or stops sending in the middle of a stream would
    // otherwise hold the stream, and the person's buttons, for ever. Milliseconds.
    int stallTimeout = 30000;
    // How long a connection may take to be made and authenticated. Milliseconds.
    int connectTimeout = 5000;

    QString resolvedKeyFolder() const;
    QString resolvedWorkFolder() const;
};

// "192.0.2.7", "ff02::1%eth0", "127.0.0.1:4000", "[::1]:4000"; a null address when unreadable.
LinkTarget parseLinkTarget(const QString &text);
// Comma- or blank-separated targets; unreadable ones are left out.
QList<LinkTarget> parseLinkTargets(const QString &text);
