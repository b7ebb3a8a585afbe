// SPDX-License-Identifier: GPL-3.0-or-later
// A label that shows its picture whole and upright in its own proportions, centred, however the
// label is shaped; pixmap() stays the picture as it was given, at full size.
#pragma once

#include <QLabel>

class PhotoLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PhotoLabel(QWidget *parent = nullptr);

    // Where the picture is drawn inside the label.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
