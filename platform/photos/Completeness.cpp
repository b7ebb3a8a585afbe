// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/Completeness.h"

#include <cstring>

namespace Completeness {

namespace {

constexpr quint8 Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, Tem = 0x01;

bool isRestart(quint8 marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// A marker that stands alone, without a length field.
bool isStandalone(quint8 marker)
{
    return marker == Tem || isRestart(marker);
}

} // namespace

bool jpeg(const QByteArray &jpeg)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != Soi)
        return false;
    qsizetype at = 2;
    while (at < size) {
        // A marker: 0xFF, any fill bytes 0xFF, then its code.
        if (bytes[at] != 0xFF)
            return false;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const quint8 marker = bytes[at++];
        if (marker == Eoi)
            return true;
        if (isStandalone(marker))
            continue;
        if (at + 2 > size)
            return false;
        const int length = (bytes[at] << 8) | bytes[at + 1];
        if (length < 2)
            return false;
        at += length;
        if (marker != Sos)
            continue;
        // Scan data runs to the next marker that is neither a stuffed 0xFF nor a restart. The
        // scan is most of the file: memchr jumps from one 0xFF to the next.
        for (;; ++at) {
            const void *next =
                at < size ? std::memchr(bytes + at, 0xFF, size_t(size - at)) : nullptr;
            if (!next)
                return false;
            at = static_cast<const quint8 *>(next) - bytes;
            if (at + 1 >= size)
                return false;
            const quint8 code = bytes[at + 1];
            if (code != 0x00 && !isRestart(code) && code != 0xFF)
                break;
        }
    }
    return false;
}

bool gif(const QByteArray &gif)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(gif.constData());
    const qsizetype size = gif.size();
    const auto colourTable = [](quint8 flags) {
        return (flags & 0x80) ? qsizetype(3) << ((flags & 0x07) + 1) : 0;
    };
    // Data sub-blocks: a length byte and that many bytes, ended by a zero length.
    const auto skipSubBlocks = [bytes, size](qsizetype at) -> qsizetype {
        while (at < size && bytes[at] != 0)
            at += bytes[at] + 1;
        return at < size ? at + 1 : -1;
    };
    constexpr qsizetype ScreenEnd = 13;
    if (size < ScreenEnd)
        return false;
    qsizetype at = ScreenEnd + colourTable(bytes[10]);
    while (at >= 0 && at < size) {
        const quint8 block = bytes[at];
        if (block == 0x21) { // extension: label, then sub-blocks
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2C) { // image: descriptor, colour table, code size, data
            if (at + 10 > size)
                return false;
            return skipSubBlocks(at + 10 + colourTable(bytes[at + 9]) + 1) > 0;
        } else {
            return false;
        }
    }
    return false;
}

bool bmp(const QByteArray &bmp)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(bmp.constData());
    const qsizetype size = bmp.size();
    const auto dword = [bytes](int at) {
        return qint64(quint32(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                              (quint32(bytes[at + 3]) << 24)));
    };
    if (size < 34)
        return false;
    if (dword(2) > size) // the file size the header states
        return false;
    if (dword(14) < 40) // the old OS/2 header: its stated size is all there is to check
        return true;
    const qint64 width = qint32(dword(18)), height = qint32(dword(22));
    const int bits = bytes[28] | (bytes[29] << 8);
    const qint64 compression = dword(30);
    if (compression != 0 && compression != 3) // run-length data is checked by its stated size
        return true;
    const qint64 stride = ((qAbs(width) * bits + 31) / 32) * 4;
    return dword(10) + stride * qAbs(height) <= size;
}

} // namespace Completeness
