// SPDX-License-Identifier: GPL-3.0-or-later
// The one way photos are decoded, so that the tiles, the player and the preview agree on which
// files are photos: upright (EXIF orientation applied), fitted into a bound, and a file that
// decodes only in part counts as not decodable.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace PhotoReader {

struct Result
{
    QImage image;  // RGB32, or ARGB32_Premultiplied when the photo has transparency
    QString error; // why there is no image; empty when there is one
    bool ok() const { return !image.isNull(); }
};

// The most pixels a photo may have (1 GB as RGB32): enough for any camera's photo; a file that
// claims more is refused before any decoding, whatever size it is asked for.
constexpr qint64 MaxPixels = 250'000'000;

// Decodes the photo at path fitted into bound (upright sizes, aspect kept, never enlarged); an
// empty bound keeps the photo's own size. Below full size JPEG decodes from its DCT data.
Result read(const QString &path, QSize bound = {});

// Whether a picture of this size is more than a photo may be, and the reason given for it.
bool tooManyPixels(QSize size);
QString tooManyPixelsError(QSize size);

// The size a picture of this size is shown at inside bound: shrunk, aspect kept, at least a
// pixel on each side; an empty bound, or a picture that fits, keeps its size.
QSize fitted(QSize size, QSize bound);

} // namespace PhotoReader
