// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG photos decoded smaller straight through libjpeg, for the player's photo changes: the
// scaled DCT takes the smallest of the eighth steps that still covers the size asked for, the
// rows come out in the program's pixel format, and the rows and columns of that size are picked
// as libjpeg hands the rows out, with no whole decoded picture in between.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace JpegScaledDecoder {

// The photo as stored (no EXIF turn) at exactly size, RGB32. A null image when the file is one
// for Qt's own reader: colours stored as CMYK, or data libjpeg finds damaged or warns about.
QImage read(const QByteArray &jpeg, QSize size);

} // namespace JpegScaledDecoder
