// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, first show, tab changes, the clock and the quit path of the real main window.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "core/AppFolders.h"
#include "help/QuikStart.h"
#include "platform/table/Schemas.h"
#include "player/CorvanoM.h"
#include "slideshows/EventHook.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QWindow>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartInEmptyFolder()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        FixedClock clock;
        RunningApp app;
        TCorvanoPro1 *main = app.start();

        // Start-up creates every folder that AppFolders::names lists, but not Styles; the options
        // table is written during start-up, while the other three tables are not.
        for (const QString &name : AppFolders::names())
            QVERIFY2(QFileInfo(root.file(name)).isDir(), qPrintable(name));
        QVERIFY(!QFileInfo(root.file("Styles")).exists());
        QVERIFY(QFile::exists(root.file("Options.cds")));
        QCOMPARE(main->size(), QSize(494, 784 + 1)); // designed size; the first show adds 1
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
        QVERIFY(main->session().CURSLIDESHOW().isEmpty());
        QCOMPARE(main->Edit22->text(), QStringLiteral("Slide Show 1"));
        QVERIFY(AppWindows::quikStart()->isVisible());
        QCOMPARE(main->CMBACCOUNTS->count(), 0);
        QVERIFY(main->ListBox4->count() > 0);
        QCOMPARE(main->ListBox4->currentRow(), 0);
        QVERIFY(dialogs.errors.isEmpty());

        // The slide show, music and mail tables stay in memory until the program stops, so none of
        // their files exists yet; app.stop() is what writes all three.
        for (const char *name : {"SlideShow.cds", "SlideShowAud.cds", "EMailCfg.cds"})
            QVERIFY2(!QFile::exists(root.file(name)), name);
        app.stop();
        for (const char *name : {"SlideShow.cds", "SlideShowAud.cds", "EMailCfg.cds"})
            QVERIFY2(QFile::exists(root.file(name)), name);
    }

    void quickStartFollowsTheMainWindowOnScreen()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        bool mainOnScreenFirst = false;
        RunningApp app;
        // The windows are created without being shown, so the hook can be attached to the
        // quick-start window before its first Show event.
        app.windows->create();
        // When the quick-start window gets its Show event, the hook records whether the main
        // window's native window already exists and is exposed.
        new EventHook(AppWindows::quikStart(), QEvent::Show, [&](QEvent *) {
            QWindow *main = AppWindows::mainWindow()->windowHandle();
            mainOnScreenFirst = main && main->isExposed();
            return false;
        });
        app.windows->showMain();
        // showMain does not show the quick-start window at once: it appears later from the event
        // loop, so QTRY_VERIFY waits for it.
        QVERIFY(!AppWindows::quikStart()->isVisible());
        QTRY_VERIFY(AppWindows::quikStart()->isVisible());
        QVERIFY(mainOnScreenFirst);
    }

    void existingFoldersAreKept()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        for (const QString &name : AppFolders::names())
            QVERIFY(QDir(root.path()).mkdir(name));
        // An empty marker file in a folder that already exists shows that start-up keeps existing
        // folders and their contents.
        QFile marker(root.file("Pictures/keep.jpg"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        RunningApp app;
        app.start();
        QVERIFY(QFile::exists(root.file("Pictures/keep.jpg")));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void googleTokenFileIsRemoved()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        QFile token(root.file("google.ini"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        // Any contents will do; the check is only that start-up deletes google.ini from the root.
        token.write("[tokens]\naccess=secret\n");
        token.close();
        RunningApp app;
        app.start();
        QVERIFY(!QFile::exists(root.file("google.ini")));
    }

    void folderThatCannotBeCreatedStopsStartup()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        // A plain file where the third folder belongs.
        QFile blocker(root.file("Temp"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RunningApp app;
        try {
            // create throws a std::exception whose message names the Temp path that could not be
            // made a folder.
            app.windows->create();
            QFAIL("start-up went on without its Temp folder");
        } catch (const std::exception &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(root.file("Temp")), qPrintable(message));
        }
        // Folders are made in order: EMailAttm, made before Temp, exists; Pictures, made after it,
        // does not; and the options table is never written.
        QVERIFY(QFileInfo(root.file("EMailAttm")).isDir());
        QVERIFY(!QFileInfo(root.file("Pictures")).exists());
        QVERIFY(!QFile::exists(root.file("Options.cds")));
    }

    void startInLongRootFolder_data()
    {
        QTest::addColumn<int>("rootLength");
        QTest::addColumn<bool>("fits");
        // The received-photos folder is the root, "/Pictures/" and must fit in 200 characters.
        QTest::newRow("folder fits exactly") << 190 << true;
        QTest::newRow("one character too long") << 191 << false;
        QTest::newRow("far too long") << 260 << false;
    }

    void startInLongRootFolder()
    {
        QFETCH(int, rootLength);
        QFETCH(bool, fits);
        TestRoot top;
        // The root is top's path, a slash and a name of 'r' characters, so if top's path had 40
        // characters, a root of 190 needs a name of 149.
        const int nameLength = rootLength - int(top.path().size()) - 1;
        // The single folder name must stay below 256 characters, the usual limit for one name on
        // common file systems.
        QVERIFY(nameLength > 0 && nameLength < 256);
        const QString rootPath = top.file(QString(nameLength, QLatin1Char('r')));
        QVERIFY(QDir().mkdir(rootPath));
        // The program takes the current folder as its root, so the folder is entered before
        // start-up and its length is checked again here.
        QVERIFY(QDir::setCurrent(rootPath));
        QCOMPARE(QDir::currentPath().size(), rootLength);
        const QString pictures = rootPath + QStringLiteral("/Pictures/");
        ScriptedDialogs dialogs;
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            QVERIFY(main->isVisible());
            // The pictures path is used even when it is too long; only saving it to the options
            // table depends on its length.
            QCOMPARE(main->DWNLDPICTPATH, pictures);
            QVERIFY(dialogs.errors.isEmpty());
            if (fits) {
                QVERIFY(dialogs.notices.isEmpty());
            } else {
                // Too long a path gives exactly one notice, which names the option; the record
                // then keeps that field null (see below).
                QCOMPARE(dialogs.notices.size(), 1);
                QVERIFY2(dialogs.notices.first().contains(
                             QLatin1String("\"Folder Location to Save Transfered Photos\"")),
                         qPrintable(dialogs.notices.first()));
            }
            app.stop();
        }
        QVERIFY(dialogs.errors.isEmpty());
        Table options(optionsFields());
        options.setFileName(QDir(rootPath).filePath(QStringLiteral("Options.cds")));
        options.Open();
        // The record written at the first quit holds the default style, start tips switched on and
        // a window width.
        QCOMPARE(options.RecordCount(), 1);
        QCOMPARE(options.field("StyleName").toString(), QStringLiteral("Air.Style"));
        QCOMPARE(options.field("StrtTips").toBool(), true);
        QVERIFY(!options.isNull("WinWidth"));
        if (fits)
            QCOMPARE(options.field("Dwnldfldrloc").toString(), pictures);
        else
            QVERIFY(options.isNull("Dwnldfldrloc"));
        options.Close();

        // The next start reads the record and saves nothing, so there is nothing to report.
        const int notices = int(dialogs.notices.size());
        RunningApp again;
        TCorvanoPro1 *main = again.start();
        // After a restart the too-long path is still rebuilt from the root and shown in Edit2,
        // even though the record holds no value for it.
        QCOMPARE(main->DWNLDPICTPATH, pictures);
        QCOMPARE(main->Edit2->text(), pictures);
        QCOMPARE(dialogs.notices.size(), notices);
        again.stop();
        QVERIFY(dialogs.errors.isEmpty());
    }

    // At program end a table that cannot be written does not keep the others from their files.
    void everyTableIsWrittenWhenOneFails()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        app.start();
        // A folder holding a file where Options.cds was: the placement recorded at quit makes the
        // table write at the end, and nothing can replace a folder that is not empty.
        QVERIFY(QFile::remove(root.file("Options.cds")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Options.cds/held")));
        app.stop();
        const QList<std::pair<QString, QList<FieldDef>>> others{
            {QStringLiteral("SlideShow.cds"), slideShowFields()},
            {QStringLiteral("SlideShowAud.cds"), slideShowMusicFields()},
            {QStringLiteral("EMailCfg.cds"), mailAccountFields()}};
        for (const auto &[name, fields] : others) {
            // Each of the other three tables is still written as a file that opens with zero
            // records, even though the options write failed before them or after them.
            QVERIFY2(QFileInfo(root.file(name)).isFile(), qPrintable(name));
            Table written(fields);
            written.setFileName(root.file(name));
            written.Open();
            QCOMPARE(written.RecordCount(), 0);
        }
        // The failed write is reported exactly once, and the error text names the Options.cds
        // path; the blocking folder and its contents are left in place.
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors.first().contains(root.file("Options.cds")),
                 qPrintable(dialogs.errors.first()));
        QVERIFY(QFileInfo(root.file("Options.cds/held")).isDir());
    }

    // Addresses the program does not own stay out of its code: Settings.ini holds them, empty
    // until the person fills them in, and readable by its owner only.
    void settingsFileLeavesStorePagesEmpty()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        const QStringList keys{QStringLiteral("Help/MobileStorePage1"),
                               QStringLiteral("Help/MobileStorePage2")};
        {
            RunningApp app;
            app.start();
        }
        const QFileInfo info(root.file("Settings.ini"));
        QVERIFY(info.isFile());
        // Masking out the owner's and user's read and write bits must leave nothing, so any group,
        // other or execute bit fails the test.
        QCOMPARE(info.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        {
            QSettings settings(info.filePath(), QSettings::IniFormat);
            for (const QString &key : keys) {
                // The first start writes both keys with empty values.
                QVERIFY2(settings.contains(key), qPrintable(key));
                QCOMPARE(settings.value(key).toString(), QString());
            }
            // A value the person fills in must survive the next start, and that start must still
            // keep the other key.
            settings.setValue(keys.first(), QStringLiteral("https://store.example.org/corvano"));
        }
        RunningApp app;
        app.start();
        QSettings settings(info.filePath(), QSettings::IniFormat);
        QCOMPARE(settings.value(keys.first()).toString(),
                 QStringLiteral("https://store.example.org/corvano"));
        QVERIFY(settings.contains(keys.last()));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void unreadableTableStopsStartup_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage slide shows") << "SlideShow.cds" << QByteArray("not a table\n");
        // Only the first 20 bytes of this literal go into the file, embedded zero bytes included.
        QTest::newRow("truncated options")
            << "Options.cds" << QByteArray("SQLite format 3\0\x10\0\x01\x01", 20);
        QTest::newRow("empty mail accounts") << "EMailCfg.cds" << QByteArray();
        QTest::newRow("binary music") << "SlideShowAud.cds" << QByteArray(4096, '\xff');
    }

    void unreadableTableStopsStartup()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        TestRoot root;
        ScriptedDialogs dialogs;
        QFile bad(root.file(file));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(content);
        bad.close();
        {
            RunningApp app;
            try {
                app.windows->create();
                QFAIL("start-up accepted an unreadable table file");
            } catch (const std::exception &error) {
                // The exception text must name the bad file, whichever of the four tables it is.
                QVERIFY2(QString::fromUtf8(error.what()).contains(file), error.what());
            }
            app.windows.reset(); // the program ends without writing anything back
        }
        // The unreadable file is left byte for byte as it was, and none of the other table files
        // is created, because the failed start writes nothing back.
        QCOMPARE(fileContents(root.file(file)), content);
        for (const char *other :
             {"SlideShow.cds", "SlideShowAud.cds", "EMailCfg.cds", "Options.cds"}) {
            if (file != QLatin1String(other))
                QVERIFY2(!QFile::exists(root.file(other)), other);
        }
    }

    // The network name saved on the Options tab names this copy on the link after a restart
    // (the text's rules are the share session's).
    void profileText()
    {
        const QString name = QStringLiteral("Kitchen PC");
        const int number = 5;
        const QString expected = QStringLiteral("CorvanoApp1:Kitchen PC 5");
        TestRoot root;
        ScriptedDialogs dialogs;
        {
            RunningApp first;
            TCorvanoPro1 *main = first.start();
            main->Edit21->setText(name);
            // Saving the options here stores the network name for the next start.
            main->SaveOptions();
        }
        ScriptedRandom random;
        // The scripted random source answers 5; the second start asks it exactly once, with 149,
        // and that answer ends the profile text: "CorvanoApp1:" followed by the name, a space and
        // 5.
        random.answers.enqueue(number);
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(random.asked, QList<int>{149});
        QCOMPARE(main->share().profileText(), expected);
    }

    void fileDialogFilters()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // The classic types one by one; "All Picture Files" begins with them and goes on with
        // every other type the program reads.
        const QString classic = "*.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmp";
        QVERIFY(main->WKFILTER.startsWith(
            "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|"
            "Tif | *.tif;|Wmp | *.wmp;|All Picture Files | " +
            classic + ";"));
        QVERIFY(main->WKFILTER2.startsWith(
            "MP3 | *.mp3;|WMA | *.wma;|MID | *.mid;|RMI | *.rmi;|WAV | *.wav;|"
            "All Audio Files | *.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4|Both File Types | " +
            classic + ";"));
        QVERIFY(main->WKFILTER2.endsWith(";*.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4"));
        // nameFiltersOf turns "Bitmap | *.bmp;" into "Bitmap (*.bmp)"; its nine entries are the
        // eight classic types and "All Picture Files".
        const QStringList pictures = nameFiltersOf(main->WKFILTER);
        QCOMPARE(pictures.size(), 9);
        QCOMPARE(pictures.first(), QStringLiteral("Bitmap (*.bmp)"));
    }

    void tabChangeRules()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QVERIFY(main->FIRST_TIME_FLG);
        // The list is first shrunk to 10 pixels, so the height checked below can only come from
        // the layout the tab change runs.
        main->ListVewPhots->resize(main->ListVewPhots->width(), 10);
        // The first change of TabControl1 clears FIRST_TIME_FLG and sizes the photo lists.
        main->TabControl1->setCurrentWidget(main->TabItem3);
        QVERIFY(!main->FIRST_TIME_FLG);
        // The photo lists follow TabControl3: its page's height less the album list and 3.
        QCOMPARE(main->ListVewPhots->height(),
                 main->TabItem9->height() - (main->ListVewAlbs->height() + 3));
        main->TabControl3->setCurrentWidget(main->TabItem10); // a page is laid out when shown
        QCOMPARE(main->ListVewPhots2->height(),
                 main->TabItem10->height() - (main->ListVewSets->height() + 3));

        main->TabControl1->setCurrentWidget(main->TabItem2);
        // Going to TabItem2 sets SETSTYLE_FLG, and going on to TabItem5 clears it.
        QVERIFY(main->SETSTYLE_FLG);
        main->TabControl1->setCurrentWidget(main->TabItem5);
        QVERIFY(!main->SETSTYLE_FLG);
        // Past the Options page a tab change no longer re-applies the list colours.
        main->STYLE_INDEX = 22;
        main->TabControl1->setCurrentWidget(main->TabItem1);
        QVERIFY(!main->ListVewAlbs->styleSheet().contains(QLatin1String("#ffff0000")));
    }

    void clockOverwritesStatusLabel_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("withTime");
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 13), QTime(14, 30, 45)) << true;
        // At exactly midnight the label shows the date alone; one second later it shows the time
        // as well.
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 13), QTime(0, 0)) << false;
        QTest::newRow("second past midnight")
            << QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1)) << true;
    }

    void clockOverwritesStatusLabel()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, withTime);
        TestRoot root;
        ScriptedDialogs dialogs;
        FixedClock clock;
        clock.current = now;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->Label1->setText(QStringLiteral("Photo sent."));
        const QLocale locale;
        // Expected text: the locale's short date, then, when withTime is set, a space and the long
        // time.
        QString expected = locale.toString(now.date(), QLocale::ShortFormat);
        if (withTime)
            expected += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
        // The clock's tick replaces the "Photo sent." text; the comparison waits up to 2000 ms for
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(main->Label1->text(), expected, 2000);
    }

    void quitClosesPlayerFirst()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            QSignalSpy closed(main, &TCorvanoPro1::closed);
            AppWindows::player()->show();
            QVERIFY(main->session().CORVANO_FLG());
            main->move(40, 30);
            main->resize(600, 700);
            // While the player is open, VQuitBtn only closes the player: the main window stays up,
            // closed is not emitted, and the window width is still recorded, both in WINWIDTH and
            // in the options record.
            main->VQuitBtn->click();
            QVERIFY(main->isVisible());
            QVERIFY(!AppWindows::player()->isVisible());
            QVERIFY(!main->session().CORVANO_FLG());
            QCOMPARE(closed.count(), 0);
            QCOMPARE(main->WINWIDTH, 600);
            QCOMPARE(main->ClientDataSet3.field("WinWidth").toInt(), 600);

            main->resize(620, 710);
            // With the player closed, SSQuitBtn hides the main window, emits closed once and
            // records the new size, which app.stop() then saves to Options.cds.
            main->SSQuitBtn->click();
            QVERIFY(!main->isVisible());
            QCOMPARE(closed.count(), 1);
            QCOMPARE(main->WINWIDTH, 620);
            app.stop();
        }
        Table options(optionsFields());
        options.setFileName(root.file("Options.cds"));
        options.Open();
        QCOMPARE(options.field("WinWidth").toInt(), 620);
        QCOMPARE(options.field("WinHeight").toInt(), 710);
    }

    void secondaryWindowsHideOnClose()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        TQuikStart1 *quick = AppWindows::quikStart();
        QVERIFY(quick->isVisible());
        // Closing the quick-start window only hides it, so the same object can be shown again and
        // the main window stays visible.
        quick->close();
        QVERIFY(!quick->isVisible());
        QVERIFY(main->isVisible());
        quick->show();
        QVERIFY(quick->isVisible());
    }

    void errorInHandlerIsReportedOnce()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // A filter of a form the table store does not know makes the handler fail. The handler
        // runs from the event loop, as every handler does.
        QMetaObject::invokeMethod(
            main, [main] { main->ClientDataSet1.setFilter(QStringLiteral("SLSName like '%'")); },
            Qt::QueuedConnection);
        // The queued call runs on a later pass of the event loop, so the test waits for its one
        // error report.
        QTRY_COMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors.first().contains(QLatin1String("SLSName like")),
                 qPrintable(dialogs.errors.first()));
        // The window stays usable and nothing is reported twice.
        main->TabControl1->setCurrentWidget(main->TabItem5);
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem5);
        // Giving the event loop 50 ms lets any second report of the same failure arrive before the
        // count is checked again.
        QTest::qWait(50);
        QCOMPARE(dialogs.errors.size(), 1);
    }
};

CORVANO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
