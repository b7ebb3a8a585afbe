// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/LinkSettings.h"

#include <QDir>
#include <QRegularExpression>

// An empty keyFolder resolves to the working directory at the time of the call, so the result
// follows any later change of directory.
QString LinkSettings::resolvedKeyFolder() const
{
    return keyFolder.isEmpty() ? QDir::currentPath() : keyFolder;
}

QString LinkSettings::resolvedWorkFolder() const
{
    // By default the incoming-stream folder sits inside the resolved key folder.
    return workFolder.isEmpty() ? QDir(resolvedKeyFolder()).filePath(QStringLiteral("LinkIncoming"))
                                : workFolder;
}

LinkTarget parseLinkTarget(const QString &text)
{
    QString host = text.trimmed();
    quint16 port = 0;
    const auto takePort = [&port](const QString &digits) {
        bool ok = false;
        const uint value = digits.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return false;
        port = quint16(value);
        return true;
    };
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return {};
        const QString rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        // After the closing bracket, only nothing or ':' followed by a valid port is accepted;
        // "[::1]x" is refused.
        if (!rest.isEmpty() && (!rest.startsWith(u':') || !takePort(rest.mid(1))))
            return {};
    } else if (host.count(u':') == 1) {
        const qsizetype colon = host.indexOf(u':');
        if (!takePort(host.mid(colon + 1)))
            return {};
        host.truncate(colon);
    }
    // Only numeric addresses are read; a host name gives a null QHostAddress and so a null target.
    const QHostAddress address(host);
    if (address.isNull())
        return {};
    return {address, port};
}

QList<LinkTarget> parseLinkTargets(const QString &text)
{
    QList<LinkTarget> targets;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Runs of commas and whitespace count as one separator. For example, "a, b" gives two parts.
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const LinkTarget target = parseLinkTarget(part);
        if (!target.address.isNull())
            targets.append(target);
    }
    return targets;
}
