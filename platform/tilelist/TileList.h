// SPDX-License-Identifier: GPL-3.0-or-later
// A paged grid of tiles (caption, notes, badge, picture and data per tile) with page controls;
// the arrows and the mouse wheel turn the pages.
// Pictures load at tile size in the background and appear as soon as each one is ready.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QToolButton;
class ThumbnailLoader;
struct Thumbnail;

class TileList : public QWidget
{
    Q_OBJECT
public:
    explicit TileList(QWidget *parent = nullptr);

    // Grid shape. Rows per page 0: as many rows as fit the height. Row height or column
    // width 0: fit the widget (an automatic row keeps tiles 4:3 when rows also fit the height).
    void setColumns(int columns);
    int columns() const { return m_columns; }
    void setRowsPerPage(int rows);
    int rowsPerPage() const { return m_rowsPerPage; }
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    void setColumnWidth(int pixels);
    int columnWidth() const { return m_columnWidth; }
    int tilesPerPage() const;

    // Fraction of the tile height given to the picture and detail area (0.85 by default).
    void setDetailRatio(qreal ratio);
    qreal detailRatio() const { return m_detailRatio; }
    // A tile without a picture shows its detail caption and detail notes in the picture's
    // area instead (off by default: picture lists keep that area for the picture).
    void setDetailTextShown(bool shown);
    bool detailTextShown() const { return m_detailText; }
    // Bold: each tile shows its caption in bold; plain: its notes in the plain style.
    void setBold(bool bold);
    bool isBold() const { return m_bold; }

    int count() const { return int(m_tiles.size()); }
    int addTile();
    void clear();
    // Between these, tile changes do not repaint; updates nest.
    void beginUpdate();
    void endUpdate();

    QString caption(int index) const;
    void setCaption(int index, const QString &text);
    QString notes(int index) const;
    void setNotes(int index, const QString &text);
    QString badge(int index) const;
    void setBadge(int index, const QString &text);
    QString dataString(int index) const;
    void setDataString(int index, const QString &text);
    QString detailCaption(int index) const;
    void setDetailCaption(int index, const QString &text);
    QString detailNotes(int index) const;
    void setDetailNotes(int index, const QString &text);
    int tag(int index) const;
    void setTag(int index, int tag);
    // An invalid colour (the default) paints the tile in the palette's colours.
    QColor backgroundColor(int index) const;
    void setBackgroundColor(int index, const QColor &color);
    QImage picture(int index) const;
    void setPicture(int index, const QImage &picture);

    // Decodes the file in the background at tile size, visible page first. A file that cannot
    // be decoded leaves the tile without a picture and pictureFailed() true.
    void loadPicture(int index, const QString &path);
    bool pictureFailed(int index) const;
    bool picturePending(int index) const;
    // The box a picture is decoded to, in device pixels.
    QSize pictureSize() const;

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    int pageIndex() const { return m_page; }
    void setPageIndex(int page);
    int pageCount() const;
    void nextPage() { setPageIndex(m_page + 1); }
    void previousPage() { setPageIndex(m_page - 1); }

    // Tile index at a point of the widget, -1 for none.
    int tileAt(const QPoint &pos) const;
    // Where a tile, its picture and its caption are drawn; empty when it is not on the shown page.
    QRect tileRect(int index) const;
    QRect pictureRect(int index) const;
    QRect captionRect(int index) const;

signals:
    void tileClicked(int index);
    void pageChanged(int page);
    void pictureReady(int index);
    // No picture load is pending any more.
    void allPicturesReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Tile
    {
        QString caption, notes, badge, data, detailCaption, detailNotes;
        QImage picture;
        QColor background;
        int tag = -1;
        quint64 pendingRequest = 0;
        bool failed = false;
    };

    Tile *tileAtIndex(int index);
    const Tile *tileAtIndex(int index) const;
    QRect gridRect() const;
    QSize cellSize() const;
    int visibleRows() const;
    QRect pictureArea(const QRect &tile) const;
    QRect captionArea(const QRect &tile) const;
    QFont captionFont() const;
    int captionHeight() const;
    void paintTile(QPainter &painter, int index, const QRect &rect) const;
    void paintDetailText(QPainter &painter, const Tile &tile, const QRect &area) const;
    void thumbnailReady(const Thumbnail &thumbnail);
    void changed();
    void refreshControls();
    void prioritiseShownPage();

    QVector<Tile> m_tiles;
    ThumbnailLoader *m_loader;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_pageLabel;
    int m_columns = 4;
    int m_rowsPerPage = 4;
    int m_rowHeight = 0;
    int m_columnWidth = 0;
    qreal m_detailRatio = 0.85;
    bool m_bold = true;
    bool m_detailText = false;
    int m_updateDepth = 0;
    int m_selected = -1;
    int m_page = 0;
    int m_wheelAngle = 0; // wheel turn not yet amounting to a page
};
