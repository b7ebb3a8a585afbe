// SPDX-License-Identifier: GPL-3.0-or-later
// Small pixel kernels on premultiplied 0xAARRGGBB pixels, written so that the compiler can
// vectorise them.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvano::filters {

constexpr float kPi = 3.14159265358979f;

// Blend weight 0..256: 0 gives a, 256 gives b exactly.
inline quint32 lerpPixel(quint32 a, quint32 b, quint32 w)
{
    const quint32 iw = 256 - w;
    const quint32 rb =
        (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const quint32 ag =
        (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// out = a + (b - a) * w / 256 byte by byte, the same rounding as lerpPixel.
inline void blendBytes(uchar *__restrict out, const uchar *__restrict a, const uchar *__restrict b,
                       int n, unsigned w)
{
    const quint16 w16 = quint16(w), iw16 = quint16(256 - w);
    for (int i = 0; i < n; ++i)
        out[i] = uchar(quint16(a[i] * iw16 + b[i] * w16 + 128) >> 8);
}

// The same with a weight (0..256) for each byte.
inline void blendBytes(uchar *__restrict out, const uchar *__restrict a, const uchar *__restrict b,
                       const quint16 *__restrict w, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = uchar(quint16(a[i] * quint16(256 - w[i]) + b[i] * w[i] + 128) >> 8);
}

// Per-pixel weights (0..256).
inline void blendPixels(quint32 *__restrict out, const quint32 *__restrict a,
                        const quint32 *__restrict b, const quint16 *__restrict w, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = lerpPixel(a[i], b[i], w[i]);
}

inline float clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}
inline float smoothStep(float t)
{
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
// 0 at both ends, 1 in the middle.
inline float bump(float p)
{
    return std::sin(kPi * clamp01(p));
}
inline quint16 weight256(float t)
{
    return quint16(std::lround(clamp01(t) * 256.0f));
}

inline quint32 hash32(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
// A fixed pseudo-random value in [-1, 1] for an integer and a seed.
inline float hashUnit(qint32 i, quint32 seed)
{
    return float(hash32(quint32(i) * 0x9E3779B9u ^ hash32(seed))) * (2.0f / 4294967295.0f) - 1.0f;
}
// Smooth 1D value noise in [-1, 1].
inline float valueNoise1(float t, quint32 seed)
{
    const float f = std::floor(t);
    const float u = t - f;
    const qint32 i = qint32(f);
    const float s = u * u * (3 - 2 * u);
    return hashUnit(i, seed) * (1 - s) + hashUnit(i + 1, seed) * s;
}
// Smooth 2D value noise in [-1, 1].
inline float valueNoise2(float x, float y, quint32 seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const float u = x - fx, v = y - fy;
    const qint32 ix = qint32(fx), iy = qint32(fy);
    const float su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
    auto corner = [&](qint32 cx, qint32 cy) {
        return hashUnit(cx * 73856093 ^ cy * 19349663, seed);
    };
    const float top = corner(ix, iy) * (1 - su) + corner(ix + 1, iy) * su;
    const float bottom = corner(ix, iy + 1) * (1 - su) + corner(ix + 1, iy + 1) * su;
    return top * (1 - sv) + bottom * sv;
}

} // namespace corvano::filters
