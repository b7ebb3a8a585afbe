// SPDX-License-Identifier: GPL-3.0-or-later
// The shared photo decoder: every listed photo type in the variants common tools write, upright
// and fitted, small JPEGs from libjpeg straight looking as the whole photo, and files cut short
// refused for every type.
#include "PictureFiles.h"
#include "TestRoot.h"
#include "platform/photos/JpegScaledDecoder.h"
#include "platform/photos/PhotoReader.h"

#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace PictureFiles;

// Registers TgaOrigin as a metatype so QTest::addColumn<TgaOrigin> and QFETCH in the TGA origin
// test can store and read it in test rows.
Q_DECLARE_METATYPE(PictureFiles::TgaOrigin)

namespace {

// Writes the picture through ImageMagick's convert with the given options, the way users' image
// tools write these files.
QString convert(const TestRoot &root, const QImage &picture, const QStringList &options,
                const QString &target)
{
    // The picture goes through a PNG first, so convert reads a lossless copy; if saving fails, the
    // empty path returned here makes every caller's isEmpty check fail.
    const QString source = root.file("source.png");
    if (!picture.save(source))
        return {};
    // "PNG8:photo.png" names the encoder variant before the file name.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    // With no colon, indexOf gives -1, so mid(0) keeps the whole name and left(0) adds no prefix;
    // "PNG8:photo.png" gives colon 4, writes root's photo.png and passes "PNG8:" plus that path to
    // convert.
    const QString out = root.file(target.mid(colon + 1));
    // QProcess::execute returns the exit code, or a negative value when convert cannot start or
    // crashes, so only a clean exit of 0 yields a path.
    const int code =
        QProcess::execute(QStringLiteral("convert"), QStringList{source} + options +
                                                         QStringList{target.left(colon + 1) + out});
    return code == 0 ? out : QString();
}

// An unreadable or missing file gives an empty array, so a failed convert (empty path) ends in the
// callers' isEmpty checks rather than in a decode.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Four quarters of four colours over a soft shading: every turn and mirror puts them elsewhere.
QImage quarters(QSize size)
{
    // Format_RGB32 matches one of the formats the reader returns, so meanDifference compares like
    // with like.
    QImage image(size, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(220, 40, 40), qRgb(40, 200, 60), qRgb(40, 60, 220),
                            qRgb(230, 210, 40)};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Picks the quarter: (y*2/h)*2 + x*2/w gives 0 top-left, 1 top-right, 2 bottom-left, 3
            // bottom-right; in a 64x40 image, pixel (40, 25) gives 1*2 + 1 = 3, the yellow one.
            const QRgb c = colours[(y * 2 / size.height()) * 2 + x * 2 / size.width()];
            // The shading rises from 0 at the top-left corner towards 30 at the bottom-right, so
            // even inside one quarter a mirrored or turned image differs from the source.
            const int shade = (x + y) * 30 / (size.width() + size.height());
            image.setPixel(x, y, qRgb(qRed(c) + shade, qGreen(c) + shade, qBlue(c) + shade));
        }
    return image;
}

// Mean difference of the colour channels; the largest int when the sizes differ.
double meanDifference(const QImage &a, const QImage &b)
{
    // Returning the largest int makes every threshold in the callers, such as < 8 or < 4, fail
    // when the decoded size is wrong.
    if (a.size() != b.size())
        return std::numeric_limits<int>::max();
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Sums the absolute red, green and blue differences of each pixel pair.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Dividing by three channels times the pixel count gives the mean per channel on the 0 to 255
    // scale; if every pixel is off by 6 in red only, the result is 2.
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// QtTest runs each slot in turn and feeds every _data slot's rows to the test slot of the same
// name.
class TestPhotoReader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; most fixtures come from convert, so its absence stops the run
    // here with the install hint instead of failing row after row.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("convert").isEmpty(),
                 "ImageMagick's convert makes the fixtures (scripts/install-deps installs it)");
    }

    void listedTypesLoad_data();
    void listedTypesLoad();
    void tgaRowsFollowTheOrigin_data();
    void tgaRowsFollowTheOrigin();
    void fitsIntoTheBound_data();
    void fitsIntoTheBound();
    void smallJpegLooksAsTheWholePhoto_data();
    void smallJpegLooksAsTheWholePhoto();
    void quickJpegDecodeLeavesOddFilesToQt_data();
    void quickJpegDecodeLeavesOddFilesToQt();
    void cutShortFilesAreRefused_data();
    void cutShortFilesAreRefused();
    void tooManyPixelsAreRefused_data();
    void tooManyPixelsAreRefused();
    void notAPhotoSaysWhy_data();
    void notAPhotoSaysWhy();
};

// Each row gives the convert options, the target with an optional encoder prefix before a colon,
// and the size the reader must return.
void TestPhotoReader::listedTypesLoad_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QSize>("size");

    const QStringList trueColour{"-type", "TrueColor"};
    const QStringList palette{"-type", "Palette"};
    QTest::newRow("bmp 24-bit") << trueColour << "BMP3:photo.bmp" << QSize(48, 32);
    QTest::newRow("bmp 32-bit") << QStringList{"-type", "TrueColorAlpha"} << "photo.bmp"
                                << QSize(48, 32);
    QTest::newRow("bmp os/2") << trueColour << "BMP2:photo.bmp" << QSize(48, 32);
    QTest::newRow("bmp 8-bit palette") << palette << "BMP3:photo.bmp" << QSize(48, 32);
    QTest::newRow("bmp 8-bit run-length")
        << palette + QStringList{"-compress", "RLE"} << "BMP3:photo.bmp" << QSize(48, 32);
    // auto-resize writes three square icons from the 48x32 source; the expected 48x48 is the
    // largest of them.
    QTest::newRow("ico several sizes")
        << QStringList{"-define", "icon:auto-resize=48,32,16"} << "photo.ico" << QSize(48, 48);
    QTest::newRow("ico with a png inside")
        << QStringList{"-define", "icon:auto-resize=256,32"} << "photo.ico" << QSize(256, 256);
    QTest::newRow("jpg baseline") << QStringList{} << "photo.jpg" << QSize(48, 32);
    QTest::newRow("jpg progressive")
        << QStringList{"-interlace", "Plane"} << "photo.jpg" << QSize(48, 32);
    QTest::newRow("jpg cmyk") << QStringList{"-colorspace", "CMYK"} << "photo.jpg" << QSize(48, 32);
    QTest::newRow("jpeg") << QStringList{} << "photo.jpeg" << QSize(48, 32);
    QTest::newRow("png true colour") << trueColour << "PNG24:photo.png" << QSize(48, 32);
    QTest::newRow("png palette") << QStringList{} << "PNG8:photo.png" << QSize(48, 32);
    QTest::newRow("png alpha") << QStringList{} << "PNG32:photo.png" << QSize(48, 32);
    QTest::newRow("png 16-bit") << QStringList{} << "PNG48:photo.png" << QSize(48, 32);
    QTest::newRow("png interlaced")
        << QStringList{"-interlace", "PNG"} << "photo.png" << QSize(48, 32);
    QTest::newRow("gif") << QStringList{} << "photo.gif" << QSize(48, 32);
    QTest::newRow("gif interlaced")
        << QStringList{"-interlace", "GIF"} << "photo.gif" << QSize(48, 32);
    // One row per compression name, named from it, such as "tif LZW".
    for (const char *compression : {"None", "LZW", "Zip", "JPEG", "RLE"})
        QTest::newRow(qPrintable(QStringLiteral("tif %1").arg(compression)))
            << QStringList{"-compress", compression} << "photo.tif" << QSize(48, 32);
    QTest::newRow("tiff") << QStringList{} << "photo.tiff" << QSize(48, 32);
    QTest::newRow("tga true colour")
        << trueColour + QStringList{"-compress", "None"} << "photo.tga" << QSize(48, 32);
    QTest::newRow("tga true colour run-length")
        << trueColour + QStringList{"-compress", "RLE"} << "photo.tga" << QSize(48, 32);
    QTest::newRow("tga with alpha")
        << QStringList{"-type", "TrueColorAlpha"} << "photo.tga" << QSize(48, 32);
    QTest::newRow("tga colour-mapped")
        << palette + QStringList{"-compress", "None"} << "photo.tga" << QSize(48, 32);
    QTest::newRow("tga colour-mapped run-length")
        << palette + QStringList{"-compress", "RLE"} << "photo.tga" << QSize(48, 32);
    // The upper-case suffix checks that the file still loads when its extension is not in lower
    // case.
    QTest::newRow("TGA upper case")
        << QStringList{"-compress", "RLE"} << "PHOTO.TGA" << QSize(48, 32);
}

// Each file decodes to the picture it was made from: left half red, right half blue, full size.
void TestPhotoReader::listedTypesLoad()
{
    QFETCH(QStringList, options);
    QFETCH(QString, target);
    QFETCH(QSize, size);
    TestRoot root;
    const QImage source = twoHalves(QSize(48, 32), Qt::red, Qt::blue);
    const QString path = convert(root, source, options, target);
    QVERIFY2(!path.isEmpty(), "convert failed");

    // No bound is passed, so the full-size picture is expected.
    const PhotoReader::Result result = PhotoReader::read(path);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // A successful result must also carry no error text.
    QVERIFY(result.error.isEmpty());
    const QImage &image = result.image;
    // An icon file's largest icon is the one read.
    QCOMPARE(image.size(), size);
    const int w = image.width(), h = image.height();
    // Samples sit at a quarter and three quarters of the width, away from the middle seam where
    // JPEG or palette conversion may blend the two colours.
    QVERIFY(isRed(image.pixel(w / 4, h / 2)));
    QVERIFY(isBlue(image.pixel(w * 3 / 4, h / 2)));
    // Top and bottom rows are the right way up too (TGA and BMP store rows bottom first).
    QVERIFY(isRed(image.pixel(w / 4, 0)));
    QVERIFY(isBlue(image.pixel(w * 3 / 4, h - 1)));
    // Both formats are allowed because the alpha variants may come back premultiplied.
    QVERIFY(image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied);
}

void TestPhotoReader::tgaRowsFollowTheOrigin_data()
{
    QTest::addColumn<TgaOrigin>("origin");
    QTest::addColumn<bool>("rle");

    QTest::newRow("bottom-up") << TgaOrigin::BottomLeft << false;
    QTest::newRow("bottom-up run-length") << TgaOrigin::BottomLeft << true;
    QTest::newRow("top-down") << TgaOrigin::TopLeft << false;
    QTest::newRow("top-down run-length") << TgaOrigin::TopLeft << true;
    QTest::newRow("bottom-up right to left") << TgaOrigin::BottomRight << false;
}

// Whatever order the rows and pixels are stored in, each quarter comes out where it was drawn.
void TestPhotoReader::tgaRowsFollowTheOrigin()
{
    QFETCH(TgaOrigin, origin);
    QFETCH(bool, rle);
    TestRoot root;
    // 64x40 halves exactly to the 32x20 bound, so the fitted picture keeps the source's
    // proportions and the expected image can be a plain scale.
    const QImage source = quarters(QSize(64, 40));
    QVERIFY(write(root.file("photo.tga"), tga(source, origin, rle)));
    for (const QSize bound : {QSize(), QSize(32, 20)}) {
        const PhotoReader::Result result = PhotoReader::read(root.file("photo.tga"), bound);
        QVERIFY2(result.ok(), qPrintable(result.error));
        // An empty bound means full size; otherwise source.scaled gives 32x20 as the reference.
        const QImage expected = bound.isEmpty() ? source : source.scaled(bound);
        // A mean difference under 8 allows for different scaling filters but not for a quarter
        // landing in the wrong place.
        QVERIFY2(meanDifference(result.image, expected) < 8,
                 qPrintable(QString::number(meanDifference(result.image, expected))));
    }
}

void TestPhotoReader::fitsIntoTheBound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<bool>("portrait");

    const QImage wide = twoHalves(QSize(1200, 600), Qt::red, Qt::blue);
    QTest::newRow("jpeg into a box")
        << "a.jpg" << encode(wide, "JPEG") << QSize(175, 121) << QSize(175, 87) << false;
    QTest::newRow("png into a square")
        << "a.png" << encode(wide, "PNG") << QSize(300, 300) << QSize(300, 150) << false;
    QTest::newRow("no bound keeps the size")
        << "a.jpg" << encode(wide, "JPEG") << QSize() << QSize(1200, 600) << false;
    QTest::newRow("never enlarged")
        << "a.png" << encode(wide, "PNG") << QSize(4000, 4000) << QSize(1200, 600) << false;
    // Orientation 6: the stored picture is shown turned a quarter clockwise, red on top.
    QTest::newRow("exif turned, fitted upright")
        << "a.jpg" << withOrientation(encode(wide, "JPEG"), 6) << QSize(175, 121) << QSize(60, 121)
        << true;
    QTest::newRow("exif turned, full size") << "a.jpg" << withOrientation(encode(wide, "JPEG"), 6)
                                            << QSize() << QSize(600, 1200) << true;
}

void TestPhotoReader::fitsIntoTheBound()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, bound);
    QFETCH(QSize, decoded);
    // Decides where the colours are looked for: above and below each other for turned pictures,
    // side by side otherwise.
    QFETCH(bool, portrait);
    TestRoot root;
    QVERIFY(write(root.file(name), bytes));
    const PhotoReader::Result result = PhotoReader::read(root.file(name), bound);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QImage &image = result.image;
    QCOMPARE(image.size(), decoded);
    const int w = image.width(), h = image.height();
    QVERIFY(isRed(portrait ? image.pixel(w / 2, h / 4) : image.pixel(w / 4, h / 2)));
    QVERIFY(isBlue(portrait ? image.pixel(w / 2, h * 3 / 4) : image.pixel(w * 3 / 4, h / 2)));
}

void TestPhotoReader::smallJpegLooksAsTheWholePhoto_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("decoded");

    // Row sizes are derived from the 1600x1200 source: a 400 box gives 400x300, a quarter; 600
    // gives 600x450, three eighths; 500 gives 500x375; 151 gives 151 x 113.25, kept as 113.
    const QSize box(400, 400);
    QTest::newRow("a quarter") << QStringList{} << 1 << box << QSize(400, 300);
    QTest::newRow("three eighths") << QStringList{} << 1 << QSize(600, 600) << QSize(600, 450);
    QTest::newRow("between the steps") << QStringList{} << 1 << QSize(500, 500) << QSize(500, 375);
    QTest::newRow("an eighth, odd size")
        << QStringList{} << 1 << QSize(151, 151) << QSize(151, 113);
    QTest::newRow("progressive") << QStringList{"-interlace", "Plane"} << 1 << box
                                 << QSize(400, 300);
    QTest::newRow("grey") << QStringList{"-colorspace", "Gray"} << 1 << box << QSize(400, 300);
    QTest::newRow("full colour resolution")
        << QStringList{"-sampling-factor", "1x1"} << 1 << box << QSize(400, 300);
    QTest::newRow("cmyk") << QStringList{"-colorspace", "CMYK"} << 1 << box << QSize(400, 300);
    // Orientations 5 to 8 turn the photo a quarter: the bound fits it upright.
    for (int orientation = 2; orientation <= 8; ++orientation)
        QTest::newRow(qPrintable(QStringLiteral("exif orientation %1").arg(orientation)))
            << QStringList{} << orientation << QSize(300, 300)
            << (orientation >= 5 ? QSize(225, 300) : QSize(300, 225));
}

// A photo decoded small shows what the whole photo shows, shrunk: the same colours in the same
// places, upright, at the size asked for.
void TestPhotoReader::smallJpegLooksAsTheWholePhoto()
{
    QFETCH(QStringList, options);
    QFETCH(int, orientation);
    QFETCH(QSize, bound);
    QFETCH(QSize, decoded);
    TestRoot root;
    // 1600x1200 makes the bounded sizes exact fractions of the photo where the rows say so.
    const QImage source = quarters(QSize(1600, 1200));
    QByteArray bytes =
        readAll(convert(root, source, options + QStringList{"-quality", "95"}, "photo.jpg"));
    QVERIFY(!bytes.isEmpty());
    // Orientation 1 is the upright default, so that row gets no EXIF block added.
    if (orientation != 1)
        bytes = withOrientation(bytes, quint16(orientation));
    QVERIFY(write(root.file("photo.jpg"), bytes));

    const PhotoReader::Result result = PhotoReader::read(root.file("photo.jpg"), bound);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.image.size(), decoded);
    QCOMPARE(result.image.format(), QImage::Format_RGB32);
    // The reference: Qt's reader, the whole photo, turned upright by Qt, then shrunk smoothly.
    QImageReader reader(root.file("photo.jpg"));
    // Applying the EXIF turn here makes the reference upright, the same way the result must be.
    reader.setAutoTransform(true);
    const QImage whole = reader.read();
    QVERIFY(!whole.isNull());
    // IgnoreAspectRatio is safe since decoded already has the photo's proportions; it forces the
    // reference to exactly the result's size.
    const QImage expected = whole.scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(result.image, expected);
    // A mean under 4 allows for rounding in the shrink but catches wrong colours or a shifted
    // picture.
    QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
    // The edges too: the last row and column come from the photo's last ones.
    const int right = decoded.width() - 1, bottom = decoded.height() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QRgb got = result.image.pixel(corner), want = expected.pixel(corner);
        // Each corner may differ by less than 24 per channel; a missing or shifted last row or
        // column changes a corner more than the mean would show.
        QVERIFY2(std::abs(qRed(got) - qRed(want)) < 24 &&
                     std::abs(qGreen(got) - qGreen(want)) < 24 &&
                     std::abs(qBlue(got) - qBlue(want)) < 24,
                 qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
    }
}

void TestPhotoReader::quickJpegDecodeLeavesOddFilesToQt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("damage");
    QTest::addColumn<bool>("quick");

    // quick says whether JpegScaledDecoder gives a picture itself; CMYK and damaged data come back
    // null and are left to Qt's reader.
    QTest::newRow("baseline") << QStringList{} << false << true;
    QTest::newRow("progressive") << QStringList{"-interlace", "Plane"} << false << true;
    QTest::newRow("grey") << QStringList{"-colorspace", "Gray"} << false << true;
    QTest::newRow("cmyk") << QStringList{"-colorspace", "CMYK"} << false << false;
    QTest::newRow("damaged scan data") << QStringList{} << true << false;
}

// What libjpeg cannot give in the program's pixel format, or warns about, Qt's reader decides;
// the photo still reads the way it always did.
void TestPhotoReader::quickJpegDecodeLeavesOddFilesToQt()
{
    QFETCH(QStringList, options);
    QFETCH(bool, damage);
    QFETCH(bool, quick);
    TestRoot root;
    // 640x480 makes the 160x120 bound an exact quarter.
    QByteArray bytes = readAll(convert(root, grainy(QSize(640, 480)), options, "photo.jpg"));
    QVERIFY(!bytes.isEmpty());
    if (damage) {
        // Scan bytes changed in the middle, no marker among them: the file is whole but wrong.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(0x5A);
    }
    // The quick decoder is called directly so the test knows which path PhotoReader will take.
    const QImage picture = JpegScaledDecoder::read(bytes, QSize(160, 120));
    QCOMPARE(!picture.isNull(), quick);
    if (quick) {
        QCOMPARE(picture.size(), QSize(160, 120));
        QCOMPARE(picture.format(), QImage::Format_RGB32);
    }
    QVERIFY(write(root.file("photo.jpg"), bytes));
    // A 160x160 box fits 640x480 to 160x120 whether the quick path or Qt's reader made it, so both
    // paths must agree on size.
    const PhotoReader::Result result = PhotoReader::read(root.file("photo.jpg"), QSize(160, 160));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.image.size(), QSize(160, 120));
}

void TestPhotoReader::cutShortFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // The temporary folder lives only while the rows are built; each row carries its bytes, not a
    // path into it.
    TestRoot root;
    const QImage grain = grainy(QSize(400, 300));
    const QByteArray jpeg = encode(grain, "JPEG");
    QTest::newRow("jpeg, first half") << "cut.jpg" << jpeg.left(jpeg.size() / 2);
    // chopped(2) drops the last two bytes, the end-of-image marker, leaving everything else whole.
    QTest::newRow("jpeg, all but its end marker") << "cut.jpg" << jpeg.chopped(2);
    // A comment that holds an end-of-image marker, close to where the file is cut.
    QByteArray comment("\xFF\xFE\x00\x08note\xFF\xD9", 10);
    // Inserted at offset 2, right after the start-of-image marker, so the comment comes first in
    // the stream.
    const QByteArray commented = QByteArray(jpeg).insert(2, comment);
    // Keeps 1510 bytes: the comment plus 1500 of the photo, so a reader that stops at the first FF
    // D9 would wrongly see a complete file.
    QTest::newRow("jpeg cut after a comment holding an end marker")
        << "cut.jpg" << commented.left(comment.size() + 1500);
    const QByteArray progressive =
        readAll(convert(root, grain, {"-interlace", "Plane"}, "progressive.jpg"));
    QVERIFY(!progressive.isEmpty());
    QTest::newRow("progressive jpeg, first half")
        << "cut.jpg" << progressive.left(progressive.size() / 2);
    // Each of these types is made whole by convert, then only its first half is kept.
    const QList<std::pair<QString, QStringList>> others{
        {"png", {}}, {"gif", {}}, {"tif", {}}, {"bmp", {}}, {"tga", {"-compress", "RLE"}}};
    for (const auto &[type, options] : others) {
        const QByteArray whole = readAll(convert(root, grain, options, "whole." + type));
        QVERIFY(!whole.isEmpty());
        QTest::newRow(qPrintable(type + ", first half"))
            << "cut." + type << whole.left(whole.size() / 2);
    }
}

void TestPhotoReader::cutShortFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    TestRoot root;
    QVERIFY(write(root.file(name), bytes));
    for (const QSize bound : {QSize(), QSize(175, 121)}) {
        const PhotoReader::Result result = PhotoReader::read(root.file(name), bound);
        // Both the full-size and the bounded read must refuse, with a reason.
        QVERIFY(result.image.isNull());
        QVERIFY(!result.error.isEmpty());
    }
}

// A small file whose header claims a picture larger than any photo: refused for its size before
// anything is allocated, for the tiles as for the full size.
void TestPhotoReader::tooManyPixelsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // Writes a 16-bit value at the given offset in either byte order; 40000 is 0x9C40, so
    // big-endian stores 9C then 40.
    const auto setWord = [](QByteArray &bytes, qsizetype at, quint16 value, bool bigEndian) {
        bytes[at + (bigEndian ? 0 : 1)] = char(value >> 8);
        bytes[at + (bigEndian ? 1 : 0)] = char(value & 0xFF);
    };
    QByteArray jpeg = encode(grainy(QSize(64, 48)), "JPEG");
    // After FF C0 come a two-byte length and a one-byte precision, so the height word starts at
    // frame + 5 and the width at frame + 7.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0"); // height, then width, after 5 bytes
    QVERIFY(frame > 0);
    setWord(jpeg, frame + 5, 40000, true);
    setWord(jpeg, frame + 7, 65000, true);
    // The message gives width then height: 65000 x 40000 is 2.6 billion pixels.
    QTest::newRow("jpeg") << "bomb.jpg" << jpeg
                          << "it has too many pixels (65000 x 40000, more than 250 million)";
    // One pixel on a canvas the header says is 60000 x 60000 (Qt writes no GIF).
    QByteArray gif =
        QByteArray::fromHex("474946383961010001000000002c000000000100010000020144003b");
    // GIF keeps the canvas width and height as little-endian words at offsets 6 and 8.
    setWord(gif, 6, 60000, false);
    setWord(gif, 8, 60000, false);
    QTest::newRow("gif") << "bomb.gif" << gif
                         << "it has too many pixels (60000 x 60000, more than 250 million)";
    // The TGA header holds width and height as little-endian words at offsets 12 and 14; 65535 x
    // 65535 is about 4.3 billion pixels.
    QByteArray targa = tga(quarters(QSize(8, 8)), TgaOrigin::TopLeft, true);
    setWord(targa, 12, 65535, false);
    setWord(targa, 14, 65535, false);
    QTest::newRow("tga run-length")
        << "bomb.tga" << targa << "it has too many pixels (65535 x 65535, more than 250 million)";
}

void TestPhotoReader::tooManyPixelsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    TestRoot root;
    QVERIFY(write(root.file(name), bytes));
    for (const QSize bound : {QSize(), QSize(175, 121)}) {
        const PhotoReader::Result result = PhotoReader::read(root.file(name), bound);
        QVERIFY(!result.ok());
        QCOMPARE(result.error, error);
    }
}

void TestPhotoReader::notAPhotoSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: the file does not exist
    QTest::addColumn<QString>("error");

    // The missing row's null array means no file is written; the empty row's QByteArray("") is
    // empty but not null, so a zero-byte file is made.
    QTest::newRow("missing") << "gone.jpg" << QByteArray() << "it cannot be opened";
    QTest::newRow("empty") << "empty.jpg" << QByteArray("") << "the file is empty";
    QTest::newRow("text") << "text.jpg" << QByteArray("not a picture")
                          << "it is not a picture of a known kind";
    QTest::newRow("text named tga")
        << "text.tga" << QByteArray("not a picture") << "it is not a picture of a known kind";
    const QByteArray jpeg = encode(grainy(QSize(64, 64)), "JPEG");
    QTest::newRow("cut jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "the file is cut short";
}

void TestPhotoReader::notAPhotoSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    TestRoot root;
    // isNull, not isEmpty, tells the missing case from the empty file.
    if (!bytes.isNull())
        QVERIFY(write(root.file(name), bytes));
    const PhotoReader::Result result = PhotoReader::read(root.file(name));
    QVERIFY(!result.ok());
    // startsWith lets the message go on after the expected reason.
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
}

QTEST_MAIN(TestPhotoReader)
#include "tst_photoreader.moc"
