// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/TgaReader.h"

#include "platform/photos/PhotoReader.h"

#include <QCoreApplication>

#include <stb_image.h>

#include <limits>
#include <memory>

namespace TgaReader {

namespace {

// stb_image reads missing bytes as zeros, so a file cut short would come out partly black:
// the pixel data must be all there. Types 1-3 are plain, 9-11 run-length encoded.
bool hasAllPixels(const QByteArray &tga)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(tga.constData());
    const qsizetype size = tga.size();
    constexpr qsizetype HeaderSize = 18;
    if (size < HeaderSize)
        return false;
    const auto word = [bytes](int at) { return qsizetype(bytes[at] | (bytes[at + 1] << 8)); };
    const int type = bytes[2];
    const qsizetype mapBytes = bytes[1] ? word(5) * ((bytes[7] + 7) / 8) : 0;
    const qsizetype pixels = word(12) * word(14);
    const qsizetype pixelBytes = (bytes[16] + 7) / 8;
    qsizetype at = HeaderSize + bytes[0] + mapBytes;
    if (type < 8)
        return at + pixels * pixelBytes <= size;
    for (qsizetype done = 0; done < pixels;) {
        if (at >= size)
            return false;
        const quint8 packet = bytes[at++];
        const qsizetype count = (packet & 0x7F) + 1;
        at += (packet & 0x80) ? pixelBytes : count * pixelBytes;
        done += count;
    }
    return at <= size;
}

} // namespace

QImage read(const QByteArray &tga, QString *error)
{
    const auto *data = reinterpret_cast<const stbi_uc *>(tga.constData());
    const int length = int(qMin<qsizetype>(tga.size(), std::numeric_limits<int>::max()));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        *error = QCoreApplication::translate("PhotoReader", "it is not a picture of a known kind");
        return {};
    }
    // Checked before the decoder allocates, and before a run-length count is walked.
    if (PhotoReader::tooManyPixels(QSize(width, height))) {
        *error = PhotoReader::tooManyPixelsError(QSize(width, height));
        return {};
    }
    if (!hasAllPixels(tga)) {
        *error = QCoreApplication::translate("PhotoReader", "the file is cut short");
        return {};
    }
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4), &stbi_image_free);
    if (!pixels) {
        *error = QCoreApplication::translate("PhotoReader", "it is damaged (%1)")
                     .arg(QString::fromLatin1(stbi_failure_reason()));
        return {};
    }
    const bool alpha = channels == 2 || channels == 4;
    QImage image =
        QImage(pixels.get(), width, height, width * 4, QImage::Format_RGBA8888)
            .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // stb_image honours the descriptor's top-to-bottom bit but not its right-to-left bit.
    constexpr quint8 RightToLeft = 0x10;
    if (quint8(tga.at(17)) & RightToLeft)
        image.mirror(true, false);
    return image;
}

} // namespace TgaReader
