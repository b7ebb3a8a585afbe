// SPDX-License-Identifier: GPL-3.0-or-later
// Photos decoded for the screen: EXIF orientation applied and, for large photos, decoded at a
// reduced size that JPEG can produce directly from its DCT data.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace PhotoDecode {

// Longest side of a texture.
constexpr int MaxSide = 2048;

// The size a photo of this size is decoded at: the original halved until it fits MaxSide.
QSize textureSize(QSize original);
// A null image when the file cannot be decoded.
QImage forTexture(const QString &path);
QImage fullSize(const QString &path);

} // namespace PhotoDecode
