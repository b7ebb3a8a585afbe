// SPDX-License-Identifier: GPL-3.0-or-later
// What every filter of the library shares: its description, float parameters with clamping,
// input pictures that are converted once, and a reusable output buffer.
#pragma once

#include "platform/filters/FilterRegistry.h"

#include <array>
#include <vector>

namespace corvano::filters {

// The pixel format every filter works in: 0xAARRGGBB premultiplied, 32 bits a pixel.
constexpr QImage::Format kWorkFormat = QImage::Format_ARGB32_Premultiplied;

// A picture parameter: the picture as given, and its working copy, made again only when the
// picture (or the size it must have) changes.
class PictureSlot
{
public:
    // Returns true when the picture differs from the one held before.
    bool set(const QImage &picture);
    const QImage &original() const { return m_original; }
    bool isNull() const { return m_original.isNull(); }
    // The picture in the working format at the given size (resampled when the size differs).
    const QImage &working(QSize size);

private:
    QImage m_original;
    QImage m_working;
    qint64 m_key = 0;
    bool m_dirty = true;
};

class FilterBase : public Filter
{
public:
    explicit FilterBase(FilterDescription description);
    FilterDescription description() const override { return m_description; }
    void setFloat(const QString &name, float value) override;

protected:
    // Index of a parameter by name (without regard to case), -1 when there is none.
    int parameterIndex(const QString &name) const;
    float value(int index) const { return m_values[size_t(index)]; }
    // A buffer of the given size that no caller still holds, so writing into it copies nothing.
    QImage &outputBuffer(QSize size);

private:
    FilterDescription m_description;
    std::vector<float> m_values;
    std::array<QImage, 2> m_buffers;
};

} // namespace corvano::filters
