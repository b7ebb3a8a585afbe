// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures and measures shared by the filter tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace filtertest {

// A smooth colour gradient with a bright disc and a dark bar: edges and gradients both.
inline QImage firstPicture(int width = 64, int height = 48)
{
    // The gradient runs red 40 to 217 and blue 200 down to 82 across a 64-wide picture (integer
    // division: 180*63/64 = 177), and green 60 to 206 down a 48-high one, so neighbouring pixels
    // differ by only a few levels.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb(40 + 180 * x / width, 60 + 150 * y / height, 200 - 120 * x / width));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 240, 120));
    // For 64×48 the disc fills the box x 12.8–32 and y 9.6–28.8. Its hard rim gives the sharp
    // colour edges that the gradient lacks.
    painter.drawEllipse(QRectF(width * 0.2, height * 0.2, width * 0.3, height * 0.4));
    painter.setBrush(QColor(20, 30, 60));
    // The bar is a full-height dark strip from x 38.4 to 44.8 at the default size. The colour
    // comes from the fillRect argument, not from the brush.
    painter.fillRect(QRectF(width * 0.6, 0, width * 0.1, height), QColor(20, 30, 60));
    return image;
}

// A different picture: another gradient and a checker of large squares, premultiplied ARGB.
inline QImage secondPicture(int width = 64, int height = 48)
{
    // The pixels are all opaque (qRgb gives alpha 255), so the premultiplied storage holds the
    // same values as plain ARGB. Only the format differs from the first picture.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The squares are 16 pixels wide. A square is lit when the sum of its column and row
            // indices is even. Lit squares add 20 to red and 40 to green on top of the gradient.
            const bool square = ((x / 16) + (y / 16)) % 2 == 0;
            const int base = square ? 40 : 0;
            image.setPixel(
                x, y, qRgb(200 - 150 * y / height + base / 2, 30 + base, 90 + 140 * x / width));
        }
    }
    return image;
}

// Plain (not premultiplied) ARGB32 keeps a translucent colour's channels exactly as given, so the
// tests can read the alpha back unchanged.
inline QImage uniform(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Mean absolute difference per channel (0..255) of two pictures of the same size.
inline double meanDifference(const QImage &first, const QImage &second)
{
    // Both pictures are converted to ARGB32 so that inputs of any format are compared byte for
    // byte on the same four-bytes-per-pixel layout.
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    // A size mismatch returns a huge value instead of comparing, so any "less than" check fails
    // and any "greater than" check passes.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *pa = a.constScanLine(y);
        const uchar *pb = b.constScanLine(y);
        // Each row has width*4 bytes, one per channel including alpha. Alpha differences therefore
        // count as well.
        for (int i = 0; i < a.width() * 4; ++i)
            sum += std::abs(int(pa[i]) - int(pb[i]));
    }
    // The sum is divided by the number of channel values. For example, two pictures that differ by
    // 10 in red only give 10/4 = 2.5. Two null pictures have equal sizes and give 0/0, which is
    // NaN, and every comparison with NaN is false.
    return sum / (double(a.width()) * a.height() * 4);
}

// Same pixels (colour and alpha), whatever the storage formats.
inline bool samePixels(const QImage &first, const QImage &second)
{
    // Sizes are checked before the converted images are compared. QImage equality then decides on
    // the pixel values alone.
    return first.size() == second.size() && first.convertToFormat(QImage::Format_ARGB32) ==
                                                second.convertToFormat(QImage::Format_ARGB32);
}

inline double meanLuminance(const QImage &image)
{
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb c = a.pixel(x, y);
            // The 0.299/0.587/0.114 weights are the Rec. 601 luma coefficients. Alpha is ignored,
            // and the result lies in 0..255.
            sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
        }
    return sum / (double(a.width()) * a.height());
}

inline double luminanceSpread(const QImage &image)
{
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    const double mean = meanLuminance(a);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb c = a.pixel(x, y);
            const double l = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c) - mean;
            sum += l * l;
        }
    // This is the population standard deviation of luminance. A picture that is half black and
    // half white has mean 127.5 and spread 127.5, and a uniform picture has spread 0.
    return std::sqrt(sum / (double(a.width()) * a.height()));
}

} // namespace filtertest
