// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ZipAttachment.h"

#include "platform/zip/Zip.h"

#include <QDir>
#include <QFileInfo>

ZipAttachmentResult CreateZipAttachment(const QString &zipPath, const QStringList &files)
{
    ZipAttachmentResult result;
    const qsizetype slash = zipPath.lastIndexOf(QDir::separator());
    if (slash >= 0 && !QFileInfo(zipPath.left(slash + 1)).isDir()) {
        result.folderMissing = true;
        return result;
    }
    QList<ZipSource> sources;
    for (const QString &file : files)
        sources.append({file, QFileInfo(file).fileName()});
    try {
        // The archive is written beside its path and renamed over it only when whole.
        writeZipArchive(zipPath, sources);
    } catch (const ZipError &e) {
        result.error = e.message();
    }
    return result;
}
