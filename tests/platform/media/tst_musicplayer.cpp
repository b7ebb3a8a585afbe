// SPDX-License-Identifier: GPL-3.0-or-later
// Music playback through the media backend with real files made here: every supported format
// plays to its end, a list plays one file after another, broken files fail without stopping it.
#include "platform/media/MusicPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Playback runs in real time and the first file also pays for the backend's start-up, which
// under the sanitizers and on a fresh plugin cache takes seconds.
constexpr int Generous = 60000;

void appendBE(QByteArray &out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

void appendLE32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Standard MIDI file, format 0: a C major arpeggio, three notes of a quarter of a second.
QByteArray midiFile()
{
    QByteArray track;
    track.append("\x00\xff\x51\x03\x07\xa1\x20", 7); // tempo: 500000 us per quarter note
    track.append("\x00\xc0\x00", 3);                 // program: acoustic grand piano
    for (const char note : {60, 64, 67}) {
        track.append('\x00');
        track.append('\x90').append(note).append('\x64');
        track.append('\x30'); // 48 ticks at 96 per quarter note
        track.append('\x80').append(note).append('\x00');
    }
    track.append("\x00\xff\x2f\x00", 4); // end of track

    QByteArray smf("MThd");
    appendBE(smf, 6, 4);
    appendBE(smf, 0, 2);  // format 0
    appendBE(smf, 1, 2);  // one track
    appendBE(smf, 96, 2); // ticks per quarter note
    smf.append("MTrk");
    appendBE(smf, quint32(track.size()), 4);
    smf.append(track);
    return smf;
}

// RIFF MIDI: the same file in a RIFF 'RMID' form with one 'data' chunk.
QByteArray rmidFile(const QByteArray &smf)
{
    const bool pad = smf.size() % 2 != 0;
    QByteArray out("RIFF");
    appendLE32(out, quint32(4 + 8 + smf.size() + (pad ? 1 : 0)));
    out.append("RMIDdata");
    appendLE32(out, quint32(smf.size()));
    out.append(smf);
    if (pad)
        out.append('\0');
    return out;
}

} // namespace

class TestMusicPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsToTheEnd_data();
    void playsToTheEnd();
    void brokenFileFailsAndNextPlays_data();
    void brokenFileFailsAndNextPlays();
    void playsListOneAfterAnother();
    void stopStops();
    void findsTheModuleBesideTheProgram();

private:
    QString media(const QString &name) const { return m_media.filePath(name); }
    bool run(const QString &program, const QStringList &arguments);
    bool write(const QString &name, const QByteArray &bytes);
    static int runProbe(const QString &probe, const QString &file, QString *output);

    QTemporaryDir m_runtime;
    QTemporaryDir m_media;
};

bool TestMusicPlayer::run(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is not installed; scripts/install-deps installs it", qPrintable(program));
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(Generous) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TestMusicPlayer::write(const QString &name, const QByteArray &bytes)
{
    QFile file(media(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TestMusicPlayer::initTestCase()
{
    // A private runtime folder keeps the audio system's client from probing the user's session.
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(m_media.isValid());

    // sox's Debian build has no mp3 encoder, so ffmpeg makes everything but the wav.
    const QStringList tone{
        "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.6"};
    QVERIFY(run(
        "sox", {"-n", "-r", "44100", "-c", "1", media("tone.wav"), "synth", "0.6", "sine", "440"}));
    QVERIFY(run("ffmpeg", tone + QStringList{"-c:a", "libmp3lame", media("tone.mp3")}));
    QVERIFY(run("ffmpeg", tone + QStringList{"-c:a", "aac", media("tone.mp4")}));
    QVERIFY(run("ffmpeg", tone + QStringList{"-c:a", "wmav2", media("tone.wma")}));
    const QByteArray smf = midiFile();
    QVERIFY(write("tone.mid", smf));
    QVERIFY(write("tone.rmi", rmidFile(smf)));

    QVERIFY(write("text.mp3", "This is a text file, not music.\n"));
    QFile mp4(media("tone.mp4"));
    QVERIFY(mp4.open(QIODevice::ReadOnly));
    // ffmpeg writes the index at the end, so the first half holds samples nobody can find.
    QVERIFY(write("cut.mp4", mp4.read(mp4.size() / 2)));
    QVERIFY(write("cut.mid", smf.left(30)));
}

void TestMusicPlayer::playsToTheEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lengthMs");
    QTest::newRow("wav") << "tone.wav" << 600;
    QTest::newRow("mp3") << "tone.mp3" << 600;
    QTest::newRow("mp4 aac") << "tone.mp4" << 600;
    QTest::newRow("wma") << "tone.wma" << 600;
    QTest::newRow("mid") << "tone.mid" << 750;
    QTest::newRow("rmi") << "tone.rmi" << 750;
}

// The file is heard from start to end: the position moves forward while it plays, reaches
// well into the file, and only then does finished() arrive.
void TestMusicPlayer::playsToTheEnd()
{
    QFETCH(QString, name);
    QFETCH(int, lengthMs);

    MusicPlayer player;
    QSignalSpy started(&player, &MusicPlayer::started);
    QSignalSpy finished(&player, &MusicPlayer::finished);
    QSignalSpy failed(&player, &MusicPlayer::failed);
    QList<qint64> positions;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (player.isPlaying() && player.position() > 0)
            positions.append(player.position());
    });
    sampler.start(20);

    QVERIFY(player.play(media(name)));
    QVERIFY(player.isPlaying());
    QCOMPARE(player.file(), media(name));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), Generous);
    if (!failed.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 cannot be played on this machine (%2); the GStreamer "
                                        "plugins and sound font of scripts/install-deps are "
                                        "missing")
                             .arg(name, failed.first().first().toString())));

    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.position(), 0);
    QVERIFY2(positions.size() >= 2, "the position was never seen moving");
    QVERIFY2(std::is_sorted(positions.cbegin(), positions.cend()), "the position went back");
    QVERIFY(positions.last() > positions.first());
    QVERIFY2(
        positions.last() >= lengthMs / 2,
        qPrintable(QStringLiteral("finished at %1 ms of %2").arg(positions.last()).arg(lengthMs)));
}

void TestMusicPlayer::brokenFileFailsAndNextPlays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("missing") << "missing.wav" << false;
    QTest::newRow("text named mp3") << "text.mp3" << true;
    QTest::newRow("cut-off mp4") << "cut.mp4" << true;
    QTest::newRow("cut-off mid") << "cut.mid" << true;
}

void TestMusicPlayer::brokenFileFailsAndNextPlays()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);

    MusicPlayer player;
    QSignalSpy started(&player, &MusicPlayer::started);
    QSignalSpy finished(&player, &MusicPlayer::finished);
    QSignalSpy failed(&player, &MusicPlayer::failed);

    QCOMPARE(player.play(media(name)), opens);
    // A cut-off mp4 may need the stall timeout to be given up.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Generous + MusicPlayer::StallTimeoutMs);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(!player.isPlaying());
    QCOMPARE(started.size(), 0);
    QCOMPARE(finished.size(), 0);

    QVERIFY(player.play(media("tone.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Generous);
    QCOMPARE(started.size(), 1);
    QCOMPARE(failed.size(), 1);
}

// A music timer starts the next file of the list whenever nothing plays; each file is started
// once, good files play to their end before the next begins, broken ones are passed over.
void TestMusicPlayer::playsListOneAfterAnother()
{
    const QStringList list{"tone.wav", "missing.wav", "tone.mp3", "text.mp3", "tone.mp4",
                           "cut.mp4",  "tone.wma",    "tone.mid", "tone.rmi"};
    MusicPlayer player;
    QStringList log;
    connect(&player, &MusicPlayer::started, this,
            [&] { log << "start " + QFileInfo(player.file()).fileName(); });
    connect(&player, &MusicPlayer::finished, this,
            [&] { log << "end " + QFileInfo(player.file()).fileName(); });
    connect(&player, &MusicPlayer::failed, this,
            [&] { log << "fail " + QFileInfo(player.file()).fileName(); });

    qsizetype next = 0;
    QTimer tick; // the program's music timer, faster so the test stays short
    connect(&tick, &QTimer::timeout, this, [&] {
        if (player.isPlaying() || next >= list.size())
            return;
        player.play(media(list.at(next)));
        ++next;
    });
    tick.start(200);

    QTRY_VERIFY_WITH_TIMEOUT(next == list.size() && !player.isPlaying(),
                             3 * Generous + MusicPlayer::StallTimeoutMs);
    const QStringList expected{
        "start tone.wav", "end tone.wav",   "fail missing.wav", "start tone.mp3", "end tone.mp3",
        "fail text.mp3",  "start tone.mp4", "end tone.mp4",     "fail cut.mp4",   "start tone.wma",
        "end tone.wma",   "start tone.mid", "end tone.mid",     "start tone.rmi", "end tone.rmi"};
    QCOMPARE(log, expected);
}

void TestMusicPlayer::stopStops()
{
    MusicPlayer player;
    QSignalSpy started(&player, &MusicPlayer::started);
    QSignalSpy finished(&player, &MusicPlayer::finished);
    QSignalSpy failed(&player, &MusicPlayer::failed);

    QVERIFY(player.play(media("tone.mid")));
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Generous);
    player.stop();
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.position(), 0);
    // Longer than the rest of the file: a stopped file neither ends nor fails later.
    QTest::qWait(1500);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!player.isPlaying());

    // Stopping twice is harmless, and the player plays again afterwards.
    player.stop();
    QVERIFY(player.play(media("tone.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Generous);
    QCOMPARE(started.size(), 2);
}

int TestMusicPlayer::runProbe(const QString &probe, const QString &file, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(probe, {file});
    const bool done = process.waitForFinished(Generous);
    *output = QString::fromLocal8Bit(process.readAll());
    return done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The playback module is looked for beside the program only: a program moved out of its build
// folder must not reach back into it, and plays again once the module is moved beside it.
void TestMusicPlayer::findsTheModuleBesideTheProgram()
{
    QTemporaryDir moved;
    QVERIFY(moved.isValid());
    const QString probe = moved.filePath("music_probe");
    QVERIFY(QFile::copy(QStringLiteral(PROBE_PATH), probe));
    const QString module = QFileInfo(QStringLiteral(MODULE_PATH)).fileName();

    QString output;
    int code = runProbe(probe, media("tone.wav"), &output);
    QVERIFY2(code == 1, qPrintable(QStringLiteral("exit %1: %2").arg(code).arg(output)));
    QVERIFY2(output.contains(QStringLiteral("the playback module %1 is missing").arg(module)),
             qPrintable(output));

    QVERIFY(QFile::copy(QStringLiteral(MODULE_PATH), moved.filePath(module)));
    code = runProbe(probe, media("tone.wav"), &output);
    QVERIFY2(code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(code).arg(output)));
    QVERIFY(output.contains("finished"));
}

QTEST_GUILESS_MAIN(TestMusicPlayer)
#include "tst_musicplayer.moc"
