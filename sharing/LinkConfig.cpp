// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/LinkConfig.h"

#include "platform/services/AppSettings.h"

#include <QDir>

LinkSettings readLinkSettings(const QString &rootPath)
{
    const AppSettings file(rootPath);
    LinkSettings settings;
    // The key folder is the root folder as an absolute path, whatever form rootPath was given in.
    settings.keyFolder = QDir(rootPath).absolutePath();
    // Each number is read with the current default as its fallback, so a missing key keeps the
    // default. A port of 0 or above 65535 is ignored, so the cast to quint16 cannot wrap.
    const qint64 port = file.number(QStringLiteral("Link/DiscoveryPort"), settings.discoveryPort);
    if (port > 0 && port <= 65535)
        settings.discoveryPort = quint16(port);
    settings.discoveryTargets =
        parseLinkTargets(file.text(QStringLiteral("Link/DiscoveryAddresses")));
    const qint64 photo = file.number(QStringLiteral("Link/MaxPhotoBytes"), settings.maxPhotoBytes);
    // Zero is accepted for the byte limits; only a negative value keeps the default.
    if (photo >= 0)
        settings.maxPhotoBytes = photo;
    const qint64 package =
        file.number(QStringLiteral("Link/MaxPackageBytes"), settings.maxPackageBytes);
    if (package >= 0)
        settings.maxPackageBytes = package;
    // Time-outs in milliseconds; a value out of range keeps the default.
    const auto timeout = [&file](const char *key, int &value) {
        const qint64 ms = file.number(QLatin1String(key), value);
        // Only values from 100 ms to one hour are taken; anything else leaves the default.
        if (ms >= 100 && ms <= 3600000)
            value = int(ms);
    };
    timeout("Link/PeerTimeout", settings.peerTimeout);
    timeout("Link/StallTimeout", settings.stallTimeout);
    return settings;
}

QString readLinkPassword(const QString &rootPath)
{
    const QString password = AppSettings(rootPath).text(QStringLiteral("Link/Password"));
    // An empty value counts as unset, so the settings file's default password is used.
    return password.isEmpty() ? AppSettings::defaultValue(QStringLiteral("Link/Password"))
                              : password;
}
