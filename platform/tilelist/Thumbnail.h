// SPDX-License-Identifier: GPL-3.0-or-later
// One decoded tile picture as it travels from a worker thread back to the list.
#pragma once

#include <QImage>
#include <QMetaType>

struct Thumbnail
{
    quint64 generation = 0; // the loader's generation when the request was made
    quint64 request = 0;    // unique per request, so a newer load of the same tile wins
    int index = -1;         // tile index
    QImage image;           // null when the file could not be decoded
};

Q_DECLARE_METATYPE(Thumbnail)
