// SPDX-License-Identifier: GPL-3.0-or-later
// Photos decoded for the player through the shared reader: EXIF orientation applied and, for
// large photos, decoded at the size the player's view can show.
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace PhotoDecode {

// Longest side of a texture.
constexpr int MaxSide = 2048;
// Textures are never made smaller than this, so a small or not yet laid out view still gets a
// picture that stays sharp when the window grows.
constexpr int MinSide = 1024;
// Below this a picture's own detail would be lost, however small the object shows it.
constexpr int MinSpanSide = 128;

// The longest texture side a view of this size in device pixels needs.
int sideFor(QSize view);
// The size a photo of this size is decoded at: shrunk, aspect kept, to fit a square of
// longSide, never enlarged.
QSize textureSize(QSize original, int longSide = MaxSide);
// The longest side a picture of this size needs to span at least `span` screen pixels along
// its width and its height; never more than it has, never less than MinSpanSide.
int sideForSpan(QSize picture, QSizeF span);
// The picture shrunk, aspect kept, to fit a square of longSide; as it is when it fits.
QImage fitted(const QImage &picture, int longSide);
// A null image when the file cannot be decoded.
QImage forTexture(const QString &path, int longSide = MaxSide);
QImage fullSize(const QString &path);

} // namespace PhotoDecode
