// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/PackageImport.h"

#include "platform/services/AppSettings.h"
#include "platform/table/Schemas.h"
#include "platform/table/TextRoutines.h"
#include "platform/zip/Zip.h"
#include "sharing/package/TransferPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace PackageImport {

namespace {

// Below this size an entry may shrink as much as it likes: small tables and blank pictures do.
constexpr quint64 kRatioFloor = 1 << 20;
constexpr qint64 kProgressStep = 8 << 20;

QString tr(const char *text)
{
    return QCoreApplication::translate("PackageImport", text);
}

struct Refused
{
    QString why;
};

[[noreturn]] void refuse(const QString &why)
{
    throw Refused{why};
}

[[noreturn]] void refuseEntry(const QString &name, const char *why)
{
    refuse(tr("The entry \"%1\" of the package is refused: %2.").arg(name, tr(why)));
}

bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// The bare name an archive entry unpacks to; empty for a folder entry. Refuses a name that
// tries to leave the unpack folder or is no plain file.
QString entryFileName(const ZipEntryInfo &e)
{
    const QString &n = e.name;
    if (n.isEmpty())
        refuse(tr("An entry of the package has no name."));
    if (hasControl(n))
        refuseEntry(n, "its name holds control characters");
    if (n.startsWith(QLatin1Char('/')))
        refuseEntry(n, "its name is an absolute path");
    if (n.contains(QLatin1Char('\\')))
        refuseEntry(n, "its name holds a backslash");
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter())
        refuseEntry(n, "its name starts with a drive letter");
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            refuseEntry(n, "its name leads out of the unpack folder");
    switch (e.kind) {
    case ZipEntryInfo::Kind::SymbolicLink:
        refuseEntry(n, "it is a symbolic link");
    case ZipEntryInfo::Kind::Special:
        refuseEntry(n, "it is a device or another special file");
    case ZipEntryInfo::Kind::Folder:
        return {};
    case ZipEntryInfo::Kind::File:
        break;
    }
    const QString bare = parts.last();
    if (bare.isEmpty() || bare == QLatin1String("."))
        refuseEntry(n, "it names no file");
    if (bare.toUtf8().size() > 255)
        refuseEntry(n, "its name is too long");
    return bare;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        if (x.isEmpty() || x != fb.read(chunk))
            return false;
    }
    return true;
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString numberedName(const QString &name, int n)
{
    if (n < 2)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QStringLiteral("%1-%2").arg(name).arg(n)
                    : QStringLiteral("%1-%2%3").arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

// Where an unpacked file goes in Pictures: the first of name, name-2, name-3, ... that is free
// or already holds the same bytes (then it is reused and nothing is written).
struct Placement
{
    QString name;
    bool reuse = false;
};

Placement place(const QDir &pictures, const QString &name, const QString &unpacked,
                const QSet<QString> &taken)
{
    for (int n = 1;; ++n) {
        const QString candidate = numberedName(name, n);
        if (taken.contains(candidate))
            continue;
        const QString target = pictures.filePath(candidate);
        if (!occupied(target))
            return {candidate, false};
        const QFileInfo info(target);
        if (!info.isSymLink() && info.isFile() && sameBytes(unpacked, target))
            return {candidate, true};
    }
}

// Puts the file in place without ever replacing one: a hard link fails when the name is taken.
bool linkNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::link(f.constData(), t.constData()) == 0)
        return true;
    if (errno == EXDEV || errno == EPERM || errno == ENOTSUP)
        return QFile::copy(from, to); // QFile::copy does not replace either
    return false;
}

void checkText(const QVariant &value, const QString &field, const std::function<void(QString)> &bad)
{
    if (!value.isNull() && hasControl(value.toString()))
        bad(tr("the field \"%1\" holds control characters").arg(field));
}

void checkInt(const QVariant &value, const QString &field, qint64 low, qint64 high,
              const std::function<void(QString)> &bad)
{
    if (value.isNull())
        return;
    const qint64 n = value.toLongLong();
    if (n < low || n > high)
        bad(tr("the field \"%1\" holds %2, outside %3 to %4").arg(field).arg(n).arg(low).arg(high));
}

void checkReal(const QVariant &value, const QString &field, double low, double high,
               const std::function<void(QString)> &bad)
{
    if (value.isNull())
        return;
    const double x = value.toDouble();
    if (!std::isfinite(x) || x < low || x > high)
        bad(tr("the field \"%1\" holds %2, outside %3 to %4").arg(field).arg(x).arg(low).arg(high));
}

std::vector<ImportRow> readTransferTable(const QString &path, bool effects)
{
    Table table(effects ? transferEffectsFields() : transferBasicFields());
    table.setUntrustedReadOnly(true);
    TransferPackage::OpenTransferTable(table, path);
    std::vector<ImportRow> rows;
    int number = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++number;
        const auto bad = [&](const QString &why) {
            throw TableError(tr("The transfer table \"%1\" is refused: row %2: %3.")
                                 .arg(path)
                                 .arg(number)
                                 .arg(why));
        };
        const auto f = [&](const char *name) { return table.field(QLatin1String(name)); };
        ImportRow row;
        row.withEffects = effects;
        const QString name = f("Name").toString();
        if (hasControl(name))
            bad(tr("the field \"Name\" holds control characters"));
        row.name = name.trimmed();
        const QString rowPath = f("Path").toString();
        const QString bare = bareName(rowPath);
        if (bare.isEmpty())
            bad(tr("the field \"Path\" names no file (\"%1\")").arg(rowPath));
        row.storedPath = bare;
        row.photo = isPhotoRow(bare);
        if (!row.photo) {
            checkText(f("Type"), QStringLiteral("Type"), bad);
            const QVariant stamp = effects ? f("DateCreated") : f("LastUpdated");
            checkText(stamp,
                      effects ? QStringLiteral("DateCreated") : QStringLiteral("LastUpdated"), bad);
            row.values = {f("Type"), stamp};
        } else if (effects) {
            for (const char *text : {"TranEffect", "Type", "Object", "ObjMovemnt", "ObjMovemnt2"})
                checkText(f(text), QLatin1String(text), bad);
            checkInt(f("TranTime"), QStringLiteral("TranTime"), 1, 360, bad);
            checkInt(f("BackColor"), QStringLiteral("BackColor"), 0, 0xFFFFFFFFLL, bad);
            checkInt(f("LightColor"), QStringLiteral("LightColor"), 0, 0xFFFFFFFFLL, bad);
            checkReal(f("ObjDepth"), QStringLiteral("ObjDepth"), 0.01, 25, bad);
            checkReal(f("ObjHeight"), QStringLiteral("ObjHeight"), 0.01, 25, bad);
            checkReal(f("ObjWidth"), QStringLiteral("ObjWidth"), 0.01, 50, bad);
            checkInt(f("ObjMoveTime"), QStringLiteral("ObjMoveTime"), 1, 60, bad);
            const QVariant light = f("BackLightClr");
            if (!light.isNull() &&
                !QStringList{QStringLiteral("B"), QStringLiteral("L"), QString()}.contains(
                    light.toString()))
                bad(tr("the field \"BackLightClr\" holds \"%1\"").arg(light.toString()));
            for (const char *field : {"TranTime", "TranEffect", "Type", "Object", "BackColor",
                                      "LightColor", "ObjDepth", "ObjHeight", "ObjWidth",
                                      "ObjMovemnt", "ObjMovemnt2", "ObjMoveTime", "BackLightClr"})
                row.values.push_back(f(field));
        } else {
            QVariant tranTime = f("TranTime");
            if (!tranTime.isNull()) {
                bool ok = false;
                const int seconds = tranTime.toString().trimmed().toInt(&ok);
                if (!ok)
                    bad(tr("the field \"TranTime\" holds \"%1\", not a number")
                            .arg(tranTime.toString()));
                checkInt(seconds, QStringLiteral("TranTime"), 1, 360, bad);
                tranTime = seconds;
            }
            checkText(f("TranEffect"), QStringLiteral("TranEffect"), bad);
            checkText(f("Type"), QStringLiteral("Type"), bad);
            row.values = {tranTime, f("TranEffect"), f("Type")};
        }
        rows.push_back(std::move(row));
    }
    table.Close();
    return rows;
}

struct Extracted
{
    QString entryName; // the bare name the entry asked for
    QString tempPath;
};

void setPhoto(Table &t, const ImportRow &row, const PhotoSettings &view, const QDateTime &now)
{
    const auto set = [&](const char *name, const QVariant &v) {
        t.setField(QLatin1String(name), v);
    };
    set("SLSName", row.name);
    set("FilePath", row.storedPath);
    set("TranTime", row.values.at(0));
    set("TranEffect", row.values.at(1));
    set("Type", row.values.at(2));
    if (row.withEffects) {
        const char *rest[] = {"Object",      "BackColor",   "LightColor", "ObjDepth",
                              "ObjHeight",   "ObjWidth",    "ObjMovemnt", "ObjMovemnt2",
                              "ObjMoveTime", "BackLightClr"};
        for (size_t i = 0; i < std::size(rest); ++i)
            set(rest[i], row.values.at(i + 3));
    } else {
        set("Object", view.object);
        set("BackColor", qint64(view.color));
        set("LightColor", qint64(view.color));
        set("ObjDepth", view.depth);
        set("ObjHeight", view.height);
        set("ObjWidth", view.width);
        set("ObjMovemnt", view.movement);
        set("ObjMovemnt2", view.movement2);
        set("ObjMoveTime", view.moveTime);
        set("BackLightClr", QStringLiteral("B"));
    }
    set("LastUpdated", now);
    set("DateCreated", FlopDate(now));
}

void setMusic(Table &t, const ImportRow &row)
{
    t.setField(QStringLiteral("SLSName"), row.name);
    t.setField(QStringLiteral("FilePath"), row.storedPath);
    t.setField(QStringLiteral("Type"), row.values.at(0));
    t.setField(QStringLiteral("LastUpdated"), row.values.at(1));
}

} // namespace

bool isPhotoRow(const QString &path)
{
    static const QStringList photo{
        QStringLiteral(".JPG"), QStringLiteral(".JPEG"), QStringLiteral(".J2K"),
        QStringLiteral(".GIF"), QStringLiteral(".TIF"),  QStringLiteral(".TIFF"),
        QStringLiteral(".BMP"), QStringLiteral(".ICO"),  QStringLiteral(".TGA")};
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && photo.contains(path.mid(dot).toUpper());
}

QString bareName(const QString &text)
{
    const qsizetype cut =
        std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    const QString name = text.mid(cut + 1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        hasControl(name) || name.toUtf8().size() > 255)
        return {};
    return name;
}

std::vector<ImportRow> ImportEffectsTable(const QString &path)
{
    return readTransferTable(path, true);
}

std::vector<ImportRow> ImportBasicTable(const QString &path)
{
    return readTransferTable(path, false);
}

UnpackResult unpackPackage(const QString &packagePath, const QString &rootPath,
                           const PackageLimits &limits,
                           const std::function<void(const ImportProgress &)> &progress)
{
    UnpackResult result;
    const QDir root(rootPath);
    const QDir pictures(root.filePath(QLatin1String(PicturesFolder)));
    const quint64 ratio = quint64(std::max<qint64>(1, limits.maxRatio));
    const quint64 maxTotal = quint64(std::max<qint64>(0, limits.maxTotalBytes));
    try {
        if (!QDir().mkpath(pictures.path()))
            refuse(tr("The folder \"%1\" cannot be created.").arg(pictures.path()));
        ZipReader zip(packagePath);

        // The directory first: nothing is written for a package that is refused by it.
        const qint64 count = zip.count();
        if (count > limits.maxEntries)
            refuse(tr("The package \"%1\" holds %2 entries, more than the %3 allowed.")
                       .arg(packagePath)
                       .arg(count)
                       .arg(limits.maxEntries));
        struct Planned
        {
            qint64 index;
            QString name;
            quint64 size;
            quint64 compressed;
        };
        std::vector<Planned> planned;
        quint64 total = 0;
        quint64 totalCompressed = 0;
        for (qint64 i = 0; i < count; ++i) {
            const ZipEntryInfo e = zip.entry(i);
            const QString name = entryFileName(e);
            if (name.isEmpty())
                continue;
            if (e.encrypted)
                refuse(
                    tr("The entry \"%1\" of the package is refused: it is encrypted.").arg(e.name));
            if (e.method != 0 && e.method != 8)
                refuse(tr("The entry \"%1\" of the package is refused: its compression method %2 "
                          "is not supported.")
                           .arg(e.name)
                           .arg(e.method));
            if (e.size >= kRatioFloor && e.size / ratio > e.compressedSize)
                refuse(tr("The entry \"%1\" of the package is refused: it would grow more than %2 "
                          "times when unpacked.")
                           .arg(e.name)
                           .arg(ratio));
            total += e.size;
            totalCompressed += e.compressedSize;
            if (total > maxTotal)
                refuse(tr("The package \"%1\" would unpack to more than the %2 bytes allowed.")
                           .arg(packagePath)
                           .arg(maxTotal));
            planned.push_back({i, name, e.size, e.compressedSize});
        }
        if (total >= kRatioFloor && total / ratio > totalCompressed)
            refuse(tr("The package \"%1\" is refused: it would grow more than %2 times when "
                      "unpacked.")
                       .arg(packagePath)
                       .arg(ratio));

        // Every entry into a private folder beside Pictures, the real bytes counted.
        QTemporaryDir temp(root.filePath(QStringLiteral(".Pictures-unpacking-XXXXXX")));
        if (!temp.isValid())
            refuse(tr("The package cannot be unpacked: %1.").arg(temp.errorString()));
        const QDir tempDir(temp.path());
        std::vector<Extracted> extracted;
        ImportProgress done{0, qint64(planned.size()), 0, qint64(total)};
        qint64 reported = 0;
        quint64 realTotal = 0;
        for (const Planned &p : planned) {
            QString tempName = p.name;
            for (int n = 2; occupied(tempDir.filePath(tempName)); ++n)
                tempName = numberedName(p.name, n);
            QFile out(tempDir.filePath(tempName));
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                refuse(tr("The file \"%1\" cannot be written: %2.")
                           .arg(out.fileName(), out.errorString()));
            quint64 entryBytes = 0;
            QString stop;
            try {
                zip.read(p.index, p.size, [&](const char *data, qint64 n) {
                    entryBytes += quint64(n);
                    realTotal += quint64(n);
                    if (realTotal > maxTotal)
                        stop = tr("The package \"%1\" unpacks to more than the %2 bytes allowed.")
                                   .arg(packagePath)
                                   .arg(maxTotal);
                    else if (entryBytes >= kRatioFloor && entryBytes / ratio > p.compressed)
                        stop = tr("The entry \"%1\" of the package is refused: it grows more "
                                  "than %2 times when unpacked.")
                                   .arg(p.name)
                                   .arg(ratio);
                    else if (out.write(data, n) != n)
                        stop = tr("The file \"%1\" cannot be written: %2.")
                                   .arg(out.fileName(), out.errorString());
                    if (!stop.isEmpty())
                        return false;
                    done.bytes += n;
                    if (progress && done.bytes - reported >= kProgressStep) {
                        reported = done.bytes;
                        progress(done);
                    }
                    return true;
                });
            } catch (const ZipError &e) {
                refuse(stop.isEmpty() ? e.message() : stop);
            }
            if (!out.flush())
                refuse(tr("The file \"%1\" cannot be written: %2.")
                           .arg(out.fileName(), out.errorString()));
            out.close();
            extracted.push_back({p.name, out.fileName()});
            ++done.files;
            if (progress)
                progress(done);
        }

        // The transfer table, checked before any file reaches Pictures.
        const auto unpacked = [&](const char *name) -> QString {
            for (const Extracted &x : extracted)
                if (x.entryName == QLatin1String(name))
                    return x.tempPath;
            return {};
        };
        const QString effects = unpacked(TransferPackage::EffectsTableName);
        const QString basic = unpacked(TransferPackage::BasicTableName);
        const QString tablePath = !effects.isEmpty() ? effects : basic;
        try {
            if (!effects.isEmpty())
                result.rows = ImportEffectsTable(effects);
            else if (!basic.isEmpty())
                result.rows = ImportBasicTable(basic);
        } catch (const TableError &e) {
            // The private folder means nothing to the user: name the table as the package does.
            QString why = e.message();
            why.replace(tablePath, QFileInfo(tablePath).fileName());
            refuse(tr("The package \"%1\" was not imported: %2").arg(packagePath, why));
        }
        result.hasTable = !tablePath.isEmpty();

        // Where each file goes: never over a different file.
        QSet<QString> taken;
        std::vector<Placement> placements;
        QHash<QString, QString> placedName; // the entry's name -> its name in Pictures
        for (const Extracted &x : extracted) {
            const bool table = x.tempPath == effects || x.tempPath == basic;
            const Placement pl = table ? Placement{x.entryName, false}
                                       : place(pictures, x.entryName, x.tempPath, taken);
            taken.insert(pl.name);
            placements.push_back(pl);
            if (!placedName.contains(x.entryName))
                placedName.insert(x.entryName, pl.name);
        }
        for (ImportRow &row : result.rows) {
            row.storedPath = pictures.filePath(placedName.value(row.storedPath, row.storedPath));
            if (row.name.toUcs4().size() > 50)
                refuse(
                    tr("The slide show name \"%1\" is longer than 50 characters.").arg(row.name));
            if (row.storedPath.toUcs4().size() > 200)
                refuse(tr("The path \"%1\" would be longer than 200 characters; the package was "
                          "not imported.")
                           .arg(row.storedPath));
        }
        if (!result.rows.empty())
            result.showName = result.rows.front().name;

        // Into Pictures; a failure takes back what this package placed.
        QStringList placed;
        try {
            for (size_t i = 0; i < extracted.size(); ++i) {
                const Extracted &x = extracted[i];
                const QString target = pictures.filePath(placements[i].name);
                if (x.tempPath == effects || x.tempPath == basic) {
                    // The package's own work files: the last received ones are replaced.
                    if (::rename(QFile::encodeName(x.tempPath).constData(),
                                 QFile::encodeName(target).constData()) != 0)
                        refuse(tr("The file \"%1\" cannot be written.").arg(target));
                    continue;
                }
                if (placements[i].reuse) {
                    result.placedFiles << target;
                    continue;
                }
                if (!linkNoReplace(x.tempPath, target))
                    refuse(tr("The file \"%1\" cannot be written.").arg(target));
                placed << target;
                result.placedFiles << target;
            }
        } catch (const Refused &) {
            for (const QString &file : std::as_const(placed))
                QFile::remove(file);
            throw;
        }
    } catch (const Refused &r) {
        result.error = r.why;
    } catch (const ZipError &e) {
        result.error = e.message();
    } catch (const TableError &e) {
        result.error = e.message();
    }
    if (!result.error.isEmpty()) {
        result.rows.clear();
        result.placedFiles.clear();
        result.hasTable = false;
        result.showName.clear();
    }
    return result;
}

ImportResult mergeRows(const UnpackResult &unpacked, Table &photos, Table &music,
                       const PhotoSettings &viewSettings, const QDateTime &now)
{
    ImportResult result;
    result.error = unpacked.error;
    result.showName = unpacked.showName;
    if (!result.error.isEmpty() || !unpacked.hasTable)
        return result;
    struct Kept
    {
        Table &table;
        QString filter;
        bool filtered;
    };
    Kept kept[] = {{photos, photos.Filter(), photos.Filtered()},
                   {music, music.Filter(), music.Filtered()}};
    try {
        for (Kept &k : kept) {
            k.table.setFilter(QString());
            k.table.setIndexFieldNames(QStringLiteral("SLSName"));
        }
        for (const ImportRow &row : unpacked.rows) {
            Table &t = row.photo ? photos : music;
            const bool found = t.Locate({QStringLiteral("SLSName"), QStringLiteral("FilePath")},
                                        {row.name, row.storedPath});
            if (found)
                t.Edit();
            else
                t.Append();
            try {
                if (row.photo)
                    setPhoto(t, row, viewSettings, now);
                else
                    setMusic(t, row);
                t.Post();
            } catch (...) {
                t.Cancel();
                throw;
            }
            (row.photo ? result.photos : result.music) += 1;
            if (!found)
                (row.photo ? result.photosAdded : result.musicAdded) += 1;
        }
        photos.SaveToFile();
        music.SaveToFile();
        result.imported = true;
    } catch (const TableError &e) {
        result.error = e.message();
    }
    for (Kept &k : kept) {
        k.table.setFilter(k.filter);
        k.table.setFiltered(k.filtered);
        k.table.setIndexFieldNames(QStringLiteral("SLSName"));
    }
    return result;
}

ImportResult ImportSlideShowPackage(const QString &packagePath, const QString &rootPath,
                                    Table &photos, Table &music, const PhotoSettings &viewSettings,
                                    const QDateTime &now, const PackageLimits &limits)
{
    return mergeRows(unpackPackage(packagePath, rootPath, limits), photos, music, viewSettings,
                     now);
}

} // namespace PackageImport

PackageLimits PackageLimits::fromSettings(const AppSettings &settings)
{
    PackageLimits limits;
    const auto read = [&](const char *key, qint64 &value) {
        bool ok = false;
        const qint64 n = settings.text(QLatin1String(key)).toLongLong(&ok);
        if (ok && n > 0)
            value = n;
    };
    read("Package/MaxEntries", limits.maxEntries);
    read("Package/MaxTotalBytes", limits.maxTotalBytes);
    read("Package/MaxRatio", limits.maxRatio);
    return limits;
}
