// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up time of Corvano Pro, from process start to its main window on screen, against a
// minimal Qt Widgets program measured in the same run.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// An odd count, so the median is one measured value: with 9 runs it is the fifth smallest, index 4
// after sorting.
constexpr int kRuns = 9;

// Milliseconds from starting the program to its "shown" line; -1 when it failed.
double timeToShown(const QString &program, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // The clock starts before start(), so the time includes creating the process and loading the
    // program, not only its own start-up.
    timer.start();
    process.start(program, {});
    // Each wait returns false after 30 seconds without output or once the process has ended;
    // either leaves the loop and counts as a failure.
    while (process.waitForReadyRead(30000)) {
        if (process.readAll().contains("shown")) {
            // Read before waiting for the exit, so the probe's shutdown after quit() is not
            // counted; the wait keeps the next run from overlapping this one.
            const double ms = timer.nsecsElapsed() / 1e6;
            process.waitForFinished(30000);
            return ms;
        }
    }
    // Kill and reap a probe that never reported, so it cannot run on into the next measurement.
    process.kill();
    process.waitForFinished();
    return -1;
}

// Takes the list by value so sorting leaves the caller's order alone; the list must not be empty,
// and with an even count the upper middle value is returned.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Writes count records to SlideShow.cds in the folder, spread over 40 show names; for i = 7 the
// path is /photos/7/IMG_00007.jpg.
void fillPhotoEntries(const QString &folder, int count)
{
    Table table(slideShowFields());
    table.CreateDataSet();
    for (int i = 0; i < count; ++i) {
        table.Append();
        table.setField(QStringLiteral("SLSName"), QStringLiteral("Show %1").arg(i % 40));
        table.setField(
            QStringLiteral("FilePath"),
            QStringLiteral("/photos/%1/IMG_%2.jpg").arg(i % 40).arg(i, 5, 10, QLatin1Char('0')));
        table.setField(QStringLiteral("TranTime"), 5);
        table.setField(QStringLiteral("TranEffect"), QStringLiteral("WaterTransition"));
        table.setField(QStringLiteral("Type"), QStringLiteral("jpg"));
        table.setField(QStringLiteral("Object"), QStringLiteral("Cube"));
        table.Post();
    }
    table.SaveToFile(folder + QStringLiteral("/SlideShow.cds"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString corvano = dir + QStringLiteral("/corvano_probe");
    const QString anchor = dir + QStringLiteral("/anchor_probe");

    QTemporaryDir empty;
    QTemporaryDir full;
    // Filled once and reused by every full run, unlike the fresh empty folders below.
    fillPhotoEntries(full.path(), 10000);

    QList<double> anchorTimes, emptyTimes, fullTimes;
    // A first unmeasured round warms the file cache for all three.
    timeToShown(anchor, empty.path());
    timeToShown(corvano, full.path());
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir fresh; // an empty root folder every time, as on a first start
        anchorTimes.append(timeToShown(anchor, fresh.path()));
        emptyTimes.append(timeToShown(corvano, fresh.path()));
        fullTimes.append(timeToShown(corvano, full.path()));
    }
    for (const QList<double> *times : {&anchorTimes, &emptyTimes, &fullTimes}) {
        // A failed run in any list ends the program with 1 before a median is taken.
        if (std::any_of(times->begin(), times->end(), [](double t) { return t < 0; })) {
            std::fprintf(stderr, "a probe did not show its window\n");
            return 1;
        }
    }
    const double a = median(anchorTimes);
    const double e = median(emptyTimes);
    const double f = median(fullTimes);
    std::printf("minimal Qt window: %.1f ms (median of %d)\n", a, kRuns);
    std::printf("Corvano Pro, empty root folder: %.1f ms\n", e);
    std::printf("Corvano Pro, 10000 photo entries: %.1f ms\n", f);
    // Both ratios divide by the minimal window's median, so 1.00 means as fast as the anchor.
    std::printf("start-up ratio: empty %.2f, 10000 entries %.2f\n", e / a, f / a);
    return 0;
}
