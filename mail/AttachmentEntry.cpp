// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/AttachmentEntry.h"

#include "mail/AttachmentStore.h"

#include <QCoreApplication>
#include <QFileInfo>

// Each factory sets the kind together with its one payload and leaves the other payload at its
// default, so the kind alone says which field to read.
AttachmentEntry AttachmentEntry::localFile(const QString &path)
{
    AttachmentEntry entry;
    entry.kind = Kind::LocalFile;
    entry.path = path;
    return entry;
}

// The received bytes are kept as they are. Only the name is replaced by safeName, so the list
// text, saving and sending all use the same cleaned name.
AttachmentEntry AttachmentEntry::receivedPart(const MailAttachment &part)
{
    AttachmentEntry entry;
    entry.kind = Kind::ReceivedPart;
    entry.part = part;
    // From here on the part goes by the name the list shows.
    entry.part.fileName = AttachmentStore::safeName(part.fileName);
    return entry;
}

AttachmentEntry AttachmentEntry::folderFile(const QString &path)
{
    AttachmentEntry entry;
    entry.kind = Kind::FolderFile;
    entry.path = path;
    return entry;
}

AttachmentEntry AttachmentEntry::fromData(const QVariant &data)
{
    // Anything other than an AttachmentEntry, an empty QVariant included, becomes a default entry
    // of Kind::None, which of() then refuses.
    return data.canConvert<AttachmentEntry>() ? data.value<AttachmentEntry>() : AttachmentEntry();
}

QVariant AttachmentEntry::toData() const
{
    return QVariant::fromValue(*this);
}

QString AttachmentEntry::text() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::LocalFile:
        return path;
    case Kind::ReceivedPart:
        return part.fileName;
    case Kind::FolderFile:
        // A folder file shows only its file name, while a chosen file shows its full path.
        return QFileInfo(path).fileName();
    }
    return {};
}

OutgoingAttachments OutgoingAttachments::of(const QList<AttachmentEntry> &entries)
{
    OutgoingAttachments out;
    // Files and parts go into separate lists, each in list order.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AttachmentEntry &entry = entries.at(i);
        switch (entry.kind) {
        case AttachmentEntry::Kind::LocalFile:
        case AttachmentEntry::Kind::FolderFile:
            out.files.append(entry.path);
            break;
        case AttachmentEntry::Kind::ReceivedPart:
            out.parts.append(entry.part);
            break;
        case AttachmentEntry::Kind::None:
            // The first entry of Kind::None discards everything gathered so far and returns only
            // the error. Its place counts from 1, so the third entry is reported as "entry 3".
            return {{},
                    {},
                    QCoreApplication::translate(
                        "OutgoingAttachments",
                        "entry %1 of the attachment list is neither a file chosen with Add nor "
                        "an attachment of a received message; remove it and add the file again.")
                        .arg(i + 1)};
        }
    }
    return out;
}
