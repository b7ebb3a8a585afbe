// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PhotoDecode.h"

#include <QImageReader>

namespace PhotoDecode {

QSize textureSize(QSize original)
{
    int divisor = 1;
    while (std::max(original.width(), original.height()) > MaxSide * divisor)
        divisor *= 2;
    // Rounded up as libjpeg does, so its scaled output needs no further resampling.
    return {(original.width() + divisor - 1) / divisor,
            (original.height() + divisor - 1) / divisor};
}

QImage forTexture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && std::max(original.width(), original.height()) > MaxSide)
        reader.setScaledSize(textureSize(original));
    return reader.read();
}

QImage fullSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace PhotoDecode
