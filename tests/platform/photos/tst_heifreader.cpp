// SPDX-License-Identifier: GPL-3.0-or-later
// Phone photos: HEIC and AVIF files made by libheif's own encoder decode upright at full size
// and fitted, with their EXIF turn applied once; small pictures come from the file's thumbnail;
// a file cut short is refused with its reason.
#include "PictureFiles.h"
#include "TestRoot.h"
#include "platform/photos/HeifReader.h"
#include "platform/photos/PhotoReader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace PictureFiles;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Red above blue: a turn or a flip puts the colours elsewhere.
QImage redOverBlue(QSize size)
{
    return twoHalves(size.transposed(), Qt::red, Qt::blue).transformed(QTransform().rotate(90));
}

// Encodes source (a JPEG keeps its EXIF block) with heif-enc; options as heif-enc takes them.
QString heifEnc(const TestRoot &root, const QString &source, const QStringList &options,
                const QString &target)
{
    const QString out = root.file(target);
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), options + QStringList{source, "-o", out});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        qWarning("heif-enc: %s", encoder.readAllStandardError().constData());
        return {};
    }
    return out;
}

} // namespace

class TestHeifReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(
            !QStandardPaths::findExecutable("heif-enc").isEmpty(),
            "heif-enc (libheif-examples) makes the fixtures; scripts/install-deps installs it");
    }

    void phonePhotosLoadUpright_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("turned"); // stored sideways with EXIF orientation 6

        QTest::newRow("heic") << QStringList{"-q", "90"} << "photo.heic" << false;
        QTest::newRow("heic with a thumbnail")
            << QStringList{"-q", "90", "-t", "200"} << "photo.heic" << false;
        QTest::newRow("heic turned by exif") << QStringList{"-q", "90"} << "photo.heic" << true;
        QTest::newRow("heic turned by exif, with a thumbnail")
            << QStringList{"-q", "90", "-t", "200"} << "photo.heic" << true;
        QTest::newRow("avif") << QStringList{"-A", "-q", "90"} << "photo.avif" << false;
        QTest::newRow("avif turned by exif, upper-case name")
            << QStringList{"-A", "-q", "90"} << "PHOTO.AVIF" << true;
    }

    // Each file decodes to the picture it was made from: red above blue, at full size and
    // fitted into a tile's box.
    void phonePhotosLoadUpright()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, target);
        QFETCH(bool, turned);
        TestRoot root;
        const QSize shown(192, 256);
        // Orientation 6 shows the stored picture turned a quarter clockwise: its left half on top.
        const QImage stored =
            turned ? twoHalves(shown.transposed(), Qt::red, Qt::blue) : redOverBlue(shown);
        const QString source = root.file("source.jpg");
        QVERIFY(write(source, turned ? withOrientation(encode(stored, "JPEG"), 6)
                                     : encode(stored, "JPEG")));
        const QString path = heifEnc(root, source, options, target);
        QVERIFY(!path.isEmpty());

        for (const QSize bound : {QSize(), QSize(175, 121)}) {
            const PhotoReader::Result result = PhotoReader::read(path, bound);
            QVERIFY2(result.ok(), qPrintable(result.error));
            const QImage &image = result.image;
            QCOMPARE(image.size(), PhotoReader::fitted(shown, bound));
            const int w = image.width(), h = image.height();
            QVERIFY2(isRed(image.pixel(w / 2, h / 8)),
                     qPrintable(QColor(image.pixel(w / 2, h / 8)).name()));
            QVERIFY(isRed(image.pixel(w / 8, h / 4)));
            QVERIFY(isBlue(image.pixel(w / 2, h * 7 / 8)));
            QVERIFY(isBlue(image.pixel(w * 7 / 8, h * 3 / 4)));
            QCOMPARE(image.format(), QImage::Format_RGB32);
        }
    }

    void tilesComeFromTheEmbeddedThumbnail_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("decoded");

        const QStringList thumbnail{"-q", "80", "-t", "160"};
        QTest::newRow("tile from the thumbnail") << thumbnail << QSize(120, 90) << QSize(160, 120);
        QTest::newRow("thumbnail too small for the box")
            << thumbnail << QSize(400, 300) << QSize(640, 480);
        QTest::newRow("full size") << thumbnail << QSize() << QSize(640, 480);
        QTest::newRow("no thumbnail")
            << QStringList{"-q", "80"} << QSize(120, 90) << QSize(640, 480);
    }

    // Small pictures decode from the thumbnail when it covers the size asked for.
    void tilesComeFromTheEmbeddedThumbnail()
    {
        QFETCH(QStringList, options);
        QFETCH(QSize, bound);
        QFETCH(QSize, decoded);
        TestRoot root;
        QVERIFY(write(root.file("source.jpg"), encode(redOverBlue({640, 480}), "JPEG")));
        const QString path = heifEnc(root, root.file("source.jpg"), options, "photo.heic");
        QVERIFY(!path.isEmpty());
        const HeifReader::Picture picture = HeifReader::read(readAll(path), bound);
        QVERIFY2(!picture.image.isNull(), qPrintable(picture.error));
        QCOMPARE(picture.image.size(), decoded);
        QVERIFY(isRed(picture.image.pixel(decoded.width() / 2, decoded.height() / 8)));
        QVERIFY(isBlue(picture.image.pixel(decoded.width() / 2, decoded.height() * 7 / 8)));
    }

    // A file cut short is refused, for the tiles as for the full size, and says why.
    void cutShortPhonePhotosAreRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("target");
        QTest::newRow("heic with a thumbnail")
            << QStringList{"-q", "90", "-t", "64"} << "photo.heic";
        QTest::newRow("avif") << QStringList{"-A", "-q", "90"} << "photo.avif";
    }

    void cutShortPhonePhotosAreRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, target);
        TestRoot root;
        QVERIFY(write(root.file("source.jpg"), encode(grainy({320, 240}), "JPEG")));
        const QString path = heifEnc(root, root.file("source.jpg"), options, target);
        QVERIFY(!path.isEmpty());
        const QByteArray whole = readAll(path);
        for (const qsizetype keep : {whole.size() * 3 / 4, whole.size() / 2, qsizetype(40)}) {
            QVERIFY(write(path, whole.left(keep)));
            for (const QSize bound : {QSize(), QSize(175, 121)}) {
                const PhotoReader::Result result = PhotoReader::read(path, bound);
                QVERIFY2(!result.ok(), qPrintable(QString::number(keep)));
                QVERIFY(!result.error.isEmpty());
            }
        }
    }
};

QTEST_MAIN(TestHeifReader)
#include "tst_heifreader.moc"
