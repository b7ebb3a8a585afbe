// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/PackageImport.h"

#include "platform/services/AppSettings.h"
#include "platform/services/FileNames.h"
#include "platform/table/Schemas.h"
#include "platform/table/TextRoutines.h"
#include "platform/zip/Zip.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace PackageImport {

namespace {

// Below this size an entry may shrink as much as it likes: small tables and blank pictures do.
constexpr quint64 kRatioFloor = 1 << 20;
// Progress is reported from inside an entry's read only after another 8 MiB have come through,
// besides once after every unpacked or skipped entry.
constexpr qint64 kProgressStep = 8 << 20;

QString tr(const char *text)
{
    return QCoreApplication::translate("PackageImport", text);
}

// Every refusal in this file is thrown as this type; unpackPackage catches it and turns why into
// result.error, so the first failed check ends the whole import.
struct Refused
{
    QString why;
};

[[noreturn]] void refuse(const QString &why)
{
    throw Refused{why};
}

// Puts the entry's name into the message and translates the reason on its own.
[[noreturn]] void refuseEntry(const QString &name, const char *why)
{
    refuse(tr("The entry \"%1\" of the package is refused: %2.").arg(name, tr(why)));
}

// Control characters here are the code units below 0x20 and DEL (0x7f); any other character,
// accented or not, passes.
bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A text from outside shown in a message: control characters as \xNN.
QString printable(const QString &text)
{
    // Example: the text "a<TAB>b" comes out as "a\x09b", so a hidden character in a received name
    // is visible in the message.
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() == 0x7f
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

// The bare name an archive entry unpacks to; empty for a folder entry. Refuses a name that
// tries to leave the unpack folder or is no plain file.
QString entryFileName(const ZipEntryInfo &e)
{
    const QString &n = e.name;
    // The checks run in this order and the first one that fails throws, so a nameless entry is
    // reported as such before any other reason.
    if (n.isEmpty())
        refuse(tr("An entry of the package has no name."));
    if (hasControl(n))
        refuseEntry(n, "its name holds control characters");
    if (n.startsWith(QLatin1Char('/')))
        refuseEntry(n, "its name is an absolute path");
    if (n.contains(QLatin1Char('\\')))
        refuseEntry(n, "its name holds a backslash");
    // Refuses names such as "C:x" or "c:/x", which some systems would read as a drive rather than
    // a folder of the unpack folder.
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter())
        refuseEntry(n, "its name starts with a drive letter");
    const QStringList parts = n.split(QLatin1Char('/'));
    // Each part between slashes is checked, so "a/../b" is refused as well as "../b".
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            refuseEntry(n, "its name leads out of the unpack folder");
    // refuseEntry never returns, so the symbolic link and special cases do not run into the cases
    // below them.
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
    // Folders in the name are dropped: "pics/a.jpg" unpacks to "a.jpg", so entries from different
    // folders can share a bare name.
    const QString bare = parts.last();
    if (bare.isEmpty() || bare == QLatin1String("."))
        refuseEntry(n, "it names no file");
    // A name over 255 UTF-8 bytes is refused here rather than failing later when the file is
    // created.
    if (bare.toUtf8().size() > 255)
        refuseEntry(n, "its name is too long");
    return bare;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Files of different sizes, or one that cannot be opened, count as different without a byte
    // being read.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    // Compares in chunks of 1 MiB and stops at the first chunk that differs; an empty read before
    // the end also counts as different.
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        if (x.isEmpty() || x != fb.read(chunk))
            return false;
    }
    return true;
}

// Where an unpacked file goes in Pictures: the first of name, name-2, name-3, ... that is free
// or already holds the same bytes (then it is reused and nothing is written).
struct Placement
{
    QString name;
    bool reuse = false;
};

// taken holds the names already given to other entries of this package, so two entries never get
// the same name even though neither file exists in Pictures yet.
Placement place(const QDir &pictures, const QString &name, const QString &unpacked,
                const QSet<QString> &taken)
{
    // The search has no upper bound: it ends at the first free name or the first regular file, not
    // a symbolic link, holding the same bytes.
    for (int n = 1;; ++n) {
        const QString candidate = FileNames::numbered(name, n);
        if (taken.contains(candidate))
            continue;
        const QString target = pictures.filePath(candidate);
        if (!FileNames::isTaken(target))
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
    // link() fails when the target exists, so the file is never written over; the temporary file
    // and the new name then share one inode.
    if (::link(f.constData(), t.constData()) == 0)
        return true;
    // These errors mean no hard link can be made here, such as across file systems; only then is
    // the file copied, and any other error is a failure.
    if (errno == EXDEV || errno == EPERM || errno == ENOTSUP)
        return QFile::copy(from, to); // QFile::copy does not replace either
    return false;
}

// A null value passes; only a text with control characters is reported through bad, which throws.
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
    // Both bounds are inclusive: TranTime 360 passes, 361 is refused.
    if (n < low || n > high)
        bad(tr("the field \"%1\" holds %2, outside %3 to %4").arg(field).arg(n).arg(low).arg(high));
}

void checkReal(const QVariant &value, const QString &field, double low, double high,
               const std::function<void(QString)> &bad)
{
    if (value.isNull())
        return;
    const double x = value.toDouble();
    // isfinite is needed because a NaN compares false with both bounds and would otherwise pass.
    if (!std::isfinite(x) || x < low || x > high)
        bad(tr("the field \"%1\" holds %2, outside %3 to %4").arg(field).arg(x).arg(low).arg(high));
}

std::vector<ImportRow> readTransferTable(const QString &path, bool effects)
{
    // The flag chooses the schema of the effects or the basic table; the table is opened read-only
    // as data from outside.
    Table table(effects ? transferEffectsFields() : transferBasicFields());
    table.setUntrustedReadOnly(true);
    TransferPackage::OpenTransferTable(table, path);
    std::vector<ImportRow> rows;
    // Rows are counted from 1, as a person counts them in the message.
    int number = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++number;
        // bad throws a TableError naming the table file and the row; unpackPackage turns it into a
        // refusal that names the table as the package does.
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
        // Control characters are checked in the untrimmed name; the name kept is trimmed, so "
        // Trip " and "Trip" name one show.
        row.name = name.trimmed();
        // Only a bare name: a Path with folders is refused, never cut down to its last part,
        // which would turn rows of different files into one.
        const QString rowPath = f("Path").toString();
        const QString bare = rowPath.trimmed();
        // Example: " .. " trims to ".." and is refused, and the untrimmed text is shown with its
        // control characters made visible.
        if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
            bad(tr("the field \"Path\" names no file (\"%1\")").arg(printable(rowPath)));
        // isBareRowPath also refuses the names of the two transfer tables, so no row can point at
        // a table file of the package.
        if (!isBareRowPath(rowPath))
            bad(tr("the field \"Path\" holds \"%1\", which is not a bare file name")
                    .arg(printable(rowPath)));
        row.storedPath = bare;
        // Photo or music is decided by the extension alone, through isPhotoRow.
        row.photo = isPhotoRow(bare);
        // A music row keeps Type and one stamp: DateCreated from the effects table, LastUpdated
        // from the basic one; setMusic writes them back in that order.
        if (!row.photo) {
            checkText(f("Type"), QStringLiteral("Type"), bad);
            const QVariant stamp = effects ? f("DateCreated") : f("LastUpdated");
            checkText(stamp,
                      effects ? QStringLiteral("DateCreated") : QStringLiteral("LastUpdated"), bad);
            row.values = {f("Type"), stamp};
        } else if (effects) {
            for (const char *text : {"TranEffect", "Type", "Object", "ObjMovemnt", "ObjMovemnt2"})
                checkText(f(text), QLatin1String(text), bad);
            // Besides the text checks, each number of an effects row is held to its range; a null
            // field passes every check.
            checkInt(f("TranTime"), QStringLiteral("TranTime"), 1, 360, bad);
            checkInt(f("BackColor"), QStringLiteral("BackColor"), 0, 0xFFFFFFFFLL, bad);
            checkInt(f("LightColor"), QStringLiteral("LightColor"), 0, 0xFFFFFFFFLL, bad);
            checkReal(f("ObjDepth"), QStringLiteral("ObjDepth"), 0.01, 25, bad);
            checkReal(f("ObjHeight"), QStringLiteral("ObjHeight"), 0.01, 25, bad);
            checkReal(f("ObjWidth"), QStringLiteral("ObjWidth"), 0.01, 50, bad);
            checkInt(f("ObjMoveTime"), QStringLiteral("ObjMoveTime"), 1, 60, bad);
            // Only "B", "L" or an empty text is accepted; a null value passes unchecked.
            const QVariant light = f("BackLightClr");
            if (!light.isNull() &&
                !QStringList{QStringLiteral("B"), QStringLiteral("L"), QString()}.contains(
                    light.toString()))
                bad(tr("the field \"BackLightClr\" holds \"%1\"").arg(light.toString()));
            // The order here is the one setPhoto reads: TranTime, TranEffect and Type at 0 to 2,
            // then the rest from index 3.
            for (const char *field : {"TranTime", "TranEffect", "Type", "Object", "BackColor",
                                      "LightColor", "ObjDepth", "ObjHeight", "ObjWidth",
                                      "ObjMovemnt", "ObjMovemnt2", "ObjMoveTime", "BackLightClr"})
                row.values.push_back(f(field));
        } else {
            // In the basic table TranTime is read as text and converted: " 12 " gives 12, while
            // "12s" is refused as no number.
            QVariant tranTime = f("TranTime");
            if (!tranTime.isNull()) {
                bool ok = false;
                const int seconds = tranTime.toString().trimmed().toInt(&ok);
                if (!ok)
                    bad(tr("the field \"TranTime\" holds \"%1\", not a number")
                            .arg(tranTime.toString()));
                // After conversion the same range as in the effects table applies, and the row
                // keeps the number rather than the text.
                checkInt(seconds, QStringLiteral("TranTime"), 1, 360, bad);
                tranTime = seconds;
            }
            checkText(f("TranEffect"), QStringLiteral("TranEffect"), bad);
            checkText(f("Type"), QStringLiteral("Type"), bad);
            row.values = {tranTime, f("TranEffect"), f("Type")};
        }
        rows.push_back(std::move(row));
    }
    // The table is closed before returning; a row that throws leaves this for the exception path.
    table.Close();
    return rows;
}

// One entry of the archive that unpacks to a file.
struct Planned
{
    // The entry's position in the archive, used for reading it.
    qint64 index = 0;
    QString name; // the bare name it unpacks to
    quint64 size = 0;
    quint64 compressed = 0;
    // Empty when the archive's directory gives none; such an entry is never matched with a held
    // file.
    std::optional<quint32> crc; // from the archive's directory
    // Stays empty until Unpacker::unpack succeeds; the placement steps read an empty path as not
    // unpacked.
    QString tempPath;           // where it was unpacked; empty when it was not
};

// The archive's directory, checked before anything is written: entry count, names and kinds,
// methods, sizes and compression ratios.
std::vector<Planned> planEntries(const ZipReader &zip, const QString &packagePath,
                                 const PackageLimits &limits)
{
    // The ratio is at least 1, so it can be divided by, and a negative byte limit becomes 0, which
    // refuses any non-empty package.
    const quint64 ratio = quint64(std::max<qint64>(1, limits.maxRatio));
    const quint64 maxTotal = quint64(std::max<qint64>(0, limits.maxTotalBytes));
    const qint64 count = zip.count();
    // The entry count is checked before any entry is read.
    if (count > limits.maxEntries)
        refuse(tr("The package \"%1\" holds %2 entries, more than the %3 allowed.")
                   .arg(packagePath)
                   .arg(count)
                   .arg(limits.maxEntries));
    std::vector<Planned> planned;
    quint64 total = 0;
    quint64 totalCompressed = 0;
    for (qint64 i = 0; i < count; ++i) {
        const ZipEntryInfo e = zip.entry(i);
        // Folder entries come back empty and are skipped: they count towards neither the sizes nor
        // the plan.
        const QString name = entryFileName(e);
        if (name.isEmpty())
            continue;
        if (e.encrypted)
            refuse(tr("The entry \"%1\" of the package is refused: it is encrypted.").arg(e.name));
        // Only stored (0) and deflate (8) entries are accepted.
        if (e.method != 0 && e.method != 8)
            refuse(tr("The entry \"%1\" of the package is refused: its compression method %2 "
                      "is not supported.")
                       .arg(e.name)
                       .arg(e.method));
        // Entries under 1 MiB are never refused for their ratio. Example with ratio 100: 200 MiB
        // from 1 MiB gives 200 MiB / 100 = 2 MiB > 1 MiB and is refused. Dividing rather than
        // multiplying cannot overflow.
        if (e.size >= kRatioFloor && e.size / ratio > e.compressedSize)
            refuse(tr("The entry \"%1\" of the package is refused: it would grow more than %2 "
                      "times when unpacked.")
                       .arg(e.name)
                       .arg(ratio));
        // These totals use the sizes the directory declares; Unpacker counts the bytes actually
        // read against the same bound.
        total += e.size;
        totalCompressed += e.compressedSize;
        if (total > maxTotal)
            refuse(tr("The package \"%1\" would unpack to more than the %2 bytes allowed.")
                       .arg(packagePath)
                       .arg(maxTotal));
        Planned p;
        p.index = i;
        p.name = name;
        p.size = e.size;
        p.compressed = e.compressedSize;
        // Tells a file the show holds already without unpacking the entry.
        p.crc = e.crc;
        planned.push_back(std::move(p));
    }
    // The ratio is checked over the whole package too, which catches many entries each under 1 MiB
    // that grow a lot together.
    if (total >= kRatioFloor && total / ratio > totalCompressed)
        refuse(tr("The package \"%1\" is refused: it would grow more than %2 times when "
                  "unpacked.")
                   .arg(packagePath)
                   .arg(ratio));
    return planned;
}

// The files a show's entries point at, found by size and CRC-32. Sizes come from one look at
// each file; a checksum is worked out only for a file whose size some entry of the package has.
class HeldIndex
{
public:
    // Each path is looked at once even if the show lists it among both photos and music; paths
    // that are no regular file now are left out.
    explicit HeldIndex(const HeldFiles &held)
    {
        QSet<QString> seen;
        for (const QStringList *list : {&held.photos, &held.music})
            for (const QString &path : *list) {
                if (seen.contains(path))
                    continue;
                seen.insert(path);
                const QFileInfo info(path);
                if (info.isFile())
                    m_bySize[quint64(info.size())].append(path);
            }
    }

    // The held files with these bytes, in the order the show lists them.
    QStringList same(quint64 size, quint32 crc)
    {
        QStringList found;
        // Checksums are worked out on first use and kept per path, so a file compared with many
        // entries is read once; an empty checksum never matches.
        const QStringList candidates = m_bySize.value(size);
        for (const QString &path : candidates) {
            auto known = m_checksums.constFind(path);
            if (known == m_checksums.cend())
                known = m_checksums.insert(path, fileCrc32(path, qint64(size)));
            if (*known && **known == crc)
                found << path;
        }
        return found;
    }

private:
    QHash<quint64, QStringList> m_bySize;
    QHash<QString, std::optional<quint32>> m_checksums;
};

// Refuses a package whose unpacking would leave less than keepFree on the disk of folder.
void requireSpace(const QString &packagePath, const QString &folder, quint64 bytes, qint64 keepFree)
{
    // statvfs on the folder itself: QStorageInfo looks the folder's mount up in the mount table,
    // which a chroot or a container may not show, and then knows nothing.
    struct statvfs disk;
    // When the folder cannot be queried, the check is skipped and the import goes on.
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return;
    // Blocks free to ordinary users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000 bytes.
    const qint64 available = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    // A product that came out negative skips the check too. Example: 100 bytes to unpack with 50
    // to keep free passes when 150 or more bytes are free.
    if (available < 0 || bytes + quint64(std::max<qint64>(0, keepFree)) <= quint64(available))
        return;
    refuse(tr("The package \"%1\" was not imported: it unpacks to %2 bytes and %3 bytes must "
              "stay free, but only %4 bytes are free in \"%5\".")
               .arg(packagePath)
               .arg(bytes)
               .arg(std::max<qint64>(0, keepFree))
               .arg(available)
               .arg(folder));
}

// Unpacks entries into the private folder, counting the real bytes against the bounds and
// reporting progress over the whole package.
class Unpacker
{
public:
    // Ratio and total bound are clamped as in planEntries, and the totals cover every planned
    // entry, tables and skipped ones included, so progress runs over the whole package.
    Unpacker(const ZipReader &zip, const QString &packagePath, const QDir &folder,
             const PackageLimits &limits, const std::vector<Planned> &planned,
             const std::function<void(const ImportProgress &)> &progress,
             const std::atomic<bool> *stop)
        : m_zip(zip), m_packagePath(packagePath), m_folder(folder),
          m_ratio(quint64(std::max<qint64>(1, limits.maxRatio))),
          m_maxTotal(quint64(std::max<qint64>(0, limits.maxTotalBytes))), m_progress(progress),
          m_stop(stop)
    {
        m_done.totalFiles = qint64(planned.size());
        for (const Planned &p : planned)
            m_done.totalBytes += qint64(p.size);
    }

    void unpack(Planned &p)
    {
        QString tempName = p.name;
        // An earlier entry with the same bare name may already be in the work folder; the numbered
        // forms from 2 on are tried until one is free.
        for (int n = 2; FileNames::isTaken(m_folder.filePath(tempName)); ++n)
            tempName = FileNames::numbered(p.name, n);
        QFile out(m_folder.filePath(tempName));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            refuse(tr("The file \"%1\" cannot be written: %2.")
                       .arg(out.fileName(), out.errorString()));
        quint64 entryBytes = 0;
        QString stop;
        try {
            // The callback returns false to stop the read; when the read ends in a ZipError, the
            // reason set in the callback, if any, is the one reported.
            m_zip.read(p.index, p.size, [&](const char *data, qint64 n) {
                entryBytes += quint64(n);
                // m_realTotal adds the bytes really read over all entries, so the total bound
                // holds even when the directory understates sizes.
                m_realTotal += quint64(n);
                if (stopped())
                    stop = stoppedText();
                else if (m_realTotal > m_maxTotal)
                    stop = tr("The package \"%1\" unpacks to more than the %2 bytes allowed.")
                               .arg(m_packagePath)
                               .arg(m_maxTotal);
                else if (entryBytes >= kRatioFloor && entryBytes / m_ratio > p.compressed)
                    stop = tr("The entry \"%1\" of the package is refused: it grows more "
                              "than %2 times when unpacked.")
                               .arg(p.name)
                               .arg(m_ratio);
                else if (out.write(data, n) != n)
                    stop = tr("The file \"%1\" cannot be written: %2.")
                               .arg(out.fileName(), out.errorString());
                if (!stop.isEmpty())
                    return false;
                m_done.bytes += n;
                // Reports once the bytes since the last report reach kProgressStep; m_reported
                // remembers where that was.
                if (m_progress && m_done.bytes - m_reported >= kProgressStep) {
                    m_reported = m_done.bytes;
                    m_progress(m_done);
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
        // Set only after the file is complete and flushed; a refusal above leaves tempPath empty.
        p.tempPath = out.fileName();
        ++m_done.files;
        if (m_progress)
            m_progress(m_done);
    }

    // An entry that needs no unpacking counts as handled.
    void skip(const Planned &p)
    {
        // A skipped entry counts with its full declared size, so the progress still reaches the
        // package total.
        ++m_done.files;
        m_done.bytes += qint64(p.size);
        if (m_progress)
            m_progress(m_done);
    }

    // Without a stop flag the import is never stopped.
    bool stopped() const { return m_stop && m_stop->load(); }
    static QString stoppedText() { return tr("The import was stopped before its end."); }

private:
    const ZipReader &m_zip;
    QString m_packagePath;
    QDir m_folder;
    quint64 m_ratio;
    quint64 m_maxTotal;
    std::function<void(const ImportProgress &)> m_progress;
    ImportProgress m_done;
    qint64 m_reported = 0;
    quint64 m_realTotal = 0;
    const std::atomic<bool> *m_stop;
};

// Writes the note of the files an import is about to place in Pictures, before the first one
// goes there: whatever ends the import, the next start knows what to take back.
void writePlacedNote(const QDir &folder, const QStringList &names)
{
    // The note holds one name per line and is created only if absent; failing to write it refuses
    // the import before anything reaches Pictures.
    QFile note(folder.filePath(QLatin1String(PlacedNoteName)));
    if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        note.write(names.join(QLatin1Char('\n')).toUtf8()) < 0 || !note.flush())
        refuse(
            tr("The file \"%1\" cannot be written: %2.").arg(note.fileName(), note.errorString()));
}

QStringList readPlacedNote(const QDir &folder)
{
    QFile note(folder.filePath(QLatin1String(PlacedNoteName)));
    if (!note.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB of the note is read and empty lines are dropped; without a note the list is
    // empty.
    return QString::fromUtf8(note.read(1 << 20)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What an import undoes when its merge fails: the entries it added go, the ones it changed get
// their old values back.
class MergeUndo
{
public:
    // Keeps a reference to the table; changing and appended must be called with the table standing
    // on the entry concerned.
    explicit MergeUndo(Table &table) : m_table(table) {}

    // The table stands on an entry about to change.
    void changing()
    {
        // Keeps all field values of the entry before the edit; undo finds the entry again by the
        // first of them, as its ID.
        QVariantList values;
        for (int i = 0; i < m_table.fieldDefs().size(); ++i)
            values << m_table.field(i);
        m_changed.append(values);
    }
    // The table stands on an entry just appended.
    void appended() { m_appended.append(m_table.field(QStringLiteral("ID"))); }

    // Runs with the merge's filter on: every entry it touched is in view.
    void undo()
    {
        // A failed fill may leave an edit or insert pending; it is cancelled before entries are
        // located.
        if (m_table.state() != Table::State::Browse && m_table.Active())
            m_table.Cancel();
        const QStringList id{QStringLiteral("ID")};
        // Added entries are deleted first, then changed entries get their old values back; an
        // entry that cannot be found is passed over.
        for (const QVariant &added : std::as_const(m_appended))
            if (m_table.Locate(id, {added}))
                m_table.Delete();
        for (const QVariantList &values : std::as_const(m_changed)) {
            if (!m_table.Locate(id, {values.at(0)}))
                continue;
            m_table.Edit();
            for (int i = 0; i < values.size(); ++i)
                if (m_table.fieldDefs().at(i).type != FieldType::AutoInc)
                    m_table.setField(i, values.at(i));
            m_table.Post();
        }
    }

private:
    Table &m_table;
    QList<QVariantList> m_changed;
    QVariantList m_appended;
};

// All rows name one show, the announced one when there is one.
void checkShow(const std::vector<ImportRow> &rows, const QString &announcedShow,
               const QString &packagePath)
{
    // A package without rows names no show and passes.
    if (rows.empty())
        return;
    const QString announced = announcedShow.trimmed();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString &name = rows[i].name;
        // Row names are trimmed when read, so comparing with the trimmed announcement lets " Trip
        // " match "Trip".
        if (!announced.isEmpty() && name != announced)
            refuse(tr("The package \"%1\" was not imported: it was announced as the slide show "
                      "\"%2\", but its row %3 names the slide show \"%4\".")
                       .arg(packagePath, announcedShow)
                       .arg(i + 1)
                       .arg(name));
        // Every row is compared with row 1; the first row that names another show is reported with
        // its number.
        if (name != rows.front().name)
            refuse(tr("The package \"%1\" was not imported: its row 1 names the slide show "
                      "\"%2\" and its row %3 the slide show \"%4\"; a package carries one.")
                       .arg(packagePath, rows.front().name)
                       .arg(i + 1)
                       .arg(name));
    }
}

void setPhoto(Table &t, const ImportRow &row, const PhotoSettings &view, const QDateTime &now)
{
    // Writes one field by name on the entry the table stands on, which must be in edit or insert
    // state.
    const auto set = [&](const char *name, const QVariant &v) {
        t.setField(QLatin1String(name), v);
    };
    set("SLSName", row.name);
    set("FilePath", row.storedPath);
    set("TranTime", row.values.at(0));
    set("TranEffect", row.values.at(1));
    set("Type", row.values.at(2));
    // An effects row brings its own view values; a basic row takes them from the current view
    // settings, with BackLightClr "B".
    if (row.withEffects) {
        const char *rest[] = {"Object",      "BackColor",   "LightColor", "ObjDepth",
                              "ObjHeight",   "ObjWidth",    "ObjMovemnt", "ObjMovemnt2",
                              "ObjMoveTime", "BackLightClr"};
        // The row's values from index 3 follow the order of rest, which is the order
        // readTransferTable stored them in.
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

// A music row gets the show, the path, and Type and the stamp at 0 and 1 of its values.
void setMusic(Table &t, const ImportRow &row)
{
    t.setField(QStringLiteral("SLSName"), row.name);
    t.setField(QStringLiteral("FilePath"), row.storedPath);
    t.setField(QStringLiteral("Type"), row.values.at(0));
    t.setField(QStringLiteral("LastUpdated"), row.values.at(1));
}

// The entries of one show in one table, in the order the table shows them, by FilePath; each
// entry is claimed by one row at most, so a photo the show holds twice stays twice.
class ShowIndex
{
public:
    // The table shows the show's entries alone.
    explicit ShowIndex(Table &table) : m_table(table)
    {
        // Every entry's position is kept under its FilePath, so a path the show lists twice maps
        // to two positions.
        int position = 0;
        for (table.First(); !table.Eof(); table.Next(), ++position)
            m_byPath[table.field(QStringLiteral("FilePath")).toString()].append(position);
        m_rows.assign(size_t(position), nullptr);
    }

    // Gives the row an unclaimed entry holding its bytes, or at its stored path; the row then
    // updates that entry and keeps its FilePath.
    bool claim(const ImportRow &row)
    {
        // Files found by their bytes come first, in the show's order; the stored path is tried
        // only when none of them is free.
        for (const QString &path : row.heldFiles)
            if (claimAt(path, row))
                return true;
        return claimAt(row.storedPath, row);
    }

    // Calls edit for each claimed entry with the table standing on it in edit state. The show's
    // entries keep their order: SLSName, the sort key, does not change.
    void update(const std::function<void(const ImportRow &)> &edit)
    {
        size_t position = 0;
        // Walks the table in the same order as the constructor, so position n is again the entry
        // claimed at position n.
        for (m_table.First(); !m_table.Eof() && position < m_rows.size();
             m_table.Next(), ++position) {
            if (!m_rows[position])
                continue;
            ImportRow row = *m_rows[position];
            // The entry keeps its own FilePath: the row's path is replaced by it before edit runs.
            row.storedPath = m_table.field(QStringLiteral("FilePath")).toString();
            // The edit callback must post or cancel the entry; fill does one or the other.
            m_table.Edit();
            edit(row);
        }
    }

private:
    bool claimAt(const QString &path, const ImportRow &row)
    {
        const auto it = m_byPath.constFind(path);
        if (it == m_byPath.cend())
            return false;
        // The first unclaimed entry at that path is taken; when all of them are claimed, the row
        // finds no entry and is added as new.
        for (const int position : *it)
            if (!m_rows[size_t(position)]) {
                m_rows[size_t(position)] = &row;
                return true;
            }
        return false;
    }

    Table &m_table;
    QHash<QString, QList<int>> m_byPath;
    std::vector<const ImportRow *> m_rows; // by position: the row that claimed the entry
};

} // namespace

// The extension after the last dot is compared in upper case; a path without a dot, or with any
// other extension, counts as music.
bool isPhotoRow(const QString &path)
{
    static const QStringList photo{
        QStringLiteral(".JPG"), QStringLiteral(".JPEG"), QStringLiteral(".J2K"),
        QStringLiteral(".GIF"), QStringLiteral(".TIF"), QStringLiteral(".TIFF"),
        QStringLiteral(".BMP"), QStringLiteral(".ICO"), QStringLiteral(".TGA"),
        // phone photos
        QStringLiteral(".HEIC"), QStringLiteral(".HEIF"), QStringLiteral(".AVIF")};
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

bool isBareRowPath(const QString &path)
{
    const QString name = path.trimmed();
    // The table names are compared without regard to case, so "BASIC" spelling of a table name is
    // refused too.
    return !name.isEmpty() && bareName(name) == name &&
           name.compare(QLatin1String(TransferPackage::BasicTableName), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String(TransferPackage::EffectsTableName), Qt::CaseInsensitive) != 0;
}

std::vector<ImportRow> ImportEffectsTable(const QString &path)
{
    return readTransferTable(path, true);
}

std::vector<ImportRow> ImportBasicTable(const QString &path)
{
    return readTransferTable(path, false);
}

// With an empty show no filter is set and the entries of all shows are collected, keyed by their
// SLSName; each table gets its own filter back afterwards.
HeldByShow heldFiles(Table &photos, Table &music, const QString &show)
{
    HeldByShow held;
    for (Table *t : {&photos, &music}) {
        const QString oldFilter = t->Filter();
        const bool oldFiltered = t->Filtered();
        t->setFilter(show.isEmpty() ? QString() : SlideShowFiles::nameFilter(show));
        t->setFiltered(!show.isEmpty());
        for (t->First(); !t->Eof(); t->Next()) {
            HeldFiles &files = held[t->field(QStringLiteral("SLSName")).toString()];
            (t == &photos ? files.photos : files.music)
                << t->field(QStringLiteral("FilePath")).toString();
        }
        t->setFilter(oldFilter);
        t->setFiltered(oldFiltered);
    }
    return held;
}

// Checks the directory, unpacks and reads the transfer table, matches rows with files the show
// already holds, unpacks the other entries, then places new files in Pictures after writing the
// note. On refusal the temporary folder goes with its object and the result carries the error
// alone.
UnpackResult unpackPackage(const QString &packagePath, const QString &rootPath,
                           const PackageLimits &limits, const HeldByShow &held,
                           const QString &announcedShow,
                           const std::function<void(const ImportProgress &)> &progress,
                           const std::atomic<bool> *stop)
{
    UnpackResult result;
    const QDir root(rootPath);
    const QDir pictures(root.filePath(QLatin1String(PicturesFolder)));
    try {
        // Pictures is made before the package is opened; an existing folder passes.
        if (!QDir().mkpath(pictures.path()))
            refuse(tr("The folder \"%1\" cannot be created.").arg(pictures.path()));
        ZipReader zip(packagePath);
        std::vector<Planned> planned = planEntries(zip, packagePath, limits);
        // Only the first entry of each bare name is found by name; later ones are still unpacked
        // and placed under numbered names.
        QHash<QString, size_t> byName; // a bare name -> the first entry unpacking to it
        for (size_t i = 0; i < planned.size(); ++i)
            if (!byName.contains(planned[i].name))
                byName.insert(planned[i].name, i);
        const auto entryNamed = [&](const char *name) -> Planned * {
            const auto it = byName.constFind(QLatin1String(name));
            return it == byName.cend() ? nullptr : &planned[*it];
        };
        Planned *effects = entryNamed(TransferPackage::EffectsTableName);
        Planned *basic = entryNamed(TransferPackage::BasicTableName);
        // When both transfer tables are present, the effects table is the one read.
        Planned *table = effects ? effects : basic;

        // The work folder lies under rootPath with the work folder prefix, which is how
        // recoverUnfinished finds it after an import that did not end.
        QTemporaryDir temp(
            root.filePath(QLatin1String(WorkFolderPrefix) + QStringLiteral("XXXXXX")));
        if (!temp.isValid())
            refuse(tr("The package cannot be unpacked: %1.").arg(temp.errorString()));
        Unpacker unpacker(zip, packagePath, QDir(temp.path()), limits, planned, progress, stop);

        // The transfer tables first, and the rows checked before any photo is unpacked.
        quint64 tableBytes = 0;
        for (const Planned *p : {effects, basic})
            tableBytes += p ? p->size : 0;
        // Space is checked first for the tables alone, the only entries unpacked before the rows
        // are read.
        requireSpace(packagePath, root.path(), tableBytes, limits.keepFreeBytes);
        for (Planned *p : {effects, basic})
            if (p)
                unpacker.unpack(*p);
        try {
            if (effects)
                result.rows = ImportEffectsTable(effects->tempPath);
            else if (basic)
                result.rows = ImportBasicTable(basic->tempPath);
        } catch (const TableError &e) {
            // The private folder means nothing to the user: name the table as the package does.
            QString why = e.message();
            // table is set here, since rows are read only when one of the tables exists; the
            // message names it by its package name instead of its temporary path.
            why.replace(table->tempPath, table->name);
            refuse(tr("The package \"%1\" was not imported: %2").arg(packagePath, why));
        }
        result.hasTable = table != nullptr;
        checkShow(result.rows, announcedShow, packagePath);
        if (!result.rows.empty())
            result.showName = result.rows.front().name;

        // Files the show holds already stay where they are; a row of such a file points there.
        // An entry is unpacked when some row of it, or none at all, needs it in Pictures.
        const HeldFiles show = held.value(result.showName);
        // Separate sets let a photo row reuse only a held photo and a music row only held music.
        const QSet<QString> heldPhotos(show.photos.cbegin(), show.photos.cend());
        const QSet<QString> heldMusic(show.music.cbegin(), show.music.cend());
        HeldIndex index(show);
        std::vector<bool> needed(planned.size(), true);
        std::vector<bool> named(planned.size(), false);
        for (ImportRow &row : result.rows) {
            const auto it = byName.constFind(row.storedPath);
            if (it == byName.cend())
                continue;
            const Planned &p = planned[*it];
            if (&p == effects || &p == basic)
                continue;
            const QSet<QString> &kind = row.photo ? heldPhotos : heldMusic;
            if (p.crc)
                for (const QString &path : index.same(p.size, *p.crc))
                    if (kind.contains(path))
                        row.heldFiles << path;
            // Example: rows A, with a held file, and B, without, both name entry E: after A needed
            // is false, after B it is (true and false) or true, so E is unpacked. An entry no row
            // names keeps its initial true.
            needed[*it] = (named[*it] && needed[*it]) || row.heldFiles.isEmpty();
            named[*it] = true;
        }
        // Only entries still to be unpacked count; the tables are already on disk.
        quint64 toUnpack = 0;
        for (size_t i = 0; i < planned.size(); ++i)
            if (needed[i] && planned[i].tempPath.isEmpty())
                toUnpack += planned[i].size;
        requireSpace(packagePath, root.path(), toUnpack, limits.keepFreeBytes);
        for (size_t i = 0; i < planned.size(); ++i) {
            if (!planned[i].tempPath.isEmpty())
                continue;
            if (needed[i])
                unpacker.unpack(planned[i]);
            else
                unpacker.skip(planned[i]);
        }

        // Where each unpacked file goes: never over a different file.
        QSet<QString> taken;
        std::vector<Placement> placements(planned.size());
        QHash<QString, QString> placedName; // the entry's name -> its name in Pictures
        for (size_t i = 0; i < planned.size(); ++i) {
            const Planned &p = planned[i];
            if (p.tempPath.isEmpty())
                continue;
            const bool isTable = &p == effects || &p == basic;
            const Placement pl =
                isTable ? Placement{p.name, false} : place(pictures, p.name, p.tempPath, taken);
            taken.insert(pl.name);
            placements[i] = pl;
            // Rows are pointed at the placement of the first entry with their name.
            if (!placedName.contains(p.name))
                placedName.insert(p.name, pl.name);
        }
        for (ImportRow &row : result.rows) {
            // A row with held files points at the first of them; otherwise at its file in
            // Pictures, or at its own name there when no entry carries it.
            row.storedPath =
                !row.heldFiles.isEmpty()
                    ? row.heldFiles.first()
                    : pictures.filePath(placedName.value(row.storedPath, row.storedPath));
            // Lengths are counted in code points, so each character outside the basic plane counts
            // once.
            if (row.name.toUcs4().size() > 50)
                refuse(
                    tr("The slide show name \"%1\" is longer than 50 characters.").arg(row.name));
            if (row.storedPath.toUcs4().size() > 200)
                refuse(tr("The path \"%1\" would be longer than 200 characters; the package was "
                          "not imported.")
                           .arg(row.storedPath));
        }

        // Into Pictures; a failure takes back what this package placed.
        if (unpacker.stopped())
            refuse(Unpacker::stoppedText());
        // The note lists only new files: reused files and the tables are left out, so recovery
        // never removes them.
        QStringList toPlace;
        for (size_t i = 0; i < planned.size(); ++i)
            if (!planned[i].tempPath.isEmpty() && &planned[i] != effects && &planned[i] != basic &&
                !placements[i].reuse)
                toPlace << placements[i].name;
        // The note is written before the first file is placed, so an import that ends any way from
        // here on can be taken back.
        writePlacedNote(QDir(temp.path()), toPlace);
        QStringList placed;
        try {
            for (size_t i = 0; i < planned.size(); ++i) {
                const Planned &p = planned[i];
                if (p.tempPath.isEmpty())
                    continue;
                const QString target = pictures.filePath(placements[i].name);
                // The tables are renamed into Pictures, replacing tables received before.
                if (&p == effects || &p == basic) {
                    // The package's own work files: the last received ones are replaced.
                    if (::rename(QFile::encodeName(p.tempPath).constData(),
                                 QFile::encodeName(target).constData()) != 0)
                        refuse(tr("The file \"%1\" cannot be written.").arg(target));
                    continue;
                }
                // A reused file goes into placedFiles but not into newFiles, so finishImport never
                // removes it.
                if (placements[i].reuse) {
                    result.placedFiles << target;
                    continue;
                }
                if (!linkNoReplace(p.tempPath, target))
                    refuse(tr("The file \"%1\" cannot be written.").arg(target));
                // placed holds only the files this import made, which are the ones removed when a
                // later file fails.
                placed << target;
                result.placedFiles << target;
            }
        } catch (const Refused &) {
            // Only the new files of this package are removed; renamed tables stay.
            for (const QString &file : std::as_const(placed))
                QFile::remove(file);
            throw;
        }
        // The folder stays with its note alone until the merge is saved or undone.
        const QDir work(temp.path());
        // The work folder is emptied except for the note and kept; finishImport or
        // recoverUnfinished removes it.
        for (const QString &name : work.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name != QLatin1String(PlacedNoteName))
                QFile::remove(work.filePath(name));
        // From here the temporary folder outlives its object; before this, any refusal removes it
        // with its contents.
        temp.setAutoRemove(false);
        result.workFolder = temp.path();
        result.newFiles = placed;
    } catch (const Refused &r) {
        result.error = r.why;
    } catch (const ZipError &e) {
        result.error = e.message();
    } catch (const TableError &e) {
        result.error = e.message();
    }
    // On any error every part of the result is cleared, so mergeRows and finishImport find nothing
    // to merge or remove.
    if (!result.error.isEmpty()) {
        result.rows.clear();
        result.placedFiles.clear();
        result.newFiles.clear();
        result.workFolder.clear();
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
    // Nothing is merged after an error or for a package without a transfer table.
    if (!result.error.isEmpty() || !unpacked.hasTable)
        return result;
    struct Kept
    {
        Table &table;
        QString filter;
        bool filtered;
    };
    // The filters of both tables are kept to be set back at the end, whatever the merge does.
    Kept kept[] = {{photos, photos.Filter(), photos.Filtered()},
                   {music, music.Filter(), music.Filtered()}};
    MergeUndo photoUndo(photos);
    MergeUndo musicUndo(music);
    bool photosSaved = false;
    try {
        // Only the show's entries are in view: the index and the edits walk them alone.
        for (Kept &k : kept) {
            k.table.setIndexFieldNames(QStringLiteral("SLSName"));
            k.table.setFilter(SlideShowFiles::nameFilter(unpacked.showName));
            k.table.setFiltered(true);
        }
        ShowIndex photoIndex(photos);
        ShowIndex musicIndex(music);
        std::vector<const ImportRow *> added;
        // Each row updates a claimed entry of the show or is added as a new one; claimed rows
        // count as present.
        for (const ImportRow &row : unpacked.rows) {
            ShowIndex &index = row.photo ? photoIndex : musicIndex;
            if (index.claim(row))
                (row.photo ? result.photosPresent : result.musicPresent) += 1;
            else
                added.push_back(&row);
        }
        // Posts the filled entry; any failure cancels it and is thrown on, so the table is never
        // left in edit state.
        const auto fill = [&](Table &t, const ImportRow &row) {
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
        };
        // The old values are kept before the entry changes, so undo can restore them.
        photoIndex.update([&](const ImportRow &row) {
            photoUndo.changing();
            fill(photos, row);
        });
        musicIndex.update([&](const ImportRow &row) {
            musicUndo.changing();
            fill(music, row);
        });
        for (const ImportRow *row : added) {
            Table &t = row->photo ? photos : music;
            // The new entry's ID is recorded right after Append, so undo can delete it even if
            // filling it fails.
            t.Append();
            (row->photo ? photoUndo : musicUndo).appended();
            fill(t, *row);
            (row->photo ? result.photosAdded : result.musicAdded) += 1;
        }
        result.photos = result.photosAdded + result.photosPresent;
        result.music = result.musicAdded + result.musicPresent;
        // photosSaved records that the photos file already holds the merge; if music fails to
        // save, the undone photos must be saved again.
        photos.SaveToFile();
        photosSaved = true;
        music.SaveToFile();
        result.imported = true;
    } catch (const TableError &e) {
        result.error = e.message();
    }
    if (!result.imported) {
        // Nothing of a merge that failed half-way stays, in memory or in a file.
        try {
            // The undo runs while the show's filter is still set, so every touched entry is in
            // view.
            photoUndo.undo();
            musicUndo.undo();
            if (photosSaved)
                photos.SaveToFile();
        } catch (const TableError &e) {
            // An error of the undo is added to the merge's error, not put in its place.
            result.error += QLatin1Char(' ') + e.message();
        }
        result.photos = result.music = 0;
        result.photosAdded = result.musicAdded = result.photosPresent = result.musicPresent = 0;
    }
    // The filters are set back and the SLSName index is set again after the filter change.
    for (Kept &k : kept) {
        k.table.setFilter(k.filter);
        k.table.setFiltered(k.filtered);
        k.table.setIndexFieldNames(QStringLiteral("SLSName"));
    }
    return result;
}

void finishImport(const UnpackResult &unpacked, bool kept)
{
    // New files are removed only when the merge failed; reused files are never removed.
    if (!kept)
        for (const QString &file : unpacked.newFiles)
            QFile::remove(file);
    // The work folder goes in either case, and with it the note recovery would read.
    if (!unpacked.workFolder.isEmpty())
        QDir(unpacked.workFolder).removeRecursively();
}

// Any work folder left under the root is an import that did not finish: each file its note names
// is removed unless an entry of some show points at it.
Recovered recoverUnfinished(const QString &rootPath, Table &photos, Table &music)
{
    Recovered recovered;
    const QDir root(rootPath);
    // NoSymLinks keeps a link named like a work folder from being followed and removed through.
    const QStringList folders =
        root.entryList({QLatin1String(WorkFolderPrefix) + QLatin1Char('*')},
                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    if (folders.isEmpty())
        return recovered;
    QSet<QString> pointed;
    for (const HeldFiles &files : heldFiles(photos, music))
        for (const QStringList *list : {&files.photos, &files.music})
            for (const QString &path : *list)
                pointed.insert(path);
    const QDir pictures(root.filePath(QLatin1String(PicturesFolder)));
    for (const QString &folder : folders) {
        const QDir work(root.filePath(folder));
        // The note is ours, but only bare names of Pictures are taken from it.
        for (const QString &name : readPlacedNote(work)) {
            // Only a bare name is taken from the note, so no path can lead outside Pictures.
            if (bareName(name) != name)
                continue;
            const QString path = pictures.filePath(name);
            const QFileInfo info(path);
            // Symbolic links and paths that are no regular file are passed over.
            if (!info.isFile() || info.isSymLink())
                continue;
            if (pointed.contains(path)) {
                ++recovered.keptFiles;
            } else if (QFile::remove(path)) {
                ++recovered.removedFiles;
            }
        }
        // The folder is removed and counted even when some of its files were kept or could not be
        // removed.
        QDir(work).removeRecursively();
        ++recovered.imports;
    }
    return recovered;
}

ImportResult ImportSlideShowPackage(const QString &packagePath, const QString &rootPath,
                                    Table &photos, Table &music, const PhotoSettings &viewSettings,
                                    const QDateTime &now, const PackageLimits &limits,
                                    const QString &announcedShow)
{
    // With an empty announcement the files of every show are collected, since the show is known
    // only after the table is read.
    const HeldByShow held = heldFiles(photos, music, announcedShow.trimmed());
    const UnpackResult unpacked = unpackPackage(packagePath, rootPath, limits, held, announcedShow);
    const ImportResult result = mergeRows(unpacked, photos, music, viewSettings, now);
    // The placed files are kept only when the merge reports no error.
    finishImport(unpacked, result.error.isEmpty());
    return result;
}

} // namespace PackageImport

PackageLimits PackageLimits::fromSettings(const AppSettings &settings)
{
    PackageLimits limits;
    // Only a number above 0 replaces the default: "abc", "0" or "-5" leave it as it was.
    const auto read = [&](const char *key, qint64 &value) {
        bool ok = false;
        const qint64 n = settings.text(QLatin1String(key)).toLongLong(&ok);
        if (ok && n > 0)
            value = n;
    };
    read("Package/MaxEntries", limits.maxEntries);
    read("Package/MaxTotalBytes", limits.maxTotalBytes);
    read("Package/MaxRatio", limits.maxRatio);
    read("Package/KeepFreeBytes", limits.keepFreeBytes);
    return limits;
}
