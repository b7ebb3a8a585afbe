// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PhotoDecode.h"

#include <QImageReader>

#include <algorithm>

namespace PhotoDecode {

namespace {
constexpr int FastDecodeQuality = 49;
}

int sideFor(QSize view)
{
    return std::clamp(std::max(view.width(), view.height()), MinSide, MaxSide);
}

QSize textureSize(QSize original, int longSide)
{
    longSide = std::min(longSide, MaxSide);
    if (std::max(original.width(), original.height()) <= longSide)
        return original;
    return original.scaled(longSide, longSide, Qt::KeepAspectRatio).expandedTo({1, 1});
}

QImage forTexture(const QString &path, int longSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Below 50 the JPEG reader uses its fast DCT and plain chroma upsampling: quicker, and
    // the difference does not survive the scaling to the screen.
    reader.setQuality(FastDecodeQuality);
    // A square bound fits a photo the same way before and after its EXIF turn.
    const QSize original = reader.size();
    if (const QSize size = textureSize(original, longSide); original.isValid() && size != original)
        reader.setScaledSize(size);
    return reader.read();
}

QImage fullSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace PhotoDecode
