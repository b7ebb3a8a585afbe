// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and damaged packages: each is refused with a message naming what is wrong, nothing is
// written outside the unpack folder, nothing reaches Pictures and no entry is added.
#include "PackageFixture.h"
#include "platform/services/AppSettings.h"
#include "sharing/package/PackageImport.h"
#include "sharing/package/PackageImporter.h"
#include "sharing/package/TransferPackage.h"

#include <QSignalSpy>

#include <sys/statvfs.h>

namespace {

// A fixed moment handed to every writePhoto, BuildEffectsTable and import call, so the tables
// built here carry the same dates on every run.
const QDateTime kNow(QDate(2020, 2, 2), QTime(2, 2, 2));

// Python that writes a zip at sys.argv[1]; `add(name, data, mode=None, method=DEFLATED)`.
const QString kPrelude =
    QStringLiteral("import sys, zipfile, os\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                   "def add(name, data, mode=None, method=zipfile.ZIP_DEFLATED):\n"
                   "    i = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))\n"
                   "    i.compress_type = method\n"
                   "    if mode is not None:\n"
                   "        i.create_system = 3\n"
                   "        i.external_attr = mode << 16\n"
                   "    z.writestr(i, data)\n");

} // namespace

// Each slot builds a fresh TestRoot and ShowTables and writes a package with the Python prelude.
// Most then hand it to expectRefused, which checks the error text and that neither the root's file
// tree nor the two tables changed.
class TestPackageImport : public QObject
{
    Q_OBJECT

private:
    // A valid effects table built by the program itself, for packages made by hand.
    QByteArray validTable(const TestRoot &root)
    {
        // A second pair of tables on the same root, used only as a source for the effects table;
        // this function never calls SaveToFile on them.
        ShowTables tables(root.path());
        const QString photo = root.file(QStringLiteral("x/good.jpg"));
        // writePhoto is given a real file; the packages later ship their own bytes under good.jpg,
        // not this JPEG.
        writeFile(photo, noisyJpeg(1));
        // Exactly one photo row in show "Show", so the built transfer table has one row;
        // untrustedTableIsReadOnly relies on that count.
        SlideShowStore::writePhoto(tables.photos, QStringLiteral("Show"), photo, PhotoSettings(),
                                   true, kNow);
        // showFiles gathers the show's files from both tables; each element's rowPath becomes that
        // row's Path in the built table.
        const auto files =
            TransferPackage::showFiles(tables.photos, tables.music, QStringLiteral("Show"));
        // Built under made/ and returned as bytes, so callers write their own copy (t.cds) and may
        // damage it freely.
        const QString path = root.file(QStringLiteral("made/Transfer3.cds"));
        QDir().mkpath(root.file(QStringLiteral("made")));
        TransferPackage::BuildEffectsTable(path, QStringLiteral("Show"), files, kNow);
        return fileContents(path);
    }

    // An effects table of the program's own making whose rows carry these Paths, all of show.
    QByteArray tableWithPaths(const TestRoot &root, const QStringList &paths,
                              const QString &show = QStringLiteral("Show"))
    {
        // Same as validTable, but with one row per requested path and the show name given.
        ShowTables tables(root.path());
        const QString photo = root.file(QStringLiteral("x/good.jpg"));
        writeFile(photo, noisyJpeg(1));
        // One row per path, all of the same photo, so the files returned below can be paired index
        // by index with paths.
        for (int i = 0; i < paths.size(); ++i)
            SlideShowStore::writePhoto(tables.photos, show, photo, PhotoSettings(), true, kNow);
        auto files = TransferPackage::showFiles(tables.photos, tables.music, show);
        // Overwrites each row's Path with a name the program would never write itself; for
        // {good.jpg, sub/evil.jpg}, row 1 holds good.jpg and row 2 sub/evil.jpg.
        for (size_t i = 0; i < files.size(); ++i)
            files[i].rowPath = paths.at(qsizetype(i));
        const QString path = root.file(QStringLiteral("made/Transfer3.cds"));
        QDir().mkpath(root.file(QStringLiteral("made")));
        // Starts from no file at this path, since validTable and this function build at the same
        // place.
        QFile::remove(path);
        TransferPackage::BuildEffectsTable(path, show, files, kNow);
        return fileContents(path);
    }

    // Every entry of both tables, in order.
    static QStringList entriesOf(ShowTables &tables)
    {
        // Each entry as "name|path", photos first, then music. It walks under whatever filter the
        // tables hold, unlike ShowTables::count, which clears it.
        QStringList entries;
        for (Table *t : {&tables.photos, &tables.music})
            for (t->First(); !t->Eof(); t->Next())
                entries << t->field(QStringLiteral("SLSName")).toString() + QLatin1Char('|') +
                               t->field(QStringLiteral("FilePath")).toString();
        return entries;
    }

    // Runs an import that must fail and proves it left no trace: error text, import flag, table
    // entries, unsaved changes and the whole tree under root.
    void expectRefused(const TestRoot &root, ShowTables &tables, const QString &package,
                       const QString &fragment, const PackageLimits &limits = {},
                       const QString &announcedShow = {})
    {
        // The snapshot includes what the test itself made (t.cds, Transfer.zip, made/, x/), so
        // only the import's leftovers can make the lists differ.
        const QStringList before = treeOf(root.path());
        const QStringList entries = entriesOf(tables);
        // Default limits when the caller gives none; an empty announcedShow means no show was
        // announced, as the last otherShow row uses it.
        const ImportResult r =
            PackageImport::ImportSlideShowPackage(package, root.path(), tables.photos, tables.music,
                                                  PhotoSettings(), kNow, limits, announcedShow);
        // A substring match, so each data row names only the telling part of the message; on
        // failure the whole error is printed.
        QVERIFY2(r.error.contains(fragment), qPrintable(r.error));
        // A message naming the internal folder .Pictures-unpacking fails the test, so refusals
        // must be worded in terms of the package.
        QVERIFY2(!r.error.contains(QLatin1String(".Pictures-unpacking")), qPrintable(r.error));
        QVERIFY(!r.imported);
        QCOMPARE(entriesOf(tables), entries);
        // Beyond equal entries, neither table may hold unsaved changes left by a half-done import.
        QVERIFY(!tables.photos.modified());
        QVERIFY(!tables.music.modified());
        // Pictures (made by the import when missing) stays as it was; no unpacking folder is
        // left.
        QStringList after = treeOf(root.path());
        // The import may create Pictures even when it refuses; that is tolerated only if Pictures
        // did not exist before and is empty now.
        if (!before.contains(QStringLiteral("Pictures"))) {
            after.removeAll(QStringLiteral("Pictures"));
            QVERIFY(QDir(root.file(QStringLiteral("Pictures"))).isEmpty());
        }
        // Any leftover, such as a hidden unpacking folder (treeOf lists hidden entries) or an
        // escaped evil.jpg beside Pictures, makes the lists differ.
        QCOMPARE(after, before);
    }

private slots:
    // Every package is written by /usr/bin/python3, and runPython only warns when it fails, so a
    // missing interpreter is reported here once.
    void initTestCase() { QVERIFY(QFileInfo::exists(QStringLiteral("/usr/bin/python3"))); }

    // Names and kinds of entry that would write outside Pictures or make a link there.
    void hostileEntries_data()
    {
        // script is Python appended to kPrelude after a valid table and a harmless good.jpg;
        // fragment is a substring of the expected error.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("fragment");
        // "../evil.jpg" climbs one folder out of the unpack folder; hostileEntries then checks
        // that root/evil.jpg was not written.
        QTest::newRow("zip slip") << "add('../evil.jpg', b'x')"
                                  << "leads out of the unpack folder";
        QTest::newRow("deep zip slip") << "add('a/../../evil.jpg', b'x')"
                                       << "leads out";
        QTest::newRow("absolute") << "add('/tmp/evil.jpg', b'x')"
                                  << "absolute path";
        QTest::newRow("backslash") << "add('..\\\\evil.jpg', b'x')"
                                   << "backslash";
        QTest::newRow("drive letter") << "add('C:evil.jpg', b'x')"
                                      << "drive letter";
        // Likewise "\\n" reaches Python as \n, so the entry name holds a real newline.
        QTest::newRow("control character") << "add('evil\\n.jpg', b'x')"
                                           << "control characters";
        // The mode goes into the high 16 bits of external_attr with create_system 3 (Unix):
        // 0o120777 is a symbolic link whose data is its target, 0o020644 a character device, and
        // 0o010644 a FIFO.
        QTest::newRow("symbolic link") << "add('link.jpg', b'/etc/passwd', 0o120777)"
                                       << "symbolic link";
        QTest::newRow("device") << "add('dev.jpg', b'', 0o020644)"
                                << "device";
        QTest::newRow("fifo") << "add('pipe.jpg', b'', 0o010644)"
                              << "special file";
    }
    void hostileEntries()
    {
        QFETCH(QString, script);
        QFETCH(QString, fragment);
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        // The valid table is written to t.cds, which the script reads as sys.argv[2].
        writeFile(table, validTable(root));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        // The package holds a valid table and a harmless photo before the hostile entry, so the
        // hostile entry is the only reason left to refuse.
        runPython(kPrelude +
                      QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                     "add('good.jpg', b'fine')\n") +
                      script + QStringLiteral("\nz.close()\n"),
                  {package, table});
        // runPython does not fail the test on its own; this catches a missing package before
        // expectRefused would report an unrelated error.
        QVERIFY(QFileInfo::exists(package));
        expectRefused(root, tables, package, fragment);
        // Beyond the unchanged tree, the two places the escaping names aim at are checked; /tmp
        // lies outside root, where treeOf cannot see it.
        QVERIFY(!QFileInfo::exists(root.file(QStringLiteral("evil.jpg"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.jpg")));
    }

    // Bombs, lies and damage, caught from the directory or while unpacking.
    void damagedPackages_data()
    {
        QTest::addColumn<QString>("script");
        // maxEntries and maxBytes go into the PackageLimits of each row; the other limits keep
        // their defaults.
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("fragment");
        // 16 << 30 is 17179869184 bytes (16 GiB), the same as the settings default, so in most
        // rows only the row's own cause can trip.
        const qint64 big = 16LL << 30;
        // 50 MiB of zero bytes deflates to a tiny fraction of that, far past a 200-fold growth.
        QTest::newRow("ratio bomb") << "add('zeros.jpg', bytes(50 << 20))" << qint64(10000) << big
                                    << "grow more than 200 times";
        // Forty entries of 900 KiB of zeros each, about 35 MiB in all, every one of them highly
        // compressible.
        QTest::newRow("many small bombs")
            << "for n in range(40): add('z%d.jpg' % n, bytes(900 << 10))" << qint64(10000) << big
            << "grow more than 200 times";
        // Sixty photos plus Transfer3.cds make 61 entries against a limit of 50.
        QTest::newRow("too many entries") << "for n in range(60): add('e%d.jpg' % n, b'e')"
                                          << qint64(50) << big << "more than the 50 allowed";
        // 3 MiB of random bytes, stored and not compressed, so the ratio stays near 1 and only the
        // 2 MiB total (2097152 bytes) is exceeded.
        QTest::newRow("too many bytes")
            << "add('r.jpg', os.urandom(3 << 20), None, zipfile.ZIP_STORED)" << qint64(10000)
            << qint64(2 << 20) << "more than the 2097152 bytes allowed";
        // Sizes in both headers say 1000 bytes; the data inflates to 4 MiB.
        QTest::newRow("lying sizes") << "add('lie.jpg', os.urandom(1000) + bytes(4 << 20))\n"
                                        "z.close()\n"
                                        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                        "import struct\n"
                                        "size = (4 << 20) + 1000\n"
                                        "pos = 0\n"
                                        "while True:\n"
                                        "    pos = b.find(struct.pack('<I', size), pos)\n"
                                        "    if pos < 0: break\n"
                                        "    b[pos:pos+4] = struct.pack('<I', 1000)\n"
                                        "open(sys.argv[1], 'wb').write(bytes(b))\n"
                                        "z = zipfile.ZipFile(sys.argv[2], 'w')"
                                     << qint64(10000) << big << "\"lie.jpg\" of the archive";
        // Keeping the first half drops the central directory at the end of the file, so the
        // archive cannot be opened at all. The script then opens a new zip at sys.argv[2], so the
        // closing z.close() added by damagedPackages writes scratch.zip and not the package.
        QTest::newRow("truncated") << "add('r.jpg', os.urandom(200000))\n"
                                      "z.close()\n"
                                      "b = open(sys.argv[1], 'rb').read()\n"
                                      "open(sys.argv[1], 'wb').write(b[:len(b)//2])\n"
                                      "z = zipfile.ZipFile(sys.argv[2], 'w')"
                                   << qint64(10000) << big << "Cannot open the archive";
        // Flips every bit of the byte at offset 150000, which lies before the end of the 200000
        // stored bytes, so the directory at the end stays readable and the damage is only found
        // while unpacking.
        QTest::newRow("damaged data")
            << "add('r.jpg', os.urandom(200000), None, zipfile.ZIP_STORED)\n"
               "z.close()\n"
               "b = bytearray(open(sys.argv[1], 'rb').read())\n"
               "b[150000] ^= 0xFF\n"
               "open(sys.argv[1], 'wb').write(bytes(b))\n"
               "z = zipfile.ZipFile(sys.argv[2], 'w')"
            << qint64(10000) << big << "is damaged";
    }
    // Runs one row of damagedPackages_data against a package whose first entry is a valid table.
    void damagedPackages()
    {
        QFETCH(QString, script);
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, fragment);
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        writeFile(table, validTable(root));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        // The table comes first: refusing late must still leave nothing behind.
        runPython(kPrelude +
                      QStringLiteral("add('Transfer3.cds', open(sys.argv[3],'rb').read())\n") +
                      script + QStringLiteral("\nz.close()\n"),
                  {package, root.file(QStringLiteral("scratch.zip")), table});
        // Only the two bounds from the row are set; maxRatio and keepFreeBytes stay as
        // PackageLimits makes them.
        PackageLimits limits;
        limits.maxEntries = maxEntries;
        limits.maxTotalBytes = maxBytes;
        expectRefused(root, tables, package, fragment, limits);
    }

    // Transfer tables that are not ours: refused by name, the package's files not placed.
    void hostileTables_data()
    {
        // sql runs through Python's sqlite3 on a copy of the valid table; an empty sql instead
        // replaces the file with plain text.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not a table") << QString() << "not a SQLite database";
        // corvano_fields counts positions from 0 and the message counts fields from 1, so position
        // 2 is reported as field 3.
        QTest::newRow("wrong field") << "UPDATE corvano_fields SET name = 'Pfad' WHERE position = 2"
                                     << "field 3 is \"Pfad\" where \"Path\" is expected";
        QTest::newRow("wrong size")
            << "UPDATE corvano_fields SET size = 400 WHERE position = 2"
            << "the field \"Path\" holds 400 characters where 200 are expected";
        QTest::newRow("extra view") << "CREATE VIEW v AS SELECT 1"
                                    << "unexpected schema object \"v\"";
        QTest::newRow("trigger") << "CREATE TRIGGER t AFTER INSERT ON records BEGIN SELECT 1; END"
                                 << "unexpected schema object \"t\"";
        // SQLite's printf with %.60c repeats the character 60 times, ten over the 50-character
        // limit.
        QTest::newRow("over-long name") << "UPDATE records SET Name = printf('%.60c', 'n')"
                                        << "longer than 50 characters";
        // 1e999 is beyond the range of a double, so SQLite stores it as infinity; the message
        // names the field ObjDepth.
        QTest::newRow("not a number") << "UPDATE records SET ObjDepth = 1e999"
                                      << "ObjDepth";
        // char(10) puts a newline inside the show name.
        QTest::newRow("control characters") << "UPDATE records SET Name = 'a' || char(10) || 'b'"
                                            << "control characters";
        // The statement has no WHERE, so every row's Path becomes "..".
        QTest::newRow("path of dots") << "UPDATE records SET Path = '..'"
                                      << "names no file";
    }
    // Builds a transfer table that is broken by one SQL statement, packs it with a harmless photo,
    // and expects a refusal naming the fault.
    void hostileTables()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        if (sql.isEmpty()) {
            writeFile(table, "this is a text file, not a table\n");
        } else {
            writeFile(table, validTable(root));
            // The statement from the data row runs as given and is committed, so the package
            // carries the changed table.
            runPython(QStringLiteral("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "c.execute(sys.argv[2])\n"
                                     "c.commit()\n"),
                      {table, sql});
        }
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('good.jpg', b'fine')\nz.close()\n"),
                  {package, table});
        expectRefused(root, tables, package, fragment);
    }

    // A received table is only read: the table refuses changes and never writes its file.
    void untrustedTableIsReadOnly()
    {
        // Checks that a table opened as untrusted can only be read.
        TestRoot root;
        const QString path = root.file(QStringLiteral("Transfer3.cds"));
        writeFile(path, validTable(root));
        const QByteArray before = fileContents(path);
        Table table(transferEffectsFields());
        // Set before OpenTransferTable, which is the order this test uses.
        table.setUntrustedReadOnly(true);
        TransferPackage::OpenTransferTable(table, path);
        // One row, because validTable writes a single photo.
        QCOMPARE(table.RecordCount(), 1);
        // Each change, and saving, must raise TableError instead of touching the data.
        QVERIFY_THROWS_EXCEPTION(TableError, table.Append());
        QVERIFY_THROWS_EXCEPTION(TableError, table.Edit());
        QVERIFY_THROWS_EXCEPTION(TableError, table.Delete());
        QVERIFY_THROWS_EXCEPTION(TableError, table.SaveToFile());
        table.Close();
        // Opening and closing left the file byte-for-byte as it was.
        QCOMPARE(fileContents(path), before);
    }

    // A row's Path must be a bare name: one naming folders, dots, nothing or the package's own
    // table is refused with its row named, never cut down to a name that other rows share.
    void hostileRowPaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("fragment");
        const QString good = QStringLiteral("good.jpg");
        // Builds the expected message for row n; shown is the path as the message should print it,
        // so the newline in "evil\n.jpg" appears as \x0a.
        const auto row = [](int n, const QString &shown) {
            return QStringLiteral("row %1: the field \"Path\" holds \"%2\", which is not a bare "
                                  "file name")
                .arg(n)
                .arg(shown);
        };
        // In C++ this is ../../etc\evil.jpg: forward slashes and a backslash mixed in one path.
        QTest::newRow("parent folders") << QStringList{good, QStringLiteral("../../etc\\evil.jpg")}
                                        << row(2, QStringLiteral("../../etc\\evil.jpg"));
        QTest::newRow("folder") << QStringList{good, QStringLiteral("sub/evil.jpg")}
                                << row(2, QStringLiteral("sub/evil.jpg"));
        QTest::newRow("backslash folder") << QStringList{good, QStringLiteral("sub\\evil.jpg")}
                                          << row(2, QStringLiteral("sub\\evil.jpg"));
        QTest::newRow("absolute") << QStringList{good, QStringLiteral("/tmp/evil.jpg")}
                                  << row(2, QStringLiteral("/tmp/evil.jpg"));
        QTest::newRow("drive letter") << QStringList{good, QStringLiteral("C:\\evil.jpg")}
                                      << row(2, QStringLiteral("C:\\evil.jpg"));
        QTest::newRow("control character") << QStringList{good, QStringLiteral("evil\n.jpg")}
                                           << row(2, QStringLiteral("evil\\x0a.jpg"));
        // Differs in case from Transfer3.cds and is still refused, so the name is compared without
        // regard to case.
        QTest::newRow("the package's table") << QStringList{good, QStringLiteral("transfer3.CDS")}
                                             << row(2, QStringLiteral("transfer3.CDS"));
        QTest::newRow("dot dot") << QStringList{good, QStringLiteral("..")}
                                 << "row 2: the field \"Path\" names no file (\"..\")";
        // A dot with spaces around it is reported as naming no file, like a plain dot, just as the
        // blank row is reported like the empty one.
        QTest::newRow("dot") << QStringList{good, QStringLiteral(" . ")}
                             << "row 2: the field \"Path\" names no file (\" . \")";
        QTest::newRow("empty") << QStringList{good, QString()}
                               << "row 2: the field \"Path\" names no file (\"\")";
        QTest::newRow("blank") << QStringList{good, QStringLiteral("   ")}
                               << "row 2: the field \"Path\" names no file (\"   \")";
        // Each of these once became the same entry "evil.jpg".
        QTest::newRow("four ways to one name")
            << QStringList{QStringLiteral("../evil.jpg"), QStringLiteral("..\\evil.jpg"),
                           QStringLiteral("x/evil.jpg"), QStringLiteral("/evil.jpg")}
            << row(1, QStringLiteral("../evil.jpg"));
    }
    // Packs a table whose rows carry hostile Paths next to photos named good.jpg and evil.jpg, and
    // expects the first bad row to be named.
    void hostileRowPaths()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, fragment);
        TestRoot root;
        ShowTables tables(root.path());
        // A show the tables hold already stays as it is.
        SlideShowStore::writePhoto(tables.photos, QStringLiteral("Show"),
                                   root.file(QStringLiteral("mine.jpg")), PhotoSettings(), true,
                                   kNow);
        // Saved so that SlideShow.cds exists on disk and expectRefused's snapshot proves the
        // receiver's own show untouched.
        tables.photos.SaveToFile();
        const QString table = root.file(QStringLiteral("t.cds"));
        writeFile(table, tableWithPaths(root, paths));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        // The package also carries evil.jpg, so any path cut down to its last part would find a
        // file to place.
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('good.jpg', b'fine')\n"
                                            "add('evil.jpg', b'evil')\nz.close()\n"),
                  {package, table});
        expectRefused(root, tables, package, fragment);
        QVERIFY(!QFileInfo::exists(root.file(QStringLiteral("evil.jpg"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.jpg")));
    }

    // A package whose rows name a show other than the one announced, or two shows, is refused
    // with both names; the tables and Pictures stay as they were.
    void otherShow_data()
    {
        // announced is the show the receiver was told to expect; sql, when not empty, alters the
        // table before it is packed.
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        // The rows would go into a show the receiver holds, under another show's name.
        QTest::newRow("another show announced")
            << "Holiday" << QString()
            << "announced as the slide show \"Holiday\", but its row 1 names the slide show "
               "\"Show\"";
        // ID 2 is the second row; row 1 stays in "Show".
        QTest::newRow("a row of another show")
            << "Show"
            << "UPDATE records SET Name = 'Summer' WHERE ID = 2"
            << "announced as the slide show \"Show\", but its row 2 names the slide show "
               "\"Summer\"";
        QTest::newRow("two shows, none announced")
            << QString() << "UPDATE records SET Name = 'Summer' WHERE ID = 2"
            << "its row 1 names the slide show \"Show\" and its row 2 the slide show \"Summer\"";
    }
    void otherShow()
    {
        QFETCH(QString, announced);
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        TestRoot root;
        ShowTables tables(root.path());
        // The receiver already holds Pictures/a.jpg under show "Show", the same name as the
        // package's first photo.
        const QString mine = root.file(QStringLiteral("Pictures/a.jpg"));
        writeFile(mine, noisyJpeg(5));
        SlideShowStore::writePhoto(tables.photos, QStringLiteral("Show"), mine, PhotoSettings(),
                                   true, kNow);
        tables.photos.SaveToFile();
        const QString table = root.file(QStringLiteral("t.cds"));
        // Two rows, a.jpg and b.jpg, both in show "Show".
        writeFile(table, tableWithPaths(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        // With no sql both rows stay in "Show", which only clashes with the announced "Holiday".
        if (!sql.isEmpty())
            runPython(QStringLiteral("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "c.execute(sys.argv[2])\n"
                                     "c.commit()\n"),
                      {table, sql});
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('a.jpg', b'a')\nadd('b.jpg', b'b')\nz.close()\n"),
                  {package, table});
        // announced becomes announcedShow; the last row passes an empty string, meaning none was
        // announced.
        expectRefused(root, tables, package, fragment, {}, announced);
        // noisyJpeg is deterministic for a seed, so this proves the receiver's a.jpg was not
        // replaced by the package's b"a".
        QCOMPARE(fileContents(mine), noisyJpeg(5));
    }

    // The importer carries the announced show to the unpacking off this thread.
    void importerChecksTheAnnouncedShow()
    {
        // Runs the same refusal through PackageImporter, which reports its ImportResult through
        // the finished signal as argument 0.
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        writeFile(table, validTable(root));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('good.jpg', b'fine')\nz.close()\n"),
                  {package, table});
        PackageImporter importer(tables.photos, tables.music);
        QSignalSpy finished(&importer, &PackageImporter::finished);
        // The empty braces are the default limits; start returning true only means the work began.
        QVERIFY(importer.start(package, root.path(), PhotoSettings(), kNow, {},
                               QStringLiteral("Winter")));
        // QTRY_COMPARE keeps the event loop running until finished arrives, or its timeout passes.
        QTRY_COMPARE(finished.count(), 1);
        // takeFirst empties the spy, so the second run is again awaited with a count of 1.
        ImportResult r = finished.takeFirst().at(0).value<ImportResult>();
        QVERIFY2(r.error.contains(QLatin1String("\"Winter\"")) &&
                     r.error.contains(QLatin1String("\"Show\"")),
                 qPrintable(r.error));
        // A refused import leaves Pictures empty and adds no row.
        QVERIFY(QDir(root.file(QStringLiteral("Pictures"))).isEmpty());
        QCOMPARE(tables.photos.RecordCount(), 0);
        // The same package with the right show succeeds, proving that the first refusal came from
        // the announced name alone.
        QVERIFY(importer.start(package, root.path(), PhotoSettings(), kNow, {},
                               QStringLiteral("Show")));
        QTRY_COMPARE(finished.count(), 1);
        r = finished.takeFirst().at(0).value<ImportResult>();
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.photosAdded, 1);
        // Pictures/good.jpg holds the package's bytes "fine", not the JPEG that validTable made.
        QCOMPARE(fileContents(root.file(QStringLiteral("Pictures/good.jpg"))), QByteArray("fine"));
    }

    // The transfer table is read and checked before any photo is unpacked: a damaged photo
    // that comes first in the archive is never reached when the table is refused.
    void tableBeforePhotos()
    {
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        // "x/r.jpg" is not a bare name, so the table alone is reason to refuse.
        writeFile(table, tableWithPaths(root, {QStringLiteral("x/r.jpg")}));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        // The damaged r.jpg is written first; the zip is then reopened in append mode ('a') so
        // Transfer3.cds comes after it. Unpacking in archive order would report "is damaged"
        // instead of the table's fault.
        runPython(kPrelude + QStringLiteral("add('r.jpg', os.urandom(200000), None, "
                                            "zipfile.ZIP_STORED)\n"
                                            "z.close()\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "b[150000] ^= 0xFF\n"
                                            "open(sys.argv[1], 'wb').write(bytes(b))\n"
                                            "z = zipfile.ZipFile(sys.argv[1], 'a')\n"
                                            "add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "z.close()\n"),
                  {package, table});
        expectRefused(root, tables, package, QStringLiteral("row 1: the field \"Path\" holds"));
    }

    // What is to be unpacked must fit on the disk with room to spare, checked before the tables
    // and again before the photos are unpacked; the message names both sizes.
    void diskSpace_data()
    {
        // false means even the tables do not fit; true means they fit and only the photo does not.
        QTest::addColumn<bool>("tablesFit");
        QTest::newRow("the tables do not fit") << false;
        QTest::newRow("the photos do not fit") << true;
    }
    void diskSpace()
    {
        QFETCH(bool, tablesFit);
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        writeFile(table, validTable(root));
        // The size named in the message when the tables do not fit.
        const qint64 tableSize = QFileInfo(table).size();
        // The photo's headers claim 2 GiB; it is never unpacked, so the lie is not seen.
        const qint64 claimed = 0x7fffffff;
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        // The uncompressed size sits 22 bytes into the local header, and 24 bytes into the central
        // entry. That entry starts 46 bytes before its file name, which is found by searching from
        // start_dir. Both fields get the claimed size.
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('good.jpg', os.urandom(1000))\n"
                                            "z.close()\n"
                                            "import struct\n"
                                            "r = zipfile.ZipFile(sys.argv[1])\n"
                                            "local = r.getinfo('good.jpg').header_offset\n"
                                            "central = r.start_dir\n"
                                            "r.close()\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "b[local + 22:local + 26] = struct.pack('<I', %1)\n"
                                            "entry = b.find(b'good.jpg', central) - 46\n"
                                            "b[entry + 24:entry + 28] = struct.pack('<I', %1)\n"
                                            "open(sys.argv[1], 'wb').write(bytes(b))\n")
                                 .arg(claimed),
                  {package, table});
        // Measured as the import does: statvfs, which a chroot does not hide.
        struct statvfs disk;
        // statvfs on the root folder, as the comment above says the import measures it.
        QCOMPARE(::statvfs(QFile::encodeName(root.path()).constData(), &disk), 0);
        // Blocks free for unprivileged use times the fragment size gives the free bytes.
        const qint64 available = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        // The case where the tables fit needs more than a gigabyte spare after keepFreeBytes, so
        // small disks skip it.
        if (tablesFit && available < (4LL << 30))
            QSKIP("the disk has less than 4 GiB free");
        PackageLimits limits;
        // 2^40 keeps the 2 GiB claimed by a 1000-byte entry from being refused as a bomb before
        // the disk check.
        limits.maxRatio = 1LL << 40;
        // Room for the tables, with a gigabyte to spare for what others write meanwhile, and
        // none for the photo; or none at all.
        limits.keepFreeBytes = tablesFit ? available - (1LL << 30) : 1LL << 60;
        // The message stops at "but only ", since the free space that follows changes from run to
        // run.
        expectRefused(
            root, tables, package,
            QStringLiteral("it unpacks to %1 bytes and %2 bytes must stay free, but only ")
                .arg(tablesFit ? claimed : tableSize)
                .arg(limits.keepFreeBytes),
            limits);
    }

    // A package without transfer tables places its files and imports nothing.
    void noTable()
    {
        // A package with no Transfer3.cds is not an error: its files are placed, and no entry is
        // added.
        TestRoot root;
        ShowTables tables(root.path());
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude +
                      QStringLiteral("add('a.jpg', b'a')\nadd('sub/b.jpg', b'b')\nz.close()\n"),
                  {package});
        // Default limits and no announced show.
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            package, root.path(), tables.photos, tables.music, PhotoSettings(), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.imported);
        // sub/b.jpg is placed as b.jpg at the top of Pictures, so the folders in entry names are
        // dropped.
        QCOMPARE(treeOf(root.file(QStringLiteral("Pictures"))),
                 (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        QCOMPARE(tables.photos.RecordCount(), 0);
    }

    // The bounds come from Settings.ini, with these defaults.
    void limitsFromSettings()
    {
        TestRoot root;
        // Settings live in the test root; ensureDefaults returns an empty string when it succeeds.
        AppSettings settings(root.path());
        QVERIFY(settings.ensureDefaults().isEmpty());
        const PackageLimits limits = PackageLimits::fromSettings(settings);
        // Defaults: 10000 entries, 16 GiB in all, 200-fold growth, and 64 MiB kept free.
        QCOMPARE(limits.maxEntries, 10000);
        QCOMPARE(limits.maxTotalBytes, 16LL << 30);
        QCOMPARE(limits.maxRatio, 200);
        QCOMPARE(limits.keepFreeBytes, 64LL << 20);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPackageImport)
#include "tst_packageimport.moc"
