// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting paths and typed names at their last separator, and placing names in folders: a text
// without a separator is never split, and an empty folder is the root.
#include "platform/services/FileNames.h"

#include <QtTest>

// Data-driven Qt Test cases: each name_data slot adds columns and named rows, and QtTest runs the
// matching slot once per row. QFETCH reads that row's inputs, and QTEST compares a result with the
// column named in its second argument.
class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastPart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::newRow("photo path") << "/home/user/Pictures/beach.jpg"
                                    << "beach.jpg";
        // Blanks are trimmed only from what follows the last separator: "/p/ beach.jpg  " cuts to
        // " beach.jpg  ", which becomes "beach.jpg". The row with no separator below keeps its
        // blanks.
        QTest::newRow("blanks around the name trimmed") << "/p/ beach.jpg  "
                                                        << "beach.jpg";
        QTest::newRow("typed name with folders") << "/somewhere/Trip "
                                                 << "Trip";
        QTest::newRow("no separator keeps its blanks") << " Trip  "
                                                       << " Trip  ";
        QTest::newRow("empty") << ""
                               << "";
        // Nothing follows the last separator, so the part is empty rather than "photos".
        QTest::newRow("ends in a separator") << "/photos/"
                                             << "";
        // Only the last separator counts, so the empty piece between the two slashes never
        // appears.
        QTest::newRow("doubled separator") << "/a//b"
                                           << "b";
        // Only '/' splits, so a Windows-style path has no separator and comes back whole.
        QTest::newRow("backslash is a plain character") << "C:\\Photos\\one.jpg"
                                                        << "C:\\Photos\\one.jpg";
    }
    void lastPart()
    {
        QFETCH(QString, text);
        QTEST(FileNames::lastPart(text), "part");
    }

    void folderWithSeparator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        // Unlike folderOf, the result keeps its trailing separator.
        QTest::newRow("file in a folder") << "/media/photos/in/a.jpg"
                                          << "/media/photos/in/";
        QTest::newRow("file in the root") << "/a.jpg"
                                          << "/";
        // A path that already ends in '/' loses nothing, because the empty last part is all that
        // is cut.
        QTest::newRow("a folder itself") << "/in/sub/"
                                         << "/in/sub/";
        QTest::newRow("leading blanks trimmed") << "  /in/a.jpg"
                                                << "/in/";
        // Trailing blanks sit in the cut-off name, so they vanish with it, while leading blanks
        // are trimmed from the whole path.
        QTest::newRow("blanks go with the name") << "/in/a b .jpg "
                                                 << "/in/";
        QTest::newRow("no separator kept whole") << " a.jpg "
                                                 << " a.jpg ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folderWithSeparator()
    {
        QFETCH(QString, path);
        QTEST(FileNames::folderWithSeparator(path), "folder");
    }

    void folderOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("file in a folder") << "/media/backup/Backup.d"
                                          << "/media/backup";
        // A file in the root yields an empty folder, which inFolder turns back into the root.
        QTest::newRow("file in the root") << "/Backup.d"
                                          << "";
        // The trailing separator is dropped, so a folder maps to itself without the '/'.
        QTest::newRow("a folder itself") << "/media/backup/"
                                         << "/media/backup";
        // Unlike folderWithSeparator, nothing is trimmed here.
        QTest::newRow("blanks kept") << " /a /b.d"
                                     << " /a ";
        // With no separator, the text itself is returned, not an empty folder.
        QTest::newRow("no separator kept whole") << "Backup.d"
                                                 << "Backup.d";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folderOf()
    {
        QFETCH(QString, path);
        QTEST(FileNames::folderOf(path), "folder");
    }

    void inFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("folder") << "/media/backup"
                                << "SlideShow.cds"
                                << "/media/backup/SlideShow.cds";
        QTest::newRow("empty folder is the root") << ""
                                                  << "Options.cds"
                                                  << "/Options.cds";
        // A folder without a leading '/' is joined as it is and stays relative.
        QTest::newRow("relative folder") << "Backup.d"
                                         << "EMailCfg.cds"
                                         << "Backup.d/EMailCfg.cds";
        QTest::newRow("blanks kept") << " /a "
                                     << "b.cds"
                                     << " /a /b.cds";
    }
    void inFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QTEST(FileNames::inFolder(folder, name), "path");
    }

    // What folderOf leaves of a chosen file finds that file's neighbours again.
    void folderOfThenInFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("file in a folder") << "/media/backup/Backup.d";
        // "/Backup.d" gives folder "" and part "Backup.d", and inFolder("", "Backup.d") rebuilds
        // "/Backup.d" through the empty-folder-is-root rule.
        QTest::newRow("file in the root") << "/Backup.d";
        // "backup/Backup.d" splits into "backup" and "Backup.d", and joining them with '/'
        // restores it.
        QTest::newRow("relative file") << "backup/Backup.d";
    }
    void folderOfThenInFolder()
    {
        QFETCH(QString, chosen);
        QCOMPARE(FileNames::inFolder(FileNames::folderOf(chosen), FileNames::lastPart(chosen)),
                 chosen);
    }

    // A free name never names anything already there, a dangling link included, and keeps the
    // name's own characters.
    void freePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("present"); // files; "link:" makes a dangling link
        QTest::addColumn<QString>("free");
        QTest::newRow("free at once") << "Transfer.zip" << QStringList{} << "Transfer.zip";
        // A counter starting at 2 goes between the base name and the extension.
        QTest::newRow("taken once")
            << "Transfer.zip" << QStringList{"Transfer.zip"} << "Transfer-2.zip";
        // The counter climbs past every taken name until one is free.
        QTest::newRow("taken twice")
            << "IMG_1.jpg" << QStringList{"IMG_1.jpg", "IMG_1-2.jpg"} << "IMG_1-3.jpg";
        QTest::newRow("a dangling link counts")
            << "Picture7.jpg" << QStringList{"link:Picture7.jpg"} << "Picture7-2.jpg";
        QTest::newRow("no extension") << "notes" << QStringList{"notes"} << "notes-2";
        QTest::newRow("percent signs stay")
            << "a%1b%2.jpg" << QStringList{"a%1b%2.jpg"} << "a%1b%2-2.jpg";
        // A name that starts with a dot has no extension, so the counter goes at the end.
        QTest::newRow("leading dot is no extension")
            << ".hidden" << QStringList{".hidden"} << ".hidden-2";
    }
    void freePath()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, present);
        // Each row gets a fresh temporary directory, so files from one row cannot take names in
        // another.
        QTemporaryDir dir;
        for (const QString &entry : std::as_const(present)) {
            if (entry.startsWith(QLatin1String("link:"))) {
                // The link target "gone" is never created, so the link dangles. mid(5) drops the
                // five-character "link:" prefix.
                QVERIFY(
                    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(entry.mid(5))));
                continue;
            }
            QFile file(dir.filePath(entry));
            // Opening for writing creates an empty file, and it is closed when file leaves scope
            // at the end of the iteration.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFETCH(QString, free);
        // The expected name is turned into a full path in the temporary directory, since freePath
        // returns it joined with the folder.
        QCOMPARE(FileNames::freePath(dir.path(), name), dir.filePath(free));
    }
};

// A main without a GUI runs the slots. The moc include below is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
