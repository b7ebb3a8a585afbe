// SPDX-License-Identifier: GPL-3.0-or-later
// Transitions that bend the pictures while they cross: twists, ripples, waves and crumples.
// Displacements come from small tables made once per frame (over the radius, a row or a column)
// or once per picture size (noise fields), so the pixel loops only look values up.
#include "platform/filters/PixelOps.h"
#include "platform/filters/Transition.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace corvano::filters {
namespace {

inline int clampi(int v, int hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Calls body(y, x0, x1) for the rows of small tiles, tile after tile, on both cores. A warp reads
// its sources along curves and slants; a tile's sources stay close together, so the caches and the
// TLB keep them, where a whole row would touch a new page at almost every pixel.
constexpr int kTileW = 64, kTileH = 16;

template <typename Body> void forTiles(const Frame &f, Body &&body)
{
    parallelFor((f.height + kTileH - 1) / kTileH, [&](int t0, int t1) {
        const int yEnd = std::min(f.height, t1 * kTileH);
        for (int y0 = t0 * kTileH; y0 < yEnd; y0 += kTileH) {
            const int y1 = std::min(yEnd, y0 + kTileH);
            for (int x0 = 0; x0 < f.width; x0 += kTileW) {
                const int x1 = std::min(f.width, x0 + kTileW);
                for (int y = y0; y < y1; ++y)
                    body(y, x0, x1);
            }
        }
    });
}

// With one weight for the whole frame and the same displacement for both pictures, warping the
// blend gives exactly the blend of the warps; so blend once (a vectorised pass) and warp one
// picture. The blend lives on 2 MiB pages where the system gives them: the warps read it all over,
// and on small pages almost every read would need a TLB entry of its own.
class PreBlend
{
public:
    void resize(int width, int height)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        // One more pixel, transparent, for sources outside the picture.
        const size_t count = size_t(width) * size_t(height) + 1;
        const size_t bytes = (count * 4 + kHuge - 1) / kHuge * kHuge;
        m_pixels.reset(static_cast<quint32 *>(std::aligned_alloc(kHuge, bytes)));
        if (!m_pixels)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(m_pixels.get(), bytes, MADV_HUGEPAGE);
#endif
        m_pixels[count - 1] = 0;
    }
    // Blends the frame's pictures with the weight (0..256) and returns the rows of the result.
    const quint32 *blend(const Frame &f, unsigned weight)
    {
        quint32 *mix = m_pixels.get();
        parallelFor(f.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                blendBytes(reinterpret_cast<uchar *>(mix + size_t(y) * size_t(f.width)),
                           f.a + y * f.strideA, f.b + y * f.strideB, f.width * 4, weight);
        });
        return mix;
    }
    // The same with a weight for each byte of a row.
    const quint32 *blend(const Frame &f, const quint16 *byteWeight)
    {
        quint32 *mix = m_pixels.get();
        parallelFor(f.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                blendBytes(reinterpret_cast<uchar *>(mix + size_t(y) * size_t(f.width)),
                           f.a + y * f.strideA, f.b + y * f.strideB, byteWeight, f.width * 4);
        });
        return mix;
    }

private:
    struct Free
    {
        void operator()(quint32 *p) const { std::free(p); }
    };
    std::unique_ptr<quint32[], Free> m_pixels;
};

// Source offsets first (a loop of plain arithmetic), then the reads alone: a tight loop of
// independent loads keeps many memory accesses in flight.
inline void gather(quint32 *__restrict out, const quint32 *__restrict source,
                   const qint32 *__restrict index, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = source[index[i]];
}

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
        m_mix.resize(width, height);
    }

    void render(const Frame &f, float p) override
    {
        for (int r = 0; r <= m_maxRadius; ++r) {
            float m[4];
            matrixAt(float(r), p, m);
            m_table[size_t(r)] = {
                qint32(std::lround(m[0] * 65536)), qint32(std::lround(m[1] * 65536)),
                qint32(std::lround(m[2] * 65536)), qint32(std::lround(m[3] * 65536))};
        }
        const quint32 *mix = m_mix.blend(f, weight256(smoothStep(p)));
        const int wMax = f.width - 1, hMax = f.height - 1;
        const int stride = f.width;
        forTiles(f, [&, mix, wMax, hMax, stride](int y, int x0, int x1) {
            // Locals: the pixel stores could alias members and captured references.
            const int cx = m_cx, cy = m_cy;
            const Matrix *table = m_table.data();
            const int dy = y - cy;
            const quint16 *radius = m_radius.data() + size_t(y) * size_t(f.width);
            qint32 index[kTileW];
            for (int x = x0; x < x1; ++x) {
                const int dx = x - cx;
                const Matrix m = table[radius[x]];
                const int sx = clampi(cx + ((dx * m.m00 + dy * m.m01 + 32768) >> 16), wMax);
                const int sy = clampi(cy + ((dx * m.m10 + dy * m.m11 + 32768) >> 16), hMax);
                index[x - x0] = qint32(sy * stride + sx);
            }
            gather(f.rowOut(y) + x0, mix, index, x1 - x0);
        });
    }

    float maxRadius() const { return float(std::max(1, m_maxRadius)); }
    float scale() const { return m_scale; }

private:
    std::vector<quint16> m_radius;
    std::vector<Matrix> m_table;
    PreBlend m_mix;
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
        m_mix.resize(width, height);
    }

    void drawMix(const Frame &f, const quint32 *mix)
    {
        const int wMax = f.width - 1, hMax = f.height - 1;
        const size_t stride = size_t(f.width);
        forTiles(f, [&, mix, wMax, hMax, stride](int y, int x0, int x1) {
            const int ox = m_offX[size_t(y)];
            const int *offY = m_offY.data();
            quint32 *out = f.rowOut(y);
            for (int x = x0; x < x1; ++x) {
                const int sx = clampi(x + ox, wMax);
                const int sy = clampi(y + offY[x], hMax);
                out[x] = mix[size_t(sy) * stride + size_t(sx)];
            }
        });
    }

    // Draws with the offsets in m_offX (by row) and m_offY (by column) and a weight per byte of a
    // row. The warp moves pixels only within their column when that weight differs by column, so
    // the pictures are blended first here too.
    void draw(const Frame &f, const quint16 *byteWeight)
    {
        const quint32 *mix = m_mix.blend(f, byteWeight);
        drawMix(f, mix);
    }

    void draw(const Frame &f, quint16 weight) { drawMix(f, m_mix.blend(f, weight)); }

    std::vector<int> m_offX, m_offY;
    float m_scale = 1;
    PreBlend m_mix;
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
            m_offX[size_t(y)] =
                int(std::lround(amp * (std::sin(2 * kPi * v * 7.0f + 5 * phase) +
                                       0.5f * std::sin(2 * kPi * v * 17.0f - 3 * phase))));
        }
        for (int x = 0; x < f.width; ++x) {
            const float u = float(x) / m_scale;
            m_offY[size_t(x)] =
                int(std::lround(amp * (std::sin(2 * kPi * u * 5.0f + 4 * phase) +
                                       0.5f * std::sin(2 * kPi * u * 13.0f - 6 * phase))));
        }
        draw(f, weight256(smoothStep(p)));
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
        m_weight.assign(size_t(width) * 4, 0);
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
            std::fill_n(m_weight.begin() + x * 4, 4, weight256(s));
            m_offY[size_t(x)] = int(std::lround(
                amp * 4 * s * (1 - s) * std::sin(2 * kPi * (float(x) / m_scale * 3.0f - 2 * p))));
        }
        draw(f, m_weight.data());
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
            m_offX[size_t(y)] =
                int(std::lround(amp * (0.7f * std::sin(2 * kPi * (v * 4.0f + 3 * p)) +
                                       0.3f * valueNoise1(v * 40.0f + 20 * p, 77u))));
        }
        draw(f, weight256(smoothStep(p)));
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
                    const float nx = std::abs(valueNoise2(u, v, kSeed)) * 2 - 1 +
                                     0.5f * valueNoise2(u * 2.7f, v * 2.7f, kSeed + 1);
                    const float ny = std::abs(valueNoise2(u, v, kSeed + 2)) * 2 - 1 +
                                     0.5f * valueNoise2(u * 2.7f, v * 2.7f, kSeed + 3);
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    m_dx[i] = qint16(std::lround(amp * nx / 1.5f));
                    m_dy[i] = qint16(std::lround(amp * ny / 1.5f));
                }
            }
        });
        m_mix.resize(width, height);
    }

    std::vector<qint16> m_dx, m_dy;
    PreBlend m_mix;
};

class CrumpleTransition final : public CrumpleBase
{
public:
    using CrumpleBase::CrumpleBase;

protected:
    void render(const Frame &f, float p) override
    {
        const int k = int(std::lround(bump(p) * 256));
        const quint32 *mix = m_mix.blend(f, weight256(smoothStep(p)));
        const int stride = f.width;
        const int wMax = f.width - 1, hMax = f.height - 1;
        forTiles(f, [&, mix, k, wMax, hMax, stride](int y, int x0, int x1) {
            const qint16 *dx = m_dx.data() + size_t(y) * size_t(f.width);
            const qint16 *dy = m_dy.data() + size_t(y) * size_t(f.width);
            qint32 index[kTileW];
            for (int x = x0; x < x1; ++x) {
                const int sx = clampi(x + ((dx[x] * k + 2048) >> 12), wMax);
                const int sy = clampi(y + ((dy[x] * k + 2048) >> 12), hMax);
                index[x - x0] = sy * stride + sx;
            }
            gather(f.rowOut(y) + x0, mix, index, x1 - x0);
        });
    }
};

// The pictures crumple, turn and shrink away from the viewer while they cross, then come back.
class RotateCrumpleTransition final : public CrumpleBase
{
public:
    using CrumpleBase::CrumpleBase;

protected:
    void render(const Frame &f, float p) override
    {
        const float b = bump(p);
        const float angle = kPi / 3.0f * b, zoom = 1.0f + 1.2f * b;
        const qint32 c = qint32(std::lround(std::cos(angle) * zoom * 65536));
        const qint32 s = qint32(std::lround(std::sin(angle) * zoom * 65536));
        const int k = int(std::lround(b * 256));
        const quint32 *mix = m_mix.blend(f, weight256(smoothStep(p)));
        const int stride = f.width;
        const int cx = f.width / 2, cy = f.height / 2;
        const int transparent = f.width * f.height;
        forTiles(f, [&, mix, k, c, s, cx, cy, stride, transparent](int y, int x0, int x1) {
            const int w = f.width, h = f.height;
            const qint16 *dxs = m_dx.data() + size_t(y) * size_t(f.width);
            const qint16 *dys = m_dy.data() + size_t(y) * size_t(f.width);
            qint32 index[kTileW];
            for (int x = x0; x < x1; ++x) {
                const int dx = x - cx + ((dxs[x] * k + 2048) >> 12);
                const int dy = y - cy + ((dys[x] * k + 2048) >> 12);
                const int sx = cx + ((dx * c - dy * s + 32768) >> 16);
                const int sy = cy + ((dx * s + dy * c + 32768) >> 16);
                const bool inside = quint32(sx) < quint32(w) && quint32(sy) < quint32(h);
                index[x - x0] =
                    inside ? sy * stride + sx : transparent; // past the end: transparent
            }
            gather(f.rowOut(y) + x0, mix, index, x1 - x0);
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
