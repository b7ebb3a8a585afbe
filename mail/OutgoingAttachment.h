// SPDX-License-Identifier: GPL-3.0-or-later
// What a message being composed may attach: files within the attachment limit, checked when
// they join the attachment list rather than when the message is sent; and a slide show package
// as a copy of its own, which a later build of the package in the root folder cannot change.
#pragma once

#include <QString>

struct AttachResult
{
    QString path;  // what the attachment list names; empty when refused
    QString error; // names the file, its size and the limit, or what failed
};

namespace OutgoingAttachment {

// Settings.ini's Mail/MaxAttachmentBytes in rootPath; its default when unset or not positive.
qint64 maxBytes(const QString &rootPath);

// path, unless it is a file larger than maxBytes. A file that is not there passes: sending
// names it then.
AttachResult checkFile(const QString &path, qint64 maxBytes);

// Copies the package into a new folder of its own in folder ("Mail-1", "Mail-2", ...) under
// its own file name, by which the receiving side knows it. A package larger than maxBytes is
// refused; nothing is copied.
AttachResult keepPackage(const QString &packagePath, const QString &folder, qint64 maxBytes);

} // namespace OutgoingAttachment
