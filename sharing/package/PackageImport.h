// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a received transfer package: unpacking it safely into the Pictures folder and
// merging its transfer table into the slide show tables.
//
// Unpacking (any thread): the archive's directory is checked first (entry count, total size,
// compression ratio, names, kinds of entry), then every entry is extracted into a private folder
// beside Pictures while the real bytes are counted against the same bounds; the transfer table
// is read as an untrusted file and every row checked. Only when all of this succeeded are the
// files moved into Pictures, where a file of the same name is reused when it holds the same
// bytes and never replaced when it does not (the new one gets a free name). Merging (the thread
// that owns the slide show tables) then adds or updates one entry per row.
#pragma once

#include "platform/table/Table.h"
#include "slideshows/SlideShowStore.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class AppSettings;

struct PackageLimits
{
    qint64 maxEntries = 10000;
    qint64 maxTotalBytes = 16LL * 1024 * 1024 * 1024;
    qint64 maxRatio = 200;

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
    QString storedPath;       // root + "/Pictures/" + the file's name there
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
};

struct ImportResult
{
    QString error;
    QString showName;
    bool imported = false; // a transfer table was merged
    int photos = 0;        // photo rows merged (added or updated)
    int music = 0;
    int photosAdded = 0; // of which new entries
    int musicAdded = 0;
};

Q_DECLARE_METATYPE(ImportProgress)
Q_DECLARE_METATYPE(ImportResult)

namespace PackageImport {

inline constexpr const char *PicturesFolder = "Pictures";

// The upper-cased extension of a row's Path is one of the nine photo extensions.
bool isPhotoRow(const QString &path);
// A name from outside reduced to a bare file name: the trimmed text after the last "/" or "\".
// Empty when nothing usable is left ("", ".", "..", control characters).
QString bareName(const QString &text);

// Reads the effects table (Transfer3.cds) or the basic table (Transfer2.cds) as an untrusted
// file into checked rows; the rows' storedPath holds the bare file name until placed. Throws
// TableError naming the table and what is wrong with it.
std::vector<ImportRow> ImportEffectsTable(const QString &path);
std::vector<ImportRow> ImportBasicTable(const QString &path);

// Unpacks the package into rootPath's Pictures folder and reads its transfer table.
UnpackResult unpackPackage(const QString &packagePath, const QString &rootPath,
                           const PackageLimits &limits,
                           const std::function<void(const ImportProgress &)> &progress = {});

// Adds or updates one slide show entry per row; rows without effects take viewSettings. Saves
// both tables. Their filters are cleared for the merge and put back; both are sorted by SLSName.
ImportResult mergeRows(const UnpackResult &unpacked, Table &photos, Table &music,
                       const PhotoSettings &viewSettings, const QDateTime &now);

// Both steps on the calling thread.
ImportResult ImportSlideShowPackage(const QString &packagePath, const QString &rootPath,
                                    Table &photos, Table &music, const PhotoSettings &viewSettings,
                                    const QDateTime &now, const PackageLimits &limits = {});

} // namespace PackageImport
