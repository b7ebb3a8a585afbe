// SPDX-License-Identifier: GPL-3.0-or-later
// The tile list as a widget: tile fields, paging and its controls, clicks, drawing options.
#include "PageTour.h"

#include "platform/tilelist/TileList.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Picks the next or previous page control by its arrow type; gives the first child with that
// arrow, or nullptr if there is none.
QToolButton *pageButton(TileList &list, Qt::ArrowType arrow)
{
    const auto buttons = list.findChildren<QToolButton *>();
    for (QToolButton *button : buttons)
        if (button->arrowType() == arrow)
            return button;
    return nullptr;
}

// Adds the tiles inside one beginUpdate/endUpdate pair, so the list is not repainted per tile;
// each caption uses the index that addTile returned.
void fill(TileList &list, int tiles)
{
    list.beginUpdate();
    for (int i = 0; i < tiles; ++i) {
        const int index = list.addTile();
        list.setCaption(index, QStringLiteral("Tile %1").arg(index));
    }
    list.endUpdate();
}

// The tests take the list's first QLabel child to be its page label, whose text check() expects as
// "Page x of y".
QLabel *pageLabel(TileList &list)
{
    return list.findChild<QLabel *>();
}

// The tiles with a place on the shown page, by index.
QList<int> shownTiles(const TileList &list)
{
    QList<int> shown;
    // A tile off the shown page has an empty tileRect, so only the shown page's tiles are
    // collected.
    for (int i = 0; i < list.count(); ++i)
        if (!list.tileRect(i).isEmpty())
            shown.append(i);
    return shown;
}

// Example: page 2 with 16 per page and 40 tiles gives 32..39; page 1 with 17 tiles gives just 16.
QList<int> tilesOfPage(int page, int perPage, int count)
{
    QList<int> tiles;
    for (int i = page * perPage; i < qMin(count, (page + 1) * perPage); ++i)
        tiles.append(i);
    return tiles;
}

// Rows of the image, within the columns of rect, that hold a pixel other than background.
QPair<int, int> inkRows(const QImage &image, const QRect &rect, QRgb background)
{
    // Both stay -1 when no row holds ink; callers check top >= 0 before trusting them.
    int top = -1, bottom = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One differing pixel is enough to mark the row, so the rest of the row is
                // skipped.
                break;
            }
    return {top, bottom};
}

// Rows of the tile's column at x that have exactly this colour.
int rowsOfColour(const QImage &image, int x, QRgb colour)
{
    // Counts over the whole image height; only pixels with exactly this colour count, so
    // anti-aliased edges are left out.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += image.pixel(x, y) == colour;
    return rows;
}

} // namespace

// Drives TileList as a widget: stored fields, paging, clicks, layout and painting checked through
// grabbed images.
class TestTileList : public QObject
{
    Q_OBJECT

private slots:
    void fieldsPerTile();
    void outOfRangeIndexIsHarmless();
    void pageCount_data();
    void pageCount();
    void pagesTurnWithinRange();
    void arrowsAndWheelReachEveryPage_data();
    void arrowsAndWheelReachEveryPage();
    void clickOnLaterPageGivesGlobalIndex();
    void rowsFillTheHeight_data();
    void rowsFillTheHeight();
    void clearStartsOver();
    void boldShowsCaptionPlainShowsNotes_data();
    void boldShowsCaptionPlainShowsNotes();
    void detailRatioSizesPictureArea_data();
    void detailRatioSizesPictureArea();
    void captionIsWholeBelowPicture_data();
    void captionIsWholeBelowPicture();
    void backgroundColourFillsTile();
    void noRepaintWhileUpdating();
    void detailTextFillsAreaOfTilesWithoutPicture_data();
    void detailTextFillsAreaOfTilesWithoutPicture();
};

void TestTileList::fieldsPerTile()
{
    TileList list;
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.addTile(), 0);
    QCOMPARE(list.addTile(), 1);
    QCOMPARE(list.count(), 2);
    // A new tile has tag -1 and no background colour until one is set.
    QCOMPARE(list.tag(1), -1);
    QVERIFY(!list.backgroundColor(1).isValid());

    list.setCaption(1, "caption");
    list.setNotes(1, "notes");
    list.setBadge(1, "jpg");
    list.setDataString(1, "/photos/a.jpg");
    list.setDetailCaption(1, "detail caption");
    list.setDetailNotes(1, "detail notes");
    list.setTag(1, 42);
    list.setBackgroundColor(1, QColor(0xFFFF00FF));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    list.setPicture(1, picture);

    QCOMPARE(list.caption(1), "caption");
    QCOMPARE(list.notes(1), "notes");
    QCOMPARE(list.badge(1), "jpg");
    QCOMPARE(list.dataString(1), "/photos/a.jpg");
    QCOMPARE(list.detailCaption(1), "detail caption");
    QCOMPARE(list.detailNotes(1), "detail notes");
    QCOMPARE(list.tag(1), 42);
    QCOMPARE(list.backgroundColor(1), QColor(0xFFFF00FF));
    // Each field set on tile 1 reads back unchanged.
    QCOMPARE(list.picture(1), picture);
    // The neighbour keeps its own fields.
    QCOMPARE(list.caption(0), QString());
    QCOMPARE(list.tag(0), -1);
    QVERIFY(list.picture(0).isNull());
}

void TestTileList::outOfRangeIndexIsHarmless()
{
    TileList list;
    list.addTile();
    // Indices -1, one past the end and far past the end must be ignored by every setter, and
    // loadPicture must not start a load or mark a failure.
    for (int index : {-1, 1, 100}) {
        list.setCaption(index, "x");
        list.setTag(index, 5);
        list.setPicture(index, QImage(2, 2, QImage::Format_RGB32));
        list.loadPicture(index, "/nowhere.jpg");
        QCOMPARE(list.caption(index), QString());
        QCOMPARE(list.tag(index), -1);
        QVERIFY(!list.pictureFailed(index));
    }
    QCOMPARE(list.caption(0), QString());
    QCOMPARE(list.tag(0), -1);
    // A selection outside the tiles is refused, leaving the selection at -1.
    list.setSelectedIndex(7);
    QCOMPARE(list.selectedIndex(), -1);
}

void TestTileList::pageCount_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("pages");

    // An empty list still has one page.
    QTest::newRow("empty") << 4 << 4 << 0 << 1;
    QTest::newRow("one full page") << 4 << 4 << 16 << 1;
    QTest::newRow("one over") << 4 << 4 << 17 << 2;
    QTest::newRow("3x2, 7 tiles") << 3 << 2 << 7 << 2;
    // Pages round up: 13 tiles at 3x2 = 6 per page needs ceil(13/6) = 3 pages.
    QTest::newRow("3x2, 13 tiles") << 3 << 2 << 13 << 3;
}

void TestTileList::pageCount()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, tiles);
    QFETCH(int, pages);
    TileList list;
    list.setColumns(columns);
    list.setRowsPerPage(rows);
    fill(list, tiles);
    QCOMPARE(list.tilesPerPage(), columns * rows);
    QCOMPARE(list.pageCount(), pages);
}

// Seventeen tiles at the default 16 per page make two pages, 0 and 1.
void TestTileList::pagesTurnWithinRange()
{
    TileList list;
    fill(list, 17);
    QSignalSpy changed(&list, &TileList::pageChanged);
    QCOMPARE(list.pageIndex(), 0);
    // Already on the first page: nothing changes and no pageChanged is emitted.
    list.previousPage();
    QCOMPARE(list.pageIndex(), 0);
    list.nextPage();
    QCOMPARE(list.pageIndex(), 1);
    list.nextPage();
    QCOMPARE(list.pageIndex(), 1);
    list.previousPage();
    QCOMPARE(list.pageIndex(), 0);
    // A page past the end is clamped to the last page, 1 here.
    list.setPageIndex(9);
    QCOMPARE(list.pageIndex(), 1);
    // Only real changes are signalled: next (1), previous (0) and the clamped set (1); the no-op
    // turns add nothing.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(1).at(0).toInt(), 0);
    QCOMPARE(changed.at(2).at(0).toInt(), 1);
}

void TestTileList::arrowsAndWheelReachEveryPage_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("wheel");
    // Page counts assume 16 tiles per page, e.g. 50 tiles need ceil(50/16) = 4 pages.
    for (const auto &[tiles, pages] :
         {std::pair{1, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {50, 4}})
        for (bool wheel : {false, true})
            QTest::addRow("%d by %s", tiles, wheel ? "wheel" : "arrows") << tiles << pages << wheel;
}

// The arrows and the wheel go through every page to the last one and back, each showing its
// own tiles; neither goes past either end.
void TestTileList::arrowsAndWheelReachEveryPage()
{
    QFETCH(int, tiles);
    QFETCH(int, pages);
    QFETCH(bool, wheel);
    TileList list;
    list.resize(400, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    fill(list, tiles);
    QToolButton *next = pageButton(list, Qt::RightArrow);
    QToolButton *previous = pageButton(list, Qt::LeftArrow);
    QVERIFY(next && previous && pageLabel(list));
    // A 400x400 list lays out 16 tiles per page, which the page counts in the data rely on.
    const int perPage = list.tilesPerPage();
    QCOMPARE(perPage, 16);

    // For the page shown: the label counts from 1, only that page's tiles are placed, a hit test
    // on its first tile gives the global index, and each arrow is disabled at its own end.
    const auto check = [&](int page) {
        QCOMPARE(pageLabel(list)->text(), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
        QCOMPARE(list.pageIndex(), page);
        QCOMPARE(shownTiles(list), tilesOfPage(page, perPage, tiles));
        QCOMPARE(list.tileAt(list.tileRect(page * perPage).center()), page * perPage);
        QCOMPARE(previous->isEnabled(), page > 0);
        QCOMPARE(next->isEnabled(), page < pages - 1);
    };

    PageTour::tour(&list, next, previous, pages, wheel, check);
}

// Seventeen tiles put tile 16 alone on page 1, in the slot tile 0 takes on page 0.
void TestTileList::clickOnLaterPageGivesGlobalIndex()
{
    TileList list;
    list.resize(400, 400);
    fill(list, 17);
    list.setPageIndex(1);
    QSignalSpy clicked(&list, &TileList::tileClicked);

    // Tile 16 is in the first slot, so the click lands where tile 0 sits on page 0.
    const QRect tile = list.tileRect(16);
    QVERIFY(!tile.isEmpty());
    QTest::mouseClick(&list, Qt::LeftButton, {}, tile.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 16);
    QCOMPARE(list.selectedIndex(), 16);

    // The empty slot after the last tile is no tile.
    QTest::mouseClick(&list, Qt::LeftButton, {}, tile.center() + QPoint(tile.width(), 0));
    // The click on the empty slot to the right emitted nothing and kept the selection.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(list.selectedIndex(), 16);
    // Tiles of the first page are not under the mouse while the second is shown.
    QCOMPARE(list.tileRect(0), QRect());
}

void TestTileList::rowsFillTheHeight_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("height");

    QTest::newRow("automatic rows, short") << 0 << 300;
    QTest::newRow("automatic rows, tall") << 0 << 700;
    QTest::newRow("fixed row height") << 50 << 500;
}

// With rows per page 0, the page holds as many whole rows as fit above the page controls.
void TestTileList::rowsFillTheHeight()
{
    QFETCH(int, rowHeight);
    QFETCH(int, height);
    TileList list;
    // Zero rows per page makes the row count follow the height; a row height of 0 makes rows size
    // themselves.
    list.setRowsPerPage(0);
    list.setRowHeight(rowHeight);
    list.resize(400, height);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    fill(list, 200);

    const int perPage = list.tilesPerPage();
    // Whole rows only: tiles per page is a multiple of the column count.
    QCOMPARE(perPage % list.columns(), 0);
    const QRect lastOnPage = list.tileRect(perPage - 1);
    const int gridBottom = pageButton(list, Qt::RightArrow)->geometry().top();
    QVERIFY(!lastOnPage.isEmpty());
    // The last tile of a page is in the last column and ends at the widget's right edge, pixel
    // 399.
    QCOMPARE(lastOnPage.right(), 399);
    QVERIFY(lastOnPage.bottom() < gridBottom);
    // One more row would end at most 4 pixels above the page controls or run into them, so no
    // whole row was left out.
    QVERIFY(lastOnPage.bottom() + lastOnPage.height() >= gridBottom - 4);
    // Automatic rows are three quarters of the tile width, e.g. 100 wide gives 75 high.
    if (rowHeight > 0)
        QCOMPARE(lastOnPage.height(), rowHeight);
    else
        QCOMPARE(lastOnPage.height(), lastOnPage.width() * 3 / 4);
}

// Clearing from page 1 with tile 18 selected must reset the page, the selection and the tile
// numbering.
void TestTileList::clearStartsOver()
{
    TileList list;
    fill(list, 20);
    list.setPageIndex(1);
    list.setSelectedIndex(18);
    QSignalSpy changed(&list, &TileList::pageChanged);
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.pageIndex(), 0);
    QCOMPARE(list.pageCount(), 1);
    QCOMPARE(list.selectedIndex(), -1);
    // The return to page 0 is signalled once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.addTile(), 0);
    QCOMPARE(list.tag(0), -1);
    QCOMPARE(list.caption(0), QString());
}

void TestTileList::boldShowsCaptionPlainShowsNotes_data()
{
    QTest::addColumn<bool>("bold");
    QTest::newRow("bold") << true;
    QTest::newRow("plain") << false;
}

// Changing the caption changes what is drawn only in bold mode, the notes only in plain mode.
void TestTileList::boldShowsCaptionPlainShowsNotes()
{
    QFETCH(bool, bold);
    TileList list;
    list.resize(400, 300);
    list.setBold(bold);
    QCOMPARE(list.isBold(), bold);
    list.addTile();
    list.setCaption(0, "First");
    list.setNotes(0, "First");
    // Caption and notes start with the same text, so only the field that is drawn can change the
    // image.
    const QImage before = list.grab().toImage();

    list.setCaption(0, "Second caption");
    const QImage captionChanged = list.grab().toImage();
    list.setCaption(0, "First");
    list.setNotes(0, "Second notes");
    const QImage notesChanged = list.grab().toImage();

    // The image differs only when the changed field is the one the mode draws.
    QCOMPARE(captionChanged != before, bold);
    QCOMPARE(notesChanged != before, !bold);
}

void TestTileList::detailRatioSizesPictureArea_data()
{
    QTest::addColumn<qreal>("ratio");
    // -1 leaves the ratio unset, and the test then expects the default 0.85.
    QTest::newRow("default") << -1.0;
    QTest::newRow("mail list") << 0.80;
    QTest::newRow("half") << 0.5;
}

// A tall picture fills the picture area's height, which is the ratio of the tile's height.
void TestTileList::detailRatioSizesPictureArea()
{
    QFETCH(qreal, ratio);
    TileList list;
    list.resize(400, 1000);
    if (ratio > 0)
        list.setDetailRatio(ratio);
    else
        ratio = 0.85;
    QCOMPARE(list.detailRatio(), ratio);
    list.addTile();
    // A picture four times taller than wide is limited by the area's height, not its width.
    QImage tall(100, 400, QImage::Format_RGB32);
    tall.fill(QColor(10, 200, 30));
    list.setPicture(0, tall);

    const QImage shot = list.grab().toImage();
    const QRect tile = list.tileRect(0);
    // Counts the exact green rows in the tile's middle column; with a 200-pixel tile at 0.85 about
    // 170 are expected, within 5.
    const int rows = rowsOfColour(shot, tile.center().x(), QColor(10, 200, 30).rgb());
    // Only the tile's margins may be missing.
    QVERIFY2(qAbs(rows - tile.height() * ratio) <= 5, qPrintable(QString::number(rows)));
}

void TestTileList::captionIsWholeBelowPicture_data()
{
    QTest::addColumn<QString>("styleFile");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");

    // One style of each font size the styles use.
    const QRegularExpression fontSize(QStringLiteral("font-size:\\s*(\\d+)pt"));
    QSet<int> sizes;
    const QDir styles(QStringLiteral(CORVANO_STYLES_DIR));
    const QStringList files = styles.entryList({QStringLiteral("*.Style")}, QDir::Files);
    QVERIFY(files.size() >= 36);
    for (const QString &name : files) {
        QFile file(styles.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Takes the first font size given in points in each style file.
        const auto match = fontSize.match(QString::fromUtf8(file.readAll()));
        QVERIFY2(match.hasMatch(), qPrintable(name));
        const int points = match.captured(1).toInt();
        // Only the first style with each point size gets rows, one bold and one plain.
        if (sizes.contains(points))
            continue;
        sizes.insert(points);
        for (bool bold : {true, false})
            QTest::addRow("%dpt %s, %s", points, qPrintable(name), bold ? "bold" : "plain")
                << file.fileName() << points << bold;
    }
    // At least two different sizes must be found.
    QVERIFY(sizes.size() >= 2);
}

// The caption has the full height of its font, accents and descenders included, and the picture
// keeps clear of it: every row of the text's ink is drawn inside the tile below the picture.
void TestTileList::captionIsWholeBelowPicture()
{
    QFETCH(QString, styleFile);
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFile file(styleFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Accented capitals and descenders make the text reach the font's full height above and below.
    const QString text = QStringLiteral("ÉÅgjpqy");

    TileList list;
    list.setStyleSheet(QString::fromUtf8(file.readAll()));
    list.setBold(bold);
    list.resize(560, 420); // 4 x 4 tiles of 140 x 100
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The style sheet sets the list's font to the size found in the file.
    QCOMPARE(QFontInfo(list.font()).pointSize(), points);
    list.beginUpdate();
    for (int i = 0; i < 16; ++i) {
        list.addTile();
        list.setCaption(i, text);
        list.setNotes(i, text);
    }
    list.endUpdate();

    QFont font = list.font();
    font.setBold(bold);
    // Uses the list's font with the tile's bold setting, the same font the caption is expected to
    // use.
    const QFontMetrics metrics(font);
    const int index = 5; // a tile with neighbours on every side
    const QRect tile = list.tileRect(index);
    const QRect picture = list.pictureRect(index);
    const QRect caption = list.captionRect(index);

    // The text's own ink, drawn alone, against what the tile shows of it.
    QImage alone(metrics.boundingRect(text).size() + QSize(20, 20), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The baseline at 10 plus ascent leaves a 10-pixel margin above, inside the 20 pixels
        // added to the image size.
        painter.drawText(QPoint(10, 10 + metrics.ascent()), text);
    }
    // The height of the text's ink when nothing can clip it.
    const auto [aloneTop, aloneBottom] = inkRows(alone, alone.rect(), qRgb(255, 255, 255));
    QVERIFY(aloneTop >= 0);

    const QImage shot = list.grab().toImage();
    // Inside the tile's fill, which has no picture: only the caption differs from it.
    const QRect filled = tile.adjusted(3, 3, -3, -3);
    const QRgb background = shot.pixel(filled.topLeft());
    // Any row inside the inset that differs from its top-left pixel is caption ink.
    const auto [top, bottom] = inkRows(shot, filled, background);
    QVERIFY(top >= 0);
    QVERIFY2(top > picture.bottom(),
             qPrintable(
                 QStringLiteral("ink from row %1, picture to %2").arg(top).arg(picture.bottom())));
    // The same ink height as the text drawn alone means no row of the caption was clipped.
    QCOMPARE(bottom - top, aloneBottom - aloneTop);

    QVERIFY(!picture.isEmpty());
    QVERIFY(tile.contains(caption));
    QVERIFY(!caption.intersects(picture));
    // The caption box holds the font's ascent plus descent and the text's bounding box.
    QVERIFY(caption.height() >= metrics.ascent() + metrics.descent());
    QVERIFY(caption.height() >= metrics.boundingRect(text).height());
}

// Only tile 1 gets a background colour; tile 0 keeps the default fill.
void TestTileList::backgroundColourFillsTile()
{
    TileList list;
    list.resize(400, 300);
    list.addTile();
    list.addTile();
    list.setBackgroundColor(1, QColor(0xFFFF00FF));
    const QImage shot = list.grab().toImage();
    // Six pixels right of and three above the tile's bottom-left corner is inside the tile's fill,
    // below its picture.
    const QPoint inside = list.tileRect(1).bottomLeft() + QPoint(6, -3);
    QCOMPARE(shot.pixel(inside), QColor(0xFFFF00FF).rgb());
    // The neighbour has no colour set and must not show tile 1's colour.
    QVERIFY(shot.pixel(list.tileRect(0).bottomLeft() + QPoint(6, -3)) != QColor(0xFFFF00FF).rgb());
}

void TestTileList::detailTextFillsAreaOfTilesWithoutPicture_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("inked");
    // Ink is expected only when detail text is shown and no picture takes the area.
    QTest::newRow("shown, no picture") << true << false << true;
    QTest::newRow("not shown") << false << false << false;
    QTest::newRow("shown, picture takes the area") << true << true << false;
}

// A message tile has no picture: its subject stands in the upper area of the tile, and only
// when the list is asked to show it there.
void TestTileList::detailTextFillsAreaOfTilesWithoutPicture()
{
    QFETCH(bool, shown);
    QFETCH(bool, withPicture);
    QFETCH(bool, inked);
    TileList list;
    list.resize(400, 300);
    // One row of two tiles gives a single large tile to inspect.
    list.setColumns(2);
    list.setRowsPerPage(1);
    list.setDetailRatio(0.8);
    list.setDetailTextShown(shown);
    QCOMPARE(list.detailTextShown(), shown);
    // Text ink has gray value 29 and the base is white at 255, so text pixels fall below 128 and
    // the background does not.
    const QColor ink(0xFF102030);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::white);
    list.setPalette(palette);
    const int index = list.addTile();
    list.setDetailCaption(index, QStringLiteral("Subject of the message"));
    list.setDetailNotes(index, QStringLiteral("Subject of the message"));
    if (withPicture) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        list.setPicture(index, picture);
    }
    const QImage shot = list.grab().toImage();
    const QRect area = list.pictureRect(index);
    // The picture area exists even when the tile has no picture.
    QVERIFY(!area.isEmpty());
    // The detail area is the upper 80 per cent of the tile.
    QVERIFY(qAbs(area.bottom() -
                 (list.tileRect(index).top() + qRound(list.tileRect(index).height() * 0.8))) <= 1);
    // Counts dark pixels in the picture area; a white picture adds none, so any ink there comes
    // from text.
    int inkPixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            inkPixels += qGray(shot.pixel(x, y)) < 128;
    QCOMPARE(inkPixels > 0, inked);
}

// Counts paint events delivered to the object it is installed on.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        // Returning false lets each paint event through, so counting does not stop painting.
        return false;
    }
};

// Nested beginUpdate calls must hold off painting until the last endUpdate.
void TestTileList::noRepaintWhileUpdating()
{
    TileList list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Lets the first paints after showing happen before counting starts, so they are not counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    list.installEventFilter(&counter);

    // Two outer levels plus fill's own pair: after one outer endUpdate one level is still open.
    list.beginUpdate();
    list.beginUpdate();
    fill(list, 20);
    list.setCaption(3, "changed");
    list.endUpdate();
    QCoreApplication::processEvents();
    // No paint reached the list while one update level was still open.
    QCOMPARE(counter.paints, 0);
    // The tile count is already in effect: 20 tiles at the default 16 per page make two pages.
    QCOMPARE(list.pageCount(), 2);
    list.endUpdate();
    // The last endUpdate leads to a repaint.
    QTRY_VERIFY(counter.paints > 0);
}

QTEST_MAIN(TestTileList)
#include "tst_tilelist.moc"
