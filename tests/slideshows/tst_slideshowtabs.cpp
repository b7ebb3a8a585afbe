// SPDX-License-Identifier: GPL-3.0-or-later
// The Slide Shows and View tabs of the running program, with scripted dialogs and the tables
// on disk checked after each action.
#include "AppFixture.h"
#include "PageTour.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "player/CorvanoM.h"
#include "slideshows/EventHook.h"
#include "slideshows/SlideShowSession.h"
#include "slideshows/SlideShowStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Writes a plain 64x48 picture in one colour; QImage::save picks the format from the extension. If
// the file cannot be written, qFatal ends the whole run, so later steps never work on a missing
// file.
QString writePicture(const QString &dir, const QString &name, QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Writes raw bytes, to make files that are broken or not pictures at all. The run is ended if the
// file cannot be opened or fewer bytes are written than asked.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Rows of a table file on disk as (SLSName, FilePath) plus the whole record of each.
struct Stored
{
    // The table is opened only when its file exists. A table that was never saved stays inactive,
    // so count gives 0 and at gives false.
    explicit Stored(const QString &file, bool music = false)
        : table(music ? slideShowMusicFields() : slideShowFields())
    {
        table.setFileName(file);
        if (QFile::exists(file))
            table.Open();
    }
    // Walks every row from the first and counts exact, case-sensitive SLSName matches. This moves
    // the cursor, so field reads after it are not tied to any one row.
    int count(const QString &show)
    {
        if (!table.Active())
            return 0;
        int n = 0;
        for (table.First(); !table.Eof(); table.Next())
            n += table.field("SLSName").toString() == show ? 1 : 0;
        return n;
    }
    // Locate leaves the cursor on the matching row, which is why tests read table.field right
    // after a successful at.
    bool at(const QString &path) { return table.Active() && table.Locate({"FilePath"}, {path}); }
    Table table;
};

// A slide show table file, written before the program starts.
void writeShows(const QString &file, const QList<std::pair<QString, QString>> &entries)
{
    // The entries are built in memory with default settings and saved, so the program finds them
    // when it starts.
    Table t(slideShowFields());
    t.CreateDataSet();
    for (const auto &[show, path] : entries)
        SlideShowStore::writePhoto(t, show, path, PhotoSettings(), true,
                                   QDateTime::currentDateTime());
    t.SaveToFile(file);
}

// Clicks into a slide show box of the active window and types over its text.
void typeInto(QComboBox *box, const QString &text)
{
    // Keys go to the focused widget of the active window, so the window is activated and the line
    // edit clicked and waited on first. Ctrl+A then selects the old text, so the typed text
    // replaces it.
    box->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box->window()));
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

void pressEnter(QWidget *widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

void clickTile(TileList *list, int index)
{
    // An empty rectangle means the tile is not on the shown page, and clicking it would hit
    // nothing.
    const QRect rect = list->tileRect(index);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, rect.center());
}

QToolButton *pageArrow(TileList *list, Qt::ArrowType arrow)
{
    // Returns the first child button with that arrow, or nullptr; callers check for nullptr before
    // use.
    const auto buttons = list->findChildren<QToolButton *>();
    for (QToolButton *button : buttons)
        if (button->arrowType() == arrow)
            return button;
    return nullptr;
}

} // namespace

class TestSlideShowTabs : public QObject
{
    Q_OBJECT

    TCorvanoPro1 *main = nullptr;
    // The folder that start fills with pictures; the in helper builds paths inside it.
    QString photos;

    // Starts the program and makes pictures of every kind in a folder of the root.
    TCorvanoPro1 *start(RunningApp &app, const TestRoot &root)
    {
        // All files are written before the program starts. There are two good pictures, one JPEG
        // cut short, one file with a .jpg name that holds text, and a three-byte "music" file with
        // an upper-case extension.
        photos = root.file("in");
        QDir().mkpath(photos);
        writePicture(photos, "b.jpg", Qt::red);
        writePicture(photos, "a.png", Qt::blue);
        const QString whole = writePicture(photos, "whole.jpg", Qt::green);
        QFile source(whole);
        source.open(QIODevice::ReadOnly);
        // Only the first 200 bytes of the good JPEG are kept, which gives a file that starts like
        // a JPEG but is cut short.
        writeBytes(in("cut.jpg"), source.readAll().left(200));
        writeBytes(in("text.jpg"), "this is not a picture");
        writeBytes(in("song.MP3"), "ID3");
        main = app.start();
        // Most tests begin on the page that holds the slide show box, its Add button and the
        // tiles.
        main->TabControl1->setCurrentWidget(main->TabItem2);
        return main;
    }
    QString in(const QString &name) const { return QDir(photos).filePath(name); }

private Q_SLOTS:
    void typingANameAndEnterAddsFiles()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // Setting the box text alone updates the label, before any file is added.
        main->CMBSLDSHW->setEditText("Ann's Garden");
        QCOMPARE(main->Label7->text(),
                 QStringLiteral("Edit Ann's Garden Select Features per Photo using View Tab."));
        QCOMPARE(main->TileList1->count(), 0);
        // The scripted dialog answers in the order questions are asked, so the answer is queued
        // before Enter triggers the file dialog.
        dialogs.openAnswers.enqueue(
            QStringList{in("b.jpg"), in("a.png"), in("cut.jpg"), in("text.jpg"), in("song.MP3")});
        pressEnter(main->CMBSLDSHW->lineEdit());

        // Enter must open the file dialog once, with multiple selection and a filter list that
        // offers both picture and music types.
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QCOMPARE(dialogs.fileRequests[0].title,
                 QStringLiteral("Use Shift and Control Keys for Multiple Selections"));
        QCOMPARE(dialogs.fileRequests[0].filterIndex, 9);
        QVERIFY(dialogs.fileRequests[0].multiSelect);
        QVERIFY(dialogs.fileRequests[0].filter.contains("|Jpg | *.jpg;|"));
        QVERIFY(dialogs.fileRequests[0].filter.contains(";|MP3 | *.mp3;|"));

        // The tables are read back from disk, so the checks see what the program saved and not its
        // in-memory state.
        Stored photos(root.file("SlideShow.cds")), music(root.file("SlideShowAud.cds"), true);
        // All four photo files get entries, including the cut and text files; only the song goes
        // to the music table.
        QCOMPARE(photos.count("Ann's Garden"), 4);
        QCOMPARE(music.count("Ann's Garden"), 1);
        // The cursor now rests on the row of b.jpg, so the next reads are its default settings.
        QVERIFY(photos.at(in("b.jpg")));
        QCOMPARE(photos.table.field("Type").toString(), QStringLiteral("jpg"));
        QCOMPARE(photos.table.field("BackLightClr").toString(), QStringLiteral("B"));
        QCOMPARE(photos.table.field("BackColor").toLongLong(), 4294967295LL);
        QCOMPARE(photos.table.field("ObjMovemnt").toString(), QStringLiteral("RotationAngle.Y"));
        QVERIFY(music.at(in("song.MP3")));
        QCOMPARE(music.table.field("Type").toString(), QStringLiteral("mp3"));

        QCOMPARE(main->TileList1->count(), 4);
        QCOMPARE(main->TileList2->count(), 1);
        QVERIFY(main->SlideShowExists("Ann's Garden"));
        QVERIFY(main->CMBSHRSLS->findText("Ann's Garden") >= 0);
        // Good pictures arrive; broken ones leave their tile empty.
        for (int i = 0; i < main->TileList1->count(); ++i) {
            const QString path = main->TileList1->dataString(i);
            const bool good = path.endsWith("b.jpg") || path.endsWith("a.png");
            if (good)
                QTRY_VERIFY(!main->TileList1->picture(i).isNull());
            else
                QTRY_VERIFY(main->TileList1->pictureFailed(i));
        }
    }

    // A typed name is the name: Return, keypad Enter and Add store the files under exactly it,
    // even where it begins an existing name or differs from one only in letter case.
    void typedNameIsTakenExactly_data()
    {
        // A key of 0 means the Add button is clicked instead of a key being pressed. Keypad Enter
        // carries the keypad modifier, as a real keypad key would.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key"); // 0: the Add button
        QTest::addColumn<int>("modifiers");
        QTest::newRow("new name, Return") << "Trip" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("new name, keypad Enter")
            << "Trip" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        // "Gar" begins the listed name "Garden", so a box that completed or matched the typed text
        // would store the files under "Garden".
        QTest::newRow("beginning of a name, Add") << "Gar" << 0 << int(Qt::NoModifier);
        QTest::newRow("beginning of a name, Return")
            << "Gar" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("other letter case, keypad Enter")
            << "garden" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void typedNameIsTakenExactly()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        // The stored show is listed before start, so "Garden" is at index 0 of the box.
        writeShows(root.file("SlideShow.cds"), {{"Garden", "/p/rose.jpg"}});
        start(app, root);
        QCOMPARE(main->CMBSLDSHW->findText("Garden"), 0);
        // The text is typed key by key so that the box's own completion gets a chance to act,
        // which setEditText would bypass.
        typeInto(main->CMBSLDSHW, name);
        QCOMPARE(main->CMBSLDSHW->currentText(), name);
        QCOMPARE(main->Label7->text(),
                 "Edit " + name + " Select Features per Photo using View Tab.");
        QCOMPARE(main->TileList1->count(), 0);

        dialogs.openAnswers.enqueue(QStringList{in("b.jpg"), in("song.MP3")});
        if (key)
            QTest::keyClick(main->CMBSLDSHW, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QCOMPARE(dialogs.fileRequests[0].title,
                 QStringLiteral("Use Shift and Control Keys for Multiple Selections"));
        // The new show holds b.jpg, "Garden" still holds only its one entry, and the song went
        // under the typed name.
        Stored stored(root.file("SlideShow.cds"));
        QCOMPARE(stored.count(name), 1);
        QCOMPARE(stored.count("Garden"), 1);
        QCOMPARE(Stored(root.file("SlideShowAud.cds"), true).count(name), 1);
        QCOMPARE(main->CMBSLDSHW->currentText(), name);
        // The tiles show only the new show's single photo, not Garden's rose.
        QCOMPARE(main->TileList1->count(), 1);
        QCOMPARE(main->TileList1->dataString(0), in("b.jpg"));
        QVERIFY(main->SlideShowExists(name));
    }

    // The start-up box accepts a listed name on Enter and nothing else.
    void startupBoxTakesOnlyListedNames_data()
    {
        // Only an exact, listed name changes the start-up show; otherwise it stays "Slide Show 1".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("startup");
        QTest::newRow("listed") << "Garden"
                                << "Garden";
        QTest::newRow("beginning of a listed name") << "Gar"
                                                    << "Slide Show 1";
        QTest::newRow("other letter case") << "garden"
                                           << "Slide Show 1";
        QTest::newRow("not listed") << "Elsewhere"
                                    << "Slide Show 1";
    }
    void startupBoxTakesOnlyListedNames()
    {
        QFETCH(QString, typed);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        writeShows(root.file("SlideShow.cds"), {{"Beach", "/p/b.jpg"}, {"Garden", "/p/g.jpg"}});
        start(app, root);
        // The box's pages are shown before typing, since typeInto needs the box visible and
        // clickable.
        main->TabControl1->setCurrentWidget(main->TabItem5);
        main->TabControl2->setCurrentWidget(main->TabItem6);
        QCOMPARE(main->STARTSLS, QStringLiteral("Slide Show 1"));
        typeInto(main->CMBSTRTSLS, typed);
        QTest::keyClick(main->CMBSTRTSLS, Qt::Key_Return);
        QTEST(main->STARTSLS, "startup");
        // A refused name stays in the box as typed, and typing never adds an item to its list of
        // two.
        QCOMPARE(main->CMBSTRTSLS->currentText(), typed);
        QCOMPARE(main->CMBSTRTSLS->count(), 2);
    }

    void emptyNameAndCancel()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // With an empty name the files are stored under "New Slide Show 1".
        main->CMBSLDSHW->setEditText(QString());
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        // A new Stored reopens the file, so each check reads what is on disk at that moment.
        QCOMPARE(Stored(root.file("SlideShow.cds")).count("New Slide Show 1"), 1);

        main->CMBSLDSHW->setEditText("Nothing Yet");
        // A cancelled file dialog stores nothing, yet the typed name is still known as a slide
        // show.
        dialogs.openAnswers.enqueue(std::nullopt); // cancelled
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QCOMPARE(Stored(root.file("SlideShow.cds")).table.RecordCount(), 1);
        QVERIFY(main->SlideShowExists("Nothing Yet"));
    }

    void tooLongIsRefusedWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("longPath");
        QTest::newRow("name of 51") << QString(51, QLatin1Char('x')) << false;
        QTest::newRow("path over 200") << "Short" << true;
    }
    void tooLongIsRefusedWhole()
    {
        QFETCH(QString, name);
        QFETCH(bool, longPath);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // "folder_of_some_length" is added until the folder path reaches 200 characters, so
        // far.jpg's full path is longer than 200.
        QString deep = photos;
        while (deep.size() < 200)
            deep = QDir(deep).filePath("folder_of_some_length");
        QDir().mkpath(deep);
        const QString far = writePicture(deep, "far.jpg", Qt::yellow);
        main->CMBSLDSHW->setEditText(name);
        // The good files come with either the long path or a.png. In both rows nothing may be
        // stored, not even b.jpg or the song, and the show must not be created.
        dialogs.openAnswers.enqueue(
            QStringList{in("b.jpg"), longPath ? far : in("a.png"), in("song.MP3")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QCOMPARE(dialogs.notices.size(), 1);
        // The single notice names what was too long: the path, or the 51-letter name.
        QVERIFY(dialogs.notices[0].contains(longPath ? far : name));
        QCOMPARE(Stored(root.file("SlideShow.cds")).table.RecordCount(), 0);
        QCOMPARE(Stored(root.file("SlideShowAud.cds"), true).table.RecordCount(), 0);
        QVERIFY(!main->SlideShowExists(name));
    }

    void deleteAsksAndRemoves_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("left");
        // With "yes" one of the two photos is left, and with "no" both are.
        QTest::newRow("yes") << true << 1;
        QTest::newRow("no") << false << 2;
    }
    void deleteAsksAndRemoves()
    {
        QFETCH(bool, answer);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->CMBSLDSHW->setEditText("Show");
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg"), in("a.png"), in("song.MP3")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        // With the focus on the show box, Delete acts on the whole show and is refused while the
        // show has photos.
        main->FOCUSCONTROL = "CMBSLDSHW";
        QTest::mouseClick(main->SLSDeleteBtn, Qt::LeftButton);
        QCOMPARE(dialogs.notices, QStringList{"Slide Show has Photos. Please Delete Photos "
                                              "before deleting Slide Show."});

        clickTile(main->TileList1, 0);
        // A tile click switches to the other page, so the tiles' page is brought back before
        // Delete.
        main->TabControl1->setCurrentWidget(main->TabItem2);
        // The question quotes the tile's caption, so the caption is read before the click.
        const QString caption = main->TileList1->caption(0);
        dialogs.askAnswers.enqueue(answer);
        QTest::mouseClick(main->SLSDeleteBtn, Qt::LeftButton);
        QCOMPARE(dialogs.questions.last(),
                 QStringLiteral("Do you want to Delete this Photo - ") + caption + " ?");
        QTEST(Stored(root.file("SlideShow.cds")).count("Show"), "left");
        QTEST(main->TileList1->count(), "left");

        // A music tile is deleted the same way, and the question names the song without its
        // extension.
        clickTile(main->TileList2, 0);
        dialogs.askAnswers.enqueue(answer);
        QTest::mouseClick(main->SLSDeleteBtn, Qt::LeftButton);
        QCOMPARE(dialogs.questions.last(),
                 QStringLiteral("Do you want to Delete this Music File - song ?"));
        QCOMPARE(Stored(root.file("SlideShowAud.cds"), true).count("Show"), answer ? 0 : 1);
    }

    void runLoadsThePlaylistFromTheTiles()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->CMBSLDSHW->setEditText("Run");
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg"), in("a.png"), in("song.MP3")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        // Row 1 of the list picks the Position.X movement, which the player's animation must then
        // use.
        main->ListBox1->setCurrentRow(1); // Position.X
        QTest::mouseClick(main->SLSRunBtn, Qt::LeftButton);

        TCorvano1 *player = AppWindows::player();
        QVERIFY(main->session().FRMSLSRUN_FLG());
        QCOMPARE(main->session().PICTURE_CTN(), 2);
        QCOMPARE(main->session().MUSIC_CTN(), 1);
        // A run puts the player in run mode, starts its animation at the first photo, and turns
        // the Start button into Stop.
        QCOMPARE(player->CURPATH_CTN, 0);
        QVERIFY(player->isVisible());
        QVERIFY(player->FloatAnimation1.enabled());
        QCOMPARE(player->FloatAnimation1.propertyName(), QStringLiteral("Position.X"));
        QCOMPARE(main->VStartBtn->text(), QStringLiteral("Stop"));
        QCOMPARE(main->session().playlist().MUSIC_ARR[0], in("song.MP3"));
        Stored stored(root.file("SlideShow.cds"));
        // Each photo in the playlist must carry the ID of its stored entry, found again here by
        // path.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(stored.at(main->session().playlist().PICTURE_ARR[i]));
            QCOMPARE(stored.table.field("ID").toInt(), main->session().playlist().PICTRECNO_ARR[i]);
        }
    }

    void photoPagesTurnByArrowsAndWheel_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("wheel");
        // 1, 16, 17, 32 and 33 photos sit on both sides of the 16-per-page limit and give 1, 1, 2,
        // 2 and 3 pages. Each count is tried with the arrows and with the wheel.
        for (int photos : {1, 16, 17, 32, 33})
            for (bool wheel : {false, true})
                QTest::addRow("%d by %s", photos, wheel ? "wheel" : "arrows") << photos << wheel;
    }
    // Every page of photos is reached by the arrows or the wheel, to the last and back.
    void photoPagesTurnByArrowsAndWheel()
    {
        QFETCH(int, photos);
        QFETCH(bool, wheel);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        QStringList files;
        for (int i = 0; i < photos; ++i)
            files.append(writePicture(this->photos,
                                      QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0')),
                                      QColor::fromHsv(i * 10, 200, 200)));
        main->CMBSLDSHW->setEditText("Many");
        dialogs.openAnswers.enqueue(files);
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        TileList *list = main->TileList1;
        QCOMPARE(list->count(), photos);

        // Rounds up: 17 photos give (17 + 15) / 16 = 2 pages, and 16 give 1.
        const int pages = (photos + 15) / 16;
        QToolButton *next = pageArrow(list, Qt::RightArrow);
        QToolButton *previous = pageArrow(list, Qt::LeftArrow);
        QLabel *label = list->findChild<QLabel *>();
        QVERIFY(next && previous && label);
        // On a page, the label reads "Page n of m" and only that page's tiles have rectangles.
        // Hitting the first tile's centre finds that tile, whose path is the file added in that
        // place.
        const auto shows = [&](int page) {
            QCOMPARE(label->text(), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
            for (int i = 0; i < photos; ++i)
                QCOMPARE(!list->tileRect(i).isEmpty(), i / 16 == page);
            const QRect first = list->tileRect(page * 16);
            QCOMPARE(list->tileAt(first.center()), page * 16);
            QCOMPARE(list->dataString(page * 16), files[page * 16]);
        };

        PageTour::tour(list, next, previous, pages, wheel, shows);
    }

    void tileOpensSettingsAndSaveEditsOnlyThatEntry()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // The controls are set before Add, so the new entry is stored with these values rather
        // than the defaults.
        main->RDLIGHT->setChecked(true);
        main->ColorBox1->setColor(QColor::fromRgba(0xFF336699u));
        main->setTrackValue(main->TrackBar1, 4.5);
        main->SpinBox2->setValue(12);
        main->CMBSLDSHW->setEditText("Edit");
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        {
            Stored stored(root.file("SlideShow.cds"));
            QVERIFY(stored.at(in("b.jpg")));
            QCOMPARE(stored.table.field("BackLightClr").toString(), QStringLiteral("L"));
            QCOMPARE(stored.table.field("BackColor").toLongLong(), 0xFF336699LL);
            QCOMPARE(stored.table.field("LightColor").toLongLong(), 0xFF336699LL);
            QCOMPARE(stored.table.field("ObjDepth").toDouble(), 4.5);
        }
        // Other values on the controls, then the tile brings the stored ones back.
        main->RDBACK->setChecked(true);
        main->setTrackValue(main->TrackBar1, 20);
        main->SpinBox2->setValue(1);
        TCorvano1 *player = AppWindows::player();
        // The player's depth is kept here, to show that editing an entry's depth leaves the player
        // alone.
        player->SHAPE_FLG = 0;
        const float heldDepth = player->HLDDEPTH;
        // The click waits for the thumbnail to arrive.
        QTRY_VERIFY(!main->TileList1->picture(0).isNull());
        clickTile(main->TileList1, 0);
        // The tile opens the entry on the other page, showing the photo's name without its
        // extension and the stored settings.
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
        QCOMPARE(main->Label3->text(), QStringLiteral("b"));
        QVERIFY(main->RDLIGHT->isChecked());
        QCOMPARE(main->SpinBox2->value(), 12);
        QCOMPARE(main->trackValue(main->TrackBar1), 4.5);
        QCOMPARE(main->ColorBox1->color().rgba(), 0xFF336699u);
        QVERIFY(!main->Image1Picture.isNull());

        main->setTrackValue(main->TrackBar1, 7.25);
        QCOMPARE(player->HLDDEPTH, heldDepth); // editing does not act on the player
        // Save writes only the opened entry: there is still one record, now with the new depth,
        // the edit flag is cleared and the tiles' page comes back.
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);
        QVERIFY(!main->FRMEDIT_FLG);
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem2);
        Stored stored(root.file("SlideShow.cds"));
        QCOMPARE(stored.table.RecordCount(), 1);
        QVERIFY(stored.at(in("b.jpg")));
        QCOMPARE(stored.table.field("ObjDepth").toDouble(), 7.25);
    }

    void saveNewSlideShowWarnings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        // A name of only spaces counts as empty.
        QTest::newRow("empty") << "  "
                               << "Enter Slide Show Name to Save.";
        QTest::newRow("used") << "Slide Show 1"
                              << "Slide Show Name already used. Please ReSave with another Name.";
    }
    void saveNewSlideShowWarnings()
    {
        QFETCH(QString, name);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // The name is added to the box first, so it counts as already used.
        main->CMBSLDSHW->addItem("Slide Show 1");
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg"), in("a.png")});
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        main->Edit22->setText(name);
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);
        // value(0) gives an empty string when no notice came, so a missing warning fails the
        // comparison instead of crashing.
        QTEST(dialogs.notices.value(0), "warning");
        QCOMPARE(Stored(root.file("SlideShow.cds")).table.RecordCount(), 0);
    }

    void openThenSaveAsNewSlideShow()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->TabControl1->setCurrentWidget(main->TabItem1);
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg"), in("a.png"), in("song.MP3")});
        // The scripted dialog reports that this filter was picked, even though index 9 was
        // offered.
        dialogs.chosenFilterIndex = 16; // "Both File Types"
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        TCorvano1 *player = AppWindows::player();
        QCOMPARE(dialogs.fileRequests[0].filterIndex, 9);
        QCOMPARE(main->HLDFILT_INDEX, 16);
        // Opening loose files starts the music file at once. The photos join the playlist without
        // run mode and with no stored IDs.
        QCOMPARE(player->MPLAY_CTN, 1); // the music file was started at once
        QCOMPARE(main->session().PICTURE_CTN(), 2);
        QCOMPARE(main->session().MUSIC_CTN(), 1);
        QVERIFY(!main->session().FRMSLSRUN_FLG());
        QCOMPARE(main->Label8->text(), QStringLiteral("Click Save to Keep."));
        QCOMPARE(main->session().playlist().PICTRECNO_ARR[0], -1);

        // The folder part and the trailing space are dropped, so the show is saved as "Trip".
        main->Edit22->setText("/somewhere/Trip ");
        QTest::mouseClick(main->TVSaveBtn, Qt::LeftButton);
        QCOMPARE(main->Label7->text(), QStringLiteral("Trip Saved. Use Slide Shows Tab to Run"));
        QCOMPARE(Stored(root.file("SlideShow.cds")).count("Trip"), 2);
        QCOMPARE(Stored(root.file("SlideShowAud.cds"), true).count("Trip"), 1);
        QCOMPARE(main->TileList1->count(), 2);
        // After the save the tile carries the ID of the new stored entry instead of -1.
        QVERIFY(main->TileList1->tag(0) >= 0); // the stored entry's
        QCOMPARE(main->CMBSLDSHW->currentText(), QStringLiteral("Trip"));
        // The new name joins each of the four show boxes.
        for (QComboBox *box :
             {main->CMBSLDSHW, main->CMBSHRSLS, main->CMBSHRSLS2, main->CMBSTRTSLS})
            QVERIFY(box->findText("Trip") >= 0);

        // New empties the playlist, including its first slot.
        QTest::mouseClick(main->TVNewBtn, Qt::LeftButton);
        QCOMPARE(main->session().PICTURE_CTN(), 0);
        QVERIFY(main->session().playlist().PICTURE_ARR[0].isEmpty());

        // The next Open offers the file type picked last time.
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.last().filterIndex, 16);
        QCOMPARE(main->HLDFILT_INDEX, 16);
    }

    void liveControlsSteerThePlayer()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->TabControl1->setCurrentWidget(main->TabItem1);
        TCorvano1 *player = AppWindows::player();
        // Item 2 of the list is "Back", which the player must map to OutBack.
        const QRect back = main->ListBox2->visualItemRect(main->ListBox2->item(2));
        QTest::mouseClick(main->ListBox2->viewport(), Qt::LeftButton, {}, back.center());
        QCOMPARE(player->FloatAnimation1.easing(), QEasingCurve::OutBack);
        main->SpinBox2->setValue(7);
        // The photo time in the spin box is in seconds, and the timer runs in milliseconds: 7
        // gives 7000.
        QCOMPARE(player->Timer1.interval(), 7000);
        main->SpinBox1->setValue(9);
        QCOMPARE(player->FloatAnimation1.duration(), 9.0);
        QTest::mouseClick(main->ROTATEUP, Qt::LeftButton);
        QTest::mouseClick(main->SBRight, Qt::LeftButton);
        // One click up turns the layer to -2 about X, and one click right moves it to 1.
        QCOMPARE(player->Layer3D3.rotationX, -2.0);
        QCOMPARE(player->Layer3D3.positionX, 1.0);
        QCOMPARE(main->VStartBtn->text(), QStringLiteral("Start"));
        QTest::mouseClick(main->VStartBtn, Qt::LeftButton);
        QVERIFY(player->FloatAnimation1.enabled());

        // Colours act only on a visible player.
        main->RDLIGHT->setChecked(true);
        // While the player is hidden, clicking the colour box leaves its light colours as they
        // were. Once it is shown, the same click sets the light colour.
        main->ColorBox1->setColor(Qt::red);
        QTest::mouseClick(main->ColorBox1, Qt::LeftButton);
        QCOMPARE(player->LightColors[0], QColor(Qt::white));
        player->show();
        QTest::mouseClick(main->ColorBox1, Qt::LeftButton);
        QCOMPARE(player->LightColors[3], QColor(Qt::red));

        // This object choice shows the text field, and Enter there passes the text to the player
        // and changes its shape.
        main->CMBOBJECTS->setCurrentIndex(6);
        QVERIFY(main->Edit1->isVisible());
        main->Edit1->setText("Hello");
        pressEnter(main->Edit1);
        QCOMPARE(player->Text3DText, QStringLiteral("Hello"));
        QCOMPARE(player->SHAPE_FLG, 5);
    }

    void adjustmentsAndSavePicture()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->CMBSLDSHW->setEditText("Adjust");
        dialogs.openAnswers.enqueue(QStringList{in("b.jpg")});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QTRY_VERIFY(!main->TileList1->picture(0).isNull());
        clickTile(main->TileList1, 0);
        // Image2Picture is the base and Image1Picture the adjusted preview. Moving the bar changes
        // only the preview, and leaving the bar copies the preview into the base.
        const QImage base = main->Image2Picture;
        main->setTrackValue(main->TrackBar4, 0.5);
        QVERIFY(main->Image1Picture != base);
        QCOMPARE(main->Image2Picture, base);
        QFocusEvent leave(QEvent::FocusOut); // leaving the brightness bar keeps its result
        QApplication::sendEvent(main->TrackBar4, &leave);
        QCOMPARE(main->Image2Picture, main->Image1Picture);

        // View writes the full-size adjusted photo as a.jpg in the root and hands it to the
        // player. The size here is 64x48, as in the file.
        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE(AppWindows::player()->HLDPATH, root.file("a.jpg"));
        QCOMPARE(QImage(root.file("a.jpg")).size(), QSize(64, 48));

        // The first Save is cancelled and the second given "kept", to which the .jpg extension is
        // added.
        dialogs.saveAnswers.enqueue(std::nullopt);
        dialogs.saveAnswers.enqueue(root.file("kept"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        // The suggested name counts up even after a cancelled save: SavePhoto1.jpg, then
        // SavePhoto2.jpg. Request 0 was the Open dialog.
        QCOMPARE(dialogs.fileRequests.value(1).fileName, QStringLiteral("SavePhoto1.jpg"));
        QCOMPARE(dialogs.fileRequests.value(2).fileName, QStringLiteral("SavePhoto2.jpg"));
        QCOMPARE(dialogs.fileRequests.value(2).title, QStringLiteral("Save Photo"));
        QTRY_VERIFY(QFile::exists(root.file("kept.jpg")));
        QVERIFY(!QImage(root.file("kept.jpg")).isNull());
        QVERIFY(dialogs.notices.isEmpty());
    }

    // The preview and its adjustments work on the photo decoded upright at the preview's size,
    // View and Save picture on the photo at full size, adjusted the same way.
    void previewIsThePhotoItself()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        // Orientation 6: stored 1600x1200 with red on the left, shown 1200x1600 with red on top.
        const QString photo = in("turned.jpg");
        // The file is stored 1600x1200 with orientation 6, so when it is decoded upright it is
        // 1200x1600.
        QVERIFY(PictureFiles::write(
            photo, PictureFiles::withOrientation(
                       PictureFiles::encode(
                           PictureFiles::twoHalves({1600, 1200}, Qt::red, Qt::blue), "JPG"),
                       6)));
        main->CMBSLDSHW->setEditText("Turned");
        dialogs.openAnswers.enqueue(QStringList{photo});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        clickTile(main->TileList1, 0); // at once, whether or not the thumbnail is there yet
        // The preview fits the upright photo into the label, with at least 175x121 of room. For a
        // 175x121 box, 1200x1600 scales to 90x121.
        const QSize box = main->Image1->size().expandedTo({175, 121});
        const QSize shown = QSize(1200, 1600).scaled(box, Qt::KeepAspectRatio);
        QTRY_COMPARE(main->Image2Picture.size(), shown);
        QCOMPARE(main->Image1Picture.size(), shown);
        const QImage base = main->Image2Picture;
        // Red in the upper quarter and blue in the lower quarter show that the preview was turned
        // upright.
        QVERIFY(qRed(base.pixel(shown.width() / 2, shown.height() / 4)) > 200);
        QVERIFY(qBlue(base.pixel(shown.width() / 2, shown.height() * 3 / 4)) > 200);

        main->setTrackValue(main->TrackBar4, 0.5);
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(main->TrackBar4, &leave);
        QVERIFY(main->Image2Picture != base);
        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE(AppWindows::player()->HLDPATH, root.file("a.jpg"));
        const QImage viewed(root.file("a.jpg"));
        // View works on the full-size upright photo, not on the preview.
        QCOMPARE(viewed.size(), QSize(1200, 1600));
        // Brighter: the red half gains green and blue, the blue half red and green.
        const QRgb top = viewed.pixel(600, 400), bottom = viewed.pixel(600, 1200);
        QVERIFY2(qRed(top) > 200 && qGreen(top) > 60, qPrintable(QColor(top).name()));
        QVERIFY2(qBlue(bottom) > 200 && qRed(bottom) > 60, qPrintable(QColor(bottom).name()));

        dialogs.saveAnswers.enqueue(root.file("kept.png"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(root.file("kept.png")));
        QCOMPARE(QImage(root.file("kept.png")).size(), QSize(1200, 1600));
        QVERIFY(dialogs.notices.isEmpty());
    }

    // A photo that cannot be decoded says so in the preview and at View and Save picture, and
    // nothing is written.
    void undecodablePhotoSaysSo()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        start(app, root);
        main->TabControl1->setCurrentWidget(main->TabItem1);
        // With no photo in the preview, View only gives a notice.
        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QCOMPARE(dialogs.notices, QStringList{"There is no photo in the preview."});
        dialogs.notices.clear();

        const QByteArray jpeg = PictureFiles::encode(PictureFiles::grainy({400, 300}), "JPG");
        // Half of a valid JPEG: it starts correctly but ends early.
        const QString cut = writeBytes(in("half.jpg"), jpeg.left(jpeg.size() / 2));
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Cut");
        dialogs.openAnswers.enqueue(QStringList{cut});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        clickTile(main->TileList1, 0);
        // The preview reports the cut file in the label and leaves both pictures empty.
        QTRY_COMPARE(main->Label7->text(),
                     "The photo " + cut + " cannot be shown: the file is cut short.");
        QVERIFY(main->Image2Picture.isNull());
        QVERIFY(main->Image1Picture.isNull());

        const QString message = "The photo " + cut + " cannot be decoded: the file is cut short.";
        // View and Save each give the decode notice, and neither writes a file nor hands a path to
        // the player.
        QTest::mouseClick(main->VViewBtn, Qt::LeftButton);
        QTRY_COMPARE(dialogs.notices, QStringList{message});
        dialogs.saveAnswers.enqueue(root.file("kept.jpg"));
        QTest::mouseClick(main->VSaveBtn, Qt::LeftButton);
        QTRY_COMPARE(dialogs.notices, (QStringList{message, message}));
        QVERIFY(!QFile::exists(root.file("a.jpg")));
        QVERIFY(!QFile::exists(root.file("kept.jpg")));
        QVERIFY(AppWindows::player()->HLDPATH.isEmpty());
    }

    // The preview takes each frame of a transition without the window being laid out again,
    // and still grows with the window.
    void previewFramesLeaveTheLayoutAlone()
    {
        TestRoot root;
        int requests = 0; // outlives the windows, whose hooks count into it
        RunningApp app;
        main = app.start();
        main->TabControl1->setCurrentWidget(main->TabItem1);
        main->Timer1.stop(); // the clock's label has changes of its own
        const auto showFrames = [&] {
            // The three sizes are landscape, portrait and a very wide strip. Posted events are
            // sent after each frame, so any layout request they cause is raised at once.
            for (const QSize size : {QSize(64, 48), QSize(48, 64), QSize(300, 20)}) {
                QImage frame(size, QImage::Format_RGB32);
                frame.fill(Qt::red);
                main->session().frameShown(frame, root.file("a.jpg"), false);
                QCoreApplication::sendPostedEvents();
            }
        };
        // The first round lets the label's first picture and any layout it causes settle, so only
        // the second round is counted.
        showFrames();     // the photo's name and the send slot's first picture settle
        QTest::qWait(50); // and the layout passes they start
        // Only a widget with a layout lays anything out on such a request.
        for (QWidget *w = main->Image1->parentWidget(); w; w = w->parentWidget()) {
            if (!w->layout())
                continue;
            new EventHook(w, QEvent::LayoutRequest, [&requests](QEvent *) {
                ++requests;
                return false;
            });
        }
        showFrames();
        // The last 300x20 frame is scaled, keeping its 15:1 shape, to 165x11 in the label.
        QCOMPARE(main->Image1->pixmap().size(), QSize(165, 11));
        QCOMPARE(requests, 0);

        const int height = main->Image1->height();
        // The preview still grows with the window: 100 more pixels of window height give 100 more
        // pixels to the preview.
        main->resize(main->width(), main->height() + 100);
        QTRY_COMPARE(main->Image1->height(), height + 100);
    }
};

CORVANO_TEST_MAIN(TestSlideShowTabs)
#include "tst_slideshowtabs.moc"
