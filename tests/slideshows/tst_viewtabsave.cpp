// SPDX-License-Identifier: GPL-3.0-or-later
// What the View tab's Save keeps of opened files, how the new show then stands on the Slide Shows
// tab, the type a file is stored with, and the adjustment bars from one photo to the next.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "platform/tilelist/TileList.h"

#include <QDir>
#include <QImage>

namespace {

QString writePicture(const QString &path, QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The stored photo entries as "show|path|type", in file order.
QStringList storedPhotos(const QString &file)
{
    Table t(slideShowFields());
    t.setFileName(file);
    if (QFile::exists(file))
        t.Open();
    QStringList rows;
    if (t.Active())
        for (t.First(); !t.Eof(); t.Next())
            rows << t.field("SLSName").toString() + "|" + t.field("FilePath").toString() + "|" +
                        t.field("Type").toString();
    return rows;
}

void clickTile(TileList *list, int index)
{
    const QRect rect = list->tileRect(index);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, rect.center());
}

void typeName(QLineEdit *edit, const QString &name)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
}

} // namespace

class TestViewTabSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One photo opened alone is shown at once without joining the playlist; Save keeps it, and
    // the Slide Shows tab then shows the new show by name with its stored tile.
    void singleOpenedPhotoIsSaved()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QString photo = writePicture(root.file("in/solo.png"), Qt::red);
        dialogs.openAnswers.enqueue(QStringList{photo});
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        QCOMPARE(main->session().PICTURE_CTN(), 0);
        typeName(main->Edit22, "Solo");
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);

        QCOMPARE(storedPhotos(root.file("SlideShow.cds")), QStringList{"Solo|" + photo + "|png"});
        QCOMPARE(main->Label7->text(), QStringLiteral("Solo Saved. Use Slide Shows Tab to Run"));
        QCOMPARE(main->CMBSLDSHW->currentText(), QStringLiteral("Solo"));
        QCOMPARE(main->TileList1->count(), 1);
        QVERIFY(main->TileList1->tag(0) >= 0); // the tile is the stored entry's
        QVERIFY(dialogs.notices.isEmpty());

        // Its tile opens it for editing: the entry is found.
        main->TabControl1->setCurrentWidget(main->TabItem2);
        clickTile(main->TileList1, 0);
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
        QVERIFY(main->FRMEDIT_FLG);
    }

    void nothingOpenedIsNotReportedSaved()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        typeName(main->Edit22, "Empty");
        main->Label7->setText(">");
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);
        QCOMPARE(dialogs.notices,
                 QStringList{"There is nothing to save yet: open photos or music first."});
        QCOMPARE(main->Label7->text(), QStringLiteral(">"));
        QVERIFY(storedPhotos(root.file("SlideShow.cds")).isEmpty());
        QCOMPARE(main->CMBSLDSHW->findText("Empty"), -1);
    }

    // The stored type is the file name's extension; a file without one, or with a dot only in
    // a folder's name, has none.
    void typeIsTheExtension()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QString plain = writePicture(root.file("newus"), Qt::green);
        const QString dotted = writePicture(root.file("trip.2024/beach"), Qt::blue);
        const QString upper = writePicture(root.file("in/Sky.PNG"), Qt::cyan);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Types");
        dialogs.openAnswers.enqueue(QStringList{plain, dotted, upper});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QCOMPARE(storedPhotos(root.file("SlideShow.cds")),
                 (QStringList{"Types|" + plain + "|", "Types|" + dotted + "|",
                              "Types|" + upper + "|png"}));
        QCOMPARE(main->TileList1->count(), 3);
    }

    // The brightness bar acts on the photo in the preview; the next photo comes without it, and
    // the bar says so.
    void nextPhotoStartsWithoutAdjustments()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QString grey = writePicture(root.file("in/grey.png"), QColor(100, 100, 100));
        const QString dark = writePicture(root.file("in/dark.png"), QColor(60, 60, 60));
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Bright");
        dialogs.openAnswers.enqueue(QStringList{grey, dark});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QTRY_VERIFY(!main->TileList1->picture(1).isNull());

        clickTile(main->TileList1, 0);
        QTRY_COMPARE(QColor(main->Image2Picture.pixel(5, 5)), QColor(100, 100, 100));
        main->TrackBar4->setFocus();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(main->TrackBar4, Qt::Key_PageUp);
        QVERIFY(main->TrackBar4->value() > 0);
        QVERIFY(qRed(main->Image1Picture.pixel(5, 5)) > 100); // brightened

        main->TabControl1->setCurrentWidget(main->TabItem2);
        clickTile(main->TileList1, 1);
        QTRY_COMPARE(QColor(main->Image1Picture.pixel(5, 5)), QColor(60, 60, 60));
        QCOMPARE(main->TrackBar4->value(), 0);
        QCOMPARE(main->TrackBar5->value(), 0);
        QCOMPARE(main->TrackBar6->value(), 0);
    }
};

CORVANO_TEST_MAIN(TestViewTabSave)
#include "tst_viewtabsave.moc"
