// SPDX-License-Identifier: GPL-3.0-or-later
// TGA files through stb_image: Qt's reader takes only uncompressed true-colour files, while
// image tools write run-length-encoded and colour-mapped ones just as often.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace TgaReader {

// A null image and the reason in error when the bytes are no TGA picture it can decode.
QImage read(const QByteArray &tga, QString *error);

} // namespace TgaReader
