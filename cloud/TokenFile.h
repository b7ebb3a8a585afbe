// SPDX-License-Identifier: GPL-3.0-or-later
// A service's token file: an ini file in the root folder, section "tokens", owner-only.
#pragma once

#include <QMap>
#include <QString>

class TokenFile
{
public:
    explicit TokenFile(const QString &fileName) : m_fileName(fileName) {}

    QString fileName() const { return m_fileName; }
    // The values of the section; empty when the file is missing.
    QMap<QString, QString> load() const;
    // Replaces the section; returns an error text, empty on success.
    QString save(const QMap<QString, QString> &values) const;
    // Forgets the section's values.
    QString clear() const;

private:
    QString m_fileName;
};
