// SPDX-License-Identifier: GPL-3.0-or-later
// Transitions that bend the pictures while they cross: twists, ripples, waves and crumples.
// Displacements come from small tables made once per frame (over the radius, a row or a column)
// or once per picture size (noise fields), so the pixel loops only look values up.
#include "platform/filters/PixelOps.h"
#include "platform/filters/Transition.h"

#include <vector>

namespace corvano::filters {
namespace {

inline int clampi(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Warps around the picture's centre by a 2x2 matrix that depends on the distance from it.
class RadialWarp : public Transition
{
public:
    using Transition::Transition;

protected:
    struct Matrix
    {
        qint32 m00, m01, m10, m11; // 16.16 fixed point
    };

    // The matrix (in floating point) that maps an offset from the centre to its source offset.
    virtual void matrixAt(float radius, float progress, float m[4]) const = 0;

    void resize(int width, int height) override
    {
        m_cx = width / 2;
        m_cy = height / 2;
        m_radius.assign(size_t(width) * size_t(height), 0);
        int maxR = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float dx = float(x - m_cx), dy = float(y - m_cy);
                const int r = int(std::lround(std::sqrt(dx * dx + dy * dy)));
                m_radius[size_t(y) * size_t(width) + size_t(x)] = quint16(r);
                maxR = std::max(maxR, r);
            }
        }
        m_maxRadius = maxR;
        m_table.assign(size_t(maxR) + 1, Matrix{});
        m_scale = float(std::min(width, height));
    }

    void render(const Frame &f, float p) override
    {
        for (int r = 0; r <= m_maxRadius; ++r) {
            float m[4];
            matrixAt(float(r), p, m);
            m_table[size_t(r)] = {qint32(std::lround(m[0] * 65536)), qint32(std::lround(m[1] * 65536)),
                                  qint32(std::lround(m[2] * 65536)), qint32(std::lround(m[3] * 65536))};
        }
        const quint32 w = weight256(smoothStep(p));
        const int wMax = f.width - 1, hMax = f.height - 1;
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const int dy = y - m_cy;
                const quint16 *radius = m_radius.data() + size_t(y) * size_t(f.width);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int dx = x - m_cx;
                    const Matrix &m = m_table[radius[x]];
                    const int sx = clampi(m_cx + ((dx * m.m00 + dy * m.m01 + 32768) >> 16), wMax);
                    const int sy = clampi(m_cy + ((dx * m.m10 + dy * m.m11 + 32768) >> 16), hMax);
                    out[x] = lerpPixel(f.rowA(sy)[sx], f.rowB(sy)[sx], w);
                }
            }
        });
    }

    float maxRadius() const { return float(std::max(1, m_maxRadius)); }
    float scale() const { return m_scale; }

private:
    std::vector<quint16> m_radius;
    std::vector<Matrix> m_table;
    int m_cx = 0, m_cy = 0, m_maxRadius = 0;
    float m_scale = 1;
};

inline void rotation(float angle, float m[4])
{
    const float c = std::cos(angle), s = std::sin(angle);
    m[0] = c;
    m[1] = -s;
    m[2] = s;
    m[3] = c;
}

// The pictures twist into a whirlpool, strongest at the centre, and untwist as the second.
class SwirlTransition final : public RadialWarp
{
public:
    using RadialWarp::RadialWarp;

protected:
    void matrixAt(float r, float p, float m[4]) const override
    {
        const float t = 1.0f - r / maxRadius();
        rotation(bump(p) * 2.5f * kPi * t * t, m);
    }
};

// Concentric rings twist in turn one way and the other.
class BandedSwirlTransition final : public RadialWarp
{
public:
    using RadialWarp::RadialWarp;

protected:
    void matrixAt(float r, float p, float m[4]) const override
    {
        const float band = scale() / 7.0f;
        const float t = 1.0f - 0.6f * r / maxRadius();
        rotation(bump(p) * 0.55f * t * std::sin(2.0f * kPi * r / band), m);
    }
};

// Rings of waves run out from the centre like a stone dropped in a pond.
class RippleTransition final : public RadialWarp
{
public:
    using RadialWarp::RadialWarp;

protected:
    void matrixAt(float r, float p, float m[4]) const override
    {
        const float amplitude = scale() / 28.0f, wavelength = scale() / 9.0f;
        const float d = bump(p) * amplitude * std::sin(2.0f * kPi * (r / wavelength - 3.0f * p));
        const float k = r < 1.0f ? 1.0f : 1.0f + d / r;
        m[0] = k;
        m[1] = 0;
        m[2] = 0;
        m[3] = k;
    }
};

// Sideways and up-down offsets: one table over rows, one over columns.
class SeparableOffsetWarp : public Transition
{
public:
    using Transition::Transition;

protected:
    void resize(int width, int height) override
    {
        m_offX.assign(size_t(height), 0);
        m_offY.assign(size_t(width), 0);
        m_scale = float(std::min(width, height));
    }

    // Draws with the offsets in m_offX (by row) and m_offY (by column) and a weight per column.
    void draw(const Frame &f, const quint16 *columnWeight, quint16 weight)
    {
        const int wMax = f.width - 1, hMax = f.height - 1;
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const int ox = m_offX[size_t(y)];
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int sx = clampi(x + ox, wMax);
                    const int sy = clampi(y + m_offY[size_t(x)], hMax);
                    out[x] = lerpPixel(f.rowA(sy)[sx], f.rowB(sy)[sx],
                                       columnWeight ? columnWeight[x] : weight);
                }
            }
        });
    }

    std::vector<int> m_offX, m_offY;
    float m_scale = 1;
};

// The pictures wobble like a reflection on moving water while they cross.
class WaterTransition final : public SeparableOffsetWarp
{
public:
    using SeparableOffsetWarp::SeparableOffsetWarp;

protected:
    void render(const Frame &f, float p) override
    {
        const float amp = bump(p) * m_scale / 45.0f;
        const float phase = 2.0f * kPi * p;
        for (int y = 0; y < f.height; ++y) {
            const float v = float(y) / m_scale;
            m_offX[size_t(y)] = int(std::lround(
                amp * (std::sin(2 * kPi * v * 7.0f + 5 * phase) + 0.5f * std::sin(2 * kPi * v * 17.0f - 3 * phase))));
        }
        for (int x = 0; x < f.width; ++x) {
            const float u = float(x) / m_scale;
            m_offY[size_t(x)] = int(std::lround(
                amp * (std::sin(2 * kPi * u * 5.0f + 4 * phase) + 0.5f * std::sin(2 * kPi * u * 13.0f - 6 * phase))));
        }
        draw(f, nullptr, weight256(smoothStep(p)));
    }
};

// A wave front runs from left to right; the pictures heave up and down where it passes.
class WaveTransition final : public SeparableOffsetWarp
{
public:
    using SeparableOffsetWarp::SeparableOffsetWarp;

protected:
    static constexpr float kMargin = 0.2f;

    void resize(int width, int height) override
    {
        SeparableOffsetWarp::resize(width, height);
        m_weight.assign(size_t(width), 0);
    }

    void render(const Frame &f, float p) override
    {
        std::fill(m_offX.begin(), m_offX.end(), 0);
        const float front = p * (1 + 2 * kMargin) - kMargin;
        const float amp = m_scale / 7.0f;
        for (int x = 0; x < f.width; ++x) {
            const float u = float(x) / float(f.width);
            const float t = clamp01((front - u) / (2 * kMargin) + 0.5f);
            const float s = smoothStep(t);
            m_weight[size_t(x)] = weight256(s);
            m_offY[size_t(x)] = int(std::lround(amp * 4 * s * (1 - s)
                                                * std::sin(2 * kPi * (float(x) / m_scale * 3.0f - 2 * p))));
        }
        draw(f, m_weight.data(), 0);
    }

private:
    std::vector<quint16> m_weight;
};

// Rows of the pictures wiggle from side to side while they cross.
class WiggleTransition final : public SeparableOffsetWarp
{
public:
    using SeparableOffsetWarp::SeparableOffsetWarp;

protected:
    void render(const Frame &f, float p) override
    {
        std::fill(m_offY.begin(), m_offY.end(), 0);
        const float amp = bump(p) * m_scale / 9.0f;
        for (int y = 0; y < f.height; ++y) {
            const float v = float(y) / m_scale;
            m_offX[size_t(y)] = int(std::lround(
                amp * (0.7f * std::sin(2 * kPi * (v * 4.0f + 3 * p)) + 0.3f * valueNoise1(v * 40.0f + 20 * p, 77u))));
        }
        draw(f, nullptr, weight256(smoothStep(p)));
    }
};

// A fixed noise field (made once per size) crumples the pictures like a sheet of paper.
class CrumpleBase : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr quint32 kSeed = 4242u;

    void resize(int width, int height) override
    {
        const size_t n = size_t(width) * size_t(height);
        m_dx.assign(n, 0);
        m_dy.assign(n, 0);
        const float s = float(std::min(width, height));
        const float cell = std::max(2.0f, s / 7.0f);
        const float amp = 16.0f * s / 22.0f; // in 1/16 pixel
        parallelFor(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < width; ++x) {
                    const float u = float(x) / cell, v = float(y) / cell;
                    // Folded (absolute) noise gives the sharp creases of paper.
                    const float nx = std::abs(valueNoise2(u, v, kSeed)) * 2 - 1
                                     + 0.5f * valueNoise2(u * 2.7f, v * 2.7f, kSeed + 1);
                    const float ny = std::abs(valueNoise2(u, v, kSeed + 2)) * 2 - 1
                                     + 0.5f * valueNoise2(u * 2.7f, v * 2.7f, kSeed + 3);
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    m_dx[i] = qint16(std::lround(amp * nx / 1.5f));
                    m_dy[i] = qint16(std::lround(amp * ny / 1.5f));
                }
            }
        });
    }

    std::vector<qint16> m_dx, m_dy;
};

class CrumpleTransition final : public CrumpleBase
{
public:
    using CrumpleBase::CrumpleBase;

protected:
    void render(const Frame &f, float p) override
    {
        const int k = int(std::lround(bump(p) * 256));
        const quint32 w = weight256(smoothStep(p));
        const int wMax = f.width - 1, hMax = f.height - 1;
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const qint16 *dx = m_dx.data() + size_t(y) * size_t(f.width);
                const qint16 *dy = m_dy.data() + size_t(y) * size_t(f.width);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int sx = clampi(x + ((dx[x] * k + 2048) >> 12), wMax);
                    const int sy = clampi(y + ((dy[x] * k + 2048) >> 12), hMax);
                    out[x] = lerpPixel(f.rowA(sy)[sx], f.rowB(sy)[sx], w);
                }
            }
        });
    }
};

// The first picture crumples, turns and shrinks away; the second turns in and smooths out.
class RotateCrumpleTransition final : public CrumpleBase
{
public:
    using CrumpleBase::CrumpleBase;

protected:
    struct Pose
    {
        qint32 c, s; // rotation scaled by the zoom, 16.16
    };
    static Pose pose(float angle, float zoom)
    {
        return {qint32(std::lround(std::cos(angle) * zoom * 65536)),
                qint32(std::lround(std::sin(angle) * zoom * 65536))};
    }

    void render(const Frame &f, float p) override
    {
        const float s = smoothStep(p);
        const Pose pa = pose(kPi * 0.5f * s, 1.0f + 1.5f * s);
        const Pose pb = pose(-kPi * 0.5f * (1 - s), 1.0f + 1.5f * (1 - s));
        const int k = int(std::lround(bump(p) * 256));
        const quint32 w = weight256(s);
        const int cx = f.width / 2, cy = f.height / 2;
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const qint16 *dxs = m_dx.data() + size_t(y) * size_t(f.width);
                const qint16 *dys = m_dy.data() + size_t(y) * size_t(f.width);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int dx = x - cx + ((dxs[x] * k + 2048) >> 12);
                    const int dy = y - cy + ((dys[x] * k + 2048) >> 12);
                    const int ax = cx + ((dx * pa.c - dy * pa.s + 32768) >> 16);
                    const int ay = cy + ((dx * pa.s + dy * pa.c + 32768) >> 16);
                    const int bx = cx + ((dx * pb.c - dy * pb.s + 32768) >> 16);
                    const int by = cy + ((dx * pb.s + dy * pb.c + 32768) >> 16);
                    const bool aIn = quint32(ax) < quint32(f.width) && quint32(ay) < quint32(f.height);
                    const bool bIn = quint32(bx) < quint32(f.width) && quint32(by) < quint32(f.height);
                    out[x] = lerpPixel(aIn ? f.rowA(ay)[ax] : 0u, bIn ? f.rowB(by)[bx] : 0u, w);
                }
            }
        });
    }
};

const TransitionEntry kEntries[] = {
    {"SwirlTransition", &makeTransition<SwirlTransition>},
    {"BandedSwirlTransition", &makeTransition<BandedSwirlTransition>},
    {"RippleTransition", &makeTransition<RippleTransition>},
    {"WaterTransition", &makeTransition<WaterTransition>},
    {"WaveTransition", &makeTransition<WaveTransition>},
    {"WiggleTransition", &makeTransition<WiggleTransition>},
    {"CrumpleTransition", &makeTransition<CrumpleTransition>},
    {"RotateCrumpleTransition", &makeTransition<RotateCrumpleTransition>},
};

} // namespace

std::span<const TransitionEntry> warpTransitions()
{
    return kEntries;
}

} // namespace corvano::filters
