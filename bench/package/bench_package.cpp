// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer package of a show of 293 photos (about 1 GB of noisy JPEGs, which deflate cannot
// shrink): building it against Info-ZIP `zip -6` of the same files, importing it against
// `unzip` of the same package, in the same run; importing it into the show it was built from,
// where every file is present already, against the first import; and the peak resident memory
// of this process.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "platform/table/TextRoutines.h"
#include "sharing/package/PackageImport.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kPhotos = 293;
const QSize kSize(2000, 1500);

// Per-pixel noise from a 32-bit linear congruential step, each channel taken from a different byte
// of the state, saved as JPEG at quality 95.
QByteArray noisyJpeg(int seed)
{
    QImage image(kSize, QImage::Format_RGB32);
    // A different start state for each seed, so every photo's noise differs.
    quint32 s = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < kSize.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            line[x] = qRgb(int(s >> 24), int(s >> 16) & 255, int(s >> 8) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Wall time of the callable, in seconds.
double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

// Blocks until the program exits; a failed start or a non-zero exit ends the bench with the
// program's error output.
void run(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
}

// The show's photo and music tables, both created empty as SlideShow.cds and SlideShowAud.cds in
// root.
struct Tables
{
    explicit Tables(const QString &root) : photos(slideShowFields()), music(slideShowMusicFields())
    {
        photos.setFileName(QDir(root).filePath(QStringLiteral("SlideShow.cds")));
        music.setFileName(QDir(root).filePath(QStringLiteral("SlideShowAud.cds")));
        photos.CreateDataSet();
        music.CreateDataSet();
    }
    Table photos;
    Table music;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Work folder under the current directory, removed with its contents when work goes out of
    // scope.
    QTemporaryDir work(QDir::current().filePath(QStringLiteral("bench-package-XXXXXX")));
    const QDir sender(work.filePath(QStringLiteral("sender")));
    const QDir receiver(work.filePath(QStringLiteral("receiver")));
    const QDir unzipped(work.filePath(QStringLiteral("unzipped")));
    for (const QDir &d : {sender, receiver, unzipped})
        QDir().mkpath(d.path());
    QDir().mkpath(sender.filePath(QStringLiteral("Pics")));

    QList<int> seeds;
    for (int i = 0; i < kPhotos; ++i)
        seeds << i;
    qint64 bytes = 0;
    QStringList names;
    // Photos are written in parallel; the lambda only reads sender, while sizes and names are
    // collected in the sequential loop below, so no writable state is shared between threads.
    QtConcurrent::blockingMap(seeds, [&](int i) {
        QFile f(
            sender.filePath(QStringLiteral("Pics/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
        f.open(QIODevice::WriteOnly);
        f.write(noisyJpeg(i));
    });
    Tables from(sender.path());
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kPhotos; ++i) {
        const QString path =
            sender.filePath(QStringLiteral("Pics/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        bytes += QFileInfo(path).size();
        // Names relative to the sender folder, which is zip's working directory below.
        names << QStringLiteral("Pics/") + QFileInfo(path).fileName();
        SlideShowStore::writePhoto(from.photos, QStringLiteral("Big show"), path, PhotoSettings(),
                                   true, now);
    }
    std::printf("%d photos, %.1f MB\n", kPhotos, double(bytes) / 1e6);

    TransferPackage::BuildResult built;
    const double build = timed([&] {
        built = TransferPackage::buildPackage(from.photos, from.music, sender.path(),
                                              QStringLiteral("Big show"), QString(), now);
    });
    if (!built.error.isEmpty())
        qFatal("%s", qPrintable(built.error));
    // -j stores bare file names; the two .cds names and the photo paths are resolved in the sender
    // folder, where run sets the working directory.
    const double zip = timed([&] {
        run(QStringLiteral("zip"),
            QStringList{QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-j"),
                        QStringLiteral("InfoZip.zip"), QStringLiteral("Transfer2.cds"),
                        QStringLiteral("Transfer3.cds")} +
                names,
            sender.path());
    });
    std::printf("build: %.2f s (%.1f MB), zip -6: %.2f s (%.1f MB)\n", build,
                double(QFileInfo(built.packagePath).size()) / 1e6, zip,
                double(QFileInfo(sender.filePath(QStringLiteral("InfoZip.zip"))).size()) / 1e6);

    // Empty tables in the receiver folder, so every photo is unpacked and added.
    Tables to(receiver.path());
    ImportResult imported;
    const double import = timed([&] {
        imported = PackageImport::ImportSlideShowPackage(built.packagePath, receiver.path(),
                                                         to.photos, to.music, PhotoSettings(), now);
    });
    // The import must bring in all 293 photos.
    if (!imported.error.isEmpty() || imported.photos != kPhotos)
        qFatal("import failed: %s", qPrintable(imported.error));
    const double unzip = timed([&] {
        run(QStringLiteral("unzip"), {QStringLiteral("-q"), built.packagePath}, unzipped.path());
    });
    std::printf("import: %.2f s, unzip: %.2f s\n", import, unzip);

    // The sender's own show, its files in the sender's folders: nothing to unpack or add.
    ImportResult self;
    // The package goes back into the folder and tables it was built from: every photo must be
    // found present and none added, as checked below.
    const double selfImport = timed([&] {
        self = PackageImport::ImportSlideShowPackage(built.packagePath, sender.path(), from.photos,
                                                     from.music, PhotoSettings(), now);
    });
    if (!self.error.isEmpty() || self.photosPresent != kPhotos || self.photosAdded != 0)
        qFatal("import into itself failed: %s (%d present, %d added)", qPrintable(self.error),
               self.photosPresent, self.photosAdded);
    std::printf("import into itself: %.2f s\n", selfImport);

    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    // Below 1 means faster: build 4 s against zip 8 s prints 0.50.
    std::printf("build/zip: %.2f; import/unzip: %.2f; import into itself/import: %.2f\n",
                build / zip, import / unzip, selfImport / import);
    return 0;
}
