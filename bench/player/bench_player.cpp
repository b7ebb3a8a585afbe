// SPDX-License-Identifier: GPL-3.0-or-later
// Transition frames the player puts on screen per second, at the window's own size and at
// 1920x1080, against the filter alone and against an empty OpenGL view of the same kind and
// size, and the time from a photo tick to the first frame of a 24-megapixel photo against
// djpeg's 1/4 decode, decoded at the tick and decoded ahead in a running show.
#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"
#include "platform/filters/FilterRegistry.h"
#include "platform/scene3d/Scene3DWindow.h"
#include "player/CorvanoM.h"
#include "slideshows/SlideShowSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QImage photo(QSize size, QColor a, QColor b)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int i = 0; i < 200; ++i)
        painter.drawEllipse(QPoint(QRandomGenerator::global()->bounded(size.width()),
                                   QRandomGenerator::global()->bounded(size.height())),
                            size.width() / 40, size.width() / 40);
    return image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr int Rounds = 3;

// CPU time of the whole process (all its threads, llvmpipe's included) and of the calling
// thread: unlike wall time, little changed by other programs sharing the cores.
qint64 cpuNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Cpu
{
    qint64 process = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
    qint64 thread = cpuNs(CLOCK_THREAD_CPUTIME_ID);

    using PerFrame = std::pair<double, double>;
    // Milliseconds a frame since construction, process and user-interface thread.
    PerFrame perFrame(int frames) const
    {
        return {double(cpuNs(CLOCK_PROCESS_CPUTIME_ID) - process) / 1e6 / frames,
                double(cpuNs(CLOCK_THREAD_CPUTIME_ID) - thread) / 1e6 / frames};
    }
};
// Photo loads: one unmeasured load first, as a running show has decoded photos before.
constexpr int Loads = 15;

// Runs the event loop until the view has swapped a frame after `ready` turned true; false when
// none came within five seconds.
bool frameReachesScreen(QOpenGLWindow *view, const bool &ready)
{
    QEventLoop loop;
    QObject::connect(view, &QOpenGLWindow::frameSwapped, &loop, [&] {
        if (ready)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

// Steps follow each other as fast as the player takes them: the next step is asked for as soon
// as a frame is on the object, so its filtering overlaps the drawing of that frame, as under the
// transition's animation. Counts the swaps that put a new frame on screen.
double playerFps(TCorvano1 *player, Cpu::PerFrame *cpu)
{
    std::vector<int> steps;
    for (int round = 0; round < Rounds; ++round)
        for (int step = 1; step <= 100; ++step)
            steps.push_back(round % 2 ? 100 - step : step);
    {
        const QSignalBlocker quiet(player->TrackBar1);
        player->TrackBar1->setValue(0);
    }
    size_t next = 0;
    int frames = 0;
    bool fresh = false;
    QEventLoop loop;
    const auto onShown = QObject::connect(player, &TCorvano1::transitionFrameShown, &loop, [&] {
        fresh = true;
        if (next < steps.size())
            player->TrackBar1->setValue(steps[next++]);
    });
    const auto onSwap =
        QObject::connect(player->Viewport3D1, &QOpenGLWindow::frameSwapped, &loop, [&] {
            if (!fresh)
                return;
            fresh = false;
            ++frames;
            if (next == steps.size())
                loop.quit();
        });
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    const Cpu before;
    QElapsedTimer clock;
    clock.start();
    player->TrackBar1->setValue(steps[next++]);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    *cpu = before.perFrame(std::max(frames, 1));
    QObject::disconnect(onShown);
    QObject::disconnect(onSwap);
    return frames / seconds;
}

// A view that only clears, embedded in a widget window the way the player embeds its scene.
class EmptyView : public QOpenGLWindow
{
protected:
    void paintGL() override
    {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0.44f, 0.5f, 0.56f, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

double emptyFps(QSize size, Cpu::PerFrame *cpu)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new EmptyView;
    layout->addWidget(QWidget::createWindowContainer(view, &window));
    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 0;
    frameReachesScreen(view, true);
    const Cpu before;
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    for (int i = 0; i < Rounds * 101; ++i) {
        view->update();
        if (frameReachesScreen(view, true))
            ++frames;
    }
    *cpu = before.perFrame(std::max(frames, 1));
    return frames * 1000.0 / double(clock.elapsed());
}

double filterFps(const QImage &a, const QImage &b, const QString &name, double *cpuMs)
{
    auto filter = FilterRegistry::create(name);
    filter->setImage("Input", a);
    filter->setImage("Target", b);
    const Cpu before;
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    for (int round = 0; round < Rounds; ++round)
        for (int step = 0; step <= 100; ++step) {
            filter->setFloat("Progress", float(round % 2 ? 100 - step : step));
            if (!filter->output().isNull())
                ++frames;
        }
    *cpuMs = before.perFrame(std::max(frames, 1)).first;
    return frames * 1000.0 / double(clock.elapsed());
}

// Ticks the photo timer now and times it to the transition's first frame on screen; 0 when
// none came.
double timeTickToFrame(TCorvano1 *player)
{
    double ms = 0;
    bool shown = false;
    auto onFrame = QObject::connect(player, &TCorvano1::transitionFrameShown, player,
                                    [&shown] { shown = true; });
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(&player->Timer1, "timeout");
    if (frameReachesScreen(player->Viewport3D1, shown))
        ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(onFrame);
    return ms;
}

// From the photo timer's tick to the transition's first frame on screen; 0 when none came.
double tickToFirstFrameMs(TCorvano1 *player, const QString &big, const QString &small)
{
    SlideShowSession *session = AppWindows::session();
    player->LoadPicture(small);
    player->TransitionAni->stop();
    // A tick comes seconds after the last frame: let that frame reach the screen first. The step
    // to 100 draws it; a second request (update()) would draw again during the decode.
    player->TrackBar1->setValue(100);
    frameReachesScreen(player->Viewport3D1, true);
    session->load({}, {big}, {}, {});
    // The decode runs on a worker; the frame counts once it is on screen.
    const double ms = timeTickToFrame(player);
    session->clear();
    // The transition stops here, and its last frame is drawn: nothing of the player may run
    // beside the djpeg run that follows.
    player->TransitionAni->stop();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return ms;
}

// The same for a running show, whose next photo decodes while the one before is on show: from
// the tick to the first frame of the 24-megapixel photo decoded ahead; 0 when none came.
double aheadTickToFirstFrameMs(TCorvano1 *player, const QString &big, const QString &small)
{
    SlideShowSession *session = AppWindows::session();
    session->load({}, {small, big}, {}, {});
    QMetaObject::invokeMethod(&player->Timer1, "timeout");
    player->finishPhotoDecode();
    // A photo is on show for seconds: long enough for the next one to be decoded.
    if (!QTest::qWaitFor([player] { return player->nextPhotoReady(); }, 20000))
        return 0;
    player->TransitionAni->stop();
    player->TrackBar1->setValue(100);
    player->Viewport3D1->update();
    frameReachesScreen(player->Viewport3D1, true);
    double ms = timeTickToFrame(player);
    // The photo after it is read ahead once the frame is shown: that decode must not run beside
    // the djpeg run that follows.
    if (!QTest::qWaitFor([player] { return player->nextPhotoReady(); }, 20000))
        ms = 0;
    session->clear();
    player->TransitionAni->stop();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return ms;
}

// -1 when djpeg fails.
double djpegMs(const QString &big)
{
    QElapsedTimer clock;
    clock.start();
    if (QProcess::execute("djpeg", {"-scale", "1/4", "-outfile", "/dev/null", big}) != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

struct PhotoLoad
{
    double tick = 0, djpeg = 0; // median ms
    double ratio = 0;           // median of each tick against the djpeg run beside it
};

// Ticks and djpeg runs take turns, so that whatever else the machine runs weighs on both alike.
// All zero when a tick brought no frame or djpeg failed.
using TickMeasure = double (*)(TCorvano1 *, const QString &, const QString &);
PhotoLoad photoLoad(TCorvano1 *player, const QString &big, const QString &small,
                    TickMeasure measure)
{
    std::vector<double> ticks, djpegs, ratios;
    for (int i = 0; i <= Loads; ++i) {
        const double tick = measure(player, big, small);
        const double djpeg = djpegMs(big);
        if (tick <= 0 || djpeg <= 0)
            return {};
        if (i == 0)
            continue; // both warm up
        ticks.push_back(tick);
        djpegs.push_back(djpeg);
        ratios.push_back(tick / djpeg);
    }
    return {median(ticks), median(djpegs), median(ratios)};
}

struct Figures
{
    double player = 0, empty = 0, filter = 0;
    Cpu::PerFrame playerCpu, emptyCpu; // ms a frame: process, user-interface thread
    double filterCpu = 0;              // ms a frame, process
};

// The transition between two 1920x1080 photos on the cube, in a player window of this size.
Figures transitionFigures(TCorvano1 *player, QSize size, const QString &a, const QString &b,
                          const QImage &pictureA, const QImage &pictureB)
{
    Figures figures;
    figures.empty = emptyFps(size, &figures.emptyCpu);
    player->resize(size);
    player->show();
    if (!QTest::qWaitForWindowExposed(player))
        return figures;
    // The view follows the window's size through the layout.
    const bool laidOut = QTest::qWaitFor([&] {
        return player->size() == size &&
               player->Viewport3D1->size() == player->Viewport3DHost->size();
    });
    if (!laidOut)
        return figures;
    const QString effect = QStringLiteral("WaterTransition");
    player->WKEFFECT = effect;
    player->Cube1DblClick();
    player->LoadPicture(a);
    player->LoadPicture(b);
    player->TransitionAni->stop();
    figures.player = playerFps(player, &figures.playerCpu);
    // The frames between the ends have the size the object shows them at.
    QSize frameSize;
    const auto onFrame =
        QObject::connect(AppWindows::session(), &SlideShowSession::frameReady, player,
                         [&frameSize](const QImage &frame) { frameSize = frame.size(); });
    player->TrackBar1->setValue(50);
    const bool framed = QTest::qWaitFor([&] { return !frameSize.isEmpty(); });
    QObject::disconnect(onFrame);
    if (!framed)
        return figures;
    figures.filter = filterFps(pictureA.scaled(frameSize), pictureB.scaled(frameSize), effect,
                               &figures.filterCpu);
    std::printf("%dx%d: player %.1f fps, empty view %.1f fps, filter only %.1f fps "
                "(%s, photos %dx%d, frames %dx%d)\n",
                size.width(), size.height(), figures.player, figures.empty, figures.filter,
                qPrintable(effect), player->targetPicture().width(),
                player->targetPicture().height(), frameSize.width(), frameSize.height());
    // CPU time is what the frames cost whatever else the machine runs; the rest of the player's
    // figure beside the filter is uploading, drawing and showing.
    std::printf("%dx%d: CPU a frame: player %.1f ms (filter %.1f ms, user-interface thread "
                "%.1f ms), empty view %.1f ms (%.1f ms)\n",
                size.width(), size.height(), figures.playerCpu.first, figures.filterCpu,
                figures.playerCpu.second, figures.emptyCpu.first, figures.emptyCpu.second);
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    // Frames as fast as they are drawn, whatever the screen's refresh.
    QSurfaceFormat unthrottled = QSurfaceFormat::defaultFormat();
    unthrottled.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(unthrottled);
    CorvanoApplication app(argc, argv);
    QTemporaryDir root;
    QDir::setCurrent(root.path());
    AppWindows windows;
    windows.create();
    windows.showMain();
    TCorvano1 *player = AppWindows::player();
    player->Timer1.stop();
    player->Timer2.stop();
    const QImage a = photo({1920, 1080}, Qt::darkBlue, Qt::yellow);
    const QImage b = photo({1920, 1080}, Qt::darkRed, Qt::cyan);
    a.save(root.filePath("a.png"));
    b.save(root.filePath("b.png"));
    const Figures window =
        transitionFigures(player, {982, 663}, root.filePath("a.png"), root.filePath("b.png"), a, b);
    const Figures full = transitionFigures(player, {1920, 1080}, root.filePath("a.png"),
                                           root.filePath("b.png"), a, b);
    player->resize(982, 663);
    const bool back = QTest::qWaitFor(
        [&] { return player->Viewport3D1->size() == player->Viewport3DHost->size(); });
    if (!back)
        return 1;
    const QString big = root.filePath("big.jpg");
    photo({6000, 4000}, Qt::darkGreen, Qt::magenta).save(big, "JPG", 90);
    const PhotoLoad load = photoLoad(player, big, root.filePath("a.png"), tickToFirstFrameMs);
    const PhotoLoad ahead = photoLoad(player, big, root.filePath("a.png"), aheadTickToFirstFrameMs);
    if (load.ratio <= 0 || ahead.ratio <= 0) {
        std::fprintf(stderr, "photo load: no frame came after a tick, or djpeg failed\n");
        return 1;
    }
    std::printf("24 MP photo: tick to first frame %.1f ms, djpeg -scale 1/4 %.1f ms (taking "
                "turns)\n",
                load.tick, load.djpeg);
    std::printf("24 MP photo decoded ahead in a running show: tick to first frame %.1f ms, "
                "djpeg -scale 1/4 %.1f ms (taking turns)\n",
                ahead.tick, ahead.djpeg);
    std::printf("player 982x663: %.1f fps; vs empty view: %.2f\n", window.player,
                window.player / window.empty);
    std::printf("player 1080p: %.0f fps; vs empty view: %.2f; photo load vs djpeg: %.2fx\n",
                full.player, full.player / full.empty, load.ratio);
    std::printf("tick to first frame vs djpeg: %.2fx\n", ahead.ratio);
    std::fflush(stdout);
    player->close();
    windows.finish();
    return 0;
}
