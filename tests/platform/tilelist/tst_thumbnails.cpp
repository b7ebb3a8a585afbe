// SPDX-License-Identifier: GPL-3.0-or-later
// Background picture loading of the tile list: decoding at tile size, EXIF orientation,
// files that cannot be decoded, stale results after clear, visible page first.
#include "PictureFiles.h"
#include "TestRoot.h"
#include "platform/tilelist/ThumbnailLoader.h"
#include "platform/tilelist/TileList.h"

#include <QSignalSpy>
#include <QtTest>

using namespace PictureFiles;

class TestThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void badFilesLeaveTileWithoutPicture_data();
    void badFilesLeaveTileWithoutPicture();
    void clearDropsResultsOfEarlierGeneration();
    void newerLoadOfSameTileWins();
    void shownPageLoadsFirst();
};

void TestThumbnails::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("portrait");

    const QImage wide = twoHalves(QSize(1200, 600), Qt::red, Qt::blue);
    QTest::newRow("jpeg") << encode(wide, "JPEG") << false;
    QTest::newRow("png") << encode(wide, "PNG") << false;
    QTest::newRow("small jpeg kept small")
        << encode(twoHalves(QSize(40, 20), Qt::red, Qt::blue), "JPEG") << false;
    // Orientation 6: the stored picture is shown turned 90 degrees clockwise.
    QTest::newRow("exif rotated jpeg") << withOrientation(encode(wide, "JPEG"), 6) << true;
}

// The thumbnail fits the tile box whichever way the file is stored, and it is the file's
// picture the right way up: left half red, right half blue; clockwise turned, red on top.
void TestThumbnails::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, portrait);
    TestRoot root;
    QVERIFY(write(root.file("photo"), bytes));

    TileList list;
    list.resize(800, 600);
    list.addTile();
    QSignalSpy ready(&list, &TileList::pictureReady);
    QSignalSpy all(&list, &TileList::allPicturesReady);
    list.loadPicture(0, root.file("photo"));
    QVERIFY(list.picturePending(0));
    QTRY_COMPARE(all.count(), 1);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toInt(), 0);
    QVERIFY(!list.pictureFailed(0));
    QVERIFY(!list.picturePending(0));

    const QImage picture = list.picture(0);
    QVERIFY(!picture.isNull());
    const QSize box = list.pictureSize();
    QVERIFY2(picture.width() <= box.width() && picture.height() <= box.height(),
             qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));
    QCOMPARE(picture.height() > picture.width(), portrait);
    const int w = picture.width(), h = picture.height();
    if (portrait) {
        QVERIFY(isRed(picture.pixel(w / 2, h / 4)));
        QVERIFY(isBlue(picture.pixel(w / 2, h * 3 / 4)));
    } else {
        QVERIFY(isRed(picture.pixel(w / 4, h / 2)));
        QVERIFY(isBlue(picture.pixel(w * 3 / 4, h / 2)));
    }
}

void TestThumbnails::badFilesLeaveTileWithoutPicture_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist

    const QByteArray jpeg = encode(grainy(QSize(400, 300)), "JPEG");
    QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("jpeg header only") << jpeg.left(300);
    // An end marker inside a comment, close to where the file is cut, is no end of the file.
    const QByteArray commented =
        QByteArray(jpeg).insert(2, QByteArray("\xFF\xFE\x00\x08note\xFF\xD9", 10));
    QTest::newRow("cut jpeg with an end marker in a comment") << commented.left(1500);
    QTest::newRow("text named jpg") << QByteArray("these are not the pixels you are looking for\n");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("missing file") << QByteArray();
}

void TestThumbnails::badFilesLeaveTileWithoutPicture()
{
    QFETCH(QByteArray, bytes);
    TestRoot root;
    const QString bad = root.file("bad.jpg");
    if (!bytes.isNull())
        QVERIFY(write(bad, bytes));
    QVERIFY(
        write(root.file("good.png"), encode(twoHalves(QSize(64, 48), Qt::red, Qt::blue), "PNG")));

    TileList list;
    list.resize(800, 600);
    list.addTile();
    list.addTile();
    QSignalSpy ready(&list, &TileList::pictureReady);
    QSignalSpy all(&list, &TileList::allPicturesReady);
    list.loadPicture(0, bad);
    list.loadPicture(1, root.file("good.png"));
    QTRY_COMPARE(all.count(), 1);

    QVERIFY(list.picture(0).isNull());
    QVERIFY(list.pictureFailed(0));
    QVERIFY(!list.picturePending(0));
    // The list goes on with the other tiles.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toInt(), 1);
    QVERIFY(!list.picture(1).isNull());
    QVERIFY(!list.pictureFailed(1));
    list.grab(); // painting a tile without picture is fine
}

// Results of decodes started before clear() never reach the loader's listeners, even for the
// same tile index; the new generation still reports when it is done.
void TestThumbnails::clearDropsResultsOfEarlierGeneration()
{
    TestRoot root;
    QVERIFY(write(root.file("red.jpg"), encode(grainy(QSize(1600, 1200)), "JPEG")));
    QVERIFY(
        write(root.file("blue.png"), encode(twoHalves(QSize(64, 48), Qt::blue, Qt::blue), "PNG")));

    ThumbnailLoader loader;
    QSignalSpy results(&loader, &ThumbnailLoader::thumbnailReady);
    QSignalSpy idle(&loader, &ThumbnailLoader::idle);
    for (int i = 0; i < 12; ++i)
        loader.request(i % 3, root.file("red.jpg"), QSize(100, 100));
    const quint64 old = loader.generation();
    loader.clear();
    QVERIFY(loader.generation() != old);
    QCOMPARE(loader.pendingCount(), 0);
    const quint64 fresh = loader.request(0, root.file("blue.png"), QSize(100, 100));
    QTRY_VERIFY(!loader.isBusy());

    QCOMPARE(idle.count(), 1);
    QCOMPARE(results.count(), 1);
    const auto thumbnail = results.at(0).at(0).value<Thumbnail>();
    QCOMPARE(thumbnail.generation, loader.generation());
    QCOMPARE(thumbnail.request, fresh);
    QCOMPARE(thumbnail.index, 0);
    QVERIFY(isBlue(thumbnail.image.pixel(10, 10)));
}

void TestThumbnails::newerLoadOfSameTileWins()
{
    TestRoot root;
    QVERIFY(write(root.file("big-red.jpg"),
                  encode(twoHalves(QSize(3000, 2000), Qt::red, Qt::red), "JPEG")));
    QVERIFY(
        write(root.file("blue.png"), encode(twoHalves(QSize(64, 48), Qt::blue, Qt::blue), "PNG")));

    TileList list;
    list.addTile();
    QSignalSpy all(&list, &TileList::allPicturesReady);
    list.loadPicture(0, root.file("big-red.jpg"));
    list.loadPicture(0, root.file("blue.png"));
    QTRY_COMPARE(all.count(), 1);
    QVERIFY(isBlue(list.picture(0).pixel(10, 10)));

    // A picture set directly is not replaced by a load still under way.
    list.loadPicture(0, root.file("big-red.jpg"));
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    list.setPicture(0, green);
    QTRY_COMPARE(all.count(), 2);
    QCOMPARE(list.picture(0), green);
}

// With the third page shown, its tiles are decoded before the tiles of the pages between.
void TestThumbnails::shownPageLoadsFirst()
{
    TestRoot root;
    QVERIFY(write(root.file("photo.jpg"), encode(grainy(QSize(800, 600)), "JPEG")));

    TileList list;
    list.resize(800, 600);
    list.beginUpdate();
    for (int i = 0; i < 40; ++i)
        list.addTile();
    list.endUpdate();
    list.setPageIndex(2);
    QCOMPARE(list.pageIndex(), 2);

    QList<int> order;
    connect(&list, &TileList::pictureReady, this, [&order](int index) { order.append(index); });
    QSignalSpy all(&list, &TileList::allPicturesReady);
    for (int i = 0; i < 40; ++i)
        list.loadPicture(i, root.file("photo.jpg"));
    QTRY_COMPARE(all.count(), 1);
    QCOMPARE(order.size(), 40);

    int lastShown = 0;
    for (int i = 32; i < 40; ++i)
        lastShown = qMax(lastShown, int(order.indexOf(i)));
    for (int i = 16; i < 32; ++i)
        QVERIFY2(order.indexOf(i) > lastShown, qPrintable(QString::number(i)));
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
