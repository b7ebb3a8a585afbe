// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUdpSocket>

namespace {

// A UDP port nobody on this host uses right now.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

} // namespace

TestRoot::TestRoot() : m_previous(QDir::currentPath()), m_discoveryPort(freeUdpPort())
{
    QDir::setCurrent(m_dir.path());
    // A program started here keeps its link on loopback, apart from the tests running beside.
    QSettings settings(m_dir.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Link/DiscoveryAddresses"), QStringLiteral("127.255.255.255"));
    settings.setValue(QStringLiteral("Link/DiscoveryPort"), m_discoveryPort);
}

TestRoot::~TestRoot()
{
    QDir::setCurrent(m_previous);
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
