// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at any moment leaves the old or the new table, complete, and the file opens.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include "TestRoot.h"

#include <QtTest>

namespace {

// Runs a separate saver process that rewrites the whole table with kRecords records tagged by a
// generation, kills it with SIGKILL at spread-out moments, and after each kill reads the file back
// to confirm it holds exactly one complete generation. A first uninterrupted save is timed, and
// that duration sets the kill delays for the thirty later rounds. A final listing allows only the
// table file and hidden temporary files beside it.
constexpr int kRecords = 8000;

// Checks that the file holds one complete generation and returns its name.
QString checkComplete(const QString &path)
{
    // A complete generation has exactly kRecords records, every SLSName equal to the first one and
    // TranTime running 0, 1, 2 in file order. Any other shape returns a message instead, which
    // never equals "generation N", so the caller's comparison fails and prints it.
    Table t(slideShowFields());
    t.setFileName(path);
    t.Open();
    if (t.RecordCount() != kRecords)
        return QStringLiteral("wrong count %1").arg(t.RecordCount());
    t.First();
    const QString generation = t.field("SLSName").toString();
    int index = 0;
    for (; !t.Eof(); t.Next(), ++index) {
        if (t.field("SLSName").toString() != generation || t.field("TranTime").toInt() != index)
            return QStringLiteral("mixed record %1").arg(index);
    }
    return generation;
}

} // namespace

class tst_TableKill : public QObject
{
    Q_OBJECT
private slots:
    void killedMidSave();
};

void tst_TableKill::killedMidSave()
{
    // The leftover check lists root.path(), so the table and its temporaries must be the only
    // files that end up there.
    TestRoot root;
    const QString path = root.file("SlideShow.cds");
    // Waits for the saver's next line and returns it.
    auto nextLine = [](QProcess &p) {
        // Returns an empty array after 30 s without data, so the QCOMPARE against the expected
        // line fails instead of hanging.
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000))
                return QByteArray();
        return p.readLine().trimmed();
    };

    qint64 saveUs = 0;
    {
        QProcess first;
        // Arguments are the table path, the record count and the generation number to write.
        first.start(QStringLiteral(SAVER_PATH),
                    {path, QString::number(kRecords), QStringLiteral("1")});
        QVERIFY(first.waitForStarted());
        QCOMPARE(nextLine(first), QByteArray("ready"));
        QCOMPARE(nextLine(first), QByteArray("saving 1"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(nextLine(first), QByteArray("saved 1"));
        // Time from "saving 1" to "saved 1" in microseconds, floored at 1000 so the delay formula
        // below always spreads the kills over some span.
        saveUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
        // The saver is stopped only after it reported the save done, so generation 1 must be
        // complete.
        first.kill();
        first.waitForFinished();
        QCOMPARE(checkComplete(path), QStringLiteral("generation 1"));
    }
    qInfo("one save of %d records takes about %lld ms", kRecords, saveUs / 1000);

    const int kills = 30;
    int newGeneration = 0;
    QString previous = QStringLiteral("generation 1");
    for (int round = 0; round < kills; ++round) {
        const int generation = round + 2;
        const QString fresh = QStringLiteral("generation %1").arg(generation);
        QProcess saver;
        saver.start(QStringLiteral(SAVER_PATH),
                    {path, QString::number(kRecords), QString::number(generation)});
        QVERIFY(saver.waitForStarted());
        QCOMPARE(nextLine(saver), QByteArray("ready"));
        QCOMPARE(nextLine(saver), QByteArray("saving ") + QByteArray::number(generation));
        // Spread the kills from the start of the save to about twice its length.
        const qint64 delayUs = saveUs * round * 2 / kills +
                               qint64(QRandomGenerator::global()->bounded(int(saveUs / 20) + 1));
        // Example: with saveUs 40000, round 15 waits 40000*15*2/30 = 40000 us plus 0 to 2000 us of
        // jitter, about the end of the save; later rounds fall past the measured save length.
        QThread::usleep(quint64(delayUs));
        saver.kill(); // SIGKILL
        QVERIFY(saver.waitForFinished(30000));
        // CrashExit shows the kill ended the saver rather than a normal exit.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        // Either the older or the newer generation passes; previous becomes whatever was found, so
        // after a kill that left the old data the next round still accepts it.
        const QString now = checkComplete(path);
        QVERIFY2(
            now == previous || now == fresh,
            qPrintable(QStringLiteral(
                           "round %1 (killed after %2 us): found \"%3\", expected \"%4\" or \"%5\"")
                           .arg(round)
                           .arg(delayUs)
                           .arg(now, previous, fresh)));
        if (now == fresh)
            ++newGeneration;
        previous = now;
    }
    qInfo("%d of %d kills came after the save had completed", newGeneration, kills);

    // Leftover temporary files never carry the table's name.
    const QStringList files = QDir(root.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : files)
        QVERIFY2(f == "SlideShow.cds" || f.startsWith(".SlideShow.cds.saving-"), qPrintable(f));
    qInfo("%lld leftover temporary files", qlonglong(files.size() - 1));
}

QTEST_GUILESS_MAIN(tst_TableKill)
#include "tst_tablekill.moc"
