// SPDX-License-Identifier: GPL-3.0-or-later
// Transitions that blend the two pictures, optionally through a look of their own (noise, light,
// colour, blur, blocks, zoom).
#include "platform/filters/PixelOps.h"
#include "platform/filters/Transition.h"

#include <cstring>
#include <vector>

namespace corvano::filters {
namespace {

// A plain cross fade.
class FadeTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void render(const Frame &f, float p) override
    {
        const unsigned w = weight256(p);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                blendBytes(f.out + y * f.strideOut, f.a + y * f.strideA, f.b + y * f.strideB, f.width * 4, w);
        });
    }
};

// Pixels turn from the first picture to the second in a fixed random order, each with a short fade.
class DissolveTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr quint32 kSeed = 20240611u;
    static constexpr float kSoftness = 0.12f;

    void resize(int width, int height) override
    {
        m_noise.assign(size_t(width) * size_t(height), 0);
        parallelFor(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < width; ++x)
                    m_noise[size_t(y) * size_t(width) + size_t(x)]
                        = uchar(hash32(quint32(y * width + x) ^ hash32(kSeed)) >> 24);
            }
        });
    }

    void render(const Frame &f, float p) override
    {
        const float front = p * (1.0f + kSoftness);
        for (int n = 0; n < 256; ++n)
            m_lut[n] = weight256((front - float(n) / 255.0f) / kSoftness);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *noise = m_noise.data() + size_t(y) * size_t(f.width);
                const quint32 *a = f.rowA(y);
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x)
                    out[x] = lerpPixel(a[x], b[x], m_lut[noise[x]]);
            }
        });
    }

private:
    std::vector<uchar> m_noise;
    quint16 m_lut[256] = {};
};

// The first picture flares up to white light, out of which the second appears.
class BrightTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void render(const Frame &f, float p) override
    {
        const unsigned w = weight256(smoothStep(p));
        const quint16 k = quint16(std::lround(235.0f * bump(p)));
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uchar *__restrict out = f.out + y * f.strideOut;
                blendBytes(out, f.a + y * f.strideA, f.b + y * f.strideB, f.width * 4, w);
                // Then towards white: two plain byte loops the compiler vectorises.
                for (int i = 0; i < f.width * 4; ++i)
                    out[i] = uchar(out[i] + (quint16(quint16(255 - out[i]) * k + 128) >> 8));
            }
        });
    }
};

// Colours swell to a strong saturation while the pictures cross, then settle on the second.
class SaturateTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void render(const Frame &f, float p) override
    {
        const quint32 w = weight256(smoothStep(p));
        const int gain = 256 + int(std::lround(3.0f * 256.0f * bump(p)));
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *a = f.rowA(y);
                const quint32 *b = f.rowB(y);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const quint32 c = lerpPixel(a[x], b[x], w);
                    const int al = int(c >> 24), r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF),
                              bl = int(c & 0xFF);
                    const int lum = (77 * r + 150 * g + 29 * bl) >> 8;
                    const int r2 = std::clamp(lum + (((r - lum) * gain) >> 8), 0, al);
                    const int g2 = std::clamp(lum + (((g - lum) * gain) >> 8), 0, al);
                    const int b2 = std::clamp(lum + (((bl - lum) * gain) >> 8), 0, al);
                    out[x] = quint32(al) << 24 | quint32(r2) << 16 | quint32(g2) << 8 | quint32(b2);
                }
            }
        });
    }
};

// The pictures blur out of focus while they cross, and the second comes back into focus.
class BlurTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void resize(int width, int height) override
    {
        m_mixed.assign(size_t(width) * size_t(height) * 4, 0);
        m_horizontal.assign(size_t(width) * size_t(height) * 4, 0);
        m_columnSums.assign(size_t(width) * 4, 0);
        m_maxRadius = std::max(1, std::min(width, height) / 40);
    }

    void render(const Frame &f, float p) override
    {
        const int radius = int(std::lround(float(m_maxRadius) * bump(p)));
        const unsigned w = weight256(smoothStep(p));
        const int rowBytes = f.width * 4;
        uchar *mixed = radius > 0 ? m_mixed.data() : nullptr;
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uchar *dst = mixed ? mixed + size_t(y) * size_t(rowBytes) : f.out + y * f.strideOut;
                blendBytes(dst, f.a + y * f.strideA, f.b + y * f.strideB, rowBytes, w);
            }
        });
        if (radius == 0)
            return;
        const quint32 inv = quint32(std::lround(65536.0 / (2 * radius + 1)));
        // Horizontal box: a running sum along each row, edges clamped.
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *src = mixed + size_t(y) * size_t(rowBytes);
                uchar *dst = m_horizontal.data() + size_t(y) * size_t(rowBytes);
                quint32 sum[4] = {};
                for (int i = -radius; i <= radius; ++i) {
                    const int x = std::clamp(i, 0, f.width - 1);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src[x * 4 + c];
                }
                for (int x = 0; x < f.width; ++x) {
                    for (int c = 0; c < 4; ++c)
                        dst[x * 4 + c] = uchar((sum[c] * inv + 32768) >> 16);
                    const int add = std::min(x + radius + 1, f.width - 1);
                    const int sub = std::max(x - radius, 0);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += quint32(src[add * 4 + c]) - quint32(src[sub * 4 + c]);
                }
            }
        });
        // Vertical box: running sums for a band of columns, moved down row by row.
        parallelFor(f.width, [&](int x0, int x1) {
            const int b0 = x0 * 4, n = (x1 - x0) * 4;
            quint32 *__restrict sum = m_columnSums.data() + b0;
            const uchar *h = m_horizontal.data();
            auto row = [&](int y) { return h + size_t(std::clamp(y, 0, f.height - 1)) * size_t(rowBytes) + b0; };
            std::fill(sum, sum + n, 0u);
            for (int i = -radius; i <= radius; ++i) {
                const uchar *__restrict r = row(i);
                for (int k = 0; k < n; ++k)
                    sum[k] += r[k];
            }
            for (int y = 0; y < f.height; ++y) {
                uchar *__restrict dst = f.out + y * f.strideOut + b0;
                for (int k = 0; k < n; ++k)
                    dst[k] = uchar((sum[k] * inv + 32768) >> 16);
                const uchar *__restrict add = row(y + radius + 1);
                const uchar *__restrict sub = row(y - radius);
                for (int k = 0; k < n; ++k)
                    sum[k] += quint32(add[k]) - quint32(sub[k]);
            }
        });
    }

private:
    std::vector<uchar> m_mixed;
    std::vector<uchar> m_horizontal;
    std::vector<quint32> m_columnSums;
    int m_maxRadius = 1;
};

// Both pictures break into growing square blocks, cross at the coarsest, and sharpen again.
class PixelateTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    void resize(int width, int height) override
    {
        m_xs.assign(size_t(width), 0);
        m_ys.assign(size_t(height), 0);
        m_maxBlock = std::max(2, std::min(width, height) / 16);
    }

    void render(const Frame &f, float p) override
    {
        const int block = 1 + int(std::lround(float(m_maxBlock - 1) * bump(p)));
        for (int x = 0; x < f.width; ++x)
            m_xs[size_t(x)] = std::min(f.width - 1, x / block * block + block / 2);
        for (int y = 0; y < f.height; ++y)
            m_ys[size_t(y)] = std::min(f.height - 1, y / block * block + block / 2);
        const quint32 w = weight256(smoothStep(p));
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *a = f.rowA(m_ys[size_t(y)]);
                const quint32 *b = f.rowB(m_ys[size_t(y)]);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x) {
                    const int sx = m_xs[size_t(x)];
                    out[x] = lerpPixel(a[sx], b[sx], w);
                }
            }
        });
    }

private:
    std::vector<int> m_xs, m_ys;
    int m_maxBlock = 2;
};

// The first picture is magnified towards its centre while the second, first magnified, settles.
class MagnifyTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    static constexpr float kZoom = 1.6f;

    void resize(int width, int height) override
    {
        m_xa.assign(size_t(width), 0);
        m_xb.assign(size_t(width), 0);
        m_ya.assign(size_t(height), 0);
        m_yb.assign(size_t(height), 0);
    }

    static void fillAxis(std::vector<int> &table, int size, float scale)
    {
        const float c = float(size - 1) * 0.5f;
        for (int i = 0; i < size; ++i)
            table[size_t(i)] = std::clamp(int(std::lround(c + (float(i) - c) / scale)), 0, size - 1);
    }

    void render(const Frame &f, float p) override
    {
        const float s = smoothStep(p);
        const float za = 1.0f + kZoom * s, zb = 1.0f + kZoom * (1.0f - s);
        fillAxis(m_xa, f.width, za);
        fillAxis(m_ya, f.height, za);
        fillAxis(m_xb, f.width, zb);
        fillAxis(m_yb, f.height, zb);
        const quint32 w = weight256(s);
        forRows(f, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *a = f.rowA(m_ya[size_t(y)]);
                const quint32 *b = f.rowB(m_yb[size_t(y)]);
                quint32 *out = f.rowOut(y);
                for (int x = 0; x < f.width; ++x)
                    out[x] = lerpPixel(a[m_xa[size_t(x)]], b[m_xb[size_t(x)]], w);
            }
        });
    }

private:
    std::vector<int> m_xa, m_xb, m_ya, m_yb;
};

const TransitionEntry kEntries[] = {
    {"FadeTransition", &makeTransition<FadeTransition>},
    {"DissolveTransition", &makeTransition<DissolveTransition>},
    {"BrightTransition", &makeTransition<BrightTransition>},
    {"SaturateTransition", &makeTransition<SaturateTransition>},
    {"BlurTransition", &makeTransition<BlurTransition>},
    {"PixelateTransition", &makeTransition<PixelateTransition>},
    {"MagnifyTransition", &makeTransition<MagnifyTransition>},
};

} // namespace

std::span<const TransitionEntry> blendTransitions()
{
    return kEntries;
}

} // namespace corvano::filters
