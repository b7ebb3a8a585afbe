// SPDX-License-Identifier: GPL-3.0-or-later
// The main window comes back where it was closed, start after start, under a window manager
// that frames it with a title bar and says how wide the frame is (openbox, _NET_FRAME_EXTENTS):
// the program in a process of its own on a display of the test's own. A placement stored with the
// frame and restored without it crept by the title bar's height at every start.
#include "AppFixture.h"
#include "TestRoot.h"
#include "XDisplay.h"

#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

constexpr int Generous = 60000; // a start under the sanitizers on a busy machine

// A display with a window manager, for as long as the object lives.
class FramedDisplay
{
public:
    explicit FramedDisplay(const QString &folder)
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        QElapsedTimer clock;
        clock.start();
        while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning &&
               clock.elapsed() < 20000)
            m_server.waitForReadyRead(100);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        name = ":" + number;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(name));
        // Its own settings folder: nothing of the machine's user changes how it frames.
        environment.insert("XDG_CONFIG_HOME", folder + "/wm-config");
        m_manager.setProcessEnvironment(environment);
        m_manager.start(QStringLiteral("openbox"), {"--sm-disable"});
        m_manager.waitForStarted(20000);
    }
    ~FramedDisplay()
    {
        for (QProcess *process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }
    bool isValid() const { return !name.isEmpty() && m_manager.state() == QProcess::Running; }
    QByteArray name;

private:
    QProcess m_server;
    QProcess m_manager;
};

// Runs the program in root on display until its main window has settled on screen, notes where
// its own area begins, and closes it as the frame's close button would. The program's exit status
// and output are checked too.
std::optional<QPoint> startAndQuit(const QString &root, const FramedDisplay &display,
                                   QByteArray &output)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLatin1(display.name));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root);
    program.start(QStringLiteral(CORVANOPRO), {});
    if (!program.waitForStarted(Generous)) {
        output = program.errorString().toUtf8();
        return std::nullopt;
    }
    XDisplay x(display.name.constData());
    xcb_window_t window = 0;
    std::optional<QPoint> at;
    QElapsedTimer clock;
    clock.start();
    // Found, then the same place for a while: the window manager has done with it.
    int steady = 0;
    while (steady < 10 && program.state() == QProcess::Running && clock.elapsed() < Generous) {
        program.waitForReadyRead(50);
        if (!window)
            window = x.shownWindow(program.processId(), "Corvano Pro");
        if (!window)
            continue;
        const std::optional<QPoint> now = x.origin(window);
        steady = now && now == at ? steady + 1 : 0;
        at = now;
    }
    if (window)
        x.askToClose(window);
    const bool ended = program.waitForFinished(Generous);
    if (!ended)
        program.kill();
    output = program.readAll();
    if (!ended || program.exitCode() != 0 || steady < 10) {
        output += "\nwindow " + QByteArray(window ? "found" : "not found") + ", last at " +
                  (at ? QByteArray::number(at->x()) + "," + QByteArray::number(at->y()) : "-");
        return std::nullopt;
    }
    return at;
}

// The placement the program stored as it quit.
QPoint storedPlacement(const QString &root)
{
    Table options(optionsFields());
    options.setFileName(root + "/Options.cds");
    options.Open();
    return QPoint(options.field("WinLeft").toInt(), options.field("WinTop").toInt());
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void staysPutStartAfterStart()
    {
        TestRoot root;
        pointLinkAtLoopback(root.path());
        FramedDisplay display(root.path());
        QVERIFY2(display.isValid(),
                 "no display with openbox: install openbox (scripts/install-deps)");

        QByteArray output;
        const std::optional<QPoint> first = startAndQuit(root.path(), display, output);
        QVERIFY2(first, output.constData());
        // What is stored is where the window's own area was, which is what a start restores
        // whatever frame the window manager then adds.
        QCOMPARE(storedPlacement(root.path()), *first);
        for (int start = 2; start <= 4; ++start) {
            const std::optional<QPoint> again = startAndQuit(root.path(), display, output);
            QVERIFY2(again, output.constData());
            QVERIFY2(*again == *first,
                     qPrintable(QStringLiteral("start %1 at %2,%3; the first at %4,%5")
                                    .arg(start)
                                    .arg(again->x())
                                    .arg(again->y())
                                    .arg(first->x())
                                    .arg(first->y())));
        }
    }
};

CORVANO_TEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
