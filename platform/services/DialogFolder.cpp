// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/DialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

DialogFolder::DialogFolder(const QString &rootPath)
    : m_settingsFile(QDir(rootPath).filePath(QStringLiteral("Settings.ini")))
{
}

// A stored folder that no longer exists is passed over, and so is an empty Pictures location. The
// home path is the last resort.
QString DialogFolder::start() const
{
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QString last = settings.value(settingsKey()).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void DialogFolder::remember(const QStringList &chosen) const
{
    // An empty choice, such as a cancelled dialog, leaves the stored folder as it was.
    if (chosen.isEmpty())
        return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(settingsKey(), QFileInfo(chosen.constFirst()).absolutePath());
}
