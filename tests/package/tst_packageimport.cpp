// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and damaged packages: each is refused with a message naming what is wrong, nothing is
// written outside the unpack folder, nothing reaches Pictures and no entry is added.
#include "PackageFixture.h"
#include "platform/services/AppSettings.h"
#include "sharing/package/PackageImport.h"
#include "sharing/package/TransferPackage.h"

namespace {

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

class TestPackageImport : public QObject
{
    Q_OBJECT

private:
    // A valid effects table built by the program itself, for packages made by hand.
    QByteArray validTable(const TestRoot &root)
    {
        ShowTables tables(root.path());
        const QString photo = root.file(QStringLiteral("x/good.jpg"));
        writeFile(photo, noisyJpeg(1));
        SlideShowStore::writePhoto(tables.photos, QStringLiteral("Show"), photo, PhotoSettings(),
                                   true, kNow);
        const auto files =
            TransferPackage::showFiles(tables.photos, tables.music, QStringLiteral("Show"));
        const QString path = root.file(QStringLiteral("made/Transfer3.cds"));
        QDir().mkpath(root.file(QStringLiteral("made")));
        TransferPackage::BuildEffectsTable(path, QStringLiteral("Show"), files, kNow);
        return fileContents(path);
    }

    void expectRefused(const TestRoot &root, ShowTables &tables, const QString &package,
                       const QString &fragment, const PackageLimits &limits = {})
    {
        const QStringList before = treeOf(root.path());
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            package, root.path(), tables.photos, tables.music, PhotoSettings(), kNow, limits);
        QVERIFY2(r.error.contains(fragment), qPrintable(r.error));
        QVERIFY2(!r.error.contains(QLatin1String(".Pictures-unpacking")), qPrintable(r.error));
        QVERIFY(!r.imported);
        QCOMPARE(tables.photos.RecordCount(), 0);
        QCOMPARE(tables.music.RecordCount(), 0);
        // Pictures (made by the import when missing) stays empty; no unpacking folder is left.
        QStringList after = treeOf(root.path());
        after.removeAll(QStringLiteral("Pictures"));
        QCOMPARE(after, before);
        QVERIFY(QDir(root.file(QStringLiteral("Pictures"))).isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY(QFileInfo::exists(QStringLiteral("/usr/bin/python3"))); }

    // Names and kinds of entry that would write outside Pictures or make a link there.
    void hostileEntries_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("fragment");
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
        QTest::newRow("control character") << "add('evil\\n.jpg', b'x')"
                                           << "control characters";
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
        writeFile(table, validTable(root));
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude +
                      QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                     "add('good.jpg', b'fine')\n") +
                      script + QStringLiteral("\nz.close()\n"),
                  {package, table});
        QVERIFY(QFileInfo::exists(package));
        expectRefused(root, tables, package, fragment);
        QVERIFY(!QFileInfo::exists(root.file(QStringLiteral("evil.jpg"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.jpg")));
    }

    // Bombs, lies and damage, caught from the directory or while unpacking.
    void damagedPackages_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("fragment");
        const qint64 big = 16LL << 30;
        QTest::newRow("ratio bomb") << "add('zeros.jpg', bytes(50 << 20))" << qint64(10000) << big
                                    << "grow more than 200 times";
        QTest::newRow("many small bombs")
            << "for n in range(40): add('z%d.jpg' % n, bytes(900 << 10))" << qint64(10000) << big
            << "grow more than 200 times";
        QTest::newRow("too many entries") << "for n in range(60): add('e%d.jpg' % n, b'e')"
                                          << qint64(50) << big << "more than the 50 allowed";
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
        QTest::newRow("truncated") << "add('r.jpg', os.urandom(200000))\n"
                                      "z.close()\n"
                                      "b = open(sys.argv[1], 'rb').read()\n"
                                      "open(sys.argv[1], 'wb').write(b[:len(b)//2])\n"
                                      "z = zipfile.ZipFile(sys.argv[2], 'w')"
                                   << qint64(10000) << big << "Cannot open the archive";
        QTest::newRow("damaged data")
            << "add('r.jpg', os.urandom(200000), None, zipfile.ZIP_STORED)\n"
               "z.close()\n"
               "b = bytearray(open(sys.argv[1], 'rb').read())\n"
               "b[150000] ^= 0xFF\n"
               "open(sys.argv[1], 'wb').write(bytes(b))\n"
               "z = zipfile.ZipFile(sys.argv[2], 'w')"
            << qint64(10000) << big << "is damaged";
    }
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
        PackageLimits limits;
        limits.maxEntries = maxEntries;
        limits.maxTotalBytes = maxBytes;
        expectRefused(root, tables, package, fragment, limits);
    }

    // Transfer tables that are not ours: refused by name, the package's files not placed.
    void hostileTables_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not a table") << QString() << "not a SQLite database";
        QTest::newRow("wrong field") << "UPDATE corvano_fields SET name = 'Pfad' WHERE position = 2"
                                     << "field 3 is \"Pfad\" where \"Path\" is expected";
        QTest::newRow("wrong size")
            << "UPDATE corvano_fields SET size = 400 WHERE position = 2"
            << "the field \"Path\" holds 400 characters where 200 are expected";
        QTest::newRow("extra view") << "CREATE VIEW v AS SELECT 1"
                                    << "unexpected schema object \"v\"";
        QTest::newRow("trigger") << "CREATE TRIGGER t AFTER INSERT ON records BEGIN SELECT 1; END"
                                 << "unexpected schema object \"t\"";
        QTest::newRow("over-long name") << "UPDATE records SET Name = printf('%.60c', 'n')"
                                        << "longer than 50 characters";
        QTest::newRow("not a number") << "UPDATE records SET ObjDepth = 1e999"
                                      << "ObjDepth";
        QTest::newRow("control characters") << "UPDATE records SET Name = 'a' || char(10) || 'b'"
                                            << "control characters";
        QTest::newRow("path of dots") << "UPDATE records SET Path = '..'"
                                      << "names no file";
    }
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
        TestRoot root;
        const QString path = root.file(QStringLiteral("Transfer3.cds"));
        writeFile(path, validTable(root));
        const QByteArray before = fileContents(path);
        Table table(transferEffectsFields());
        table.setUntrustedReadOnly(true);
        TransferPackage::OpenTransferTable(table, path);
        QCOMPARE(table.RecordCount(), 1);
        QVERIFY_THROWS_EXCEPTION(TableError, table.Append());
        QVERIFY_THROWS_EXCEPTION(TableError, table.Edit());
        QVERIFY_THROWS_EXCEPTION(TableError, table.Delete());
        QVERIFY_THROWS_EXCEPTION(TableError, table.SaveToFile());
        table.Close();
        QCOMPARE(fileContents(path), before);
    }

    // A row's Path is only ever a bare name in Pictures, whatever folders it names.
    void rowPathsStayInPictures()
    {
        TestRoot root;
        ShowTables tables(root.path());
        const QString table = root.file(QStringLiteral("t.cds"));
        writeFile(table, validTable(root));
        runPython(
            QStringLiteral("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1])\n"
                           "c.execute(\"UPDATE records SET Path = '../../etc\\\\evil.jpg'\")\n"
                           "c.commit()\n"),
            {table});
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude + QStringLiteral("add('Transfer3.cds', open(sys.argv[2],'rb').read())\n"
                                            "add('evil.jpg', b'fine')\nz.close()\n"),
                  {package, table});
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            package, root.path(), tables.photos, tables.music, PhotoSettings(), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        tables.photos.First();
        QCOMPARE(tables.photos.field(QStringLiteral("FilePath")).toString(),
                 QDir(root.file(QStringLiteral("Pictures"))).filePath(QStringLiteral("evil.jpg")));
        QCOMPARE(fileContents(root.file(QStringLiteral("Pictures/evil.jpg"))), QByteArray("fine"));
    }

    // A package without transfer tables places its files and imports nothing.
    void noTable()
    {
        TestRoot root;
        ShowTables tables(root.path());
        const QString package = root.file(QStringLiteral("Transfer.zip"));
        runPython(kPrelude +
                      QStringLiteral("add('a.jpg', b'a')\nadd('sub/b.jpg', b'b')\nz.close()\n"),
                  {package});
        const ImportResult r = PackageImport::ImportSlideShowPackage(
            package, root.path(), tables.photos, tables.music, PhotoSettings(), kNow);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.imported);
        QCOMPARE(treeOf(root.file(QStringLiteral("Pictures"))),
                 (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        QCOMPARE(tables.photos.RecordCount(), 0);
    }

    // The bounds come from Settings.ini, with these defaults.
    void limitsFromSettings()
    {
        TestRoot root;
        AppSettings settings(root.path());
        QVERIFY(settings.ensureDefaults().isEmpty());
        const PackageLimits limits = PackageLimits::fromSettings(settings);
        QCOMPARE(limits.maxEntries, 10000);
        QCOMPARE(limits.maxTotalBytes, 16LL << 30);
        QCOMPARE(limits.maxRatio, 200);
    }
};

QTEST_MAIN(TestPackageImport)
#include "tst_packageimport.moc"
