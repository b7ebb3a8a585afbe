// SPDX-License-Identifier: GPL-3.0-or-later
// The player window in the running program: what its frames show, its timers and counters,
// run mode against the photo entries, double-click picking, and music played in order.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "Skips.h"
#include "TestRoot.h"

#include "platform/media/MusicPlayer.h"
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWindow.h"
#include "platform/tilelist/TileList.h"
#include "player/CorvanoM.h"
#include "slideshows/SlideShowSession.h"
#include "slideshows/SlideShowStore.h"

#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <utility>

namespace {

constexpr int Generous = 60000;

QString writePicture(const QString &path, QColor colour)
{
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QColor centre(Scene3DWindow *view)
{
    const QImage frame = view->grabFramebuffer();
    if (qEnvironmentVariableIsSet("PLAYER_FRAME"))
        frame.save(qEnvironmentVariable("PLAYER_FRAME"));
    // The average over the middle of the stage: lighting darkens parts of any object.
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = frame.height() / 2 - 100; y < frame.height() / 2 + 100; y += 4)
        for (int x = frame.width() / 2 - 100; x < frame.width() / 2 + 100; x += 4) {
            const QRgb p = frame.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Red top half, blue bottom half: a photo whose upright way is plain to see.
QString writeUprightPicture(const QString &path)
{
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 96, 32, Qt::red);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The average colour of a band of the frame, dy pixels below the middle (above for dy < 0).
QColor band(const QImage &frame, int dy)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = frame.height() / 2 + dy - 15; y < frame.height() / 2 + dy + 15; y += 3)
        for (int x = frame.width() / 2 - 60; x < frame.width() / 2 + 60; x += 4) {
            const QRgb p = frame.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool dominates(int main, int other1, int other2)
{
    return main > 30 && main > 2 * other1 && main > 2 * other2;
}
bool reddish(QColor c)
{
    return dominates(c.red(), c.green(), c.blue());
}
bool bluish(QColor c)
{
    return dominates(c.blue(), c.red(), c.green());
}

// The upright photo stands on the stage as it is: red above the middle, blue below.
bool showsUpright(Scene3DWindow *view)
{
    const QImage frame = view->grabFramebuffer();
    if (qEnvironmentVariableIsSet("PLAYER_FRAME"))
        frame.save(qEnvironmentVariable("PLAYER_FRAME"));
    return reddish(band(frame, -50)) && bluish(band(frame, 50));
}

void tick(QTimer &timer)
{
    QMetaObject::invokeMethod(&timer, "timeout");
}

// A photo entry of a slide show with its own object and display time.
void storePhoto(TCorvanoPro1 *main, const QString &show, const QString &path, const QString &object)
{
    PhotoSettings entry;
    entry.tranTime = 5;
    entry.tranEffect = "FadeTransition";
    entry.object = object;
    entry.depth = entry.height = entry.width = 6;
    SlideShowStore::writePhoto(main->ClientDataSet1, show, path, entry, true,
                               QDateTime::currentDateTime());
}

// Clicks the photo tile of this file on the Slide Shows tab.
void clickPhotoTile(TCorvanoPro1 *main, const QString &path)
{
    main->TabControl1->setCurrentWidget(main->TabItem2);
    TileList *tiles = main->TileList1;
    int index = -1;
    for (int i = 0; i < tiles->count(); ++i)
        if (tiles->dataString(i) == path)
            index = i;
    QVERIFY(index >= 0);
    QTest::mouseClick(tiles, Qt::LeftButton, {}, tiles->tileRect(index).center());
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
}

void runSlideShow(TCorvanoPro1 *main, const QString &name)
{
    main->TabControl1->setCurrentWidget(main->TabItem2);
    main->CMBSLDSHW->setEditText(name);
    QTest::mouseClick(main->SLSRunBtn, Qt::LeftButton);
}

} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT

    TCorvanoPro1 *main = nullptr;
    TCorvano1 *player = nullptr;
    QTemporaryDir m_runtime;

    void start(RunningApp &app)
    {
        main = app.start();
        player = AppWindows::player();
        main->session().setTransitionSeconds(1);
        player->show();
        QVERIFY(QTest::qWaitForWindowExposed(player));
    }

    // Starts the program with transitions of one second, the photo timer left to the test, and
    // two stored photos: red, a cube of firstShow, then blue, a secondObject of secondShow.
    std::pair<QString, QString> startWithTwoPhotos(RunningApp &app, const TestRoot &root,
                                                   const QString &firstShow,
                                                   const QString &secondShow,
                                                   const QString &secondObject)
    {
        main = app.start();
        player = AppWindows::player();
        main->session().setTransitionSeconds(1);
        const QString red = writePicture(root.file("red.png"), Qt::red);
        const QString blue = writePicture(root.file("blue.png"), Qt::blue);
        storePhoto(main, firstShow, red, "Cube");
        storePhoto(main, secondShow, blue, secondObject);
        player->Timer1.stop(); // the test ticks it
        return {red, blue};
    }

    // Starts a show of two upright photos on the cube, the photo timer left to the test: the
    // first moves property from 360 down to 0 over six seconds, the second only the stage's
    // own size, which moves nothing on screen.
    std::pair<QString, QString> startWithMovingPhoto(RunningApp &app, const TestRoot &root,
                                                     const QString &property)
    {
        main = app.start();
        player = AppWindows::player();
        player->Timer1.stop();
        main->session().setTransitionSeconds(1);
        PhotoSettings moving;
        moving.tranTime = 5;
        moving.tranEffect = "FadeTransition";
        moving.object = "Cube";
        moving.depth = moving.height = moving.width = 6;
        moving.movement = property;
        moving.movement2 = "Linear";
        moving.moveTime = 6;
        PhotoSettings still = moving;
        still.movement = "Height";
        const QString first = writeUprightPicture(root.file("first.png"));
        const QString next = writeUprightPicture(root.file("next.png"));
        const QDateTime now = QDateTime::currentDateTime();
        SlideShowStore::writePhoto(main->ClientDataSet1, "Trip", first, moving, true, now);
        SlideShowStore::writePhoto(main->ClientDataSet1, "Trip", next, still, true, now);
        runSlideShow(main, "Trip");
        [&] { QVERIFY(QTest::qWaitForWindowExposed(player)); }();
        return {first, next};
    }

    // Waits until the animation has taken property far from where the stage had it.
    bool farFromRest(const QString &property)
    {
        return QTest::qWaitFor(
            [&] {
                const double value = player->Layer3D3.value(property).value_or(0);
                return value > 120 && value < 240;
            },
            Generous);
    }

    bool stageAtRest() const
    {
        const PlayerStage &stage = player->Layer3D3;
        const PlayerStage rest;
        return stage.rotationX == rest.rotationX && stage.rotationY == rest.rotationY &&
               stage.rotationZ == rest.rotationZ && stage.positionX == rest.positionX &&
               stage.positionY == rest.positionY && stage.positionZ == rest.positionZ &&
               stage.scaleX == rest.scaleX && stage.scaleY == rest.scaleY &&
               stage.scaleZ == rest.scaleZ;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void startsWithItsTimersAndAnEmptyStage()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        QCOMPARE(player->Timer1.interval(), 1000);
        QCOMPARE(player->Timer2.interval(), 3000);
        QVERIFY(player->Timer1.isActive() && player->Timer2.isActive());
        QCOMPARE(player->WKEFFECT, QStringLiteral("WaterTransition"));
        QVERIFY(main->session().CORVANO_FLG());
        QCOMPARE(player->Viewport3D1->size(), QSize(982, 663 - player->TrackBar1->height()));
        QCOMPARE(centre(player->Viewport3D1), player->BackgroundColor);
        QCOMPARE(player->musicPlayer(), nullptr); // the media backend starts with the first file
    }

    // The player opens beside a main window that stands near the screen's top left, else at
    // a place of its own.
    void opensBesideTheMainWindow_data()
    {
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<bool>("beside");
        QTest::newRow("near the top left") << QPoint(40, 30) << true;
        QTest::newRow("further in") << QPoint(600, 400) << false;
    }
    void opensBesideTheMainWindow()
    {
        QFETCH(QPoint, mainAt);
        QFETCH(bool, beside);
        TestRoot root;
        RunningApp app;
        main = app.start();
        player = AppWindows::player();
        main->move(mainAt);
        QCOMPARE(main->pos(), mainAt);
        player->show();
        const QPoint expected =
            beside ? QPoint(main->x() + main->width() + 12, main->y() + 50) : QPoint(500, 100);
        QCOMPARE(player->pos(), expected);
        QVERIFY(main->session().CORVANO_FLG());
        player->hide(); // hidden by code, the player is not up either
        QVERIFY(!main->session().CORVANO_FLG());
    }

    // The player with a session and no main window: it plays the session's playlist, hands its
    // frames and the objects it places to the session, and follows the changes sent through it.
    void playsASessionAlone()
    {
        TestRoot root;
        SlideShowSession session;
        session.setTransitionSeconds(1);
        TCorvano1 alone(session);
        alone.Timer1.stop(); // the test ticks it
        QSignalSpy frames(&session, &SlideShowSession::frameReady);
        QSignalSpy placed(&session, &SlideShowSession::objectOnStage);
        session.showPlayer();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QVERIFY(session.CORVANO_FLG());
        const QString red = writePicture(root.file("red.png"), Qt::red);
        session.openFiles({red, writePicture(root.file("blue.png"), Qt::blue)});
        QCOMPARE(alone.windowTitle(), "Corvano Pro - " + red);
        session.putOnStage(PlayerScene::Sphere);
        QCOMPARE(alone.SHAPE_FLG, int(PlayerScene::Sphere));
        QCOMPARE(placed.count(), 1);
        QCOMPARE(placed.at(0), QVariantList({int(PlayerScene::Sphere), 10.0, 10.0, 10.0}));

        tick(alone.Timer1);
        alone.finishPhotoDecode();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().at(2).toBool(), Generous);
        QCOMPARE(frames.last().at(1).toString(), red);
        QCOMPARE(session.photoOnStage(), red);
        QVERIFY(reddish(centre(alone.Viewport3D1)));

        session.setObjectSize(4, 5, 6);
        QCOMPARE(alone.Viewport3D1->scene().objects[PlayerScene::Sphere].size, QVector3D(6, 5, 4));
        session.setPhotoSeconds(7);
        QCOMPARE(alone.Timer1.interval(), 7000);
        session.setRunState(SlideShowSession::RunState::Running);
        QVERIFY(alone.FloatAnimation1.enabled());
        session.setRunState(SlideShowSession::RunState::Stopped);
        QVERIFY(!alone.FloatAnimation1.enabled());

        session.runShow("Trip", {red}, {-1}, {});
        session.setRunState(SlideShowSession::RunState::Running);
        session.closePlayer();
        QVERIFY(!alone.isVisible());
        QVERIFY(!session.CORVANO_FLG());
        QVERIFY(!session.FRMSLSRUN_FLG());
        QCOMPARE(session.runState(), SlideShowSession::RunState::Stopped);
    }

    void loadPictureShowsThePhotoOnTheCube()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        const QString red = writePicture(root.file("red.png"), Qt::red);
        player->Cube1DblClick();
        player->LoadPicture(red);
        QCOMPARE(player->Timer1.interval(), 8000);
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + red);
        QCOMPARE(player->HLDPATH, red);
        QTRY_VERIFY_WITH_TIMEOUT(player->TrackBar1->value() == 100, Generous);
        QTRY_VERIFY_WITH_TIMEOUT(reddish(centre(player->Viewport3D1)), Generous);
        QCOMPARE(main->Label3->text(), red);
        QCOMPARE(main->Label23->text(), QStringLiteral("red.png"));
        QVERIFY(!main->Image1->pixmap().isNull());
        // The send slot receives the photo at its own size once the transition is over.
        QTRY_COMPARE_WITH_TIMEOUT(main->Image3->pixmap().size(), QSize(96, 64), Generous);
    }

    // Dragging the progress bar shows the previous photo at 0 and the new one at 100.
    void draggingTheProgressBar()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->WKEFFECT = "fadetransition";
        player->Cube1DblClick();
        player->LoadPicture(writePicture(root.file("red.png"), Qt::red));
        player->Sphere1DblClick();
        player->LoadPicture(writePicture(root.file("blue.png"), Qt::blue));
        player->TransitionAni->stop();
        player->TrackBar1->setValue(100);
        QVERIFY(bluish(centre(player->Viewport3D1)));
        player->TrackBar1->setValue(0);
        QVERIFY(reddish(centre(player->Viewport3D1)));
    }

    // A step of a transition puts one picture on the GPU, its frame, into the storage the
    // object's texture already has; the photos held for the transition stay where they are.
    void aTransitionStepUploadsOnlyItsFrame()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->WKEFFECT = "FadeTransition";
        player->Cube1DblClick();
        player->LoadPicture(writePicture(root.file("red.png"), Qt::red));
        player->LoadPicture(writePicture(root.file("blue.png"), Qt::blue));
        player->TransitionAni->stop();
        // Frames between the ends are filtered off the user-interface thread: each step waits
        // for its frame to be on the object.
        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        const auto step = [&](int value) {
            player->TrackBar1->setValue(value);
            QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().first().toInt() == value,
                                     Generous);
            player->Viewport3D1->grabFramebuffer();
        };
        step(10);
        const SceneRenderer::TextureStats before = player->Viewport3D1->textureStats();
        for (int value : {20, 30, 40})
            step(value);
        // A frame drawn again without a new step uploads nothing.
        player->Viewport3D1->grabFramebuffer();
        const SceneRenderer::TextureStats after = player->Viewport3D1->textureStats();
        QCOMPARE(after.allocations, before.allocations);
        QCOMPARE(after.updates, before.updates + 3);
    }

    // A step's frame is filtered off the user-interface thread; the end of the transition,
    // reached while that frame was under way, is what stays on the object and in the preview.
    void endOfTransitionIsNotFollowedByAnEarlierStep()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->WKEFFECT = "WaterTransition";
        player->Cube1DblClick();
        player->LoadPicture(writePicture(root.file("red.png"), Qt::red));
        player->LoadPicture(writePicture(root.file("blue.png"), Qt::blue));
        player->TransitionAni->stop();
        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        player->TrackBar1->setValue(50);
        player->TrackBar1->setValue(100);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.last().first().toInt(), 100);
        QCOMPARE(
            player->Viewport3D1->scene().materials[PlayerScene::LightMaterial1].texture.cacheKey(),
            player->targetPicture().cacheKey());
        QVERIFY(bluish(centre(player->Viewport3D1)));
    }

    // Filtering, uploading and drawing cost by the pixel: the frames between a transition's ends
    // have the pixels the object on the stage shows, at its largest over its animation; the ends
    // are the photos as decoded.
    void framesBetweenTheEndsFitTheObject_data()
    {
        QTest::addColumn<QString>("animated");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("turning") << "RotationAngle.Y" << true;
        QTest::newRow("coming near") << "Position.Z" << false;
        QTest::newRow("growing") << "Scale.X" << false;
    }
    void framesBetweenTheEndsFitTheObject()
    {
        QFETCH(QString, animated);
        QFETCH(bool, smaller);
        TestRoot root;
        RunningApp app;
        start(app);
        QImage big(3000, 2000, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(root.file("red.png")));
        big.fill(Qt::blue);
        QVERIFY(big.save(root.file("blue.png")));
        player->WKEFFECT = "WaterTransition";
        player->FloatAnimation1.setPropertyName(animated);
        player->FloatAnimation1.setStartValue(animated == "Position.Z" ? 0 : 1);
        player->FloatAnimation1.setStopValue(animated == "Position.Z" ? -25 : 360);
        player->FloatAnimation1.setEnabled(true);
        player->Cube1DblClick();
        player->LoadPicture(root.file("red.png"));
        player->LoadPicture(root.file("blue.png"));
        player->TransitionAni->stop();
        const QSize photo = player->targetPicture().size();
        QCOMPARE(photo, QSize(1024, 682));
        const auto onObject = [&] {
            return player->Viewport3D1->scene().materials[PlayerScene::LightMaterial1].texture;
        };
        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        player->TrackBar1->setValue(50);
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().first().toInt() == 50,
                                 Generous);
        const QSize between = onObject().size();
        if (smaller) {
            QVERIFY2(
                between.width() < photo.width() * 3 / 4,
                qPrintable(QStringLiteral("%1x%2").arg(between.width()).arg(between.height())));
            QVERIFY(between.width() >= 256);
            QVERIFY(qAbs(double(between.width()) / between.height() -
                         double(photo.width()) / photo.height()) < 0.01);
        } else {
            QCOMPARE(between, photo);
        }
        player->TrackBar1->setValue(100);
        QCOMPARE(onObject().cacheKey(), player->targetPicture().cacheKey());
        player->TrackBar1->setValue(0);
        QCOMPARE(onObject().size(), photo);
        QVERIFY(reddish(centre(player->Viewport3D1)));
    }

    // A photo larger than the view is decoded at the size the view can show, and its
    // transition puts its first frame up at once instead of at the animation's first tick.
    void largePhotoIsFittedToTheViewAndStartsAtOnce()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->Cube1DblClick();
        player->LoadPicture(writePicture(root.file("red.png"), Qt::red));
        player->TransitionAni->stop();
        QImage big(3000, 2000, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save(root.file("big.png")));
        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        player->LoadPicture(root.file("big.png"));
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().first().toInt(), 0);
        QCOMPARE(player->targetPicture().size(), QSize(1024, 682));
        QTRY_VERIFY_WITH_TIMEOUT(bluish(centre(player->Viewport3D1)), Generous);
        // The send slot still gets the photo at its own size.
        QTRY_COMPARE_WITH_TIMEOUT(main->Image3->pixmap().size(), big.size(), Generous);
    }

    // The transition's photos are decoded at the size the view shows: a larger view (full screen)
    // decodes them again larger, a smaller one smaller, and the object shows the frame of the
    // moment.
    void photosFollowTheViewSize()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->Cube1DblClick();
        QImage big(3000, 2000, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(root.file("red.png")));
        big.fill(Qt::blue);
        QVERIFY(big.save(root.file("blue.png")));
        player->LoadPicture(root.file("red.png"));
        player->LoadPicture(root.file("blue.png"));
        player->TransitionAni->stop();
        player->TrackBar1->setValue(40);
        QCOMPARE(player->targetPicture().size(), QSize(1024, 682));
        const auto fitted = [&] {
            const QSize view = player->Viewport3D1->size();
            const int side = std::max(view.width(), view.height());
            return big.size().scaled(side, side, Qt::KeepAspectRatio);
        };
        const auto onObject = [&] {
            return player->Viewport3D1->scene()
                .materials[PlayerScene::LightMaterial1]
                .texture.size();
        };

        // Without a window manager full screen keeps the size: grow the window instead.
        player->resize(1600, 1000);
        QTRY_COMPARE(player->Viewport3D1->size(), player->Viewport3DHost->size());
        QCOMPARE(player->Viewport3DHost->width(), 1600);
        QVERIFY(fitted().width() > 1024);
        QTRY_COMPARE_WITH_TIMEOUT(player->targetPicture().size(), fitted(), Generous);
        QCOMPARE(onObject(), fitted());
        QCOMPARE(player->TrackBar1->value(), 40);
        // The photos kept their roles: the previous at 0, the new one at 100.
        player->TrackBar1->setValue(0);
        QVERIFY(reddish(centre(player->Viewport3D1)));
        player->TrackBar1->setValue(100);
        QVERIFY(bluish(centre(player->Viewport3D1)));
        QCOMPARE(onObject(), fitted());

        player->resize(982, 663);
        QTRY_COMPARE_WITH_TIMEOUT(player->targetPicture().size(), QSize(1024, 682), Generous);
        QCOMPARE(onObject(), QSize(1024, 682));
    }

    // From a fresh start the player is hidden; Open with one photo shows it at once on the cube,
    // although the photo is not in the playlist for the photo timer to bring back.
    void openWithOnePhotoShowsItOnTheCube()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        main = app.start();
        player = AppWindows::player();
        QVERIFY(!player->isVisible());
        const QString red = writePicture(root.file("red.jpg"), Qt::red);
        main->TabControl1->setCurrentWidget(main->TabItem1);
        dialogs.openAnswers.enqueue(QStringList{red});
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QCOMPARE(player->SHAPE_FLG, int(PlayerScene::Cube));
        QCOMPARE(main->session().PICTURE_CTN(), 0);
        QVERIFY(reddish(centre(player->Viewport3D1)));
        // The transition goes on in the shown window and ends on the photo.
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(reddish(centre(player->Viewport3D1)));
        QCOMPARE(main->Label3->text(), red);
    }

    // A photo still decoding when Run or New reloads the playlist belongs to the old list: its
    // slot now names another entry, so it is not shown at all.
    void photoOfAReloadedPlaylistIsDropped_data()
    {
        QTest::addColumn<bool>("run");
        QTest::newRow("Run") << true;
        QTest::newRow("New") << false;
    }
    void photoOfAReloadedPlaylistIsDropped()
    {
        QFETCH(bool, run);
        TestRoot root;
        RunningApp app;
        const auto [red, blue] = startWithTwoPhotos(app, root, "One", "Two", "Sphere");
        runSlideShow(main, "One");
        tick(player->Timer1);
        if (run) {
            runSlideShow(main, "Two");
            QCOMPARE(main->session().playlist().PICTURE_ARR[0], blue);
        } else {
            main->TabControl1->setCurrentWidget(main->TabItem1);
            QTest::mouseClick(main->TVNewBtn, Qt::LeftButton);
        }
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), QStringLiteral("Corvano Pro"));
        QVERIFY(player->HLDPATH.isEmpty());
        QCOMPARE(player->SHAPE_FLG, -1);
        if (!run)
            return;
        // The new list starts with its own first photo and that photo's settings.
        tick(player->Timer1);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + blue);
        QCOMPARE(player->SHAPE_FLG, int(PlayerScene::Sphere));
        QCOMPARE(player->Timer1.interval(), 8000);
    }

    // The player is a window a person can maximise, and F11 turns full screen on and off, whether
    // the window itself or the scene in it has the keyboard; the scene then fills the window.
    void f11TogglesFullScreen_data()
    {
        QTest::addColumn<bool>("fromScene");
        QTest::newRow("window") << false;
        QTest::newRow("scene") << true;
    }
    void f11TogglesFullScreen()
    {
        QFETCH(bool, fromScene);
        TestRoot root;
        RunningApp app;
        start(app);
        QVERIFY(player->windowFlags().testFlag(Qt::Window));
        QVERIFY(player->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!player->isFullScreen());
        // The scene is a window of its own inside the player: its keys reach it, not the player.
        const auto press = [&](Qt::Key key) {
            if (fromScene)
                QTest::keyClick(player->Viewport3D1, key);
            else
                QTest::keyClick(player, key);
        };

        press(Qt::Key_F11);
        QVERIFY(player->isFullScreen());
        QVERIFY(player->isVisible());
        QVERIFY(!player->TrackBar1->isVisible());
        QTRY_COMPARE(player->Viewport3DHost->geometry(), player->rect());
        QTRY_COMPARE(player->Viewport3D1->size(), player->size());

        press(Qt::Key_F11);
        QVERIFY(!player->isFullScreen());
        QVERIFY(player->TrackBar1->isVisible());
        const QRect windowed(0, 0, player->width(), player->height() - player->TrackBar1->height());
        QTRY_COMPARE(player->Viewport3DHost->geometry(), windowed);
        QTRY_COMPARE(player->Viewport3D1->size(), windowed.size());

        // Escape still closes the window, from full screen too.
        press(Qt::Key_F11);
        QVERIFY(player->isFullScreen());
        press(Qt::Key_Escape);
        QVERIFY(!player->isVisible());
        QVERIFY(!main->session().CORVANO_FLG());
    }

    // Closing the player stops the show: run mode ends, no photo follows, not even one that was
    // decoding, and the View tab's preview stays as it was.
    void closingStopsTheShow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close") << false;
    }
    void closingStopsTheShow()
    {
        QFETCH(bool, escape);
        TestRoot root;
        RunningApp app;
        const auto [red, blue] = startWithTwoPhotos(app, root, "Trip", "Trip", "Cube");
        runSlideShow(main, "Trip");
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QVERIFY(main->session().FRMSLSRUN_FLG());
        // Missing while the first photo's tick reads ahead, the second is decoded at its own
        // tick: it is still decoding while the window closes.
        QVERIFY(QFile::rename(blue, blue + ".away"));
        tick(player->Timer1);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + red);
        QTRY_COMPARE_WITH_TIMEOUT(main->Label3->text(), red, Generous);
        QVERIFY(QFile::rename(blue + ".away", blue));
        QVERIFY(!player->nextPhotoReady());
        tick(player->Timer1);
        if (escape)
            QTest::keyClick(player, Qt::Key_Escape);
        else
            QVERIFY(player->close());
        QVERIFY(!player->isVisible());
        QVERIFY(!main->session().FRMSLSRUN_FLG());
        QCOMPARE(main->VStartBtn->text(), QStringLiteral("Start"));
        QVERIFY(!player->FloatAnimation1.enabled());

        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        const qint64 preview = main->Image1->pixmap().cacheKey();
        player->finishPhotoDecode();
        for (int i = 0; i < 3; ++i) {
            tick(player->Timer1);
            player->finishPhotoDecode();
        }
        QCOMPARE(player->CURPATH_CTN, 2);
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + red);
        QCOMPARE(frames.count(), 0);
        QCOMPARE(main->Image1->pixmap().cacheKey(), preview);
        QCOMPARE(main->Label3->text(), red);
        QCOMPARE(main->session().PICTURE_CTN(), 2); // the playlist stays for the next showing
    }

    void unknownTransitionLeavesThePhotoUnplaced()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        player->WKEFFECT = "NoSuchTransition";
        player->LoadPicture(writePicture(root.file("red.png"), Qt::red));
        QCOMPARE(player->SHAPE_FLG, -1);
        QCOMPARE(centre(player->Viewport3D1), player->BackgroundColor);
        QCOMPARE(player->HLDPATH, root.file("red.png"));
    }

    void doubleClickPutsTheObjectOnTheStage_data()
    {
        QTest::addColumn<int>("object");
        QTest::newRow("cube") << int(PlayerScene::Cube);
        QTest::newRow("sphere") << int(PlayerScene::Sphere);
        QTest::newRow("cone") << int(PlayerScene::Cone);
        QTest::newRow("cylinder") << int(PlayerScene::Cylinder);
        QTest::newRow("plane") << int(PlayerScene::Plane);
    }
    void doubleClickPutsTheObjectOnTheStage()
    {
        QFETCH(int, object);
        TestRoot root;
        RunningApp app;
        start(app);
        player->HLDDEPTH = 4;
        player->RoundCube1DblClick();
        const QPointF place = player->Viewport3D1->mapToView(
            {PlayerScene::ParkingX[size_t(object)], PlayerScene::ParkingY, 0});
        QTest::mouseDClick(player->Viewport3D1, Qt::LeftButton, {}, place.toPoint());
        QCOMPARE(player->SHAPE_FLG, object);
        QVERIFY(player->chosen(object));
        QVERIFY(!player->chosen(PlayerScene::RoundCube));
        const SceneObject &placed = player->Viewport3D1->scene().objects[object];
        QVERIFY(placed.onStage);
        QCOMPARE(placed.position, PlayerScene::StagePlace);
        QCOMPARE(placed.size.z(), 4.f);
        QCOMPARE(main->TrackBar1->value(), 400);
        QVERIFY(!player->Viewport3D1->scene().objects[PlayerScene::RoundCube].onStage);
        // The size bars the player set still steer it.
        main->TrackBar1->setValue(600);
        QCOMPARE(placed.size.z(), 6.f);
    }

    // The photo timer walks the playlist, skips missing and undecodable files, starts again.
    void photoTimerCyclesThePlaylist()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        QFile junk(root.file("junk.jpg"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
        junk.close();
        main->session().load({},
                             {writePicture(root.file("a.png"), Qt::red), root.file("missing.png"),
                              junk.fileName(), writePicture(root.file("b.png"), Qt::blue)},
                             {}, {});
        player->Timer1.stop();
        const QStringList expected{"a.png", "a.png", "a.png", "b.png", "a.png"};
        for (int i = 0; i < expected.size(); ++i) {
            tick(player->Timer1);
            QCOMPARE(player->CURPATH_CTN, i % 4 + 1);
            QTRY_VERIFY_WITH_TIMEOUT(!player->HLDPATH.isEmpty(), Generous);
            QTRY_COMPARE_WITH_TIMEOUT(player->windowTitle(),
                                      "Corvano Pro - " + root.file(expected[i]), Generous);
        }
    }

    // A photo cut short is not shown: the photo before it stays.
    void cutShortPhotoIsSkipped()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        const QString red = writePicture(root.file("red.png"), Qt::red);
        const QByteArray jpeg = PictureFiles::encode(PictureFiles::grainy({400, 300}), "JPG");
        QFile cut(root.file("cut.jpg"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(jpeg.left(jpeg.size() / 2));
        cut.close();
        player->Cube1DblClick();
        player->LoadPicture(red);
        player->LoadPicture(cut.fileName());
        QCOMPARE(player->HLDPATH, red);
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + red);
    }

    void runModeAppliesTheEntry()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        PhotoSettings entry;
        entry.tranTime = 5;
        entry.tranEffect = "FadeTransition";
        entry.object = "Sphere";
        entry.lightCode = "B";
        entry.color = QColor(Qt::darkGreen).rgba();
        entry.depth = 4;
        entry.height = 5;
        entry.width = 6;
        entry.movement = "RotationAngle.X";
        entry.movement2 = "Bounce";
        entry.moveTime = 2;
        const QString photo = writePicture(root.file("a.png"), Qt::red);
        SlideShowStore::writePhoto(main->ClientDataSet1, "Show", photo, entry, true,
                                   QDateTime::currentDateTime());
        main->session().runShow("Show", {photo}, {main->ClientDataSet1.field("ID").toInt()}, {});
        main->session().setRunState(SlideShowSession::RunState::Running);
        QCOMPARE(main->VStartBtn->text(), QStringLiteral("Stop"));
        player->Timer1.stop();
        tick(player->Timer1);
        QTRY_COMPARE_WITH_TIMEOUT(player->SHAPE_FLG, int(PlayerScene::Sphere), Generous);
        QCOMPARE(player->Timer1.interval(), 8000);
        QCOMPARE(player->WKEFFECT, QStringLiteral("FadeTransition"));
        QCOMPARE(player->FloatAnimation1.propertyName(), QStringLiteral("RotationAngle.X"));
        QCOMPARE(player->FloatAnimation1.easing(), QEasingCurve::OutBounce);
        QCOMPARE(player->FloatAnimation1.duration(), 2.0);
        QVERIFY(player->FloatAnimation1.enabled());
        QCOMPARE(player->HLDDEPTH, 4.f);
        QCOMPARE(main->TrackBar2->value(), 500);
        QCOMPARE(player->BackgroundColor, QColor(Qt::darkGreen));
        const QImage frame = player->Viewport3D1->grabFramebuffer();
        QCOMPARE(frame.pixelColor(5, frame.height() - 5), QColor(Qt::darkGreen));

        // Without run mode every photo stays 8 seconds and the entry is not read.
        main->session().endRunMode();
        player->Timer1.setInterval(1234);
        tick(player->Timer1);
        QTRY_COMPARE_WITH_TIMEOUT(player->Timer1.interval(), 8000, Generous);
    }

    // A photo's animation moves the stage only while it runs: the next photo, with another
    // animated property, stands upright where the stage stood before the show.
    void animationLeavesNoTiltForTheNextPhoto_data()
    {
        QTest::addColumn<QString>("property");
        for (const char *property :
             {"RotationAngle.X", "RotationAngle.Y", "RotationAngle.Z", "Position.X", "Position.Y",
              "Position.Z", "Scale.X", "Scale.Y", "Scale.Z"})
            QTest::newRow(property) << QString::fromLatin1(property);
    }
    void animationLeavesNoTiltForTheNextPhoto()
    {
        QFETCH(QString, property);
        TestRoot root;
        RunningApp app;
        const auto [first, next] = startWithMovingPhoto(app, root, property);
        tick(player->Timer1);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + first);
        QVERIFY(farFromRest(property));
        tick(player->Timer1);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + next);
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(showsUpright(player->Viewport3D1));
        QVERIFY(stageAtRest());
    }

    // Closing a show lets go of what its animation moved: later playback stands upright.
    void closedShowLeavesNoTilt()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        const auto [first, next] = startWithMovingPhoto(app, root, "RotationAngle.X");
        tick(player->Timer1);
        player->finishPhotoDecode();
        QVERIFY(farFromRest("RotationAngle.X"));
        QTest::keyClick(player, Qt::Key_Escape);
        QVERIFY(!player->isVisible());
        QVERIFY(stageAtRest());

        // View, then Open with one photo, its stage's size the animated property.
        main->TabControl1->setCurrentWidget(main->TabItem1);
        QListWidgetItem *still = main->ListBox1->findItems("Height", Qt::MatchExactly).value(0);
        QVERIFY(still);
        main->ListBox1->scrollToItem(still);
        QTest::mouseClick(main->ListBox1->viewport(), Qt::LeftButton, {},
                          main->ListBox1->visualItemRect(still).center());
        QCOMPARE(main->ListBox1->currentItem(), still);
        dialogs.openAnswers.enqueue(QStringList{next});
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + next);
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(showsUpright(player->Viewport3D1));
        QVERIFY(stageAtRest());
    }

    // A tile clicked while a show plays opens its photo on the View tab for editing: the show's
    // frames leave the preview, the send slot and the size bars to it, and View shows that
    // photo in the player.
    void tileOpenedWhilePlayingKeepsThePreview()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        const auto [red, blue] = startWithTwoPhotos(app, root, "Trip", "Trip", "Cube");
        runSlideShow(main, "Trip");
        QVERIFY(QTest::qWaitForWindowExposed(player));
        tick(player->Timer1);
        player->finishPhotoDecode();
        QTRY_COMPARE_WITH_TIMEOUT(main->Label3->text(), red, Generous);

        clickPhotoTile(main, blue);
        QTRY_VERIFY_WITH_TIMEOUT(
            !main->Image2Picture.isNull() &&
                bluish(main->Image2Picture.pixelColor(main->Image2Picture.rect().center())),
            Generous);
        main->setTrackValue(main->TrackBar1, 7.25);
        // The show goes on through the blue photo and back to the red one.
        QSignalSpy frames(&main->session(), &SlideShowSession::frameReady);
        for (const QString &photo : {blue, red}) {
            tick(player->Timer1);
            player->finishPhotoDecode();
            QCOMPARE(player->windowTitle(), "Corvano Pro - " + photo);
            QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().at(2).toBool(), Generous);
        QCOMPARE(main->previewPhoto.path(), blue);
        QCOMPARE(main->Label3->text(), QStringLiteral("blue"));
        const QImage preview = main->Image1->pixmap().toImage();
        QVERIFY(bluish(preview.pixelColor(preview.rect().center())));
        QCOMPARE(main->trackValue(main->TrackBar1), 7.25);

        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(player->HLDPATH, root.file("a.jpg"), Generous);
        const QImage viewed(root.file("a.jpg"));
        QVERIFY(bluish(viewed.pixelColor(viewed.rect().center())));
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(bluish(centre(player->Viewport3D1)));
        QVERIFY(dialogs.notices.isEmpty());
    }

    // The frames between a wide photo and a tall one are drawn at the wide one's size; the
    // preview shows them changing from the one's shape to the other's, so the tall photo is not
    // squashed into the wide one's shape.
    void tallPhotoIsNotSquashedInThePreview()
    {
        TestRoot root;
        RunningApp app;
        main = app.start();
        player = AppWindows::player();
        player->Timer1.stop();
        main->session().setTransitionSeconds(1);
        const QString wide = writePicture(root.file("wide.png"), Qt::red);
        QImage tall(64, 96, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        QVERIFY(tall.save(root.file("tall.png")));
        storePhoto(main, "Trip", wide, "Cube");
        storePhoto(main, "Trip", root.file("tall.png"), "Cube");
        runSlideShow(main, "Trip");
        QVERIFY(QTest::qWaitForWindowExposed(player));
        tick(player->Timer1);
        player->finishPhotoDecode();
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        tick(player->Timer1);
        player->finishPhotoDecode();
        player->TransitionAni->stop();
        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        player->TrackBar1->setValue(90);
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().first().toInt() == 90,
                                 Generous);
        QImage preview = main->Image1->pixmap().toImage();
        QVERIFY2(preview.height() > preview.width() * 4 / 3,
                 qPrintable(QStringLiteral("%1x%2").arg(preview.width()).arg(preview.height())));
        // Nine tenths faded: blue from the top to the bottom of the tall shape.
        QVERIFY(bluish(preview.pixelColor(preview.width() / 2, 2)));
        QVERIFY(bluish(preview.pixelColor(preview.width() / 2, preview.height() - 3)));
        player->TrackBar1->setValue(100);
        preview = main->Image1->pixmap().toImage();
        QCOMPARE(preview.size(), tall.size().scaled(main->Image1->size(), Qt::KeepAspectRatio));
    }

    // Right and Left show the next and the previous photo at once, Home and End the first and
    // the last, from the window or from the scene in it; Space pauses the show, the photo and
    // the animation holding still, and resumes it.
    void keysStepThroughTheShow()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        const QString a = writePicture(root.file("a.png"), Qt::red);
        const QString b = writePicture(root.file("b.png"), Qt::green);
        const QString c = writePicture(root.file("c.png"), Qt::blue);
        main->session().load({}, {a, b, c}, {}, {});
        player->Timer1.stop();
        QTest::mouseDClick(
            player->Viewport3D1, Qt::LeftButton, {},
            player->Viewport3D1
                ->mapToView({PlayerScene::ParkingX[PlayerScene::Cube], PlayerScene::ParkingY, 0})
                .toPoint());
        QCOMPARE(player->SHAPE_FLG, int(PlayerScene::Cube));
        const auto press = [&](QWindow *to, Qt::Key key, const QString &shown) {
            if (to)
                QTest::keyClick(to, key);
            else
                QTest::keyClick(player, key);
            player->finishPhotoDecode();
            QCOMPARE(player->windowTitle(), "Corvano Pro - " + shown);
        };
        press(nullptr, Qt::Key_Right, a);
        QVERIFY(player->Timer1.isActive()); // the photo stays its whole time
        press(nullptr, Qt::Key_Right, b);
        press(player->Viewport3D1, Qt::Key_Right, c);
        press(nullptr, Qt::Key_Right, a); // after the last comes the first
        press(nullptr, Qt::Key_Left, c);
        press(player->Viewport3D1, Qt::Key_Left, b);
        press(nullptr, Qt::Key_Home, a);
        press(nullptr, Qt::Key_End, c);
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(bluish(centre(player->Viewport3D1)));
        QCOMPARE(player->TrackBar1->value(), 100); // the keys left the transition alone

        main->session().setRunState(SlideShowSession::RunState::Running);
        QVERIFY(player->FloatAnimation1.running());
        QTest::keyClick(player, Qt::Key_Space);
        QVERIFY(player->paused());
        QVERIFY(!player->Timer1.isActive());
        QVERIFY(!player->FloatAnimation1.running());
        const double turned = player->Layer3D3.rotationY;
        QTest::qWait(300);
        QCOMPARE(player->Layer3D3.rotationY, turned);
        // A key still steps while paused, and the show stays paused.
        press(nullptr, Qt::Key_Right, a);
        QVERIFY(!player->Timer1.isActive());
        QTest::qWait(300);
        QCOMPARE(player->Layer3D3.rotationY, turned);
        QTest::keyClick(player->Viewport3D1, Qt::Key_Space);
        QVERIFY(!player->paused());
        QVERIFY(player->Timer1.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(player->Layer3D3.rotationY != turned, Generous);
    }

    // A running show decodes the next photo while the one before is on show, so its tick puts
    // the transition up at once; a photo that could not be decoded ahead is decoded at its
    // tick, as without reading ahead.
    void nextPhotoIsDecodedBeforeItsTick()
    {
        TestRoot root;
        RunningApp app;
        start(app);
        const QString red = writePicture(root.file("red.png"), Qt::red);
        const QString blue = writePicture(root.file("blue.png"), Qt::blue);
        const QString late = root.file("late.png");
        QVERIFY(PictureFiles::write(late, "not yet a picture"));
        main->session().load({}, {red, blue, late}, {}, {});
        player->Timer1.stop();
        player->Cube1DblClick();
        tick(player->Timer1);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + red);
        QTRY_VERIFY_WITH_TIMEOUT(player->nextPhotoReady(), Generous);

        QSignalSpy frames(player, &TCorvano1::transitionFrameShown);
        tick(player->Timer1); // no event is handled before the check
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + blue);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().first().toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(bluish(centre(player->Viewport3D1)), Generous);

        // The third photo was no picture while it was read ahead; it is one by its tick.
        QTRY_VERIFY_WITH_TIMEOUT(player->nextPhotoReady(), Generous);
        QFile::remove(late);
        writePicture(late, Qt::green);
        tick(player->Timer1);
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + blue);
        player->finishPhotoDecode();
        QCOMPARE(player->windowTitle(), "Corvano Pro - " + late);
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        const QColor shown = centre(player->Viewport3D1);
        QVERIFY(dominates(shown.green(), shown.red(), shown.blue()));
    }

    void musicPlaysOnceInOrder()
    {
        CORVANO_REQUIRE(!QStandardPaths::findExecutable("sox").isEmpty(),
                        "sox is not installed; scripts/install-deps installs it");
        TestRoot root;
        RunningApp app;
        start(app);
        for (const char *name : {"one.wav", "two.wav"})
            QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "1", root.file(name),
                                               "synth", "0.3", "sine", "440"}),
                     0);
        main->session().load(
            {}, {}, {}, {root.file("one.wav"), root.file("missing.wav"), root.file("two.wav")});
        player->Timer2.setInterval(100);
        QStringList heard;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            MusicPlayer *music = player->musicPlayer();
            if (music && music->isPlaying() && (heard.isEmpty() || heard.last() != music->file()))
                heard.append(music->file());
        });
        sampler.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(player->MPLAY_CTN == 3 && !player->musicPlayer()->isPlaying(),
                                 Generous);
        QCOMPARE(heard, QStringList({root.file("one.wav"), root.file("two.wav")}));
        QTest::qWait(400);
        QCOMPARE(player->MPLAY_CTN, 3); // the list is played once
        QVERIFY(!player->musicPlayer()->isPlaying());
    }

    void escapeClosesAndStopsTheMusic()
    {
        CORVANO_REQUIRE(!QStandardPaths::findExecutable("sox").isEmpty(),
                        "sox is not installed; scripts/install-deps installs it");
        TestRoot root;
        RunningApp app;
        start(app);
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "1", root.file("long.wav"),
                                           "synth", "30", "sine", "440"}),
                 0);
        main->session().load({}, {}, {}, {root.file("long.wav")});
        player->FloatAnimation1.setEnabled(true);
        tick(player->Timer2);
        QVERIFY(player->musicPlayer()->isPlaying());
        QTest::keyClick(player, Qt::Key_Escape);
        QVERIFY(!player->isVisible());
        QVERIFY(!main->session().CORVANO_FLG());
        QVERIFY(!player->musicPlayer()->isPlaying());
        QVERIFY(!player->FloatAnimation1.enabled());
        QCOMPARE(main->session().MUSIC_CTN(), 1); // the playlist stays
    }

    // With the show stopped, the music timer starts no further file either.
    void noMusicFollowsAfterEscape()
    {
        CORVANO_REQUIRE(!QStandardPaths::findExecutable("sox").isEmpty(),
                        "sox is not installed; scripts/install-deps installs it");
        TestRoot root;
        RunningApp app;
        start(app);
        for (const char *name : {"one.wav", "two.wav"})
            QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "1", root.file(name),
                                               "synth", "30", "sine", "440"}),
                     0);
        main->session().load({}, {}, {}, {root.file("one.wav"), root.file("two.wav")});
        tick(player->Timer2);
        QVERIFY(player->musicPlayer()->isPlaying());
        QTest::keyClick(player, Qt::Key_Escape);
        QVERIFY(!player->musicPlayer()->isPlaying());
        tick(player->Timer2);
        QVERIFY(!player->musicPlayer()->isPlaying());
        QCOMPARE(player->MPLAY_CTN, 1);
    }
};

CORVANO_TEST_MAIN(TestPlayer)
#include "tst_player.moc"
