// SPDX-License-Identifier: GPL-3.0-or-later
// The program killed in the middle of an import, a table save or a receive, and started again in
// the same root folder: what the killed run left half done is taken back (its private unpacking
// folder, the photos it placed without their entries, its unfinished table save, its half
// received stream), the status line says so, and the package it was importing is offered again
// and imported whole. Quitting during an import stops it at once and leaves nothing of it.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "ShowEntries.h"
#include "ShowPackages.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "sharing/PackageInbox.h"
#include "sharing/ShareSession.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <functional>

namespace {

constexpr int Generous = 60000;
const QString Question =
    QStringLiteral("Do You want to Add this Photo Album or Slide Show Autumn just Sent ?");

// The package of show Autumn, made in a root of its own: two small photos and songs of
// songBytes bytes each (large files that no tile decodes). Returns the package's path.
QString autumnPackage(const QString &maker, int songs, qsizetype songBytes)
{
    QList<ShowFile> photos, music;
    for (int i = 0; i < 2; ++i)
        photos.append({QStringLiteral("media/Autumn-%1.jpg").arg(i),
                       PictureFiles::encode(PictureFiles::grainy({30 + i, 20}), "JPG")});
    for (int i = 0; i < songs; ++i)
        music.append({QStringLiteral("media/Autumn-%1.mp3").arg(i),
                      PictureFiles::noise(songBytes, quint32(i + 1))});
    const TransferPackage::BuildResult built = buildShowPackage(maker, "Autumn", photos, music);
    return built.error.isEmpty() ? built.packagePath : QString();
}

// Leaves the package in root's link folder as one that arrived and was not answered yet.
bool leaveUnanswered(const QString &root, const QString &package)
{
    PackageInbox inbox;
    const QString work = QDir(root).filePath("LinkIncoming");
    const QString received = QDir(work).filePath("received-1.zip");
    return inbox.open(work).isEmpty() && QFile::copy(package, received) &&
           inbox
               .add(received, "FileAutumn^|^CorvanoApp1:21", "Ben",
                    QDateTime(QDate(2026, 12, 1), QTime(10, 30)))
               .isEmpty();
}

// A photo table of many entries of another show, so that saving it takes a while.
void manyEntries(const QString &root, int count)
{
    Table photos(slideShowFields());
    photos.CreateDataSet();
    for (int i = 0; i < count; ++i) {
        photos.Append();
        photos.setField("SLSName", "Other");
        photos.setField("FilePath",
                        QStringLiteral("/home/user/Pictures/holiday/photo-%1.jpg").arg(i, 6));
        photos.setField("TranTime", 5);
        photos.Post();
    }
    photos.SaveToFile(QDir(root).filePath("SlideShow.cds"));
}

int countOf(Table &table, const QString &show)
{
    return int(entryPaths(table, show).size());
}

// Names in folder beginning with start.
QStringList namesStarting(const QString &folder, const QString &start)
{
    return QDir(folder).entryList({start + "*"}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot);
}

// The files of show Autumn in Pictures: its photos and songs.
QStringList autumnFiles(const QString &root)
{
    return QDir(QDir(root).filePath("Pictures")).entryList({"Autumn*"}, QDir::Files);
}

// A program in a process of its own, started in root; killed when it leaves the test.
class ProgramProcess
{
public:
    ProgramProcess(const QString &program, const QString &root)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setWorkingDirectory(root);
        m_process.start(program, {});
    }
    ~ProgramProcess() { kill(); }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // SIGKILL: no handler, no destructor runs
            m_process.waitForFinished(10000);
        }
    }
    // Polls, without an event loop, until found() holds; false when the process ended first.
    bool waitFor(const std::function<bool()> &found)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Generous) {
            if (found())
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(1);
            m_output += m_process.readAllStandardOutput();
        }
        return false;
    }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestRestart : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestRoot>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_random = std::make_unique<ScriptedRandom>();
        m_discoveryPort = pointLinkAtLoopback(m_root->path());
    }
    void cleanup()
    {
        m_app.reset();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void killedWhileImporting_data();
    void killedWhileImporting();
    void killedWhileReceiving();
    void quitWhileImportingLeavesNothing();

private:
    TCorvanoPro1 *start()
    {
        m_app = std::make_unique<RunningApp>();
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        main->TabControl1->setCurrentWidget(main->TabItem3);
        return main;
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    quint16 m_discoveryPort = 0;
};

void TestRestart::killedWhileImporting_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("while unpacking") << false;
    QTest::newRow("while saving the tables") << true;
}

// The killed program said Yes to a package that waited for it and was killed while it unpacked
// the photos, or once they were in Pictures while it saved the photo table. The next start
// removes the private folder, the photos without entries and the unfinished save before it
// offers the package again, says so on the status line, and the import then goes through whole.
void TestRestart::killedWhileImporting()
{
    QFETCH(bool, saving);
    const QString root = m_root->path();
    const QString package = autumnPackage(m_root->file("maker"), 3, 8 * 1024 * 1024);
    QVERIFY(!package.isEmpty());
    QVERIFY(leaveUnanswered(root, package));
    const int others = 40000;
    manyEntries(root, others);
    {
        ProgramProcess killed(QStringLiteral(ANSWERING_PROGRAM), root);
        const bool found = killed.waitFor([&] {
            if (saving)
                return !namesStarting(root, ".SlideShow.cds.saving-").isEmpty();
            for (const QString &folder : namesStarting(root, ".Pictures-unpacking-"))
                for (const QFileInfo &file :
                     QDir(QDir(root).filePath(folder)).entryInfoList({"Autumn*"}, QDir::Files))
                    if (file.size() > 0)
                        return true;
            return false;
        });
        killed.kill();
        QVERIFY2(found, killed.output().constData());
        QVERIFY2(killed.output().contains(Question.toUtf8()), killed.output().constData());
    }
    // What the killed run left.
    QCOMPARE(namesStarting(root, ".Pictures-unpacking-").size(), 1);
    if (saving) {
        QCOMPARE(namesStarting(root, ".SlideShow.cds.saving-").size(), 1);
        QCOMPARE(autumnFiles(root).size(), 5);
    }

    QString statusAsked;
    QStringList leftAsked;
    m_dialogs->askAnswers.enqueue(true);
    m_dialogs->holdUntil = [&] {
        statusAsked = AppWindows::mainWindow()->Label7->text();
        leftAsked = namesStarting(root, ".Pictures-unpacking-") +
                    namesStarting(root, ".SlideShow") + autumnFiles(root);
        return true;
    };
    TCorvanoPro1 *main = start();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->questions, QStringList{Question}, Generous);
    QCOMPARE(leftAsked, QStringList());
    const QString said = saving ? "The program had not ended properly: 1 unfinished import(s) "
                                  "taken back, 5 file(s) it had placed in Pictures removed; 1 "
                                  "unfinished table save(s) removed; the tables are as last "
                                  "saved. "
                                : "The program had not ended properly: 1 unfinished import(s) "
                                  "taken back, 0 file(s) it had placed in Pictures removed. ";
    QVERIFY2(statusAsked.startsWith(said + "Slide show Autumn from Ben arrived on "),
             qPrintable(statusAsked));

    QTRY_COMPARE_WITH_TIMEOUT(main->Label7->text(),
                              "Slide show Autumn added: 2 photos added, 0 already in the show; 3 "
                              "music files added, 0 already in the show.",
                              Generous);
    const QString pictures = QDir(root).filePath("Pictures");
    QCOMPARE(entryPaths(main->ClientDataSet1, "Autumn"),
             (QStringList{pictures + "/Autumn-0.jpg", pictures + "/Autumn-1.jpg"}));
    QCOMPARE(entryPaths(main->ClientDataSet2, "Autumn"),
             (QStringList{pictures + "/Autumn-0.mp3", pictures + "/Autumn-1.mp3",
                          pictures + "/Autumn-2.mp3"}));
    QCOMPARE(autumnFiles(root).size(), 5);
    QCOMPARE(countOf(main->ClientDataSet1, "Other"), others);
    QVERIFY(m_dialogs->errors.isEmpty());
}

// The real program killed while a package comes in (its sender hangs in the middle): the next
// start removes the half received stream and says so; nothing is offered.
void TestRestart::killedWhileReceiving()
{
    const QString root = m_root->path();
    const QString package = autumnPackage(m_root->file("maker"), 1, 24 * 1024 * 1024);
    QVERIFY(!package.isEmpty());
    const QString work = QDir(root).filePath("LinkIncoming");
    {
        ProgramProcess killed(QStringLiteral(CORVANOPRO), root);
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender.start(QStringLiteral(LINK_PEER),
                     {"--folder", m_root->file("sender"), "--port",
                      QString::number(m_discoveryPort), "--targets", "127.255.255.255", "--text",
                      "CorvanoApp1:Ben 3", "--send", package, "--show", "Autumn", "--stop-after",
                      QString::number(4 * 1024 * 1024)});
        QByteArray said;
        const bool arriving = killed.waitFor([&] {
            said += sender.readAllStandardOutput();
            sender.waitForReadyRead(1);
            if (!said.contains("stopping"))
                return false;
            for (const QFileInfo &part : QDir(work).entryInfoList({"*.part"}, QDir::Files))
                if (part.size() > 0)
                    return true;
            return false;
        });
        killed.kill();
        sender.kill();
        sender.waitForFinished(10000);
        QVERIFY2(arriving, said.constData());
    }
    QCOMPARE(QDir(work).entryList({"*.part"}, QDir::Files).size(), 1);

    TCorvanoPro1 *main = start();
    QCOMPARE(main->Label7->text(),
             QStringLiteral("The program had not ended properly: 1 half received stream(s) "
                            "removed."));
    QCOMPARE(QDir(work).entryList(QDir::Files), QStringList());
    QVERIFY(m_dialogs->questions.isEmpty() && m_dialogs->errors.isEmpty());
}

// Quitting while a package is being unpacked stops the unpacking: nothing of the package is in
// Pictures or the tables afterwards, and it waits to be offered again at the next start, where
// it is imported whole.
void TestRestart::quitWhileImportingLeavesNothing()
{
    const QString root = m_root->path();
    const QString package = autumnPackage(m_root->file("maker"), 3, 32 * 1024 * 1024);
    QVERIFY(!package.isEmpty());
    QVERIFY(leaveUnanswered(root, package));
    m_dialogs->askAnswers.enqueue(true);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &folder : namesStarting(root, ".Pictures-unpacking-"))
                for (const QFileInfo &file :
                     QDir(QDir(root).filePath(folder)).entryInfoList({"Autumn*"}, QDir::Files))
                    if (file.size() > 0)
                        return true;
            return false;
        }(),
        Generous);
    m_app->stop();
    QCOMPARE(namesStarting(root, ".Pictures-unpacking-"), QStringList());
    QCOMPARE(autumnFiles(root), QStringList());
    QCOMPARE(
        QDir(QDir(root).filePath("LinkIncoming")).entryList({"package-*.zip"}, QDir::Files).size(),
        1);
    {
        Table photos(slideShowFields());
        photos.setFileName(QDir(root).filePath("SlideShow.cds"));
        if (QFileInfo::exists(photos.FileName())) {
            photos.Open();
            QCOMPARE(countOf(photos, "Autumn"), 0);
        }
    }

    m_dialogs->askAnswers.enqueue(true);
    TCorvanoPro1 *main = start();
    QTRY_VERIFY_WITH_TIMEOUT(main->Label7->text().startsWith("Slide show Autumn added: 2 photos "
                                                             "added"),
                             Generous);
    QCOMPARE(m_dialogs->questions, (QStringList{Question, Question}));
    QCOMPARE(autumnFiles(root).size(), 5);
    QVERIFY(m_dialogs->errors.isEmpty());
}

CORVANO_TEST_MAIN(TestRestart)
#include "tst_restart.moc"
