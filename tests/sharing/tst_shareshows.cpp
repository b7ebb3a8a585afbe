// SPDX-License-Identifier: GPL-3.0-or-later
// Slide shows and account settings between the running program and a link endpoint of this
// process on loopback: the Share tab's Send builds and sends a show's package, the same package
// sent back is stored, offered and imported, and the mail setup window's Send delivers the
// account settings to the first peer.
#include "AppFixture.h"
#include "ClickFind.h"
#include "LinkPeers.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "ShowEntries.h"
#include "TestRoot.h"

#include "mail/EMailSetup.h"
#include "sharing/ShareSession.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowFiles.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

constexpr int Generous = 20000;

} // namespace

class TestShareShows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestRoot>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_random = std::make_unique<ScriptedRandom>();
        m_app = std::make_unique<RunningApp>();
    }
    void cleanup()
    {
        m_app.reset();
        m_peers.clear();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void sentShowComesBackAndIsImported_data();
    void sentShowComesBackAndIsImported();
    void cancelStopsTheSend();
    void nothingIsSent_data();
    void nothingIsSent();
    void accountSettingsGoToTheChosenPeer_data();
    void accountSettingsGoToTheChosenPeer();
    void accountSettingsNeedAChosenPeer();
    void receivedShowRefusedIsStoredOnly();
    void mailRouteHandsThePackageOn();
    void addToStoresTheReceivedPhoto();

private:
    TCorvanoPro1 *start()
    {
        m_random->answers.clear();
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        main->TabControl1->setCurrentWidget(main->TabItem3);
        return main;
    }
    LinkPeer *peer(const QString &name, const QString &text)
    {
        m_peers.push_back(makeLinkPeer(m_root->path(), name, text,
                                       loopbackSettings(m_root->path(), m_app->discoveryPort)));
        return m_peers.back().get();
    }
    // A show of two photos and a song in folder "media" of the root; returns the three paths.
    QStringList makeShow(TCorvanoPro1 *main, const QString &show, qsizetype songBytes = 0)
    {
        QDir().mkpath(m_root->file("media"));
        const QStringList paths{m_root->file("media/beach.jpg"), m_root->file("media/dunes.bmp"),
                                m_root->file("media/waves.mp3")};
        PictureFiles::write(
            paths[0],
            PictureFiles::encode(PictureFiles::twoHalves({40, 30}, Qt::red, Qt::blue), "JPG"));
        PictureFiles::write(paths[1], PictureFiles::encode(PictureFiles::grainy({30, 20}), "BMP"));
        QByteArray song("ID3 not really a song");
        song.append(PictureFiles::noise(qMax<qsizetype>(0, songBytes - song.size()), 1));
        PictureFiles::write(paths[2], song);
        const QDateTime now = QDateTime::currentDateTime();
        SlideShowStore::writePhoto(main->ClientDataSet1, show, paths[0], {}, true, now);
        SlideShowStore::writePhoto(main->ClientDataSet1, show, paths[1], {}, true, now);
        SlideShowStore::writeMusic(main->ClientDataSet2, show, paths[2], now);
        main->RefreshSlideShowNames();
        main->CMBSHRSLS2->setCurrentIndex(main->CMBSHRSLS2->findText(show));
        return paths;
    }

    // The link keeps the order of what goes to a peer: when a photo sent now is the first thing
    // the peer receives, nothing was sent to it before.
    bool nothingCameBefore(TCorvanoPro1 *main, LinkPeer *peer, const QString &name)
    {
        main->share().choosePeer(main->CMBUSERS->findText(name, Qt::MatchContains));
        QImage marker(8, 8, QImage::Format_RGB32);
        marker.fill(Qt::green);
        if (main->share().sendPhoto(marker, QStringLiteral("marker")) !=
            ShareSession::SendStart::Started)
            return false;
        return QTest::qWaitFor([&] { return !peer->received.isEmpty(); }, Generous) &&
               peer->received.size() == 1 &&
               ShareSession::classify(peer->received.first().Hint) ==
                   ShareSession::ResourceKind::Photo &&
               QTest::qWaitFor([&] { return !main->share().isSending(); }, Generous);
    }

    // Anna, paired with the program, connected to its profile.
    TetheringProfileInfo connectBack(LinkPeer *anna)
    {
        if (!pairWithAll(*anna->manager, 1))
            return {};
        const TetheringProfileInfo mine = anna->manager->RemoteProfiles().first();
        return anna->profile->Connect(mine) ? mine : TetheringProfileInfo{};
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    std::vector<std::unique_ptr<LinkPeer>> m_peers;
};

void TestShareShows::sentShowComesBackAndIsImported_data()
{
    QTest::addColumn<QString>("show");
    QTest::newRow("plain name") << QStringLiteral("Summer");
    QTest::newRow("name with an apostrophe") << QStringLiteral("Anna's Trip");
}

// Send asks, builds and sends the package with a busy bar and the result on the status line; the
// package sent back is stored, offered with the show's name and imported: each file once in
// Pictures, one entry per file, also when it comes twice.
void TestShareShows::sentShowComesBackAndIsImported()
{
    QFETCH(QString, show);
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    const QStringList sources = makeShow(main, show);

    m_dialogs->askAnswers.enqueue(true);
    QTest::mouseClick(main->ShrSend2Btn, Qt::LeftButton);
    QCOMPARE(m_dialogs->questions, QStringList{"Do you want to Send this Slide Show - " + show +
                                               " to selected PC or Device ?"});
    QVERIFY(!main->ShrSend2Btn->isEnabled() && !main->ShrSendBtn->isEnabled());
    QVERIFY(main->ShrSendProgress->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(anna->received.size(), 1, Generous);
    const QString description = "File" + show + "^|^CorvanoApp1:Anna 3";
    QCOMPARE(anna->received.first().Hint, description);
    QCOMPARE(anna->receivedBytes.first(), fileContents(m_root->file("Transfer2.Zip")));
    QTRY_VERIFY_WITH_TIMEOUT(main->ShrSend2Btn->isEnabled(), Generous);
    QVERIFY(!main->ShrSendProgress->isVisible());
    QCOMPARE(main->Label7->text(), "Slide show " + show + " sent to CorvanoApp1:Anna 3.");

    // The same package comes back twice: the show already holds every file, so nothing is
    // added, and the show is chosen and shown.
    QVERIFY(pairWithAll(*anna->manager, 1));
    const TetheringProfileInfo mine = anna->manager->RemoteProfiles().first();
    QCOMPARE(mine.ProfileText, QStringLiteral("CorvanoApp1:21"));
    QVERIFY(anna->profile->Connect(mine));
    for (int round = 1; round <= 2; ++round) {
        m_dialogs->askAnswers.enqueue(true);
        main->Label7->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!anna->profile->isSending(), Generous);
        QVERIFY(anna->profile->SendStream(mine, description, anna->receivedBytes.first()));
        const QString done = QStringLiteral("Slide show %1 added: 0 photos added, 2 already in "
                                            "the show; 0 music files added, 1 already in the "
                                            "show.")
                                 .arg(show);
        QTRY_COMPARE_WITH_TIMEOUT(main->Label7->text(), done, Generous);
        QCOMPARE(m_dialogs->questions.size(), 1 + round);
        QCOMPARE(m_dialogs->questions.last(),
                 "Do You want to Add this Photo Album or Slide Show " + show + " just Sent ?");
        QVERIFY(!main->ShrImportProgress->isVisible());
        // Imported: nothing waits in the link's folder, nothing is set aside.
        QVERIFY(QDir(main->share().inbox().folder()).isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(main->DWNLDPICTPATH).filePath("Transfer.zip")));
        QCOMPARE(entryPaths(main->ClientDataSet1, show), (QStringList{sources[0], sources[1]}));
        QCOMPARE(entryPaths(main->ClientDataSet2, show), QStringList{sources[2]});
        for (QComboBox *box : {main->CMBSLDSHW, main->CMBSHRSLS, main->CMBSHRSLS2})
            QVERIFY(box->findText(show) >= 0);
        QCOMPARE(main->CMBSLDSHW->currentText(), show);
        QCOMPARE(main->TileList1->count(), 2);
        QCOMPARE(main->TileList2->count(), 1);
    }
    QVERIFY(m_dialogs->errors.isEmpty() && m_dialogs->messages.isEmpty());
}

// A show on its way shows how far it is, how fast and how long still; Cancel stops it, says so,
// and the peer keeps nothing of it.
void TestShareShows::cancelStopsTheSend()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    makeShow(main, QStringLiteral("Summer"), 120 * 1024 * 1024);
    QVERIFY(!main->ShrCancelBtn->isVisible());
    QSignalSpy arriving(anna->profile.get(), &TetheringAppProfile::OnReceiveProgress);
    m_dialogs->askAnswers.enqueue(true);
    QTest::mouseClick(main->ShrSend2Btn, Qt::LeftButton);
    // Packing a large show keeps the window, and so the link to the peer, answering.
    QVERIFY(main->ShrSendProgress->isVisible() && !main->ShrSend2Btn->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(main->ShrCancelBtn->isVisible(), Generous);
    const QRegularExpression figures(
        QStringLiteral("^\\d+\\.\\d of \\d+\\.\\d MB, \\d+\\.\\d MB/s, \\d+:\\d\\d left$"));
    QTRY_VERIFY_WITH_TIMEOUT(figures.match(main->ShrSendProgress->format()).hasMatch(), Generous);
    QTRY_VERIFY_WITH_TIMEOUT(!arriving.isEmpty(), Generous); // the peer is in the middle of it
    QVERIFY(main->ShrSendProgress->value() < main->ShrSendProgress->maximum());
    QTest::mouseClick(main->ShrCancelBtn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(main->Label7->text(),
                              QStringLiteral("The slide show Summer was not sent: the send was "
                                             "cancelled"),
                              Generous);
    QVERIFY(!main->ShrSendProgress->isVisible() && !main->ShrCancelBtn->isVisible());
    QVERIFY(main->ShrSend2Btn->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(anna->refused.size(), 1, Generous);
    QVERIFY(anna->received.isEmpty());
    QCOMPARE(anna->workFiles(), QStringList());
    QVERIFY(m_dialogs->errors.isEmpty());
}

void TestShareShows::nothingIsSent_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("error"); // empty: no error report
    QTest::newRow("No") << false << false << QString();
    QTest::newRow("a file is missing") << true << true << QStringLiteral("dunes.bmp");
}

// No sends nothing; a file of the show that is gone stops the build with a message naming it.
void TestShareShows::nothingIsSent()
{
    QFETCH(bool, answer);
    QFETCH(bool, removeFile);
    QFETCH(QString, error);
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    const QStringList sources = makeShow(main, QStringLiteral("Summer"));
    if (removeFile)
        QVERIFY(QFile::remove(sources[1]));
    m_dialogs->askAnswers.enqueue(answer);
    QTest::mouseClick(main->ShrSend2Btn, Qt::LeftButton);
    QCOMPARE(m_dialogs->questions.size(), 1);
    if (error.isEmpty()) {
        QVERIFY(m_dialogs->errors.isEmpty());
    } else {
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY2(m_dialogs->errors.first().contains(error), qPrintable(m_dialogs->errors.first()));
    }
    QVERIFY(!QFileInfo::exists(m_root->file("Transfer2.Zip")));
    QVERIFY(main->ShrSend2Btn->isEnabled());
    QVERIFY(!main->ShrSendProgress->isVisible());
    QVERIFY(nothingCameBefore(main, anna, QStringLiteral("Anna")));
}

void TestShareShows::accountSettingsGoToTheChosenPeer_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// The setup window's Send: after a question that names the peer chosen in the list, the message
// goes, line by line under "EMail", to that peer alone, and its connection is closed afterwards.
void TestShareShows::accountSettingsGoToTheChosenPeer()
{
    QFETCH(bool, answer);
    QVERIFY(QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"),
                        m_root->file("EMailCfg.cds")));
    QFile::setPermissions(m_root->file("EMailCfg.cds"), QFile::ReadOwner | QFile::WriteOwner);
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    LinkPeer *ben = peer("ben", "CorvanoApp1:Ben 4");
    QVERIFY(clickFind(main, 2));
    main->CMBUSERS->setFocus();
    QTest::keyClick(main->CMBUSERS, Qt::Key_Down);
    QCOMPARE(main->share().chosenPeer(), 1);
    const QString chosenText = main->CMBUSERS->itemText(1);
    LinkPeer *chosen = chosenText.contains(QLatin1String("Anna")) ? anna : ben;
    LinkPeer *other = chosen == anna ? ben : anna;

    TEMailSet1 *setup = AppWindows::mailSetup();
    setup->show();
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QSignalSpy ready(setup, &TEMailSet1::accountSettingsReady);
    m_dialogs->askAnswers.enqueue(answer);
    QTest::mouseClick(setup->SendBtn, Qt::LeftButton);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(m_dialogs->questions,
             QStringList{"Do you want to Send the account settings, with their passwords, to " +
                         chosenText + " ?"});
    QCOMPARE(main->share().chosenPeer(), 1);
    if (!answer) {
        QVERIFY(!main->share().isSending());
        QVERIFY(nothingCameBefore(main, anna, QStringLiteral("Anna")));
        QVERIFY(nothingCameBefore(main, ben, QStringLiteral("Ben")));
        setup->close();
        return;
    }
    const QByteArray message = ready.first().first().toByteArray();
    QTRY_COMPARE_WITH_TIMEOUT(chosen->received.size(), 1, Generous);
    QCOMPARE(chosen->received.first().Hint, QStringLiteral("EMail"));
    QCOMPARE(chosen->receivedBytes.first(), message);
    const QList<QByteArray> lines = message.split('\n');
    QCOMPARE(lines.size(), 13); // twelve lines, each ended by CR LF
    QCOMPARE(lines.first(), QByteArray("|##|\r"));
    QVERIFY(lines.last().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(main->Label7->text(), "Account settings sent to " + chosenText + ".",
                              Generous);
    // The connection to the peer is closed: nothing more can go to it without a new one.
    QVERIFY(!main->share().WKCONNECTED());
    QVERIFY(!main->share().TetheringAppProfile1.SendStream(
        main->share().peers().at(1).profile, QStringLiteral("Picture"), QByteArray("x")));
    QVERIFY(nothingCameBefore(main, other, other == anna ? "Anna" : "Ben"));
    QCOMPARE(chosen->received.size(), 1);
    QVERIFY(m_dialogs->errors.isEmpty());
    setup->close();
}

// Without a chosen peer the settings go nowhere, and the person is told why.
void TestShareShows::accountSettingsNeedAChosenPeer()
{
    QVERIFY(QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"),
                        m_root->file("EMailCfg.cds")));
    QFile::setPermissions(m_root->file("EMailCfg.cds"), QFile::ReadOwner | QFile::WriteOwner);
    TCorvanoPro1 *main = start();
    TEMailSet1 *setup = AppWindows::mailSetup();
    setup->show();
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QTest::mouseClick(setup->SendBtn, Qt::LeftButton);
    QCOMPARE(m_dialogs->notices,
             QStringList{"Choose the peer on the Share tab first: the account settings were not "
                         "sent."});
    QVERIFY(m_dialogs->questions.isEmpty());
    QVERIFY(!main->share().isSending());
    setup->close();
}

// No to the question: the package is set aside as Transfer.zip in the download folder, nothing
// is unpacked or added, and the status line says where it is.
void TestShareShows::receivedShowRefusedIsStoredOnly()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    const QStringList sources = makeShow(main, QStringLiteral("Summer"));
    const TransferPackage::BuildResult built = TransferPackage::buildPackage(
        main->ClientDataSet1, main->ClientDataSet2, main->ROOTPATH, QStringLiteral("Summer"),
        QString(), QDateTime::currentDateTime());
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    const QByteArray package = fileContents(built.packagePath);
    const TetheringProfileInfo mine = connectBack(anna);
    QVERIFY(!mine.ProfileIdentifier.isEmpty());
    m_dialogs->askAnswers.enqueue(false);
    QVERIFY(anna->profile->SendStream(mine, QStringLiteral("File<b>Winter</b>^|^CorvanoApp1:21"),
                                      package));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->questions.size(), 1, Generous);
    // The name is shown as the peer wrote it, without its receiver part.
    QCOMPARE(m_dialogs->questions.first(),
             QStringLiteral("Do You want to Add this Photo Album or Slide Show <b>Winter</b> just "
                            "Sent ?"));
    const QString stored = QDir(main->DWNLDPICTPATH).filePath(QStringLiteral("Transfer.zip"));
    QTRY_COMPARE_WITH_TIMEOUT(fileContents(stored), package, Generous);
    QCOMPARE(main->Label7->text(), "The slide show <b>Winter</b> was not added. Its package is "
                                   "kept as " +
                                       stored + ".");
    QTest::qWait(300);
    QVERIFY(
        !QFileInfo::exists(QDir(main->ROOTPATH).filePath(QStringLiteral("Pictures/beach.jpg"))));
    QCOMPARE(entryPaths(main->ClientDataSet1, QStringLiteral("Summer")),
             (QStringList{sources[0], sources[1]}));
    QVERIFY(!main->ShrImportProgress->isVisible());
    QVERIFY(m_dialogs->errors.isEmpty());
}

// EMail builds the show chosen in the lower list and hands its package on for a new message,
// with the EMail tab active; nothing goes over the link.
void TestShareShows::mailRouteHandsThePackageOn()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    QVERIFY(clickFind(main, 1));
    makeShow(main, QStringLiteral("Spring"));
    makeShow(main, QStringLiteral("Summer"));
    QCOMPARE(main->ShrEMailBtn->text(), QStringLiteral("EMail"));
    QCOMPARE(main->ShrEMailBtn->toolTip(),
             QStringLiteral("Add Selected Slide Show to EMail Attachment to Send to another EMail "
                            "using Corvano Pro"));
    main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(QStringLiteral("Summer")));
    QSignalSpy mail(main, &TCorvanoPro1::slideShowMailRequested);
    m_dialogs->askAnswers.enqueue(true);
    QTest::mouseClick(main->ShrEMailBtn, Qt::LeftButton);
    QCOMPARE(
        m_dialogs->questions,
        QStringList{"Do you want to Send this Slide Show - Summer to selected PC or Device ?"});
    QCOMPARE(main->CMBSHRSLS2->currentText(), QStringLiteral("Summer"));
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem4);
    QCOMPARE(mail.size(), 1);
    QCOMPARE(mail.first().at(0).toString(), m_root->file("Transfer2.Zip"));
    QCOMPARE(mail.first().at(1).toString(), QStringLiteral("Send Slide Show - Summer"));
    QVERIFY(QFileInfo::exists(m_root->file("Transfer2.Zip")));
    QVERIFY(nothingCameBefore(main, anna, QStringLiteral("Anna")));

    // No: no package is handed on, not even the one of the earlier build.
    main->TabControl1->setCurrentWidget(main->TabItem3);
    m_dialogs->askAnswers.enqueue(false);
    QTest::mouseClick(main->ShrEMailBtn, Qt::LeftButton);
    QCOMPARE(m_dialogs->questions.size(), 2);
    QCOMPARE(mail.size(), 1);
}

// Add To stores the received photo under the label's name in the download folder and adds it
// to the show chosen in the lower list.
void TestShareShows::addToStoresTheReceivedPhoto()
{
    TCorvanoPro1 *main = start();
    LinkPeer *anna = peer("anna", "CorvanoApp1:Anna 3");
    const QStringList sources = makeShow(main, QStringLiteral("Summer"));
    QCOMPARE(main->ShrAddBtn->toolTip(), QStringLiteral("Add Received Slide Show to Slide Shows"));
    const TetheringProfileInfo mine = connectBack(anna);
    QVERIFY(!mine.ProfileIdentifier.isEmpty());
    const QImage sent = PictureFiles::twoHalves({50, 30}, Qt::blue, Qt::red);
    QVERIFY(anna->profile->SendStream(mine, QStringLiteral("Picture"),
                                      PictureFiles::encode(sent, "PNG")));
    QTRY_VERIFY_WITH_TIMEOUT(!main->Image4->pixmap().isNull(), Generous);
    // The slot shows the photo in its own proportions, whole, with the full picture kept.
    QCOMPARE(main->Image4->pixmap().size(), sent.size());
    const QRect shown = main->Image4->pictureRect();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(qAbs(shown.width() * sent.height() - shown.height() * sent.width()) <= sent.width(),
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    const QImage slot = main->Image4->grab().toImage();
    const int middle = shown.center().y();
    QVERIFY(PictureFiles::isBlue(slot.pixel(shown.left() + 2, middle)));
    QVERIFY(PictureFiles::isRed(slot.pixel(shown.right() - 2, middle)));
    main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(QStringLiteral("Summer")));
    QTest::mouseClick(main->ShrAddBtn, Qt::LeftButton);
    const QString saved = QDir(main->DWNLDPICTPATH).filePath(QStringLiteral("Receive Photo.jpg"));
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(main->Label24->text(), QStringLiteral("Receive Photo.jpg"));
    QCOMPARE(entryPaths(main->ClientDataSet1, QStringLiteral("Summer")),
             (QStringList{sources[0], sources[1], saved}));
    const QImage stored(saved);
    QVERIFY(PictureFiles::isBlue(stored.pixel(5, 15)) && PictureFiles::isRed(stored.pixel(45, 15)));
    QVERIFY(m_dialogs->errors.isEmpty());
}

CORVANO_TEST_MAIN(TestShareShows)
#include "tst_shareshows.moc"
