// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PhotoDecode.h"

#include "platform/photos/PhotoReader.h"

#include <algorithm>

namespace PhotoDecode {

int sideFor(QSize view)
{
    return std::clamp(std::max(view.width(), view.height()), MinSide, MaxSide);
}

QSize textureSize(QSize original, int longSide)
{
    longSide = std::min(longSide, MaxSide);
    return PhotoReader::fitted(original, QSize(longSide, longSide));
}

QImage forTexture(const QString &path, int longSide)
{
    // A square bound fits a photo the same way before and after its EXIF turn.
    longSide = std::min(longSide, MaxSide);
    return PhotoReader::read(path, QSize(longSide, longSide)).image;
}

QImage fullSize(const QString &path)
{
    return PhotoReader::read(path).image;
}

} // namespace PhotoDecode
