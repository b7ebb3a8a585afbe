// SPDX-License-Identifier: GPL-3.0-or-later
// The folder the Open and Add dialogs start in: where the person last chose files, kept in
// Settings.ini across starts; before any choice, their Pictures folder, or their home.
#pragma once

#include <QString>
#include <QStringList>

class DialogFolder
{
public:
    explicit DialogFolder(const QString &rootPath);

    // The remembered folder while it exists; else the Pictures folder, else home.
    QString start() const;
    // Remembers the folder of the first chosen file.
    void remember(const QStringList &chosen) const;

    static QString settingsKey() { return QStringLiteral("Dialogs/LastFolder"); }

private:
    QString m_settingsFile;
};
