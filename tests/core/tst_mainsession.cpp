// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a session and no player: it mirrors what the session reports of the
// player and sends the View tab's choices to the session.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "TestRoot.h"

#include "platform/scene3d/PlayerScene.h"
#include "slideshows/SlideShowSession.h"

#include <QSignalSpy>
#include <QTest>

using RunState = SlideShowSession::RunState;

class TestMainSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mirrorsThePlayersFrames()
    {
        TestRoot root;
        SlideShowSession session;
        ShareSession share(session);
        MailSession mail;
        TCorvanoPro1 main(session, share, mail);
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::red);
        const QString path = root.file("trip/beach.jpg");
        session.frameShown(frame, path, true);
        QCOMPARE(main.Image1Picture, frame);
        QCOMPARE(main.Image2Picture, frame);
        QCOMPARE(main.previewPhoto.path(), path);
        const QImage preview = main.Image1->pixmap().toImage();
        QVERIFY(!preview.isNull());
        QVERIFY(PictureFiles::isRed(preview.pixel(preview.rect().center())));
        QCOMPARE(main.Label3->text(), path);
        QCOMPARE(main.Label23->text(), QStringLiteral("beach.jpg"));

        // A tall frame fits both the tall preview and the wide send slot whole.
        main.Image1->resize(165, 300);
        main.Image3->resize(200, 110); // the send slot's own height
        session.frameShown(frame.transformed(QTransform().rotate(90)), path, true);
        QCOMPARE(main.Image1->pixmap().size(), QSize(165, 220));
        QCOMPARE(main.Image3->pixmap().size(), QSize(82, 110));

        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        session.fullSizeDecoded(photo);
        QCOMPARE(main.Image3->pixmap().size(), photo.size());
    }

    // The size bars show the object the player placed without sending that size back; the
    // user's own moves of a bar go to the player.
    void sizeBarsFollowThePlayerAndSteerIt()
    {
        TestRoot root;
        SlideShowSession session;
        ShareSession share(session);
        MailSession mail;
        TCorvanoPro1 main(session, share, mail);
        QSignalSpy sizes(&session, &SlideShowSession::objectSizeChanged);
        QVERIFY(main.Edit1->isHidden());
        session.objectPlaced(PlayerScene::Text, 4, 5, 6);
        QCOMPARE(main.TrackBar1->value(), 400);
        QCOMPARE(main.TrackBar2->value(), 500);
        QCOMPARE(main.TrackBar3->value(), 600);
        QVERIFY(!main.Edit1->isHidden());
        QCOMPARE(sizes.count(), 0);

        QTest::keyClick(main.TrackBar2, Qt::Key_PageUp);
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(sizes.at(0).at(0).toDouble(), 4.0);
        QCOMPARE(sizes.at(0).at(1).toDouble(), main.TrackBar2->value() / 100.0);
        QVERIFY(main.TrackBar2->value() > 500);
    }

    // From a fresh window, Start runs the rotation and Stop stops it; the player ending the
    // show turns the button back to Start.
    void startButtonFollowsTheRunState()
    {
        TestRoot root;
        SlideShowSession session;
        ShareSession share(session);
        MailSession mail;
        TCorvanoPro1 main(session, share, mail);
        QSignalSpy states(&session, &SlideShowSession::runStateChanged);
        QCOMPARE(main.VStartBtn->text(), QStringLiteral("Start"));
        QTest::mouseClick(main.VStartBtn, Qt::LeftButton);
        QCOMPARE(session.runState(), RunState::Running);
        QCOMPARE(main.VStartBtn->text(), QStringLiteral("Stop"));
        QTest::mouseClick(main.VStartBtn, Qt::LeftButton);
        QCOMPARE(session.runState(), RunState::Stopped);
        QCOMPARE(main.VStartBtn->text(), QStringLiteral("Start"));
        session.setRunState(RunState::Running);
        session.endRunMode();
        QCOMPARE(main.VStartBtn->text(), QStringLiteral("Start"));
        QCOMPARE(states.count(), 4);
    }

    // The View tab's live controls reach the player only through the session.
    void liveControlsGoThroughTheSession()
    {
        TestRoot root;
        SlideShowSession session;
        ShareSession share(session);
        MailSession mail;
        TCorvanoPro1 main(session, share, mail);
        QSignalSpy moves(&session, &SlideShowSession::stageMoved);
        QSignalSpy photoSeconds(&session, &SlideShowSession::photoSecondsChanged);
        QSignalSpy texts(&session, &SlideShowSession::text3DChanged);
        QTest::mouseClick(main.ROTATEUP, Qt::LeftButton);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0), QVariantList({0.0, 0.0, -2.0, 0.0}));
        main.SpinBox2->setValue(7);
        QCOMPARE(photoSeconds.at(0).at(0).toInt(), 7);
        main.Edit1->setText(QStringLiteral("Hi"));
        QTest::keyClick(main.Edit1, Qt::Key_Return);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("Hi"));
    }

    void helpNamesTheTabShowing()
    {
        TestRoot root;
        SlideShowSession session;
        ShareSession share(session);
        MailSession mail;
        TCorvanoPro1 main(session, share, mail);
        QSignalSpy help(&main, &TCorvanoPro1::helpRequested);
        main.TabControl1->setCurrentWidget(main.TabItem2);
        QTest::mouseClick(main.SSHelpBtn, Qt::LeftButton);
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QStringLiteral("Slide Shows"));
    }
};

CORVANO_TEST_MAIN(TestMainSession)
#include "tst_mainsession.moc"
