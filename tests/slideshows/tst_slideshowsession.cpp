// SPDX-License-Identifier: GPL-3.0-or-later
// The slide show session without any window: the playlist and its counters, run mode, the
// entry a playing photo takes its settings from, and the signals each change sends.
#include "platform/table/Schemas.h"
#include "slideshows/SlideShowSession.h"

#include <QSignalSpy>
#include <QTest>

using RunState = SlideShowSession::RunState;

namespace {

QStringList paths(const QString &stem, int count, const QString &extension)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("/p/%1%2.%3").arg(stem).arg(i).arg(extension));
    return list;
}

} // namespace

class TestSlideShowSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Running a stored show stops the one playing, loads the playlist and enters run mode;
    // photos take their entries only while the rotation runs as well.
    void runningAStoredShow()
    {
        SlideShowSession session;
        session.setPlayerShown(true);
        QSignalSpy stops(&session, &SlideShowSession::stopRequested);
        QSignalSpy changes(&session, &SlideShowSession::playlistChanged);
        QSignalSpy states(&session, &SlideShowSession::runStateChanged);
        const quint64 before = session.playlist().generation();

        const Playlist::Loaded loaded =
            session.runShow("Alps", {"/p/a.jpg", "/p/b.jpg"}, {7, 9}, {"/m/song.mp3"});
        QCOMPARE(loaded.photos, 2);
        QCOMPARE(stops.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0), QVariantList({true, true}));
        QCOMPARE(session.PICTURE_CTN(), 2);
        QCOMPARE(session.MUSIC_CTN(), 1);
        QCOMPARE(session.playlist().slideShow, QStringLiteral("Alps"));
        QCOMPARE(session.playlist().PICTRECNO_ARR[1], 9);
        QVERIFY(session.playlist().generation() != before);
        QVERIFY(session.FRMSLSRUN_FLG());
        QVERIFY(!session.entriesApply());

        session.setRunState(RunState::Running);
        session.setRunState(RunState::Running); // no change, no signal
        QCOMPARE(states.count(), 1);
        QVERIFY(session.entriesApply());
        // The Start button pauses the rotation; run mode comes back with it.
        session.setRunState(RunState::Stopped);
        QVERIFY(!session.entriesApply());
        session.setRunState(RunState::Running);
        QVERIFY(session.entriesApply());

        session.endRunMode();
        QVERIFY(!session.FRMSLSRUN_FLG());
        QCOMPARE(session.runState(), RunState::Stopped);
        QCOMPARE(states.count(), 4);
        QCOMPARE(session.PICTURE_CTN(), 2); // the playlist stays for the next showing
    }

    void runningWithThePlayerHiddenStopsNothing()
    {
        SlideShowSession session;
        QSignalSpy stops(&session, &SlideShowSession::stopRequested);
        session.runShow("Alps", {"/p/a.jpg"}, {1}, {});
        QCOMPARE(stops.count(), 0);
    }

    // Loose files join the playlist; a single photo is shown at once instead.
    void openingLooseFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("music");
        QTest::addColumn<QStringList>("shownAtOnce");
        QTest::addColumn<int>("changes");
        QTest::newRow("one photo")
            << QStringList{"/p/a.jpg"} << 0 << 0 << QStringList{"/p/a.jpg"} << 0;
        QTest::newRow("photos and music")
            << QStringList{"/p/a.jpg", "/m/s.mp3", "/p/b.png"} << 2 << 1 << QStringList{} << 1;
        QTest::newRow("music alone") << QStringList{"/m/s.mp3"} << 0 << 1 << QStringList{} << 1;
        QTest::newRow("more than fit") << paths("a", Playlist::Capacity + 3, "jpg")
                                       << Playlist::Capacity << 0 << QStringList{} << 1;
    }
    void openingLooseFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(int, photos);
        QFETCH(int, music);
        QFETCH(QStringList, shownAtOnce);
        QFETCH(int, changes);
        SlideShowSession session;
        session.runShow("Alps", {}, {}, {});
        QSignalSpy shown(&session, &SlideShowSession::photoRequested);
        QSignalSpy changed(&session, &SlideShowSession::playlistChanged);
        QSignalSpy opened(&session, &SlideShowSession::filesOpened);

        const SlideShowSession::Opened result = session.openFiles(files);
        QCOMPARE(session.PICTURE_CTN(), photos);
        QCOMPARE(session.MUSIC_CTN(), music);
        QCOMPARE(result.photosLeftOut, int(files.size()) - photos - music - shownAtOnce.size());
        QStringList shownPaths;
        for (const QList<QVariant> &signal : std::as_const(shown))
            shownPaths.append(signal.at(0).toString());
        QCOMPARE(shownPaths, shownAtOnce);
        QCOMPARE(changed.count(), changes);
        if (changes)
            QCOMPARE(changed.at(0), QVariantList({photos > 0, music > 0}));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), files.first());
        QVERIFY(!session.FRMSLSRUN_FLG()); // loose photos have no entries
        for (int i = 0; i < photos; ++i)
            QCOMPARE(session.playlist().PICTRECNO_ARR[size_t(i)], -1);
    }

    // Opening more files adds to the playlist rather than replacing it.
    void openedFilesAddUp()
    {
        SlideShowSession session;
        session.openFiles({"/p/a.jpg", "/p/b.jpg"});
        QSignalSpy changed(&session, &SlideShowSession::playlistChanged);
        session.openFiles({"/p/c.jpg", "/p/d.jpg"});
        QCOMPARE(session.PICTURE_CTN(), 4);
        QCOMPARE(session.playlist().PICTURE_ARR[3], QStringLiteral("/p/d.jpg"));
        QCOMPARE(changed.at(0), QVariantList({true, false}));
        session.clear();
        QCOMPARE(session.PICTURE_CTN(), 0);
        QVERIFY(session.playlist().PICTURE_ARR[0].isEmpty());
    }

    // The entry of a playing photo is found in its own show by its ID, in the table's current
    // state; loose photos and deleted entries have none.
    void photoEntries()
    {
        Table table(slideShowFields());
        table.CreateDataSet();
        PhotoSettings sphere;
        sphere.object = QStringLiteral("Sphere");
        sphere.depth = 4;
        const QDateTime now = QDateTime::currentDateTime();
        SlideShowStore::writePhoto(table, "Beach", "/p/a.jpg", PhotoSettings(), true, now);
        const int beachId = table.field("ID").toInt();
        SlideShowStore::writePhoto(table, "Alps", "/p/a.jpg", sphere, true, now);
        const int alpsId = table.field("ID").toInt();

        SlideShowSession session;
        session.runShow("Alps", {"/p/a.jpg", "/p/a.jpg", "/p/b.jpg"}, {alpsId, beachId, -1}, {});
        QVERIFY(!session.photoEntry(0)); // no table yet
        session.setEntryTable(&table);
        const std::optional<SlideShowSession::Entry> entry = session.photoEntry(0);
        QVERIFY(entry);
        QCOMPARE(entry->settings.object, QStringLiteral("Sphere"));
        QCOMPARE(entry->settings.depth, 4.0);
        QVERIFY(!session.photoEntry(1)); // an ID of another show
        QVERIFY(!session.photoEntry(2)); // a loose photo
        QVERIFY(!session.photoEntry(-1));
        QVERIFY(!session.photoEntry(Playlist::Capacity));

        // An edit of the entry while the show runs is what the next showing reads.
        QVERIFY(SlideShowStore::locateEntry(table, "Alps", alpsId));
        sphere.depth = 6;
        SlideShowStore::writePhoto(table, "Alps", "/p/a.jpg", sphere, false, now);
        QCOMPARE(session.photoEntry(0)->settings.depth, 6.0);
        QVERIFY(SlideShowStore::locateEntry(table, "Alps", alpsId));
        table.Delete();
        QVERIFY(!session.photoEntry(0));
    }

    void playerShownAndCurrentShowAnnounceChangesOnce()
    {
        SlideShowSession session;
        QSignalSpy shown(&session, &SlideShowSession::playerShownChanged);
        QSignalSpy show(&session, &SlideShowSession::currentShowChanged);
        session.setPlayerShown(true);
        session.setPlayerShown(true);
        session.setPlayerShown(false);
        QCOMPARE(shown.count(), 2);
        QVERIFY(!session.CORVANO_FLG());
        session.setCurrentShow("Alps");
        session.setCurrentShow("Alps");
        QCOMPARE(show.count(), 1);
        QCOMPARE(session.CURSLIDESHOW(), QStringLiteral("Alps"));
    }

    // The player's frames reach the windows that mirror them, with the photo they show.
    void framesCarryThePhotoOnStage()
    {
        SlideShowSession session;
        QSignalSpy frames(&session, &SlideShowSession::frameReady);
        QImage frame(8, 8, QImage::Format_RGB32);
        frame.fill(Qt::red);
        session.frameShown(frame, "/p/a.jpg", true);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.at(0).at(0).value<QImage>(), frame);
        QCOMPARE(frames.at(0).at(2).toBool(), true);
        QCOMPARE(session.photoOnStage(), QStringLiteral("/p/a.jpg"));
    }
};

QTEST_GUILESS_MAIN(TestSlideShowSession)
#include "tst_slideshowsession.moc"
