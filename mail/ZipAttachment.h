// SPDX-License-Identifier: GPL-3.0-or-later
// Packs the files of the attachment list into one zip file to send in their place.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ZipAttachmentResult
{
    bool folderMissing = false;
    QString error;
    bool ok() const { return !folderMissing && error.isEmpty(); }
};

// Writes zipPath anew (deflate) holding the listed files in order, each file once, under its
// bare name, or under a free numbered one ("IMG_1-2.jpg") when an earlier file of the list took
// that name (names compared without regard to case). A zip path
// whose folder does not exist gives folderMissing, and nothing is written. Any other failure
// (a listed file missing) gives an error naming it and leaves no zip behind; a zip of that name
// written earlier stays as it was. Received parts follow the files, each under its name, by way
// of a private folder of their own that is removed afterwards.
ZipAttachmentResult CreateZipAttachment(const QString &zipPath, const QStringList &files,
                                        const QList<MailAttachment> &parts = {});
