// SPDX-License-Identifier: GPL-3.0-or-later
// Saves received attachments into the attachment folder under names that cannot leave it.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QString>

class AttachmentStore
{
public:
    explicit AttachmentStore(const QString &folder); // the EMailAttm folder

    // A bare file name: the last path component, without control characters, without leading
    // dots or blanks, not empty, at most 200 characters (and 240 bytes of UTF-8), the extension
    // kept when it is short.
    static QString safeName(const QString &name);

    // Writes the attachment under its safe name; a different file of that name keeps its place
    // and the attachment gets a free name ("name (2).ext"); the same bytes reuse the file.
    // Returns the path written, or an empty string and *error. An attachment larger than the
    // limit (Settings Mail/MaxAttachmentBytes) is refused here.
    QString save(const MailAttachment &attachment, QString *error) const;

    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 maxBytes() const { return m_maxBytes; }

private:
    QString m_folder;
    qint64 m_maxBytes;
};
