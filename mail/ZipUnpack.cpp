// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ZipUnpack.h"

#include "mail/AttachmentStore.h"
#include "platform/zip/Zip.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Looks messages up under the translation context "ZipUnpack".
QString tr(const char *text)
{
    return QCoreApplication::translate("ZipUnpack", text);
}

} // namespace

ZipUnpackResult unpackZipAttachment(const QString &archivePath, const QString &folder,
                                    const ZipUnpackLimits &limits)
{
    ZipUnpackResult result;
    const QString archiveName = QFileInfo(archivePath).fileName();
    try {
        // Any ZipError raised inside this block is caught at the end, and its message becomes the
        // result's error.
        const ZipReader reader(archivePath);
        // The limit is checked before anything is written, so an archive with too many entries
        // leaves no files. The count covers every entry, folders and links included.
        if (reader.count() > limits.maxEntries) {
            result.error =
                tr("%1 holds more than %2 files.").arg(archiveName).arg(limits.maxEntries);
            return result;
        }
        const AttachmentStore store(folder);
        qint64 total = 0;
        for (qint64 i = 0; i < reader.count(); ++i) {
            const ZipEntryInfo info = reader.entry(i);
            // Entries that are not files are passed over. They add nothing to total and get no
            // name in the result.
            if (info.kind != ZipEntryInfo::Kind::File)
                continue;
            if (info.encrypted) {
                result.error = tr("%1 in %2 is encrypted.").arg(info.name, archiveName);
                return result;
            }
            // The space left for this entry is the smaller of the per-entry limit and what remains
            // of the total. With the defaults, after 80 MiB written the room is 20 MiB, so a 30
            // MiB entry is refused even though it is under 50 MiB.
            const qint64 room = qMin(limits.maxEntryBytes, limits.maxTotalBytes - total);
            if (qint64(info.size) > room) {
                result.error = tr("%1 in %2 is larger than the limit for unpacked attachments.")
                                   .arg(info.name, archiveName);
                return result;
            }
            MailAttachment entry;
            entry.fileName = info.name;
            // room is handed to the read as well. The callback appends each chunk to the entry's
            // data and always returns true.
            reader.read(i, quint64(room), [&](const char *data, qint64 size) {
                entry.data.append(data, size);
                return true;
            });
            // The total grows by the bytes actually read, not by the size the entry declares.
            total += entry.data.size();
            QString error;
            const QString written = store.save(entry, &error);
            // An empty path means the store failed. Its message is passed on, and the files
            // written before stay.
            if (written.isEmpty()) {
                result.error = error;
                return result;
            }
            // The name is taken from the path the store wrote, not from the entry's name.
            result.names.append(QFileInfo(written).fileName());
            result.paths.append(written);
        }
    } catch (const ZipError &error) {
        result.error = error.message();
    }
    return result;
}
