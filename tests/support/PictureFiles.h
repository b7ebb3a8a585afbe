// SPDX-License-Identifier: GPL-3.0-or-later
// Small picture files for tests: plain, EXIF-rotated, truncated and bogus.
#pragma once

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

namespace PictureFiles {

// Colours as a lossy codec leaves them.
inline bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
inline bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

// Left half one colour, right half another, so a rotation shows where the halves went.
inline QImage twoHalves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                     right);
    return image;
}

// Grain makes the JPEG big enough to cut in its scan data.
inline QImage grainy(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(seed >> 24), x % 256, y % 256));
        }
    return image;
}

inline QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// An APP1 segment with a one-entry big-endian TIFF directory: tag 0x0112 (orientation),
// type SHORT, count 1, inserted right after the start-of-image marker.
inline QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    const char exif[] = {
        'E',
        'x',
        'i',
        'f',
        0,
        0, // identifier
        'M',
        'M',
        0,
        0x2A,
        0,
        0,
        0,
        8, // TIFF header, first directory at 8
        0,
        1, // one entry
        0x01,
        0x12,
        0,
        3,
        0,
        0,
        0,
        1, // orientation, SHORT, count 1
        char(orientation >> 8),
        char(orientation & 0xFF),
        0,
        0, // value, padded
        0,
        0,
        0,
        0, // no next directory
    };
    const int length = int(sizeof exif) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(exif, sizeof exif);
    return QByteArray(jpeg).insert(2, segment);
}

// Where a TGA file's first stored pixel lies: the descriptor's origin bits.
enum class TgaOrigin
{
    BottomLeft,
    TopLeft,
    BottomRight
};

// A 24-bit true-colour TGA of the picture, written byte by byte as the format lays it out:
// rows from the origin's edge, run-length packets (runs of equal pixels, single pixels raw)
// when rle.
inline QByteArray tga(const QImage &picture, TgaOrigin origin, bool rle = false)
{
    const int w = picture.width(), h = picture.height();
    const bool bottomUp = origin != TgaOrigin::TopLeft;
    const bool rightToLeft = origin == TgaOrigin::BottomRight;
    QByteArray bytes(18, '\0');
    bytes[2] = char(rle ? 10 : 2);
    bytes[12] = char(w & 0xFF), bytes[13] = char(w >> 8);
    bytes[14] = char(h & 0xFF), bytes[15] = char(h >> 8);
    bytes[16] = 24;
    bytes[17] = char((bottomUp ? 0 : 0x20) | (rightToLeft ? 0x10 : 0));
    const auto bgr = [](QRgb c) {
        return QByteArray{} + char(qBlue(c)) + char(qGreen(c)) + char(qRed(c));
    };
    for (int row = 0; row < h; ++row) {
        const int y = bottomUp ? h - 1 - row : row;
        for (int column = 0; column < w;) {
            const auto at = [&](int i) { return picture.pixel(rightToLeft ? w - 1 - i : i, y); };
            int run = 1;
            while (rle && column + run < w && run < 128 && at(column + run) == at(column))
                ++run;
            if (rle)
                bytes.append(char(run > 1 ? 0x80 | (run - 1) : 0));
            bytes.append(bgr(at(column)));
            column += rle ? run : 1;
        }
    }
    return bytes;
}

// Bytes that do not shrink in a zip, the same for the same seed.
inline QByteArray noise(qsizetype size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace PictureFiles
