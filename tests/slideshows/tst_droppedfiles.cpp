// SPDX-License-Identifier: GPL-3.0-or-later
// Photos and music dragged from a file manager onto the main window. The drag travels as Qt
// routes one: to the widget under the pointer, or the nearest one above it that takes drops.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "platform/tilelist/TileList.h"
#include "player/CorvanoM.h"

#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString writePicture(const QString &path)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Drags files over widget's centre and drops them there; whether the drop was taken.
bool drop(QWidget *widget, const QStringList &files)
{
    QWidget *target = widget;
    while (target && !target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    if (!target || !target->acceptDrops())
        return false;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    data.setText(files.join(QLatin1Char('\n'))); // as file managers offer them, plain too
    const QPointF at = widget->mapTo(target, widget->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

int stored(const QString &file, const QString &show, bool music = false)
{
    Table t(music ? slideShowMusicFields() : slideShowFields());
    t.setFileName(file);
    if (!QFile::exists(file))
        return 0;
    t.Open();
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        n += t.field("SLSName").toString() == show ? 1 : 0;
    return n;
}

} // namespace

class TestDroppedFiles : public QObject
{
    Q_OBJECT

    QString photoA, photoB, song, notes;

    void makeFiles(const TestRoot &root)
    {
        photoA = writePicture(root.file("drag/a.png"));
        photoB = writePicture(root.file("drag/b.png"));
        song = writeFile(root.file("drag/song.mp3"), "ID3");
        notes = writeFile(root.file("drag/notes.txt"), "not a photo");
    }

private Q_SLOTS:
    // Onto either tile list: the show in the box gets them as Add would add them; what is no
    // photo or music stays out.
    void ontoTheTilesJoinTheShow_data()
    {
        QTest::addColumn<bool>("musicList");
        QTest::newRow("photo tiles") << false;
        QTest::newRow("music tiles") << true;
    }
    void ontoTheTilesJoinTheShow()
    {
        QFETCH(bool, musicList);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        makeFiles(root);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Dropped");
        QVERIFY(drop(musicList ? static_cast<QWidget *>(main->TileList2) : main->TileList1,
                     {photoA, notes, song, photoB}));
        QTRY_COMPARE(main->TileList1->count(), 2);
        QCOMPARE(main->TileList2->count(), 1);
        QCOMPARE(stored(root.file("SlideShow.cds"), "Dropped"), 2);
        QCOMPARE(stored(root.file("SlideShowAud.cds"), "Dropped", true), 1);
        QCOMPARE(main->TileList1->dataString(0), photoA);
        QVERIFY(main->CMBSLDSHW->findText("Dropped") >= 0);
        QVERIFY(dialogs.fileRequests.isEmpty()); // no dialog in between
    }

    // Onto the preview: they open as Open opens them, in the player.
    void ontoThePreviewOpen()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        makeFiles(root);
        QVERIFY(drop(main->Image1, {photoA, photoB, song}));
        QTRY_COMPARE(main->session().PICTURE_CTN(), 2);
        QCOMPARE(main->session().MUSIC_CTN(), 1);
        QVERIFY(AppWindows::player()->isVisible());
        QCOMPARE(AppWindows::player()->windowTitle(), "Corvano Pro - " + photoA);
        QCOMPARE(main->Label8->text(), QStringLiteral("Click Save to Keep."));
        QCOMPARE(stored(root.file("SlideShow.cds"), "New Slide Show 1"), 0);
    }

    // Nothing to take is refused at the border; a path is no show name.
    void refusedWhereNothingFits()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        makeFiles(root);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Kept");
        QVERIFY(!drop(main->TileList1, {notes}));
        QVERIFY(!drop(main->CMBSLDSHW->lineEdit(), {photoA}));
        QCOMPARE(main->CMBSLDSHW->currentText(), QStringLiteral("Kept"));
        QTest::qWait(50);
        QCOMPARE(main->TileList1->count(), 0);
        QVERIFY(!QFile::exists(root.file("SlideShow.cds")) ||
                stored(root.file("SlideShow.cds"), "Kept") == 0);
    }
};

CORVANO_TEST_MAIN(TestDroppedFiles)
#include "tst_droppedfiles.moc"
