// SPDX-License-Identifier: GPL-3.0-or-later
// What peers in processes of their own send to the running program: slide show packages,
// streams cut short and account settings. A sender finds the program, sends once and ends at
// once, so the program asks and reports with the connection gone, as it is between two machines.
#include "AppFixture.h"
#include "PeerProcess.h"
#include "ScriptedDialogs.h"
#include "ShowEntries.h"
#include "ShowPackages.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "sharing/PackageInbox.h"
#include "sharing/ShareSession.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowFiles.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>

namespace {

constexpr int Generous = 30000;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The package of show, made in a root of its own: `photos` photos of photoBytes bytes each and
// a song. Returns the package's path.
QString buildPackage(const QString &root, const QString &show, int photos, qsizetype photoBytes)
{
    QList<ShowFile> files;
    for (int i = 0; i < photos; ++i)
        files.append({QStringLiteral("photos/%1-%2.jpg").arg(show).arg(i),
                      PictureFiles::noise(photoBytes, quint32(i + 7 * show.size()))});
    const TransferPackage::BuildResult built = buildShowPackage(
        root, show, files, {{QStringLiteral("music/%1.mp3").arg(show), "ID3 not really a song"}});
    return built.error.isEmpty() ? built.packagePath : QString();
}

QString question(const QString &show)
{
    return "Do You want to Add this Photo Album or Slide Show " + show + " just Sent ?";
}

} // namespace

class TestShareReceive : public QObject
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
        m_senders.clear();
        m_app.reset();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void answeredAfterTheSenderHasGone_data();
    void answeredAfterTheSenderHasGone();
    void streamCutShortIsReportedAndTheProgramGoesOn();
    void packagesArrivingDuringAQuestionWaitTheirTurn();
    void packageOfAnotherShowIsRefusedAndKept();
    void accountSettingsAreNotTaken();
    void packageLeftUnansweredIsOfferedAgain();

private:
    TCorvanoPro1 *start()
    {
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        main->TabControl1->setCurrentWidget(main->TabItem3);
        return main;
    }
    // A peer that sends one file to the program and ends.
    PeerProcess *send(const QString &file, const QStringList &how)
    {
        const QString folder = m_root->file(QStringLiteral("sender%1").arg(m_senders.size()));
        m_senders.push_back(std::make_unique<PeerProcess>(
            folder, m_app->discoveryPort,
            QStringList{"--text", "CorvanoApp1:Anna 3", "--send", file} + how));
        return m_senders.back().get();
    }
    QString package(const QString &show, int photos = 2, qsizetype photoBytes = 3000)
    {
        return buildPackage(m_root->file("maker-" + show), show, photos, photoBytes);
    }
    QStringList linkWorkFiles(TCorvanoPro1 *main) const
    {
        return QDir(main->share().inbox().folder()).entryList(QDir::Files);
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    std::vector<std::unique_ptr<PeerProcess>> m_senders;
};

void TestShareReceive::answeredAfterTheSenderHasGone_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// The question stays open until the sender's process has ended; the answer then imports the
// show (chosen and shown on the Slide Shows tab) or keeps its package under a free name.
void TestShareReceive::answeredAfterTheSenderHasGone()
{
    QFETCH(bool, answer);
    TCorvanoPro1 *main = start();
    const QString sent = package("Summer");
    QVERIFY(!sent.isEmpty());
    // A file of the user's that carries the stored package's name stays as it is.
    const QString older = QDir(main->DWNLDPICTPATH).filePath("Transfer.zip");
    writeFile(older, "the user's own");
    PeerProcess *anna = send(sent, {"--show", "Summer"});
    m_dialogs->holdUntil = [anna] { return anna->gone(); };
    m_dialogs->askAnswers.enqueue(answer);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->questions.size(), 1, Generous);
    QCOMPARE(m_dialogs->questions.first(), question("Summer"));
    QVERIFY2(m_dialogs->unscripted.isEmpty(), qPrintable(m_dialogs->unscripted.join('\n')));
    QCOMPARE(anna->exitCode(), 0);

    const QString pictures = QDir(main->ROOTPATH).filePath("Pictures");
    if (answer) {
        QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().startsWith("Slide show Summer added"),
                                 Generous);
        QCOMPARE(entryPaths(main->ClientDataSet1, "Summer"),
                 (QStringList{pictures + "/Summer-0.jpg", pictures + "/Summer-1.jpg"}));
        QCOMPARE(entryPaths(main->ClientDataSet2, "Summer"), QStringList{pictures + "/Summer.mp3"});
        QCOMPARE(main->CMBSLDSHW->currentText(), QStringLiteral("Summer"));
        QCOMPARE(main->TileList1->count(), 2);
        QCOMPARE(main->TileList2->count(), 1);
    } else {
        const QString kept = QDir(main->DWNLDPICTPATH).filePath("Transfer-2.zip");
        QTRY_COMPARE_WITH_TIMEOUT(
            main->Label7->text(),
            "The slide show Summer was not added. Its package is kept as " + kept + ".", Generous);
        QCOMPARE(fileContents(kept), fileContents(sent));
        QVERIFY(entryPaths(main->ClientDataSet1, "Summer").isEmpty());
        QVERIFY(!QFileInfo::exists(pictures + "/Summer-0.jpg"));
    }
    QCOMPARE(fileContents(older), QByteArray("the user's own"));
    QCOMPARE(linkWorkFiles(main), QStringList());
    QVERIFY(m_dialogs->errors.isEmpty());
}

// A sender that dies in the middle: the refusal reaches the error report from the event loop,
// nothing of the stream is kept, and the next package is asked about and imported.
void TestShareReceive::streamCutShortIsReportedAndTheProgramGoesOn()
{
    TCorvanoPro1 *main = start();
    const QString large = package("Winter", 1, 24 * 1024 * 1024);
    QVERIFY(!large.isEmpty());
    // What the bar showed while the show arrived, read right after the window updated it.
    QStringList arriving;
    const QMetaObject::Connection watch =
        connect(&main->share(), &ShareSession::packageArriving, this, [main, &arriving] {
            if (main->ShrImportProgress->isVisible())
                arriving.append(main->ShrImportProgress->format());
        });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    PeerProcess *killed = send(large, {"--show", "Winter", "--vanish-after", "8388608"});
    m_dialogs->holdUntil = [killed] { return killed->gone(); };
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->errors.size(), 1, Generous);
    QVERIFY(!arriving.isEmpty());
    QVERIFY2(arriving.last().startsWith("Winter from 127.0.0.1: "), qPrintable(arriving.last()));
    QCOMPARE(main->Label7->text(), QStringLiteral("A stream from a peer was not kept."));
    QVERIFY2(m_dialogs->errors.first().contains("cut short"),
             qPrintable(m_dialogs->errors.first()));
    QCOMPARE(killed->exitCode(), 3);
    QVERIFY(m_dialogs->questions.isEmpty());
    QVERIFY(!main->ShrImportProgress->isVisible());
    QCOMPARE(linkWorkFiles(main), QStringList());

    PeerProcess *next = send(package("Spring"), {"--show", "Spring"});
    m_dialogs->holdUntil = [next] { return next->gone(); };
    m_dialogs->askAnswers.enqueue(true);
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().startsWith("Slide show Spring added"), Generous);
    QCOMPARE(m_dialogs->questions, QStringList{question("Spring")});
    QCOMPARE(entryPaths(main->ClientDataSet1, "Spring").size(), 2);
    QVERIFY(entryPaths(main->ClientDataSet1, "Winter").isEmpty());
}

// A package that arrives while the question about another is open waits in the inbox: the
// questions come one at a time, each naming its own show, and both shows are imported.
void TestShareReceive::packagesArrivingDuringAQuestionWaitTheirTurn()
{
    TCorvanoPro1 *main = start();
    const QString spring = package("Spring");
    const QString summer = package("Summer", 3);
    PeerProcess *first = send(spring, {"--show", "Spring"});
    PeerProcess *second = nullptr;
    PackageInbox &inbox = main->share().inbox();
    m_dialogs->holdUntil = [&] {
        if (!second)
            second = send(summer, {"--show", "Summer"});
        return first->gone() && second->gone() && inbox.waiting() == 2;
    };
    m_dialogs->askAnswers << true << true;
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().startsWith("Slide show Summer added") &&
                                 inbox.waiting() == 0,
                             Generous);
    QCOMPARE(m_dialogs->questions, (QStringList{question("Spring"), question("Summer")}));
    QCOMPARE(m_dialogs->mostOpen, 1);
    QVERIFY2(m_dialogs->unscripted.isEmpty(), qPrintable(m_dialogs->unscripted.join('\n')));
    QCOMPARE(entryPaths(main->ClientDataSet1, "Spring").size(), 2);
    QCOMPARE(entryPaths(main->ClientDataSet1, "Summer").size(), 3);
    QCOMPARE(linkWorkFiles(main), QStringList());
    QVERIFY(m_dialogs->errors.isEmpty());
}

// A package announced as one show whose rows name another is refused after the Yes: nothing is
// added, and the package is set aside under a free name, the status line saying both.
void TestShareReceive::packageOfAnotherShowIsRefusedAndKept()
{
    TCorvanoPro1 *main = start();
    const QString sent = package("Summer");
    PeerProcess *anna = send(sent, {"--show", "Winter"});
    m_dialogs->holdUntil = [anna] { return anna->gone(); };
    m_dialogs->askAnswers.enqueue(true);
    const QString kept = QDir(main->DWNLDPICTPATH).filePath("Transfer.zip");
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().endsWith("Its package is kept as " + kept + "."),
                             Generous);
    QCOMPARE(m_dialogs->questions, QStringList{question("Winter")});
    const QString status = main->Label7->text();
    QVERIFY2(status.startsWith("The received slide show was not added: ") &&
                 status.contains("Winter") && status.contains("Summer"),
             qPrintable(status));
    QCOMPARE(fileContents(kept), fileContents(sent));
    QVERIFY(entryPaths(main->ClientDataSet1, "Summer").isEmpty());
    QVERIFY(entryPaths(main->ClientDataSet1, "Winter").isEmpty());
    QCOMPARE(linkWorkFiles(main), QStringList());
    QVERIFY(m_dialogs->errors.isEmpty());
}

// Account settings from a mail setup window are no picture: the status line says they came and
// were not taken; no error box, nothing stored.
void TestShareReceive::accountSettingsAreNotTaken()
{
    TCorvanoPro1 *main = start();
    const QString settings = m_root->file("settings.txt");
    writeFile(settings, "|##|\r\nuser@example.invalid\r\nsecret\r\n");
    PeerProcess *anna = send(settings, {"--description", "EMail"});
    QTRY_COMPARE_WITH_TIMEOUT(main->Label7->text(),
                              "Account settings from 127.0.0.1 arrived and were not taken.",
                              Generous);
    QTRY_VERIFY_WITH_TIMEOUT(anna->gone(), Generous);
    QCOMPARE(anna->exitCode(), 0);
    QVERIFY(m_dialogs->errors.isEmpty() && m_dialogs->questions.isEmpty());
    QVERIFY(main->Image4->pixmap().isNull());
    QCOMPARE(linkWorkFiles(main), QStringList());
}

// What a crash left in the link's folder: half a stream is swept away, a package never answered
// is offered again with a word on when it came, and imported.
void TestShareReceive::packageLeftUnansweredIsOfferedAgain()
{
    const QString work = m_root->file("LinkIncoming");
    {
        PackageInbox earlier;
        QVERIFY(earlier.open(work).isEmpty());
        const QString received = QDir(work).filePath("received-1.zip");
        QVERIFY(QFile::copy(package("Autumn"), received));
        QVERIFY(earlier
                    .add(received, "FileAutumn^|^CorvanoApp1:21", "Ben",
                         QDateTime(QDate(2026, 12, 1), QTime(10, 30)))
                    .isEmpty());
    }
    writeFile(QDir(work).filePath("incoming-AbCdEf.part"), "half a stream");
    m_dialogs->askAnswers.enqueue(true);
    QString statusWhileAsked;
    m_dialogs->holdUntil = [&statusWhileAsked] {
        statusWhileAsked = AppWindows::mainWindow()->Label7->text();
        return true;
    };
    TCorvanoPro1 *main = start();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->questions.size(), 1, Generous);
    QCOMPARE(m_dialogs->questions.first(), question("Autumn"));
    // The words on the swept stream stay beside the package the earlier run left.
    QCOMPARE(statusWhileAsked, "The program had not ended properly: 1 half received stream(s) "
                               "removed. Slide show Autumn from Ben arrived on " +
                                   QLocale().toString(QDateTime(QDate(2026, 12, 1), QTime(10, 30)),
                                                      QLocale::ShortFormat) +
                                   " and was not answered yet.");
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().startsWith("Slide show Autumn added"), Generous);
    QCOMPARE(entryPaths(main->ClientDataSet1, "Autumn").size(), 2);
    QCOMPARE(linkWorkFiles(main), QStringList());
}

CORVANO_TEST_MAIN(TestShareReceive)
#include "tst_sharereceive.moc"
