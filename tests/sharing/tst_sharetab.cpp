// SPDX-License-Identifier: GPL-3.0-or-later
// The Share tab's upper panel of the running program against link endpoints of this process on
// loopback: Find, the peer list, opening and sending a photo, receiving one, the move button and
// the network adapter choice.
#include "AppFixture.h"
#include "ClickFind.h"
#include "LinkPeers.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TabPages.h"
#include "TestRoot.h"

#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWindow.h"
#include "player/CorvanoM.h"
#include "sharing/ShareSession.h"
#include "slideshows/SlideShowSession.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Milliseconds that each QTRY wait allows before the test fails. It is only a ceiling: the waits
// return as soon as their condition holds.
constexpr int Generous = 20000;

// Reads the bytes through QImageReader so the format comes from the contents, not from a name. It
// converts to RGB32 so that comparisons check pixels rather than pixel formats. Bytes that do not
// decode give a null image, which then fails any comparison with a real picture.
QImage decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    // The buffer has to be opened before QImageReader can read from it; an unopened buffer gives
    // no image.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Each test function builds its own root folder, scripted dialogs, scripted random numbers and
// running program, and adds link peers on loopback as it needs them.
class TestShareTab : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Rebuilt before every test function, so no answer queue, peer or window carries over from
        // the test before.
        m_root = std::make_unique<TestRoot>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_random = std::make_unique<ScriptedRandom>();
        m_app = std::make_unique<RunningApp>();
    }
    void cleanup()
    {
        // Tears down the program first and the root last, after everything that was given the
        // root's path.
        m_app.reset();
        m_peers.clear();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void findListsPeersAndEnablesSend();
    void openAndSendAPhoto();
    void sendWithEmptySlotAsksForAPhoto();
    void wrongPasswordShowsOnTheStatusLine();
    void choosingAPeerSendsToIt();
    void receivedPhotoMovesToTheSendSlot();
    void receivedPhotoJoinsTheRunningShowWhenAsked();
    void receivedPhotoGoesOntoTheStage_data();
    void receivedPhotoGoesOntoTheStage();
    void adapterChoice();

private:
    TCorvanoPro1 *start()
    {
        // The queue is cleared so the next number drawn is 21, which makes the program's profile
        // text "CorvanoApp1:21", as checked when a peer pairs with it.
        m_random->answers.clear();
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        // Every test starts on the Share tab, so its buttons are visible and can be clicked.
        main->TabControl1->setCurrentWidget(main->TabItem3);
        return main;
    }
    LinkPeer *peer(const QString &name, const QString &text,
                   const QString &password = QStringLiteral("7412"))
    {
        // The peer is owned by m_peers until cleanup. The returned pointer stays valid while the
        // vector grows, because each peer lives on the heap. The default password is "7412"; any
        // other value gives a peer the program refuses.
        m_peers.push_back(makeLinkPeer(m_root->path(), name, text,
                                       loopbackSettings(m_root->path(), m_app->discoveryPort),
                                       password));
        return m_peers.back().get();
    }
    // A photo with EXIF orientation 6 (turned a quarter clockwise): red on the left as stored,
    // so red on top once upright.
    QString turnedPhoto(const QString &name)
    {
        const QString path = m_root->file(name);
        // Stored as 60x40 with red on the left half, the photo becomes 40x60 once upright. An
        // empty path is returned when the write fails.
        const QByteArray jpeg = PictureFiles::withOrientation(
            PictureFiles::encode(PictureFiles::twoHalves({60, 40}, Qt::red, Qt::blue), "JPG"), 6);
        return PictureFiles::write(path, jpeg) ? path : QString();
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    std::vector<std::unique_ptr<LinkPeer>> m_peers;
};

void TestShareTab::findListsPeersAndEnablesSend()
{
    TCorvanoPro1 *main = start();
    // Before Find, no peer is listed, so both send buttons stay disabled.
    QCOMPARE(main->Label9->text(), QStringLiteral("Connect to Quenta. Brisko. or Corvano on WiFI"));
    QCOMPARE(main->ShrFindBtn->text(), QStringLiteral("Find"));
    QVERIFY(!main->ShrSendBtn->isEnabled());
    QVERIFY(!main->ShrSend2Btn->isEnabled());
    QCOMPARE(main->share().profileText(), QStringLiteral("CorvanoApp1:21"));
    peer("anna", "CorvanoApp1:Anna 3");
    // One peer found means it is listed at index 0 and already chosen, which enables both sends.
    QVERIFY(clickFind(main, 1));
    QCOMPARE(main->CMBUSERS->itemText(0), QStringLiteral("CorvanoApp1:Anna 3"));
    QCOMPARE(main->CMBUSERS->currentIndex(), 0);
    QVERIFY(main->ShrSendBtn->isEnabled());
    QVERIFY(main->ShrSend2Btn->isEnabled());
    QVERIFY(main->share().WKCONNECTED());
    QVERIFY(m_dialogs->errors.isEmpty());
}

// Open puts the photo upright into the send slot with its name and caption; Send delivers it
// as PNG under the photo description, with a bar while it goes and the result on the status line.
void TestShareTab::openAndSendAPhoto()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    // The leading spaces of the file name show up in neither the label nor the caption, as the
    // checks below prove.
    const QString photo = turnedPhoto("  beach.jpg");
    m_dialogs->openAnswers.enqueue(QStringList{photo});
    QTest::mouseClick(main->ShrOpenBtn, Qt::LeftButton);
    QCOMPARE(m_dialogs->fileRequests.size(), 1);
    const FileDialogRequest request = m_dialogs->fileRequests.first();
    QCOMPARE(request.title, QStringLiteral("Select Photo to Send"));
    // The open dialog gets the two filters joined by ";|", starts on the third filter, and allows
    // a single file only.
    QCOMPARE(request.filter, main->WKFILTER + QStringLiteral(";|") + main->WKFILTER2);
    QCOMPARE(request.filterIndex, 3);
    QCOMPARE(request.defaultExt, QStringLiteral("jpg"));
    QVERIFY(!request.multiSelect);
    QCOMPARE(main->Label23->text(), QStringLiteral("beach.jpg"));
    QCOMPARE(main->Edit3->text(), QStringLiteral("beach.jpg sent by Corvano Pro."));
    const QImage shown = main->Image3->pixmap().toImage();
    // Turned upright, the photo is 40x60. Pixel (20,10) lies in the top half (red) and (20,50) in
    // the bottom half (blue).
    QCOMPARE(shown.size(), QSize(40, 60));
    QVERIFY(PictureFiles::isRed(shown.pixel(20, 10)));
    QVERIFY(PictureFiles::isBlue(shown.pixel(20, 50)));

    // The photo's hint carries the status line's text after "|". Setting "Ready" here gives
    // "PictureCorvanoApp1:Anna 3|Ready" below.
    main->Label7->setText(QStringLiteral("Ready"));
    QTest::mouseClick(main->ShrSendBtn, Qt::LeftButton);
    QVERIFY(!main->ShrSendBtn->isEnabled());
    QVERIFY(main->ShrSendProgress->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(anna->received.size(), 1, Generous);
    QCOMPARE(anna->received.first().Hint, QStringLiteral("PictureCorvanoApp1:Anna 3|Ready"));
    // PNG is lossless, so the peer decodes exactly the upright image shown in the slot.
    QCOMPARE(decoded(anna->receivedBytes.first()), shown.convertToFormat(QImage::Format_RGB32));
    QTRY_VERIFY_WITH_TIMEOUT(main->ShrSendBtn->isEnabled(), Generous);
    QVERIFY(!main->ShrSendProgress->isVisible());
    QCOMPARE(main->Label7->text(), QStringLiteral("Photo sent to CorvanoApp1:Anna 3."));
    QVERIFY(m_dialogs->errors.isEmpty() && m_dialogs->messages.isEmpty());
}

void TestShareTab::sendWithEmptySlotAsksForAPhoto()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    QTest::mouseClick(main->ShrSendBtn, Qt::LeftButton);
    QCOMPARE(m_dialogs->messages, QStringList{"Please, Select a Photo before Sending"});
    // Gives a send that wrongly started time to reach the peer before the check that nothing
    // arrived.
    QTest::qWait(300);
    QVERIFY(anna->received.isEmpty());
    QVERIFY(main->ShrSendBtn->isEnabled());
}

void TestShareTab::wrongPasswordShowsOnTheStatusLine()
{
    TCorvanoPro1 *main = start();
    // Password "0000" against the program's own makes pairing fail. The failure must reach the
    // status line on one line, not a dialog.
    peer("stranger", "CorvanoApp1:Stranger 3", QStringLiteral("0000"));
    QTest::mouseClick(main->ShrFindBtn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().contains(QLatin1String("password")), Generous);
    QVERIFY(!main->Label7->text().contains(QLatin1Char('\n')));
    QCOMPARE(main->CMBUSERS->count(), 0);
    QVERIFY(m_dialogs->errors.isEmpty() && m_dialogs->messages.isEmpty());
}

// The peer chosen in the list is the one the photo goes to.
void TestShareTab::choosingAPeerSendsToIt()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    LinkPeer *ben = peer("ben", "CorvanoApp1:Ben 4");
    QVERIFY(clickFind(main, 2));
    QCOMPARE(main->CMBUSERS->currentIndex(), 0);
    main->CMBUSERS->setFocus();
    // Key_Down moves the list to index 1. The session's chosen peer follows the list.
    QTest::keyClick(main->CMBUSERS, Qt::Key_Down);
    QCOMPARE(main->CMBUSERS->currentIndex(), 1);
    QCOMPARE(main->share().chosenPeer(), 1);
    const QString chosen = main->CMBUSERS->currentText();
    m_dialogs->openAnswers.enqueue(QStringList{turnedPhoto("beach.jpg")});
    QTest::mouseClick(main->ShrOpenBtn, Qt::LeftButton);
    QTest::mouseClick(main->ShrSendBtn, Qt::LeftButton);
    // The order in which peers are listed is not fixed, so the receiver is told apart by the text
    // chosen.
    LinkPeer *to = chosen.contains(QLatin1String("Anna")) ? anna : ben;
    LinkPeer *notTo = to == anna ? ben : anna;
    QTRY_COMPARE_WITH_TIMEOUT(to->received.size(), 1, Generous);
    QVERIFY(to->received.first().Hint.startsWith(QStringLiteral("Picture") + chosen + "|"));
    QTRY_VERIFY_WITH_TIMEOUT(main->ShrSendBtn->isEnabled(), Generous);
    QVERIFY(notTo->received.isEmpty());
}

// A photo from a peer lands in the right slot; the arrow moves it and its caption to the left.
void TestShareTab::receivedPhotoMovesToTheSendSlot()
{
    TCorvanoPro1 *main = start();
    QCOMPARE(main->Label24->text(), QStringLiteral("Receive Photo"));
    QCOMPARE(main->CldMovBtn->toolTip(), QStringLiteral("Move Received Photo to Send Image"));
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    // The reverse direction: the peer pairs with the one program, then connects to the profile it
    // found.
    QVERIFY(pairWithAll(*anna->manager, 1));
    const TetheringProfileInfo me = anna->manager->RemoteProfiles().first();
    QCOMPARE(me.ProfileText, QStringLiteral("CorvanoApp1:21"));
    QVERIFY(anna->profile->Connect(me));
    const QImage sent = PictureFiles::twoHalves({50, 30}, Qt::blue, Qt::red);
    QVERIFY(anna->profile->SendStream(me, QStringLiteral("PictureCorvanoApp1:21|hi"),
                                      PictureFiles::encode(sent, "PNG")));
    QTRY_VERIFY_WITH_TIMEOUT(!main->Image4->pixmap().isNull(), Generous);
    // PNG is lossless, so the received picture matches pixel for pixel.
    QCOMPARE(main->Image4->pixmap().toImage().convertToFormat(QImage::Format_RGB32), sent);
    QCOMPARE(main->Label24->text(), QStringLiteral("Receive Photo"));
    // Not kept without the option.
    QVERIFY(QDir(m_root->file("Pictures")).isEmpty());
    // The show's photo count stays 0 because the keep-and-join option was not switched on.
    QCOMPARE(main->session().PICTURE_CTN(), 0);

    main->Edit4->setText(QStringLiteral("from Anna"));
    main->Label23->setText(QStringLiteral("before.jpg"));
    // The arrow copies the picture and Edit4's caption into the send slot. Label23 keeps
    // "before.jpg", because the name is not moved.
    QTest::mouseClick(main->CldMovBtn, Qt::LeftButton);
    QCOMPARE(main->Image3->pixmap().toImage().convertToFormat(QImage::Format_RGB32), sent);
    QCOMPARE(main->Edit3->text(), QStringLiteral("from Anna"));
    QCOMPARE(main->Label23->text(), QStringLiteral("before.jpg"));
    QVERIFY(m_dialogs->errors.isEmpty());
}

// With the option on, a received photo is written into the download folder and joins the show.
void TestShareTab::receivedPhotoJoinsTheRunningShowWhenAsked()
{
    TCorvanoPro1 *main = start();
    main->TabControl1->setCurrentWidget(main->TabItem5);
    TabPages::reveal(main->CHKAUTOSLS);
    // The option lives on another tab, so it is revealed first. A real click sets AUTORUN_FLG.
    QTest::mouseClick(main->CHKAUTOSLS, Qt::LeftButton);
    QVERIFY(main->AUTORUN_FLG);
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(pairWithAll(*anna->manager, 1));
    const TetheringProfileInfo me = anna->manager->RemoteProfiles().first();
    QVERIFY(anna->profile->Connect(me));
    // With 5 as the next random number, the kept copy is named "Picture5.jpg" in the download
    // folder.
    m_random->answers.clear();
    m_random->answers.enqueue(5);
    QVERIFY(anna->profile->SendStream(
        me, QStringLiteral("Picture"),
        PictureFiles::encode(PictureFiles::twoHalves({50, 30}, Qt::red, Qt::blue), "PNG")));
    const QString stored = QDir(main->DWNLDPICTPATH).filePath(QStringLiteral("Picture5.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(stored), Generous);
    QCOMPARE(main->session().PICTURE_CTN(), 1);
    QCOMPARE(main->session().playlist().PICTURE_ARR[0], stored);
    // The PNG sent is kept as a JPEG file.
    QCOMPARE(QImageReader(stored).format(), QByteArray("jpeg"));

    // A stream that is no picture: one error report, nothing kept.
    QTRY_VERIFY_WITH_TIMEOUT(!anna->profile->isSending(), Generous); // one send at a time
    // Text bytes under a picture hint cannot be decoded as an image.
    QVERIFY(anna->profile->SendStream(me, QStringLiteral("PictureCorvanoApp1:21|"),
                                      QByteArray("|##|\r\nHome\r\n")));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->errors.size(), 1, Generous);
    // The second count after a pause shows the bad stream was reported once, not once per retry or
    // per handler.
    QTest::qWait(300);
    QCOMPARE(m_dialogs->errors.size(), 1);
    QCOMPARE(main->session().PICTURE_CTN(), 1);
    QCOMPARE(QDir(main->DWNLDPICTPATH).entryList(QDir::Files), QStringList{"Picture5.jpg"});
}

void TestShareTab::receivedPhotoGoesOntoTheStage_data()
{
    QTest::addColumn<int>("object");
    // Cube shows the photo on one mesh slot; the text object shows it on three.
    QTest::addColumn<int>("materials"); // mesh slots that show the photo
    QTest::newRow("cube") << int(PlayerScene::Cube) << 1;
    QTest::newRow("text, front, back and shaft") << int(PlayerScene::Text) << 3;
}

// With the player up, a kept photo goes onto the object on the stage at once.
void TestShareTab::receivedPhotoGoesOntoTheStage()
{
    QFETCH(int, object);
    QFETCH(int, materials);
    TCorvanoPro1 *main = start();
    main->TabControl1->setCurrentWidget(main->TabItem5);
    TabPages::reveal(main->CHKAUTOSLS);
    QTest::mouseClick(main->CHKAUTOSLS, Qt::LeftButton);
    // The player must be up and showing the chosen object before the photo arrives, or the photo
    // has no stage to go onto.
    main->session().showPlayer();
    TCorvano1 *player = AppWindows::player();
    QVERIFY(QTest::qWaitForWindowExposed(player));
    QVERIFY(main->session().CORVANO_FLG());
    main->session().putOnStage(object);
    QCOMPARE(player->SHAPE_FLG, object);
    // The photo timer would put the next photo of the playlist (the kept JPEG copy) on the
    // stage at its next tick; what is looked at here is the received picture itself.
    player->Timer1.stop();

    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(pairWithAll(*anna->manager, 1));
    const TetheringProfileInfo me = anna->manager->RemoteProfiles().first();
    QVERIFY(anna->profile->Connect(me));
    const QImage sent = PictureFiles::twoHalves({50, 30}, Qt::blue, Qt::red);
    QVERIFY(anna->profile->SendStream(me, QStringLiteral("Picture"),
                                      PictureFiles::encode(sent, "PNG")));
    // The photo count turning 1 shows the photo was kept. The textures are checked only after
    // that.
    QTRY_COMPARE_WITH_TIMEOUT(main->session().PICTURE_CTN(), 1, Generous);
    const Scene &scene = player->Viewport3D1->scene();
    for (int slot = 0; slot < materials; ++slot) {
        // The scene's objects are indexed by the same number passed to putOnStage. Each of the
        // first `materials` slots must carry the received picture.
        const int material = scene.objects[object].materials[size_t(slot)];
        QCOMPARE(scene.materials[material].texture.convertToFormat(QImage::Format_RGB32), sent);
    }
    player->close();
}

// The manager starts on every adapter whatever the buttons show; each change applies at once.
void TestShareTab::adapterChoice()
{
    TCorvanoPro1 *main = start();
    TabPages::reveal(main->RDIPV4);
    QVERIFY(main->RDIPV4->isChecked());
    // RDIPV4 shows as checked, yet the manager allows every adapter, "Network", until a button is
    // clicked.
    QCOMPARE(main->share().TethMangr1.AllowedAdapters(), QStringLiteral("Network"));
    // Going back and forth, with RDIPV6 twice, shows that every change takes effect and not only
    // the first.
    const QList<QPair<QRadioButton *, QString>> steps{{main->RDIPV6, "Network_V6"},
                                                      {main->RDNETWRK, "Network"},
                                                      {main->RDIPV6, "Network_V6"},
                                                      {main->RDIPV4, "Network_V4"}};
    for (const auto &[button, adapters] : steps) {
        // Clicks near the left edge, on the indicator. A click in the middle of a wide radio
        // button can miss the part that toggles it.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QVERIFY(button->isChecked());
        QCOMPARE(main->share().TethMangr1.AllowedAdapters(), adapters);
        // After each change, both the manager and the profile remain enabled.
        QVERIFY(main->share().TethMangr1.isEnabled());
        QVERIFY(main->share().TetheringAppProfile1.isEnabled());
    }
    QVERIFY(m_dialogs->errors.isEmpty());
}

CORVANO_TEST_MAIN(TestShareTab)
#include "tst_sharetab.moc"
