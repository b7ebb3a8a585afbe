// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/TokenFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Read and write for the owner only, with no bits for group or others.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QString kSection = QStringLiteral("tokens");

} // namespace

QMap<QString, QString> TokenFile::load() const
{
    QMap<QString, QString> values;
    // A missing path or a folder gives an empty map without QSettings creating a file.
    if (!QFileInfo(m_fileName).isFile())
        return values;
    QSettings settings(m_fileName, QSettings::IniFormat);
    settings.beginGroup(kSection);
    // Only keys directly in the section; values in other sections are ignored.
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key).toString());
    return values;
}

QString TokenFile::save(const QMap<QString, QString> &values) const
{
    const auto failed = [this] {
        return QCoreApplication::translate("TokenFile", "The token file \"%1\" cannot be written.")
            .arg(m_fileName);
    };
    // Owner-only before a token is written into it.
    if (!QFileInfo::exists(m_fileName)) {
        // NewOnly refuses a file that already exists, so one created since the check fails the
        // save; the empty file is closed at the end of this block.
        QFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return failed();
    }
    if (!QFile::setPermissions(m_fileName, kOwnerOnly))
        return failed();
    {
        QSettings settings(m_fileName, QSettings::IniFormat);
        // Removing first drops keys absent from values, while other sections of the file stay.
        settings.remove(kSection);
        settings.beginGroup(kSection);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
        // Writing now makes status() report this write; the block's end destroys settings before
        // the permissions below.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return failed();
    }
    // QSettings rewrites through a new file.
    if (!QFile::setPermissions(m_fileName, kOwnerOnly))
        return failed();
    return {};
}

QString TokenFile::clear() const
{
    // A missing file stays missing and counts as success; otherwise the section is emptied but the
    // file kept.
    if (!QFileInfo::exists(m_fileName))
        return {};
    return save({});
}
