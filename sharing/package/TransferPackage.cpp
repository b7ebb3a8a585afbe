// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/TransferPackage.h"

#include "platform/services/FileNames.h"
#include "platform/table/Schemas.h"
#include "platform/table/TextRoutines.h"
#include "slideshows/SlideShowFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace TransferPackage {

namespace {

// Looks up text in the TransferPackage translation context.
QString translated(const char *text)
{
    return QCoreApplication::translate("TransferPackage", text);
}

// The photo entry's fields that the effects table copies, from TranTime to DateCreated.
QStringList copiedPhotoFields()
{
    // The order matters. showFiles stores a photo's values in this order, BuildEffectsTable writes
    // value i into field i, and BuildBasicTable reads indexes 0, 1 and 2 as TranTime, TranEffect
    // and Type.
    return {QStringLiteral("TranTime"),     QStringLiteral("TranEffect"),
            QStringLiteral("Type"),         QStringLiteral("Object"),
            QStringLiteral("BackColor"),    QStringLiteral("LightColor"),
            QStringLiteral("ObjDepth"),     QStringLiteral("ObjHeight"),
            QStringLiteral("ObjWidth"),     QStringLiteral("ObjMovemnt"),
            QStringLiteral("ObjMovemnt2"),  QStringLiteral("ObjMoveTime"),
            QStringLiteral("BackLightClr"), QStringLiteral("LastUpdated"),
            QStringLiteral("DateCreated")};
}

// Walks the visible entries of one show and restores the table's filter afterwards.
template <typename Visit> void forEachEntry(Table &table, const QString &showName, Visit visit)
{
    // The caller's filter and its on/off state are saved here and restored both after the walk and
    // when visit throws. visit gets the table positioned on each matching record in turn.
    const QString oldFilter = table.Filter();
    const bool oldFiltered = table.Filtered();
    table.setFilter(SlideShowFiles::nameFilter(showName));
    table.setFiltered(true);
    try {
        for (table.First(); !table.Eof(); table.Next())
            visit(table);
    } catch (...) {
        table.setFilter(oldFilter);
        table.setFiltered(oldFiltered);
        throw;
    }
    table.setFilter(oldFilter);
    table.setFiltered(oldFiltered);
}

// What makes two entries one file: its canonical path, or the cleaned absolute one for a file
// that is gone (the build stops on it anyway).
QString fileIdentity(const QString &path)
{
    // canonicalFilePath is empty for a file that does not exist. That file then falls back to its
    // cleaned absolute path, so "a/../b.jpg" and "b.jpg" in one folder still count as one file.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The package's own work files take their names first.
QSet<QString> tableNames()
{
    // These names are claimed first in an empty set, so no show file can later be given either
    // table's name.
    QSet<QString> taken;
    claimFreeName(QLatin1String(BasicTableName), taken);
    claimFreeName(QLatin1String(EffectsTableName), taken);
    return taken;
}

// Entries that point at the same file, by fileIdentity, share one row name, so that file goes into
// the package once. Every other file gets a free name built from its own file name, compared
// ignoring case.
void nameFiles(std::vector<ShowFile> &files)
{
    QSet<QString> taken = tableNames();
    QHash<QString, QString> named; // file identity -> its name in the package
    for (ShowFile &f : files) {
        const QString id = fileIdentity(f.path);
        const auto known = named.constFind(id);
        if (known != named.cend()) {
            f.rowPath = *known;
            continue;
        }
        f.rowPath = claimFreeName(fileNameOf(f.path), taken);
        named.insert(id, f.rowPath);
    }
}

void startTable(Table &table, const QString &path)
{
    // The old table file is removed so that OpenTransferTable creates a fresh data set instead of
    // opening the old rows. A failed removal throws TableError.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw TableError(translated("The old transfer table \"%1\" cannot be removed.").arg(path));
    OpenTransferTable(table, path);
}

} // namespace

QString packageDescription(const QString &showName, const QString &peerText)
{
    // Joins the parts as "File", the show, "^|^" and the peer text. Show "Trip" with peer "X"
    // gives "FileTrip^|^X".
    return QStringLiteral("File") + showName + QStringLiteral("^|^") + peerText;
}

bool isMobilePeer(const QString &peerText)
{
    // Compares the last six characters case-sensitively; a peer text shorter than six characters
    // never matches.
    return peerText.right(6) == QLatin1String("Mobile");
}

QString fileNameOf(const QString &path)
{
    return FileNames::lastPart(path);
}

QString claimFreeName(const QString &name, QSet<QString> &taken)
{
    // Tries numbered candidates from n = 1 upward. Both the check and the stored key are
    // case-folded, so "A.jpg" and "a.jpg" count as the same name.
    for (int n = 1;; ++n) {
        const QString candidate = FileNames::numbered(name, n);
        const QString key = candidate.toCaseFolded();
        if (!taken.contains(key)) {
            taken.insert(key);
            return candidate;
        }
    }
}

QString photoEntryName(const QString &photoPath, const QString &showName, bool mobilePeer)
{
    QString name = fileNameOf(photoPath);
    if (!mobilePeer)
        return name;
    // For a mobile peer the extension is replaced by "jpg", or added when there is no dot. Slashes
    // in the show name become "_". So "img.png" in show "A/B" gives "PAA_Bimg.jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    name = dot < 0 ? name + QStringLiteral(".jpg") : name.left(dot + 1) + QStringLiteral("jpg");
    QString show = showName;
    show.replace(QLatin1Char('/'), QLatin1Char('_'));
    show.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("PA") + show + name;
}

void OpenTransferTable(Table &table, const QString &path)
{
    // An existing file is opened with its rows, and a missing one is created empty. Either way the
    // table is indexed on Name.
    table.setFileName(path);
    if (QFileInfo::exists(path))
        table.Open();
    else
        table.CreateDataSet();
    table.setIndexFieldNames(QStringLiteral("Name"));
}

std::vector<ShowFile> showFiles(Table &photos, Table &music, const QString &showName)
{
    std::vector<ShowFile> files;
    const QStringList copied = copiedPhotoFields();
    // Photos are collected before music. Only photo entries carry values, taken in
    // copiedPhotoFields order; music entries get photo = false and no values.
    forEachEntry(photos, showName, [&](Table &t) {
        ShowFile f;
        f.path = t.field(QStringLiteral("FilePath")).toString();
        for (const QString &name : copied)
            f.values.push_back(t.field(name));
        files.push_back(std::move(f));
    });
    forEachEntry(music, showName, [&](Table &t) {
        ShowFile f;
        f.photo = false;
        f.path = t.field(QStringLiteral("FilePath")).toString();
        files.push_back(std::move(f));
    });
    nameFiles(files);
    return files;
}

void BuildBasicTable(const QString &path, const QString &showName,
                     const std::vector<ShowFile> &files, const QDateTime &now)
{
    Table table(transferBasicFields());
    startTable(table, path);
    const QString stamp = FlopDate(now);
    for (const ShowFile &f : files) {
        table.Append();
        table.setField(QStringLiteral("Name"), showName);
        table.setField(QStringLiteral("Path"), f.rowPath);
        if (f.photo) {
            // TranTime is written as the text of its integer value, so 7 becomes "7". A null
            // TranTime stays null instead of becoming "0".
            const QVariant tranTime = f.values.at(0);
            table.setField(QStringLiteral("TranTime"),
                           tranTime.isNull() ? QVariant()
                                             : QVariant(QString::number(tranTime.toInt())));
            table.setField(QStringLiteral("TranEffect"), f.values.at(1));
            table.setField(QStringLiteral("Type"), f.values.at(2));
        } else {
            table.setField(QStringLiteral("Type"), QStringLiteral("MP3"));
        }
        // Every row, photo or music, gets the same LastUpdated stamp made from now.
        table.setField(QStringLiteral("LastUpdated"), stamp);
        table.Post();
    }
    table.SaveToFile();
    table.Close();
}

void BuildEffectsTable(const QString &path, const QString &showName,
                       const std::vector<ShowFile> &files, const QDateTime &now)
{
    Table table(transferEffectsFields());
    startTable(table, path);
    const QString stamp = FlopDate(now);
    const QStringList copied = copiedPhotoFields();
    for (const ShowFile &f : files) {
        table.Append();
        table.setField(QStringLiteral("Name"), showName);
        table.setField(QStringLiteral("Path"), f.rowPath);
        if (f.photo) {
            for (int i = 0; i < copied.size(); ++i)
                table.setField(copied.at(i), f.values.at(size_t(i)));
        } else {
            // Music rows in the effects table get only Type "MP3" and a DateCreated stamp; their
            // other copied fields stay unset.
            table.setField(QStringLiteral("Type"), QStringLiteral("MP3"));
            table.setField(QStringLiteral("DateCreated"), stamp);
        }
        table.Post();
    }
    table.SaveToFile();
    table.Close();
}

void ZipPackage(const QString &packagePath, const QString &rootPath, const QString &showName,
                const std::vector<ShowFile> &files, bool mobilePeer, const ZipProgress &progress)
{
    const QDir root(rootPath);
    // Both tables go first in the archive under their own names and are read from rootPath, where
    // BuildBasicTable and BuildEffectsTable wrote them.
    QList<ZipSource> sources{
        {root.filePath(QLatin1String(BasicTableName)), QLatin1String(BasicTableName)},
        {root.filePath(QLatin1String(EffectsTableName)), QLatin1String(EffectsTableName)},
    };
    // Row names are unique already; a mobile peer's photo names are made from them and must not
    // meet another entry's name either.
    QSet<QString> taken = tableNames();
    // Music rows always, and photo rows when the peer is not mobile, keep their row names in the
    // archive, so those names are reserved up front.
    for (const ShowFile &f : files)
        if (!f.photo || !mobilePeer)
            taken.insert(f.rowPath.toCaseFolded());
    QSet<QString> packed; // row names whose file is in the archive already
    const auto add = [&](const ShowFile &f) {
        // Entries that share a file share a row name (see nameFiles), so each file is packed once.
        // All photos are added before any music.
        if (packed.contains(f.rowPath))
            return;
        packed.insert(f.rowPath);
        // A mobile peer's photo is stored under a name built by photoEntryName and made free
        // against taken. Any other file keeps its row name.
        sources.append(
            {f.path, f.photo && mobilePeer
                         ? claimFreeName(photoEntryName(f.rowPath, showName, true), taken)
                         : f.rowPath});
    };
    for (const ShowFile &f : files)
        if (f.photo)
            add(f);
    for (const ShowFile &f : files)
        if (!f.photo)
            add(f);
    writeZipArchive(packagePath, sources, progress);
}

QString checkShowFiles(const std::vector<ShowFile> &files, const QString &showName)
{
    // Stops at the first entry whose path is not an existing regular file and returns that
    // message; an empty string means every file is present.
    for (const ShowFile &f : files) {
        if (!QFileInfo(f.path).isFile())
            return translated("The file \"%1\" of the slide show \"%2\" no longer exists; the "
                              "slide show was not sent.")
                .arg(f.path, showName);
    }
    return {};
}

BuildResult writePackage(const std::vector<ShowFile> &files, const QString &rootPath,
                         const QString &showName, const QString &peerText, const QDateTime &now,
                         const ZipProgress &progress)
{
    BuildResult result;
    const QDir root(rootPath);
    result.packagePath = root.filePath(QLatin1String(PackageName));
    for (const ShowFile &f : files)
        (f.photo ? result.photos : result.music) += 1;
    // The tables are built and written into rootPath before the archive is zipped. Only TableError
    // and ZipError become result.error; any other exception reaches the caller.
    try {
        BuildBasicTable(root.filePath(QLatin1String(BasicTableName)), showName, files, now);
        BuildEffectsTable(root.filePath(QLatin1String(EffectsTableName)), showName, files, now);
        ZipPackage(result.packagePath, rootPath, showName, files, isMobilePeer(peerText), progress);
    } catch (const TableError &e) {
        result.error = e.message();
    } catch (const ZipError &e) {
        result.error = e.message();
    }
    return result;
}

BuildResult buildPackage(Table &photos, Table &music, const QString &rootPath,
                         const QString &showName, const QString &peerText, const QDateTime &now,
                         const ZipProgress &progress)
{
    std::vector<ShowFile> files;
    try {
        files = showFiles(photos, music, showName);
    } catch (const TableError &e) {
        // A failure while reading the tables returns no package path and zero counts. A missing
        // file returns the package path with zero counts, and nothing is built.
        return {e.message(), {}, 0, 0};
    }
    if (const QString missing = checkShowFiles(files, showName); !missing.isEmpty())
        return {missing, QDir(rootPath).filePath(QLatin1String(PackageName)), 0, 0};
    return writePackage(files, rootPath, showName, peerText, now, progress);
}

} // namespace TransferPackage
