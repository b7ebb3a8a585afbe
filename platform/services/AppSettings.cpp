// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

struct Default
{
    const char *key;
    const char *value;
};

// Every key the program reads, with the value a new file gets; one line per key.
constexpr Default kDefaults[] = {
    {"Help/MobileStorePage1", ""},
    {"Help/MobileStorePage2", ""},
    {"Mail/ServerListPage", ""},
    // Mail: an extra CA certificate file (PEM) trusted besides the system's, the server answer
    // time-out in seconds, and the largest message and attachment accepted, in bytes.
    {"Mail/CaFile", ""},
    {"Mail/TimeoutSeconds", "60"},
    {"Mail/MaxMessageBytes", "104857600"},
    {"Mail/MaxAttachmentBytes", "52428800"},
    {"Package/MaxEntries", "10000"},
    {"Package/MaxTotalBytes", "17179869184"},
    {"Package/MaxRatio", "200"},
    // The link: every peer proves the same password; empty addresses: each interface's broadcast
    // address and the IPv6 all-nodes group; stream limits in bytes; how long a peer may stay
    // silent and a stream may stop moving before they are given up, in milliseconds.
    {"Link/Password", "7412"},
    {"Link/DiscoveryPort", "47810"},
    {"Link/DiscoveryAddresses", ""},
    {"Link/MaxPhotoBytes", "268435456"},
    {"Link/MaxPackageBytes", "8589934592"},
    {"Link/PeerTimeout", "8000"},
    {"Link/StallTimeout", "30000"},
    // Cloud photo services: the registered application's credentials (empty until the user fills
    // them in), the services' addresses, the loopback port of the authorisation redirect (0: any
    // free port), the answer time-out in seconds, the largest picture accepted, in bytes, and an
    // extra CA certificate file (PEM) trusted besides the system's.
    {"Cloud/GoogleClientId", ""},
    {"Cloud/GoogleClientSecret", ""},
    {"Cloud/GoogleAuthUrl", "https://accounts.google.com/o/oauth2/v2/auth"},
    {"Cloud/GoogleTokenUrl", "https://oauth2.googleapis.com/token"},
    {"Cloud/GoogleApiUrl", "https://photoslibrary.googleapis.com/v1"},
    {"Cloud/GoogleRedirectPort", "8887"},
    {"Cloud/FlickrApiKey", ""},
    {"Cloud/FlickrApiSecret", ""},
    {"Cloud/FlickrOAuthUrl", "https://www.flickr.com/services/oauth"},
    {"Cloud/FlickrApiUrl", "https://api.flickr.com/services/rest"},
    {"Cloud/FlickrUploadUrl", "https://up.flickr.com/services/upload/"},
    {"Cloud/FlickrRedirectPort", "8889"},
    {"Cloud/TimeoutSeconds", "60"},
    {"Cloud/MaxPictureBytes", "104857600"},
    {"Cloud/CaFile", ""},
};

} // namespace

AppSettings::AppSettings(const QString &rootPath)
    : m_fileName(QDir(rootPath).filePath(QStringLiteral("Settings.ini")))
{
}

QStringList AppSettings::mobileStorePageKeys()
{
    return {QStringLiteral("Help/MobileStorePage1"), QStringLiteral("Help/MobileStorePage2")};
}

QString AppSettings::ensureDefaults() const
{
    const auto failed = [this](const QString &why) {
        return QCoreApplication::translate("AppSettings",
                                           "The settings file \"%1\" cannot be written: %2")
            .arg(m_fileName, why);
    };
    // Made owner-only before anything is written into it.
    if (!QFileInfo::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return failed(file.errorString());
        file.close();
    }
    if (!QFile::setPermissions(m_fileName, kOwnerOnly))
        return failed(QCoreApplication::translate("AppSettings", "its permissions cannot be set"));

    QSettings settings(m_fileName, QSettings::IniFormat);
    for (const Default &entry : kDefaults) {
        const QString key = QString::fromLatin1(entry.key);
        if (!settings.contains(key))
            settings.setValue(key, QString::fromLatin1(entry.value));
    }
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        return failed(QCoreApplication::translate("AppSettings", "access was refused"));
    if (settings.status() == QSettings::FormatError)
        return failed(QCoreApplication::translate("AppSettings", "it is not a settings file"));
    // A rewrite goes through a new file; keep it owner-only too.
    if (!QFile::setPermissions(m_fileName, kOwnerOnly))
        return failed(QCoreApplication::translate("AppSettings", "its permissions cannot be set"));
    return {};
}

QString AppSettings::text(const QString &key) const
{
    if (!QFileInfo(m_fileName).isFile())
        return {};
    const QSettings settings(m_fileName, QSettings::IniFormat);
    return settings.value(key).toString().trimmed();
}

qint64 AppSettings::number(const QString &key, qint64 fallback) const
{
    bool ok = false;
    const qint64 value = text(key).toLongLong(&ok);
    return ok ? value : fallback;
}

QString AppSettings::defaultValue(const QString &key)
{
    for (const Default &entry : kDefaults) {
        if (key == QLatin1String(entry.key))
            return QString::fromLatin1(entry.value);
    }
    return {};
}
