// SPDX-License-Identifier: GPL-3.0-or-later
// Backup of the four table files to a chosen folder, and their restore, with the questions.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "player/CorvanoM.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// The four table files that backup and restore handle. Their order here is the order in which the
// replace questions are expected in backupOverOlderBackupAsks, and the order the done message
// lists them.
const QStringList kFiles{QStringLiteral("SlideShow.cds"), QStringLiteral("SlideShowAud.cds"),
                         QStringLiteral("Options.cds"), QStringLiteral("EMailCfg.cds")};

// The exact replace question the program is expected to ask, built from the full path of the file
// that would be overwritten. It is compared word for word against dialogs.questions.
QString question(const QString &path)
{
    return QStringLiteral("File: %1 AlreadyExists. Do you want to Replace the File ?").arg(path);
}

// Appends one photo row to the running app's slide show table and saves it to that table's current
// file, so the row is on disk before a backup copies the file.
void addPhoto(TCorvanoPro1 *main, const QString &show, const QString &path)
{
    Table &t = main->ClientDataSet1;
    t.Append();
    t.setField("SLSName", show);
    t.setField("FilePath", path);
    t.Post();
    t.SaveToFile();
}

// Opens the file in a separate Table rather than the app's own, so the count reflects what is on
// disk.
int photoCount(const QString &file)
{
    Table t(slideShowFields());
    t.setFileName(file);
    t.Open();
    return t.RecordCount();
}

// One slide show entry for writeShows. depth goes into PhotoSettings and is read back as ObjDepth
// by entriesIn.
struct Entry
{
    QString show;
    QString path;
    double depth;
};

// A slide show table file whose entries get the IDs 1, 2, ... in the order given.
void writeShows(const QString &file, const QList<Entry> &entries)
{
    // Builds the table in memory and writes it straight to the file, so tests can prepare a root
    // folder or a backup before any app starts.
    Table t(slideShowFields());
    t.CreateDataSet();
    for (const Entry &e : entries) {
        PhotoSettings settings;
        settings.depth = e.depth;
        SlideShowStore::writePhoto(t, e.show, e.path, settings, true, QDateTime::currentDateTime());
    }
    t.SaveToFile(file);
}

// The entries of a table file as "show|path|depth", in file order.
QStringList entriesIn(const QString &file)
{
    // Reads the file with a fresh Table, independent of whatever the app holds open.
    Table t(slideShowFields());
    t.setFileName(file);
    t.Open();
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next())
        rows << t.field("SLSName").toString() + "|" + t.field("FilePath").toString() + "|" +
                    QString::number(t.field("ObjDepth").toDouble());
    // Sorting makes the comparison independent of record order, e.g. "Alps|…|7.25" always precedes
    // "Beach|…|3".
    rows.sort();
    return rows;
}

void clickTile(TileList *list, int index)
{
    // An empty rectangle means the tile at that index is not laid out, so the click would miss.
    // The check fails the test instead.
    const QRect rect = list->tileRect(index);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The caption of OSaveBtn depends on three things: the TabItem5 page, the TabItem8 sub-page
    // and the backup/restore radio choice. It reads Save on other sub-pages and Backup or Restore
    // on TabItem8.
    void buttonCaptionFollowsPageAndChoice()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->TabControl1->setCurrentWidget(main->TabItem5);
        QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Save"));
        main->TabControl2->setCurrentWidget(main->TabItem8);
        QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Backup"));
        main->RDBACKREST2->setChecked(true);
        QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Restore"));
        main->RDBACKREST1->setChecked(true);
        QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Backup"));
        main->TabControl2->setCurrentWidget(main->TabItem6);
        QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Save"));
    }

    // Backup through the real button: the scripted save dialog answers with a path inside the
    // target folder, and all four tables are written there.
    void backupIntoEmptyFolder()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir target;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        addPhoto(main, "Garden", "/photos/rose.jpg");
        main->TabControl1->setCurrentWidget(main->TabItem5);
        main->TabControl2->setCurrentWidget(main->TabItem8);
        // The save dialog's answer names a file, but only its folder is used as the backup
        // destination.
        dialogs.saveAnswers.enqueue(target.filePath("Backup.d"));
        main->OSaveBtn->click();

        QCOMPARE(dialogs.fileRequests.size(), 1);
        // The dialog proposes the name "Backup.d" and a title asking for a folder, because the
        // user is choosing a folder through a file dialog.
        QCOMPARE(dialogs.fileRequests.first().fileName, QStringLiteral("Backup.d"));
        QVERIFY2(dialogs.fileRequests.first().title.contains("choose the folder"),
                 qPrintable(dialogs.fileRequests.first().title));
        const QString done = "Backup done: SlideShow.cds, SlideShowAud.cds, Options.cds and "
                             "EMailCfg.cds written to " +
                             target.path() + ".";
        QCOMPARE(dialogs.messages, QStringList{done});
        QCOMPARE(main->Label7->text(), done);
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(dialogs.errors.isEmpty());
        // The chosen folder is remembered in WKFOLDER; restoreProposesAnExistingFileOrNone shows
        // the next dialog starting there.
        QCOMPARE(main->WKFOLDER, target.path());
        for (const QString &name : kFiles)
            QVERIFY2(QFile::exists(target.filePath(name)), qPrintable(name));
        QCOMPARE(photoCount(target.filePath("SlideShow.cds")), 1);
        // The tables are open on the root folder again.
        for (Table *t : {&main->ClientDataSet1, &main->ClientDataSet2, &main->ClientDataSet3,
                         &main->ClientDataSet10}) {
            // After copying, every table is open again on its file in the root folder, so later
            // edits go to the live data and not to the backup.
            QVERIFY(t->Active());
            QVERIFY(t->FileName().startsWith(root.path() + "/"));
        }
        // The slide show list still holds the one show added before the backup.
        QCOMPARE(main->CMBSLDSHW->count(), 1);
    }

    // Every backup file already exists, so one question is asked per file in kFiles order.
    void backupOverOlderBackupAsks()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir target;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        for (const QString &name : kFiles) {
            QFile old(target.filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old backup of " + name.toUtf8());
        }
        // The answers map onto kFiles in order: the third answer, false, declines replacing
        // Options.cds, and the other three files are overwritten.
        dialogs.askAnswers.append({true, true, false, true});
        // The file name in this answer is irrelevant; the questions show that only its folder, the
        // target, is used.
        dialogs.saveAnswers.enqueue(target.filePath("anything.txt"));
        // Calls BackupFiles directly with the backup radio checked, bypassing the button.
        main->RDBACKREST1->setChecked(true);
        main->BackupFiles();

        QStringList expected;
        for (const QString &name : kFiles)
            expected.append(question(target.filePath(name)));
        QCOMPARE(dialogs.questions, expected);
        // The declined file keeps its old bytes. The replaced ones are real tables from the fresh
        // root, which hold no rows.
        QCOMPARE(fileContents(target.filePath("Options.cds")),
                 QByteArray("old backup of Options.cds"));
        QCOMPARE(photoCount(target.filePath("SlideShow.cds")), 0);
        Table accounts(mailAccountFields());
        accounts.setFileName(target.filePath("EMailCfg.cds"));
        accounts.Open();
        QCOMPARE(accounts.RecordCount(), 0);
    }

    void backupToUnwritableFolderKeepsTablesOnRoot()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // The answer points into folders that do not exist, so writing the backup fails with an
        // exception.
        dialogs.saveAnswers.enqueue(root.file("missing/folder/Backup.d"));
        QVERIFY_THROWS_EXCEPTION(std::exception, main->BackupFiles());
        // Even after the failure the table is back on its root file, and a later addPhoto still
        // reaches disk.
        QCOMPARE(main->ClientDataSet1.FileName(), root.file("SlideShow.cds"));
        addPhoto(main, "After", "/p/after.jpg");
        QCOMPARE(photoCount(root.file("SlideShow.cds")), 1);
    }

    void restoreReplacesWhatTheBackupHolds()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir backup;
        {
            // The first app runs in its own block so it is destroyed before the second one starts
            // on the same root.
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            addPhoto(main, "Garden", "/photos/rose.jpg");
            addPhoto(main, "Garden", "/photos/tulip.jpg");
            // Writes the two-photo table into the backup, then points the table back at the root
            // file so the next saves go to the root.
            main->ClientDataSet1.SaveToFile(backup.filePath("SlideShow.cds"));
            main->ClientDataSet1.setFileName(root.file("SlideShow.cds"));
            // Options with SpinBox3 at 9 go to the backup; the root then gets 3, so the two copies
            // differ.
            main->SpinBox3->setValue(9);
            main->SaveOptions();
            main->ClientDataSet3.SaveToFile(backup.filePath("Options.cds"));
            main->ClientDataSet3.setFileName(root.file("Options.cds"));
            main->SpinBox3->setValue(3);
            main->SaveOptions();
        }
        // The root folder now differs from the backup.
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // Deletes one of the two photos in the root: the root holds 1 row and the backup 2.
        main->ClientDataSet1.First();
        main->ClientDataSet1.Delete();
        main->ClientDataSet1.SaveToFile();
        // SlideShowAud.cds is not in the backup, so restore must leave the root copy byte-for-byte
        // as it was.
        const QByteArray musicBefore = fileContents(root.file("SlideShowAud.cds"));

        // Picking one file names the backup folder. Restore then takes the table files found
        // there, here SlideShow.cds and Options.cds.
        dialogs.openAnswers.enqueue(QStringList{backup.filePath("SlideShow.cds")});
        // Two yeses, one for each expected question, in the order SlideShow.cds then Options.cds.
        dialogs.askAnswers.append({true, true});
        main->RestoreFiles();
        QCOMPARE(dialogs.fileRequests.last().filter, QStringLiteral("CDS Files|*.CDS"));
        QVERIFY(dialogs.fileRequests.last().fileName.isEmpty()); // no folder chosen yet
        QCOMPARE(dialogs.questions, QStringList({question(root.file("SlideShow.cds")),
                                                 question(root.file("Options.cds"))}));
        // The in-memory table is reloaded from the restored file as well as the file itself: 2
        // rows in both.
        QCOMPARE(main->ClientDataSet1.RecordCount(), 2);
        QCOMPARE(photoCount(root.file("SlideShow.cds")), 2);
        QCOMPARE(fileContents(root.file("SlideShowAud.cds")), musicBefore);
        QVERIFY2(dialogs.fileRequests.last().title.contains("folder that holds the backup"),
                 qPrintable(dialogs.fileRequests.last().title));
        const QString done = "Restore done: SlideShow.cds and Options.cds restored from " +
                             backup.path() +
                             ". The restored options take effect at the next start.";
        QCOMPARE(dialogs.messages, QStringList{done});
        QCOMPARE(main->Label7->text(), done);
        // Restored options act from the next start on.
        QCOMPARE(main->session().TRANS_TIME(), 3);
        app.stop();
        RunningApp next;
        QCOMPARE(next.start()->session().TRANS_TIME(), 9);
    }

    void restoreOnFreshInstallAsksOnlyForOptions()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir backup;
        for (const QString &name : kFiles) {
            // Picks each file's schema by name; EMailCfg.cds falls through to the last branch.
            // Every backup file is a valid, empty table.
            Table t(name == "SlideShow.cds"      ? slideShowFields()
                    : name == "SlideShowAud.cds" ? slideShowMusicFields()
                    : name == "Options.cds"      ? optionsFields()
                                                 : mailAccountFields());
            t.CreateDataSet();
            t.SaveToFile(backup.filePath(name));
        }
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // Choosing EMailCfg.cds instead of SlideShow.cds shows that any of the files can name the
        // folder.
        dialogs.openAnswers.enqueue(QStringList{backup.filePath("EMailCfg.cds")});
        dialogs.askAnswers.append({true});
        main->RestoreFiles();
        // A single question, for Options.cds, is all that is asked, yet afterwards all four files
        // exist in the root.
        QCOMPARE(dialogs.questions, QStringList{question(root.file("Options.cds"))});
        for (const QString &name : kFiles)
            QVERIFY2(QFile::exists(root.file(name)), qPrintable(name));
    }

    void unreadableBackupChangesNothing()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir backup;
        QFile broken(backup.filePath("SlideShow.cds"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The content is not a table, so reading it during restore throws.
        broken.write("this is not a table");
        broken.close();
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        addPhoto(main, "Kept", "/p/kept.jpg");
        const QByteArray before = fileContents(root.file("SlideShow.cds"));
        dialogs.openAnswers.enqueue(QStringList{backup.filePath("SlideShow.cds")});
        dialogs.askAnswers.append({true});
        QVERIFY_THROWS_EXCEPTION(std::exception, main->RestoreFiles());
        // The failed restore leaves the root file's bytes and the open one-row table exactly as
        // before.
        QCOMPARE(fileContents(root.file("SlideShow.cds")), before);
        QVERIFY(main->ClientDataSet1.Active());
        QCOMPARE(main->ClientDataSet1.RecordCount(), 1);
    }

    void backupKeepsTheWindowAndTheShownSlideShow()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir target;
        // Alps has one photo and Beach has two, so choosing Beach shows two tiles.
        writeShows(
            root.file("SlideShow.cds"),
            {{"Alps", "/p/a.jpg", 10}, {"Beach", "/p/b.jpg", 10}, {"Beach", "/p/c.jpg", 10}});
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->CMBSLDSHW->setCurrentIndex(main->CMBSLDSHW->findText("Beach"));
        QCOMPARE(main->TileList1->count(), 2);
        // Grows the window by 150×120; QTRY waits until the window system has applied the new
        // size.
        const QSize chosen = main->size() + QSize(150, 120);
        main->resize(chosen);
        QTRY_COMPARE(main->size(), chosen);

        main->TabControl1->setCurrentWidget(main->TabItem5);
        main->TabControl2->setCurrentWidget(main->TabItem8);
        dialogs.saveAnswers.enqueue(target.filePath("Backup.d"));
        // A real mouse click on the button, to exercise the same path a user takes.
        QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
        QVERIFY(QFile::exists(target.filePath("SlideShow.cds")));
        // Lets queued events run, so any resize or list reload that the reopened tables trigger
        // happens before the checks.
        QCoreApplication::processEvents();

        QCOMPARE(main->size(), chosen);
        QCOMPARE(main->CMBSLDSHW->currentText(), QStringLiteral("Beach"));
        QCOMPARE(main->session().CURSLIDESHOW(), QStringLiteral("Beach"));
        QCOMPARE(main->TileList1->count(), 2);
        // The first tile is b.jpg, Beach's first entry, so the shown show was rebuilt from the
        // same rows.
        QCOMPARE(main->TileList1->dataString(0), QStringLiteral("/p/b.jpg"));
        // The status line tells of the backup, not of the show the tables opened on again.
        QVERIFY2(main->Label7->text().startsWith("Backup done: "),
                 qPrintable(main->Label7->text()));
    }

    void restoreProposesAnExistingFileOrNone()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir target;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->TabControl1->setCurrentWidget(main->TabItem5);
        main->TabControl2->setCurrentWidget(main->TabItem8);
        main->RDBACKREST2->setChecked(true);
        // The first restore comes before any backup. With no folder remembered, its dialog
        // proposes no file name; the nullopt answer cancels it.
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QVERIFY(dialogs.fileRequests[0].fileName.isEmpty());

        main->RDBACKREST1->setChecked(true);
        dialogs.saveAnswers.enqueue(target.filePath("Backup.d"));
        QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
        main->RDBACKREST2->setChecked(true);
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
        // Requests are restore, backup, restore, so index 2 is the second restore. value() returns
        // an empty request if there are fewer, and the checks then fail rather than crash.
        const FileDialogRequest proposed = dialogs.fileRequests.value(2);
        QCOMPARE(proposed.initialDir, target.path());
        QVERIFY(!proposed.fileName.isEmpty());
        QVERIFY2(QFile::exists(QDir(proposed.initialDir).filePath(proposed.fileName)),
                 qPrintable(proposed.fileName));
    }

    // The restored table numbers its entries anew: an ID held by a tile or by the playlist
    // from before may now belong to an entry of another slide show.
    void restoredEntriesAreReachedOnlyThroughTheirOwnShow()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir backup;
        const QString apple = root.file("apple.jpg");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(apple));
        // The root gives Alps ID 1 (apple, depth 6) and Beach ID 2. The backup gives Beach ID 1
        // (x.jpg, depth 3) and Alps ID 2 (apple, depth 4).
        writeShows(root.file("SlideShow.cds"), {{"Alps", apple, 6}, {"Beach", "/p/b.jpg", 10}});
        writeShows(backup.filePath("SlideShow.cds"),
                   {{"Beach", "/p/x.jpg", 3}, {"Alps", apple, 4}});
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        TCorvano1 *player = AppWindows::player();
        main->CMBSLDSHW->setCurrentIndex(main->CMBSLDSHW->findText("Alps"));
        main->TabControl1->setCurrentWidget(main->TabItem2);
        // Starts running the Alps show, then stops the player's timer so the test decides when the
        // next slide is read.
        QTest::mouseClick(main->SLSRunBtn, Qt::LeftButton);
        player->Timer1.stop();

        dialogs.openAnswers.enqueue(QStringList{backup.filePath("SlideShow.cds")});
        dialogs.askAnswers.enqueue(true);
        main->RestoreFiles();
        QCOMPARE(dialogs.questions, QStringList{question(root.file("SlideShow.cds"))});

        // Run mode reads the restored entry of the running show.
        QMetaObject::invokeMethod(&player->Timer1, "timeout");
        QTRY_COMPARE_WITH_TIMEOUT(player->HLDDEPTH, 4.f, 30000);

        // Saving an edited photo changes that photo's entry only.
        QCOMPARE(main->TileList1->count(), 1);
        clickTile(main->TileList1, 0);
        // The editor shows the restored depth 4. Saving 7.25 must change only the Alps row,
        // leaving Beach at 3.
        QCOMPARE(main->trackValue(main->TrackBar1), 4.0);
        main->setTrackValue(main->TrackBar1, 7.25);
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);
        QCOMPARE(entriesIn(root.file("SlideShow.cds")),
                 QStringList({"Alps|" + apple + "|7.25", "Beach|/p/x.jpg|3"}));

        // Deleting it leaves the other show alone.
        main->TabControl1->setCurrentWidget(main->TabItem2);
        clickTile(main->TileList1, 0);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        // Answers yes to the delete confirmation.
        dialogs.askAnswers.enqueue(true);
        QTest::mouseClick(main->SLSDeleteBtn, Qt::LeftButton);
        // Only the Alps row is removed, and its tile list is left empty.
        QCOMPARE(entriesIn(root.file("SlideShow.cds")), QStringList{"Beach|/p/x.jpg|3"});
        QCOMPARE(main->TileList1->count(), 0);
    }

    void cancelledDialogsChangeNothing()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // nullopt answers cancel both dialogs: no question is asked, no folder is remembered, and
        // the table stays open.
        dialogs.saveAnswers.enqueue(std::nullopt);
        dialogs.openAnswers.enqueue(std::nullopt);
        main->BackupFiles();
        main->RestoreFiles();
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(main->WKFOLDER.isEmpty());
        QVERIFY(main->ClientDataSet1.Active());
    }
};

CORVANO_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
