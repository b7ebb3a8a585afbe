// SPDX-License-Identifier: GPL-3.0-or-later
// Photos decoded for the player through the shared reader: EXIF orientation applied and, for
// large photos, decoded at the size the player's view can show.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace PhotoDecode {

// Longest side of a texture.
constexpr int MaxSide = 2048;
// Textures are never made smaller than this, so a small or not yet laid out view still gets a
// picture that stays sharp when the window grows.
constexpr int MinSide = 1024;

// The longest texture side a view of this size in device pixels needs.
int sideFor(QSize view);
// The size a photo of this size is decoded at: shrunk, aspect kept, to fit a square of
// longSide, never enlarged.
QSize textureSize(QSize original, int longSide = MaxSide);
// A null image when the file cannot be decoded.
QImage forTexture(const QString &path, int longSide = MaxSide);
QImage fullSize(const QString &path);

} // namespace PhotoDecode
