// SPDX-License-Identifier: GPL-3.0-or-later
// Frames per second of every transition at 1920x1080 and 3840x2160, unthrottled, and of ffmpeg's
// xfade filter on the same two pictures for the comparable transitions, with our ratio for each.
#include "platform/filters/FilterRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

QTextStream out(stdout);

// Two photo-like pictures: smooth colour fields with fine grain and a few hard edges.
QImage makePicture(QSize size, int variant)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345u + quint32(variant) * 7919u;
    for (int y = 0; y < size.height(); ++y) {
        quint32 *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double u = double(x) / size.width(), v = double(y) / size.height();
            int r, g, b;
            if (variant == 0) {
                r = int(60 + 150 * u);
                g = int(80 + 120 * v);
                b = int(200 - 140 * u * v);
                if (((x / (size.width() / 8)) + (y / (size.height() / 6))) % 5 == 0)
                    r = 240;
            } else {
                const double d = std::hypot(u - 0.5, v - 0.5);
                r = int(128 + 100 * std::sin(d * 30));
                g = int(128 + 100 * std::cos(u * 9));
                b = int(100 + 120 * v);
            }
            row[x] = qRgb(std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255),
                          std::clamp(b + grain, 0, 255));
        }
    }
    return image;
}

struct Speed
{
    double fps = 0;
    double cpuMs = 0; // processor time per frame, all threads: steadier than fps on a busy machine
};

Speed ourSpeed(const QString &name, const QImage &a, const QImage &b, double seconds)
{
    auto filter = FilterRegistry::create(name);
    filter->setImage(QStringLiteral("Input"), a);
    filter->setImage(QStringLiteral("Target"), b);
    filter->setFloat(QStringLiteral("Progress"), 50);
    filter->output(); // first frame: conversions and per-size tables
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    int frames = 0;
    while (frames < 8 || timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        filter->setFloat(QStringLiteral("Progress"), float(1 + frames % 99));
        const QImage frame = filter->output();
        if (frame.isNull())
            return {};
        ++frames;
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    return {frames / elapsed, 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / frames};
}

// Seconds that ffmpeg takes to give `frames` frames of the transition, start-up included.
double ffmpegSeconds(const QString &ffmpeg, const QString &dir, const QString &transition,
                     int frames)
{
    const QString loop = QStringLiteral("format=gbrp,loop=loop=-1:size=1:start=0,setpts=N/25/TB");
    const QString graph =
        QStringLiteral(
            "[0]%1[a];[1]%1[b];[a][b]xfade=transition=%2:duration=%3:offset=0,setpts=N/25/TB[v]")
            .arg(loop, transition)
            .arg(frames / 25.0 + 2.0);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args = {"-hide_banner",
                              "-loglevel",
                              "fatal",
                              "-nostdin",
                              "-i",
                              dir + "/a.png",
                              "-i",
                              dir + "/b.png",
                              "-filter_complex",
                              graph,
                              "-map",
                              "[v]",
                              "-frames:v",
                              QString::number(frames),
                              "-f",
                              "null",
                              "-"};
    QElapsedTimer timer;
    timer.start();
    process.start(ffmpeg, args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Frames per second of xfade alone: the difference of a long and a short run cancels start-up and
// decoding. Start-up varies by tenths of a second on a busy machine, so the long run grows until it
// takes at least `seconds` longer than the short one; a smaller difference gives figures like
// thousands of frames per second.
double ffmpegFps(const QString &ffmpeg, const QString &dir, const QString &transition,
                 double seconds)
{
    const int shortRun = 3;
    const int maxExtra = 20000;
    double base = std::numeric_limits<double>::max();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double t = ffmpegSeconds(ffmpeg, dir, transition, shortRun);
        if (t < 0)
            return 0;
        base = std::min(base, t);
    }
    int extra = 25;
    for (;;) {
        const double total = ffmpegSeconds(ffmpeg, dir, transition, shortRun + extra);
        if (total < 0)
            return 0;
        const double difference = total - base;
        if (difference >= seconds || extra >= maxExtra)
            return extra / std::max(1e-3, difference);
        // Aim a little past the goal from the rate seen so far; at least double, at most ten times.
        const double factor =
            difference > 0 ? std::clamp(1.3 * seconds / difference, 2.0, 10.0) : 10.0;
        extra = std::min(maxExtra, int(std::ceil(extra * factor)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const double seconds = quick ? 0.3 : 1.0;
    QList<QSize> sizes = {QSize(1920, 1080), QSize(3840, 2160)};
    if (app.arguments().contains(QStringLiteral("--hd-only")))
        sizes.removeLast();
    const QMap<QString, QString> xfade = {
        {"FadeTransition", "fade"},         {"DissolveTransition", "dissolve"},
        {"SlideTransition", "slideleft"},   {"SwipeTransition", "wiperight"},
        {"CircleTransition", "circleopen"}, {"PixelateTransition", "pixelize"},
        {"BlurTransition", "hblur"},        {"MagnifyTransition", "zoomin"},
        {"BrightTransition", "fadewhite"},
    };
    const bool noFfmpeg = app.arguments().contains(QStringLiteral("--no-ffmpeg"));
    const QString ffmpeg =
        noFfmpeg ? QString() : QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QStringList names = FilterRegistry::names(QStringLiteral("Transition"));
    // --only WORD keeps the transitions whose names contain WORD (for quick checks while tuning).
    const int only = int(app.arguments().indexOf(QStringLiteral("--only")));
    if (only > 0 && only + 1 < app.arguments().size())
        names = names.filter(app.arguments()[only + 1], Qt::CaseInsensitive);

    QString slowestName;
    double slowest = std::numeric_limits<double>::max();
    QString lowestRatioName;
    double lowestRatio = std::numeric_limits<double>::max();

    for (const QSize size : sizes) {
        const QImage a = makePicture(size, 0), b = makePicture(size, 1);
        QTemporaryDir dir;
        const bool haveFfmpeg = !ffmpeg.isEmpty() && dir.isValid() &&
                                a.save(dir.path() + "/a.png") && b.save(dir.path() + "/b.png");
        out << QStringLiteral("\n%1x%2, %3 threads, pictures RGB32, ffmpeg xfade in gbrp\n")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(QThread::idealThreadCount());
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg("transition", -26)
                   .arg("fps", 9)
                   .arg("cpu ms", 7)
                   .arg("xfade fps", 18)
                   .arg("ratio", 7);
        out.flush();
        for (const QString &name : names) {
            // Shorter runs at the large size: its frames take four times as long, and the whole
            // bench should stay within a few minutes.
            const double scale = size == sizes.first() ? 1.0 : 0.5;
            const Speed speed = ourSpeed(name, a, b, seconds * scale);
            const double fps = speed.fps;
            QString line = QStringLiteral("%1 %2 %3")
                               .arg(name, -26)
                               .arg(fps, 9, 'f', 1)
                               .arg(speed.cpuMs, 7, 'f', 2);
            if (size == sizes.first() && fps < slowest) {
                slowest = fps;
                slowestName = name;
            }
            if (haveFfmpeg && xfade.contains(name)) {
                const double theirs = ffmpegFps(ffmpeg, dir.path(), xfade[name],
                                                (quick ? 0.5 : 0.8) * (scale < 1 ? 0.7 : 1.0));
                const double ratio = theirs > 0 ? fps / theirs : 0;
                line += QStringLiteral(" %1 %2 %3x")
                            .arg(xfade[name], 11)
                            .arg(theirs, 6, 'f', 1)
                            .arg(ratio, 6, 'f', 2);
                if (size == sizes.first() && theirs > 0 && ratio < lowestRatio) {
                    lowestRatio = ratio;
                    lowestRatioName = name;
                }
            }
            out << line << '\n';
            out.flush();
        }
    }
    out << '\n';
    const QString ratioText =
        lowestRatioName.isEmpty()
            ? QStringLiteral("n/a (no ffmpeg)")
            : QStringLiteral("%1 (%2)").arg(lowestRatio, 0, 'f', 2).arg(lowestRatioName);
    out << QStringLiteral("slowest at 1920x1080: %1 fps (%2); lowest ratio vs ffmpeg xfade: %3\n")
               .arg(slowest, 0, 'f', 1)
               .arg(slowestName, ratioText);
    return 0;
}
