// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ZipAttachment.h"

#include "mail/AttachmentStore.h"
#include "platform/services/FileNames.h"
#include "platform/zip/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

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
            entry = FileNames::numbered(name, n);
        taken.insert(entry.toCaseFolded());
        sources.append({file, entry});
    }
    return sources;
}

// Writes each part into a folder of its own in work, so that parts of one name stay apart and
// the zip gives the later ones free names; their paths, or an error.
QStringList writeParts(const QTemporaryDir &work, const QList<MailAttachment> &parts,
                       QString *error)
{
    QStringList paths;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QDir folder(work.filePath(QString::number(i + 1)));
        // A name from outside: bare and safe before it names a file.
        QSaveFile file(folder.filePath(AttachmentStore::safeName(parts.at(i).fileName)));
        if (!QDir().mkpath(folder.path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(parts.at(i).data) != parts.at(i).data.size() || !file.commit()) {
            *error = QCoreApplication::translate("ZipAttachment", "%1 cannot be written: %2")
                         .arg(file.fileName(), file.errorString());
            return {};
        }
        paths.append(file.fileName());
    }
    return paths;
}

} // namespace

ZipAttachmentResult CreateZipAttachment(const QString &zipPath, const QStringList &files,
                                        const QList<MailAttachment> &parts)
{
    ZipAttachmentResult result;
    const qsizetype slash = zipPath.lastIndexOf(QDir::separator());
    if (slash >= 0 && !QFileInfo(zipPath.left(slash + 1)).isDir()) {
        result.folderMissing = true;
        return result;
    }
    QStringList sources = files;
    // A private folder (0700) that goes with this call.
    const QTemporaryDir work;
    if (!parts.isEmpty()) {
        if (!work.isValid()) {
            result.error = work.errorString();
            return result;
        }
        const QStringList written = writeParts(work, parts, &result.error);
        if (!result.error.isEmpty())
            return result;
        sources += written;
    }
    try {
        // The archive is written beside its path and renamed over it only when whole.
        writeZipArchive(zipPath, entriesFor(sources));
    } catch (const ZipError &e) {
        result.error = e.message();
    }
    return result;
}
