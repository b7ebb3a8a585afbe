// SPDX-License-Identifier: GPL-3.0-or-later
// The program asked to quit while the tiles of its start-up slide show still decode large
// photos: it ends at once, with status 0, and leaves the sanitizers nothing to report.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "TestRoot.h"
#include "XDisplay.h"

#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

constexpr int Generous = 180000; // a start under the sanitizers on a busy machine
constexpr int Photos = 20;

// One camera-sized JPEG with enough detail that decoding it takes a while, written under
// count names in root's Pictures folder and entered as the photos of the start-up slide show.
bool startupShowOfLargePhotos(const QString &root, int count)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QBrush(PictureFiles::grainy({500, 400})));
    }
    const QString pictures = QDir(root).filePath("Pictures");
    const QString first = pictures + "/photo-0.jpg";
    if (!QDir().mkpath(pictures) || !PictureFiles::write(first, PictureFiles::encode(photo, "JPG")))
        return false;
    Table table(slideShowFields());
    table.CreateDataSet();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const QString path = pictures + QStringLiteral("/photo-%1.jpg").arg(i);
        if (i > 0 && !QFile::copy(first, path))
            return false;
        // The show the program opens with when no options were saved yet.
        SlideShowStore::writePhoto(table, "Slide Show 1", path, {}, true, now);
    }
    table.SaveToFile(QDir(root).filePath("SlideShow.cds"));
    return true;
}

} // namespace

class TestQuitWhileDecoding : public QObject
{
    Q_OBJECT

private slots:
    void endsAtOnceAndCleanly_data();
    void endsAtOnceAndCleanly();
};

void TestQuitWhileDecoding::endsAtOnceAndCleanly_data()
{
    QTest::addColumn<bool>("closeWindow");
    // The person closes the main window as soon as it shows.
    QTest::newRow("main window closed") << true;
    // The installation's start check quits right after the first frame.
    QTest::newRow("start check") << false;
}

// The program itself, in a process of its own: its start-up show fills the tiles with large
// photos, and it is asked to quit while those decode. It ends with status 0; a decode left
// running past the application object would crash it or hold up the leak check at exit.
void TestQuitWhileDecoding::endsAtOnceAndCleanly()
{
    QFETCH(bool, closeWindow);
    TestRoot root;
    pointLinkAtLoopback(root.path());
    QVERIFY(startupShowOfLargePhotos(root.path(), Photos));
    // The start check also wants the program's style in place.
    QVERIFY(QDir().mkpath(root.file("Styles")));
    QVERIFY(QFile::copy(CORVANO_STYLES_DIR "/Air.Style", root.file("Styles/Air.Style")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!closeWindow)
        environment.insert("CORVANO_START_CHECK", "1");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root.path());
    program.start(QStringLiteral(CORVANOPRO), {});
    QVERIFY(program.waitForStarted(Generous));
    if (closeWindow) {
        XDisplay display;
        QVERIFY(display.isValid());
        xcb_window_t window = 0;
        QElapsedTimer clock;
        clock.start();
        while (!window && program.state() == QProcess::Running && clock.elapsed() < Generous) {
            window = display.shownWindow(program.processId(), "Corvano Pro");
            program.waitForReadyRead(5);
        }
        QVERIFY2(window, program.readAll().constData());
        display.askToClose(window);
    }
    const bool ended = program.waitForFinished(Generous);
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    const QByteArray output = program.readAll();
    QVERIFY2(ended, output.constData());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             output.constData());
    QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"),
             output.constData());
}

CORVANO_TEST_MAIN(TestQuitWhileDecoding)
#include "tst_quitwhiledecoding.moc"
