// SPDX-License-Identifier: GPL-3.0-or-later
// The photo behind the View tab's preview, without a window: decodes that arrive for a photo
// no longer shown are dropped, and writing applies the adjustments to the full-size photo.
#include "PictureFiles.h"
#include "TestRoot.h"
#include "slideshows/PreviewPhoto.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <utility>

using namespace PictureFiles;

// Registering Written lets the test read it back from QSignalSpy arguments with value<>().
Q_DECLARE_METATYPE(PreviewPhoto::Written)

class TestPreviewPhoto : public QObject
{
    Q_OBJECT

private slots:
    // The 64 by 48 PNG comes back at its own size even though the box is 175 by 121, so a picture
    // smaller than the box is not enlarged.
    void onlyTheLatestPhotoArrives()
    {
        TestRoot root;
        QVERIFY(write(root.file("big.jpg"), encode(grainy({2400, 1600}), "JPG")));
        QVERIFY(
            write(root.file("blue.png"), encode(twoHalves({64, 48}, Qt::blue, Qt::blue), "PNG")));
        PreviewPhoto preview;
        QSignalSpy decoded(&preview, &PreviewPhoto::decoded);
        QSignalSpy failed(&preview, &PreviewPhoto::failed);
        // The 2400 by 1600 JPEG is large enough that its decode is still under way when the next
        // open replaces it, so only the PNG's result arrives.
        preview.open(root.file("big.jpg"), {175, 121});
        preview.open(root.file("blue.png"), {175, 121});
        QTRY_COMPARE(decoded.count(), 1);
        const QImage picture = decoded.at(0).at(0).value<QImage>();
        QCOMPARE(picture.size(), QSize(64, 48));
        QCOMPARE(qBlue(picture.pixel(10, 10)), 255);

        // Pictures of the player's photo take over: a decode under way is dropped.
        preview.open(root.file("big.jpg"), {175, 121});
        // Waiting for the global pool lets the dropped decode finish, and processEvents delivers
        // any queued signal. A count still at one therefore shows the result was dropped, not
        // merely late.
        preview.follow(root.file("shown.jpg"));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(decoded.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(preview.path(), root.file("shown.jpg"));
    }

    void writesTheAdjustedPhotoAtFullSize()
    {
        TestRoot root;
        QVERIFY(write(root.file("red.jpg"),
                      withOrientation(encode(twoHalves({800, 400}, Qt::red, Qt::red), "JPG"), 6)));
        PreviewPhoto preview;
        QSignalSpy written(&preview, &PreviewPhoto::written);
        preview.follow(root.file("red.jpg"));
        preview.setPending({"Contrast", "Brightness", 0.5});
        // A pure red photo gaining green above 60 shows that the kept brightness step reached the
        // written file.
        preview.keepPending();
        preview.setPending({"HueAdjust", "Hue", 0.0});
        preview.write(root.file("out.png"), true);
        QTRY_COMPARE(written.count(), 1);
        const auto result = written.at(0).at(0).value<PreviewPhoto::Written>();
        QVERIFY2(result.decodeError.isEmpty() && result.writeError.isEmpty(),
                 qPrintable(result.decodeError + result.writeError));
        // Passing true to write comes back as forPlayer in the result.
        QVERIFY(result.forPlayer);
        const QImage out(root.file("out.png"));
        QCOMPARE(out.size(), QSize(400, 800)); // upright, full size
        const QRgb pixel = out.pixel(200, 400);
        QVERIFY2(qRed(pixel) > 200 && qGreen(pixel) > 60, qPrintable(QColor(pixel).name()));
    }

    void failuresNameTheirCauseAndWriteNothing()
    {
        TestRoot root;
        const QByteArray jpeg = encode(grainy({400, 300}), "JPG");
        QVERIFY(write(root.file("cut.jpg"), jpeg.left(jpeg.size() / 2)));
        QVERIFY(write(root.file("good.jpg"), jpeg));
        PreviewPhoto preview;
        QSignalSpy written(&preview, &PreviewPhoto::written);
        preview.follow(root.file("cut.jpg"));
        // The second follow and write start without waiting for the first, so the two writes
        // overlap.
        preview.write(root.file("a.jpg"), false);
        preview.follow(root.file("good.jpg"));
        preview.write(root.file("no such folder/a.jpg"), false);
        QTRY_COMPARE(written.count(), 2);
        // The two writes run side by side, so either may finish first.
        auto first = written.at(0).at(0).value<PreviewPhoto::Written>();
        auto second = written.at(1).at(0).value<PreviewPhoto::Written>();
        // The results are put in order by source, since their arrival order is not fixed.
        if (first.source != root.file("cut.jpg"))
            std::swap(first, second);
        const auto &cut = first;
        QCOMPARE(cut.source, root.file("cut.jpg"));
        // Half of a valid JPEG gives a decode error only; the write is never attempted, so
        // writeError stays empty.
        QCOMPARE(cut.decodeError, QStringLiteral("the file is cut short"));
        QVERIFY(cut.writeError.isEmpty());
        const auto &unwritable = second;
        QCOMPARE(unwritable.source, root.file("good.jpg"));
        QVERIFY(unwritable.decodeError.isEmpty());
        // A good photo aimed at a folder that does not exist decodes cleanly and fails only at
        // writing.
        QVERIFY(!unwritable.writeError.isEmpty());
        QVERIFY(!QFile::exists(root.file("a.jpg")));
    }
};

QTEST_MAIN(TestPreviewPhoto)
#include "tst_previewphoto.moc"
