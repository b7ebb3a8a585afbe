// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacks a received zip attachment into the attachment folder. Each file entry is written
// under a bare, safe name (folders in entry names are dropped); a different file of the same
// name keeps its place and the entry gets a free name. Folders, links and special entries are
// skipped. Bounded: per entry, in total and in number of entries.
#pragma once

#include <QString>
#include <QStringList>

struct ZipUnpackLimits
{
    qint64 maxEntryBytes = 50LL * 1024 * 1024;
    qint64 maxTotalBytes = 100LL * 1024 * 1024;
    qint64 maxEntries = 10000;
};

struct ZipUnpackResult
{
    QStringList names; // the names written, in archive order
    QStringList paths; // the files written, in the same order
    QString error;     // empty on success; the files written before it stay
};

ZipUnpackResult unpackZipAttachment(const QString &archivePath, const QString &folder,
                                    const ZipUnpackLimits &limits);
