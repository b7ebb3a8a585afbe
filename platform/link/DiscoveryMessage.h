// SPDX-License-Identifier: GPL-3.0-or-later
// The datagrams of discovery: a query asks every manager that hears it to answer, an answer names
// one manager and its profiles, a goodbye says that a manager quits. Layout: "CVLD", version 1,
// the kind, then the kind's fields (texts as u16 length + UTF-8); nothing may follow.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct DiscoveryProfile
{
    QString identifier;
    QString text;
    bool operator==(const DiscoveryProfile &) const = default;
};

struct DiscoveryMessage
{
    enum class Kind : quint8
    {
        Query = 1,
        Answer = 2,
        Goodbye = 3
    };
    static constexpr int kMaxDatagram = 8192;
    static constexpr int kMaxText = 512;
    static constexpr int kMaxProfiles = 32;

    Kind kind = Kind::Query;
    QString managerIdentifier; // all kinds: who sends it
    // Answer only.
    QString managerText;
    QString hostName;
    quint16 tcpPort = 0;
    QList<DiscoveryProfile> profiles;

    bool operator==(const DiscoveryMessage &) const = default;

    QByteArray encode() const;
    // False for anything that is not one whole well-formed message.
    static bool decode(QByteArrayView datagram, DiscoveryMessage &message);
};
