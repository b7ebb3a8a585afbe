// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ZipAttachment.h"

#include "platform/zip/Zip.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// name with "-n" before its extension ("IMG_1.jpg", 2 -> "IMG_1-2.jpg"), as packages do.
QString numbered(const QString &name, int n)
{
    if (n < 2)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QStringLiteral("%1-%2").arg(name).arg(n)
                    : QStringLiteral("%1-%2%3").arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

// The canonical path, or the cleaned absolute one for a file that is not there (the archive
// then names it in its error).
QString identity(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Each file once; a name an earlier file took gets a free numbered one.
QList<ZipSource> entriesFor(const QStringList &files)
{
    QList<ZipSource> sources;
    QSet<QString> packed;
    QSet<QString> taken; // case-folded: the recipient's disk may not tell a.jpg from A.JPG
    for (const QString &file : files) {
        const QString id = identity(file);
        if (packed.contains(id))
            continue;
        packed.insert(id);
        const QString name = QFileInfo(file).fileName();
        QString entry = name;
        for (int n = 2; taken.contains(entry.toCaseFolded()); ++n)
            entry = numbered(name, n);
        taken.insert(entry.toCaseFolded());
        sources.append({file, entry});
    }
    return sources;
}

} // namespace

ZipAttachmentResult CreateZipAttachment(const QString &zipPath, const QStringList &files)
{
    ZipAttachmentResult result;
    const qsizetype slash = zipPath.lastIndexOf(QDir::separator());
    if (slash >= 0 && !QFileInfo(zipPath.left(slash + 1)).isDir()) {
        result.folderMissing = true;
        return result;
    }
    try {
        // The archive is written beside its path and renamed over it only when whole.
        writeZipArchive(zipPath, entriesFor(files));
    } catch (const ZipError &e) {
        result.error = e.message();
    }
    return result;
}
