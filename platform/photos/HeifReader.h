// SPDX-License-Identifier: GPL-3.0-or-later
// HEIC and AVIF photos, as phones take them, through libheif: Qt has no reader for them. Small
// pictures come from the file's own thumbnail when it is large enough.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

namespace HeifReader {

// Whether the bytes begin as a HEIF file (HEIC, AVIF and their image sequences).
bool isHeif(const QByteArray &bytes);

struct Picture
{
    QImage image; // null when it could not be decoded; error then says why
    // The EXIF turn still to apply; the file's own rotation and mirroring are applied already.
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QString error;
};

// The primary picture, or a thumbnail at least as large as the picture fitted into bound would
// be (turned as it will be shown); an empty bound asks for the picture itself.
Picture read(const QByteArray &heif, QSize bound);

} // namespace HeifReader
