// SPDX-License-Identifier: GPL-3.0-or-later
// Opening 293 photos of 24 megapixels in the tile list: time until the first page shows all its
// pictures, time until every thumbnail exists, and peak memory. The anchor, measured in the same
// run over the same files: libjpeg-turbo's djpeg decoding each at 1/8 scale, one after another.
// Then 293 phone photos (HEIC, 12 megapixels, with the thumbnail phones embed): every tile
// against libheif's heif-thumbnailer run on each file, one after another.
//
// The tile work runs in a child process (this program started again with --tiles), so that the
// memory of the file generator does not count in the peak.
#include "platform/tilelist/TileList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

// Each of the two photo sets has this many files. photoPaths pads the index to three digits, so
// names keep the same length for counts up to 1000.
constexpr int kPhotos = 293;
// 6000 by 4000 pixels gives the 24 megapixels of the JPEG set. The size is also part of
// preparePhotos' folder name, so a changed size makes a new folder and old files are not reused.
constexpr QSize kPhotoSize(6000, 4000);
// This is the number of tiles on the first page. The first-page time waits for pictureReady on
// indices 0 to 15, and the djpeg anchor for it decodes the same first 16 files.
constexpr int kFirstPage = 16;
constexpr QSize kPhonePhotoSize(4032, 3024);
// Encoding is slow: a few photos are encoded, and the set is made of copies of them.
constexpr int kPhoneEncoded = 4;
constexpr int kPhoneThumbnail = 320; // the bounding box of the embedded thumbnail

// The parent's report and the child's RESULT line both go to standard output through this stream;
// runChild reads the RESULT line from the child's stdout.
QTextStream out(stdout);

// Builds count paths of the form folder/photo_NNN.suffix, with the index zero-padded to three
// digits: i = 7 gives folder/photo_007.jpg. The generators, the parent and the child all call it,
// so one index names the same file everywhere.
QStringList photoPaths(const QString &folder, int count, const QString &suffix = "jpg")
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << folder +
                     QStringLiteral("/photo_%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(suffix);
    return paths;
}

// A smooth two-colour field with a soft ring and fine grain: compresses like a photo (a few
// megabytes at quality 90), unlike a flat gradient that libjpeg would race through.
QImage makePhoto(int variant, QSize size = kPhotoSize)
{
    QImage image(size, QImage::Format_RGB32);
    // Each variant starts its own pseudo-random sequence, so every photo gets different grain, and
    // the same variant gives the same pixels on every run.
    quint32 seed = 2654435761u * quint32(variant + 1);
    // The ring's centre moves with variant, between 0.3 and 0.696 of the width and of the height:
    // variant 0 gives 0.3, and variant 1 gives 0.3 + 0.4 * 0.37 = 0.448.
    const double cx = 0.3 + 0.4 * ((variant * 37) % 100) / 100.0;
    const double cy = 0.3 + 0.4 * ((variant * 61) % 100) / 100.0;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        const double v = double(y) / image.height();
        for (int x = 0; x < image.width(); ++x) {
            // The seed advances once per pixel. Its top five bits minus 16 give a grain from -16
            // to 15, which is added to all three channels.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const double u = double(x) / image.width();
            // A sine of the distance from the centre, between -30 and 30, is added to red and
            // taken from blue, which draws concentric bands.
            const double ring = std::sin(std::hypot(u - cx, v - cy) * 40.0) * 30.0;
            const int r = int(40 + 170 * u + ring) + grain;
            const int g = int(60 + 140 * v) + grain;
            const int b = int(200 - 150 * u * v - ring) + grain;
            // Red can fall below zero (40 - 30 - 16 = -6 at the left edge on a trough of the
            // ring), so each channel is clamped to 0..255 before packing.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

QString preparePhotos()
{
    // The folder is reused only when both the count and the size match its name. The marker is
    // written only after every photo has been saved, so an interrupted generation is redone in
    // full on the next run.
    const QString folder = QDir::tempPath() + QStringLiteral("/corvano-bench-tiles-%1-%2x%3")
                                                  .arg(kPhotos)
                                                  .arg(kPhotoSize.width())
                                                  .arg(kPhotoSize.height());
    const QString marker = folder + QStringLiteral("/complete");
    if (QFile::exists(marker))
        return folder;
    QDir().mkpath(folder);
    out << "generating " << kPhotos << " photos in " << folder << " (once)..." << Qt::endl;
    const QStringList paths = photoPaths(folder, kPhotos);
    QList<int> indices;
    for (int i = 0; i < kPhotos; ++i)
        indices << i;
    // Photos are drawn and encoded in parallel on Qt's global thread pool. Each task writes only
    // its own path, and a failed save stops the program.
    QtConcurrent::blockingMap(indices, [&paths](int i) {
        if (!makePhoto(i).save(paths[i], "JPEG", 90))
            qFatal("cannot write %s", qPrintable(paths[i]));
    });
    // Creating the empty marker file is enough. It happens only after blockingMap has returned
    // with every file written.
    QFile(marker).open(QIODevice::WriteOnly);
    return folder;
}

QString preparePhonePhotos()
{
    // The HEIC set gets a folder of its own with a -heic suffix, kept apart from the JPEG set, and
    // follows the same marker rule as preparePhotos.
    const QString folder = QDir::tempPath() + QStringLiteral("/corvano-bench-tiles-%1-%2x%3-heic")
                                                  .arg(kPhotos)
                                                  .arg(kPhonePhotoSize.width())
                                                  .arg(kPhonePhotoSize.height());
    const QString marker = folder + QStringLiteral("/complete");
    if (QFile::exists(marker))
        return folder;
    QDir().mkpath(folder);
    out << "encoding " << kPhoneEncoded << " HEIC photos with heif-enc -t " << kPhoneThumbnail
        << " and copying them to " << kPhotos << " in " << folder << " (once)..." << Qt::endl;
    const QStringList paths = photoPaths(folder, kPhotos, QStringLiteral("heic"));
    // Only the first kPhoneEncoded paths are real encodes. Each is fed to heif-enc through a
    // temporary source.jpg, which is overwritten on each pass and removed after it.
    for (int i = 0; i < kPhoneEncoded; ++i) {
        const QString source = folder + QStringLiteral("/source.jpg");
        if (!makePhoto(i, kPhonePhotoSize).save(source, "JPEG", 95))
            qFatal("cannot write %s", qPrintable(source));
        // -t asks heif-enc to embed a thumbnail of that bounding box. Any non-zero result,
        // including a program that cannot start, stops the program.
        const int code = QProcess::execute(
            QStringLiteral("heif-enc"),
            {"-q", "50", "-t", QString::number(kPhoneThumbnail), source, "-o", paths[i]});
        if (code != 0)
            qFatal("heif-enc failed on %s", qPrintable(source));
        QFile::remove(source);
    }
    // The other files are copies of the encoded ones in turn: i = 7 copies photo_003.heic, and i =
    // 8 copies photo_000.heic.
    for (int i = kPhoneEncoded; i < kPhotos; ++i) {
        QFile::remove(paths[i]); // left by a run that stopped half way
        // QFile::copy refuses an existing destination, which is why the file is removed first.
        if (!QFile::copy(paths[i % kPhoneEncoded], paths[i]))
            qFatal("cannot write %s", qPrintable(paths[i]));
    }
    QFile(marker).open(QIODevice::WriteOnly);
    return folder;
}

// Both the anchor and the tile list read from the page cache, not the disk.
qint64 warmCache(const QStringList &paths)
{
    // Reads each file through in 1 MiB pieces and returns the total number of bytes, which main
    // turns into the average size. A file that cannot be opened adds nothing.
    qint64 bytes = 0;
    for (const QString &path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            while (!file.atEnd())
                bytes += file.read(1 << 20).size();
    }
    return bytes;
}

double djpegMs(const QStringList &paths)
{
    // Each file costs a whole djpeg process, start-up included, and the files run one after
    // another. The time covers all of them and is converted from nanoseconds to milliseconds.
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        const int code = QProcess::execute(QStringLiteral("djpeg"),
                                           {"-scale", "1/8", "-outfile", "/dev/null", path});
        if (code != 0)
            qFatal("djpeg failed on %s", qPrintable(path));
    }
    return timer.nsecsElapsed() / 1e6;
}

// heif-thumbnailer takes the embedded thumbnail when it is large enough, as the tiles do.
double heifThumbnailerMs(const QStringList &paths)
{
    // Timed in the same way as djpegMs: one process per file, output to /dev/null, with 256 as the
    // requested size.
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        const int code =
            QProcess::execute(QStringLiteral("heif-thumbnailer"), {"-s", "256", path, "/dev/null"});
        if (code != 0)
            qFatal("heif-thumbnailer failed on %s", qPrintable(path));
    }
    return timer.nsecsElapsed() / 1e6;
}

qint64 peakResidentKb()
{
    // This is Linux's per-process status file. VmHWM is the peak resident size in kB, so "VmHWM:
    // 123456 kB" gives 123456. The result is -1 when the file or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Child: fill a 4x4 tile list with the photos, as the Slide Shows tab does, and report.
int runTiles(int argc, char **argv, const QString &folder, const QString &suffix)
{
    // TileList is a widget that gets shown, so a QApplication is needed. runChild has set the
    // offscreen platform, so no display is required.
    QApplication app(argc, argv);
    TileList list;
    list.resize(1024, 800);
    list.show();
    // Lets the show and the resize be handled before the timer starts, so they are not counted.
    QCoreApplication::processEvents();

    const QStringList paths = photoPaths(folder, kPhotos, suffix);
    QElapsedTimer timer;
    // This stays -1 in the RESULT line if fewer than kFirstPage first-page pictures are ever
    // reported.
    double firstPageMs = -1;
    int firstPageLeft = kFirstPage;
    // Counts down once for each pictureReady with an index below kFirstPage. The 16th such signal
    // records the first-page time.
    QObject::connect(&list, &TileList::pictureReady, &list, [&](int index) {
        if (index < kFirstPage && --firstPageLeft == 0)
            firstPageMs = timer.nsecsElapsed() / 1e6;
    });
    // Once every picture is in, prints one line "RESULT first all peak failed" for runChild to
    // parse, then quits the event loop so exec returns 0.
    QObject::connect(&list, &TileList::allPicturesReady, &list, [&] {
        const double allMs = timer.nsecsElapsed() / 1e6;
        int failed = 0;
        for (int i = 0; i < list.count(); ++i)
            failed += list.pictureFailed(i);
        out << "RESULT " << firstPageMs << ' ' << allMs << ' ' << peakResidentKb() << ' ' << failed
            << Qt::endl;
        app.quit();
    });

    // Timing starts before the tiles are added. All adds and loads happen between beginUpdate and
    // endUpdate, and the pictures then arrive from the event loop.
    timer.start();
    list.beginUpdate();
    for (const QString &path : paths) {
        const int index = list.addTile();
        list.setCaption(index, QFileInfo(path).completeBaseName());
        list.loadPicture(index, path);
    }
    list.endUpdate();
    return app.exec();
}

// Holds one child run's figures: times in milliseconds and the peak in kB, as read from VmHWM.
struct TileFigures
{
    double firstPageMs = 0;
    double allMs = 0;
    qint64 peakKb = 0;
};

TileFigures runChild(const QString &self, const QString &folder, const QString &suffix = "jpg")
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child's QApplication starts on the offscreen platform. Its stderr passes through to the
    // terminal, and its stdout is kept for the RESULT line.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--tiles"), folder, suffix});
    // Waits with no time limit; a crash or a non-zero exit stops the benchmark.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("tile child failed");
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // The fields after splitting on spaces are: 0 RESULT, 1 first-page ms, 2 all ms, 3 peak kB
        // and 4 the failed count. Any failed decode stops the run.
        const QList<QByteArray> f = line.split(' ');
        if (f.value(4).toInt() != 0)
            qFatal("%d photos failed to decode", f.value(4).toInt());
        return {f.value(1).toDouble(), f.value(2).toDouble(), f.value(3).toLongLong()};
    }
    qFatal("tile child printed no result");
}

} // namespace

int main(int argc, char **argv)
{
    // In child mode the program name, --tiles, the folder and the suffix make exactly four
    // arguments, as runChild passes them.
    if (argc == 4 && QByteArray(argv[1]) == "--tiles")
        return runTiles(argc, argv, QString::fromLocal8Bit(argv[2]),
                        QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    // BENCH_RUNS that is unset, zero or not a number gives 2 runs; a negative value is raised to 1
    // by qMax.
    const int runs = qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS") ?: 2);
    const QString folder = preparePhotos();
    const QStringList paths = photoPaths(folder, kPhotos);
    const qint64 bytes = warmCache(paths);
    out << "photos: " << kPhotos << " JPEG " << kPhotoSize.width() << 'x' << kPhotoSize.height()
        << ", " << QString::number(bytes / 1e6 / kPhotos, 'f', 1) << " MB each on average"
        << Qt::endl;

    // Best of a few runs of each, interleaved, so that a busy moment of the machine hurts neither.
    double anchorFirst = 1e300, anchorAll = 1e300;
    // Times start at 1e300 so that the first run's figure wins the minimum. The peak keeps the
    // largest value over all runs instead.
    TileFigures best{1e300, 1e300, 0};
    for (int run = 0; run < runs; ++run) {
        // The first-page anchor decodes just the first 16 files, the ones shown on the tile list's
        // first page.
        anchorFirst = std::min(anchorFirst, djpegMs(paths.mid(0, kFirstPage)));
        anchorAll = std::min(anchorAll, djpegMs(paths));
        // Each run starts a fresh child, so each peak belongs to that run alone.
        const TileFigures tiles = runChild(QCoreApplication::applicationFilePath(), folder);
        best.firstPageMs = std::min(best.firstPageMs, tiles.firstPageMs);
        best.allMs = std::min(best.allMs, tiles.allMs);
        best.peakKb = std::max(best.peakKb, tiles.peakKb);
        out << "run " << run + 1 << ": djpeg first " << kFirstPage << ": best "
            << qRound(anchorFirst) << " ms, all: best " << qRound(anchorAll)
            << " ms; tile list first page " << qRound(tiles.firstPageMs) << " ms, all "
            << qRound(tiles.allMs) << " ms, peak " << tiles.peakKb / 1024 << " MB" << Qt::endl;
    }

    out << "anchor (djpeg -scale 1/8, one after another): first " << kFirstPage << " files "
        << qRound(anchorFirst) << " ms, all " << kPhotos << " files " << qRound(anchorAll) << " ms"
        << Qt::endl;
    out << "tile list (4x4, 2 decode threads): first page " << qRound(best.firstPageMs)
        << " ms, all thumbnails " << qRound(best.allMs) << " ms" << Qt::endl;
    out << "goals: first page <= 1.5x, all tiles <= 1.0x, peak memory < 400 MB" << Qt::endl;
    // Ratios against the anchor are printed to two places: a first page of 450 ms against 300 ms
    // prints 1.50x. Adding 512 kB before dividing rounds the peak to the nearest MB.
    out << "first page: " << QString::number(best.firstPageMs / anchorFirst, 'f', 2)
        << "x anchor; all tiles: " << QString::number(best.allMs / anchorAll, 'f', 2)
        << "x anchor; peak memory: " << (best.peakKb + 512) / 1024 << " MB" << Qt::endl;

    const QString phoneFolder = preparePhonePhotos();
    const QStringList phonePaths = photoPaths(phoneFolder, kPhotos, QStringLiteral("heic"));
    const qint64 phoneBytes = warmCache(phonePaths);
    out << "phone photos: " << kPhotos << " HEIC " << kPhonePhotoSize.width() << 'x'
        << kPhonePhotoSize.height() << " with a " << kPhoneThumbnail << "-pixel thumbnail, "
        << QString::number(phoneBytes / 1e6 / kPhotos, 'f', 1) << " MB each on average" << Qt::endl;
    double anchorPhone = 1e300;
    // For the HEIC set only the all-tiles time and the peak are kept; it has no first-page anchor.
    TileFigures phone{1e300, 1e300, 0};
    for (int run = 0; run < runs; ++run) {
        anchorPhone = std::min(anchorPhone, heifThumbnailerMs(phonePaths));
        const TileFigures tiles =
            runChild(QCoreApplication::applicationFilePath(), phoneFolder, QStringLiteral("heic"));
        phone.allMs = std::min(phone.allMs, tiles.allMs);
        phone.peakKb = std::max(phone.peakKb, tiles.peakKb);
        out << "run " << run + 1 << ": heif-thumbnailer all: best " << qRound(anchorPhone)
            << " ms; tile list all " << qRound(tiles.allMs) << " ms, peak " << tiles.peakKb / 1024
            << " MB" << Qt::endl;
    }
    out << "anchor (heif-thumbnailer -s 256, one after another): all " << kPhotos << " files "
        << qRound(anchorPhone) << " ms" << Qt::endl;
    out << "goal: all HEIC tiles <= 1.0x" << Qt::endl;
    out << "HEIC all tiles: " << QString::number(phone.allMs / anchorPhone, 'f', 2)
        << "x anchor; peak memory: " << (phone.peakKb + 512) / 1024 << " MB" << Qt::endl;
    return 0;
}
