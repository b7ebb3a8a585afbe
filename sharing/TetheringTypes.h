// SPDX-License-Identifier: GPL-3.0-or-later
// What the link tells its users about remote managers, remote profiles and received streams.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

struct TetheringManagerInfo
{
    QString ManagerIdentifier; // unique per running instance, made when the manager is enabled
    QString ManagerText;       // "Corvano" for ours
    QString ManagerName;       // the remote host's name, for people to read
    QHostAddress address;      // where its stream listener is
    quint16 port = 0;
};

struct TetheringProfileInfo
{
    QString ManagerIdentifier; // the manager the profile belongs to
    QString ProfileIdentifier; // unique per profile
    QString ProfileText;       // "CorvanoApp1:Anna 42"
};

// One whole received stream. The stream lies complete in a file of the link's work folder; the
// link removes the file after the handlers of the event have returned, unless one of them has
// moved it away.
struct TetheringResource
{
    QString Hint; // the resource description, as the sender gave it
    QString fileName;
    qint64 size = 0;
    QString ManagerIdentifier; // the sender's manager, as it proved itself
    QHostAddress address;      // where it sent from
};
