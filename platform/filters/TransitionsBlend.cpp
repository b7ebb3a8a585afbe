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
                blendBytes(f.out + y * f.strideOut, f.a + y * f.strideA, f.b + y * f.strideB,
                           f.width * 4, w);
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
                    m_noise[size_t(y) * size_t(width) + size_t(x)] =
                        uchar(hash32(quint32(y * width + x) ^ hash32(kSeed)) >> 24);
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
                const int n = f.width * 4;
                const quint16 white = k; // a local: byte stores could alias the captured one
                blendBytes(out, f.a + y * f.strideA, f.b + y * f.strideB, n, w);
                // Then towards white: two plain byte loops the compiler vectorises.
                for (int i = 0; i < n; ++i)
                    out[i] = uchar(out[i] + (quint16(quint16(255 - out[i]) * white + 128) >> 8));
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
        const unsigned w = weight256(smoothStep(p));
        // The gain in 1/32: c * gain - lum * (gain - 32) stays within signed 16 bits, so the byte
        // loop below runs on 16-bit lanes with the signed min and max every x86-64 has.
        const qint16 gain = qint16(32 + std::lround(3.0f * 32.0f * bump(p)));
        const qint16 lumGain = qint16(gain - 32);
        forRows(f, [&](int y0, int y1) {
            constexpr int kChunk = 256;
            alignas(16) quint32 mix[kChunk], base[kChunk], cap[kChunk];
            for (int y = y0; y < y1; ++y) {
                for (int x0 = 0; x0 < f.width; x0 += kChunk) {
                    const int n = std::min(kChunk, f.width - x0);
                    blendBytes(reinterpret_cast<uchar *>(mix), f.a + y * f.strideA + x0 * 4,
                               f.b + y * f.strideB + x0 * 4, n * 4, w);
                    // The grey of each pixel in its colour bytes, its alpha in the alpha byte
                    // (which so stays as it is), and the alpha in every byte as the premultiplied
                    // ceiling.
                    for (int i = 0; i < n; ++i) {
                        const quint32 c = mix[i];
                        const quint32 lum =
                            (77 * ((c >> 16) & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * (c & 0xFF)) >>
                            8;
                        base[i] = (c & 0xFF000000u) | lum * 0x010101u;
                        cap[i] = (c >> 24) * 0x01010101u;
                    }
                    const uchar *__restrict m = reinterpret_cast<const uchar *>(mix);
                    const uchar *__restrict g = reinterpret_cast<const uchar *>(base);
                    const uchar *__restrict top = reinterpret_cast<const uchar *>(cap);
                    uchar *__restrict out = f.out + y * f.strideOut + x0 * 4;
                    // Locals: byte stores could alias the captured values.
                    const qint16 up16 = gain, down16 = lumGain;
                    const int bytes = n * 4;
                    for (int i = 0; i < bytes; ++i) {
                        const qint16 up = qint16(m[i] * up16), down = qint16(g[i] * down16);
                        const qint16 v = qint16(qint16(up - down + 16) >> 5);
                        out[i] = uchar(std::clamp<qint16>(v, 0, qint16(top[i])));
                    }
                }
            }
        });
    }
};

// A box blur of the given radius of w x h pixels (4 bytes each), edges clamped, through tmp (rows
// of w pixels) into dst. sums holds w * 4 running sums.
void boxBlur(const uchar *src, qsizetype srcStride, uchar *tmp, uchar *dst, qsizetype dstStride,
             int w, int h, int radius, quint32 *sums)
{
    const quint32 inv = quint32(std::lround(65536.0 / (2 * radius + 1)));
    const qsizetype rowBytes = qsizetype(w) * 4;
    // Horizontal box: a running sum along each row.
    parallelFor(h, [&](int y0, int y1) {
        const quint32 scale = inv; // locals: byte stores could alias the captured values
        for (int y = y0; y < y1; ++y) {
            const uchar *s = src + y * srcStride;
            uchar *d = tmp + y * rowBytes;
            quint32 sum[4] = {};
            for (int i = -radius; i <= radius; ++i) {
                const int x = std::clamp(i, 0, w - 1);
                for (int c = 0; c < 4; ++c)
                    sum[c] += s[x * 4 + c];
            }
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c)
                    d[x * 4 + c] = uchar((sum[c] * scale + 32768) >> 16);
                const int add = std::min(x + radius + 1, w - 1);
                const int sub = std::max(x - radius, 0);
                for (int c = 0; c < 4; ++c)
                    sum[c] += quint32(s[add * 4 + c]) - quint32(s[sub * 4 + c]);
            }
        }
    });
    // Vertical box: running sums for a band of columns, moved down row by row.
    parallelFor(w, [&](int x0, int x1) {
        const quint32 scale = inv;
        const int b0 = x0 * 4, n = (x1 - x0) * 4;
        quint32 *__restrict sum = sums + b0;
        auto row = [&](int y) { return tmp + std::clamp(y, 0, h - 1) * rowBytes + b0; };
        std::fill(sum, sum + n, 0u);
        for (int i = -radius; i <= radius; ++i) {
            const uchar *__restrict r = row(i);
            for (int k = 0; k < n; ++k)
                sum[k] += r[k];
        }
        for (int y = 0; y < h; ++y) {
            uchar *__restrict d = dst + y * dstStride + b0;
            for (int k = 0; k < n; ++k)
                d[k] = uchar((sum[k] * scale + 32768) >> 16);
            const uchar *__restrict add = row(y + radius + 1);
            const uchar *__restrict sub = row(y - radius);
            for (int k = 0; k < n; ++k)
                sum[k] += quint32(add[k]) - quint32(sub[k]);
        }
    });
}

// The pictures blur out of focus while they cross, and the second comes back into focus.
class BlurTransition final : public Transition
{
public:
    using Transition::Transition;

protected:
    // From this radius on the blur runs at half resolution: a quarter of the work, and the picture
    // is by then too soft to show the difference.
    static constexpr int kHalfFrom = 4;

    void resize(int width, int height) override
    {
        m_halfW = (width + 1) / 2;
        m_halfH = (height + 1) / 2;
        m_mixed.assign(size_t(width) * size_t(height) * 4, 0);
        m_horizontal.assign(size_t(width) * size_t(height) * 4, 0);
        m_half.assign(size_t(m_halfW) * size_t(m_halfH) * 4, 0);
        m_halfBlurred.assign(size_t(m_halfW) * size_t(m_halfH) * 4, 0);
        m_wide.assign(size_t(width) * size_t(m_halfH) * 4, 0);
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
        if (radius < kHalfFrom || f.width < 4 || f.height < 4) {
            boxBlur(mixed, rowBytes, m_horizontal.data(), f.out, f.strideOut, f.width, f.height,
                    radius, m_columnSums.data());
            return;
        }
        halve(f);
        const qsizetype halfBytes = qsizetype(m_halfW) * 4;
        boxBlur(m_half.data(), halfBytes, m_horizontal.data(), m_halfBlurred.data(), halfBytes,
                m_halfW, m_halfH, (radius + 1) / 2, m_columnSums.data());
        enlarge(f);
    }

    // m_mixed averaged over 2 x 2 pixels into m_half.
    void halve(const Frame &f)
    {
        const int rowBytes = f.width * 4;
        parallelFor(m_halfH, [&](int y0, int y1) {
            constexpr int kChunk = 256;
            alignas(16) quint16 pair[kChunk * 8];
            for (int y = y0; y < y1; ++y) {
                const uchar *r0 = m_mixed.data() + size_t(2 * y) * size_t(rowBytes);
                const uchar *r1 =
                    m_mixed.data() + size_t(std::min(2 * y + 1, f.height - 1)) * size_t(rowBytes);
                uchar *d = m_half.data() + size_t(y) * size_t(m_halfW) * 4;
                for (int x0 = 0; x0 < m_halfW; x0 += kChunk) {
                    const int n = std::min(kChunk, m_halfW - x0);
                    const int full =
                        std::min(2 * n, f.width - 2 * x0); // source pixels of this chunk
                    const uchar *__restrict a = r0 + x0 * 8;
                    const uchar *__restrict b = r1 + x0 * 8;
                    for (int i = 0; i < full * 4; ++i)
                        pair[i] = quint16(a[i] + b[i]);
                    if (full < 2 * n) // an odd width: the last pixel stands for the missing one
                        for (int c = 0; c < 4; ++c)
                            pair[full * 4 + c] = pair[(full - 1) * 4 + c];
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 4; ++c)
                            d[(x0 + i) * 4 + c] =
                                uchar((pair[i * 8 + c] + pair[i * 8 + 4 + c] + 2) >> 2);
                }
            }
        });
    }

    // m_halfBlurred enlarged bilinearly into the frame's output: first each half row to the full
    // width (pixel pairs, on half the rows), then the rows 3:1 between their two nearest (bytes).
    void enlarge(const Frame &f)
    {
        const int hw = m_halfW, w = f.width;
        parallelFor(m_halfH, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const quint32 *s = reinterpret_cast<const quint32 *>(m_halfBlurred.data()) +
                                   size_t(y) * size_t(hw);
                quint32 *d = reinterpret_cast<quint32 *>(m_wide.data()) + size_t(y) * size_t(w);
                // Each output pixel lies a quarter of a half pixel from its nearest one.
                auto mix31 = [](quint32 near, quint32 far) {
                    const quint32 rb =
                        ((near & 0x00FF00FFu) * 3 + (far & 0x00FF00FFu) + 0x00020002u) >> 2;
                    const quint32 ag =
                        (((near >> 8) & 0x00FF00FFu) * 3 + ((far >> 8) & 0x00FF00FFu) + 0x00020002u)
                        << 6;
                    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
                };
                for (int x = 0; x < hw; ++x) {
                    const quint32 m = s[x];
                    d[2 * x] = mix31(m, s[std::max(x - 1, 0)]);
                    if (2 * x + 1 < w)
                        d[2 * x + 1] = mix31(m, s[std::min(x + 1, hw - 1)]);
                }
            }
        });
        forRows(f, [&](int y0, int y1) {
            const int rowBytes = w * 4; // a local: byte stores could alias a captured one
            for (int y = y0; y < y1; ++y) {
                const int near = y / 2;
                const int far = std::clamp(y % 2 ? near + 1 : near - 1, 0, m_halfH - 1);
                const uchar *__restrict rn = m_wide.data() + size_t(near) * size_t(rowBytes);
                const uchar *__restrict rf = m_wide.data() + size_t(far) * size_t(rowBytes);
                uchar *__restrict out = f.out + y * f.strideOut;
                for (int i = 0; i < rowBytes; ++i)
                    out[i] = uchar((3 * rn[i] + rf[i] + 2) >> 2);
            }
        });
    }

private:
    std::vector<uchar> m_mixed;
    std::vector<uchar> m_horizontal;
    std::vector<uchar> m_half, m_halfBlurred, m_wide;
    std::vector<quint32> m_columnSums;
    int m_maxRadius = 1;
    int m_halfW = 1, m_halfH = 1;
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
            table[size_t(i)] =
                std::clamp(int(std::lround(c + (float(i) - c) / scale)), 0, size - 1);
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
