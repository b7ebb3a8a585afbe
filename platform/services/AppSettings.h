// SPDX-License-Identifier: GPL-3.0-or-later
// Settings.ini in the root folder: what must not be written into the code, such as addresses of
// pages the program does not own. Readable by its owner only; an empty value means "not set".
#pragma once

#include <QString>
#include <QStringList>

class AppSettings
{
public:
    explicit AppSettings(const QString &rootPath);

    // The store pages of the mobile editions, opened from the help window's About entry.
    static QStringList mobileStorePageKeys();

    QString fileName() const { return m_fileName; }
    // Creates the file, or adds the keys it lacks, with their defaults; keeps what is set.
    // Returns an error text, empty on success.
    QString ensureDefaults() const;
    // The value of key, trimmed; empty when the file or the key is missing.
    QString text(const QString &key) const;
    // The value of key as a whole number; fallback when it is missing or not a number.
    qint64 number(const QString &key, qint64 fallback) const;
    // The value a new file gets for key; empty for an unknown key.
    static QString defaultValue(const QString &key);

private:
    QString m_fileName;
};
