// SPDX-License-Identifier: GPL-3.0-or-later
// Transition frames the player puts on screen per second against the filter alone, and the
// time from a photo tick to the first frame of a 24-megapixel photo against djpeg's 1/4 decode.
#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"
#include "platform/filters/FilterRegistry.h"
#include "platform/scene3d/Scene3DWidget.h"
#include "player/CorvanoM.h"
#include "slideshows/SlideShowSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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
// Photo loads: one unmeasured load first, as a running show has decoded photos before.
constexpr int Loads = 5;

// Runs the event loop until the view has composed and swapped a frame after `ready` turned
// true; false when none came within five seconds.
bool frameReachesScreen(Scene3DWidget *view, const bool &ready)
{
    QEventLoop loop;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, [&] {
        if (ready)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

// Counts only frames that reached the screen: each step waits for its swap.
double playerFps(TCorvano1 *player)
{
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    for (int round = 0; round < Rounds; ++round)
        for (int step = 0; step <= 100; ++step) {
            player->TrackBar1->setValue(round % 2 ? 100 - step : step);
            player->Viewport3D1->update(); // a round's first step repeats the last value
            if (frameReachesScreen(player->Viewport3D1, true))
                ++frames;
        }
    return frames * 1000.0 / double(clock.elapsed());
}

double filterFps(const QImage &a, const QImage &b, const QString &name)
{
    auto filter = FilterRegistry::create(name);
    filter->setImage("Input", a);
    filter->setImage("Target", b);
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    for (int round = 0; round < Rounds; ++round)
        for (int step = 0; step <= 100; ++step) {
            filter->setFloat("Progress", float(round % 2 ? 100 - step : step));
            if (!filter->output().isNull())
                ++frames;
        }
    return frames * 1000.0 / double(clock.elapsed());
}

double tickToFirstFrameMs(TCorvano1 *player, const QString &big, const QString &small)
{
    SlideShowSession *session = AppWindows::session();
    std::vector<double> times;
    for (int i = 0; i <= Loads; ++i) {
        player->LoadPicture(small);
        player->TransitionAni->stop();
        player->TrackBar1->setValue(100);
        // A tick comes seconds after the last frame: let that frame reach the screen first.
        player->Viewport3D1->update();
        frameReachesScreen(player->Viewport3D1, true);
        session->load({}, {big}, {}, {});
        QElapsedTimer clock;
        double ms = 0;
        bool shown = false;
        auto onFrame = QObject::connect(player, &TCorvano1::transitionFrameShown, player,
                                        [&shown] { shown = true; });
        clock.start();
        QMetaObject::invokeMethod(&player->Timer1, "timeout");
        // The decode runs on a worker; the frame counts once it is on screen.
        if (frameReachesScreen(player->Viewport3D1, shown))
            ms = double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(onFrame);
        session->clear();
        if (i > 0)
            times.push_back(ms);
    }
    return median(times);
}

double djpegMs(const QString &big)
{
    std::vector<double> times;
    for (int i = 0; i <= Loads; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (QProcess::execute("djpeg", {"-scale", "1/4", "-outfile", "/dev/null", big}) != 0)
            return -1;
        if (i > 0)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    CorvanoApplication app(argc, argv);
    QTemporaryDir root;
    QDir::setCurrent(root.path());
    AppWindows windows;
    windows.create();
    windows.showMain();
    TCorvano1 *player = AppWindows::player();
    player->Timer1.stop();
    player->Timer2.stop();
    player->resize(982, 663);
    player->show();
    if (!QTest::qWaitForWindowExposed(player))
        return 1;

    const QImage a = photo({1920, 1080}, Qt::darkBlue, Qt::yellow);
    const QImage b = photo({1920, 1080}, Qt::darkRed, Qt::cyan);
    a.save(root.filePath("a.png"));
    b.save(root.filePath("b.png"));
    const QString effect = QStringLiteral("WaterTransition");
    player->WKEFFECT = effect;
    player->Cube1DblClick();
    player->LoadPicture(root.filePath("a.png"));
    player->LoadPicture(root.filePath("b.png"));
    player->TransitionAni->stop();
    const double filterOnly = filterFps(a, b, effect);
    const double shown = playerFps(player);
    std::printf("transition frames/s at 1920x1080, %s: player %.1f, filter only %.1f\n",
                qPrintable(effect), shown, filterOnly);

    const QString big = root.filePath("big.jpg");
    photo({6000, 4000}, Qt::darkGreen, Qt::magenta).save(big, "JPG", 90);
    const double load = tickToFirstFrameMs(player, big, root.filePath("a.png"));
    const double djpeg = djpegMs(big);
    std::printf("24 MP photo: tick to first frame %.1f ms, djpeg -scale 1/4 %.1f ms\n", load,
                djpeg);
    std::printf("player/filter-only: %.2f; photo load vs djpeg: %.2fx\n", shown / filterOnly,
                djpeg > 0 ? load / djpeg : 0.0);
    std::fflush(stdout);
    player->close();
    windows.finish();
    return 0;
}
