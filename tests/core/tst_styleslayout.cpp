// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing a style, the list colours that go with it, and the layout rules of a resize.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TabPages.h"
#include "TestRoot.h"

#include "core/StyleCatalogue.h"
#include "platform/table/Schemas.h"

#include <QDir>
#include <QFile>

// Tests, run under one fixture, for the style catalogue, for applying a style by click and at
// start, for how controls follow a window resize, and for how the preview picture follows a
// resize.
class TestStylesLayout : public QObject
{
    Q_OBJECT

private:
    // Writes content as the whole file at path, replacing any earlier file; if the file cannot be
    // opened, the test is marked failed and nothing is written.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Polishes the list first so that the style sheet and any palette set with the style have
    // reached it before its text colour is read.
    static QColor listTextColor(QAbstractItemView *list)
    {
        list->ensurePolished();
        return list->palette().color(QPalette::Text);
    }

private Q_SLOTS:
    // Clears the application style sheet after every test function and data row, so a sheet
    // applied by one row is not what the next row sees as the starting sheet.
    void cleanup() { qApp->setStyleSheet(QString()); }

    // Checks the catalogue's fixed contents. Index 22 is Jet with red list text, and index 15 has
    // its own colour. File lookup matches case by case and includes the ".Style" suffix, so
    // "dark.Style" gives -1 where "Dark.Style" gives 4.
    void catalogueHasTheStyleList()
    {
        const QStringList entries = StyleCatalogue::entries();
        QCOMPARE(entries.size(), 36);
        QCOMPARE(entries.at(22), QStringLiteral("Jet"));
        QCOMPARE(StyleCatalogue::listTextColor(22), QColor(0xFF, 0, 0));
        QCOMPARE(StyleCatalogue::listTextColor(15), QColor(0x8A, 0x2B, 0xE2));
        QCOMPARE(StyleCatalogue::indexOfFile(QStringLiteral("Dark.Style")), 4);
        QCOMPARE(StyleCatalogue::indexOfFile(QStringLiteral("dark.Style")), -1);
    }

    // Every row clicks Jet. Only plain style-sheet text is expected to be applied; a missing file,
    // another format's text or binary bytes leave the sheet as it was.
    void clickingAStyle_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("file"); // empty: no file there
        QTest::addColumn<bool>("applied");
        QTest::newRow("present") << "Jet" << QByteArray("QWidget { background: #101010; }") << true;
        QTest::newRow("missing") << "Jet" << QByteArray() << false;
        QTest::newRow("foreign format")
            << "Jet" << QByteArray("object TStyleBook { Resource = 0A0B }}}{") << false;
        // The length 11 is given because the bytes hold NULs, and a QByteArray built from the bare
        // pointer would stop at the first one.
        QTest::newRow("binary") << "Jet" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << false;
    }

    // Even when the file is missing or refused, the click still records the style's name and index
    // and gives the four tree lists the catalogue's text colour for Jet. Only the application
    // style sheet depends on the file.
    void clickingAStyle()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, file);
        QFETCH(bool, applied);
        TestRoot root;
        ScriptedDialogs dialogs;
        // The Styles folder always exists, so the "missing" row tests an absent file inside an
        // existing folder.
        QVERIFY(QDir(root.path()).mkdir("Styles"));
        if (!file.isEmpty())
            writeFile(QDir(root.file("Styles")).filePath(entry + ".Style"), file);
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QString before = qApp->styleSheet();
        const QList<QListWidgetItem *> items = main->ListBox3->findItems(entry, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // Shows the style page before scrolling and clicking, so the list is on screen and the
        // computed item rectangle is where the click lands.
        main->TabControl1->setCurrentWidget(main->TabItem5);
        // Jet is entry 22, which can lie below the rows in view, so it is scrolled in before its
        // rectangle is taken.
        main->ListBox3->scrollToItem(items.first());
        QTest::mouseClick(main->ListBox3->viewport(), Qt::LeftButton, {},
                          main->ListBox3->visualItemRect(items.first()).center());
        QCOMPARE(main->STYLE_NAME, entry + ".Style");
        QCOMPARE(main->STYLE_INDEX, 22);
        QCOMPARE(qApp->styleSheet(), applied ? QString::fromUtf8(file) : before);
        for (QTreeWidget *list :
             {main->ListVewAlbs, main->ListVewPhots, main->ListVewSets, main->ListVewPhots2})
            QCOMPARE(listTextColor(list), QColor(Qt::red));
        // A refused or missing style file raises no error or notice dialog in any row.
        QVERIFY(dialogs.errors.isEmpty() && dialogs.notices.isEmpty());
    }

    // Rows of a style file and an Options record naming it, with the index, sheet and list text
    // colour the program must show at start.
    void storedStyleIsAppliedAtStart_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("listText");
        QTest::newRow("listed style")
            << "Dark.Style"
            << "QMainWindow { background: #202020; }" << 4 << QColor(Qt::black);
        // A name that is not in the list keeps the first entry's index but still loads.
        QTest::newRow("unlisted file") << "Custom.Style"
                                       << "QLabel { color: #123456; }" << 0 << QColor(Qt::white);
    }

    // Options.cds is saved with a single record naming the style before the program starts, so the
    // style is read at start rather than chosen by a click. Panel4 must also carry the
    // "panelstyle" lookup property.
    void storedStyleIsAppliedAtStart()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, sheet);
        QFETCH(int, index);
        QFETCH(QColor, listText);
        TestRoot root;
        ScriptedDialogs dialogs;
        QVERIFY(QDir(root.path()).mkdir("Styles"));
        writeFile(QDir(root.file("Styles")).filePath(fileName), sheet.toUtf8());
        Table options(optionsFields());
        options.CreateDataSet();
        options.Append();
        options.setField("StyleName", fileName);
        options.Post();
        options.SaveToFile(root.file("Options.cds"));

        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(main->STYLE_INDEX, index);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(listTextColor(main->ListVewAlbs), listText);
        QCOMPARE(main->Panel4->property("styleLookup").toString(), QStringLiteral("panelstyle"));
    }

    // Three window widths; 494 is also the width the window has right after start in the status
    // line test.
    void resizeRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("494") << 494;
        QTest::newRow("900") << 900;
    }

    // Each rule is a fixed distance from the window's width. At 600 the accounts box is 188 wide
    // and the lists are 567. At 494 the edits are 364. At 900 the right column starts at 710 and,
    // being 165 wide, ends at 875.
    void resizeRules()
    {
        QFETCH(int, width);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->resize(width, 700);
        // Each control is looked at on its page as shown, which is when a page is laid out.
        TabPages::reveal(main->CMBACCOUNTS);
        QCOMPARE(main->CMBACCOUNTS->width(), width - 412);
        for (QWidget *w :
             {main->ListVewAlbs, main->ListVewPhots, main->ListVewPhots2, main->ListVewSets}) {
            TabPages::reveal(w);
            QCOMPARE(w->width(), width - 33);
        }
        TabPages::reveal(main->Edit16);
        for (QWidget *w : std::initializer_list<QWidget *>{main->Edit16, main->Edit17, main->Edit18,
                                                           main->Edit19, main->Edit20, main->Memo1,
                                                           main->ListBox5})
            QCOMPARE(w->width(), width - 130);
        TabPages::reveal(main->Image1);
        // Positions are mapped into Label3's parent, so the four controls of the right column are
        // compared in one set of coordinates even though Image1 sits inside a holder.
        for (QWidget *w : std::initializer_list<QWidget *>{main->Label3, main->ListBox4,
                                                           main->Image1, main->Panel4}) {
            // The preview sits in a holder of its own in the column.
            QCOMPARE(w->mapTo(main->Label3->parentWidget(), QPoint()).x(), width - 190);
            QCOMPARE(w->width(), 165);
        }
        // The Share page's inner rule, which follows every resize of TabControl3: each photo
        // list takes its page's height less the album list above it and 3 between them.
        TabPages::reveal(main->ListVewPhots);
        QCOMPARE(main->ListVewPhots->height(),
                 main->TabItem9->height() - (main->ListVewAlbs->height() + 3));
        TabPages::reveal(main->ListVewPhots2);
        QCOMPARE(main->ListVewPhots2->height(),
                 main->TabItem10->height() - (main->ListVewSets->height() + 3));
        // 100 more pixels of window height go wholly to the photo list: a list 400 high at a
        // window height of 700 must be 500 at 800. The base is taken from ListVewPhots.
        const int before = main->ListVewPhots->height();
        // ListVewPhots2's page is still the one shown by the last reveal, so its rule is checked
        // straight after the resize.
        main->resize(width, 800);
        QCOMPARE(main->ListVewPhots2->height(),
                 main->TabItem10->height() - (main->ListVewSets->height() + 3));
        QCOMPARE(main->ListVewPhots2->height(), before + 100);
        TabPages::reveal(main->ListVewPhots);
        // On the Share pages, ShrSend2Btn lines up with the top of CMBSHRSLS2, and ShrSendBtn sits
        // 4 px below the top of Label23.
        QCOMPARE(main->ShrSend2Btn->y(), main->CMBSHRSLS2->y());
        QCOMPARE(main->ShrSendBtn->y(), main->Label23->y() + 4);
    }

    // The preview grows with the window, and the photo in it is fitted to its new size.
    void previewPictureFollowsThePreviewSize()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // Upright and twice as high as wide: it fills the preview's height at first and its
        // width once the preview has grown taller.
        const QString photo = root.file("tall.png");
        QVERIFY(PictureFiles::write(
            photo,
            PictureFiles::encode(PictureFiles::twoHalves({300, 600}, Qt::red, Qt::blue), "PNG")));
        // The photo is added to a slide show named "Tall" from the Slide Shows page; clicking its
        // only tile must switch to the view page.
        main->TabControl1->setCurrentWidget(main->TabItem2);
        main->CMBSLDSHW->setEditText("Tall");
        dialogs.openAnswers.enqueue(QStringList{photo});
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        QCOMPARE(main->TileList1->count(), 1);
        QTest::mouseClick(main->TileList1, Qt::LeftButton, {},
                          main->TileList1->tileRect(0).center());
        QCOMPARE(main->TabControl1->currentWidget(), main->TabItem1);
        // Recomputed at each call, so after the resize it uses the preview's new size. It fits the
        // decoded picture in Image1 with its shape kept.
        const auto fitted = [main] {
            return main->Image1Picture.size().scaled(main->Image1->size(), Qt::KeepAspectRatio);
        };
        // The photo itself, decoded for the preview's size, follows the tile's thumbnail.
        const QSize box = main->Image1->size().expandedTo({175, 121});
        // QTRY_COMPARE keeps processing events until its timeout, so a picture that is decoded
        // some time after the click still passes.
        QTRY_COMPARE(main->Image1Picture.size(), QSize(300, 600).scaled(box, Qt::KeepAspectRatio));
        QCOMPARE(main->Image1->pixmap().size(), fitted());
        const QSize shown = main->Image1->pixmap().size();
        QCOMPARE(shown.height(), main->Image1->height());

        // After the window grows 400 px in height, the tall photo is limited by the preview's
        // width instead, so its shown width equals the preview's width and it becomes taller.
        main->resize(main->size() + QSize(0, 400));
        QCOMPARE(main->Image1->pixmap().size(), fitted());
        QCOMPARE(main->Image1->pixmap().width(), main->Image1->width());
        QVERIFY(main->Image1->pixmap().height() > shown.height());
    }
};

CORVANO_TEST_MAIN(TestStylesLayout)
#include "tst_styleslayout.moc"
