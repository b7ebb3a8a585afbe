// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PhotoDecode.h"

#include "platform/photos/PhotoReader.h"

#include <algorithm>
#include <cmath>

namespace PhotoDecode {

int sideFor(QSize view)
{
    // A view of 800×600 gets 1024; a view of 3000×1000 gets 2048.
    return std::clamp(std::max(view.width(), view.height()), MinSide, MaxSide);
}

QSize textureSize(QSize original, int longSide)
{
    // A request above MaxSide is capped, so no caller can ask for a larger texture.
    longSide = std::min(longSide, MaxSide);
    return PhotoReader::fitted(original, QSize(longSide, longSide));
}

int sideForSpan(QSize picture, QSizeF span)
{
    const int longSide = std::max(picture.width(), picture.height());
    // An empty picture gets its own longest side back without scaling, which avoids dividing by a
    // zero width or height.
    if (picture.isEmpty())
        return longSide;
    // Takes the larger of the two ratios, so both the width and the height reach the span. For
    // 4000×3000 and a 500×500 span, the scale is 0.1667, giving side 667. A 5000 span gives 4000,
    // the picture's own side. A 10 span gives 14, which is raised to 128.
    const double scale = std::max(span.width() / picture.width(), span.height() / picture.height());
    const double side = std::ceil(scale * longSide);
    return side >= longSide ? longSide : std::max(int(side), std::min(MinSpanSide, longSide));
}

QImage fitted(const QImage &picture, int longSide)
{
    const QSize size = PhotoReader::fitted(picture.size(), QSize(longSide, longSide));
    // A picture that already fits is returned as it is, with no rescale.
    if (size == picture.size())
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
