// SPDX-License-Identifier: GPL-3.0-or-later
// The player's rules without a window: what a photo entry changes, the music order, the
// rotation animation's values, the stage's properties and the decoded photo size.
#include "PictureFiles.h"
#include "player/FloatAnimation.h"
#include "player/MusicSequence.h"
#include "player/PhotoDecode.h"
#include "player/PhotoEntryPlan.h"
#include "player/PlayerStage.h"
#include "player/PlaylistStep.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs the player's rule classes through Qt Test: each private slot without the _data suffix is a
// test, and its matching _data slot supplies the rows. The static functions of PhotoEntryPlan,
// PlaylistStep, MusicSequence and PhotoDecode are called directly with fixed inputs and their
// results compared. FloatAnimation, PlayerStage and MusicSequence objects are built fresh in each
// test, so no state carries from one row to the next. Tests that run in time wait on the
// valueChanged and released signals through QSignalSpy instead of sleeping. Decoding tests write
// their pictures into a QTemporaryDir, which removes them when the test returns.
class TestPlayerLogic : public QObject
{
    Q_OBJECT

private slots:
    // Object names map to fixed codes by an exact, case-sensitive match, so "cube" gives -1, as
    // does any name not listed.
    void entryObject_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("code");
        QTest::newRow("cube") << "Cube" << 0;
        QTest::newRow("sphere") << "Sphere" << 1;
        QTest::newRow("cone") << "Cone" << 2;
        QTest::newRow("rounded cube") << "Rounded Cube" << 3;
        QTest::newRow("cylinder") << "Cylinder" << 4;
        QTest::newRow("text") << "Text" << 5;
        QTest::newRow("plane") << "Plane" << 6;
        QTest::newRow("other") << "Torus" << -1;
        QTest::newRow("lower case") << "cube" << -1;
    }
    void entryObject()
    {
        QFETCH(QString, object);
        QFETCH(int, code);
        // Only the object is set here; the colour argument of 0 plays no part in what is checked.
        PhotoSettings entry;
        entry.object = object;
        QCOMPARE(PhotoEntryPlan::fromEntry(entry, 0).object, code);
    }

    // The light code picks where a colour goes. "B" gives the background the entry's own colour,
    // red. "L" gives the lights the second argument, blue. Any other code leaves colours
    // unchanged, with an invalid QColor.
    void entryColours_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("colours");
        QTest::addColumn<QColor>("colour");
        using C = PhotoEntryPlan::Plan::Colours;
        QTest::newRow("background") << "B" << int(C::Background) << QColor(Qt::red);
        QTest::newRow("lights") << "L" << int(C::Lights) << QColor(Qt::blue);
        QTest::newRow("neither") << "X" << int(C::Unchanged) << QColor();
    }
    void entryColours()
    {
        QFETCH(QString, code);
        QFETCH(int, colours);
        QFETCH(QColor, colour);
        PhotoSettings entry;
        entry.lightCode = code;
        // Red and blue differ, so each row shows which of the two colours the plan took.
        entry.color = QColor(Qt::red).rgba();
        const auto plan = PhotoEntryPlan::fromEntry(entry, QColor(Qt::blue).rgba());
        QCOMPARE(int(plan.colours), colours);
        QCOMPARE(plan.colour, colour);
    }

    // The expected interval of 8000 ms comes from an entry with a transition time of 5 and a move
    // time of 7. The remaining fields pass through unchanged.
    void entrySettings()
    {
        PhotoSettings entry;
        entry.tranTime = 5;
        entry.tranEffect = "fadetransition";
        entry.movement = "Scale.X";
        entry.movement2 = "Bounce";
        entry.moveTime = 7;
        entry.depth = 3;
        entry.height = 4;
        entry.width = 5;
        auto plan = PhotoEntryPlan::fromEntry(entry, 0);
        QCOMPARE(plan.intervalMs, 8000);
        QCOMPARE(plan.effect, QStringLiteral("fadetransition"));
        QCOMPARE(plan.property, QStringLiteral("Scale.X"));
        // value_or gives an empty string if no interpolation was kept, so that case fails the
        // comparison instead of reading an empty optional.
        QCOMPARE(plan.interpolation.value_or(""), QStringLiteral("Bounce"));
        QCOMPARE(plan.durationSeconds, 7);
        QCOMPARE(plan.depth, 3.f);
        QCOMPARE(plan.height, 4.f);
        QCOMPARE(plan.width, 5.f);
        // An interpolation name the animation does not know leaves the optional empty; the name is
        // not passed on.
        entry.movement2 = "Wobbly";
        QVERIFY(!PhotoEntryPlan::fromEntry(entry, 0).interpolation);
    }

    // Each name maps to the Out variant of its Qt easing curve, except Linear, which has no in or
    // out form.
    void interpolations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("curve");
        QTest::newRow("Linear") << "Linear" << int(QEasingCurve::Linear);
        QTest::newRow("Quadratic") << "Quadratic" << int(QEasingCurve::OutQuad);
        QTest::newRow("Cubic") << "Cubic" << int(QEasingCurve::OutCubic);
        QTest::newRow("Quartic") << "Quartic" << int(QEasingCurve::OutQuart);
        QTest::newRow("Quintic") << "Quintic" << int(QEasingCurve::OutQuint);
        QTest::newRow("Sinusoidal") << "Sinusoidal" << int(QEasingCurve::OutSine);
        QTest::newRow("Exponential") << "Exponential" << int(QEasingCurve::OutExpo);
        QTest::newRow("Circular") << "Circular" << int(QEasingCurve::OutCirc);
        QTest::newRow("Elastic") << "Elastic" << int(QEasingCurve::OutElastic);
        QTest::newRow("Back") << "Back" << int(QEasingCurve::OutBack);
        QTest::newRow("Bounce") << "Bounce" << int(QEasingCurve::OutBounce);
    }
    void interpolations()
    {
        QFETCH(QString, name);
        QFETCH(int, curve);
        FloatAnimation animation;
        QVERIFY(animation.setInterpolation(name));
        QCOMPARE(int(animation.easing()), curve);
        // The name read back is the one given, so the name and the curve stay in step.
        QCOMPARE(animation.interpolation(), name);
    }

    // A rejected name returns false and leaves the default OutCirc curve in place.
    void unknownInterpolationKeepsTheCurve()
    {
        FloatAnimation animation;
        QVERIFY(!animation.setInterpolation("Wobbly"));
        QCOMPARE(animation.easing(), QEasingCurve::OutCirc);
    }

    // A new animation turns about Y through a full turn every 5 seconds, backwards and looping,
    // and stays idle until it is enabled.
    void animationStartsAsTheSceneSays()
    {
        FloatAnimation animation;
        QCOMPARE(animation.propertyName(), QStringLiteral("RotationAngle.Y"));
        QCOMPARE(animation.startValue(), 0.0);
        QCOMPARE(animation.stopValue(), 360.0);
        QCOMPARE(animation.duration(), 5.0);
        QVERIFY(animation.inverse());
        QVERIFY(animation.loop());
        QVERIFY(!animation.enabled());
        QVERIFY(!animation.running());
    }

    // Inverse runs from the stop value back to the start value; loop starts it again.
    void valuesFollowTime_data()
    {
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<double>("value");
        // Over a 4 s linear run from 0 to 360, 2000 ms is halfway, 180 either way. 4500 ms wraps
        // to 500 ms, an eighth of a turn: 45 forward, so 315 inverse.
        QTest::newRow("inverse at start") << true << true << qint64(0) << 360.0;
        QTest::newRow("inverse halfway") << true << true << qint64(2000) << 180.0;
        QTest::newRow("inverse looped") << true << true << qint64(4500) << 315.0;
        QTest::newRow("forward halfway") << false << true << qint64(2000) << 180.0;
        // Without loop, 9000 ms is past the end and the value holds where the run ends: 360
        // forward, 0 inverse.
        QTest::newRow("forward no loop ends") << false << false << qint64(9000) << 360.0;
        QTest::newRow("inverse no loop ends") << true << false << qint64(9000) << 0.0;
    }
    void valuesFollowTime()
    {
        QFETCH(bool, inverse);
        QFETCH(bool, loop);
        QFETCH(qint64, ms);
        QFETCH(double, value);
        FloatAnimation animation;
        animation.setInterpolation("Linear");
        // Duration is in seconds, while valueAt takes milliseconds.
        animation.setDuration(4);
        animation.setInverse(inverse);
        animation.setLoop(loop);
        // valueAt is asked without enabling the animation, so the value comes from the time given,
        // not from a running clock.
        QCOMPARE(animation.valueAt(ms), value);
    }

    // A 0.2 s duration keeps each loop short, so several steps arrive well inside the 10 s wait.
    void enablingRunsAndEmits()
    {
        FloatAnimation animation;
        animation.setDuration(0.2);
        QSignalSpy values(&animation, &FloatAnimation::valueChanged);
        animation.setEnabled(true);
        QVERIFY(animation.running());
        QTRY_VERIFY_WITH_TIMEOUT(values.size() > 3, 10000);
        // The first argument of each valueChanged is the name of the property being driven.
        QCOMPARE(values.first().first().toString(), QStringLiteral("RotationAngle.Y"));
        animation.setEnabled(false);
        QVERIFY(!animation.running());
    }

    // The animation lets go of the property it drove when it stops or is given another one, so
    // the stage can put that property back; a property it never moved is not let go.
    void releasesWhatItDrove_data()
    {
        // The rows are the four ways to let go tried below: disable, stop, switch property, and
        // enable again while already running.
        QTest::addColumn<int>("how");
        QTest::newRow("disabled") << 0;
        QTest::newRow("stopped") << 1;
        QTest::newRow("another property") << 2;
        QTest::newRow("enabled again") << 3;
    }
    void releasesWhatItDrove()
    {
        QFETCH(int, how);
        FloatAnimation animation;
        animation.setPropertyName("RotationAngle.X");
        QSignalSpy released(&animation, &FloatAnimation::released);
        animation.setPropertyName("Position.Z"); // not running: nothing to let go
        animation.setPropertyName("RotationAngle.X");
        // Neither switch made before enabling emits anything, which is why released counts from
        // zero.
        QCOMPARE(released.count(), 0);
        QSignalSpy values(&animation, &FloatAnimation::valueChanged);
        animation.setEnabled(true);
        // Waiting for a first value makes sure the property has really been driven before it is
        // let go.
        QTRY_VERIFY(!values.isEmpty());
        if (how == 0)
            animation.setEnabled(false);
        else if (how == 1)
            animation.stop();
        else if (how == 2)
            animation.setPropertyName("RotationAngle.Y");
        else
            animation.setEnabled(true);
        // Each way lets go exactly once and names the old property, X, not the new one.
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toString(), QStringLiteral("RotationAngle.X"));
        // Started again, it drives the property at once; given another, from its next step.
        animation.setEnabled(false);
        // Only the restarted case still has a driven property when it is disabled, so it alone
        // reaches two.
        QCOMPARE(released.count(), how == 3 ? 2 : 1);
    }

    // nextSlot is the slot after the one shown, so Previous steps back two and wraps. 3 gives 1, 1
    // gives -1 and so 4 of 5, and 0 gives 3. With one photo, every step lands on 0.
    void playlistSteps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("nextSlot");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slot");
        using PlaylistStep::Step;
        QTest::newRow("next") << int(Step::Next) << 2 << 5 << 2;
        // Next returns nextSlot itself, wrapped to 0 once it reaches the count.
        QTest::newRow("next after the last") << int(Step::Next) << 5 << 5 << 0;
        QTest::newRow("previous") << int(Step::Previous) << 3 << 5 << 1;
        QTest::newRow("previous of the first") << int(Step::Previous) << 1 << 5 << 4;
        QTest::newRow("previous before any") << int(Step::Previous) << 0 << 5 << 3;
        QTest::newRow("previous of one") << int(Step::Previous) << 1 << 1 << 0;
        QTest::newRow("first") << int(Step::First) << 3 << 5 << 0;
        QTest::newRow("last") << int(Step::Last) << 3 << 5 << 4;
        // With no photos there is no slot, and -1 says so.
        QTest::newRow("no photos") << int(Step::Next) << 0 << 0 << -1;
    }
    void playlistSteps()
    {
        QFETCH(int, step);
        QFETCH(int, nextSlot);
        QFETCH(int, count);
        QFETCH(int, slot);
        QCOMPARE(PlaylistStep::slotFor(PlaylistStep::Step(step), nextSlot, count), slot);
    }

    // These are the eleven names the stage accepts; any other name, such as Opacity, is refused.
    void stageProperties_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("known");
        for (const char *name :
             {"RotationAngle.X", "RotationAngle.Y", "RotationAngle.Z", "Position.X", "Position.Y",
              "Position.Z", "Scale.X", "Scale.Y", "Scale.Z", "Height", "Width"})
            QTest::newRow(name) << QString(name) << true;
        QTest::newRow("unknown") << "Opacity" << false;
    }
    void stageProperties()
    {
        QFETCH(QString, property);
        QFETCH(bool, known);
        PlayerStage stage;
        // set reports whether the name was known.
        QCOMPARE(stage.set(property, 42), known);
        const double fields[] = {stage.rotationX, stage.rotationY, stage.rotationZ, stage.positionX,
                                 stage.positionY, stage.positionZ, stage.scaleX,    stage.scaleY,
                                 stage.scaleZ,    stage.height,    stage.width};
        // Counting the 42s checks that a known name moves exactly one field and an unknown one
        // moves none.
        QCOMPARE(int(std::count(std::begin(fields), std::end(fields), 42.0)), known ? 1 : 0);
    }

    // due takes the track count and how many have played. With 1 of 2 played, index 1 is due. With
    // none left, no tracks, or a true third argument, it gives -1.
    void musicOrder()
    {
        MusicSequence sequence;
        QCOMPARE(MusicSequence::due(0, 0, false), -1);
        QCOMPARE(MusicSequence::due(2, 0, true), -1);
        QCOMPARE(MusicSequence::due(2, 1, false), 1);
        QCOMPARE(MusicSequence::due(2, 2, false), -1); // played once, not again
        // A successful attempt moves straight on to the next index.
        QCOMPARE(sequence.afterAttempt(0, true), 1);
    }

    // A file that cannot be opened is retried, then given up so the list goes on.
    void brokenMusicIsGivenUp()
    {
        MusicSequence sequence;
        int played = 0;
        // The first Attempts - 1 failures keep the same file; the Attempts-th failure moves on to
        // the next.
        for (int i = 1; i < MusicSequence::Attempts; ++i) {
            played = sequence.afterAttempt(played, false);
            QCOMPARE(played, 0);
        }
        QCOMPARE(sequence.afterAttempt(played, false), 1);
        QCOMPARE(sequence.afterAttempt(1, false), 1); // a fresh count for the next file
    }

    // The long side shrinks to the smaller of the requested side and 2048, and the other side
    // scales with it, truncated. 4000 × 2048 / 6000 = 1365.3 gives 1365, and 3000 × 2048 / 4001 =
    // 1535.6 gives 1535. Pictures already within the side keep their size.
    void textureSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("small") << QSize(640, 480) << 2048 << QSize(640, 480);
        QTest::newRow("at the limit") << QSize(2048, 1000) << 2048 << QSize(2048, 1000);
        QTest::newRow("full hd") << QSize(1920, 1080) << 2048 << QSize(1920, 1080);
        QTest::newRow("24 MP") << QSize(6000, 4000) << 2048 << QSize(2048, 1365);
        QTest::newRow("portrait") << QSize(3000, 4001) << 2048 << QSize(1535, 2048);
        QTest::newRow("full hd for a small view") << QSize(1920, 1080) << 1024 << QSize(1024, 576);
        QTest::newRow("never above the limit") << QSize(6000, 4000) << 4096 << QSize(2048, 1365);
        // 1 × 1024 / 10000 truncates to 0, but a side never drops below one pixel.
        QTest::newRow("a hair stays a pixel") << QSize(10000, 1) << 1024 << QSize(1024, 1);
    }
    void textureSize()
    {
        QFETCH(QSize, original);
        QFETCH(int, longSide);
        QFETCH(QSize, decoded);
        QCOMPARE(PhotoDecode::textureSize(original, longSide), decoded);
    }

    // The side is the view's long side, held between 1024 and 2048. 982 by 640 rises to 1024, 1600
    // and 1500 pass as they are, and 3840 falls to 2048. An empty view gets the floor.
    void textureSideFollowsTheView_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("side");
        QTest::newRow("not laid out yet") << QSize(0, 0) << 1024;
        QTest::newRow("player window") << QSize(982, 640) << 1024;
        QTest::newRow("large window") << QSize(1600, 900) << 1600;
        QTest::newRow("tall window") << QSize(900, 1500) << 1500;
        QTest::newRow("4k screen") << QSize(3840, 2160) << 2048;
    }
    void textureSideFollowsTheView()
    {
        QFETCH(QSize, view);
        QFETCH(int, side);
        QCOMPARE(PhotoDecode::sideFor(view), side);
    }

    // The side is the long side a fitted picture needs to cover the span in both directions,
    // rounded up. Height 300 on a 1024 by 576 picture needs width 300 × 1024 / 576 = 533.3, so
    // 534.
    void sideForWhatTheObjectShows_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("span");
        QTest::addColumn<int>("side");
        // The height governs a wide picture on a square face.
        QTest::newRow("square face") << QSize(1024, 576) << QSizeF(300, 300) << 534;
        // For a 700 by 100 span, width 700 already gives height 393.75, more than 100, so the
        // width governs.
        QTest::newRow("wide face") << QSize(1024, 576) << QSizeF(700, 100) << 700;
        QTest::newRow("upright picture") << QSize(576, 1024) << QSizeF(300, 300) << 534;
        // The side never exceeds the picture's own long side, 1024 here.
        QTest::newRow("shows more than it has") << QSize(1024, 576) << QSizeF(2000, 300) << 1024;
        // A 3 by 2 span asks for only a few pixels, but the side does not fall below 128 unless
        // the picture itself is smaller, as the 96 by 64 row shows.
        QTest::newRow("far away") << QSize(1024, 576) << QSizeF(3, 2) << 128;
        QTest::newRow("small picture far away") << QSize(96, 64) << QSizeF(3, 2) << 96;
        // An empty picture gives 0, and the fitting check below is skipped for it.
        QTest::newRow("no picture") << QSize(0, 0) << QSizeF(300, 300) << 0;
    }
    void sideForWhatTheObjectShows()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, span);
        QFETCH(int, side);
        QCOMPARE(PhotoDecode::sideForSpan(picture, span), side);
        if (picture.isEmpty())
            return;
        // Once fitted to that side, each dimension must cover the span, or the whole picture when
        // that is smaller, within one pixel of rounding.
        const QImage fitted = PhotoDecode::fitted(QImage(picture, QImage::Format_RGB32), side);
        QCOMPARE(std::max(fitted.width(), fitted.height()), side);
        QVERIFY(fitted.width() >= std::min<double>(span.width(), picture.width()) - 1);
        QVERIFY(fitted.height() >= std::min<double>(span.height(), picture.height()) - 1);
    }

    // By default a 4200 by 100 picture decodes with a long side of 2048: 100 × 2048 / 4200 = 48.8,
    // truncated to 48. At 1024 it is 24.4, so 24.
    void decodesDownScaledAndFailsOnJunk()
    {
        QTemporaryDir dir;
        QImage big(4200, 100, QImage::Format_RGB32);
        big.fill(Qt::green);
        const QString photo = dir.filePath("big.jpg");
        QVERIFY(big.save(photo));
        const QImage decoded = PhotoDecode::forTexture(photo);
        QCOMPARE(decoded.size(), QSize(2048, 48));
        // JPEG compression shifts colours a little, so green is checked against a threshold, not
        // exactly.
        QVERIFY(qGreen(decoded.pixel(1000, 24)) > 200);
        QCOMPARE(PhotoDecode::forTexture(photo, 1024).size(), QSize(1024, 24));
        // fullSize keeps the stored dimensions.
        QCOMPARE(PhotoDecode::fullSize(photo).size(), big.size());
        QFile junk(dir.filePath("junk.jpg"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a photo");
        junk.close();
        // Bytes that are no image decode to a null QImage.
        QVERIFY(PhotoDecode::forTexture(junk.fileName()).isNull());
    }

    // A photo cut short gives no texture, at any size: the player skips it as the tiles do.
    void cutShortPhotoGivesNoTexture_data()
    {
        // Two ways to cut a JPEG short: lose the second half, or lose only the two-byte end marker
        // at the very end.
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = PictureFiles::encode(PictureFiles::grainy({400, 300}), "JPG");
        QTest::newRow("first half") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("all but the end marker") << jpeg.chopped(2);
    }
    void cutShortPhotoGivesNoTexture()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString photo = dir.filePath("cut.jpg");
        QVERIFY(PictureFiles::write(photo, bytes));
        // All three decoders must refuse the file, whatever size is asked for.
        QVERIFY(PhotoDecode::forTexture(photo).isNull());
        QVERIFY(PhotoDecode::forTexture(photo, 1024).isNull());
        QVERIFY(PhotoDecode::fullSize(photo).isNull());
    }

    void turnedPhotoIsDecodedUprightAndFitted()
    {
        QTemporaryDir dir;
        // Orientation 6: the stored picture is shown turned a quarter clockwise.
        const QString photo = dir.filePath("turned.jpg");
        // The stored picture is 3000 by 1200 with red on the left; orientation 6 makes it upright
        // at 1200 by 3000.
        QVERIFY(PictureFiles::write(
            photo, PictureFiles::withOrientation(
                       PictureFiles::encode(
                           PictureFiles::twoHalves({3000, 1200}, Qt::red, Qt::blue), "JPG"),
                       6)));
        // Fitted to 1024, the width is 1200 × 1024 / 3000 = 409.6, truncated to 409.
        const QImage decoded = PhotoDecode::forTexture(photo, 1024);
        QCOMPARE(decoded.size(), QSize(409, 1024));
        // The left half, red, is now on top.
        QVERIFY(qRed(decoded.pixel(204, 100)) > 200);
        // Column 204 is the middle. Row 900 lies in the lower half, which comes from the blue
        // right half.
        QVERIFY(qBlue(decoded.pixel(204, 900)) > 200);
    }
};

// QTEST_MAIN supplies main, builds the application object whose event loop the timed tests rely
// on, and runs the slots.
QTEST_MAIN(TestPlayerLogic)
#include "tst_playerlogic.moc"
