// SPDX-License-Identifier: GPL-3.0-or-later
// Transitions that uncover the second picture region by region: blinds, lines, slides, wipes,
// shapes that open from the centre, and the first picture running down off the screen.
#include "platform/filters/PixelOps.h"
#include "platform/filters/Transition.h"

#include <cstring>
#include <vector>

namespace corvano::filters {
namespace {

// Copies a run of pixels of one row of a picture.
inline void copyPixels(quint32 *out, const quint32 *src, int count)
{
    if (count > 0)
        std::memcpy(out, src, size_t(count) * 4);
}

// Horizontal slats turn over, each showing more of the second picture, like a venetian blind.
class BlindTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void render(const Frame &f, float p) override
    {
        const int slat = std::max(4, f.height / 12);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const unsigned w = weight256(p * float(slat + 1) - float(y % slat));
                blendBytes(f.out + y * f.strideOut, f.a + y * f.strideA, f.b + y * f.strideB,
                           f.width * 4, w);
            }
        });
    }
};

// Thin horizontal lines sweep in from alternate sides, each starting at its own moment.
class LineTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr float kSpread = 0.6f;
    static constexpr int kSoftShift = 3; // an edge 8 pixels wide

    void resize(int width, int height) override
    {
        Q_UNUSED(width)
        m_thickness = std::max(2, height / 54);
        m_front.assign(size_t(height / m_thickness + 1), 0);
    }

    void render(const Frame &f, float p) override
    {
        const float travel = float(f.width + (1 << kSoftShift));
        for (size_t i = 0; i < m_front.size(); ++i) {
            const float delay = kSpread * (hashUnit(qint32(i), 99u) * 0.5f + 0.5f);
            const float t = clamp01((p * (1 + kSpread) - delay));
            m_front[i] = int(std::lround(t * travel * 256.0f));
        }
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const int line = y / m_thickness;
                const int front = m_front[size_t(line)];
                const bool fromLeft = (line & 1) == 0;
                const quint32 *a = f.rowA(y);
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int pos = fromLeft ? x : f.width - 1 - x;
                    const int w = std::clamp((front - (pos << 8)) >> kSoftShift, 0, 256);
                    out[x] = lerpPixel(a[x], b[x], quint32(w));
                }
            }
        });
    }

private:
    std::vector<int> m_front;
    int m_thickness = 2;
};

// The second picture slides in from the right and pushes the first out to the left.
class SlideTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void render(const Frame &f, float p) override
    {
        const int shift = std::clamp(int(std::lround(p * float(f.width))), 0, f.width);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                quint32 *out = f.rowOut(y);
                copyPixels(out, f.rowA(y) + shift, f.width - shift);
                copyPixels(out + (f.width - shift), f.rowB(y), shift);
            }
        });
    }
};

// A soft edge swipes across from left to right, leaving the second picture behind it.
class SwipeTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void resize(int width, int height) override
    {
        Q_UNUSED(height)
        m_weight.assign(size_t(width), 0);
    }

    void render(const Frame &f, float p) override
    {
        const float edge = std::max(2.0f, float(f.width) / 8.0f);
        const float front = p * (float(f.width) + edge);
        int fullB = 0, fullA = f.width;
        for (int x = 0; x < f.width; ++x) {
            const quint16 w = weight256((front - float(x)) / edge);
            m_weight[size_t(x)] = w;
            if (w == 256)
                fullB = x + 1;
            if (w == 0 && fullA == f.width)
                fullA = x;
        }
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                quint32 *out = f.rowOut(y);
                copyPixels(out, f.rowB(y), fullB);
                blendPixels(out + fullB, f.rowA(y) + fullB, f.rowB(y) + fullB,
                            m_weight.data() + fullB, fullA - fullB);
                copyPixels(out + fullA, f.rowA(y) + fullA, f.width - fullA);
            }
        });
    }

private:
    std::vector<quint16> m_weight;
};

// Opens the second picture inside a shape that grows from the centre. The shape is a distance
// map made once per size; each frame turns distances into weights through a small table.
class IrisTransition : public Transition
{
public:
    using Transition::Transition;

protected:
    // Distance of an offset from the centre, in the shape's own measure (pixels along its axis).
    virtual float distance(float dx, float dy) const = 0;

    void resize(int width, int height) override
    {
        m_distance.assign(size_t(width) * size_t(height), 0);
        const float cx = float(width - 1) * 0.5f, cy = float(height - 1) * 0.5f;
        std::vector<int> rowMax(size_t(height), 0);
        parallelFor(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int d = int(std::lround(distance(float(x) - cx, float(y) - cy)));
                    m_distance[size_t(y) * size_t(width) + size_t(x)] = quint16(std::min(d, 65535));
                    rowMax[size_t(y)] = std::max(rowMax[size_t(y)], d);
                }
            }
        });
        m_max = std::min(65535, *std::max_element(rowMax.begin(), rowMax.end()));
        m_lut.assign(size_t(m_max) + 1, 0);
        m_edge = std::max(2.0f, float(std::min(width, height)) / 60.0f);
    }

    void render(const Frame &f, float p) override
    {
        const float radius = p * (float(m_max) + m_edge);
        for (int d = 0; d <= m_max; ++d)
            m_lut[size_t(d)] = weight256((radius - float(d)) / m_edge);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint16 *dist = m_distance.data() + size_t(y) * size_t(f.width);
                const quint32 *a = f.rowA(y);
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x)
                    out[x] = lerpPixel(a[x], b[x], m_lut[dist[x]]);
            }
        });
    }

private:
    std::vector<quint16> m_distance;
    std::vector<quint16> m_lut;
    int m_max = 0;
    float m_edge = 2;
};

class CircleTransition final : public IrisTransition
{
public:
    using IrisTransition::IrisTransition;

protected:
    float distance(float dx, float dy) const override { return std::sqrt(dx * dx + dy * dy); }
};

// A five-pointed star grows from the centre.
class ShapeTransition final : public IrisTransition
{
public:
    using IrisTransition::IrisTransition;

protected:
    float distance(float dx, float dy) const override
    {
        const float r = std::sqrt(dx * dx + dy * dy);
        const float angle = std::atan2(dx, -dy); // 0 points up
        // Star radius relative to its tips: 1 at a tip, 0.45 between tips.
        const float sector = 2.0f * kPi / 5.0f;
        float a = std::fmod(angle + 2.0f * kPi, sector) / sector; // 0..1 across one point
        a = std::abs(a - 0.5f) * 2.0f;                            // 1 at a tip, 0 between
        const float starRadius = 0.45f + 0.55f * a * a;
        return r / starRadius;
    }
};

// Smooth per-column delays, fixed for a size, shared by the falling effects.
inline void columnDelays(std::vector<float> &delays, int width, float spread, quint32 seed)
{
    delays.assign(size_t(width), 0);
    const float cell = std::max(2.0f, float(width) / 14.0f);
    for (int x = 0; x < width; ++x) {
        const float n = 0.65f * valueNoise1(float(x) / cell, seed) +
                        0.35f * valueNoise1(float(x) / (cell * 0.3f), seed + 1);
        delays[size_t(x)] = spread * clamp01(n * 0.5f + 0.5f);
    }
}

// Columns of the first picture drop down, each at its own moment, uncovering the second.
class DropTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr float kSpread = 0.45f;

    void resize(int width, int height) override
    {
        Q_UNUSED(height)
        columnDelays(m_delay, width, kSpread, 311u);
        m_offset.assign(size_t(width), 0);
    }

    void render(const Frame &f, float p) override
    {
        for (int x = 0; x < f.width; ++x) {
            const float t = clamp01((p * (1 + kSpread) - m_delay[size_t(x)]));
            m_offset[size_t(x)] = int(std::lround(t * t * float(f.height)));
        }
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int sy = y - m_offset[size_t(x)];
                    out[x] = sy >= 0 ? f.rowA(sy)[x] : b[x];
                }
            }
        });
    }

private:
    std::vector<float> m_delay;
    std::vector<int> m_offset;
};

// Blood runs down from the top in uneven drips; behind it the second picture shows.
class BloodTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr float kSpread = 0.5f;
    static constexpr quint32 kBlood = 0xFF8A0707u;

    void resize(int width, int height) override
    {
        columnDelays(m_delay, width, kSpread, 977u);
        // Thin fast drips here and there.
        for (int x = 0; x < width; ++x) {
            const float spike = valueNoise1(float(x) / std::max(1.5f, float(width) / 90.0f), 978u);
            if (spike > 0.55f)
                m_delay[size_t(x)] = std::max(0.0f, m_delay[size_t(x)] - (spike - 0.55f) * 0.6f);
        }
        m_band = std::max(2, height / 5);
        m_front.assign(size_t(width), 0);
        m_shade.assign(size_t(m_band), 0);
        for (int i = 0; i < m_band; ++i) // the drip is darker and thicker towards its tip
            m_shade[size_t(i)] = weight256(std::sqrt(float(i + 1) / float(m_band)));
    }

    void render(const Frame &f, float p) override
    {
        const float travel = float(f.height + m_band);
        for (int x = 0; x < f.width; ++x) {
            const float t = clamp01(p * (1 + kSpread) - m_delay[size_t(x)]);
            m_front[size_t(x)] = int(std::lround(t * travel));
        }
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *a = f.rowA(y);
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int front = m_front[size_t(x)];
                    const int inBand = y - (front - m_band); // 0..band-1 inside the drip
                    if (y >= front)
                        out[x] = a[x];
                    else if (inBand < 0)
                        out[x] = b[x];
                    else
                        out[x] = lerpPixel(b[x], kBlood, m_shade[size_t(inBand)]);
                }
            }
        });
    }

private:
    std::vector<float> m_delay;
    std::vector<int> m_front;
    std::vector<quint16> m_shade;
    int m_band = 2;
};

const TransitionEntry kEntries[] = {
    {"BlindTransition", &makeTransition<BlindTransition>},
    {"LineTransition", &makeTransition<LineTransition>},
    {"SlideTransition", &makeTransition<SlideTransition>},
    {"SwipeTransition", &makeTransition<SwipeTransition>, "A swipe transition effect."},
    {"CircleTransition", &makeTransition<CircleTransition>},
    {"ShapeTransition", &makeTransition<ShapeTransition>},
    {"DropTransition", &makeTransition<DropTransition>},
    {"BloodTransition", &makeTransition<BloodTransition>},
};

} // namespace

std::span<const TransitionEntry> wipeTransitions()
{
    return kEntries;
}

} // namespace corvano::filters
