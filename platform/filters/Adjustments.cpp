// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/Adjustments.h"

#include "platform/filters/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace corvano::filters {
namespace {

// Every adjustment takes its picture through this single Image parameter, named "Input".
FilterParameter inputParameter()
{
    return {QStringLiteral("Input"), QStringLiteral("The picture to adjust."),
            FilterParameter::Kind::Image};
}

// A Float parameter with the given range and a default of 0. That default is the value each
// subclass treats as "unchanged".
FilterParameter floatParameter(const char *name, const char *text, float minimum, float maximum)
{
    return {QString::fromLatin1(name),
            QString::fromLatin1(text),
            FilterParameter::Kind::Float,
            minimum,
            maximum,
            0.0f};
}

// One input picture; a value of 0 for every parameter leaves it unchanged.
class Adjustment : public FilterBase
{
public:
    using FilterBase::FilterBase;

    // Only the name "Input" is taken, without regard to case; any other name is ignored.
    void setImage(const QString &name, const QImage &image) override
    {
        if (name.compare(QLatin1String("Input"), Qt::CaseInsensitive) == 0)
            m_input.set(image);
    }

    QImage output() override
    {
        if (m_input.isNull())
            return {};
        // The unchanged case returns the picture as given, in its own format, with no copy into
        // the work format.
        if (isIdentity())
            return m_input.original();
        const QSize size = m_input.original().size();
        // The size asked for is the original's own, so the working copy is only converted to
        // premultiplied ARGB, never resampled.
        const QImage &src = m_input.working(size);
        if (src.isNull())
            return {};
        QImage &out = outputBuffer(size);
        if (out.isNull())
            return {};
        // prepare runs once on the calling thread before the rows are split. apply is const, so
        // the parallel bands only read the tables it filled.
        prepare();
        // Each band gets a half-open row range [y0, y1) and writes only those rows of out.
        parallelFor(size.height(), [&](int y0, int y1) { apply(src, out, y0, y1); });
        return out;
    }

protected:
    virtual bool isIdentity() const = 0;
    virtual void prepare() {}
    virtual void apply(const QImage &src, QImage &out, int y0, int y1) const = 0;

private:
    PictureSlot m_input;
};

// Contrast around middle grey, then brightness as an offset; one table for all channels.
class ContrastAdjust final : public Adjustment
{
public:
    // Parameter 1 is Contrast and parameter 2 is Brightness. Index 0 is the Input picture, which
    // holds a value slot too.
    explicit ContrastAdjust() : Adjustment(describe()) {}

    static FilterDescription describe()
    {
        return {QStringLiteral("Contrast"),
                QStringLiteral("Changes the contrast and brightness of a picture."),
                {inputParameter(),
                 floatParameter("Contrast", "The contrast: -1 flat grey, 0 unchanged, 1 strongest.",
                                -1, 1),
                 floatParameter("Brightness", "The brightness: -1 black, 0 unchanged, 1 white.", -1,
                                1)}};
    }

protected:
    float contrast() const { return value(1); }
    float brightness() const { return value(2); }
    bool isIdentity() const override { return contrast() == 0 && brightness() == 0; }

    void prepare() override
    {
        const float c = contrast();
        // Positive contrast steepens up to a factor of 4 at c = 1. Negative contrast flattens down
        // to 0 at c = -1, where every value maps to lround(127.5) = 128 plus the offset.
        const float factor = c >= 0 ? 1.0f + 3.0f * c : 1.0f + c;
        const float offset = 255.0f * brightness();
        // With c = 0.5 (factor 2.5) and no brightness, v = 200 gives (72.5 × 2.5) + 127.5 =
        // 308.75, which rounds to 309 and clamps to 255.
        for (int v = 0; v < 256; ++v)
            m_lut[size_t(v)] = uchar(std::clamp(
                int(std::lround((float(v) - 127.5f) * factor + 127.5f + offset)), 0, 255));
    }

    void apply(const QImage &src, QImage &out, int y0, int y1) const override
    {
        const int width = src.width();
        for (int y = y0; y < y1; ++y) {
            const quint32 *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
            quint32 *o = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const quint32 px = s[x];
                const quint32 alpha = px >> 24;
                // Opaque pixels look the table up directly, because premultiplied and straight
                // values are equal there.
                if (alpha == 255) {
                    o[x] = 0xFF000000u | quint32(m_lut[(px >> 16) & 0xFF]) << 16 |
                           quint32(m_lut[(px >> 8) & 0xFF]) << 8 | m_lut[px & 0xFF];
                } else if (alpha == 0) {
                    o[x] = 0;
                } else {
                    // For partial alpha, each channel is un-premultiplied with rounding, passed
                    // through the table, and premultiplied again. With a = 128 and channel 64,
                    // straight is (16320 + 64) / 128 = 128; a table value of 128 gives (16384 +
                    // 127) / 255 = 64.
                    quint32 result = alpha << 24;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const quint32 straight =
                            std::min(255u, (((px >> shift) & 0xFF) * 255 + alpha / 2) / alpha);
                        result |= ((m_lut[straight] * alpha + 127) / 255) << shift;
                    }
                    o[x] = result;
                }
            }
        }
    }

private:
    std::array<uchar, 256> m_lut{};
};

// Turns the colours around the grey axis, keeping their luminance (hue rotation matrix).
class HueAdjust final : public Adjustment
{
public:
    HueAdjust() : Adjustment(describe()) {}

    static FilterDescription describe()
    {
        return {QStringLiteral("HueAdjust"),
                QStringLiteral("Turns the hue of the colours of a picture."),
                {inputParameter(),
                 floatParameter(
                     "Hue", "The hue turn: -1 and 1 half way round the colour wheel, 0 unchanged.",
                     -1, 1)}};
    }

protected:
    // The only parameter past Input is the hue turn. At 0 the matrix would be the identity: with
    // cos = 1 and sin = 0, 0.213 + 0.787 = 1 and the off-diagonal terms cancel.
    bool isIdentity() const override { return value(1) == 0; }

    void prepare() override
    {
        // The parameter range -1..1 maps to -π..π radians.
        const float angle = value(1) * 3.14159265f;
        const float c = std::cos(angle), s = std::sin(angle);
        const float m[9] = {
            0.213f + c * 0.787f - s * 0.213f, 0.715f - c * 0.715f - s * 0.715f,
            0.072f - c * 0.072f + s * 0.928f, 0.213f - c * 0.213f + s * 0.143f,
            0.715f + c * 0.285f + s * 0.140f, 0.072f - c * 0.072f - s * 0.283f,
            0.213f - c * 0.213f - s * 0.787f, 0.715f - c * 0.715f + s * 0.715f,
            0.072f + c * 0.928f + s * 0.072f,
        };
        // The matrix is stored in 12-bit fixed point. apply adds 2048 before shifting right by 12
        // to round to the nearest integer.
        for (int i = 0; i < 9; ++i)
            m_matrix[size_t(i)] = int(std::lround(m[i] * 4096));
    }

    void apply(const QImage &src, QImage &out, int y0, int y1) const override
    {
        const int width = src.width();
        const auto &m = m_matrix;
        for (int y = y0; y < y1; ++y) {
            const quint32 *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
            quint32 *o = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const quint32 px = s[x];
                const int a = int(px >> 24), r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF),
                          b = int(px & 0xFF);
                // The matrix is linear, so it applies to premultiplied values as it would to
                // straight ones. The clamp to [0, a] keeps each channel no larger than alpha, as
                // premultiplication needs.
                const int r2 = std::clamp((m[0] * r + m[1] * g + m[2] * b + 2048) >> 12, 0, a);
                const int g2 = std::clamp((m[3] * r + m[4] * g + m[5] * b + 2048) >> 12, 0, a);
                const int b2 = std::clamp((m[6] * r + m[7] * g + m[8] * b + 2048) >> 12, 0, a);
                o[x] = quint32(a) << 24 | quint32(r2) << 16 | quint32(g2) << 8 | quint32(b2);
            }
        }
    }

private:
    std::array<int, 9> m_matrix{};
};

// Unsharp masking with the four nearest neighbours: each pixel moves away from their mean.
class SharpenAdjust final : public Adjustment
{
public:
    SharpenAdjust() : Adjustment(describe()) {}

    static FilterDescription describe()
    {
        return {QStringLiteral("Sharpen"),
                QStringLiteral("Sharpens the edges of a picture."),
                {inputParameter(),
                 floatParameter("Amount", "The sharpening: 0 unchanged, 2 strongest.", 0, 2)}};
    }

protected:
    // No prepare is needed: apply reads the amount itself.
    bool isIdentity() const override { return value(1) == 0; }

    void apply(const QImage &src, QImage &out, int y0, int y1) const override
    {
        const int width = src.width(), height = src.height();
        // The amount is scaled by 256, and the shift by 10 divides by 1024. Amount 1 gives centre
        // + laplace / 4, that is 2 × centre − the mean of the four neighbours; amount 2 doubles
        // the push.
        const int k = int(std::lround(value(1) * 256));
        for (int y = y0; y < y1; ++y) {
            // At the picture's edges the nearest row or column stands in for the missing
            // neighbour.
            const uchar *up = src.constScanLine(std::max(0, y - 1));
            // Neighbours are read from src, never from out, so the bands running at once cannot
            // see each other's writes.
            const uchar *row = src.constScanLine(y);
            const uchar *down = src.constScanLine(std::min(height - 1, y + 1));
            uchar *o = out.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int left = std::max(0, x - 1) * 4, right = std::min(width - 1, x + 1) * 4,
                          i = x * 4;
                // Bytes i..i+2 are treated as colour and byte i+3 as alpha. Alpha is copied
                // unchanged, and colours are clamped to [0, alpha] to stay premultiplied.
                const int alpha = row[i + 3];
                for (int c = 0; c < 3; ++c) {
                    const int centre = row[i + c];
                    const int laplace =
                        4 * centre - up[i + c] - down[i + c] - row[left + c] - row[right + c];
                    o[i + c] = uchar(std::clamp(centre + ((laplace * k + 512) >> 10), 0, alpha));
                }
                o[i + 3] = uchar(alpha);
            }
        }
    }
};

// Instantiating this template gives a plain function pointer that fits AdjustmentEntry::make.
template <typename T> std::unique_ptr<Filter> makeAdjustment()
{
    return std::make_unique<T>();
}

// Each row holds the name, the category, the describer and the factory. Contrast and HueAdjust
// share the category "ColorAdjust".
const AdjustmentEntry kEntries[] = {
    {"Contrast", "ColorAdjust", &ContrastAdjust::describe, &makeAdjustment<ContrastAdjust>},
    {"HueAdjust", "ColorAdjust", &HueAdjust::describe, &makeAdjustment<HueAdjust>},
    {"Sharpen", "Sharpen", &SharpenAdjust::describe, &makeAdjustment<SharpenAdjust>},
};

} // namespace

std::span<const AdjustmentEntry> adjustments()
{
    return kEntries;
}

} // namespace corvano::filters
