// SPDX-License-Identifier: GPL-3.0-or-later
// Building the transfer package and importing it again: tables, archive, files and entries.
#include "PackageFixture.h"
#include "platform/photos/PhotoReader.h"
#include "platform/zip/Zip.h"
#include "sharing/package/AddToSlideShow.h"
#include "sharing/package/PackageImport.h"
#include "sharing/package/PackageImporter.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowFiles.h"

#include <QRandomGenerator>
#include <QSignalSpy>

using namespace TransferPackage;

namespace {

// A fixed moment, 2016-01-05 09:07:03, used for every build and import so that date fields in the
// tables can be compared exactly. The tests expect kNow's text form "20160105973": the date
// digits, then hour, minute and second with no leading zeros.
const QDateTime kNow(QDate(2016, 1, 5), QTime(9, 7, 3));

// Builds settings that differ by index so that a row's settings show which photo they came from.
// Odd n gives "Sphere" and light "L", and even n gives "Rounded Cube" and "B". For example, n = 1
// gives tranTime 4, colour 0xFF102031 and depth 2.5.
PhotoSettings effects(int n)
{
    PhotoSettings s;
    s.tranTime = 3 + n;
    s.tranEffect = QStringLiteral("WaterTransition");
    s.object = n % 2 ? QStringLiteral("Sphere") : QStringLiteral("Rounded Cube");
    // The colour grows by n from a fixed base, so each photo of a show carries a different value.
    s.color = 0xFF102030u + quint32(n);
    s.depth = 1.5 + n;
    s.height = 2.25;
    s.width = 30;
    s.movement = QStringLiteral("Position.X");
    s.movement2 = QStringLiteral("Bounce");
    s.moveTime = 7;
    s.lightCode = n % 2 ? QStringLiteral("L") : QStringLiteral("B");
    return s;
}

// The entry names of an archive in their order.
QStringList entryNames(const QString &archive)
{
    // Reads entries 0 to count()-1, which keeps the order in which they are stored in the archive;
    // the tests compare against that order.
    ZipReader zip(archive);
    QStringList names;
    for (qint64 i = 0; i < zip.count(); ++i)
        names << zip.entry(i).name;
    return names;
}

// The entry names as Python's zipfile lists them, after Info-ZIP and Python found the archive
// whole; a failure comes back as the only name.
QStringList checkedEntryNames(const QString &archive)
{
    // A nonzero exit from "unzip -t", or output without its success phrase, is returned as a
    // one-element list holding the tool output. A following QCOMPARE then prints the tool's
    // complaint instead of a bare mismatch.
    QByteArray out;
    if (runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, {}, &out) != 0 ||
        !out.contains("No errors detected"))
        return {QStringLiteral("unzip -t: ") + QString::fromUtf8(out)};
    // The script asserts that testzip() finds no bad entry and then prints one name per line.
    // Empty parts are skipped so that the trailing newline adds no blank name.
    return QString::fromUtf8(runPython(QStringLiteral("import sys, zipfile\n"
                                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                                      "assert z.testzip() is None\n"
                                                      "for n in z.namelist(): print(n)\n"),
                                       {archive}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The Path column of a transfer table, row by row.
QStringList rowPaths(const QString &tablePath, const QList<FieldDef> &fields)
{
    // The table is opened with the caller's field list, because the two transfer tables have
    // different columns but both have Path. It is closed before returning.
    Table table(fields);
    OpenTransferTable(table, tablePath);
    QStringList paths;
    for (table.First(); !table.Eof(); table.Next())
        paths << table.field(QStringLiteral("Path")).toString();
    table.Close();
    return paths;
}

// Every entry of both slide show tables, in table order: show, file and a photo's settings.
QStringList entriesOf(ShowTables &tables)
{
    // Photo rows become "show|file|tranTime|object" and music rows "show|file", photos first.
    // tranTime and object are the settings that effects() varies per index, so a changed or
    // swapped setting alters the string, for example "Trip|…/Cam1/IMG_0001.jpg|3|Rounded Cube".
    QStringList entries;
    for (tables.photos.First(); !tables.photos.Eof(); tables.photos.Next()) {
        const PhotoSettings s = SlideShowStore::readPhoto(tables.photos);
        entries << QStringLiteral("%1|%2|%3|%4")
                       .arg(tables.photos.field(QStringLiteral("SLSName")).toString(),
                            tables.photos.field(QStringLiteral("FilePath")).toString())
                       .arg(s.tranTime)
                       .arg(s.object);
    }
    for (tables.music.First(); !tables.music.Eof(); tables.music.Next())
        entries << tables.music.field(QStringLiteral("SLSName")).toString() + QLatin1Char('|') +
                       tables.music.field(QStringLiteral("FilePath")).toString();
    return entries;
}

// The files directly in a folder, sorted.
QStringList filesIn(const QString &folder)
{
    // Hidden files are included so that a stray dot-file would also change the count; entries are
    // sorted by name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Qt Test case for building a transfer package from a show's photo and music tables and importing
// it on another root. Each test uses fresh TestRoot folders, so the tests do not share files or
// tables.
class TestTransferPackage : public QObject
{
    Q_OBJECT

private:
    // A sending root with a show of photos in a folder "Pics" (each with its own effects) and
    // music; returns the photo paths in entry order.
    QStringList addShow(const TestRoot &root, ShowTables &tables, const QString &show, int photos,
                        int music)
    {
        // Photo names start with the length of the show name and use a noisyJpeg seed built from
        // it. For example, show "Summer" with i = 1 gives "Pics/6-photo1.jpg" from noisyJpeg(601).
        // Music names and bytes do not depend on the show: song0.mp3 holds 5000 'a' bytes and
        // song1.mp3 holds 5001 'b' bytes. Photos are listed before music, matching the row order
        // the builder is expected to keep.
        QStringList paths;
        for (int i = 0; i < photos; ++i) {
            const QString path =
                root.file(QStringLiteral("Pics/%1-photo%2.jpg").arg(show.size()).arg(i));
            writeFile(path, noisyJpeg(i + 100 * show.size()));
            SlideShowStore::writePhoto(tables.photos, show, path, effects(i), true, kNow);
            paths << path;
        }
        for (int i = 0; i < music; ++i) {
            const QString path = root.file(QStringLiteral("Music/song%1.mp3").arg(i));
            writeFile(path, QByteArray(5000 + i, char('a' + i)));
            SlideShowStore::writeMusic(tables.music, show, path, kNow);
            paths << path;
        }
        return paths;
    }

private slots:
    // Checks the naming helpers on fixed inputs. A peer is mobile when it ends in "PhoneMobile"
    // but not when it says "Mobile phone". With the flag set, a photo entry is "PA" + show + base
    // name + ".jpg", and a slash in the show becomes "_" ("A/B" with "/p/x" gives "PAA_Bx.jpg").
    // Without the flag, the photo's own file name is kept.
    void description()
    {
        QCOMPARE(packageDescription(QStringLiteral("Summer"), QStringLiteral("CorvanoApp1:Den 3")),
                 QStringLiteral("FileSummer^|^CorvanoApp1:Den 3"));
        QVERIFY(isMobilePeer(QStringLiteral("CorvanoApp1:PhoneMobile")));
        QVERIFY(!isMobilePeer(QStringLiteral("CorvanoApp1:Mobile phone")));
        QCOMPARE(photoEntryName(QStringLiteral("/p/Beach.png"), QStringLiteral("Summer"), true),
                 QStringLiteral("PASummerBeach.jpg"));
        QCOMPARE(photoEntryName(QStringLiteral("/p/Beach.png"), QStringLiteral("Summer"), false),
                 QStringLiteral("Beach.png"));
        QCOMPARE(photoEntryName(QStringLiteral("/p/x"), QStringLiteral("A/B"), true),
                 QStringLiteral("PAA_Bx.jpg"));
        QCOMPARE(fileNameOf(QStringLiteral("plain.jpg")), QStringLiteral("plain.jpg"));
    }

    // The tables hold exactly the rows of the show, photos first, and the archive its entries
    // in order; the files import back with every setting.
    void roundTrip_data()
    {
        // Each row gives the show name and how many photos and songs addShow makes for it.
        QTest::addColumn<QString>("show");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("music");
        QTest::newRow("effects") << QStringLiteral("Summer") << 3 << 0;
        QTest::newRow("with music") << QStringLiteral("Party") << 2 << 2;
        // The show name holds a single quote, which is the character that delimits values in
        // filters like the one set in roundTrip.
        QTest::newRow("apostrophe") << QStringLiteral("Tom's trip") << 2 << 1;
        // No rows at all: the package holds only the two tables, and the import reports an empty
        // show name.
        QTest::newRow("empty") << QStringLiteral("Nothing") << 0 << 0;
    }
    void roundTrip()
    {
        QFETCH(QString, show);
        QFETCH(int, photos);
        QFETCH(int, music);
        TestRoot sender;
        ShowTables from(sender.path());
        // A second show is written first, and its rows must stay out of the package. The photo
        // filter is then set to that show so the test can check that buildPackage still selects
        // the right show and leaves the caller's filter as it found it.
        addShow(sender, from, QStringLiteral("Other"), 1, 1); // must not travel
        const QStringList paths = addShow(sender, from, show, photos, music);
        from.photos.setFilter(QStringLiteral("[SLSName] = 'Other'"));
        from.photos.setFiltered(true);

        const BuildResult built = buildPackage(from.photos, from.music, sender.path(), show,
                                               QStringLiteral("CorvanoApp1:Den 2"), kNow);
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        QCOMPARE(built.photos, photos);
        QCOMPARE(built.music, music);
        QCOMPARE(from.photos.Filter(), QStringLiteral("[SLSName] = 'Other'"));

        // Expected archive order: both tables first, then one entry per file in addShow order,
        // with photos before music.
        QStringList expected{QStringLiteral("Transfer2.cds"), QStringLiteral("Transfer3.cds")};
        for (const QString &p : paths)
            expected << QFileInfo(p).fileName();
        QCOMPARE(entryNames(built.packagePath), expected);

        Table basic(transferBasicFields());
        OpenTransferTable(basic, sender.file(QStringLiteral("Transfer2.cds")));
        Table effectsTable(transferEffectsFields());
        OpenTransferTable(effectsTable, sender.file(QStringLiteral("Transfer3.cds")));
        // Both tables must hold exactly one row per file of the chosen show; rows of "Other" would
        // raise the count.
        QCOMPARE(basic.RecordCount(), photos + music);
        QCOMPARE(effectsTable.RecordCount(), photos + music);
        int row = 0;
        for (basic.First(), effectsTable.First(); !basic.Eof();
             basic.Next(), effectsTable.Next(), ++row) {
            QCOMPARE(basic.field(QStringLiteral("Name")).toString(), show);
            QCOMPARE(basic.field(QStringLiteral("Path")).toString(),
                     QFileInfo(paths.at(row)).fileName());
            // The text form of kNow, as the basic table stores LastUpdated.
            QCOMPARE(basic.field(QStringLiteral("LastUpdated")).toString(),
                     QStringLiteral("20160105973"));
            // Row numbers below the photo count are photos, because addShow listed them first and
            // the tables keep that order.
            if (row < photos) {
                const PhotoSettings s = effects(row);
                QCOMPARE(basic.field(QStringLiteral("TranTime")).toString(),
                         QString::number(s.tranTime));
                QCOMPARE(basic.field(QStringLiteral("Type")).toString(), QStringLiteral("jpg"));
                QCOMPARE(effectsTable.field(QStringLiteral("Object")).toString(), s.object);
                QCOMPARE(effectsTable.field(QStringLiteral("ObjDepth")).toDouble(), s.depth);
                // The colour is read as a 64-bit integer, so a value such as 0xFF102030 compares
                // without sign change.
                QCOMPARE(effectsTable.field(QStringLiteral("BackColor")).toLongLong(),
                         qint64(s.color));
                QCOMPARE(effectsTable.field(QStringLiteral("LastUpdated")).toDateTime(), kNow);
            } else {
                QCOMPARE(basic.field(QStringLiteral("Type")).toString(), QStringLiteral("MP3"));
                // Music rows leave the photo-only fields null in both tables; instead of a
                // LastUpdated timestamp, the effects table carries the date in the DateCreated
                // text.
                QVERIFY(basic.field(QStringLiteral("TranTime")).isNull());
                QCOMPARE(effectsTable.field(QStringLiteral("Type")).toString(),
                         QStringLiteral("MP3"));
                QCOMPARE(effectsTable.field(QStringLiteral("DateCreated")).toString(),
                         QStringLiteral("20160105973"));
                QVERIFY(effectsTable.field(QStringLiteral("Object")).isNull());
            }
        }

        // Import on another copy.
        TestRoot receiver;
        ShowTables to(receiver.path());
        // The package is copied under a different name into the receiving root, so the import must
        // work from the file it is given and not from the builder's output path.
        const QString received = receiver.file(QStringLiteral("Transfer.zip"));
        QVERIFY(QFile::copy(built.packagePath, received));
        PackageImporter importer(to.photos, to.music);
        // Both spies are attached before start() so that no early signal is lost. QTRY_COMPARE
        // below runs the event loop until finished has fired once or the default timeout passes.
        QSignalSpy finished(&importer, &PackageImporter::finished);
        QSignalSpy progressed(&importer, &PackageImporter::progressed);
        QVERIFY(importer.start(received, receiver.path(), PhotoSettings(), kNow));
        QTRY_COMPARE(finished.count(), 1);
        const ImportResult result = finished.at(0).at(0).value<ImportResult>();
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // An empty package has no rows from which to take a name, so the reported show name is
        // empty.
        QCOMPARE(result.showName, photos + music ? show : QString());
        QCOMPARE(result.photos, photos);
        QCOMPARE(result.music, music);
        QCOMPARE(result.photosAdded, photos);
        // The receiver starts empty, so nothing may be counted as already present.
        QCOMPARE(result.photosPresent, 0);
        QCOMPARE(result.musicPresent, 0);
        // Progress ends on every file and byte of the package.
        QVERIFY(!progressed.isEmpty());
        const ImportProgress last = progressed.last().at(0).value<ImportProgress>();
        // Progress counts the two tables plus every file; for example, the "with music" row
        // expects 2 + 4 = 6.
        QCOMPARE(last.files, qint64(2 + paths.size()));
        QCOMPARE(last.files, last.totalFiles);
        QCOMPARE(last.bytes, last.totalBytes);
        qint64 unpacked = 0;
        for (const QString &p : paths)
            unpacked += QFileInfo(p).size();
        // The counted bytes must exceed the photo and music sizes alone, because the total also
        // covers the two tables. In the "empty" row the files add 0, and the tables still make the
        // count positive.
        QVERIFY(last.bytes > unpacked);
        QCOMPARE(to.count(to.photos, show), photos);
        QCOMPARE(to.count(to.music, show), music);
        for (int i = 0; i < paths.size(); ++i) {
            // Received files land in the receiver's Pictures folder under the file name they had
            // on the sender.
            const QString stored =
                receiver.file(QStringLiteral("Pictures/") + QFileInfo(paths.at(i)).fileName());
            QCOMPARE(fileContents(stored), fileContents(paths.at(i)));
            // Paths are in addShow order, so indices below the photo count belong to the photo
            // table.
            Table &t = i < photos ? to.photos : to.music;
            QVERIFY(
                t.Locate({QStringLiteral("SLSName"), QStringLiteral("FilePath")}, {show, stored}));
            if (i < photos) {
                const PhotoSettings got = SlideShowStore::readPhoto(t);
                const PhotoSettings want = effects(i);
                QCOMPARE(got.tranTime, want.tranTime);
                QCOMPARE(got.object, want.object);
                QCOMPARE(got.color, want.color);
                QCOMPARE(got.depth, want.depth);
                QCOMPARE(got.width, want.width);
                QCOMPARE(got.movement2, want.movement2);
                QCOMPARE(got.lightCode, want.lightCode);
                QCOMPARE(t.field(QStringLiteral("DateCreated")).toString(),
                         QStringLiteral("20160105973"));
            } else {
                QCOMPARE(t.field(QStringLiteral("Type")).toString(), QStringLiteral("MP3"));
            }
        }
        // Saved to their files at once.
        Table reread(slideShowFields());
        reread.setFileName(to.photos.FileName());
        reread.Open();
        QCOMPARE(reread.RecordCount(), photos);
    }

    // Receiving the same package twice leaves one entry per file, and the files once.
    void secondImport()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        addShow(sender, from, QStringLiteral("Twice"), 2, 1);
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Twice"), QString(), kNow);
        QVERIFY(built.error.isEmpty());
        TestRoot receiver;
        ShowTables to(receiver.path());
        // The synchronous import is run twice on the same receiver and the same package.
        for (int round = 0; round < 2; ++round) {
            const ImportResult r = PackageImport::ImportSlideShowPackage(
                built.packagePath, receiver.path(), to.photos, to.music, PhotoSettings(), kNow);
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QCOMPARE(r.photos, 2);
            // The first round adds every file and the second finds them all and adds none.
            QCOMPARE(r.photosAdded, round == 0 ? 2 : 0);
            QCOMPARE(r.musicAdded, round == 0 ? 1 : 0);
        }
        QCOMPARE(to.count(to.photos, QStringLiteral("Twice")), 2);
        QCOMPARE(to.count(to.music, QStringLiteral("Twice")), 1);
        // Two photos, one song and the two received tables; a second copy of any file would raise
        // this above 5.
        QCOMPARE(QDir(receiver.file(QStringLiteral("Pictures"))).entryList(QDir::Files).size(),
                 2 + 1 + 2);
    }

    // A different file of the same name stays; the imported one gets a free name and the entry
    // points at it. A second import finds it there and adds nothing.
    void conflictingName()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        const QStringList paths = addShow(sender, from, QStringLiteral("Clash"), 1, 0);
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Clash"), QString(), kNow);
        TestRoot receiver;
        ShowTables to(receiver.path());
        // Before the import, a different file is placed at the exact name the incoming photo would
        // take.
        const QString name = QFileInfo(paths.at(0)).fileName();
        const QString local = receiver.file(QStringLiteral("Pictures/") + name);
        writeFile(local, "a photo of another show");
        for (int round = 0; round < 2; ++round) {
            const ImportResult r = PackageImport::ImportSlideShowPackage(
                built.packagePath, receiver.path(), to.photos, to.music, PhotoSettings(), kNow);
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        }
        QCOMPARE(fileContents(local), QByteArray("a photo of another show"));
        // The incoming copy is expected at base name + "-2.jpg"; show "Clash" has length 5, so
        // "5-photo0.jpg" arrives as "5-photo0-2.jpg".
        const QString renamed =
            receiver.file(QStringLiteral("Pictures/") + QFileInfo(name).completeBaseName() +
                          QStringLiteral("-2.jpg"));
        QCOMPARE(fileContents(renamed), fileContents(paths.at(0)));
        // The second round recognises the renamed copy as the same file, so the show still has one
        // photo entry, and that entry points at the renamed file.
        QCOMPARE(to.count(to.photos, QStringLiteral("Clash")), 1);
        QVERIFY(to.photos.Locate({QStringLiteral("FilePath")}, {renamed}));
    }

    // A file of the show that no longer exists stops the build; nothing is written.
    void missingFile()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        const QStringList paths = addShow(sender, from, QStringLiteral("Gone"), 2, 1);
        // The second photo is deleted after its row was written, so its row names a file that no
        // longer exists.
        QVERIFY(QFile::remove(paths.at(1)));
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Gone"), QString(), kNow);
        // The error must name the missing file.
        QVERIFY(built.error.contains(paths.at(1)));
        // Neither table nor the archive may be left behind; the archive name is checked with this
        // exact case.
        for (const char *name : {"Transfer2.cds", "Transfer3.cds", "Transfer2.Zip"})
            QVERIFY2(!QFileInfo::exists(sender.file(QLatin1String(name))), name);
    }

    // Two builds: the second holds only its own rows; the mobile peer changes photo entry names
    // only.
    void mobilePeerAndRebuild()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        // The first build leaves Transfer2.cds and Transfer3.cds in the root; the second build
        // must replace them with only the rows of "Beach".
        const QStringList big = addShow(sender, from, QStringLiteral("First"), 2, 0);
        QVERIFY(buildPackage(from.photos, from.music, sender.path(), QStringLiteral("First"),
                             QString(), kNow)
                    .error.isEmpty());
        const QStringList paths = addShow(sender, from, QStringLiteral("Beach"), 1, 1);
        const BuildResult built =
            buildPackage(from.photos, from.music, sender.path(), QStringLiteral("Beach"),
                         QStringLiteral("CorvanoApp1:PhoneMobile"), kNow);
        QVERIFY(built.error.isEmpty());
        const QString photo = QFileInfo(paths.at(0)).completeBaseName();
        // For a mobile peer only the photo entry is renamed ("PABeach" + base + ".jpg", for
        // example "PABeach5-photo0.jpg"); the song keeps its own name.
        QCOMPARE(entryNames(built.packagePath),
                 (QStringList{QStringLiteral("Transfer2.cds"), QStringLiteral("Transfer3.cds"),
                              QStringLiteral("PABeach") + photo + QStringLiteral(".jpg"),
                              QStringLiteral("song0.mp3")}));
        Table basic(transferBasicFields());
        OpenTransferTable(basic, sender.file(QStringLiteral("Transfer2.cds")));
        // One photo and one song, with no row carried over from "First".
        QCOMPARE(basic.RecordCount(), 2);
        // The table's Path keeps the photo's real file name even though its archive entry is
        // renamed.
        QCOMPARE(basic.field(QStringLiteral("Path")).toString(), QFileInfo(paths.at(0)).fileName());
    }

    // Info-ZIP and Python read our packages; deflate is used where it shrinks, store elsewhere.
    void outsideToolsReadOurs()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        const QStringList paths = addShow(sender, from, QStringLiteral("Tools"), 2, 1);
        // 300000 random bytes from seed 7; fillRange writes 75000 32-bit words, filling the whole
        // buffer. They replace the first photo so that deflate cannot shrink it and the entry must
        // be stored.
        QByteArray noise(300000, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        writeFile(paths.at(0), noise);
        // Noise first, then text: deflate turns to Huffman coding alone after the first
        // megabyte, and the whole still shrinks and must unpack to the same bytes.
        QByteArray mixed(3 << 19, Qt::Uninitialized);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(mixed.data()), mixed.size() / 4);
        mixed += QByteArray("la la la, la la la. ").repeated(80000);
        writeFile(paths.at(2), mixed);
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Tools"), QString(), kNow);
        QVERIFY(built.error.isEmpty());
        QByteArray out;
        // Info-ZIP's test mode must exit 0 and report no errors; the output is printed on failure.
        QCOMPARE(
            runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), built.packagePath}, {}, &out),
            0);
        QVERIFY2(out.contains("No errors detected"), out.constData());
        const QByteArray listing =
            runPython(QStringLiteral("import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1])\n"
                                     "assert z.testzip() is None\n"
                                     "for i in z.infolist(): print(i.filename, i.compress_type)\n"),
                      {built.packagePath});
        // Five lines: the two tables and three files. The number after each name is the ZIP
        // method, where 8 is deflate and 0 is stored.
        const QList<QByteArray> lines = listing.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QByteArray("Transfer2.cds 8"));                     // tables shrink
        QCOMPARE(lines.at(2), QFileInfo(paths.at(0)).fileName().toUtf8() + " 0"); // noise does not
        // Building must not change the source file it read.
        QCOMPARE(fileContents(paths.at(0)), noise);
        const QString unpacked = sender.file(QStringLiteral("unpacked"));
        // Extracts with Info-ZIP so the song's unpacked bytes can be compared with what was
        // written.
        QCOMPARE(runTool(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), built.packagePath, QStringLiteral("-d"), unpacked}),
                 0);
        QCOMPARE(fileContents(QDir(unpacked).filePath(QStringLiteral("song0.mp3"))), mixed);
        // The song is deflated because its text half shrinks even after the noise in front.
        QCOMPARE(lines.at(4), QByteArray("song0.mp3 8"));
    }

    // A package that Info-ZIP wrote (tables and files, flat) imports like ours; one with only
    // the basic table takes the View tab's settings; a ".png" row is music.
    void importInfoZipPackage()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        // Building once writes Transfer2.cds beside the Pics folder, which the zip tool then
        // packs.
        addShow(sender, from, QStringLiteral("Zipped"), 2, 0);
        QVERIFY(buildPackage(from.photos, from.music, sender.path(), QStringLiteral("Zipped"),
                             QString(), kNow)
                    .error.isEmpty());
        const QString zipped = sender.file(QStringLiteral("ByZip.zip"));
        // zip runs in the sender root, so entry names are relative to it. Only the basic table and
        // the photos are packed; there is no effects table.
        QCOMPARE(runTool(QStringLiteral("zip"),
                         {QStringLiteral("-q"), QStringLiteral("-r"), zipped,
                          QStringLiteral("Transfer2.cds"), QStringLiteral("Pics")},
                         sender.path()),
                 0);
        TestRoot receiver;
        ShowTables to(receiver.path());
        // These settings stand in for the effects table that this package does not have.
        PhotoSettings view;
        view.object = QStringLiteral("Cylinder");
        view.color = 0xFF00FF00u;
        view.lightCode = QStringLiteral("L");
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            zipped, receiver.path(), to.photos, to.music, view, kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.photosAdded, 2);
        QList<int> times;
        for (to.photos.First(); !to.photos.Eof(); to.photos.Next()) {
            const PhotoSettings got = SlideShowStore::readPhoto(to.photos);
            // tranTime has no other source here, so it must come from the basic table's text.
            times << got.tranTime; // the basic table's text, taken as a number
            QCOMPARE(got.object, QStringLiteral("Cylinder"));
            QCOMPARE(got.color, 0xFF00FF00u);
            // The light code is expected to be "B" even though the view settings give "L".
            QCOMPARE(got.lightCode, QStringLiteral("B"));
            QVERIFY(QFileInfo::exists(to.photos.field(QStringLiteral("FilePath")).toString()));
        }
        // Sorted because the test does not fix the order of the imported rows.
        std::sort(times.begin(), times.end());
        QCOMPARE(times, (QList<int>{effects(0).tranTime, effects(1).tranTime}));
        // A row counts as a photo by its extension regardless of case, and ".png" does not count.
        QVERIFY(PackageImport::isPhotoRow(QStringLiteral("a.JpEg")));
        QVERIFY(!PackageImport::isPhotoRow(QStringLiteral("a.png")));
    }

    // Phone photos travel as photos: their rows come back as photo entries with their own
    // settings, and the files arrive whole and decodable.
    void phonePhotosTravelAsPhotos()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        // One file for each phone format; the names are already in sorted order, which the final
        // comparison relies on.
        const QStringList names{"IMG_0001.HEIC", "IMG_0002.heif", "IMG_0003.avif"};
        QVERIFY(QDir().mkpath(sender.file(QStringLiteral("Pics"))));
        const QString source = sender.file(QStringLiteral("source.jpg"));
        writeFile(source, noisyJpeg(1));
        for (int i = 0; i < names.size(); ++i) {
            const QString path = sender.file(QStringLiteral("Pics/") + names.at(i));
            // heif-enc needs "-A" to write AVIF instead of HEIF.
            const QStringList avif = names.at(i).endsWith(QLatin1String("avif"))
                                         ? QStringList{QStringLiteral("-A")}
                                         : QStringList();
            QCOMPARE(runTool(QStringLiteral("heif-enc"),
                             avif + QStringList{QStringLiteral("-q"), QStringLiteral("60"), source,
                                                QStringLiteral("-o"), path}),
                     0);
            SlideShowStore::writePhoto(from.photos, QStringLiteral("Phone"), path, effects(i), true,
                                       kNow);
        }
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Phone"), QString(), kNow);
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        QCOMPARE(built.photos, names.size());

        TestRoot receiver;
        ShowTables to(receiver.path());
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            built.packagePath, receiver.path(), to.photos, to.music, PhotoSettings(), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.photosAdded, names.size());
        QCOMPARE(to.music.RecordCount(), 0);
        QStringList arrived;
        for (to.photos.First(); !to.photos.Eof(); to.photos.Next()) {
            const QString path = to.photos.field(QStringLiteral("FilePath")).toString();
            // The file keeps its sender name on arrival, so its position in names gives the
            // effects index it was written with.
            const int i = int(names.indexOf(QFileInfo(path).fileName()));
            QVERIFY2(i >= 0, qPrintable(path));
            QCOMPARE(SlideShowStore::readPhoto(to.photos).object, effects(i).object);
            // Decoding the file at a small size shows it arrived whole and readable, not just with
            // the right name.
            const PhotoReader::Result photo = PhotoReader::read(path, QSize(175, 121));
            QVERIFY2(photo.ok(), qPrintable(photo.error));
            arrived << QFileInfo(path).fileName();
        }
        // Sorted so that the comparison does not depend on row order; names is already sorted.
        arrived.sort();
        QCOMPARE(arrived, names);
    }

    // Files of equal names, and one file held twice, travel under names of their own: the
    // rows name the right entry, each file travels once, and the import gives every row the
    // bytes and settings of its own entry.
    void equalNames_data()
    {
        // A path that repeats refers to the same file on disk, written once.
        QTest::addColumn<QStringList>("files"); // in the show's order; a repeat is the same file
        QTest::addColumn<QStringList>("paths"); // the rows' Path
        QTest::addColumn<QStringList>("entries");
        // Splits one string on spaces into a list, which keeps the rows short.
        const auto l = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
        // The second IMG_0001.jpg takes "-2" before its extension, in both the row's Path and the
        // archive entry.
        QTest::newRow("two cameras") << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg Cam1/IMG_0002.jpg")
                                     << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0002.jpg")
                                     << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0002.jpg");
        // The same file twice gives two rows with one Path but only one archive entry.
        QTest::newRow("same photo twice")
            << l("Cam1/IMG_0001.jpg Cam1/IMG_0002.jpg Cam1/IMG_0001.jpg")
            << l("IMG_0001.jpg IMG_0002.jpg IMG_0001.jpg") << l("IMG_0001.jpg IMG_0002.jpg");
        QTest::newRow("both at once")
            << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg Cam2/IMG_0001.jpg Cam1/IMG_0001.jpg")
            << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0001-2.jpg IMG_0001.jpg")
            << l("IMG_0001.jpg IMG_0001-2.jpg");
        // A real file already named IMG_0001-2.jpg collides with the name given to the second
        // camera's file, so it becomes IMG_0001-2-2.jpg.
        QTest::newRow("a name that looks numbered")
            << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg Cam3/IMG_0001-2.jpg")
            << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0001-2-2.jpg")
            << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0001-2-2.jpg");
        // Names that differ only in case clash; the second keeps its own case and extension and
        // takes "-2": img_0001-2.JPG.
        QTest::newRow("names differing in case")
            << l("Cam1/IMG_0001.jpg Cam2/img_0001.JPG") << l("IMG_0001.jpg img_0001-2.JPG")
            << l("IMG_0001.jpg img_0001-2.JPG");
        // Songs are renamed by the same rule as photos.
        QTest::newRow("songs of one name")
            << l("Cam1/IMG_0001.jpg Disc1/song.mp3 Disc2/song.mp3 Disc1/song.mp3")
            << l("IMG_0001.jpg song.mp3 song-2.mp3 song.mp3")
            << l("IMG_0001.jpg song.mp3 song-2.mp3");
    }
    void equalNames()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, entries);
        TestRoot sender;
        ShowTables from(sender.path());
        // Bytes are kept per relative path; a repeated path is written once and keeps the seed of
        // its first position (i + 1).
        QHash<QString, QByteArray> bytes;
        int photos = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QString path = sender.file(files.at(i));
            if (!bytes.contains(files.at(i)))
                bytes.insert(files.at(i), writeFile(path, noisyJpeg(i + 1)));
            // The photo counter advances only on photos, so effects(k) belongs to the k-th photo
            // row, which is what the import check below uses.
            if (SlideShowFiles::isMusic(path))
                SlideShowStore::writeMusic(from.music, QStringLiteral("Show"), path, kNow);
            else
                SlideShowStore::writePhoto(from.photos, QStringLiteral("Show"), path,
                                           effects(photos++), true, kNow);
        }
        const BuildResult built = buildPackage(from.photos, from.music, sender.path(),
                                               QStringLiteral("Show"), QString(), kNow);
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        // The archive is checked with both outside tools as well as listed; the tables come first,
        // then each distinct entry once.
        QCOMPARE(checkedEntryNames(built.packagePath),
                 QStringList({QStringLiteral("Transfer2.cds"), QStringLiteral("Transfer3.cds")}) +
                     entries);
        // Both tables must carry the same Path for each row, in the show's order.
        QCOMPARE(rowPaths(sender.file(QStringLiteral("Transfer2.cds")), transferBasicFields()),
                 paths);
        QCOMPARE(rowPaths(sender.file(QStringLiteral("Transfer3.cds")), transferEffectsFields()),
                 paths);

        TestRoot receiver;
        ShowTables to(receiver.path());
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            built.packagePath, receiver.path(), to.photos, to.music, PhotoSettings(), kNow, {},
            QStringLiteral("Show"));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.photos, photos);
        QCOMPARE(r.photosAdded, photos);
        QCOMPARE(r.music, int(files.size()) - photos);
        QCOMPARE(r.musicAdded, r.music);
        QCOMPARE(r.photosPresent + r.musicPresent, 0);
        // Entries in the sender's order, each with its own file's bytes and its own settings.
        QCOMPARE(to.photos.RecordCount(), photos);
        // Both tables are walked alongside the show's file order: each file advances the cursor of
        // its own table.
        to.photos.First();
        to.music.First();
        for (int i = 0, photo = 0; i < files.size(); ++i) {
            const bool music = SlideShowFiles::isMusic(files.at(i));
            Table &t = music ? to.music : to.photos;
            QVERIFY(!t.Eof());
            const QString stored = t.field(QStringLiteral("FilePath")).toString();
            // Every row points into the receiver's Pictures folder.
            QCOMPARE(QFileInfo(stored).absolutePath(), receiver.file(QStringLiteral("Pictures")));
            // Each row must get the bytes of its own file, so two files with one original name are
            // not mixed up.
            QCOMPARE(fileContents(stored), bytes.value(files.at(i)));
            if (!music)
                QCOMPARE(SlideShowStore::readPhoto(t).tranTime, effects(photo++).tranTime);
            t.Next();
        }
        // One file per distinct source plus the two tables; a repeated file does not arrive twice.
        QCOMPARE(filesIn(receiver.file(QStringLiteral("Pictures"))).size(), bytes.size() + 2);
    }

    // A mobile peer's photo names are made from the row names and stay unique too.
    void mobileNamesStayUnique()
    {
        TestRoot sender;
        ShowTables from(sender.path());
        int seed = 0;
        // Row names are made unique first: the second Beach.jpg becomes Beach-2.jpg. Entry names
        // are then built from those row names, so Beach.png and Beach.jpg both give
        // "PASeaBeach.jpg"; the second becomes "-2", and Beach-2.jpg's "PASeaBeach-2.jpg" clashes
        // again and becomes "-2-2".
        for (const char *file : {"Cam1/Beach.png", "Cam2/Beach.jpg", "Cam3/Beach.jpg"}) {
            const QString path = sender.file(QLatin1String(file));
            // seed is incremented first, so the files get seeds 1 to 3 and settings effects(1) to
            // effects(3).
            writeFile(path, noisyJpeg(++seed));
            SlideShowStore::writePhoto(from.photos, QStringLiteral("Sea"), path, effects(seed),
                                       true, kNow);
        }
        const BuildResult built =
            buildPackage(from.photos, from.music, sender.path(), QStringLiteral("Sea"),
                         QStringLiteral("CorvanoApp1:PhoneMobile"), kNow);
        QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
        QCOMPARE(checkedEntryNames(built.packagePath),
                 (QStringList{QStringLiteral("Transfer2.cds"), QStringLiteral("Transfer3.cds"),
                              QStringLiteral("PASeaBeach.jpg"), QStringLiteral("PASeaBeach-2.jpg"),
                              QStringLiteral("PASeaBeach-2-2.jpg")}));
        QCOMPARE(rowPaths(sender.file(QStringLiteral("Transfer2.cds")), transferBasicFields()),
                 (QStringList{QStringLiteral("Beach.png"), QStringLiteral("Beach.jpg"),
                              QStringLiteral("Beach-2.jpg")}));
    }

    // A show sent A->B, imported, and sent back B->A, twice: each side keeps one entry per row
    // of its show, A's entries keep pointing at A's own files, nothing is copied into A's
    // Pictures, the counts say what was added and what was there, and A can still send the
    // show. A setting changed on B comes back into A's entry.
    void sendBackTwice_data()
    {
        // A repeated path is the same file on disk.
        QTest::addColumn<QStringList>("files"); // the show's photos; a repeat is the same file
        // Equal seeds give equal bytes, so the second row has two paths holding identical
        // contents.
        QTest::addColumn<QList<int>>("seeds");  // their bytes: one seed, the same bytes
        QTest::newRow("two cameras and a photo twice")
            << QStringList{QStringLiteral("Cam1/IMG_0001.jpg"), QStringLiteral("Cam2/IMG_0001.jpg"),
                           QStringLiteral("Cam1/IMG_0002.jpg"), QStringLiteral("Cam1/IMG_0001.jpg")}
            << QList<int>{1, 2, 3, 1};
        QTest::newRow("one photo copied into two folders")
            << QStringList{QStringLiteral("Cam1/IMG_0001.jpg"), QStringLiteral("Copy/IMG_0001.jpg"),
                           QStringLiteral("Cam1/IMG_0002.jpg")}
            << QList<int>{1, 1, 3};
    }
    void sendBackTwice()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<int>, seeds);
        const int photos = int(files.size());
        // Distinct paths, not distinct contents: the second row has three paths even though two
        // share their bytes.
        const int distinct = int(QSet<QString>(files.cbegin(), files.cend()).size());
        TestRoot a;
        ShowTables atables(a.path());
        for (int i = 0; i < photos; ++i) {
            const QString path = a.file(files.at(i));
            // A repeated path is written only on its first occurrence.
            if (!QFileInfo::exists(path))
                writeFile(path, noisyJpeg(seeds.at(i)));
            SlideShowStore::writePhoto(atables.photos, QStringLiteral("Trip"), path, effects(i),
                                       true, kNow);
        }
        writeFile(a.file(QStringLiteral("Music/song.mp3")), QByteArray(7000, 's'));
        SlideShowStore::writeMusic(atables.music, QStringLiteral("Trip"),
                                   a.file(QStringLiteral("Music/song.mp3")), kNow);
        // Snapshot of A's entries before any transfer; every return from B must leave A's entries
        // equal to this.
        const QStringList aEntries = entriesOf(atables);
        // Entry names of A's first package, compared at the end to show that the round trips left
        // A's show buildable unchanged.
        const QStringList firstNames =
            entryNames(buildPackage(atables.photos, atables.music, a.path(), QStringLiteral("Trip"),
                                    QString(), kNow)
                           .packagePath);

        TestRoot b;
        ShowTables btables(b.path());
        QStringList bEntries;
        for (int round = 0; round < 2; ++round) {
            const BuildResult toB = buildPackage(atables.photos, atables.music, a.path(),
                                                 QStringLiteral("Trip"), QString(), kNow);
            QVERIFY2(toB.error.isEmpty(), qPrintable(toB.error));
            const ImportResult atB = PackageImport::ImportSlideShowPackage(
                toB.packagePath, b.path(), btables.photos, btables.music, PhotoSettings(), kNow, {},
                QStringLiteral("Trip"));
            QVERIFY2(atB.error.isEmpty(), qPrintable(atB.error));
            QCOMPARE(atB.photos, photos);
            // Round 0 adds everything to B; round 1 finds every photo and the song already there.
            QCOMPARE(atB.photosAdded, round == 0 ? photos : 0);
            QCOMPARE(atB.photosPresent, round == 0 ? 0 : photos);
            QCOMPARE(atB.musicAdded, round == 0 ? 1 : 0);
            QCOMPARE(atB.musicPresent, round == 0 ? 0 : 1);
            if (round == 0)
                bEntries = entriesOf(btables);
            // The second round must leave B's entries exactly as the first round made them.
            QCOMPARE(entriesOf(btables), bEntries);
            // Each photo file and the song once, beside the received tables.
            QCOMPARE(filesIn(b.file(QStringLiteral("Pictures"))).size(), distinct + 1 + 2);

            const BuildResult toA = buildPackage(btables.photos, btables.music, b.path(),
                                                 QStringLiteral("Trip"), QString(), kNow);
            QVERIFY2(toA.error.isEmpty(), qPrintable(toA.error));
            const ImportResult atA = PackageImport::ImportSlideShowPackage(
                toA.packagePath, a.path(), atables.photos, atables.music, PhotoSettings(), kNow, {},
                QStringLiteral("Trip"));
            QVERIFY2(atA.error.isEmpty(), qPrintable(atA.error));
            QCOMPARE(atA.photos, photos);
            // Back on A, every file is recognised as already present, so nothing is added.
            QCOMPARE(atA.photosAdded, 0);
            QCOMPARE(atA.photosPresent, photos);
            QCOMPARE(atA.music, 1);
            QCOMPARE(atA.musicAdded, 0);
            QCOMPARE(atA.musicPresent, 1);
            QCOMPARE(entriesOf(atables), aEntries);
            // A's Pictures holds only the received tables: A's entries keep their original files
            // and no copies are made.
            QCOMPARE(
                filesIn(a.file(QStringLiteral("Pictures"))),
                (QStringList{QStringLiteral("Transfer2.cds"), QStringLiteral("Transfer3.cds")}));
        }
        // After two round trips A must still build, with the same entry names as its first
        // package.
        const BuildResult again = buildPackage(atables.photos, atables.music, a.path(),
                                               QStringLiteral("Trip"), QString(), kNow);
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QCOMPARE(entryNames(again.packagePath), firstNames);

        // B gives its second photo another time; sent back, A's second entry takes it.
        btables.photos.First();
        btables.photos.Next();
        btables.photos.Edit();
        btables.photos.setField(QStringLiteral("TranTime"), 42);
        btables.photos.Post();
        const BuildResult changed = buildPackage(btables.photos, btables.music, b.path(),
                                                 QStringLiteral("Trip"), QString(), kNow);
        // This import passes no show name, unlike the ones in the loop.
        const ImportResult back = PackageImport::ImportSlideShowPackage(
            changed.packagePath, a.path(), atables.photos, atables.music, PhotoSettings(), kNow);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        // All photos are found present on A; nothing is added.
        QCOMPARE(back.photosPresent, photos);
        QStringList expected = aEntries;
        // Only the second entry changes. effects(1).tranTime is 4, so "|4|" becomes "|42|" in that
        // entry's string.
        expected[1].replace(QStringLiteral("|%1|").arg(effects(1).tranTime),
                            QStringLiteral("|42|"));
        QCOMPARE(entriesOf(atables), expected);
    }

    void addTo()
    {
        TestRoot root;
        ShowTables tables(root.path());
        // A 40×30 image whose two halves are both red, so every pixel is red.
        const QImage red = PictureFiles::twoHalves(QSize(40, 30), Qt::red, Qt::red);
        const QString folder = root.file(QStringLiteral("Received"));
        QDir().mkpath(folder);
        // Saves the image into the folder under the label's name with ".jpg" added, and adds a
        // photo row for the show with the given settings.
        AddToResult r = AddToSlideShow::addReceivedPhoto(red, QStringLiteral("Receive Photo"),
                                                         folder, QStringLiteral("Show"),
                                                         tables.photos, effects(1), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.labelText, QStringLiteral("Receive Photo.jpg"));
        // Reading the saved file back must give a red pixel, which shows that the image was
        // written and not just named.
        QVERIFY(PictureFiles::isRed(QImage(r.savedPath).pixel(5, 5)));
        QVERIFY(tables.photos.Locate({QStringLiteral("SLSName"), QStringLiteral("FilePath")},
                                     {QStringLiteral("Show"), r.savedPath}));
        QCOMPARE(SlideShowStore::readPhoto(tables.photos).object, effects(1).object);
        // A label with both kinds of path separator and a ".." is reduced to its last part,
        // Picture7.png, saved directly in the folder with its extension kept.
        r = AddToSlideShow::addReceivedPhoto(red, QStringLiteral("C:/peer/x/..\\Picture7.png"),
                                             folder, QStringLiteral("Show"), tables.photos,
                                             effects(1), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.savedPath, QDir(folder).filePath(QStringLiteral("Picture7.png")));
        // A label naming a ".cds" file is refused: the error names it and no such file appears in
        // the folder.
        r = AddToSlideShow::addReceivedPhoto(red, QStringLiteral("/x/Options.cds"), folder,
                                             QStringLiteral("Show"), tables.photos, effects(1),
                                             kNow);
        QVERIFY(r.error.contains(QStringLiteral("Options.cds")));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Options.cds"))));
        // Two photo rows: the refused label added none.
        QCOMPARE(tables.count(tables.photos, QStringLiteral("Show")), 2);
    }
};

// Generates main() that runs every private slot; the .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestTransferPackage)
#include "tst_transferpackage.moc"
