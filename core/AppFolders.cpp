// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

QStringList AppFolders::names()
{
    return {QStringLiteral("SlideShow"), QStringLiteral("EMailAttm"), QStringLiteral("Temp"),
            QStringLiteral("Pictures"), QStringLiteral("Bmps")};
}

QString AppFolders::createMissing(const QString &root)
{
    const QDir rootDir(root);
    for (const QString &name : names()) {
        const QString path = rootDir.filePath(name);
        // An existing folder is skipped; a plain file of that name reaches mkdir and is reported.
        if (QFileInfo(path).isDir())
            continue;
        // mkdir(2) directly: its errno says why, which QDir hides.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            // Saved at once, before any other call can change errno.
            const int error = errno;
            return QObject::tr("Cannot create the folder %1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    return {};
}
