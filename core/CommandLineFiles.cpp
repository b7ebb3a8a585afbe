// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CommandLineFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

CommandLineFiles::Named CommandLineFiles::read(const QStringList &arguments,
                                               const QString &startFolder)
{
    Named named;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        const QFileInfo file(QDir(startFolder), path);
        // Empty arguments and folders go to missing, as given.
        if (!path.isEmpty() && file.isFile())
            named.files.append(file.absoluteFilePath());
        else
            named.missing.append(argument);
    }
    return named;
}
