// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tilelist/PhotoLabel.h"

#include <QPainter>

PhotoLabel::PhotoLabel(QWidget *parent) : QLabel(parent) {}

// Fits the picture's device-independent size into the contents rectangle, keeping its proportions,
// which may enlarge a small picture. For example, 400×300 in 200×200 becomes 200×150, centred 25
// pixels down. With no picture or no room the result is empty.
QRect PhotoLabel::pictureRect() const
{
    const QPixmap shown = pixmap();
    const QRect area = contentsRect();
    if (shown.isNull() || area.isEmpty())
        return {};
    QRect rect(QPoint(0, 0),
               shown.deviceIndependentSize().toSize().scaled(area.size(), Qt::KeepAspectRatio));
    rect.moveCenter(area.center());
    return rect;
}

void PhotoLabel::paintEvent(QPaintEvent *event)
{
    const QRect rect = pictureRect();
    // With nothing to place, the label draws itself as usual, text included.
    if (rect.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // the frame alone; the picture is ours to place
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // drawPixmap scales the full-size pixmap into the fitted rectangle.
    painter.drawPixmap(rect, pixmap());
}
