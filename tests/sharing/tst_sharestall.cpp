// SPDX-License-Identifier: GPL-3.0-or-later
// Peers in processes of their own that hang (SIGSTOP) or are killed (SIGKILL) in the middle of a
// slide show, sending to the running program or receiving from it: the stream ends within the
// link's own time-outs, the status line says what happened, the buttons come back and no part of
// the stream stays on either side.
#include "AppFixture.h"
#include "ClickFind.h"
#include "PeerProcess.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "ShowPackages.h"
#include "TestRoot.h"

#include "sharing/ShareSession.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <csignal>

namespace {

constexpr int Generous = 30000;
constexpr qint64 StopAt = 4 * 1024 * 1024;

} // namespace

class TestShareStall : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestRoot>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_random = std::make_unique<ScriptedRandom>();
        m_app = std::make_unique<RunningApp>();
        // A stream that stands still ends after a second; a silent peer only after a minute,
        // so that only the stream's own time-out can end it.
        QSettings settings(m_root->file("Settings.ini"), QSettings::IniFormat);
        settings.setValue("Link/StallTimeout", 1000);
        settings.setValue("Link/PeerTimeout", 60000);
    }
    void cleanup()
    {
        m_peers.clear();
        m_app.reset();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void senderThatHangsOrDiesLeavesNothing_data();
    void senderThatHangsOrDiesLeavesNothing();
    void receiverThatHangsOrDiesEndsTheSend_data();
    void receiverThatHangsOrDiesEndsTheSend();

private:
    TCorvanoPro1 *start()
    {
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        main->TabControl1->setCurrentWidget(main->TabItem3);
        return main;
    }
    PeerProcess *peer(const QString &name, const QStringList &how)
    {
        m_peers.push_back(
            std::make_unique<PeerProcess>(m_root->file(name), m_app->discoveryPort, how));
        return m_peers.back().get();
    }
    QStringList linkWorkFiles(TCorvanoPro1 *main) const
    {
        return QDir(main->share().inbox().folder()).entryList(QDir::Files);
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    std::vector<std::unique_ptr<PeerProcess>> m_peers;
};

void TestShareStall::senderThatHangsOrDiesLeavesNothing_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped") << false;
    QTest::newRow("stopped, then killed") << true;
}

// A sender stops itself a few megabytes into a large show. Left hanging, it is given up once the
// stream has not moved for the stall time-out (the peer time-out is far longer); killed, its
// stream is cut short at once. Either way the error report says why, nothing is asked and no
// part of the stream stays in the link's folder.
void TestShareStall::senderThatHangsOrDiesLeavesNothing()
{
    QFETCH(bool, killed);
    TCorvanoPro1 *main = start();
    // A package of one large photo, made with the tables of a root of its own.
    const TransferPackage::BuildResult built =
        buildShowPackage(m_root->file("maker"), "Winter",
                         {{"photos/big.jpg", PictureFiles::noise(24 * 1024 * 1024)}}, {});
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));

    PeerProcess *anna = peer("anna", {"--text", "CorvanoApp1:Anna 3", "--peer-timeout", "60000",
                                      "--send", built.packagePath, "--show", "Winter",
                                      "--stop-after", QString::number(StopAt)});
    QVERIFY(anna->said("stopping"));
    QTRY_VERIFY_WITH_TIMEOUT(main->ShrImportProgress->isVisible(), Generous);
    if (killed)
        anna->signal(SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->errors.size(), 1, Generous);
    const QString why = m_dialogs->errors.first();
    QVERIFY2(why.contains("cut short"), qPrintable(why));
    if (!killed)
        QVERIFY2(why.contains("1000 ms"), qPrintable(why));
    QCOMPARE(main->Label7->text(), QStringLiteral("A stream from a peer was not kept."));
    QVERIFY(!main->ShrImportProgress->isVisible());
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(linkWorkFiles(main), QStringList());
}

void TestShareStall::receiverThatHangsOrDiesEndsTheSend_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped") << false;
    QTest::newRow("stopped, then killed") << true;
}

// The program sends a large show to a peer that stops a few megabytes in. Left hanging, the
// send ends once the stream has not moved for the stall time-out, though the peer could still
// answer for a minute; killed, it ends at once. The status line says why, the bar and Cancel go
// and the buttons come back while the peer is listed. A hanging peer that goes on again keeps
// nothing of the stream.
void TestShareStall::receiverThatHangsOrDiesEndsTheSend()
{
    QFETCH(bool, killed);
    TCorvanoPro1 *main = start();
    const QString folder = m_root->file("ben");
    PeerProcess *ben = peer("ben", {"--text", "CorvanoApp1:Ben 4", "--peer-timeout", "60000",
                                    "--stop-receiving-after", QString::number(StopAt)});
    QVERIFY(ben->said("ready"));
    QVERIFY(clickFind(main, 1));
    QDir().mkpath(m_root->file("media"));
    const QString song = m_root->file("media/waves.mp3");
    PictureFiles::write(song, PictureFiles::noise(48 * 1024 * 1024));
    SlideShowStore::writeMusic(main->ClientDataSet2, "Summer", song, QDateTime::currentDateTime());
    SlideShowStore::writePhoto(main->ClientDataSet1, "Summer", song + ".jpg", {}, true,
                               QDateTime::currentDateTime());
    PictureFiles::write(song + ".jpg", PictureFiles::noise(1000));
    main->RefreshSlideShowNames();
    main->CMBSHRSLS2->setCurrentIndex(main->CMBSHRSLS2->findText("Summer"));

    m_dialogs->askAnswers.enqueue(true);
    QTest::mouseClick(main->ShrSend2Btn, Qt::LeftButton);
    QVERIFY(ben->said("stopping"));
    if (killed)
        ben->signal(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(
        main->Label7->text().startsWith("The slide show Summer was not sent: "), Generous);
    const QString status = main->Label7->text();
    if (!killed)
        QVERIFY2(status.contains("1000 ms"), qPrintable(status));
    QVERIFY(!main->share().isSending());
    QVERIFY(!main->ShrSendProgress->isVisible() && !main->ShrCancelBtn->isVisible());
    QCOMPARE(main->ShrSend2Btn->isEnabled(), main->CMBUSERS->count() > 0);
    if (!killed) {
        QCOMPARE(main->CMBUSERS->count(), 1);
        QVERIFY(main->ShrSend2Btn->isEnabled() && main->ShrSendBtn->isEnabled());
        // Going on again, the peer finds the stream cut short and drops what it had of it.
        ben->signal(SIGCONT);
        const QDir work(folder + "/LinkIncoming");
        QTRY_VERIFY_WITH_TIMEOUT(work.entryList({"*.part"}, QDir::Files).isEmpty(), Generous);
    }
    QVERIFY(m_dialogs->errors.isEmpty());
}

CORVANO_TEST_MAIN(TestShareStall)
#include "tst_sharestall.moc"
