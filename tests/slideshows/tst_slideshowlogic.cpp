// SPDX-License-Identifier: GPL-3.0-or-later
// Window-free slide show rules: photo or music, stored type, tile texts, the name filter, the
// length rule, the playlist's capacity and the interpolation names.
#include "platform/table/Schemas.h"
#include "player/FloatAnimation.h"
#include "slideshows/Playlist.h"
#include "slideshows/SlideShowFiles.h"
#include "slideshows/SlideShowStore.h"

#include <QTest>

class TestSlideShowLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a path and what the four helpers must return for it. The rows show that the
    // extension is matched without regard to case, that mp3 and mp4 count as music while wmv does
    // not, and that only the last dot of the file name counts. The type is lower-cased and cut to
    // ten characters, while the badge keeps the whole lower-cased extension.
    void fileKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("music");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("badge");
        QTest::newRow("upper-case jpg") << "/p/IMG_1.JPG" << false << "jpg"
                                        << "IMG_1"
                                        << "jpg";
        QTest::newRow("mp3") << "/m/SONG.MP3" << true << "mp3"
                             << "SONG"
                             << "mp3";
        QTest::newRow("mp4 is music") << "/m/clip.mp4" << true << "mp4"
                                      << "clip"
                                      << "mp4";
        QTest::newRow("wmv is a photo") << "/m/clip.wmv" << false << "wmv"
                                        << "clip"
                                        << "wmv";
        // Without any dot the type and badge are empty strings and the title is the whole last
        // path part.
        QTest::newRow("no extension") << "/tmp/newus" << false << ""
                                      << "newus"
                                      << "";
        // The dot sits in a folder name, not in the file name "notes", so the file has no
        // extension and is not taken for music.
        QTest::newRow("dot in a folder name") << "/photos/summer.mp3/notes" << false << ""
                                              << "notes"
                                              << "";
        // "superlongtype" has 13 letters, and the stored type keeps the first 10, "superlongt";
        // the badge is not cut.
        QTest::newRow("long extension cut to the field")
            << "/p/scan.superlongtype" << false << "superlongt"
            << "scan"
            << "superlongtype";
        // Only the last dot splits: "a.b.Png" gives the title "a.b" and the type "png".
        QTest::newRow("two dots") << "/p/a.b.Png" << false << "png"
                                  << "a.b"
                                  << "png";
    }
    void fileKinds()
    {
        QFETCH(QString, path);
        QFETCH(bool, music);
        QCOMPARE(SlideShowFiles::isMusic(path), music);
        // QTEST compares against the column of that name in the current row, so no QFETCH is
        // needed for these three.
        QTEST(SlideShowFiles::fileType(path), "type");
        QTEST(SlideShowFiles::tileTitle(path), "title");
        QTEST(SlideShowFiles::tileBadge(path), "badge");
    }

    void filterSelectsNamesWithQuotes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Garden";
        QTest::newRow("quote") << "Ann's Trip";
        QTest::newRow("two quotes") << "'x''";
    }
    // The filter must match the name exactly, even with single quotes in it, and must not match
    // the same name with a trailing space.
    void filterSelectsNamesWithQuotes()
    {
        QFETCH(QString, name);
        Table table(slideShowFields());
        table.CreateDataSet();
        // Three shows are written: the name itself, an unrelated one, and the name plus a space,
        // so a filter that trims or matches loosely would count more than one record.
        for (const QString &show : {name, QStringLiteral("Other"), name + QLatin1Char(' ')}) {
            SlideShowStore::writePhoto(table, show, "/p/" + show + ".jpg", PhotoSettings(), true,
                                       QDateTime::currentDateTime());
        }
        // The filter only takes effect once filtering is switched on on the next line.
        table.setFilter(SlideShowFiles::nameFilter(name));
        table.setFiltered(true);
        QCOMPARE(table.RecordCount(), 1);
        table.First();
        QCOMPARE(table.field("SLSName").toString(), name);
    }

    // The name may have up to 50 characters. An empty "named" means the rule accepts the input;
    // otherwise it is the text that the problem message must contain.
    void lengthRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("named"); // empty: accepted
        const QString longName(51, QLatin1Char('n'));
        // This path is 1 + 200 + 4 = 205 characters long.
        const QString longPath = "/" + QString(200, QLatin1Char('p')) + ".jpg";
        QTest::newRow("fits") << QString(50, QLatin1Char('n')) << QStringList{"/a.jpg"} << "";
        QTest::newRow("name too long") << longName << QStringList{"/a.jpg"} << longName;
        QTest::newRow("path too long") << "Show" << QStringList{"/a.jpg", longPath} << longPath;
    }
    void lengthRule()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, paths);
        QFETCH(QString, named);
        // The result is an optional message, set only when the name or some path is too long.
        const auto problem = SlideShowFiles::lengthProblem(name, paths);
        QCOMPARE(problem.has_value(), !named.isEmpty());
        if (problem)
            QVERIFY2(problem->contains(named), qPrintable(*problem));
    }

    // The playlist keeps at most 293 photos and 293 music files. With 300 photos and 294 music
    // files, 7 photos and 1 music file are left out.
    void loadKeepsFirstCapacity_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("music");
        QTest::newRow("one photo, no music") << 1 << 0;
        QTest::newRow("at capacity") << 293 << 293;
        QTest::newRow("beyond capacity") << 300 << 294;
    }
    void loadKeepsFirstCapacity()
    {
        QFETCH(int, photos);
        QFETCH(int, music);
        QStringList photoPaths, musicPaths;
        QList<int> ids;
        // The IDs start at 1000 so that a kept ID can be told apart from its index.
        for (int i = 0; i < photos; ++i) {
            photoPaths << QStringLiteral("/p/%1.jpg").arg(i);
            ids << 1000 + i;
        }
        for (int i = 0; i < music; ++i)
            musicPaths << QStringLiteral("/m/%1.mp3").arg(i);
        Playlist list;
        const Playlist::Loaded loaded = list.load("Show", photoPaths, ids, musicPaths);
        QCOMPARE(loaded.photos, std::min(photos, 293));
        QCOMPARE(loaded.music, std::min(music, 293));
        QCOMPARE(loaded.photosLeftOut, photos - loaded.photos);
        QCOMPARE(loaded.musicLeftOut, music - loaded.music);
        // The last kept slot must hold the path and ID given in that place. Each row has at least
        // one photo, so the index is never below 0.
        QCOMPARE(list.PICTURE_ARR[loaded.photos - 1], photoPaths.at(loaded.photos - 1));
        QCOMPARE(list.PICTRECNO_ARR[loaded.photos - 1], ids.at(loaded.photos - 1));
        // The left-out text is empty exactly when neither list went over 293.
        QCOMPARE(Playlist::leftOutText(loaded.photosLeftOut, loaded.musicLeftOut).isEmpty(),
                 photos <= 293 && music <= 293);
    }

    void appendStopsAtCapacityAndMarksNoEntry()
    {
        Playlist list;
        // Filling the array with stale IDs shows that each append writes -1, instead of leaving
        // whatever was there.
        list.PICTRECNO_ARR.fill(7); // stale IDs of an earlier run
        int photos = 0;
        for (int i = 0; i < 293; ++i)
            QVERIFY(list.appendPhoto(photos, QStringLiteral("/p/%1.jpg").arg(i)));
        // The 294th append is refused and does not change the counter.
        QVERIFY(!list.appendPhoto(photos, "/p/extra.jpg"));
        QCOMPARE(photos, 293);
        QCOMPARE(list.PICTURE_ARR[292], QStringLiteral("/p/292.jpg"));
        QCOMPARE(list.PICTRECNO_ARR[0], -1);
        list.clear();
        QVERIFY(list.PICTURE_ARR[0].isEmpty());
    }

    // The same path is stored in two shows, so an entry must be found by its show name as well as
    // its ID.
    void entriesAreFoundWithinTheirShow()
    {
        Table table(slideShowFields());
        table.CreateDataSet();
        for (const char *show : {"Alps", "Beach"})
            SlideShowStore::writePhoto(table, show, "/p/same.jpg", PhotoSettings(), true,
                                       QDateTime::currentDateTime());
        // Beach was written second, so the last record holds its ID.
        table.Last();
        const int beach = table.field("ID").toInt();
        table.First();
        // A failed search leaves the cursor where it was, as the next line checks.
        QVERIFY(!SlideShowStore::locateEntry(table, "Alps", beach));
        QCOMPARE(table.field("SLSName").toString(), QStringLiteral("Alps")); // did not move
        // Show names are compared with letter case, so "beach" finds nothing.
        QVERIFY(!SlideShowStore::locateEntry(table, "beach", beach));
        QVERIFY(SlideShowStore::locateEntry(table, "Beach", beach));
        QCOMPARE(table.field("SLSName").toString(), QStringLiteral("Beach"));
        QVERIFY(!SlideShowStore::locateEntry(table, "Beach", -1));
        QCOMPARE(SlideShowStore::entryId(table, "Beach", "/p/same.jpg"), beach);
        QCOMPARE(SlideShowStore::entryId(table, "Cliffs", "/p/same.jpg"), -1);
    }

    void relinkLooksLoadedPhotosUpAgain()
    {
        Playlist list;
        list.load("Alps", {"/p/a.jpg", "/p/gone.jpg"}, {1, 2}, {});
        // appendPhoto writes at the slot given by the counter and then raises it, so the counter
        // must start at the number of photos already loaded.
        int photos = 2;
        list.appendPhoto(photos, "/p/opened.jpg");
        QStringList asked;
        // The callback gets the show and path and returns the new ID, or -1. Only the two loaded
        // photos are asked about; the appended one keeps -1.
        list.relink([&asked](const QString &show, const QString &path) {
            asked << show + ":" + path;
            return path == "/p/a.jpg" ? 7 : -1;
        });
        QCOMPARE(asked, QStringList({"Alps:/p/a.jpg", "Alps:/p/gone.jpg"}));
        QCOMPARE(list.PICTRECNO_ARR[0], 7);
        QCOMPARE(list.PICTRECNO_ARR[1], -1);
        QCOMPARE(list.PICTRECNO_ARR[2], -1);
        list.clear();
        QVERIFY(list.slideShow.isEmpty());
    }

    // Each known name maps to an Out variant of the curve. An unknown name leaves the curve as it
    // was, and a fresh animation starts with OutCirc.
    void interpolationNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("curve");
        QTest::newRow("Linear") << "Linear" << int(QEasingCurve::Linear);
        QTest::newRow("Back") << "Back" << int(QEasingCurve::OutBack);
        QTest::newRow("Bounce") << "Bounce" << int(QEasingCurve::OutBounce);
        QTest::newRow("Sinusoidal") << "Sinusoidal" << int(QEasingCurve::OutSine);
        QTest::newRow("unknown keeps") << "Wobbly" << int(QEasingCurve::OutCirc);
    }
    void interpolationNames()
    {
        // A new animation is made for each row, so no row sees the curve of the row before it.
        FloatAnimation animation;
        QFETCH(QString, name);
        animation.setInterpolation(name);
        QTEST(int(animation.easing()), "curve");
    }
};

QTEST_GUILESS_MAIN(TestSlideShowLogic)
#include "tst_slideshowlogic.moc"
