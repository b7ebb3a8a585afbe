// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a received transfer package: unpacking it safely into the Pictures folder and
// merging its transfer table into the slide show tables.
//
// Unpacking (any thread): the archive's directory is checked first (entry count, total size,
// compression ratio, names, kinds of entry); the transfer table is unpacked into a private folder
// beside Pictures and read as an untrusted file, every row checked, before any other entry is
// unpacked. A file the package's show already holds (same size and CRC-32 as one of its
// entries' files, wherever that lives) is not unpacked again: its rows point at that file. The
// rest must fit on the disk, is unpacked into the private folder while the real bytes are
// counted against the same bounds, and only when all of this succeeded moved into Pictures,
// where a file of the same name is reused when it holds the same bytes and never replaced when
// it does not (the new one gets a free name). Merging (the thread that owns the slide show
// tables) then reuses an entry of the show for each row that matches one, through an index of the
// show's entries, and adds one for every other row.
//
// From the moment files go into Pictures until the merge is saved, the private folder stays with
// a note of the files placed, so that an import cut short (a failed save, a quit, a crash) takes
// them back: finishImport does it at once, recoverUnfinished at the next start.
#pragma once

#include "platform/table/Table.h"
#include "slideshows/SlideShowStore.h"

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <vector>

class AppSettings;

struct PackageLimits
{
    qint64 maxEntries = 10000;
    qint64 maxTotalBytes = 16LL * 1024 * 1024 * 1024;
    qint64 maxRatio = 200;
    // Left free on the disk after unpacking, so that the tables can still be saved.
    qint64 keepFreeBytes = 64LL * 1024 * 1024;

    // The bounds from Settings.ini; a missing or unreadable value keeps its default.
    static PackageLimits fromSettings(const AppSettings &settings);
};

struct ImportProgress
{
    qint64 files = 0;
    qint64 totalFiles = 0;
    qint64 bytes = 0;
    qint64 totalBytes = 0;
};

// One checked row of a transfer table, its file already placed.
struct ImportRow
{
    bool photo = true;
    bool withEffects = false; // from the effects table: the row carries the photo's settings
    QString name;             // the slide show, trimmed
    QString storedPath;       // root + "/Pictures/" + the file's name there, or a held file
    // Files of the show's entries of this kind that hold the row's bytes; the merge reuses an
    // entry pointing at one of them before it adds one.
    QStringList heldFiles;
    // Photo rows with effects: TranTime, TranEffect, Type, Object, BackColor, LightColor,
    // ObjDepth, ObjHeight, ObjWidth, ObjMovemnt, ObjMovemnt2, ObjMoveTime, BackLightClr.
    // Photo rows without: TranTime, TranEffect, Type. Music rows: Type, LastUpdated.
    std::vector<QVariant> values;
};

struct UnpackResult
{
    QString error;         // empty on success; nothing was placed in Pictures otherwise
    bool hasTable = false; // a transfer table was found and read
    QString showName;      // the Name of the first row
    std::vector<ImportRow> rows;
    QStringList placedFiles; // the files now in Pictures for this package
    QStringList newFiles;    // those of them this import put there, none there before
    // The private folder with its note of newFiles, kept until finishImport.
    QString workFolder;
};

struct ImportResult
{
    QString error;
    QString showName;
    bool imported = false; // a transfer table was merged
    int photos = 0;        // photo rows merged: photosAdded + photosPresent
    int music = 0;         // music rows merged: musicAdded + musicPresent
    int photosAdded = 0;   // rows that became new entries of the show
    int musicAdded = 0;
    int photosPresent = 0; // rows that matched an entry the show held already (updated in place)
    int musicPresent = 0;
};

// The files one slide show's entries point at, as the tables stood when an import started.
struct HeldFiles
{
    QStringList photos;
    QStringList music;
};
using HeldByShow = QHash<QString, HeldFiles>;

Q_DECLARE_METATYPE(ImportProgress)
Q_DECLARE_METATYPE(ImportResult)

namespace PackageImport {

inline constexpr const char *PicturesFolder = "Pictures";
// The private folders of imports in the root folder begin with this.
inline constexpr const char *WorkFolderPrefix = ".Pictures-unpacking-";
// In a private folder: the names, in Pictures, of the files the import has placed there.
inline constexpr const char *PlacedNoteName = "placed";

// The upper-cased extension of a row's Path is one of the nine photo extensions.
bool isPhotoRow(const QString &path);
// A name from outside reduced to a bare file name: the trimmed text after the last "/" or "\".
// Empty when nothing usable is left ("", ".", "..", control characters).
QString bareName(const QString &text);
// A row's Path is a file name and nothing else: no folder, no "." or "..", no control
// characters, not empty, not the name of one of the package's tables.
bool isBareRowPath(const QString &path);

// Reads the effects table (Transfer3.cds) or the basic table (Transfer2.cds) as an untrusted
// file into checked rows; the rows' storedPath holds the row's Path until placed. Throws
// TableError naming the table and, for a bad row, its number and what is wrong with it.
std::vector<ImportRow> ImportEffectsTable(const QString &path);
std::vector<ImportRow> ImportBasicTable(const QString &path);

// The files the slide shows' entries point at, by show; only show's when it is given. Runs on
// the tables' thread; the tables' filters are left as they were.
HeldByShow heldFiles(Table &photos, Table &music, const QString &show = {});

// Unpacks the package into rootPath's Pictures folder and reads its transfer table. All rows
// must name one show, announcedShow when that is given; held tells which files the shows hold.
// When stop turns true the unpacking ends at the next block with an error, nothing placed.
// A result without error must be ended with finishImport.
UnpackResult unpackPackage(const QString &packagePath, const QString &rootPath,
                           const PackageLimits &limits, const HeldByShow &held = {},
                           const QString &announcedShow = {},
                           const std::function<void(const ImportProgress &)> &progress = {},
                           const std::atomic<bool> *stop = nullptr);

// Updates the show's entry a row matches, each entry matched once, and adds an entry for every
// other row; rows without effects take viewSettings. Saves both tables. Their filters are put
// back as they were; both are sorted by SLSName. When a change or a save fails, the tables are
// put back as they were, in memory and in their files, and error says why.
ImportResult mergeRows(const UnpackResult &unpacked, Table &photos, Table &music,
                       const PhotoSettings &viewSettings, const QDateTime &now);

// Ends an import: unless kept (the merge was saved, or the package held no table), the files it
// placed in Pictures go again; then its private folder goes.
void finishImport(const UnpackResult &unpacked, bool kept);

// What the next start found of imports an earlier run did not finish.
struct Recovered
{
    int imports = 0;      // private folders of imports found and removed
    int removedFiles = 0; // files they had placed in Pictures that no entry points at
    int keptFiles = 0;    // files they had placed that the saved entries point at
};
// Takes back what imports cut short left in rootPath: each private folder goes, and so does each
// file its note names that no entry of the tables points at. Runs on the tables' thread.
Recovered recoverUnfinished(const QString &rootPath, Table &photos, Table &music);

// Both steps on the calling thread.
ImportResult ImportSlideShowPackage(const QString &packagePath, const QString &rootPath,
                                    Table &photos, Table &music, const PhotoSettings &viewSettings,
                                    const QDateTime &now, const PackageLimits &limits = {},
                                    const QString &announcedShow = {});

} // namespace PackageImport
