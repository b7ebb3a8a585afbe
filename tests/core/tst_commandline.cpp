// SPDX-License-Identifier: GPL-3.0-or-later
// Files named on the command line, as "Open with" in a file manager passes them, open as the
// View tab's Open opens them.
#include "AppFixture.h"
#include "TestRoot.h"
#include "XDisplay.h"

#include "core/CommandLineFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int Generous = 180000; // a start under the sanitizers on a busy machine

QString writePicture(const QString &path)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesAreRead_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("file"); // relative to the start folder; empty: missing
        QTest::newRow("absolute path") << "@/in/a b.png"
                                       << "in/a b.png";
        QTest::newRow("relative path") << "in/a b.png"
                                       << "in/a b.png";
        QTest::newRow("file address") << "file://@/in/a%20b.png"
                                      << "in/a b.png";
        QTest::newRow("missing file") << "in/gone.png"
                                      << "";
        QTest::newRow("a folder") << "in"
                                  << "";
        QTest::newRow("web address") << "https://example.org/a.png"
                                     << "";
    }
    void namesAreRead()
    {
        QFETCH(QString, argument);
        QFETCH(QString, file);
        TestRoot root;
        writePicture(root.file("in/a b.png"));
        argument.replace("@", root.path());
        const CommandLineFiles::Named named = CommandLineFiles::read({argument}, root.path());
        if (file.isEmpty()) {
            QVERIFY(named.files.isEmpty());
            QCOMPARE(named.missing, QStringList{argument});
        } else {
            QCOMPARE(named.files, QStringList{root.file(file)});
            QVERIFY(named.missing.isEmpty());
        }
    }

    // The program itself, started with two photos: the player shows the first at once, as Open
    // would, and the program quits cleanly as a window manager closes it.
    void programOpensNamedPhotos()
    {
        TestRoot root;
        pointLinkAtLoopback(root.path());
        const QString first = writePicture(root.file("in/first.png"));
        const QString second = writePicture(root.file("in/second.png"));
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(root.path());
        // The player's OpenGL driver, unloaded before the leak check at exit, leaves allocations
        // of an unknown module that no suppression can name; the program's own leaks are checked
        // by the tests that run it in their own process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CORVANOPRO), {first, QUrl::fromLocalFile(second).toString()});
        QVERIFY(program.waitForStarted(Generous));
        XDisplay display;
        QVERIFY(display.isValid());
        xcb_window_t player = 0;
        xcb_window_t main = 0;
        QElapsedTimer clock;
        clock.start();
        while ((!player || !main) && program.state() == QProcess::Running &&
               clock.elapsed() < Generous) {
            program.waitForReadyRead(20);
            player = display.shownWindow(program.processId(), "Corvano Pro - " + first.toUtf8());
            main = display.shownWindow(program.processId(), "Corvano Pro");
        }
        QVERIFY2(player && main, program.readAll().constData());
        display.askToClose(main); // closes the player first
        QTest::qWait(500);
        display.askToClose(main);
        const bool ended = program.waitForFinished(Generous);
        if (!ended)
            program.kill();
        const QByteArray output = program.readAll();
        QVERIFY2(ended && program.exitCode() == 0, output.constData());
        QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"),
                 output.constData());
    }
};

CORVANO_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
