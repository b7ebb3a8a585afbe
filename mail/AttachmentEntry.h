// SPDX-License-Identifier: GPL-3.0-or-later
// What an entry of the EMail tab's attachment list stands for, fixed when the entry is made: a
// file the user chose, a part of a received message, or a file we wrote into the attachment
// folder. Saving, previewing and sending follow the entry, never its text: for a received part
// the text is a name from outside, which must not become a path we read or send.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

struct AttachmentEntry
{
    enum class Kind
    {
        None,         // an entry made by no one we know: it stands for nothing
        LocalFile,    // a file the user chose (Add, or a slide show package of the Share tab)
        ReceivedPart, // an attachment of the message shown
        FolderFile,   // a file we wrote into the attachment folder (an unpacked zip's file)
    };
    // The item data role under which the list keeps each entry.
    static constexpr int Role = Qt::UserRole + 1;

    Kind kind = Kind::None;
    QString path;        // LocalFile, FolderFile
    MailAttachment part; // ReceivedPart: the part as received, taken by its position

    static AttachmentEntry localFile(const QString &path);
    static AttachmentEntry receivedPart(const MailAttachment &part);
    static AttachmentEntry folderFile(const QString &path);
    // The entry an item's data holds; Kind::None for anything else.
    static AttachmentEntry fromData(const QVariant &data);
    QVariant toData() const;

    // What the list shows: a chosen file's full path; otherwise a bare name without control or
    // bidirectional formatting characters, the name a part is saved and sent under.
    QString text() const;
};

Q_DECLARE_METATYPE(AttachmentEntry)

// What a message carries for the entries of the list, in list order: the files the user chose
// or wrote into the attachment folder, and the received parts under their shown names. An entry
// that stands for nothing gives an error naming its place, and nothing else.
struct OutgoingAttachments
{
    QStringList files;
    QList<MailAttachment> parts;
    QString error;

    bool isEmpty() const { return files.isEmpty() && parts.isEmpty(); }
    static OutgoingAttachments of(const QList<AttachmentEntry> &entries);
};
