// SPDX-License-Identifier: GPL-3.0-or-later
// Building the transfer package of a slide show: the basic table Transfer2.cds, the effects table
// Transfer3.cds and the archive Transfer2.Zip holding both with the show's photo and music files.
#pragma once

#include "platform/table/Table.h"
#include "platform/zip/Zip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace TransferPackage {

inline constexpr const char *BasicTableName = "Transfer2.cds";
inline constexpr const char *EffectsTableName = "Transfer3.cds";
inline constexpr const char *PackageName = "Transfer2.Zip";

// The text that travels with the package over the link: "File", the show, "^|^", the peer.
QString packageDescription(const QString &showName, const QString &peerText);
// A peer whose profile text ends in "Mobile" gets photo entries named for its photo store.
bool isMobilePeer(const QString &peerText);
// The file name of a stored path: the trimmed text after the last separator, or the whole value.
QString fileNameOf(const QString &path);
// The first of name, name-2, name-3, ... (FileNames::numbered, the rule both ends of a package
// use) not in taken, which then holds it. Names are compared
// without regard to case, since a receiver's disk may not tell "a.jpg" from "A.JPG".
QString claimFreeName(const QString &name, QSet<QString> &taken);
// The archive entry of a photo: its file name, or for a mobile peer "PA" + show + file name with
// its extension replaced by "jpg". Separators in the show name become "_" so that the entry
// stays a bare name.
QString photoEntryName(const QString &photoPath, const QString &showName, bool mobilePeer);

// Names the table's file; opens the file when it exists, else creates the table empty; sorts
// the table by Name.
void OpenTransferTable(Table &table, const QString &path);

// One entry of the show as read from the slide show tables.
struct ShowFile
{
    bool photo = true;
    QString path;                 // FilePath as stored
    QString rowPath;              // its file's name in the package, the rows' Path
    std::vector<QVariant> values; // photos: TranTime .. DateCreated of the photo entry
};

// The show's photo entries in the photo table's order, then its music entries, each file named
// for the package: its file name, or a free numbered one when another file of the show took that
// name first. Entries of one file share its name, so the file travels once. The tables' filters
// are left as they were.
std::vector<ShowFile> showFiles(Table &photos, Table &music, const QString &showName);

// Writes Transfer2.cds (basic table) at path from the show's files, replacing an older one.
void BuildBasicTable(const QString &path, const QString &showName,
                     const std::vector<ShowFile> &files, const QDateTime &now);
// Writes Transfer3.cds (effects table) at path, replacing an older one.
void BuildEffectsTable(const QString &path, const QString &showName,
                       const std::vector<ShowFile> &files, const QDateTime &now);
// Writes the archive: the two tables, then the photo files, then the music files, each file
// once, under its row name (for a mobile peer, photos under their "PA" names, kept unique).
void ZipPackage(const QString &packagePath, const QString &rootPath, const QString &showName,
                const std::vector<ShowFile> &files, bool mobilePeer,
                const ZipProgress &progress = {});

struct BuildResult
{
    QString error; // empty when the package was written
    QString packagePath;
    int photos = 0;
    int music = 0;
};

// The message naming the first file of the show that is no longer there; empty when all are.
QString checkShowFiles(const std::vector<ShowFile> &files, const QString &showName);
// Writes both tables and the package in rootPath from the show's files; any thread may call it,
// the slide show tables are not read.
BuildResult writePackage(const std::vector<ShowFile> &files, const QString &rootPath,
                         const QString &showName, const QString &peerText, const QDateTime &now,
                         const ZipProgress &progress = {});
// Builds both tables and the package in rootPath for the show. A file of the show that no
// longer exists stops the build before anything is written, with a message naming it.
BuildResult buildPackage(Table &photos, Table &music, const QString &rootPath,
                         const QString &showName, const QString &peerText, const QDateTime &now,
                         const ZipProgress &progress = {});

} // namespace TransferPackage
