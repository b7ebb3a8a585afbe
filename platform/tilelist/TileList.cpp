// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tilelist/TileList.h"

#include "platform/tilelist/ThumbnailLoader.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Gap between a cell's edge and the tile's filled inner rectangle; the picture area is inset by
// twice this.
constexpr int kTileMargin = 2;
// Space between the grid and the page bar, used by the layout and again when gridRect sizes the
// grid.
constexpr int kBarSpacing = 4;
// Pictures are never decoded smaller than this, so tiles laid out before the window is shown
// (when they are still tiny) do not end up with blurry thumbnails.
constexpr QSize kMinimumPictureSize(256, 192);
// One notch of a common mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
// Accented capitals and descenders: the tallest line a caption may hold.
const QString kTallestLine = QStringLiteral("ÅÉÇÖgjpqy");

// Rows a line of text needs above and below its baseline. Some fonts draw accents above
// their ascent, so the ink of the tallest line counts too.
struct LineExtent
{
    int above;
    int below;
};

// Takes the larger of the font's metrics and the ink of kTallestLine on each side of the baseline;
// ink.bottom() + 1 turns the lowest inked row into a row count.
LineExtent lineExtent(const QFontMetrics &metrics)
{
    const QRect ink = metrics.boundingRect(kTallestLine);
    return {qMax(metrics.ascent(), -ink.top()), qMax(metrics.descent(), ink.bottom() + 1)};
}

} // namespace

// Tiles are not child widgets: they are painted into the space the stretch leaves above the page
// bar. refreshControls runs at the end so the bar shows "Page 1 of 1" from the start.
TileList::TileList(QWidget *parent)
    : QWidget(parent), m_loader(new ThumbnailLoader(this)), m_previous(new QToolButton(this)),
      m_next(new QToolButton(this)), m_pageLabel(new QLabel(this))
{
    // Lets a style sheet background apply; paintEvent draws PE_Widget for the same reason.
    setAttribute(Qt::WA_StyledBackground);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setToolTip(tr("Previous page"));
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(tr("Next page"));
    m_pageLabel->setAlignment(Qt::AlignCenter);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_pageLabel, 1);
    bar->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kBarSpacing);
    // The stretch pushes the bar to the bottom. The grid's own rectangle comes from gridRect, not
    // from a layout item.
    layout->addStretch(1);
    layout->addLayout(bar);

    connect(m_previous, &QToolButton::clicked, this, &TileList::previousPage);
    connect(m_next, &QToolButton::clicked, this, &TileList::nextPage);
    // Loader results reach tiles only through thumbnailReady, which matches each result against
    // the tile's pending request.
    connect(m_loader, &ThumbnailLoader::thumbnailReady, this, &TileList::thumbnailReady);
    connect(m_loader, &ThumbnailLoader::idle, this, &TileList::allPicturesReady);
    refreshControls();
}

// --- shape ---------------------------------------------------------------------------------

void TileList::setColumns(int columns)
{
    // At least one column, because cellSize and the grid arithmetic divide by it.
    m_columns = qMax(1, columns);
    changed();
}

void TileList::setRowsPerPage(int rows)
{
    // Zero means the rows follow the widget's height (see visibleRows).
    m_rowsPerPage = qMax(0, rows);
    changed();
}

void TileList::setRowHeight(int pixels)
{
    // Zero lets cellSize derive the height.
    m_rowHeight = qMax(0, pixels);
    changed();
}

void TileList::setColumnWidth(int pixels)
{
    // Zero shares the grid's width evenly among the columns.
    m_columnWidth = qMax(0, pixels);
    changed();
}

void TileList::setDetailRatio(qreal ratio)
{
    // The share of the tile's height the picture may take.
    m_detailRatio = qBound(0.0, ratio, 1.0);
    changed();
}

void TileList::setDetailTextShown(bool shown)
{
    m_detailText = shown;
    changed();
}

void TileList::setBold(bool bold)
{
    m_bold = bold;
    changed();
}

QRect TileList::gridRect() const
{
    // The bar's height comes from size hints rather than geometry, so it is known before the
    // layout has placed the bar.
    const int bar = qMax(m_previous->sizeHint().height(), m_pageLabel->sizeHint().height());
    return QRect(0, 0, width(), qMax(0, height() - bar - kBarSpacing));
}

int TileList::visibleRows() const
{
    // Without a fixed row count, as many whole cells as fit, never fewer than one. For example, a
    // grid 500 high with cells 150 high gives 3 rows.
    if (m_rowsPerPage > 0)
        return m_rowsPerPage;
    return qMax(1, gridRect().height() / qMax(1, cellSize().height()));
}

QSize TileList::cellSize() const
{
    const QRect grid = gridRect();
    // cellSize reads m_rowsPerPage rather than visibleRows, which avoids recursion. For example,
    // 800 wide with 4 columns gives cells 200 wide; with no row height and no rows per page they
    // are 200*3/4 = 150 high.
    const int width = m_columnWidth > 0 ? m_columnWidth : grid.width() / m_columns;
    int height = m_rowHeight;
    if (height <= 0)
        height = m_rowsPerPage > 0 ? grid.height() / m_rowsPerPage : width * 3 / 4;
    return QSize(qMax(1, width), qMax(1, height));
}

int TileList::tilesPerPage() const
{
    return m_columns * visibleRows();
}

int TileList::pageCount() const
{
    const int perPage = tilesPerPage();
    // Rounds up and never drops below one page, even with no tiles. For example, 10 tiles at 6 per
    // page give 2 pages.
    return qMax(1, (count() + perPage - 1) / perPage);
}

QRect TileList::tileRect(int index) const
{
    const int perPage = tilesPerPage();
    // Tiles not on the shown page get an empty rectangle, which callers treat as not shown.
    const int onPage = index - m_page * perPage;
    if (index < 0 || index >= count() || onPage < 0 || onPage >= perPage)
        return {};
    const QSize cell = cellSize();
    // Tiles are laid out row by row. For example, onPage 5 with 4 columns lands in column 1 of row
    // 1.
    return QRect(QPoint(onPage % m_columns * cell.width(), onPage / m_columns * cell.height()),
                 cell);
}

int TileList::tileAt(const QPoint &pos) const
{
    const QRect grid = gridRect();
    const QSize cell = cellSize();
    // Clicks and tooltips in the page bar fall outside the grid.
    if (!grid.contains(pos))
        return -1;
    const int column = pos.x() / cell.width();
    const int row = pos.y() / cell.height();
    // With fixed cell sizes there can be space right of the last column or below the last row.
    if (column >= m_columns || row >= visibleRows())
        return -1;
    const int index = m_page * tilesPerPage() + row * m_columns + column;
    // The last page may be only partly filled.
    return index < count() ? index : -1;
}

QRect TileList::pictureRect(int index) const
{
    const QRect tile = tileRect(index);
    return tile.isEmpty() ? QRect() : pictureArea(tile);
}

QRect TileList::captionRect(int index) const
{
    const QRect tile = tileRect(index);
    return tile.isEmpty() ? QRect() : captionArea(tile);
}

// The picture takes the detail share of the tile's height, but never the caption's rows.
QRect TileList::pictureArea(const QRect &tile) const
{
    // The bottom is the lower of the detail-ratio line and the caption's top. For example, a tile
    // 150 high at y 0 with ratio 0.75 and caption height 20: captionTop = 149 - 2 - 20 + 1 = 128,
    // qRound(112.5) = 113, so the bottom is 112 and the picture spans rows 4 to 112.
    const int top = tile.top() + 2 * kTileMargin;
    const int captionTop = tile.bottom() - kTileMargin - captionHeight() + 1;
    const int bottom = qMin(tile.top() + qRound(tile.height() * m_detailRatio), captionTop) - 1;
    return QRect(QPoint(tile.left() + 2 * kTileMargin, top),
                 QPoint(tile.right() - 2 * kTileMargin, qMax(top - 1, bottom)));
}

// All of the tile below the picture; at least the caption's height.
QRect TileList::captionArea(const QRect &tile) const
{
    const QRect inner = tile.adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin);
    // The caption starts right below the picture, so a smaller detail ratio gives it more room.
    const int top = pictureArea(tile).bottom() + 1;
    return QRect(QPoint(inner.left() + kTileMargin, top),
                 QPoint(inner.right() - kTileMargin, inner.bottom()));
}

QFont TileList::captionFont() const
{
    QFont font = this->font();
    font.setBold(m_bold);
    return font;
}

int TileList::captionHeight() const
{
    const LineExtent line = lineExtent(QFontMetrics(captionFont()));
    // The caption's line rows plus one margin.
    return line.above + line.below + kTileMargin;
}

QSize TileList::pictureSize() const
{
    // Measured in device pixels for a cell at the origin, so thumbnails are sharp on high-density
    // screens. For example, at ratio 2 an area of 192×109 asks for 384×218, which is then raised
    // to the minimum of 256×192 where smaller.
    const QSize shown = pictureArea(QRect(QPoint(), cellSize())).size() * devicePixelRatioF();
    return shown.expandedTo(kMinimumPictureSize);
}

// --- tiles ---------------------------------------------------------------------------------

TileList::Tile *TileList::tileAtIndex(int index)
{
    // Out-of-range indexes give null, which every accessor below turns into a no-op or a default
    // value.
    return index >= 0 && index < count() ? &m_tiles[index] : nullptr;
}

const TileList::Tile *TileList::tileAtIndex(int index) const
{
    return index >= 0 && index < count() ? &m_tiles[index] : nullptr;
}

int TileList::addTile()
{
    m_tiles.append(Tile());
    changed();
    return count() - 1;
}

void TileList::clear()
{
    m_tiles.clear();
    // Clearing the loader makes decodes still in flight stale, so their results cannot land on new
    // tiles that reuse the same indexes.
    m_loader->clear();
    m_selected = -1;
    const bool pageMoved = m_page != 0;
    m_page = 0;
    prioritiseShownPage();
    changed();
    // Emitted after changed(), so the page label already reads page 1 when listeners run.
    if (pageMoved)
        emit pageChanged(0);
}

void TileList::beginUpdate()
{
    // Calls nest; only the outermost endUpdate catches up on the deferred refresh.
    ++m_updateDepth;
}

void TileList::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        changed();
}

void TileList::changed()
{
    // While batched, both the controls refresh and the repaint are deferred to endUpdate.
    if (m_updateDepth > 0)
        return;
    refreshControls();
    update();
}

void TileList::refreshControls()
{
    const int pages = pageCount();
    // When tiles were removed or pages grew larger, the page moves back to the last one and the
    // loader is told. For example, page index 3 with 2 pages becomes 1.
    if (m_page >= pages) {
        m_page = pages - 1;
        prioritiseShownPage();
        emit pageChanged(m_page);
    }
    m_pageLabel->setText(tr("Page %1 of %2").arg(m_page + 1).arg(pages));
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < pages - 1);
}

// Each expansion defines a getter that returns an empty string for a bad index, and a setter that
// ignores a bad index and otherwise repaints.
#define TILE_FIELD(Getter, Setter, member)                                                         \
    QString TileList::Getter(int index) const                                                      \
    {                                                                                              \
        const Tile *tile = tileAtIndex(index);                                                     \
        return tile ? tile->member : QString();                                                    \
    }                                                                                              \
    void TileList::Setter(int index, const QString &text)                                          \
    {                                                                                              \
        if (Tile *tile = tileAtIndex(index)) {                                                     \
            tile->member = text;                                                                   \
            changed();                                                                             \
        }                                                                                          \
    }

TILE_FIELD(caption, setCaption, caption)
TILE_FIELD(notes, setNotes, notes)
TILE_FIELD(badge, setBadge, badge)
TILE_FIELD(dataString, setDataString, data)
TILE_FIELD(detailCaption, setDetailCaption, detailCaption)
TILE_FIELD(detailNotes, setDetailNotes, detailNotes)
#undef TILE_FIELD

int TileList::tag(int index) const
{
    const Tile *tile = tileAtIndex(index);
    return tile ? tile->tag : -1;
}

void TileList::setTag(int index, int tag)
{
    // The tag is never drawn, so setting it does not repaint.
    if (Tile *tile = tileAtIndex(index))
        tile->tag = tag;
}

QColor TileList::backgroundColor(int index) const
{
    const Tile *tile = tileAtIndex(index);
    return tile ? tile->background : QColor();
}

void TileList::setBackgroundColor(int index, const QColor &color)
{
    if (Tile *tile = tileAtIndex(index)) {
        tile->background = color;
        changed();
    }
}

QImage TileList::picture(int index) const
{
    const Tile *tile = tileAtIndex(index);
    return tile ? tile->picture : QImage();
}

void TileList::setPicture(int index, const QImage &picture)
{
    if (Tile *tile = tileAtIndex(index)) {
        tile->picture = picture;
        tile->pendingRequest = 0; // a load still under way must not replace it
        // An explicit picture also clears an earlier failure.
        tile->failed = false;
        changed();
    }
}

// --- pictures ------------------------------------------------------------------------------

void TileList::loadPicture(int index, const QString &path)
{
    Tile *tile = tileAtIndex(index);
    if (!tile)
        return;
    tile->failed = false;
    // The priority range is refreshed before queuing, since the page size may have changed since
    // it was last set.
    prioritiseShownPage();
    // The decode size is fixed at request time, so a later resize does not decode the picture
    // again. The new request number replaces any earlier one, so an older result for this tile is
    // ignored.
    tile->pendingRequest = m_loader->request(index, path, pictureSize());
}

bool TileList::pictureFailed(int index) const
{
    const Tile *tile = tileAtIndex(index);
    return tile && tile->failed;
}

bool TileList::picturePending(int index) const
{
    const Tile *tile = tileAtIndex(index);
    return tile && tile->pendingRequest != 0;
}

void TileList::thumbnailReady(const Thumbnail &thumbnail)
{
    Tile *tile = tileAtIndex(thumbnail.index);
    // Only the result of the tile's latest request is taken. After setPicture the pending number
    // is 0, which never matches because request numbers start at 1.
    if (!tile || tile->pendingRequest != thumbnail.request)
        return;
    tile->pendingRequest = 0;
    tile->picture = thumbnail.image;
    // A null image replaces the old picture and marks the tile as failed.
    tile->failed = thumbnail.image.isNull();
    // Inside a batch the tile is left for endUpdate to repaint.
    if (m_updateDepth == 0)
        update(tileRect(thumbnail.index));
    if (!tile->failed)
        emit pictureReady(thumbnail.index);
}

void TileList::prioritiseShownPage()
{
    const int perPage = tilesPerPage();
    // An inclusive range: page 2 with 12 tiles per page gives 24 to 35.
    m_loader->setPriorityRange(m_page * perPage, m_page * perPage + perPage - 1);
}

// --- selection and pages -------------------------------------------------------------------

void TileList::setSelectedIndex(int index)
{
    // Any out-of-range index clears the selection.
    const int selected = index >= 0 && index < count() ? index : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    changed();
}

void TileList::setPageIndex(int page)
{
    // The page is clamped to the valid range, and nothing is emitted when it does not change.
    const int bounded = qBound(0, page, pageCount() - 1);
    if (bounded == m_page)
        return;
    m_page = bounded;
    prioritiseShownPage();
    changed();
    emit pageChanged(m_page);
}

// --- events --------------------------------------------------------------------------------

void TileList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = tileAt(event->position().toPoint());
    // A click outside every tile leaves the selection as it is.
    if (index < 0)
        return;
    setSelectedIndex(index);
    emit tileClicked(index);
}

void TileList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows that fill the height change the page size; keep the page in range.
    refreshControls();
    // Resizing can change the page size, so the priority range follows it.
    prioritiseShownPage();
}

void TileList::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels and touchpads send parts of a notch; a page turns per whole notch.
    m_wheelAngle += event->angleDelta().y();
    // Integer division keeps the sign and the remainder carries over. For example, three deltas of
    // 40 make one notch and turn back one page; -200 makes -1 notch and leaves -80.
    const int notches = m_wheelAngle / kWheelNotch;
    m_wheelAngle -= notches * kWheelNotch;
    setPageIndex(m_page - notches); // turning the wheel down goes towards the end
    event->accept();
}

bool TileList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Tile *tile = tileAtIndex(tileAt(help->pos()));
        QString text;
        if (tile) {
            text = tile->detailCaption;
            // Notes equal to the caption are not shown twice.
            if (!tile->detailNotes.isEmpty() && tile->detailNotes != tile->detailCaption)
                text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + tile->detailNotes;
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Returning true keeps QWidget from showing the widget's own tooltip instead.
        return true;
    }
    return QWidget::event(event);
}

void TileList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clipping keeps tiles from painting over the page bar.
    painter.setClipRect(gridRect());
    const int first = m_page * tilesPerPage();
    // The last page may hold fewer tiles than a full page.
    const int last = qMin(count(), first + tilesPerPage());
    for (int index = first; index < last; ++index)
        paintTile(painter, index, tileRect(index));
}

void TileList::paintTile(QPainter &painter, int index, const QRect &rect) const
{
    const Tile &tile = m_tiles[index];
    const QPalette &pal = palette();
    const bool selected = index == m_selected;
    const QRect inner = rect.adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin);

    painter.fillRect(inner,
                     tile.background.isValid() ? tile.background : pal.color(QPalette::Base));
    if (selected) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 2));
        // A 2-pixel pen inset by 1 keeps the whole outline inside the inner rectangle.
        painter.drawRect(inner.adjusted(1, 1, -1, -1));
    }

    const QRect pictureArea = this->pictureArea(rect);
    if (!tile.picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Image sizes are in device pixels, so dividing by the ratio gives the logical size.
        // Pictures are only shrunk to fit, never enlarged. For example, 384×288 at ratio 2 is
        // 192×144, which an area of 192×109 scales to 145×109.
        QSize shown = (QSizeF(tile.picture.size()) / ratio).toSize();
        if (shown.width() > pictureArea.width() || shown.height() > pictureArea.height())
            shown.scale(pictureArea.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), shown);
        target.moveCenter(pictureArea.center());
        painter.drawImage(target, tile.picture);
    }

    // The detail text fills the picture area only while there is no picture, that is while
    // loading, after a failure, or when none was set.
    if (m_detailText && tile.picture.isNull())
        paintDetailText(painter, tile, pictureArea.adjusted(kTileMargin, 0, -kTileMargin, 0));

    const QRect textArea = captionArea(rect);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const LineExtent line = lineExtent(metrics);
    const QString text =
        metrics.elidedText(m_bold ? tile.caption : tile.notes, Qt::ElideRight, textArea.width());
    const QPoint baseline(
        textArea.left() + (textArea.width() - metrics.horizontalAdvance(text)) / 2,
        textArea.top() + (textArea.height() - line.above - line.below) / 2 + line.above);
    painter.setFont(font);
    painter.setPen(pal.color(selected ? QPalette::Highlight : QPalette::Text));
    painter.drawText(baseline, text);

    if (!tile.badge.isEmpty()) {
        QFont small = this->font();
        // The badge uses 80% of the font size, takes at most half the inner width, and sits 2
        // pixels in from the top-right corner, padded 8 pixels wide and 2 high.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        const QFontMetrics badgeMetrics(small);
        const QString badgeText =
            badgeMetrics.elidedText(tile.badge, Qt::ElideRight, inner.width() / 2);
        const QSize size(badgeMetrics.horizontalAdvance(badgeText) + 8, badgeMetrics.height() + 2);
        const QRect badgeRect(QPoint(inner.right() - size.width() - 2, inner.top() + 2), size);
        painter.setFont(small);
        painter.fillRect(badgeRect, pal.color(QPalette::ToolTipBase));
        painter.setPen(pal.color(QPalette::ToolTipText));
        painter.drawText(badgeRect, Qt::AlignCenter, badgeText);
    }
}

// The detail caption above the detail notes, each wrapped to the area and cut at its foot.
void TileList::paintDetailText(QPainter &painter, const Tile &tile, const QRect &area) const
{
    // A tile too short for a picture area draws no detail text.
    if (area.height() <= 0)
        return;
    // save/restore keeps this clip, pen and font from leaking into the caption drawing that
    // follows.
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // The caption's bounding height tells where the notes may start.
    QRect used = painter.boundingRect(area, flags, tile.detailCaption);
    painter.drawText(area, flags, tile.detailCaption);
    if (!tile.detailNotes.isEmpty() && tile.detailNotes != tile.detailCaption) {
        const QRect rest = area.adjusted(0, used.height(), 0, 0);
        // The notes are drawn only if room is left below the caption.
        if (rest.height() > 0)
            painter.drawText(rest, flags, tile.detailNotes);
    }
    painter.restore();
}
