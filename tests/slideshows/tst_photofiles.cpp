// SPDX-License-Identifier: GPL-3.0-or-later
// Photo files as users have them, through the running program: TGA files of either row order
// and phone photos (HEIC, AVIF) show upright in the tile, the preview, the saved picture and the
// player; a photo of 100 megapixels is adjusted and saved at full size; a small file claiming
// more pixels than any photo is refused for that reason, never called damaged.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/scene3d/Scene3DWindow.h"
#include "player/CorvanoM.h"
#include "slideshows/SlideShowSession.h"

#include <QApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

using namespace PictureFiles;

Q_DECLARE_METATYPE(PictureFiles::TgaOrigin)

namespace {

constexpr int Generous = 120000;

// Red above blue: a turn or a flip puts the colours elsewhere.
QImage redOverBlue(QSize size)
{
    return twoHalves(size.transposed(), Qt::red, Qt::blue).transformed(QTransform().rotate(90));
}

// What the picture shows: red in its upper quarter, blue in its lower quarter.
bool upright(const QImage &picture)
{
    const int w = picture.width(), h = picture.height();
    return !picture.isNull() && isRed(picture.pixel(w / 2, h / 8)) &&
           isRed(picture.pixel(w / 4, h / 4)) && isBlue(picture.pixel(w / 2, h * 7 / 8)) &&
           isBlue(picture.pixel(w * 3 / 4, h * 3 / 4));
}

// The mean colour of a band of the player's view, across the middle of the stage.
QColor band(const QImage &frame, double from, double to)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = int(frame.height() * from); y < int(frame.height() * to); y += 2)
        for (int x = frame.width() / 2 - 40; x < frame.width() / 2 + 40; x += 4) {
            const QRgb p = frame.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

void clickTile(TileList *list, int index)
{
    const QRect rect = list->tileRect(index);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, rect.center());
}

// Encodes a JPEG (its EXIF block kept) with heif-enc, as a phone user's file would come.
QString heifEnc(const QString &source, const QStringList &options, const QString &out)
{
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), options + QStringList{source, "-o", out});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0)
        return {};
    return out;
}

} // namespace

class TestPhotoFiles : public QObject
{
    Q_OBJECT

    TCorvanoPro1 *main = nullptr;

    // Opens the files as a new slide show of the Slide Shows tab.
    void openShow(ScriptedDialogs &dialogs, const QString &name, const QStringList &files)
    {
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText(name);
        dialogs.openAnswers.enqueue(files);
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QTRY_COMPARE(main->TileList1->count(), files.size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("heif-enc").isEmpty(),
                 "heif-enc (libheif-examples) makes the phone photos; scripts/install-deps "
                 "installs it");
    }

    void showsUpright_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("tga"); // empty: a phone photo made by heif-enc
        QTest::addColumn<QStringList>("heifOptions");
        QTest::addColumn<bool>("turned"); // stored sideways with EXIF orientation 6

        const QImage picture = redOverBlue({240, 320});
        QTest::newRow("tga bottom-up")
            << "photo.tga" << tga(picture, TgaOrigin::BottomLeft) << QStringList() << false;
        QTest::newRow("tga top-down run-length")
            << "photo.tga" << tga(picture, TgaOrigin::TopLeft, true) << QStringList() << false;
        QTest::newRow("heic with a thumbnail")
            << "photo.heic" << QByteArray() << QStringList{"-q", "90", "-t", "240"} << false;
        QTest::newRow("heic turned by exif")
            << "photo.heic" << QByteArray() << QStringList{"-q", "90", "-t", "240"} << true;
        QTest::newRow("avif") << "photo.avif" << QByteArray() << QStringList{"-A", "-q", "90"}
                              << false;
    }

    // Red above blue in the tile, the preview, the picture View writes for the player, the
    // saved picture, and on the player's stage when the show runs.
    void showsUpright()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, tga);
        QFETCH(QStringList, heifOptions);
        QFETCH(bool, turned);
        TestRoot root;
        const QSize shown(240, 320);
        QString photo = root.file(name);
        if (!tga.isEmpty()) {
            QVERIFY(write(photo, tga));
        } else {
            const QImage stored =
                turned ? twoHalves(shown.transposed(), Qt::red, Qt::blue) : redOverBlue(shown);
            const QByteArray jpeg = encode(stored, "JPEG");
            QVERIFY(write(root.file("source.jpg"), turned ? withOrientation(jpeg, 6) : jpeg));
            photo = heifEnc(root.file("source.jpg"), heifOptions, photo);
            QVERIFY(!photo.isEmpty());
        }

        ScriptedDialogs dialogs;
        RunningApp app;
        main = app.start();
        main->session().setTransitionSeconds(1);
        openShow(dialogs, "Odd", {photo});
        QTRY_VERIFY(!main->TileList1->picture(0).isNull());
        QVERIFY(!main->TileList1->pictureFailed(0));
        QVERIFY(upright(main->TileList1->picture(0)));

        clickTile(main->TileList1, 0);
        QTRY_VERIFY(!main->Image2Picture.isNull());
        const QSize previewed = main->Image2Picture.size(); // fitted into the preview
        QVERIFY2(
            qAbs(previewed.width() * shown.height() - previewed.height() * shown.width()) <=
                shown.height(),
            qPrintable(QStringLiteral("%1x%2").arg(previewed.width()).arg(previewed.height())));
        QVERIFY(upright(main->Image2Picture));

        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE(AppWindows::player()->HLDPATH, root.file("a.jpg"));
        const QImage viewed(root.file("a.jpg"));
        QCOMPARE(viewed.size(), shown);
        QVERIFY(upright(viewed));
        dialogs.saveAnswers.enqueue(root.file("kept.png"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(root.file("kept.png")));
        QVERIFY(upright(QImage(root.file("kept.png"))));

        // The player decodes the photo itself when the show runs.
        TCorvano1 *player = AppWindows::player();
        main->TabControl1->setCurrentWidget(main->TabItem2);
        QTest::mouseClick(main->SLSRunBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(player->HLDPATH, photo, Generous);
        QTRY_COMPARE_WITH_TIMEOUT(player->TrackBar1->value(), 100, Generous);
        QVERIFY(upright(main->Image1Picture));
        const QImage frame = player->Viewport3D1->grabFramebuffer();
        // Above the stage's middle the photo's red; below it far more blue (the light and the
        // camera's height mix the colours near the middle).
        const QColor top = band(frame, 0.38, 0.46), bottom = band(frame, 0.54, 0.64);
        QVERIFY2(top.red() > 2 * top.blue() &&
                     bottom.blue() - bottom.red() > top.blue() - top.red() + 100,
                 qPrintable(top.name() + " over " + bottom.name()));
        QVERIFY(dialogs.notices.isEmpty());
    }

    // A camera's 100-megapixel photo: its tile and preview show, and it is adjusted and saved
    // at its full size.
    void hundredMegapixelPhotoIsAdjustedAndSaved()
    {
        TestRoot root;
        const QSize size(12000, 8400);
        const QString photo = root.file("camera.jpg");
        {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::red);
            for (int y = size.height() / 2; y < size.height(); ++y)
                std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(y)), size.width(),
                            qRgb(0, 0, 255));
            QImageWriter writer(photo, "jpeg");
            writer.setQuality(80);
            QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
        }
        ScriptedDialogs dialogs;
        RunningApp app;
        main = app.start();
        openShow(dialogs, "Camera", {photo});
        QTRY_VERIFY_WITH_TIMEOUT(!main->TileList1->picture(0).isNull(), Generous);
        QVERIFY(upright(main->TileList1->picture(0)));
        clickTile(main->TileList1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!main->Image2Picture.isNull(), Generous);
        QVERIFY(upright(main->Image2Picture));

        main->setTrackValue(main->TrackBar4, 0.5);
        QFocusEvent leave(QEvent::FocusOut); // leaving the brightness bar keeps its result
        QApplication::sendEvent(main->TrackBar4, &leave);
        dialogs.saveAnswers.enqueue(root.file("kept.jpg"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root.file("kept.jpg")) || !dialogs.notices.isEmpty(),
                                 Generous);
        QVERIFY2(dialogs.notices.isEmpty(), qPrintable(dialogs.notices.join('\n')));
        QImageReader saved(root.file("kept.jpg"));
        QCOMPARE(saved.size(), size);
        saved.setScaledSize(size / 100);
        const QImage small = saved.read();
        // Brighter: the red half gains green, the blue half red.
        const QRgb top = small.pixel(60, 20), bottom = small.pixel(60, 64);
        QVERIFY2(qRed(top) > 200 && qGreen(top) > 60, qPrintable(QColor(top).name()));
        QVERIFY2(qBlue(bottom) > 200 && qRed(bottom) > 60, qPrintable(QColor(bottom).name()));
    }

    // A few hundred bytes whose header claims 65000 x 40000 pixels: its tile fails, and the
    // preview, View and Save name the number of pixels as the reason; nothing is written.
    void decompressionBombIsRefusedForItsSize()
    {
        TestRoot root;
        QByteArray jpeg = encode(grainy({64, 48}), "JPEG");
        const qsizetype frame = jpeg.indexOf("\xFF\xC0"); // height, then width, after 5 bytes
        QVERIFY(frame > 0);
        jpeg[frame + 5] = char(40000 >> 8), jpeg[frame + 6] = char(40000 & 0xFF);
        jpeg[frame + 7] = char(65000 >> 8), jpeg[frame + 8] = char(65000 & 0xFF);
        const QString bomb = root.file("bomb.jpg");
        QVERIFY(write(bomb, jpeg));

        ScriptedDialogs dialogs;
        RunningApp app;
        main = app.start();
        openShow(dialogs, "Bomb", {bomb});
        QTRY_VERIFY(main->TileList1->pictureFailed(0));
        clickTile(main->TileList1, 0);
        const QString reason = "it has too many pixels (65000 x 40000, more than 250 million)";
        QTRY_COMPARE(main->Label7->text(),
                     "The photo " + bomb + " cannot be shown: " + reason + ".");
        const QString message = "The photo " + bomb + " cannot be decoded: " + reason + ".";
        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE(dialogs.notices, QStringList{message});
        dialogs.saveAnswers.enqueue(root.file("kept.jpg"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTRY_COMPARE(dialogs.notices, (QStringList{message, message}));
        QVERIFY(!QFile::exists(root.file("a.jpg")));
        QVERIFY(!QFile::exists(root.file("kept.jpg")));
    }
};

CORVANO_TEST_MAIN(TestPhotoFiles)
#include "tst_photofiles.moc"
